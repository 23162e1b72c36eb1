/*
 * Turns timeline rows into the text the user reads: one cell per column, then the whole timeline
 * as tab-separated text or as CSV. Both exports build every line from the same cells(), so they
 * always agree with each other and with what is on screen. The Content and Note cells pass through
 * a secret mask that takes in the timeline's passwords only when a cell next needs masking. The
 * Time cell caches the text of the last second it formatted. Both caches are mutable, so the const
 * cell methods still change the record's state.
 */
#include "timeline/timeline_record.h"

#include "answers/csv_field.h"
#include <QDateTime>

namespace wn {

TimelineRecord::TimelineRecord(const Timeline& timeline, qint64 wallOffsetMs)
    : timeline_(timeline), wallOffsetMs_(wallOffsetMs)
{}

QStringList TimelineRecord::headers()
{
    // The labels follow the Column enum's order, so text() and csv() put each header above its own
    // column.
    return {QStringLiteral("序号"), QStringLiteral("时间"), QStringLiteral("端"),   QStringLiteral("方向"),
            QStringLiteral("连接"), QStringLiteral("字节"), QStringLiteral("内容"), QStringLiteral("匹配"),
            QStringLiteral("用时"), QStringLiteral("说明")};
}

QString TimelineRecord::markText(TimelineRow::Mark mark)
{
    switch (mark) {
    case TimelineRow::Mark::None:
        return {};
    case TimelineRow::Mark::Waiting:
        return QStringLiteral("传送中");
    case TimelineRow::Mark::Matched:
        return QStringLiteral("一致");
    case TimelineRow::Mark::Differs:
        return QStringLiteral("不一致");
    case TimelineRow::Mark::Lost:
        return QStringLiteral("未到达");
    case TimelineRow::Mark::Unmatched:
        return QStringLiteral("无对应发送");
    }
    // Reached only for a value outside the enum's listed marks.
    return {};
}

QString TimelineRecord::mask(const QString& text) const
{
    const QStringList& secrets = timeline_.secrets();
    // masked_ counts the secrets already handed to the mask, so each secret is added once and only
    // new ones are added: with 3 masked and 5 now, indices 3 and 4 are added.
    for (; masked_ < secrets.size(); ++masked_)
        mask_.add(secrets[masked_]);
    return mask_.apply(text);
}

QString TimelineRecord::cell(const TimelineRow& r, int column) const
{
    switch (column) {
    case Number:
        return QString::number(r.id);
    case Time: {
        // The local time of the second, made once for all its rows: a busy line makes a thousand
        // a second, and each date and time would look the time zone up again.
        const qint64 ms = r.atMs + wallOffsetMs_;
        // Rounds down toward minus infinity so a time before the epoch lands in the right second:
        // ms = -1 gives second -1 and milli 999, where plain division would give 0 and -1.
        const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
        // The isEmpty test forces the first format even when the row's second is 0, the cache's
        // starting value.
        if (second != second_ || secondText_.isEmpty()) {
            second_ = second;
            secondText_ = QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("HH:mm:ss."));
        }
        // milli is always 0..999 and is written as three digits by hand: 7 becomes "007".
        const int milli = int(ms - second * 1000);
        QString out = secondText_;
        out += QLatin1Char(char('0' + milli / 100));
        out += QLatin1Char(char('0' + milli / 10 % 10));
        out += QLatin1Char(char('0' + milli % 10));
        return out;
    }
    case Side:
        return r.side == TimelineRow::Side::Uart ? QStringLiteral("模块串口") : QStringLiteral("电脑 ") + r.peer();
    case Direction:
        if (r.kind == TimelineRow::Kind::Event)
            return {};
        if (r.side == TimelineRow::Side::Uart)
            return r.sent ? QStringLiteral("发往模块") : QStringLiteral("来自模块");
        return r.sent ? QStringLiteral("发出") : QStringLiteral("收到");
    case Link:
        return r.link >= 0 ? QString::number(r.link) : QString();
    case Bytes:
        return r.kind == TimelineRow::Kind::Event ? QString() : QString::number(r.bytes.size());
    case Content:
        return mask(r.text());
    case Match:
        // An unmatched row never names a partner, even when otherId is set.
        if (r.otherId > 0 && r.mark != TimelineRow::Mark::Unmatched)
            return markText(r.mark) + QStringLiteral(" #") + QString::number(r.otherId);
        return markText(r.mark);
    case Transit:
        // A negative transitMs, or a lost row, gives an empty cell.
        return r.transitMs >= 0 && r.mark != TimelineRow::Mark::Lost
            ? QString::number(r.transitMs) + QStringLiteral(" ms")
            : QString();
    case Note:
        return mask(timeline_.note(r));
    }
    return {};
}

QStringList TimelineRecord::cells(const TimelineRow& row) const
{
    QStringList out;
    for (int c = 0; c < ColumnCount; ++c)
        out << cell(row, c);
    return out;
}

QByteArray TimelineRecord::text() const
{
    QString out = headers().join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const TimelineRow& r : timeline_.rows())
        out += cells(r).join(QLatin1Char('\t')) + QLatin1Char('\n');
    return out.toUtf8();
}

QByteArray TimelineRecord::csv() const
{
    QString out;
    const auto line = [&out](const QStringList& fields) {
        QStringList quoted;
        for (const QString& f : fields)
            quoted << csvField(f);
        // csvField decides the quoting of each field; lines end in CR LF.
        out += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    line(headers());
    for (const TimelineRow& r : timeline_.rows())
        line(cells(r));
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

}  // namespace wn
