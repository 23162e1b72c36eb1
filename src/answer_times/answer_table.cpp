/*
 * Gathers answer times per command: add() finds or creates the command's entry, counts the send
 * and keeps its answer time, while order_ records first-send order. rows() turns each entry into
 * min, median and max by sorting a copy of its times, and csv() writes those rows.
 */
#include "answer_times/answer_table.h"

#include "answers/csv_field.h"
#include <algorithm>

namespace wn {

void AnswerTable::add(const AnswerTime& t)
{
    auto it = entries_.find(t.command);
    if (it == entries_.end()) {
        // At the limit the command first added leaves both order_ and entries_, so the two always
        // hold the same commands.
        if (int(order_.size()) >= kMaxCommands) {
            entries_.erase(order_.front());
            order_.erase(order_.begin());
        }
        it = entries_.emplace(t.command, Entry{}).first;
        order_.push_back(t.command);
    }
    Entry& e = it->second;
    ++e.count;
    // An unanswered send counts toward count but adds no time and keeps the previous lastFinal.
    if (!t.answered()) {
        ++e.unanswered;
        return;
    }
    // Only the latest kMaxTimes answers are kept, dropping the oldest first.
    if (int(e.times.size()) >= kMaxTimes)
        e.times.erase(e.times.begin());
    e.times.push_back(t.ms);
    e.lastFinal = t.finalLine;
}

void AnswerTable::clear()
{
    entries_.clear();
    order_.clear();
}

QList<AnswerRow> AnswerTable::rows() const
{
    QList<AnswerRow> rows;
    for (const QString& command : order_) {
        const Entry& e = entries_.at(command);
        AnswerRow r;
        r.command = command;
        r.count = e.count;
        r.unanswered = e.unanswered;
        r.lastFinal = e.lastFinal;
        if (!e.times.empty()) {
            // A sorted copy leaves times in arrival order. Example: 10,30,20,40 sorts to
            // 10,20,30,40, n=4, median (20+30)/2 = 25.
            std::vector<qint64> sorted = e.times;
            std::sort(sorted.begin(), sorted.end());
            const size_t n = sorted.size();
            r.minMs = sorted.front();
            r.maxMs = sorted.back();
            // The middle one, or the mean of the two middle ones (rounded down).
            r.medianMs = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        }
        rows.append(r);
    }
    return rows;
}

namespace {

QString msField(qint64 ms)
{
    // -1 (never answered) becomes an empty CSV field.
    return ms < 0 ? QString() : QString::number(ms);
}

}  // namespace

QByteArray AnswerTable::csv() const
{
    QString text = QStringLiteral("命令,次数,未应答,最短(ms),中位(ms),最长(ms),最后应答\r\n");
    for (const AnswerRow& r : rows()) {
        text += csvField(r.command) + QLatin1Char(',') + QString::number(r.count) + QLatin1Char(',')
            + QString::number(r.unanswered) + QLatin1Char(',') + msField(r.minMs) + QLatin1Char(',')
            + msField(r.medianMs) + QLatin1Char(',') + msField(r.maxMs) + QLatin1Char(',')
            + csvField(QString::fromLatin1(r.lastFinal)) + QStringLiteral("\r\n");
    }
    // UTF-8 with a byte-order mark: spreadsheet programs then read the Chinese right.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace wn
