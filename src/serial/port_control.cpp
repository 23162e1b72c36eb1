/*
 * Opens and closes the serial port from the window's texts, and says why when it cannot.
 * parseLineSettings and portToOpen turn the baud, stop and port texts into checked values. toggle
 * merges them with the format from setLineFormat and keeps the request for reopenQuietly. The
 * port's failed signal reaches fail: during an open it only marks the attempt; otherwise it closes
 * the port, shows a box unless quietFailures_ is set, and emits failedWhileOpen.
 */
#include "serial/port_control.h"

#include <QRegularExpression>

#include "serial/port_discovery.h"

namespace wn {

std::optional<LineSettings> parseLineSettings(const QString& settings)
{
    // The form is baud,N,8,stop: "115200,N,8,1" gives baud 115200 and one stop bit. A part count
    // other than four, or any other parity or data bits, is refused.
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4 || parts[1] != QLatin1String("N") || parts[2] != QLatin1String("8"))
        return std::nullopt;
    // The digit pattern refuses signs, spaces and more than ten digits before conversion; zero and
    // values above the qint32 maximum are refused after it.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(parts[0]).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong baud = parts[0].toLongLong(&ok);
    if (!ok || baud <= 0 || baud > std::numeric_limits<qint32>::max())
        return std::nullopt;
    LineSettings s;
    s.baud = static_cast<qint32>(baud);
    if (parts[3] == QLatin1String("1"))
        s.stop = LineSettings::Stop::One;
    else if (parts[3] == QLatin1String("1.5"))
        s.stop = LineSettings::Stop::OneAndHalf;
    else if (parts[3] == QLatin1String("2"))
        s.stop = LineSettings::Stop::Two;
    else
        return std::nullopt;
    return s;
}

std::optional<QString> portToOpen(const QString& text)
{
    // Empty or blank text, the literal "Combo7", the failed-port name, LPT names in any case and
    // text containing NUL give no port.
    if (text.trimmed().isEmpty() || text == QLatin1String("Combo7") || text == failedPortName())
        return std::nullopt;
    static const QRegularExpression parallel(QStringLiteral("^LPT[0-9]*$"), QRegularExpression::CaseInsensitiveOption);
    if (parallel.match(text).hasMatch())
        return std::nullopt;
    if (text.contains(QLatin1Char('\0')))
        return std::nullopt;
    return text;
}

PortControl::PortControl(ISerialPort& port, IDialogs& dialogs, QObject* parent)
    : IPortOwner(parent), port_(port), dialogs_(dialogs)
{
    connect(&port_, &ISerialPort::failed, this, &PortControl::fail);
}

QString PortControl::openCaption()
{
    return QStringLiteral("打开串口");
}
QString PortControl::closeCaption()
{
    return QStringLiteral("关闭串口");
}

void PortControl::setLineFormat(int dataBits, LineSettings::Parity parity, LineSettings::Flow flow)
{
    format_.dataBits = dataBits;
    format_.parity = parity;
    format_.flow = flow;
}

namespace {

// Only baud and stop bits come from the texts; data bits, parity, flow and linesAtOpen come from
// the stored format.
std::optional<LineSettings> withFormat(std::optional<LineSettings> s, const LineSettings& format)
{
    if (s) {
        s->dataBits = format.dataBits;
        s->parity = format.parity;
        s->flow = format.flow;
        s->linesAtOpen = format.linesAtOpen;
    }
    return s;
}

}  // namespace

bool PortControl::toggle(const OpenRequest& r)
{
    if (port_.isOpen()) {
        port_.close();
        emit openChanged(false);
        return false;
    }
    lastShownName_ = r.shownName;
    lastRequest_ = r;
    // The reasons are checked in order. A second parse with stop "1" tells a bad baud from a bad
    // stop: baud "9600" with stop "3" passes it and gets the stop message.
    const auto name = portToOpen(r.portListText);
    const auto settings = withFormat(parseLineSettings(r.baudText + QStringLiteral(",N,8,") + r.stopText), format_);
    QString why;
    if (!name)
        why = QStringLiteral("没有可打开的串口：请插上设备，点“扫描”，再从列表中选择。");
    else if (!settings && !parseLineSettings(r.baudText + QStringLiteral(",N,8,1")))
        why = QStringLiteral("波特率“%1”不是正整数。").arg(r.baudText);
    else if (!settings)
        why = QStringLiteral("停止位“%1”无效：只能是 1、1.5 或 2。").arg(r.stopText);
    else
        why = port_.settingsProblem(*name, *settings);
    // A port that fails while it is being opened (the device vanishes between the open and
    // its line settings) is one failure: the open's own box says it, not a second one.
    opening_ = true;
    failedWhileOpening_ = false;
    bool opened = why.isEmpty() && port_.open(*name, *settings);
    opening_ = false;
    // An open that reports success after a failure signal during it counts as failed.
    if (opened && failedWhileOpening_) {
        opened = false;
        why = QStringLiteral("串口在打开时出错（设备被拔出？）。");
    }
    if (!opened) {
        // When no reason was found before the open, the port's own open failure reason is used.
        if (why.isEmpty())
            why = port_.openFailureReason();
        // The port is closed even after a failed open, then openRefused, the box and
        // openChanged(false) follow in that order.
        port_.close();
        emit openRefused(why);
        showOpenError(why);
        emit openChanged(false);
        return false;
    }
    emit openChanged(true);
    return true;
}

void PortControl::fail()
{
    // During an open, the failure is only noted; toggle or reopenQuietly turns it into the result.
    if (opening_) {
        failedWhileOpening_ = true;
        return;
    }
    // A failure on a port that is already closed is ignored.
    if (!port_.isOpen())
        return;
    port_.close();
    emit openChanged(false);
    // Reconnecting by itself, the console says so in the status bar and does not wait for a
    // click on a box meanwhile: a module that reboots prints its banner right away.
    if (!quietFailures_) {
        const QString why = port_.failureReason();
        dialogs_.detailed(boxes::deviceLostText(lastShownName_), boxes::openErrorTitle(), IDialogs::Icon::Critical,
                          why.isEmpty() ? QStringLiteral("串口在使用中出错（设备被拔出，或写入失败），已关闭。")
                                        : why + QStringLiteral("串口已关闭。"));
    }
    // Emitted whether or not a box was shown.
    emit failedWhileOpen();
}

bool PortControl::reopenQuietly()
{
    if (port_.isOpen())
        return true;
    // Reuses the last request with the current format; on failure it shows no box and emits
    // nothing.
    const auto name = portToOpen(lastRequest_.portListText);
    const auto settings =
        withFormat(parseLineSettings(lastRequest_.baudText + QStringLiteral(",N,8,") + lastRequest_.stopText), format_);
    opening_ = true;
    failedWhileOpening_ = false;
    // Any failure signal during the open makes the reopen fail.
    const bool opened = name && settings && port_.settingsProblem(*name, *settings).isEmpty()
        && port_.open(*name, *settings) && !failedWhileOpening_;
    opening_ = false;
    if (!opened) {
        port_.close();
        return false;
    }
    emit openChanged(true);
    return true;
}

void PortControl::showOpenError(const QString& why)
{
    dialogs_.detailed(boxes::openErrorText(lastShownName_), boxes::openErrorTitle(), IDialogs::Icon::Critical, why);
}

}  // namespace wn
