#include "console/manual_send.h"

#include <QRegularExpression>
#include <QTimer>
#include <limits>

#include "console/console.h"
#include "core/hex_text.h"
#include "platform/code_page.h"

namespace wn {

QString cipsendCommand(qint64 n, bool multiConnection, const QString& linkId)
{
    QString line = QStringLiteral("AT+CIPSEND=");
    if (multiConnection)
        line += linkId + QLatin1Char(',');
    return line + QString::number(n);
}

int packetPauseMs(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*\\+?([0-9]+)\\s*$"));
    const auto m = whole.match(text);
    if (!m.hasMatch())
        return 0;
    QString digits = m.captured(1);
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits.remove(0, 1);
    constexpr int kMax = std::numeric_limits<int>::max();
    if (digits.size() > 10)
        return kMax;
    const qint64 v = digits.toLongLong();
    return v > kMax ? kMax : static_cast<int>(v);
}

PacketSender::PacketSender(Console& console, QTimer& timer, std::function<QString()> dataText, Clock& clock,
                           QObject* parent)
    : QObject(parent), console_(console), clock_(clock), timer_(clock.makeTimer(&timer)), dataText_(std::move(dataText))
{
    timer_->setSingleShot(true);
    timer_->stop();
    connect(timer_.get(), &ClockTimer::timeout, this, &PacketSender::sendData);
    connect(&console_, &Console::portClosed, this, &PacketSender::cancel);
}

void PacketSender::cancel()
{
    timer_->stop();
    setWaiting(false);
}

void PacketSender::setWaiting(bool on)
{
    if (waiting_ == on)
        return;
    waiting_ = on;
    emit waitingChanged(on);
}

void PacketSender::start(const QString& text, bool multiConnection, const QString& linkId, const QString& pauseText)
{
    if (waiting_)
        return;
    setWaiting(true);
    if (!console_.portOpen()) {
        console_.showPortClosed();
        setWaiting(false);
        return;
    }
    // What the box holds that cannot be sent is named before anything goes out; the same one
    // encoding gives the length to announce.
    QByteArray data;
    if (!console_.encode({{QStringLiteral("发送框"), wireLineEnds(text)}}, &data)) {
        setWaiting(false);
        return;
    }
    qint64 n = data.size();
    if (hex_) {
        const HexParse hex = parseHexText(text);
        if (!hex.ok()) {
            console_.showRefusal(QStringLiteral("发送框：") + hex.error + QStringLiteral("\n未发送任何内容。"));
            setWaiting(false);
            return;
        }
        n = hex.bytes.size();
    }
    // The counter follows the bytes that went out, whatever the link id's length.
    if (!console_.send({{Console::sendContent(), cipsendCommand(n, multiConnection, linkId)}},
                       QStringLiteral("\r\n"))) {
        setWaiting(false);
        return;
    }
    pauseMs_ = packetPauseMs(pauseText);
    announcedAt_ = clock_.nowMs();
    timer_->start(pauseMs_);
}

void PacketSender::sendData()
{
    if (!waiting_)
        return;
    // Even a precise timer may wake a little early; wait out the rest.
    const qint64 left = pauseMs_ - (clock_.nowMs() - announcedAt_);
    if (left > 0) {
        timer_->start(static_cast<int>(left));
        return;
    }
    // A closed port cancels the packet, so the port is open here.
    if (hex_) {
        // The box is read again at the end of the pause, as for text.
        const HexParse hex = parseHexText(dataText_());
        if (hex.ok())
            console_.writeBytesLogged(hex.bytes);
        else
            console_.showRefusal(QStringLiteral("发送框：") + hex.error + QStringLiteral("\n数据未发送。"));
    } else {
        console_.send({{Console::sendContent(), wireLineEnds(dataText_())}}, QStringLiteral("\r\n"));
    }
    setWaiting(false);
}

}  // namespace wn
