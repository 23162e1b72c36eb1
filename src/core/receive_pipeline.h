#pragma once
// What turns received bytes into log text, in one place for every log that shows a stream: the
// serial receive log and each peer of the network log. Decoding is stateful (a double-byte
// character split between arrivals comes out whole), a CR LF split between arrivals is one line
// break, and the log shows plain text, time-stamped lines or hex lines as the user chose. Every
// arrival's raw bytes are offered to a tap (capture to a file) before anything is decoded.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <utility>

#include "core/log.h"
#include "core/receive_filter.h"
#include "core/receive_views.h"

namespace wn {

// The display options a receive log's menu turns on and off.
class IReceiveDisplay {
public:
    virtual ~IReceiveDisplay() = default;
    // A time stamp before every line (the time its first byte was read).
    virtual void setTimeStamps(bool on) = 0;
    // Hex lines of `bytesPerLine` bytes with their text beside.
    virtual void setHexView(bool on, int bytesPerLine) = 0;
};

class ReceivePipeline : public QObject, public IReceiveDisplay {
    Q_OBJECT
public:
    explicit ReceivePipeline(ILog& log, QObject* parent = nullptr);

    // One arrival, read at `at`: tapped, decoded and appended as the options say.
    void take(const QByteArray& bytes, const QTime& at);
    // The same, read now. The clock is read only when a stamp needs it: the local time costs a
    // time-zone lookup, and without stamps this runs for every piece a port delivers.
    void take(const QByteArray& bytes) { take(bytes, stamps_ ? QTime::currentTime() : QTime()); }

    // A new stream (port opened, peer connected): a half character or a trailing CR of the
    // last one must not pair with what comes next.
    void reset();

    void setTimeStamps(bool on) override;
    bool timeStamps() const { return stamps_; }
    void setHexView(bool on);
    void setHexView(bool on, int bytesPerLine) override
    {
        setHexBytesPerLine(bytesPerLine);
        setHexView(on);
    }
    bool hexView() const { return hex_; }
    void setHexBytesPerLine(int n) { hexLines_.setPerLine(n); }

    // A line of the program's own (time-stamped when stamps are on), on a line of its own.
    void appendNote(const QString& note);
    // Something else is about to write into the same log: the open line is ended here (a hex
    // line gets its text beside) and the next text of this stream starts a line of its own,
    // stamped anew. Nothing is decoded afresh: a half character still pairs with its second.
    void endLine();
    // Text that the next line of this stream starts with, after its time stamp (the network log
    // names the peer so: "[time] [peer] text"). Written only when the stream really writes: an
    // arrival that adds nothing (the LF of a CR that came earlier) leaves no line of its own.
    // endLine() forgets it.
    void setLeader(const QString& leader) { leader_ = leader; }
    // Whether the log's last text from this stream ended a line.
    bool atLineStart() const { return atLineStart_; }
    // From a bytesReceived() handler only: `note` is written into this arrival's text just
    // before its byte `offset` (a follower's word beside a line, ahead of the line's end). Notes
    // come in the order of their offsets; the hex view shows none.
    void noteAt(qsizetype offset, const QString& note) { notes_.append({offset, note}); }

signals:
    // Every arrival's raw bytes, before decoding (for capture to a file).
    void bytesReceived(const QByteArray& bytes);

private:
    void put(const QString& text);
    void show(const QByteArray& bytes, const QTime& at);

    ILog& log_;
    ReceiveFilter filter_;
    LineStamper stamper_;
    HexLines hexLines_;
    bool stamps_ = false;
    bool hex_ = false;
    bool atLineStart_ = true;
    QString leader_;
    QList<std::pair<qsizetype, QString>> notes_;
};

}  // namespace wn
