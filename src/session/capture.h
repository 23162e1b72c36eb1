#pragma once
// Capture of everything received to a file as it arrives: the raw bytes (nothing depends on
// decoding), or the decoded text with a time stamp per line. The file is written through a
// small buffer flushed at least once a second, so memory stays flat however long it runs.
#include <QFile>
#include <QObject>
#include <QTime>
#include <QTimer>

#include "core/receive_views.h"
#include "platform/code_page.h"

namespace wn {

class CaptureFile : public QObject {
    Q_OBJECT
public:
    enum class Mode { Raw, StampedText };
    static constexpr int kFlushMs = 1000;
    // Free space below this on the capture's disk makes a failed write "the disk is full".
    static constexpr qint64 kLowSpaceBytes = 64 * 1024;

    explicit CaptureFile(QObject* parent = nullptr);
    ~CaptureFile() override;

    // Creates (or empties) the file and starts. False with the reason when it cannot be opened.
    bool start(const QString& path, Mode mode, QString* error);
    // Flushes and closes. Nothing when not capturing.
    void stop();
    bool active() const { return file_.isOpen(); }
    Mode mode() const { return mode_; }
    QString path() const { return file_.fileName(); }

    // One arrival of received bytes, read at `at`.
    void write(const QByteArray& bytes, const QTime& at);
    // Pushes the buffer to the file now (the timer does it every second).
    void flushNow();

signals:
    // Writing failed: the capture has stopped; emitted once per capture.
    void failed(const QString& reason);
    void activeChanged(bool active);

private:
    // Stops the capture and tells why: `why`, or what the file and its disk say.
    void fail(const QString& why = {});
    QString failureReason() const;
    bool fileGone() const;
    QString lineBreaksToLf(const QString& text);

    QFile file_;
    QTimer flushTimer_;
    Mode mode_ = Mode::Raw;
    StreamDecoder decoder_;
    LineStamper stamper_;
    bool pendingCR_ = false;
};

}  // namespace wn
