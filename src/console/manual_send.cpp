#include "console/manual_send.h"

#include <QRegularExpression>
#include <limits>

#include "console/console.h"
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

PacketSender::PacketSender(Console& console, QTimer& timer, std::function<QString()> dataText, QObject* parent)
    : QObject(parent), console_(console), timer_(timer), dataText_(std::move(dataText))
{
    timer_.setSingleShot(true);
    timer_.stop();
    connect(&timer_, &QTimer::timeout, this, &PacketSender::sendData);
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
    const qint64 n = byteLength(text);
    if (!console_.portOpen()) {
        console_.showPortClosed();
        setWaiting(false);
        return;
    }
    // The counter follows the bytes that went out, whatever the link id's length.
    if (!console_.writeLogged(cipsendCommand(n, multiConnection, linkId) + QStringLiteral("\r\n"))) {
        setWaiting(false);
        return;
    }
    timer_.setInterval(packetPauseMs(pauseText));
    timer_.start();
}

void PacketSender::sendData()
{
    if (!waiting_)
        return;
    // The port may have been closed during the pause: the send then says so and sends nothing.
    console_.SendCommandLine(dataText_());
    setWaiting(false);
}

}  // namespace wn
