#pragma once
// Both ends of the module's links on one timeline: what went to and came from the module's
// UART and what each of the computer's network peers sent and received, one row per piece in
// the order of time, each marked by its side. The data that crosses from one end to the other
// is matched: the module's "+IPD" packets to what a peer sent, and what a peer received to the
// data the module was given after AT+CIPSEND's prompt, with the time it took, a mark where the
// bytes differ, and a mark on bytes that did not arrive within the timeout.
//
// Pure: events with their times come in (any monotonic clock in milliseconds), rows and their
// matches come out. It reads no clock, starts no timer and knows no port, socket or widget.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "platform/code_page.h"
#include "timeline/timeline_rows.h"

namespace wn {

// One a line on a busy module, kept up to Timeline::kDefaultMaxRows: 64 bytes here (the fields
// in order of size, the enums a byte each) and the bytes themselves in the timeline's chunks.
// What few rows have is kept by the timeline: the peer's name (one copy per peer), the note.
struct TimelineRow {
    enum class Side : quint8 { Uart, Peer };
    enum class Kind : quint8 {
        Text,  // what the console sent, or a line the module sent
        Prompt,  // the module's ">" asking for data
        Packet,  // a "+IPD" packet: data a peer sent, as the module hands it on
        Data,  // what a peer sent or received
        Event,  // a peer came or went
    };
    enum class Mark : quint8 {
        None,  // nothing to match
        Waiting,  // data on its way
        Matched,  // arrived at the other end exactly
        Differs,  // arrived, but other bytes than went out
        Lost,  // did not arrive within the timeout
        Unmatched,  // arrived, but nothing was sent for it
    };

    qint64 id = 0;  // numbers rows from 1 in the order they were made; kept when older rows go
    qint64 atMs = 0;
    qint64 otherId = 0;  // the row at the other end (the first one, when several)
    // As on the wire; an event's words (UTF-8). Kept by the timeline for as long as the row is
    // there: a copy of the row must not outlive it.
    QByteArrayView bytes;
    const QString* peerName = nullptr;  // the network peer ("address:port"), kept by the timeline
    qint32 transitMs = -1;  // from leaving one end to arriving at the other
    qint32 dataBytes = 0;  // the bytes of `bytes` that are link data (AT+CIPSEND, "+IPD", a peer's)
    qint8 link = -1;  // the module's link (0 to 9) of a packet or of data sent with AT+CIPSEND
    bool noted = false;  // has a note (Timeline::note)
    Side side = Side::Uart;
    Kind kind = Kind::Text;
    Mark mark = Mark::None;
    bool sent = false;  // went out from this side (to the module; from the peer)
    // The half of a double-byte character the piece before from the same end ended with: shown
    // at the start of this row, whole (0: none).
    char lead = 0;
    bool linked = false;  // a packet whose header named its link ("+IPD,<link>,<len>:")

    // Decoded (GBK) when asked for, line ends and other control bytes shown as escapes: a busy
    // module makes a row for every line, and only the few on the screen are ever read.
    QString text() const;
    // Empty for the UART.
    QString peer() const { return peerName ? *peerName : QString(); }
};

class Timeline {
public:
    // Bytes that have not arrived this long after they went out are marked lost.
    static constexpr qint64 kDefaultTimeoutMs = 5000;
    // A line the module left without its line end is shown after this long.
    static constexpr qint64 kLineWaitMs = 300;
    // Rows kept; past this the oldest tenth goes, so memory stays bounded on a long session.
    static constexpr qsizetype kDefaultMaxRows = 50000;
    // A module line longer than this is cut into rows (a wrong baud rate gives no line ends).
    static constexpr qsizetype kMaxLine = 1024;
    static constexpr qint64 kMaxPacket = 64 * 1024;

    struct Listener {
        std::function<void(qsizetype count)> appended;  // rows added at the end
        std::function<void(qsizetype index)> changed;  // a row's mark changed
        std::function<void(qsizetype count)> dropped;  // rows gone from the front
    };

    Timeline() = default;
    void setListener(Listener listener) { listener_ = std::move(listener); }
    void setTimeoutMs(qint64 ms) { timeoutMs_ = ms; }
    qint64 timeoutMs() const { return timeoutMs_; }
    void setMaxRows(qsizetype n) { maxRows_ = std::max<qsizetype>(10, n); }

