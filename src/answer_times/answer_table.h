#pragma once
// The answer times gathered per command: how often it was sent, how often it went unanswered,
// and its shortest, median and longest answer time; as rows for a table and as CSV.
#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <vector>

#include "answer_times/answer_timer.h"

namespace wn {

struct AnswerRow {
    QString command;
    int count = 0;  // times sent
    int unanswered = 0;
    qint64 minMs = -1, medianMs = -1, maxMs = -1;  // -1: never answered
    QByteArray lastFinal;  // the final line of its last answer
};

class AnswerTable {
public:
    // Commands kept (the oldest go first), and answer times kept per command for its median.
    static constexpr int kMaxCommands = 1000;
    static constexpr int kMaxTimes = 10000;

    void add(const AnswerTime& t);
    void clear();
    bool isEmpty() const { return order_.empty(); }
    // In the order each command was first sent.
    QList<AnswerRow> rows() const;
    // "命令,次数,未应答,最短(ms),中位(ms),最长(ms),最后应答", UTF-8 with a byte-order mark.
    QByteArray csv() const;

private:
    struct Entry {
        int count = 0;
        int unanswered = 0;
        std::vector<qint64> times;
        QByteArray lastFinal;
    };
    std::map<QString, Entry> entries_;
    std::vector<QString> order_;
};

}  // namespace wn
