#pragma once
// The user's own commands: named lines sent with one click. Kept as a small UTF-8 JSON file
// the user can share:
//
//   {"format": "wn7330-commands", "version": 1,
//    "commands": [{"name": "测试", "text": "AT", "lineEnd": "CRLF", "hex": false}, …]}
//
// "lineEnd" is "CRLF" or "none"; with "hex": true, "text" holds the bytes as hex pairs
// ("41 54 0D 0A"), blanks between them allowed.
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

// The text to put on the send road for the command (its line end included). A hex command's
// bytes must be ones the code page carries both ways, since the road sends text: otherwise
// false with the reason.
bool commandWireText(const UserCommand& command, QString* text, QString* error);

}  // namespace wn
