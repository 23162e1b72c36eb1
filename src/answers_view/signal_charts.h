#pragma once
// The two pictures of the scan window, painted here rather than with a charting library: a
// channel chart (a few dozen bars) and one line over time need a few hundred lines of painting,
// where a library would add a dependency to the Debian package and the Windows build.
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "answers/scan_answer.h"
#include "answers/signal_history.h"

namespace wn {

// The colour a network is drawn in, the same in both pictures and from scan to scan.
QColor networkColour(const QString& mac);

// The dBm range both pictures show (weaker signals sit on the floor).
inline constexpr int kFloorDbm = -100;
inline constexpr int kTopDbm = -20;

// 2.4 GHz channels 1–14 across, signal up: each network is a bar at its channel up to its RSSI,
// over the band it occupies (±2 channels, drawn see-through), so overlapping networks show. Past
// kMaxBands networks only the strongest get a band and a name: a thousand would only grey the
// chart, and each costs a see-through fill.
class ChannelChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBands = 64;
    explicit ChannelChart(QWidget* parent = nullptr);
    void setNetworks(const QList<ScanEntry>& networks, const QByteArray& joined);
    // Where the bar of networks()[i] is drawn (empty for a channel outside 1–14).
    QRectF barRect(int i) const;
    const QList<ScanEntry>& networks() const { return networks_; }
    QSize sizeHint() const override { return {460, 260}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF plotArea() const;
    double xOf(double channel) const;
    double yOf(int dbm) const;

    QList<ScanEntry> networks_;
    QByteArray joined_;
    // Per network: its place among the networks on its channel, and how many share it.
    QList<std::pair<int, int>> slots_;
};

// One network's signal over time: dBm up, time across (from its first reading to its last).
class SignalPlot : public QWidget {
    Q_OBJECT
public:
    explicit SignalPlot(QWidget* parent = nullptr);
    void setSeries(const QString& name, const QString& mac, const QList<SignalPoint>& points);
    // Where points()[i] is drawn.
    QPointF pointAt(int i) const;
    const QList<SignalPoint>& points() const { return points_; }
    QString mac() const { return mac_; }
    QSize sizeHint() const override { return {460, 260}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF plotArea() const;

    QString name_;
    QString mac_;
    QList<SignalPoint> points_;
};

}  // namespace wn
