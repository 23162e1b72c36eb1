#include "answer_times/answer_timer.h"

#include <algorithm>

namespace wn {

AnswerTimer::AnswerTimer() : lines_({[this](const QByteArray& l) { line(l); }, nullptr})
{}

void AnswerTimer::sent(const QString& command, const QByteArray& bytes, qint64 nowMs)
{
    advance(nowMs);
    // Only a command line can leave a late answer that the next one's could be taken for: a raw
    // send (+++, a link's data) is either answered at once or never.
    const bool lineBefore = awaiting_ && !echo_.isEmpty();
    if (awaiting_)
        decide(AnswerTime::Fate::NextSent, {}, -1);
    afterUnanswered_ = lineBefore;
    awaiting_ = true;
    command_ = command;
    const bool commandLine = bytes.endsWith('\n') || bytes.endsWith('\r');
    echo_ = commandLine ? bytes.trimmed() : QByteArray();
    echoSeen_ = false;
    sentAt_ = nowMs;
    written_ = false;
}

void AnswerTimer::writtenOut(qint64 nowMs)
{
    // A command past its timeout must not take the end of a later send's writing as its own.
    advance(nowMs);
    if (awaiting_ && !written_) {
        written_ = true;
        writtenAt_ = nowMs;
    }
}

void AnswerTimer::received(const QByteArray& bytes, qint64 nowMs)
{
    advance(nowMs);
    lines_.take(bytes);
}

void AnswerTimer::advance(qint64 nowMs)
{
    now_ = nowMs;
    if (awaiting_ && nowMs - startMs() >= kTimeoutMs)
        decide(AnswerTime::Fate::TimedOut, {}, -1);
}

void AnswerTimer::reset(qint64 nowMs)
{
    now_ = nowMs;
    if (awaiting_)
        decide(AnswerTime::Fate::Closed, {}, -1);
    lines_.reset();
    echoMode_ = Echo::Unknown;
}

void AnswerTimer::line(const QByteArray& l)
{
    if (!awaiting_)
        return;
    if (!echo_.isEmpty() && !echoSeen_) {
        if (l.trimmed() == echo_) {
            echoSeen_ = true;
            echoMode_ = Echo::On;
            return;
        }
        if (afterUnanswered_ && echoMode_ == Echo::On)
            return;  // the late answer of the command before, ahead of this one's echo
    }
    if (!isFinalLine(l))
        return;
    if (afterUnanswered_ && !echoSeen_ && !echo_.isEmpty()) {
        // No echo to tell them apart: this may be the late answer of the command before.
        decide(AnswerTime::Fate::Unclear, {}, -1);
        return;
    }
    if (!echo_.isEmpty() && !echoSeen_)
        echoMode_ = Echo::Off;
    decide(AnswerTime::Fate::Answered, l.trimmed(), lines_.lineEndAt());
}

void AnswerTimer::decide(AnswerTime::Fate fate, const QByteArray& finalLine, qsizetype lineEndAt)
{
    awaiting_ = false;
    AnswerTime t;
    t.command = command_;
    t.sentAtMs = startMs();
    t.fate = fate;
    t.finalLine = finalLine;
    // A final line read before the end of writing was told is as good as at once.
    t.ms = fate == AnswerTime::Fate::Answered ? std::max<qint64>(0, now_ - startMs()) : -1;
    if (onDecided)
        onDecided(t, lineEndAt);
}

}  // namespace wn
