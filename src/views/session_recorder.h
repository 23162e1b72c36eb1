#pragma once
// The script window's 录制: listens to what the user sends (the console's one send road, every
// road on it), the line control's pulses and levels, and the one receive tap, each with the
// time, and hands them to the pure recording. Listening ends when it is asked for the script
// (or goes); nothing of it runs while not recording.
#include <QObject>
#include <QString>

#include "core/clock.h"
#include "recorder/session_recording.h"

namespace wn {

class Console;
class LineControl;

class SessionRecorder : public QObject {
    Q_OBJECT
public:
    // `lines`: the port's line control; none: pulses are not recorded.
    SessionRecorder(Console& console, LineControl* lines, Clock& clock, QObject* parent = nullptr);
    ~SessionRecorder() override;

    int steps() const { return recording_.steps(); }
    // Stops listening and gives the script; `heading` is its first comment.
    QString finish(const QString& heading);
    const SessionRecording& recording() const { return recording_; }

signals:
    void stepsChanged(int steps);

private:
    void stopListening();

    Clock& clock_;
    SessionRecording recording_;
    QList<QMetaObject::Connection> connections_;
};

}  // namespace wn
