#pragma once
// The module's output cut into lines, with the data of "+IPD" packets taken out: a packet's
// payload is the peer's bytes, not the module's words, and may hold anything (line ends, text
// that looks like an answer). Lines longer than kMaxLine are dropped whole, so memory stays
// bounded whatever arrives.
#include <QByteArray>
#include <QByteArrayView>
#include <functional>

namespace wn {

class AnswerLines {
public:
    static constexpr qsizetype kMaxLine = 1024;
    // Larger packets than any module sends in one "+IPD" are taken as a garbled header.
    static constexpr qint64 kMaxPacket = 64 * 1024;

    struct Sink {
        std::function<void(const QByteArray& line)> line;  // without its line end, never empty
        std::function<void(int link, qint64 bytes)> packet;  // a "+IPD" header: link -1 when none
    };
    explicit AnswerLines(Sink sink) : sink_(std::move(sink)) {}

    void take(const QByteArray& bytes);
    // Inside the sink's line(): where in the bytes being taken that line's end stands (the
    // offset of its CR or LF), so a follower can tell which part of an arrival ended it.
    qsizetype lineEndAt() const { return lineEndAt_; }
    // A new stream: a half line or packet of the old one must not run into the next.
    void reset();

private:
    bool packetHeader();

    Sink sink_;
    QByteArray line_;
    bool overflow_ = false;
    qint64 packetLeft_ = 0;
    qsizetype lineEndAt_ = -1;
};

// A line with which the module ends its answer to a command: "OK", "ERROR", "FAIL", "SEND OK",
// "SEND FAIL", or "busy …" (the command was dropped while the module worked on another).
bool isFinalLine(const QByteArray& line);

// A number field of a module's line (blanks around it allowed) within [min, max]: true and set
// `out`, or false and `out` untouched.
bool intInRange(QByteArrayView s, int& out, int min, int max);

}  // namespace wn
