/*
 * Stamps what the console sends and receives, and the line control's levels and pulses, with the
 * clock's time and hands them to recording_. The constructor connects the handlers and keeps each
 * connection. stopListening cuts them; finish calls it before building the script, and the
 * destructor calls it too. Sends and line events emit stepsChanged with the new step count, while
 * received bytes do not.
 */
#include "views/session_recorder.h"

#include "console/console.h"
#include "linectl/line_control.h"

namespace wn {

SessionRecorder::SessionRecorder(Console& console, LineControl* lines, Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock)
{
    // Each connection is kept, so stopListening cuts exactly these and leaves other connections to
    // the console alone.
    connections_.append(
        connect(&console, &Console::sent, this, [this](const QList<Console::SendPart>& parts, const QByteArray& bytes) {
            QList<RecordedPart> recorded;
            recorded.reserve(parts.size());
            // Only each part's text and secret flag are passed on.
            for (const Console::SendPart& p : parts)
                recorded.append({p.text, p.secret});
            recording_.sent(recorded, bytes, clock_.nowMs());
            emit stepsChanged(recording_.steps());
        }));
    connections_.append(connect(&console.receivePipeline(), &ReceivePipeline::bytesReceived, this,
                                [this](const QByteArray& bytes) { recording_.received(bytes, clock_.nowMs()); }));
    // Without a line control, only sends and receipts are recorded.
    if (!lines)
        return;
    connections_.append(connect(lines, &LineControl::levelChosen, this, [this](bool dtrLine, bool on) {
        const RecordedLine line = dtrLine ? (on ? RecordedLine::DtrOn : RecordedLine::DtrOff)
                                          : (on ? RecordedLine::RtsOn : RecordedLine::RtsOff);
        recording_.line(line, clock_.nowMs());
        emit stepsChanged(recording_.steps());
    }));
    connections_.append(connect(lines, &LineControl::actionStarted, this, [this](LineControl::Action action) {
        // Any action other than Reset or Download is recorded as Break.
        const RecordedLine line = action == LineControl::Action::Reset ? RecordedLine::Reset
            : action == LineControl::Action::Download                  ? RecordedLine::Download
                                                                       : RecordedLine::Break;
        recording_.line(line, clock_.nowMs());
        emit stepsChanged(recording_.steps());
    }));
}

SessionRecorder::~SessionRecorder()
{
    stopListening();
}

void SessionRecorder::stopListening()
{
    for (const QMetaObject::Connection& c : connections_)
        disconnect(c);
    connections_.clear();
}

QString SessionRecorder::finish(const QString& heading)
{
    // Listening stops first, so nothing arriving later changes the recording after its script is
    // taken.
    stopListening();
    return recording_.script(heading);
}

}  // namespace wn
