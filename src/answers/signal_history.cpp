/*
 * Keeps each network's signal readings, keyed by MAC, and turns them into a CSV export. addScan
 * orders one scan strongest first and passes each entry to add, which enforces the network and
 * point bounds. csv merges the chosen series into one time-ordered table.
 */
#include "answers/signal_history.h"

#include "answers/csv_field.h"
#include <QDateTime>
#include <algorithm>

namespace wn {

void SignalHistory::add(const QString& mac, const QString& name, int rssi, qint64 atMs)
{
    // Once kMaxNetworks series exist, a new MAC is dropped. A known MAC always gets its name
    // updated, even when its point is refused below.
    if (!series_.contains(mac) && series_.size() >= kMaxNetworks)
        return;
    Series& s = series_[mac];
    s.name = name;
    if (!s.points.isEmpty() && s.points.back().atMs > atMs)
        return;  // a clock step back: the plot keeps time in order
    // At the bound, just enough of the oldest points go to leave room for one. With 2000 points,
    // 2000 - 2000 + 1 = 1 is removed before the append.
    if (s.points.size() >= kMaxPoints)
        s.points.remove(0, s.points.size() - kMaxPoints + 1);
    s.points.append({atMs, rssi});
}

void SignalHistory::addScan(const QList<ScanEntry>& networks, qint64 atMs)
{
    // Pointers rather than copies are sorted. The sort is stable, so equal signals keep the scan's
    // order.
    QList<const ScanEntry*> order;
    order.reserve(networks.size());
    for (const ScanEntry& e : networks)
        order.append(&e);
    // Past the bound the strongest are kept: the ones a user looks for.
    std::stable_sort(order.begin(), order.end(),
                     [](const ScanEntry* a, const ScanEntry* b) { return a->rssi > b->rssi; });
    for (const ScanEntry* e : order)
        add(e->mac, e->name, e->rssi, atMs);
}

QByteArray SignalHistory::csv(const QStringList& macs) const
{
    struct Row {
        qint64 at;
        QString mac;
        int rssi;
    };
    QList<Row> rows;
    const QStringList which = macs.isEmpty() ? series_.keys() : macs;
    for (const QString& mac : which) {
        // value() of an unknown MAC gives an empty series, so a MAC that was asked for but never
        // seen adds no rows.
        for (const SignalPoint& p : series_.value(mac).points)
            rows.append({p.atMs, mac, p.rssi});
    }
    // Rows of several networks interleave by time. At the same millisecond, MAC order makes the
    // output repeatable.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.at != b.at ? a.at < b.at : a.mac < b.mac; });
    QString text = QStringLiteral("时间,名称,MAC,信号(dBm)\r\n");
    for (const Row& r : rows) {
        text += QDateTime::fromMSecsSinceEpoch(r.at).toString(Qt::ISODateWithMs) + QLatin1Char(',')
            + csvField(series_.value(r.mac).name) + QLatin1Char(',') + r.mac + QLatin1Char(',')
            + QString::number(r.rssi) + QStringLiteral("\r\n");
    }
    // UTF-8 with a byte-order mark: spreadsheet programs then read the Chinese names right.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace wn
