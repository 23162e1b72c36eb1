#pragma once
// A serial port on another computer, behind the same interface as a local one: a port server
// (ser2net and the like) reached over TCP. "rfc2217://" names carry the line settings, DTR/RTS,
// break, purges and the modem lines in the Telnet COM-PORT option, each request checked against
// the server's answer; "socket://" names carry the data alone.
//
// Opening connects and agrees the settings while the event loop runs (the window stays live),
// bounded by a connect and a negotiation timeout. While open, a server that falls silent is asked for its baud rate; no
// answer within the watchdog's time means the network dropped without a word, and the port
// fails as an unplugged adapter does.
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>

#include "platform/serial_port.h"
#include "remote/remote_name.h"
#include "remote/rfc2217.h"

class QEventLoop;

namespace wn {

class RemoteSerialPort : public ISerialPort {
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 10000;  // the name lookup and the TCP connect
    static constexpr int kNegotiationTimeoutMs = 5000;  // the server's answers to the settings
    static constexpr int kWatchdogMs = 4000;  // silence before a probe, and again before failing
    // How long a closed port keeps its connection for a reopen of the same port (a new rate).
    static constexpr int kLingerMs = 1000;

    explicit RemoteSerialPort(QObject* parent = nullptr);
    ~RemoteSerialPort() override;

    [[nodiscard]] bool open(const QString& portName, const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override { return phase_ == Phase::Open; }
    qint64 write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    // Only what no UART could do: the rest (1.5 stop bits, Mark or Space parity) is the server's
    // to grant or refuse, and its answer to the request says which.
    QString settingsProblem(const QString& portName, const LineSettings& settings) const override;
    QString openFailureReason() const override { return reason_; }
    QString failureReason() const override { return failReason_; }
    void setReadPacing(int ms) override;
    bool setDataTerminalReady(bool on) override;
    bool setRequestToSend(bool on) override;
    bool setControlLines(ControlLines lines) override;
    std::optional<ControlLines> controlLines() const override;
    bool setBreakEnabled(bool on) override;
    ModemLines modemLines() override { return modem_; }

    // Tests shorten the waits.
    void setTimeouts(int connectMs, int negotiationMs, int watchdogMs);
    // What the server refused since the open (a control line it would not set), in words; empty
    // when nothing was.
    QString refusals() const { return refusals_; }

private:
    enum class Phase { Closed, Connecting, Negotiating, Open };
    // One request whose answer the open waits for: the command, the value asked, its name.
    struct Awaited {
        quint8 command;
        QByteArray value;
        QString what;
        bool mandatory;  // a refusal or no answer fails the open
    };
    // What the server's device has before anyone sets them: opening a device raises both.
    static constexpr ControlLines kDefaultLines{true, true};

    void onConnected();
    void onReadable();
    void onSocketError();
    void onWritten(qint64 wireBytes);
    void onWatchdog();
    void takeAnswers(const QList<rfc2217::Answer>& answers);
    void sendSettings();
    void sendControl(quint8 value);
    void sendWire(const QByteArray& wire, qint64 dataBytes);
    void process();
    void finishOpen();
    void failOpen(const QString& why);
    void failOpenPort(const QString& why);
    void resetSession();
    void reset();
    QString socketErrorText() const;

    QTcpSocket socket_;
    rfc2217::Client client_;
    RemoteAddress address_;
    LineSettings settings_;
    Phase phase_ = Phase::Closed;
    QEventLoop* loop_ = nullptr;
    QTimer openTimer_, watchdog_, pacing_, linger_;
    QByteArray in_;
    QString reason_, failReason_, refusals_;
    std::deque<Awaited> awaited_;
    // Wire bytes in flight and how many data bytes each write held: the written count is data.
    std::deque<std::pair<qint64, qint64>> inFlight_;
    ControlLines lines_ = kDefaultLines;  // as the server last answered (or as asked, before it does)
    ControlLines asked_ = kDefaultLines;
    ModemLines modem_;
    bool settingsSent_ = false;
    bool heard_ = false;
    bool probed_ = false;
    bool failedOnce_ = false;
    bool pendingRead_ = false;
    bool lingering_ = false;
    int probesOut_ = 0;  // watchdog questions not yet answered
    int paceMs_ = 0;
    int connectMs_ = kConnectTimeoutMs, negotiationMs_ = kNegotiationTimeoutMs, watchdogMs_ = kWatchdogMs;
};

}  // namespace wn
