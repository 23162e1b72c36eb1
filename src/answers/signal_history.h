#pragma once
// The signal of each network over time, as repeated scans (and join queries that give it)
// report it: what the signal plot draws and exports. Networks are told apart by their MAC (two
// access points may share a name). Bounded: the oldest points go first.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "answers/scan_answer.h"

namespace wn {

struct SignalPoint {
    qint64 atMs = 0;
    int rssi = 0;
};

class SignalHistory {
public:
    static constexpr int kMaxPoints = 2000;  // per network
    static constexpr int kMaxNetworks = 256;  // the strongest of a larger scan

    // Every network of one scan at atMs.
    void addScan(const QList<ScanEntry>& networks, qint64 atMs);
    // One reading of one network (a join query).
    void add(const QString& mac, const QString& name, int rssi, qint64 atMs);
    void clear() { series_.clear(); }

    QList<SignalPoint> points(const QString& mac) const { return series_.value(mac).points; }
    QString name(const QString& mac) const { return series_.value(mac).name; }
    QStringList macs() const { return series_.keys(); }

    // "时间,名称,MAC,信号(dBm)" and one row per point, in time order, for the given networks
    // (all when empty). Time as local ISO date and time with milliseconds. Names are quoted
    // as CSV wants, so a comma or a quote in a name stays in its field.
    QByteArray csv(const QStringList& macs = {}) const;

private:
    struct Series {
        QString name;
        QList<SignalPoint> points;
    };
    QHash<QString, Series> series_;
};

}  // namespace wn
