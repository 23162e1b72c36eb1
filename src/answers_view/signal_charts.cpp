/*
 * Paints the scan window's two pictures with QPainter: ChannelChart draws each network as a bar at
 * its 2.4 GHz channel over a see-through band, and SignalPlot draws one network's readings as a
 * line over time. setNetworks and setSeries store their input and call update(); every position is
 * recomputed from the widget size at each paint. Both share drawDbmGrid, the dBm range and
 * networkColour, so a network keeps its colour in both.
 */
#include "answers_view/signal_charts.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <functional>

namespace wn {

namespace {

constexpr int kChannels = 14;

QString dbmText(int dbm)
{
    return QString::number(dbm);
}

// The frame, the dBm grid and its labels, shared by both pictures.
void drawDbmGrid(QPainter& p, const QRectF& area, const std::function<double(int)>& yOf)
{
    p.fillRect(area, Qt::white);
    p.setPen(QColor(225, 225, 225));
    // Grid lines every 10 dBm from -20 down to -100; labels only every 20 dBm.
    for (int dbm = kTopDbm; dbm >= kFloorDbm; dbm -= 10)
        p.drawLine(QPointF(area.left(), yOf(dbm)), QPointF(area.right(), yOf(dbm)));
    p.setPen(Qt::darkGray);
    const QFontMetrics fm = p.fontMetrics();
    for (int dbm = kTopDbm; dbm >= kFloorDbm; dbm -= 20) {
        const QString t = dbmText(dbm);
        // Each label ends 4 pixels left of the frame and is lowered by half its ascent to centre
        // on its line.
        p.drawText(QPointF(area.left() - fm.horizontalAdvance(t) - 4, yOf(dbm) + fm.ascent() / 2.0 - 1), t);
    }
    p.setPen(Qt::black);
    p.drawRect(area);
}

}  // namespace

QColor networkColour(const QString& mac)
{
    // A hue from a hash of the MAC, in steps far enough apart to tell neighbours apart, at a
    // saturation and value that stay readable on white.
    const uint h = qHash(mac);
    // The hue is one of 24, 15° apart, from h mod 24; the next base-3 digits give saturation 170,
    // 200 or 230 and value 160, 185 or 210. For example, h = 100 gives 60°, 200 and 185.
    return QColor::fromHsv(int(h % 24) * 15, 170 + int(h / 24 % 3) * 30, 160 + int(h / 72 % 3) * 25);
}

ChannelChart::ChannelChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("channelChart"));
    setMinimumSize(320, 180);
}

void ChannelChart::setNetworks(const QList<ScanEntry>& networks, const QByteArray& joined)
{
    networks_ = networks;
    joined_ = joined;
    slots_.resize(networks_.size());
    // This pass gives each network its index among the earlier ones on its channel; the channel is
    // clamped to 0–255 so onChannel stays in range.
    int onChannel[256] = {};
    for (int i = 0; i < networks_.size(); ++i) {
        const int ch = std::clamp(networks_[i].channel, 0, 255);
        slots_[i].first = onChannel[ch]++;
    }
    // With the counts now final, three networks on channel 6 get (0,3), (1,3) and (2,3).
    for (int i = 0; i < networks_.size(); ++i)
        slots_[i].second = onChannel[std::clamp(networks_[i].channel, 0, 255)];
    update();
}

QRectF ChannelChart::plotArea() const
{
    const int left = fontMetrics().horizontalAdvance(QStringLiteral("-100")) + 10;
    const int bottom = fontMetrics().height() * 2 + 6;
    return QRectF(left, fontMetrics().height() + 4, width() - left - 10,
                  height() - bottom - fontMetrics().height() - 4);
}

double ChannelChart::xOf(double channel) const
{
    // Channel 1 to 14 with room for the bands of the outer ones (±2 channels).
    const QRectF a = plotArea();
    // Channel -1.5 falls on the left edge and 15.5 on the right; over 340 pixels one channel is 20
    // pixels, and channel 1 sits 50 pixels in.
    return a.left() + (channel + 1.5) / (kChannels + 3.0) * a.width();
}

