#pragma once
// Answer times of everything the console sends, whatever sent it (a button, the send box, the
// user's command list, a script, +++): the console's sends and the end of their writing, and the
// one receive tap, fed to an AnswerTimer on the clock; each command's time kept in a table and,
// when asked, written beside its final line in the receive log ("OK  +23 ms").
#include <QObject>
#include <QPointer>

#include "answer_times/answer_table.h"
#include "answer_times/answer_timer.h"
#include "console/console.h"
#include "core/clock.h"

namespace wn {

class AnswerTimes : public QObject {
    Q_OBJECT
public:
    explicit AnswerTimes(Console& console, Clock& clock = steadyClock(), QObject* parent = nullptr);
    ~AnswerTimes() override;

    // A send as the table shows it: the parts' texts with a password as "***", the line end
    // left off, other line breaks as "⏎"; bytes sent as they are as hex pairs. Cut to kMaxShown.
    static constexpr int kMaxShown = 80;
    static QString commandText(const QList<Console::SendPart>& parts, const QByteArray& bytes);
    // The note beside a final line: "  +23 ms".
    static QString noteText(qint64 ms);

    const AnswerTable& table() const { return table_; }
    void clearTable();
    // The receive log's option: each final line gets its command's answer time beside it.
    void setLogNotes(bool on) { logNotes_ = on; }
    bool logNotes() const { return logNotes_; }
    // The last command decided (answered or not); for a script step's report.
    const AnswerTime& last() const { return last_; }

    // How long reads may be held back while a command has waited `waitedMs` for its answer: its
    // time is then off by at most 2 % (1 ms while the answer is quick), and a command that waits
    // through a long stream of data (a scan, a link's data, a flood) soon costs no more than
    // reading with nothing waiting.
    static int readPacingAfter(qint64 waitedMs);
    quint64 decidedCount() const { return decided_; }

signals:
    void decided(const wn::AnswerTime& t);

private:
    void settle();

    Console& console_;
    QPointer<Console> consoleAlive_;
    Clock& clock_;
    AnswerTimer timer_;
    AnswerTable table_;
    bool logNotes_ = false;
    int pacingMs_ = -1;  // what the console was last told (-1: nothing waits)
    AnswerTime last_;
    quint64 decided_ = 0;
};

}  // namespace wn
