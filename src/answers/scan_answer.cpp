/*
 * Reads one "+CWLAP:(ecn,"name",rssi,"mac",channel…)" line into a ScanEntry, and gives the
 * encryption label, signal bars and strength order. The MAC is searched for from the end of the
 * line, so a name holding commas, quotes or even a MAC still comes out whole.
 */
#include "answers/scan_answer.h"

#include <algorithm>

#include "platform/code_page.h"

namespace wn {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A quoted MAC at `quote`: "xx:xx:xx:xx:xx:xx" (19 bytes with its quotes).
bool macAt(QByteArrayView s, qsizetype quote)
{
    if (quote < 0 || quote + 18 >= s.size() || s[quote] != '"' || s[quote + 18] != '"')
        return false;
    for (int i = 0; i < 17; ++i) {
        const char c = s[quote + 1 + i];
        // Each character at index 2, 5, 8… must be a colon, and the others must be hex digits.
        if (i % 3 == 2 ? c != ':' : !isHex(c))
            return false;
    }
    return true;
}

// A whole decimal number (an optional minus, 1 to 6 digits).
bool number(QByteArrayView s, int& out)
{
    // At most 7 characters, so "-999999" is the largest and the sum cannot overflow an int. A lone
    // "-" is rejected.
    if (s.isEmpty() || s.size() > 7)
        return false;
    qsizetype i = 0;
    const bool negative = s[0] == '-';
    if (negative)
        i = 1;
    if (i == s.size())
        return false;
    int v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    out = negative ? -v : v;
    return true;
}

}  // namespace

bool parseScanLine(QByteArrayView line, ScanEntry& out)
{
    static constexpr QByteArrayView kHead("+CWLAP:(");
    // Trailing line ends and blanks are dropped so the ")" check sees the last real character.
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.chop(1);
    if (!line.startsWith(kHead) || !line.endsWith(')'))
        return false;
    const QByteArrayView body = line.sliced(kHead.size(), line.size() - kHead.size() - 1);
    // ecn,"
    const qsizetype comma = body.indexOf(',');
    int ecn = 0;
    // In (3,"home",-60,"aa:bb:cc:dd:ee:ff",6), ecn is 3 and the name starts after the `,"` that
    // follows it.
    if (comma < 1 || !number(body.first(comma), ecn) || ecn < 0 || comma + 1 >= body.size() || body[comma + 1] != '"')
        return false;
    const qsizetype nameStart = comma + 2;
    // The last quoted MAC with a comma on both sides: a name may hold anything, even a MAC.
    qsizetype mac = -1;
    for (qsizetype q = body.size() - 19; q > nameStart; --q) {
        // The MAC must have a comma before it and a comma or the body's end after it.
        if (body[q - 1] == ',' && macAt(body, q) && (q + 19 == body.size() || body[q + 19] == ',')) {
            mac = q;
            break;
        }
    }
    // A MAC at the very end is rejected: a channel must follow it.
    if (mac < 0 || mac + 19 >= body.size())
        return false;
    // …"name",rssi,"mac",channel[,more]
    const qsizetype rssiComma = body.first(mac - 1).lastIndexOf(',');
    int rssi = 0;
    // The rssi lies between the comma after the name's closing quote and the comma before the MAC,
    // and must be in -128 to 0.
    if (rssiComma < nameStart + 1 || body[rssiComma - 1] != '"'
        || !number(body.sliced(rssiComma + 1, mac - 2 - rssiComma), rssi) || rssi < -128 || rssi > 0)
        return false;
    QByteArrayView rest = body.sliced(mac + 20);
    const qsizetype end = rest.indexOf(',');
    int channel = 0;
    // Only the field up to the next comma is the channel; any later fields are ignored.
    if (!number(end < 0 ? rest : rest.first(end), channel) || channel < 0 || channel > 255)
        return false;
    out.encryption = ecn;
    out.rawName = body.sliced(nameStart, rssiComma - 1 - nameStart).toByteArray();
    out.name = decodeText(out.rawName);
    out.rssi = rssi;
    out.mac = QString::fromLatin1(body.sliced(mac + 1, 17)).toLower();
    out.channel = channel;
    return true;
}

QString encryptionName(int encryption)
{
    switch (encryption) {
    case 0:
        return QStringLiteral("开放（无密码）");
    case 1:
        return QStringLiteral("WEP");
    case 2:
        return QStringLiteral("WPA-PSK");
    case 3:
        return QStringLiteral("WPA2-PSK");
    case 4:
        return QStringLiteral("WPA/WPA2-PSK");
    case 5:
        return QStringLiteral("WPA2 企业级");
    default:
        return QStringLiteral("未知（%1）").arg(encryption);
    }
}

int signalBars(int rssi)
{
    // For example, -60 gives 3 bars and -90 gives none.
    if (rssi >= -55)
        return 4;
    if (rssi >= -67)
        return 3;
    if (rssi >= -78)
        return 2;
    if (rssi >= -89)
        return 1;
    return 0;
}

QString signalBarsText(int rssi)
{
    static const QChar kBars[4] = {QChar(0x2582), QChar(0x2584), QChar(0x2586), QChar(0x2588)};
    const int n = signalBars(rssi);
    QString text;
    for (int i = 0; i < 4; ++i)
        text += i < n ? kBars[i] : QChar(0x00B7);
    return text;
}

void sortByStrength(QList<ScanEntry>& entries)
{
    // Strongest first, ties broken by name; the stable sort keeps entries that are fully equal in
    // the module's order.
    std::stable_sort(entries.begin(), entries.end(), [](const ScanEntry& a, const ScanEntry& b) {
        return a.rssi != b.rssi ? a.rssi > b.rssi : a.name < b.name;
    });
}

}  // namespace wn