    // What the console wrote to the module; `secrets` are the texts of the parts that are
    // passwords (masked wherever the rows are shown or saved).
    void uartSent(qint64 atMs, const QByteArray& bytes, const QStringList& secrets = {});
    // What the module sent back, as read.
    void uartReceived(qint64 atMs, const QByteArray& bytes);
    void peerSent(qint64 atMs, const QString& peer, const QByteArray& bytes);
    void peerReceived(qint64 atMs, const QString& peer, const QByteArray& bytes);
    // A peer came or went ("已连接", "已断开").
    void peerEvent(qint64 atMs, const QString& peer, const QString& what);
    // Time passed: data older than the timeout is marked lost, a line waiting for its end shown.
    void advance(qint64 nowMs);
    // Whether advance() has anything to do (data on its way or a line waiting).
    bool waiting() const;
    // The earliest time advance() will have something to do (-1: nothing waits).
    qint64 nextDueMs() const;
    void clear();

    using Rows = BlockRows<TimelineRow>;
    const Rows& rows() const { return rows_; }
    const QStringList& secrets() const { return secrets_; }
    // What differs, what is missing (empty: nothing to say).
    QString note(const TimelineRow& row) const;
    // Rows with that mark that went out from their end (`sent`) or arrived there, counted as the
    // marks change rather than over every row.
    qsizetype count(TimelineRow::Mark mark, bool sent) const { return tally_[index(mark, sent)]; }

    // Bytes as a row shows them: GBK text, line ends and control bytes as \r \n \t \xNN.
    static QString visible(const QString& text);
    // The lead byte a received piece leaves for the next one: its last byte when that begins a
    // double-byte character (counted in pairs from the start, after `lead` from the piece
    // before), else 0.
    static char heldLead(char lead, QByteArrayView body);

private:
    struct Pending {
        qint64 rowId = 0;
        qint64 atMs = 0;
        QByteArray bytes;
        qsizetype offset = 0;  // how much of it has arrived
        bool differs = false;
        qint64 firstArrival = 0;  // the row where its first bytes arrived
    };
    using Queue = std::deque<Pending>;
    enum class SendState { Command, AwaitPrompt, Data, Transparent };

    TimelineRow& add(TimelineRow row);
    void setMark(TimelineRow& row, TimelineRow::Mark mark);
    void setNote(TimelineRow& row, const QString& note);
    const QString* peerName(const QString& peer);
    static std::size_t index(TimelineRow::Mark mark, bool sent) { return std::size_t(mark) * 2 + (sent ? 1 : 0); }
    TimelineRow* find(qint64 id);
    void touch(qint64 id);
    void moduleLine(qint64 atMs, QByteArrayView line, bool ended);
    void packetDone(qint64 atMs);
    void flushLine(qint64 atMs, bool ended);
    void sentCommand(const QByteArray& line);
    // Data has arrived at `to` (a peer, or a link as "#<id>"): matched to what went out there.
    void arrive(TimelineRow& row, std::map<QString, Queue>& queues, const QString& to);
    void expire(Queue& q, qint64 nowMs, bool all, const QString& why);
    void unpair(const QString& key);
    static QString linkKey(int link) { return QLatin1Char('#') + QString::number(link); }

    Listener listener_;
    qint64 timeoutMs_ = kDefaultTimeoutMs;
    qsizetype maxRows_ = kDefaultMaxRows;
    Rows rows_;
    qint64 nextId_ = 1;
    QStringList secrets_;

    // The module's output: a line being read, or a packet's data.
    QByteArray line_;
    qint64 lineAt_ = 0;
    int packetLink_ = -1;
    qint64 packetLeft_ = 0;
    QByteArray packet_;
    qint64 packetAt_ = 0;
    char uartLead_ = 0;  // see TimelineRow::lead

    // What the console sends: command lines, and data after AT+CIPSEND's prompt.
    SendState sendState_ = SendState::Command;
    QByteArray command_;
    int sendLink_ = 0;
    qint64 sendLeft_ = 0;

    // Data on its way: to the module from each peer (keyed by peer), to the peers from each of
    // the module's links (keyed "#<id>").
    std::map<QString, Queue> toModule_;
    std::map<QString, Queue> toPeers_;
    // Which peer is the other end of which link, learnt from the data that matched ("#0" ->
    // peer and back); forgotten when either end closes.
    std::map<QString, QString> pairs_;
    std::map<QString, char> peerLead_;
    std::array<qsizetype, 12> tally_{};
    // The notes of the rows that have one, by row id; and one copy of each peer's name, those no
    // row shows any more dropped with the oldest rows once there are more than a few hundred.
    std::map<qint64, QString> notes_;
    std::set<QString> peerNames_;
    static constexpr qsizetype kKeptPeerNames = 256;
};

}  // namespace wn
