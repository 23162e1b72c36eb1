/*
 * Converts the user's command list to and from its shareable JSON file and turns one command into
 * what goes on the wire. commandsToJson writes the format tag, version 1 and each command.
 * commandsFromJson checks size, JSON syntax, format tag, version and count before building a new
 * list, and assigns *out only at the end, so on failure the caller's list is left as it was.
 * loadCommandFile and saveCommandFile wrap these with file I/O, and commandWire appends the line
 * end and parses hex text at send time.
 */
#include "script/command_list.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "core/hex_text.h"

namespace wn {

using namespace command_limits;

namespace {
const QString kFormat = QStringLiteral("wn7330-commands");
}

QByteArray commandsToJson(const QList<UserCommand>& commands)
{
    QJsonArray list;
    for (const UserCommand& c : commands) {
        QJsonObject o;
        o[QStringLiteral("name")] = c.name;
        o[QStringLiteral("text")] = c.text;
        // The boolean crlf is stored as a named line end, one of the only two values
        // commandsFromJson accepts.
        o[QStringLiteral("lineEnd")] = c.crlf ? QStringLiteral("CRLF") : QStringLiteral("none");
        o[QStringLiteral("hex")] = c.hex;
        list.append(o);
    }
    QJsonObject root;
    root[QStringLiteral("format")] = kFormat;
    root[QStringLiteral("version")] = 1;
    root[QStringLiteral("commands")] = list;
    // Indented output keeps the file readable and editable by hand.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool commandsFromJson(const QByteArray& json, QList<UserCommand>* out, QString* error)
{
    // Size is checked first, so oversized input is never parsed.
    if (json.size() > kMaxFileBytes) {
        *error = QStringLiteral("文件太大（最多 1 MB）");
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        *error = QStringLiteral("不是 JSON 文件（第 %1 个字符处：%2）").arg(pe.offset).arg(pe.errorString());
        return false;
    }
    // A document whose top level is an array yields an empty object here, which then fails the
    // format check.
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat
        || !root.value(QStringLiteral("commands")).isArray()) {
        *error = QStringLiteral("不是命令列表文件（应有 \"format\": \"wn7330-commands\" 和 \"commands\"）");
        return false;
    }
    // A missing or non-numeric version reads as 1; a newer version is refused outright rather than
    // read in part.
    if (root.value(QStringLiteral("version")).toInt(1) > 1) {
        *error = QStringLiteral("命令列表文件的版本较新，这个程序读不了");
        return false;
    }
    const QJsonArray list = root.value(QStringLiteral("commands")).toArray();
    if (list.size() > kMaxCommands) {
        *error = QStringLiteral("命令太多（%1 条，最多 %2 条）").arg(list.size()).arg(kMaxCommands);
        return false;
    }
    QList<UserCommand> commands;
    for (int i = 0; i < list.size(); ++i) {
        // A non-object entry reads as an empty object here; the isObject check below rejects it
        // once the fields have been read.
        const QJsonObject o = list[i].toObject();
        UserCommand c;
        c.name = o.value(QStringLiteral("name")).toString();
        c.text = o.value(QStringLiteral("text")).toString();
        c.hex = o.value(QStringLiteral("hex")).toBool(false);
        // A hex command's bytes are the whole of it unless a line end is asked for.
        const QString end =
            o.value(QStringLiteral("lineEnd")).toString(c.hex ? QStringLiteral("none") : QStringLiteral("CRLF"));
        if (!list[i].isObject() || !o.value(QStringLiteral("text")).isString()
            || (end != QLatin1String("CRLF") && end != QLatin1String("none"))) {
            *error =
                QStringLiteral("第 %1 条命令不完整：应有 \"text\"，\"lineEnd\" 为 \"CRLF\" 或 \"none\"").arg(i + 1);
            return false;
        }
        // The limits count QString characters (UTF-16 units), not encoded bytes.
        if (c.text.size() > kMaxTextChars || c.name.size() > kMaxTextChars) {
            *error = QStringLiteral("第 %1 条命令太长（最多 %2 个字符）").arg(i + 1).arg(kMaxTextChars);
            return false;
        }
        c.crlf = end == QLatin1String("CRLF");
        // An unnamed command takes the first 40 characters of its text as its name.
        if (c.name.isEmpty())
            c.name = c.text.left(40);
        commands << c;
    }
    *out = commands;
    return true;
}

bool loadCommandFile(const QString& path, QList<UserCommand>* out, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取 %1：%2").arg(path, f.errorString());
        return false;
    }
    // At most kMaxFileBytes + 1 bytes are read, so a larger file yields a buffer over the limit,
    // which commandsFromJson rejects instead of parsing a truncated file.
    return commandsFromJson(f.read(kMaxFileBytes + 1), out, error);
}

bool saveCommandFile(const QString& path, const QList<UserCommand>& commands, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(commandsToJson(commands)) < 0 || !f.commit()) {
        *error = QStringLiteral("无法写入 %1：%2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool commandWire(const UserCommand& command, CommandWire* wire, QString* error)
{
    *wire = {};
    wire->hex = command.hex;
    if (!command.hex) {
        // Text stays a QString; encoding it to bytes is left to the send path.
        wire->text = command.crlf ? command.text + QStringLiteral("\r\n") : command.text;
        return true;
    }
    // The send box's hex rules: the bytes go as they are, GBK text or not.
    const HexParse parsed = parseHexText(command.text);
    // Empty hex text is refused even though it parses, since it would send nothing. Example: "41
    // 54 0D 0A" gives bytes 41 54 0D 0A, and with crlf a further 0D 0A is added.
    if (!parsed.ok() || parsed.bytes.isEmpty()) {
        *error = parsed.ok() ? QStringLiteral("十六进制命令是空的：应是成对的十六进制数字，如 41 54 0D 0A")
                             : QStringLiteral("十六进制命令：") + parsed.error;
        return false;
    }
    wire->bytes = parsed.bytes;
    if (command.crlf)
        wire->bytes += "\r\n";
    return true;
}

}  // namespace wn
