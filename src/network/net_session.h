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

#include "core/log.h"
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

class NetSession : public QObject {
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
    // Empty: every peer.
    void setTarget(const QString& peer) { target_ = peer; }
    QString target() const { return target_; }

    // Sends the text (GBK, CR LF appended when asked) to the target. False when nothing went.
    bool send(const QString& text, bool crlf);

    quint64 sentBytes() const { return sent_.value(); }
    quint64 receivedBytes() const { return received_.value(); }
    void resetCounters();

    // A port as typed: a whole number 1..65535, nothing else.
    static bool parsePort(const QString& text, quint16* port);
    // An IPv4 address in dotted form.
    static bool parseAddress(const QString& text, QHostAddress* address);

    static QString allPeersText() { return QStringLiteral("全部"); }
    static QString boxTitle() { return QStringLiteral("温馨提示！"); }

signals:
    void activeChanged(bool active);
    void peersChanged();

private:
    struct Incoming {
        StreamDecoder decoder;
        bool pendingCR = false;
    };
    void fail(const QString& text);
    void line(const QString& text);
    void setActive(bool on);
    void onPeerConnected(const QString& peer);
    void onPeerDisconnected(const QString& peer);
    void onReceived(const QString& peer, const QByteArray& bytes);
    bool checkLocal(const QString& ipText, const QString& portText, QHostAddress* address, quint16* port);

    INetLink& link_;
    IDialogs& dialogs_;
    ILog& log_;
    AddressSource localAddresses_;
    NetMode mode_ = NetMode::TcpServer;
    bool active_ = false;
    QStringList peers_;
    QString target_;
    std::map<QString, Incoming> incoming_;
    QString lastPeer_;  // whose text the log's last line holds
    bool atLineStart_ = true;
    ByteCounter sent_;
    ByteCounter received_;
};

}  // namespace wn