double ChannelChart::yOf(int dbm) const
{
    const QRectF a = plotArea();
    const int clamped = std::clamp(dbm, kFloorDbm, kTopDbm);
    // -60 dBm lands halfway up; anything under -100 is clamped to the floor, where its bar has no
    // height.
    return a.bottom() - double(clamped - kFloorDbm) / (kTopDbm - kFloorDbm) * a.height();
}

QRectF ChannelChart::barRect(int i) const
{
    if (i < 0 || i >= networks_.size())
        return {};
    const ScanEntry& e = networks_[i];
    if (e.channel < 1 || e.channel > kChannels)
        return {};
    // Networks on one channel stand side by side within its width.
    const auto [index, same] = slots_[i];
    // The slot is 70% of a channel width, shared by the networks on that channel but at least 2
    // pixels each. At 20 pixels per channel, four networks get 3.5 pixels each, the first starting
    // 7 pixels left of centre.
    const double slot = (xOf(2) - xOf(1)) * 0.7;
    const double w = std::max(2.0, slot / same);
    const double left = xOf(e.channel) - slot / 2 + index * w;
    const double top = yOf(e.rssi);
    return QRectF(left, top, w, plotArea().bottom() - top);
}

void ChannelChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRectF a = plotArea();
    drawDbmGrid(p, a, [this](int dbm) { return yOf(dbm); });
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(Qt::black);
    for (int ch = 1; ch <= kChannels; ++ch) {
        const QString t = QString::number(ch);
        p.drawText(QPointF(xOf(ch) - fm.horizontalAdvance(t) / 2.0, a.bottom() + fm.ascent() + 3), t);
    }
    const QString axis = QStringLiteral("信道（2.4 GHz）     信号（dBm）↑");
    p.drawText(QPointF(a.left(), a.bottom() + fm.height() * 2 + 2), axis);
    p.setClipRect(a);
    p.setRenderHint(QPainter::Antialiasing);
    // The bands first, see-through, then the bars over them; the strongest only.
    QList<const ScanEntry*> banded;
    for (const ScanEntry& e : networks_) {
        if (e.channel >= 1 && e.channel <= kChannels)
            banded.append(&e);
    }
    // partial_sort puts the kMaxBands strongest first without ordering the rest; banded holds
    // pointers into networks_ so each can be turned back into an index.
    if (banded.size() > kMaxBands) {
        std::partial_sort(banded.begin(), banded.begin() + kMaxBands, banded.end(),
                          [](const ScanEntry* x, const ScanEntry* y) { return x->rssi > y->rssi; });
        banded.resize(kMaxBands);
    }
    for (const ScanEntry* shown : banded) {
        const ScanEntry& e = *shown;
        QColor c = networkColour(e.mac);
        QPainterPath band;
        band.moveTo(xOf(e.channel - 2), a.bottom());
        // Both control points sit at the RSSI height 1.5 channels out, so the band is a hump from
        // two channels below to two above.
        band.cubicTo(xOf(e.channel - 1.5), yOf(e.rssi), xOf(e.channel + 1.5), yOf(e.rssi), xOf(e.channel + 2),
                     a.bottom());
        c.setAlpha(40);
        p.fillPath(band, c);
        c.setAlpha(120);
        p.setPen(QPen(c, 1));
        p.drawPath(band);
    }
    // Names above their bars, under the bars: a taller neighbour hides a name, never a bar.
    p.setClipping(false);
    p.setPen(Qt::black);
    for (const ScanEntry* named : banded) {
        // The pointer's offset from the start of networks_ is the network's index.
        const int i = int(named - networks_.constData());
        const QRectF r = barRect(i);
        const QString name = fm.elidedText(networks_[i].name, Qt::ElideRight, 90);
        // Names are elided at 90 pixels and centred over the bar, with x clamped to keep them
        // inside the widget.
        p.drawText(QPointF(std::clamp(r.center().x() - fm.horizontalAdvance(name) / 2.0, 0.0,
                                      double(width() - fm.horizontalAdvance(name))),
                           r.top() - 3),
                   name);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(a);
    // Bars go to every network on channels 1–14, not only the banded ones.
    for (int i = 0; i < networks_.size(); ++i) {
        const QRectF r = barRect(i);
        if (r.isEmpty())
            continue;
        const ScanEntry& e = networks_[i];
        p.fillRect(r, networkColour(e.mac));
        // Because the match is on raw name bytes, every bar with the joined name gets the frame,
        // and none does when joined_ is empty; the frame grows one pixel left, right and up.
        if (!joined_.isEmpty() && e.rawName == joined_) {
            p.setPen(QPen(Qt::black, 2));
            p.drawRect(r.adjusted(-1, -1, 1, 0));
        }
    }
}

