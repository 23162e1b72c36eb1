#include "answer_times/answer_times.h"

#include <algorithm>

namespace wn {

AnswerTimes::AnswerTimes(Console& console, Clock& clock, QObject* parent)
    : QObject(parent), console_(console), consoleAlive_(&console), clock_(clock)
{
    timer_.onDecided = [this](const AnswerTime& t, qsizetype lineEndAt) {
        last_ = t;
        ++decided_;
        table_.add(t);
        if (logNotes_ && lineEndAt >= 0)
            console_.receivePipeline().noteAt(lineEndAt, noteText(t.ms));
        emit decided(t);
    };
    connect(&console, &Console::sent, this, [this](const QList<Console::SendPart>& parts, const QByteArray& bytes) {
        timer_.sent(commandText(parts, bytes), bytes, clock_.nowMs());
        settle();
    });
    connect(&console, &Console::writtenOut, this, [this] {
        timer_.writtenOut(clock_.nowMs());
        settle();
    });
    connect(&console.receivePipeline(), &ReceivePipeline::bytesReceived, this, [this](const QByteArray& bytes) {
        // Every arrival is cut into lines (a half line must be kept), whether or not a command waits.
        timer_.received(bytes, clock_.nowMs());
        settle();
    });
    connect(&console, &Console::portClosed, this, [this] {
        timer_.reset(clock_.nowMs());
        settle();
    });
}

AnswerTimes::~AnswerTimes()
{
    // The window's children go after its console: only a console still there is told.
    if (pacingMs_ >= 0 && consoleAlive_)
        consoleAlive_->setReadPacingForAnswers(-1);
}

void AnswerTimes::clearTable()
{
    table_.clear();
}

void AnswerTimes::settle()
{
    // Reads are prompt only while an answer is awaited, and less so the longer it takes. A
    // command past its timeout is decided by the next arrival or send: no timer runs for it, and
    // with nothing arriving prompt reads cost nothing.
    const int pacing = timer_.awaiting() ? readPacingAfter(clock_.nowMs() - timer_.startedAtMs()) : -1;
    if (pacing == pacingMs_)
        return;
    pacingMs_ = pacing;
    console_.setReadPacingForAnswers(pacing);
}

int AnswerTimes::readPacingAfter(qint64 waitedMs)
{
    return int(std::clamp<qint64>(waitedMs / 50, 0, Console::kReadPacingMs));
}

QString AnswerTimes::noteText(qint64 ms)
{
    return QStringLiteral("  +%1 ms").arg(ms);
}

QString AnswerTimes::commandText(const QList<Console::SendPart>& parts, const QByteArray& bytes)
{
    QString text;
    if (parts.isEmpty()) {
        text = QString::fromLatin1(bytes.toHex(' ').toUpper());
    } else {
        for (const Console::SendPart& p : parts)
            text += p.secret ? QStringLiteral("***") : p.text;
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("⏎"));
        text.replace(QLatin1Char('\n'), QStringLiteral("⏎"));
        text.replace(QLatin1Char('\r'), QStringLiteral("⏎"));
    }
    if (text.size() > kMaxShown)
        text = text.left(kMaxShown - 1) + QStringLiteral("…");
    return text;
}

}  // namespace wn
