#pragma once
// The port's lines for scripts (dtr, rts, reset, download, baud), over the line control the
// user has from the menu: the same levels and the same pulses. `baud` reopens the port at the
// new rate with the line format of the last open; the chosen DTR and RTS levels are applied
// again after it.
#include <functional>
#include <optional>

#include "platform/serial_port.h"
#include "script/script_execution.h"

namespace wn {

class LineControl;
class IPortOwner;

class PortScriptLines : public ScriptLineControl {
    Q_OBJECT
public:
    // `settings`: the port's name and line settings now (for a reopen at another rate).
    using CurrentSettings = std::function<bool(QString* portName, LineSettings* settings)>;
    PortScriptLines(LineControl& lines, ISerialPort& port, IPortOwner& owner, CurrentSettings settings,
                    QObject* parent = nullptr);

    bool control(LineAction action, int value, QString* why) override;
    bool busy() const override;

private:
    bool reopen(int baud, QString* why);
    void applyChosenLevels();

    LineControl& lines_;
    ISerialPort& port_;
    IPortOwner& owner_;
    CurrentSettings settings_;
    std::optional<LineSettings> reopened_;  // the settings of our own last reopen
};

}  // namespace wn
