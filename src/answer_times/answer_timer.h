#pragma once
// How long the module takes to answer each command: from the moment the command's last byte
// left for the line to the final line of its answer ("OK", "ERROR", "SEND OK", …). Pure: the
// sends, the end of writing and the received bytes come in with their times; each command's
// fate comes out once, answered with its time or unanswered.
//
// An answer belongs to the command it follows and never to the next one. A command that has no
// final line when the next one goes, or within kTimeoutMs, is unanswered: its late "OK" must not
// give the next command a time that is not its own. When a command went while the one before
// still waited, its own answer is told apart from the late one by its echo: lines before the
// echo are the late answer; without an echo (echo off) the first final line could be either, and
// the command is counted unanswered rather than given a wrong time.
#include <QByteArray>
#include <QString>
#include <functional>

#include "answers/answer_lines.h"

namespace wn {

struct AnswerTime {
    enum class Fate { Answered, NextSent, TimedOut, Unclear, Closed };
    QString command;  // as shown: a password masked, no line end
    qint64 sentAtMs = 0;  // when its last byte left (when it was queued, if that was never told)
    Fate fate = Fate::Answered;
    qint64 ms = -1;  // the answer time; -1 when unanswered
    QByteArray finalLine;  // empty when unanswered
    bool answered() const { return fate == Fate::Answered; }
};

class AnswerTimer {
public:
    // Long enough for a join or a scan; a command waiting longer has lost its answer.
    static constexpr qint64 kTimeoutMs = 60000;

    // Each command's fate, once. `lineEndAt`: where the final line's end stands in the bytes
    // being received (-1 when the fate was decided otherwise: the next send, a timeout, a close).
    std::function<void(const AnswerTime& t, qsizetype lineEndAt)> onDecided;

    AnswerTimer();

    // A send went out (queued for the port) at `nowMs`: `command` as it is to be shown, `bytes`
    // exactly as written. A send ending in a line end is a command line the module may echo.
    void sent(const QString& command, const QByteArray& bytes, qint64 nowMs);
    // Every queued byte has left for the line.
    void writtenOut(qint64 nowMs);
    // Bytes as read from the port at `nowMs`.
    void received(const QByteArray& bytes, qint64 nowMs);
    // The time moved on: a command waiting past kTimeoutMs is unanswered.
    void advance(qint64 nowMs);
    // The port closed or opened again: a waiting command is unanswered, a half line forgotten.
    void reset(qint64 nowMs);

    bool awaiting() const { return awaiting_; }
    // Since when the waiting command's time counts (its last byte left, or it was queued).
    qint64 startedAtMs() const { return startMs(); }
    // When advance() must next be called (-1: nothing waits).
    qint64 deadline() const { return awaiting_ ? startMs() + kTimeoutMs : -1; }

private:
    enum class Echo { Unknown, On, Off };
    void line(const QByteArray& line);
    void decide(AnswerTime::Fate fate, const QByteArray& finalLine, qsizetype lineEndAt);
    qint64 startMs() const { return written_ ? writtenAt_ : sentAt_; }

    AnswerLines lines_;
    qint64 now_ = 0;
    bool awaiting_ = false;
    QString command_;
    QByteArray echo_;  // the command line as the module would echo it; empty for raw sends
    bool echoSeen_ = false;
    bool afterUnanswered_ = false;  // went while the command before still waited
    qint64 sentAt_ = 0;
    qint64 writtenAt_ = 0;
    bool written_ = false;
    Echo echoMode_ = Echo::Unknown;
};

}  // namespace wn
