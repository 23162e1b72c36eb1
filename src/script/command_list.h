#pragma once
// The user's own commands: named lines sent with one click. Kept as a small UTF-8 JSON file
// the user can share:
//
//   {"format": "wn7330-commands", "version": 1,
//    "commands": [{"name": "测试", "text": "AT", "lineEnd": "CRLF", "hex": false}, …]}
//
// "lineEnd" is "CRLF" or "none"; with "hex": true, "text" holds the bytes as hex pairs
// ("41 54 0D 0A"), blanks and line breaks between them allowed, any bytes at all. A hex command
// without "lineEnd" has none: its bytes are what it sends.
#include <QByteArray>
#include <QList>
#include <QString>

namespace wn {

struct UserCommand {
    QString name;
    QString text;
    bool crlf = true;
    bool hex = false;
    bool operator==(const UserCommand&) const = default;
};

namespace command_limits {
inline constexpr int kMaxCommands = 1000;
inline constexpr int kMaxTextChars = 4096;
inline constexpr qint64 kMaxFileBytes = 1024 * 1024;
}  // namespace command_limits

QByteArray commandsToJson(const QList<UserCommand>& commands);
// False with a reason when the bytes are not such a file; nothing is half taken.
bool commandsFromJson(const QByteArray& json, QList<UserCommand>* out, QString* error);
bool loadCommandFile(const QString& path, QList<UserCommand>* out, QString* error);
bool saveCommandFile(const QString& path, const QList<UserCommand>& commands, QString* error);

// What a command puts on the wire, its line end included: a text command as text (the send
// road encodes it), a hex command as the bytes its pairs name, whatever they are. Bad hex text:
// false with the reason and where.
struct CommandWire {
    bool hex = false;
    QString text;  // a text command
    QByteArray bytes;  // a hex command
};
bool commandWire(const UserCommand& command, CommandWire* wire, QString* error);

}  // namespace wn
