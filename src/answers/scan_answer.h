#pragma once
// One network of the module's scan answer, as the line "+CWLAP:(ecn,"name",rssi,"mac",channel)"
// gives it. The name is bytes in the module's code page; it may hold quotes, commas and bytes no
// code page knows, so the line is read from both ends and the name is whatever lies between.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace wn {

struct ScanEntry {
    int encryption = 0;  // the module's number: 0 open … 4 WPA/WPA2
    QByteArray rawName;  // as the module sent it
    QString name;  // decoded from code page 936; bytes it cannot read show as U+FFFD
    int rssi = 0;  // dBm
    QString mac;  // lower case, "xx:xx:xx:xx:xx:xx"
    int channel = 0;  // 1–14 on 2.4 GHz; other numbers are kept but drawn nowhere
};

// The line without its line end. False (and `out` unchanged) when it is not a whole network
// line: cut short, a field missing or out of range. Fields after the channel (newer firmware
// adds some) are ignored.
bool parseScanLine(QByteArrayView line, ScanEntry& out);

// The encryption in Chinese ("开放", "WEP", "WPA-PSK", …); unknown numbers say so.
QString encryptionName(int encryption);

// Bars 0–4 for a signal in dBm, as a phone shows them.
int signalBars(int rssi);
// The bars as text: "▂▄▆█" with the missing ones blank-drawn ("▂▄··").
QString signalBarsText(int rssi);

// Strongest first, then by name: the order a scan is shown in before the user sorts it.
void sortByStrength(QList<ScanEntry>& entries);

}  // namespace wn
