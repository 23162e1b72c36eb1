#pragma once
// The serial line to the module. The console talks to this interface only; the product
// backs it with QSerialPort, tests with a fake.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace wn {

// The two control lines this side drives; true = asserted.
struct ControlLines {
    bool dtr = false, rts = false;
    bool operator==(const ControlLines&) const = default;
};

struct LineSettings {
    qint32 baud = 115200;
    enum class Stop { One, OneAndHalf, Two } stop = Stop::One;
    // The line format; the defaults are the form's own (8 data bits, no parity, no flow control).
    int dataBits = 8;  // 5 to 8
    enum class Parity { None, Odd, Even, Mark, Space } parity = Parity::None;
    enum class Flow { None, RtsCts, XonXoff } flow = Flow::None;
    // DTR and RTS put in one step the moment the device is open, before anything else is set;
    // none: left as the system leaves them at open.
    std::optional<ControlLines> linesAtOpen;
    bool operator==(const LineSettings&) const = default;
};

// Why these settings cannot be used on this computer, in words for the open-error box; empty
// when they can. Checked before the device is touched.
QString lineSettingsProblem(const LineSettings& settings);
// The part of that which holds for any UART, wherever it is (data bits 5 to 8, no 2 stop bits
// with 5 data bits): what a port on another computer is checked for before its server is asked.
QString lineFormatProblem(const LineSettings& settings);

// The modem status lines the other side drives. `known` is false when the port cannot report
// them (a pseudo-terminal, an adapter without them); the levels then mean nothing.
struct ModemLines {
    bool known = false;
    bool cts = false, dsr = false, dcd = false, ri = false;
    bool operator==(const ModemLines&) const = default;
};

// What the port's driver counted of bytes lost or received in error, as far as it tells
// (Linux TIOCGICOUNT, Windows ClearCommError). `known` is false when the port cannot tell (a
// pseudo-terminal, the simulated module). The counts only grow while the port is open.
struct LineErrors {
    bool known = false;
    quint64 overrun = 0;  // the adapter's receiver overran: bytes lost
    quint64 bufferOverrun = 0;  // the driver's buffer was full: bytes lost
    quint64 framing = 0, parity = 0, breaks = 0;  // bytes received damaged, breaks seen
    quint64 lost() const { return overrun + bufferOverrun; }
    quint64 total() const { return lost() + framing + parity + breaks; }
    // What was counted since `base` (a reading taken earlier on the same open).
    LineErrors since(const LineErrors& base) const
    {
        auto minus = [](quint64 a, quint64 b) { return a > b ? a - b : 0; };
        return {known && base.known,          minus(overrun, base.overrun), minus(bufferOverrun, base.bufferOverrun),
                minus(framing, base.framing), minus(parity, base.parity),   minus(breaks, base.breaks)};
    }
    bool operator==(const LineErrors&) const = default;
};

class ISerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ISerialPort() override = default;

    // Opens the named port (COM3, ttyUSB0 or an absolute device path). False on any failure;
    // the port is then closed.
    [[nodiscard]] virtual bool open(const QString& portName, const LineSettings& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Queues the bytes for the line. Returns the number of bytes taken, or -1 on failure.
    virtual qint64 write(const QByteArray& bytes) = 0;
    // Everything waiting; empty when nothing is.
    virtual QByteArray readAll() = 0;
    // Why this port cannot open the named port with these settings, in words for the
    // open-error box; empty when it may try (the device or the server still has its say).
    virtual QString settingsProblem(const QString& portName, const LineSettings& settings) const
    {
        Q_UNUSED(portName);
        return lineSettingsProblem(settings);
    }
    // Why the last open failed, in words for the user; empty when it did not or is unknown.
    virtual QString openFailureReason() const { return {}; }
    // Why the open port failed (failed()), in words for the user; empty when the port cannot
    // tell more than that it failed.
    virtual QString failureReason() const { return {}; }
    // While data keeps coming, signal readyRead at most once per `ms`: the bytes wait in the
    // system's buffer meanwhile, so a line that delivers a few bytes every millisecond wakes the
    // program a few dozen times a second instead of a thousand. 0 (the default) signals every
    // arrival. Ports that cannot hold reads back ignore it.
    virtual void setReadPacing(int ms) { Q_UNUSED(ms); }

    // The control lines this side drives, while open. False when the port refuses (a
    // pseudo-terminal, RTS while the flow control drives it); harmless, never a failure.
    virtual bool setDataTerminalReady(bool on)
    {
        Q_UNUSED(on);
        return false;
    }
    virtual bool setRequestToSend(bool on)
    {
        Q_UNUSED(on);
        return false;
    }
    // Both lines in one request, so the far side never sees one changed and the other not yet
    // (POSIX: one TIOCMSET; Windows: one SetCommState, see the .cpp). False when the port
    // refuses. The default sets them one after the other, for ports that can do no better.
    virtual bool setControlLines(ControlLines lines)
    {
        const bool dtr = setDataTerminalReady(lines.dtr);
        return setRequestToSend(lines.rts) && dtr;
    }
    // The levels of DTR and RTS now, read back from the port; none when it cannot tell (a
    // pseudo-terminal) or is closed.
    virtual std::optional<ControlLines> controlLines() const { return std::nullopt; }
    // A break on the line (the data line held at space) while on; the caller times it.
    virtual bool setBreakEnabled(bool on)
    {
        Q_UNUSED(on);
        return false;
    }
    // The modem status lines now; unknown when the port is closed or cannot tell.
    virtual ModemLines modemLines() { return {}; }
    // The driver's error counts now (since the driver started counting, not since the open);
    // unknown when the port is closed or cannot tell.
    virtual LineErrors lineErrors() { return {}; }

signals:
    void readyRead();
    // Bytes that left the program for the line (the system took them), as they go: a write
    // only queues, so what was sent is counted from here.
    void bytesWritten(qint64 n);
    // The open port failed for good (adapter unplugged, the other side of a pty closed,
    // a write error). Emitted at most once per open.
    void failed();
};

class QtSerialPort : public ISerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;
    [[nodiscard]] bool open(const QString& portName, const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override;
    qint64 write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    QString openFailureReason() const override;
    // Where other programs' lock files are looked for (tests use a folder of their own).
    void setLockDirs(const QStringList& dirs);
    void setReadPacing(int ms) override;
    bool setDataTerminalReady(bool on) override;
    bool setRequestToSend(bool on) override;
    bool setControlLines(ControlLines lines) override;
    std::optional<ControlLines> controlLines() const override;
    bool setBreakEnabled(bool on) override;
    ModemLines modemLines() override;
    LineErrors lineErrors() override;
    // While bytes are in flight, how often the port looks how many left.
    static constexpr int kWrittenPollMs = 50;

private:
    void reportWritten();
    class Impl;
    Impl* d_;
};

}  // namespace wn
