#include "recorder/session_recording.h"

namespace wn {

bool SessionRecording::startStep()
{
    if (steps_ >= kMaxSteps) {
        ++dropped_;
        return false;
    }
    ++steps_;
    answerBytes_ = 0;
    return true;
}

void SessionRecording::sent(const QList<RecordedPart>& parts, const QByteArray& bytes, qint64 nowMs)
{
    if (!startStep())
        return;
    RecordedEvent e;
    e.kind = RecordedEvent::Kind::Sent;
    e.atMs = nowMs;
    e.parts = parts;
    if (parts.isEmpty())
        e.bytes = bytes;  // the text of a send is in its parts; its bytes say nothing more
    events_.append(std::move(e));
}

void SessionRecording::line(RecordedLine action, qint64 nowMs)
{
    if (!startStep())
        return;
    RecordedEvent e;
    e.kind = RecordedEvent::Kind::Line;
    e.atMs = nowMs;
    e.line = action;
    events_.append(std::move(e));
}

void SessionRecording::received(const QByteArray& bytes, qint64 nowMs)
{
    // Before the first send nothing answers anything of the recording; past the bound the
    // answer is long over (or never ends, like a stream of data).
    if (steps_ == 0 || steps_ >= kMaxSteps + 1 || answerBytes_ >= kMaxAnswerBytes || bytes.isEmpty())
        return;
    if (dropped_ > 0)
        return;
    const QByteArray kept = bytes.left(kMaxAnswerBytes - answerBytes_);
    answerBytes_ += kept.size();
    RecordedEvent e;
    e.kind = RecordedEvent::Kind::Received;
    e.atMs = nowMs;
    e.bytes = kept;
    events_.append(std::move(e));
}

}  // namespace wn
