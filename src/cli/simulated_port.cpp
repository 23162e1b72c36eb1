/*
 * Serves a simulated module on a pseudo-terminal and puts it behind a port's control lines.
 * SimulatedPort owns the pseudo-terminal server and reports its device path and the module's reset
 * and download state. SimulatedLinesPort passes every call to the real port. When the opened name
 * matches the simulator's device path, it keeps DTR and RTS in lines_ and pushes each change to
 * the simulated board. open() sets the starting levels and close() drops both lines.
 */
#include "cli/simulated_port.h"

#include "sim/pty_server.h"

namespace wn {

struct SimulatedPort::Impl {
    SimPtyServer server;
};

SimulatedPort::SimulatedPort() : d_(std::make_unique<Impl>())
{}
SimulatedPort::~SimulatedPort() = default;

bool SimulatedPort::start(QString* error)
{
    return d_->server.start(error);
}

QString SimulatedPort::devicePath() const
{
    return d_->server.devicePath();
}

DeviceRecord SimulatedPort::record() const
{
    DeviceRecord r;
    r.friendlyName = QStringLiteral("WN7330 模拟模块 (") + devicePath() + QLatin1Char(')');
    r.portName = devicePath();
    return r;
}

void SimulatedPort::setControlLines(ControlLines lines)
{
    d_->server.setControlLines(lines.dtr, lines.rts);
}

bool SimulatedPort::heldInReset() const
{
    return d_->server.module().heldInReset();
}

bool SimulatedPort::downloadMode() const
{
    return d_->server.module().downloadMode();
}

SimulatedLinesPort::SimulatedLinesPort(ISerialPort& real, SimulatedPort& sim, QObject* parent)
    : ISerialPort(parent), real_(real), sim_(sim)
{
    connect(&real_, &ISerialPort::readyRead, this, &ISerialPort::readyRead);
    connect(&real_, &ISerialPort::bytesWritten, this, &ISerialPort::bytesWritten);
    connect(&real_, &ISerialPort::failed, this, &ISerialPort::failed);
}

bool SimulatedLinesPort::open(const QString& portName, const LineSettings& settings)
{
    // Reopening on the simulator closes first, so the board sees its lines drop before the new
    // open's levels arrive.
    if (onSim_)
        close();
    if (!real_.open(portName, settings))
        return false;
    // An empty device path, as before start() succeeds, never matches, so the port stays real.
    onSim_ = !sim_.devicePath().isEmpty() && portName == sim_.devicePath();
    rtsByFlow_ = settings.flow == LineSettings::Flow::RtsCts;
    if (onSim_) {
        // As Linux opens a serial port: both lines raised, then the open's own first step.
        lines_ = settings.linesAtOpen.value_or(ControlLines{true, true});
        sim_.setControlLines(lines_);
    }
    return true;
}

void SimulatedLinesPort::close()
{
    real_.close();
    if (onSim_) {
        onSim_ = false;
        // The close drops both lines, as a serial port with hang-up on close does.
        lines_ = {};
        sim_.setControlLines(lines_);
    }
}

bool SimulatedLinesPort::setControlLines(ControlLines lines)
{
    if (!onSim_)
        return real_.setControlLines(lines);
    // If the real port has closed under us, the board is left as it is and the call fails.
    if (!real_.isOpen())
        return false;
    lines_.dtr = lines.dtr;
    // Under RTS/CTS flow RTS keeps its level from the open. Only DTR changes, and the call still
    // reports success.
    if (!rtsByFlow_)
        lines_.rts = lines.rts;
    sim_.setControlLines(lines_);
    return true;
}

bool SimulatedLinesPort::setDataTerminalReady(bool on)
{
    // Only one line changes: with lines_ at {dtr true, rts true}, setDataTerminalReady(false)
    // sends {false, true}.
    return onSim_ ? setControlLines({on, lines_.rts}) : real_.setDataTerminalReady(on);
}

bool SimulatedLinesPort::setRequestToSend(bool on)
{
    return onSim_ ? setControlLines({lines_.dtr, on}) : real_.setRequestToSend(on);
}

std::optional<ControlLines> SimulatedLinesPort::controlLines() const
{
    if (!onSim_)
        return real_.controlLines();
    if (!real_.isOpen())
        return std::nullopt;
    return lines_;
}

}  // namespace wn
