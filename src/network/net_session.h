#pragma once
// The network data window's logic: starting and stopping the computer's side of a link from
// the settings of Frame15 (and the remote fields of the view), the peers and the send target,
// sending text in the module's code page, the receive log and the byte counters.
//
// Input is checked before anything opens: a bad address or port, an address that is not this
// computer's, or a port that is taken gives a box and leaves everything closed. Events on the
// link (a peer coming or going, a connection that fails, a send with nobody there) are lines
// in the receive log.
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "core/log.h"
#include "core/receive_pipeline.h"
#include "network/net_link.h"
#include "platform/code_page.h"
#include "platform/dialogs.h"

namespace wn {

// In the order of Combo12's items.
enum class NetMode { Udp = 0, TcpClient = 1, TcpServer = 2 };

struct NetRequest {
    NetMode mode = NetMode::TcpServer;
    QString localIp, localPort;  // Text16, Text17
    QString remoteIp, remotePort;  // the view's remote fields
};

// The log the network page writes to, with where its last text ended: a line of the session's
// own must start on a line of its own, whoever wrote last.
class TrackedLog : public ILog {
public:
    explicit TrackedLog(ILog& log) : log_(log) {}
    void append(const QString& text) override;
    void appendSent(const QString& text) override;
    void clear() override;
    bool atLineStart() const { return atLineStart_; }

private:
    ILog& log_;
    bool atLineStart_ = true;
};

// One peer as the page counts it: since when it is there and the bytes each way.
struct NetPeerState {
    QString peer;  // "address:port"
    qint64 sinceMs = 0;  // ms since the epoch
    quint64 sent = 0;  // bytes the system took for it
    quint64 received = 0;
};

// A peer's name split into its address and port ("[::1]:5000" -> "::1", 5000); false when it is
// not such a name.
bool splitPeerName(const QString& peer, QString* address, quint16* port);

class NetSession : public QObject, public IReceiveDisplay {
    Q_OBJECT
public:
    using AddressSource = std::function<QList<QHostAddress>()>;

    NetSession(INetLink& link, IDialogs& dialogs, ILog& log, AddressSource localAddresses, QObject* parent = nullptr);

    // Checks the request and opens. False: a box told why, nothing is open.
    [[nodiscard]] bool start(const NetRequest& request);
    void stop();
    // Listening, bound, connecting or connected.
    bool active() const { return active_; }
    NetMode mode() const { return mode_; }

    QStringList peers() const { return peers_; }
    // Each peer there now, in the order of peers(), counted from when it came.
    QList<NetPeerState> peerStates() const;
    // The port this computer listens on or is bound to (server, UDP); 0 for a client.
    quint16 localPort() const { return localPort_; }
    // What "since" is read from; none: the wall clock.
    void setWallClock(std::function<qint64()> clock) { wallClock_ = std::move(clock); }
    // Empty: every peer.
    void setTarget(const QString& peer) { target_ = peer; }
    QString target() const { return target_; }

    // Sends the text (GBK, CR LF appended when asked) to the target. False when nothing went.
    // With hex send on, the text is hex pairs and the bytes they name go (no CR LF is added);
    // bad hex text gives a box naming where, nothing sent.
    bool send(const QString& text, bool crlf);
    void setHexSend(bool on) { hexSend_ = on; }
    bool hexSend() const { return hexSend_; }
    // What went out is a line of the log, "→ " in front, in the colour of sent text (on by
    // default).
    void setShowSent(bool on) { showSent_ = on; }
    bool showSent() const { return showSent_; }
    static QString sentMark() { return QStringLiteral("→ "); }

    quint64 sentBytes() const { return sent_.value(); }
    quint64 receivedBytes() const { return received_.value(); }
    void resetCounters();

    // How the log shows what peers send (every peer alike, and peers that come later).
    void setTimeStamps(bool on) override;
    void setHexView(bool on, int bytesPerLine) override;
    bool timeStamps() const { return stamps_; }
    bool hexView() const { return hex_; }

    // A port as typed: a whole number 1..65535, nothing else.
    static bool parsePort(const QString& text, quint16* port);
    // An IPv4 address in dotted form.
    static bool parseAddress(const QString& text, QHostAddress* address);
    // An IPv4 address in dotted form or an IPv6 address ("::1", "::").
    static bool parseAnyAddress(const QString& text, QHostAddress* address);
    // A remote host as typed: an address, or a host name ("localhost", "example.com"). The
    // trimmed text, or empty when it can be neither.
    static QString parseHost(const QString& text);

    static QString allPeersText() { return QStringLiteral("全部"); }
    static QString boxTitle() { return QStringLiteral("温馨提示！"); }

signals:
    void activeChanged(bool active);
    void peersChanged();
    // Every arrival's raw bytes, from any peer (for capture to a file).
    void bytesReceived(const QByteArray& bytes);
    // A counter changed: what the page's labels wait for.
    void countsChanged();
    // For whatever follows both ends (the timeline): a peer came or went, bytes that went to a
    // peer (as handed to its socket) and bytes a peer sent, each arrival as read.
    void peerCame(const QString& peer);
    void peerWent(const QString& peer);
    void peerSent(const QString& peer, const QByteArray& bytes);
    void peerReceived(const QString& peer, const QByteArray& bytes);

private:
    void fail(const QString& text);
    void line(const QString& text);
    void setActive(bool on);
    void onPeerConnected(const QString& peer);
    void onPeerDisconnected(const QString& peer);
    void onReceived(const QString& peer, const QByteArray& bytes);
    ReceivePipeline& pipelineOf(const QString& peer);
    // The log is about to take text from `source` (a peer; empty: the session's own lines): the
    // line another source left open is ended first.
    void switchTo(const QString& source);
    bool checkRemote(const QString& hostText, const QString& portText, QString* host, quint16* port);
    bool checkLocal(const QString& ipText, const QString& portText, QHostAddress* address, quint16* port);

    INetLink& link_;
    IDialogs& dialogs_;
    TrackedLog log_;
    AddressSource localAddresses_;
    NetMode mode_ = NetMode::TcpServer;
    bool active_ = false;
    QStringList peers_;
    QString target_;
    // One receive pipeline per peer: each has its own half characters and line breaks.
    std::map<QString, std::unique_ptr<ReceivePipeline>> incoming_;
    QString lastSource_;  // whose text the log's last line holds; empty: the session's own
    void showSentLine(const QStringList& to, const QByteArray& bytes);

    bool stamps_ = false;
    bool hex_ = false;
    bool hexSend_ = false;
    bool showSent_ = true;
    int hexPerLine_ = HexLines::kPerLine;
    ByteCounter sent_;
    ByteCounter received_;
    std::map<QString, NetPeerState> peerState_;
    quint16 localPort_ = 0;
    std::function<qint64()> wallClock_;
};

}  // namespace wn
