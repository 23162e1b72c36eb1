#include "console/console.h"

#include <algorithm>

#include <QHash>

#include "core/hex_text.h"

namespace wn {

Console::Console(ISerialPort& port, IPortOwner& control, IDialogs& dialogs, ILog& sendLog, ILog& receiveLog,
                 QObject* parent)
    : QObject(parent), port_(port), control_(control), dialogs_(dialogs), sendLog_(sendLog), pipeline_(receiveLog)
{
    connect(&port_, &ISerialPort::readyRead, this, &Console::onReadyRead);
    // The counter hears the receive tap first, so whatever hears it next sees the bytes counted.
    connect(&pipeline_, &ReceivePipeline::bytesReceived, this, [this](const QByteArray& b) {
        received_.add(b.size());
        emit countsChanged();
    });
    // A write only queues the bytes; the counter follows what actually left for the line, so a
    // slow line or a failure mid-send never shows bytes that did not go out.
    connect(&port_, &ISerialPort::bytesWritten, this, [this](qint64 n) {
        sent_.add(n);
        emit countsChanged();
        if (queued_ > 0) {
            queued_ = std::max<qint64>(0, queued_ - n);
            if (queued_ == 0)
                emit writtenOut();
        }
    });
    port_.setReadPacing(kReadPacingMs);
    connect(&control_, &IPortOwner::openChanged, this, [this](bool open) {
        queued_ = 0;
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

void Console::refuseUnencodable(const QList<SendPart>& parts)
{
    // Each field once, with every character of it that cannot go, in the order typed.
    QStringList wheres;
    QHash<QString, QStringList> charsOf;
    QHash<QString, bool> secretOf;
    for (const SendPart& part : parts) {
        const QStringList chars = unencodableChars(part.text);
        if (chars.isEmpty())
            continue;
        if (!wheres.contains(part.where))
            wheres << part.where;
        QStringList& all = charsOf[part.where];
        for (const QString& c : chars) {
            if (!all.contains(c))
                all << c;
        }
        secretOf[part.where] = secretOf.value(part.where) || part.secret;
    }
    QStringList lines;
    for (const QString& where : wheres) {
        const QStringList& chars = charsOf[where];
        lines << where + QStringLiteral("：")
                + (secretOf[where] ? QStringLiteral("%1 个字符（密码不显示）").arg(chars.size())
                                   : chars.join(QLatin1Char(' ')));
    }
    dialogs_.message(QStringLiteral("以下字符无法用 GBK 编码发送，未发送任何内容：\n") + lines.join(QLatin1Char('\n')),
                     boxes::portClosedTitle(), IDialogs::Icon::Exclamation);
}

bool Console::encode(const QList<SendPart>& parts, QByteArray* bytes)
{
    QString text;
    for (const SendPart& part : parts)
        text += part.text;
    // The module would get "?" in place of what the user sees: the whole send is refused.
    if (encodeWhole(text, bytes))
        return true;
    refuseUnencodable(parts);
    bytes->clear();
    return false;
}

bool Console::send(const QList<SendPart>& parts, const QString& lineEnd)
{
    if (!port_.isOpen()) {
        showPortClosed();
        return false;
    }
    QList<SendPart> all = parts;
    if (!lineEnd.isEmpty())
        all.append({sendContent(), lineEnd});
    QByteArray bytes;
    if (!encode(all, &bytes))
        return false;
    if (!bytes.isEmpty() && !write(bytes))
        return false;
    QString text;
    for (const SendPart& part : all)
        text += part.text;
    sendLog_.append(text);
    emit sent(all, bytes);
    return true;
}

bool Console::write(const QByteArray& bytes)
{
    // Counted before the write: a port may report the bytes written from inside it.
    queued_ += bytes.size();
    if (port_.write(bytes) != bytes.size()) {
        queued_ = 0;
        control_.fail();
        return false;
    }
    return true;
}

bool Console::writeBytesLogged(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    if (!write(bytes))
        return false;
    sendLog_.append(hexPairs(bytes) + QStringLiteral("\n"));
    emit sent({}, bytes);
    return true;
}

void Console::showRefusal(const QString& text)
{
    dialogs_.message(text, boxes::portClosedTitle(), IDialogs::Icon::Exclamation);
}

bool Console::SendCommandLine(const QString& command)
{
    return send({{sendContent(), command}}, QStringLiteral("\r\n"));
}

bool Console::SendRawText(const QString& text)
{
    return send({{sendContent(), text}});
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
    if (!bytes.isEmpty())
        pipeline_.take(bytes);
}

}  // namespace wn