SignalPlot::SignalPlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signalPlot"));
    setMinimumSize(320, 180);
}

void SignalPlot::setSeries(const QString& name, const QString& mac, const QList<SignalPoint>& points)
{
    name_ = name;
    mac_ = mac;
    points_ = points;
    update();
}

QRectF SignalPlot::plotArea() const
{
    const int left = fontMetrics().horizontalAdvance(QStringLiteral("-100")) + 10;
    return QRectF(left, fontMetrics().height() + 6, width() - left - 14, height() - fontMetrics().height() * 3 - 12);
}

QPointF SignalPlot::pointAt(int i) const
{
    if (i < 0 || i >= points_.size())
        return {};
    const QRectF a = plotArea();
    const qint64 t0 = points_.front().atMs;
    // Readings are taken in time order, the first at the left edge and the last at the right. span
    // is at least 1 ms so equal times never divide by zero; readings at 0, 30 and 60 s put the
    // second halfway.
    const qint64 span = std::max<qint64>(1, points_.back().atMs - t0);
    const double x = points_.size() == 1 ? a.center().x() : a.left() + double(points_[i].atMs - t0) / span * a.width();
    const int clamped = std::clamp(points_[i].rssi, kFloorDbm, kTopDbm);
    return {x, a.bottom() - double(clamped - kFloorDbm) / (kTopDbm - kFloorDbm) * a.height()};
}

void SignalPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRectF a = plotArea();
    drawDbmGrid(p, a,
                [&a](int dbm) { return a.bottom() - double(dbm - kFloorDbm) / (kTopDbm - kFloorDbm) * a.height(); });
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(Qt::black);
    // With no network chosen, a hint replaces the name and MAC; either is elided to the plot
    // width.
    const QString title = mac_.isEmpty() ? QStringLiteral("选择一个网络，再重复扫描（或查询已加入的网络）")
                                         : QStringLiteral("%1  %2").arg(name_, mac_);
    p.drawText(QPointF(a.left(), fm.ascent() + 2), fm.elidedText(title, Qt::ElideRight, int(a.width())));
    if (points_.isEmpty())
        return;
    // Time along the bottom: the first and last reading, and how long between them.
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(points_.front().atMs);
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(points_.back().atMs);
    const QString from = first.toString(QStringLiteral("HH:mm:ss"));
    const QString to = last.toString(QStringLiteral("HH:mm:ss"));
    p.drawText(QPointF(a.left(), a.bottom() + fm.ascent() + 3), from);
    p.drawText(QPointF(a.right() - fm.horizontalAdvance(to), a.bottom() + fm.ascent() + 3), to);
    p.drawText(QPointF(a.left(), a.bottom() + fm.height() + fm.ascent() + 5),
               QStringLiteral("%1 次读数，最新 %2 dBm").arg(points_.size()).arg(points_.back().rssi));
    const QColor c = networkColour(mac_);
    p.setRenderHint(QPainter::Antialiasing);
    // The clip is widened by 4 pixels so dots of radius 3.5 on the edge are drawn whole.
    p.setClipRect(a.adjusted(-4, -4, 4, 4));
    p.setPen(QPen(c, 2));
    QPolygonF line;
    for (int i = 0; i < points_.size(); ++i)
        line << pointAt(i);
    p.drawPolyline(line);
    p.setBrush(c);
    for (const QPointF& pt : line)
        p.drawEllipse(pt, 3.5, 3.5);
}

}  // namespace wn
