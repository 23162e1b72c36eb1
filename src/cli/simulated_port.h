#pragma once
#include <QObject>
#include <memory>

#include "platform/port_enumerator.h"
#include "platform/serial_port.h"

namespace wn {

// The simulated module served on a pseudo-terminal inside the console's process, listed
// after the real ports as "WN7330 模拟模块 (<device path>)".
class SimulatedPort {
public:
    SimulatedPort();
    ~SimulatedPort();
    bool start(QString* error);
    QString devicePath() const;
    DeviceRecord record() const;
    // The host's DTR and RTS as the simulated board's EN and GPIO0 see them.
    void setControlLines(ControlLines lines);
    // Whether the simulated board is held in reset or waits for a download now.
    bool heldInReset() const;
    bool downloadMode() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The console's port, with the simulated board behind its control lines: a pseudo-terminal
// carries no modem lines, so while the open device is the simulator's, DTR and RTS are handed
// to the simulated board (and read back from there) instead. Every other port, and everything
// else, is the real port's.
class SimulatedLinesPort : public ISerialPort {
    Q_OBJECT
public:
    SimulatedLinesPort(ISerialPort& real, SimulatedPort& sim, QObject* parent = nullptr);
    bool open(const QString& portName, const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override { return real_.isOpen(); }
    qint64 write(const QByteArray& bytes) override { return real_.write(bytes); }
    QByteArray readAll() override { return real_.readAll(); }
    QString settingsProblem(const QString& portName, const LineSettings& settings) const override
    {
        return real_.settingsProblem(portName, settings);
    }
    QString openFailureReason() const override { return real_.openFailureReason(); }
    QString failureReason() const override { return real_.failureReason(); }
    void setReadPacing(int ms) override { real_.setReadPacing(ms); }
    bool setDataTerminalReady(bool on) override;
    bool setRequestToSend(bool on) override;
    bool setControlLines(ControlLines lines) override;
    std::optional<ControlLines> controlLines() const override;
    bool setBreakEnabled(bool on) override { return real_.setBreakEnabled(on); }
    ModemLines modemLines() override { return real_.modemLines(); }
    LineErrors lineErrors() override { return real_.lineErrors(); }

private:
    ISerialPort& real_;
    SimulatedPort& sim_;
    bool onSim_ = false;
    bool rtsByFlow_ = false;
    ControlLines lines_;
};

}  // namespace wn
