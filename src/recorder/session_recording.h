#pragma once
// Recording a session into an AT script: what the user sent (every road, passwords marked), the
// line-control pulses and the answers that followed, with their times. Pure: the window hands
// the events and the time in, "停止录制" asks for the script text; no port, clock or widget here.
#include <QByteArray>
#include <QList>
#include <QString>

namespace wn {

// A piece of a send: its text, and whether it is a password (written as ${PASS}, never as is).
struct RecordedPart {
    QString text;
    bool secret = false;
};

// What the user did to the port's lines.
enum class RecordedLine { DtrOn, DtrOff, RtsOn, RtsOff, Reset, Download, Break };

struct RecordedEvent {
    enum class Kind { Sent, Received, Line };
    Kind kind = Kind::Sent;
    qint64 atMs = 0;
    // Sent: the pieces of a text (its line end last, as a piece of its own or not); none: bytes
    // sent as they are (hex send), in `bytes`.
    QList<RecordedPart> parts;
    QByteArray bytes;  // Sent without parts: the bytes; Received: the bytes as read
    RecordedLine line = RecordedLine::DtrOn;  // Line
};

// The script a session becomes. `heading`: the first comment's text (when it was recorded).
QString writeRecordedScript(const QList<RecordedEvent>& events, const QString& heading);

// Collects the events of one recording, bounded: what arrives long after a send, or after too
// many sends, is not kept (a script of that many steps is not what a recording is for).
class SessionRecording {
public:
    // What is kept of the answer to one send (or pulse), and how many sends are kept.
    static constexpr qsizetype kMaxAnswerBytes = 64 * 1024;
    static constexpr int kMaxSteps = 5000;

    void sent(const QList<RecordedPart>& parts, const QByteArray& bytes, qint64 nowMs);
    void line(RecordedLine action, qint64 nowMs);
    void received(const QByteArray& bytes, qint64 nowMs);

    bool isEmpty() const { return steps_ == 0; }
    int steps() const { return steps_; }
    // Sends and pulses left out because there were too many.
    int dropped() const { return dropped_; }
    const QList<RecordedEvent>& events() const { return events_; }
    QString script(const QString& heading) const { return writeRecordedScript(events_, heading); }

private:
    bool startStep();

    QList<RecordedEvent> events_;
    int steps_ = 0;
    int dropped_ = 0;
    qsizetype answerBytes_ = 0;  // kept since the last send or pulse
};

}  // namespace wn
