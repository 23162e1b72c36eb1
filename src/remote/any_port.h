#pragma once
// The one port the console uses, whatever the name: a remote name ("rfc2217://", "socket://")
// opens the remote port, every other name the local one. Everything else goes to the port that
// was opened last, so the layers above never know which it is.
#include "platform/serial_port.h"

namespace wn {

class AnySerialPort : public ISerialPort {
    Q_OBJECT
public:
    AnySerialPort(ISerialPort& local, ISerialPort& remote, QObject* parent = nullptr);

    [[nodiscard]] bool open(const QString& portName, const LineSettings& settings) override;
    void close() override { active_->close(); }
    bool isOpen() const override { return active_->isOpen(); }
    qint64 write(const QByteArray& bytes) override { return active_->write(bytes); }
    QByteArray readAll() override { return active_->readAll(); }
    // The port the name would open decides.
    QString settingsProblem(const QString& portName, const LineSettings& settings) const override;
    QString openFailureReason() const override { return active_->openFailureReason(); }
    QString failureReason() const override { return active_->failureReason(); }
    void setReadPacing(int ms) override;
    bool setDataTerminalReady(bool on) override { return active_->setDataTerminalReady(on); }
    bool setRequestToSend(bool on) override { return active_->setRequestToSend(on); }
    bool setControlLines(ControlLines lines) override { return active_->setControlLines(lines); }
    std::optional<ControlLines> controlLines() const override { return active_->controlLines(); }
    bool setBreakEnabled(bool on) override { return active_->setBreakEnabled(on); }
    ModemLines modemLines() override { return active_->modemLines(); }
    LineErrors lineErrors() override { return active_->lineErrors(); }

    bool remoteActive() const { return active_ == &remote_; }

private:
    void relay(ISerialPort& port);

    ISerialPort& local_;
    ISerialPort& remote_;
    ISerialPort* active_;
};

}  // namespace wn
