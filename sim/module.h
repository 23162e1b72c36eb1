#pragma once

// A simulated WN7330 Wi-Fi module: the AT command set as a pure state machine.
//
// No I/O and no real clock. The owner feeds the bytes the host wrote, with the
// current time, and collects whatever output has become due. Everything the
// module says is queued as (due time, bytes) pieces, so long answers arrive in
// several pieces with small gaps and slow operations (joining an access point,
// rebooting, scanning) answer later, the way the hardware does.
//
// Deterministic: the same seed and the same (bytes, time) inputs always give
// the same output. Memory stays bounded whatever is fed in.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <array>

namespace wn {

class SimNetwork;

class SimModule {
public:
    // Access points the simulated module can join (the office one is named in
    // Chinese; the module only knows it by its GBK bytes, as the real radio does).
    static constexpr const char* kHomeSsid = "WN7330";
    static constexpr const char* kHomePassword = "5820417396";
    static constexpr const char* kOfficePassword = "88886666";
    static QByteArray officeSsidGbk();  // "办公室网络" in GBK

    static constexpr int kMaxLine = 4096;  // longer command lines answer ERROR
    static constexpr int kMaxSendLength = 2048;  // AT+CIPSEND=n upper bound
    static constexpr qint64 kMaxSleepMs = 10000;  // AT+GSLP is modelled up to this long

    explicit SimModule(quint32 seed = 1);

    // Bytes written by the host, arriving at nowMs. A feed of exactly "+++"
    // stands for the escape sequence sent with quiet gaps around it.
    void feed(const QByteArray& bytes, qint64 nowMs);

    // All output due by nowMs, in order; removes it from the queue.
    QByteArray takeOutput(qint64 nowMs);
    // The same, as a host whose line runs at hostBaud receives it: what the module sent at
    // another rate (the boot ROM's banner, or everything after the host or the module changed
    // rate) arrives as noise of the same length. 0: every piece as sent.
    QByteArray takeOutput(qint64 nowMs, qint32 hostBaud);

    // The rate the boot ROM prints its banner at, before the firmware sets the UART's own.
    static constexpr qint32 kBootRomBaud = 74880;
    // The rate the firmware talks at (AT+CIOBAUD).
    qint32 uartBaud() const;

    // Due time of the next queued piece, or -1 when nothing is pending.
    qint64 nextDueMs() const;

    // Bytes still waiting in the output queue (bounded).
    qint64 pendingBytes() const { return queuedBytes_; }

    // The real network for links to this computer (see sim/network.h). Without
    // one (the default) every link is simulated. Not owned.
    void setNetwork(SimNetwork* net) { net_ = net; }

    // What happened on a real link, at nowMs. A link the module no longer
    // holds is ignored.
    void netOpened(int link, bool ok, int localPort, qint64 nowMs);
    void netReceived(int link, const QByteArray& data, qint64 nowMs);
    void netClosed(int link, qint64 nowMs);  // the peer closed or vanished
    // A client reached the module's server: its link id, or -1 when the module
    // takes no client now (the caller then closes the connection).
    int netAccepted(const QByteArray& host, int remotePort, int localPort, qint64 nowMs);
    static constexpr int kMaxIpdChunk = 1460;  // data per "+IPD", one TCP segment

    // The board's EN (reset) and GPIO0 (boot select) pins as the host's DTR and RTS drive them
    // through the usual auto-reset circuit: EN is low while RTS is asserted and DTR is not,
    // GPIO0 is low while DTR is asserted and RTS is not. While EN is low the module is silent
    // and deaf; when EN rises it boots (silent for the boot delay, then the banner and
    // "ready"), or, with GPIO0 low, waits for a download and ignores AT commands until the next
    // reset. EN counts as risen once it has stayed high for the settling time of the board's RC
    // on EN (the two lines of one step change a moment apart); GPIO0 is sampled then.
    void setControlLines(bool dtr, bool rts, qint64 nowMs);
    bool heldInReset() const { return enLow_ || enRiseAt_ >= 0; }
    bool downloadMode() const { return download_; }

    // Whether everything a reset clears is as a reset leaves it (auto-connect's rejoin aside).
    bool runtimeAsAfterReset() const;

private:
    enum class Input { Command, SendData, Transparent };

    struct Piece {
        qint64 due;
        QByteArray bytes;
        bool autoJoin = false;  // part of a rejoin after boot, cancelled by Wi-Fi commands
        qint32 baud = 0;  // the rate it leaves the module at
    };
    struct Link {
        bool open = false;
        QByteArray type;  // "TCP" or "UDP"
        QByteArray host;
        int remotePort = 0;
        int localPort = 0;
        bool fromServer = false;
        bool real = false;  // carried by a socket of the SimNetwork
        bool connecting = false;  // real, waiting for netOpened()

        bool operator==(const Link&) const = default;
    };
    struct Param {
        bool quoted = false;
        QByteArray value;
    };
    struct PendingJoin {
        bool active = false;
        QByteArray ssid;
        qint64 gotIpAt = 0;

        bool operator==(const PendingJoin&) const = default;
    };

    void resetToDefaults();
    void reboot(qint64 at, qint64 readyAt);
    void bootFromPins(qint64 at);
    void advance(qint64 now);

    void consumeCommandBytes(const char* data, qsizetype size, qsizetype& pos, qint64 now);
    void finishLine(qint64 now);
    void execute(const QByteArray& line, qint64 now);

