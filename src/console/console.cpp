#include "console/console.h"

#include "core/hex_text.h"

namespace wn {

Console::Console(ISerialPort& port, IPortOwner& control, IDialogs& dialogs, ILog& sendLog, ILog& receiveLog,
                 QObject* parent)
    : QObject(parent), port_(port), control_(control), dialogs_(dialogs), sendLog_(sendLog), pipeline_(receiveLog)
{
    connect(&port_, &ISerialPort::readyRead, this, &Console::onReadyRead);
    // A write only queues the bytes; the counter follows what actually left for the line, so a
    // slow line or a failure mid-send never shows bytes that did not go out.
    connect(&port_, &ISerialPort::bytesWritten, this, [this](qint64 n) {
        sent_.add(n);
        emit countsChanged();
    });
    port_.setReadPacing(kReadPacingMs);
    connect(&control_, &IPortOwner::openChanged, this, [this](bool open) {
        if (open)
            pipeline_.reset();
        else
            emit portClosed();
    });
}

void Console::showPortClosed()
{
    dialogs_.message(boxes::portClosedText(), boxes::portClosedTitle(), IDialogs::Icon::Exclamation);
}

bool Console::refuseUnencodable(const QList<SendPart>& parts)
{
    QStringList lines;
    for (const SendPart& part : parts) {
        const QStringList chars = unencodableChars(part.text);
        if (chars.isEmpty())
            continue;
        lines << part.where + QStringLiteral("：")
                + (part.secret ? QStringLiteral("%1 个字符（密码不显示）").arg(chars.size())
                               : chars.join(QLatin1Char(' ')));
    }
    if (lines.isEmpty())
        return false;
    dialogs_.message(QStringLiteral("以下字符无法用 GBK 编码发送，未发送任何内容：\n") + lines.join(QLatin1Char('\n')),
                     boxes::portClosedTitle(), IDialogs::Icon::Exclamation);
    return true;
}

bool Console::writeLogged(const QString& text)
{
    // The module would get "?" in place of what the user sees: refuse the whole send.
    if (refuseUnencodable({{QStringLiteral("发送内容"), text}}))
        return false;
    const QByteArray bytes = encodeText(text);
    if (!bytes.isEmpty()) {
        const qint64 written = port_.write(bytes);
        if (written != bytes.size()) {
            control_.fail();
            return false;
        }
    }
    sendLog_.append(text);
    return true;
}

bool Console::writeBytesLogged(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if (port_.write(bytes) != bytes.size()) {
        control_.fail();
        return false;
    }
    sendLog_.append(hexPairs(bytes) + QStringLiteral("\n"));
    return true;
}

void Console::showRefusal(const QString& text)
{
    dialogs_.message(text, boxes::portClosedTitle(), IDialogs::Icon::Exclamation);
}

bool Console::SendCommandLine(const QString& command)
{
    if (!port_.isOpen()) {
        showPortClosed();
        return false;
    }
    return writeLogged(command + QStringLiteral("\r\n"));
}

bool Console::SendRawText(const QString& text)
{
    if (!port_.isOpen()) {
        showPortClosed();
        return false;
    }
    return writeLogged(text);
}

void Console::resetCounters()
{
    sent_.reset();
    received_.reset();
    emit countsChanged();
}

void Console::onReadyRead()
{
    // Count what was actually read, not what was waiting a moment before.
    const QByteArray bytes = port_.readAll();
    if (bytes.isEmpty())
        return;
    received_.add(bytes.size());
    emit countsChanged();
    // The tap straight from here: relaying the pipeline's own signal costs a second dispatch
    // for every piece the port delivers.
    emit bytesReceived(bytes);
    pipeline_.take(bytes);
}

}  // namespace wn