    // Handlers return the text of the answer (without the final OK/ERROR
    // where they use ok()/error()); they schedule delayed parts themselves.
    using Params = QList<Param>;
    // One command line, split: "AT+NAME" with "" (exec), "?" (query), "=?"
    // (test) or "=params" (set).
    struct Command {
        QByteArray name;  // "+CWMODE", upper case
        QByteArray paramText;
        Params p;
        bool exec = false, query = false, test = false, set = false;
        qint64 now = 0;
    };
    // The plain numeric settings, from one table: AT+NAME? answers "+NAME:<n>", AT+NAME=<n>
    // takes n in the setting's range. False when the name is not one of them.
    bool settingCommand(const Command& c);  // module.cpp
    bool refuseMux(int value);  // module_net.cpp
    bool refuseTransparent(int value);
    bool refuseBaud(int value);  // module_basic.cpp
    void wifiModeChanged();  // module_wifi.cpp
    // One per command family; false when the family does not take the command
    // (the dispatcher then answers ERROR).
    bool basicCommand(const Command& c);  // module_basic.cpp
    bool wifiCommand(const Command& c);  // module_wifi.cpp
    bool netCommand(const Command& c);  // module_net.cpp
    bool gpioCommand(const Command& c);  // module_gpio.cpp

    bool parseParams(const QByteArray& text, Params& out) const;
    static bool intParam(const Param& p, int& out, int min, int max);
    static bool strParam(const Param& p, QByteArray& out, int minLen, int maxLen);
    static bool isIpv4(const QByteArray& s);
    static bool isUnicastMac(const QByteArray& s);

    void cmdJoin(const Params& p, qint64 at);
    void cmdSoftAp(const Params& p);
    void cmdStart(const Params& p);
    void cmdClose(const QByteArray& rest, bool hasParams);
    void cmdSend(const QByteArray& rest, bool hasParams);
    void cmdPing(const Params& p, qint64 at);
    void cmdScan(qint64 at);

    QByteArray statusText() const;
    QByteArray addressText() const;
    QByteArray resolve(const QByteArray& host) const;
    bool joined() const { return !run_.joinedSsid.isEmpty(); }
    bool stationMode() const { return flash_.wifiMode == 1 || flash_.wifiMode == 3; }
    bool softApMode() const { return flash_.wifiMode == 2 || flash_.wifiMode == 3; }
    int openLinkCount() const;
    void closeAllLinks(QByteArray& text);
    void closeLink(int id, QByteArray& text);  // the answer line goes to text
    void releaseNetwork();  // every real socket, on reboot and restore
    bool realLinkBusy() const { return connecting_ >= 0; }

    // Output queue.
    qint64 cursor(qint64 now) const { return qMax(now, tail_); }
    // At the firmware's UART rate unless `baud` says otherwise.
    void enqueue(qint64 due, const QByteArray& bytes, bool autoJoin = false, qint32 baud = 0);
    void cancelAutoJoin();
    void say(const QByteArray& text, bool inPieces = false);  // at the cursor, advances it
    void ok(const QByteArray& before = {}) { say(before + "\r\nOK\r\n"); }
    void error(const QByteArray& before = {}) { say(before + "\r\nERROR\r\n"); }
    void dropQueuedAfter(qint64 due);
    quint32 rand();
    int randRange(int lo, int hi) { return lo + int(rand() % quint32(hi - lo + 1)); }

    quint32 rng_;
    quint32 noiseRng_;  // apart, so what a host reads does not change the module's own choices
    qint64 now_ = 0;
    qint64 tail_ = 0;  // serial answers start no earlier than this
    qint64 busyUntil_ = 0;  // a slow command is still running
    qint64 deafUntil_ = 0;  // booting or asleep: input is lost
    qint64 sayAt_ = 0;  // cursor used by say() during one command
    QList<Piece> queue_;
    qint64 queuedBytes_ = 0;

    SimNetwork* net_ = nullptr;
    int connecting_ = -1;  // link waiting for its socket

    // Settings kept across reboots (flash). AT+RESTORE puts these defaults back.
    struct Flash {
        int wifiMode = 3;
        int autoConnect = 1;
        QByteArray savedSsid;
        QByteArray apSsid = "WN7330_SIM";
        QByteArray apPassword;
        int apChannel = 6;
        int apEcn = 0;
        int baud = 115200;
        QByteArray apIp = "192.168.4.1";
        QByteArray staStaticIp;
        QByteArray apMac = "02:4e:37:33:30:aa";
        QByteArray staMac = "02:4e:37:33:30:bb";
        int dhcpMask = 3;
    };
    Flash flash_;

    // Everything a reset (AT+RST, waking from deep sleep, AT+RESTORE) clears: what the firmware
    // holds in RAM starts from these values at every boot, the server's port and the watchdog
    // included, since neither is stored in flash.
    struct Runtime {
        bool echo = true;
        QByteArray joinedSsid;
        PendingJoin pendingJoin;
        int mux = 0;
        int transparentMode = 0;
        bool serverOn = false;
        int serverPort = 333;
        int serverTimeout = 180;
        std::array<Link, 5> links;
        bool hadLink = false;
        bool watchdog = true;
        bool smartConfig = false;
        // Input framing.
        Input input = Input::Command;
        QByteArray line;
        bool lineOverflow = false;
        bool swallowLf = false;
        int sendRemaining = 0;
        int sendTotal = 0;
        int sendLink = 0;
        QByteArray sendData;  // what AT+CIPSEND takes, for a real link

        bool operator==(const Runtime&) const = default;
    };
    Runtime run_;

    // Kept across resets: local ports keep counting up, and the pins keep their levels
    // (AT+RESTORE sets them back to the pull-ups).
    int nextLocalPort_ = 4096;
    // The pins the host's control lines drive.
    bool enLow_ = false;
    bool gpio0Low_ = false;
    qint64 enRiseAt_ = -1;  // EN released here, not yet settled
    bool download_ = false;
    std::array<int, 17> gpio_{};
};

}  // namespace wn
