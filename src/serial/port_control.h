#pragma once
#include <QObject>
#include <optional>

#include "platform/dialogs.h"
#include "platform/port_owner.h"
#include "platform/serial_port.h"

namespace wn {

// Line settings from the settings text "<baud>,N,8,<stop>": the baud rate a positive whole
// number, parity none, 8 data bits, stop bits "1", "1.5" or "2". Nothing otherwise.
std::optional<LineSettings> parseLineSettings(const QString& settings);

// The port to open for the hidden list's text. The text names the port itself (COM123 opens
// COM123, ttyUSB0 opens /dev/ttyUSB0, an absolute path opens that device). Nothing for an
// empty text, the list's design text, a failed port name or a parallel port.
std::optional<QString> portToOpen(const QString& hiddenListText);

// What an open needs, read from the settings frame at the click.
struct OpenRequest {
    QString portListText;  // Combo7
    QString baudText;  // Combo2
    QString stopText;  // Combo6
    QString shownName;  // Combo1, for the error box only
};

// Opens and closes the port and turns every failure into the one error box. Also closes the
// port once when it fails while open (adapter unplugged, write failure).
class PortControl : public IPortOwner {
    Q_OBJECT
public:
    PortControl(ISerialPort& port, IDialogs& dialogs, QObject* parent = nullptr);

    bool isOpen() const { return port_.isOpen(); }
    // The click on the open/close button. Returns whether the port is open afterwards.
    [[nodiscard]] bool toggle(const OpenRequest& request);
    // A send failed or the line vanished: close, tell the user once.
    void fail() override;
    // Opens again with the request of the last open, without any box (reconnecting after a
    // failure). Returns whether the port is open afterwards.
    bool reopenQuietly();
    OpenRequest lastRequest() const { return lastRequest_; }
    // Data bits, parity and flow control for the next open (the form's own: 8, none, none).
    // Baud rate and stop bits come from the form at the click.
    void setLineFormat(int dataBits, LineSettings::Parity parity, LineSettings::Flow flow);
    LineSettings lineFormat() const { return format_; }
    // DTR and RTS as the next open sets them first; none: as the system leaves them.
    void setLinesAtOpen(std::optional<ControlLines> lines) { format_.linesAtOpen = lines; }

    static QString openCaption();  // "打开串口"
    static QString closeCaption();  // "关闭串口"

    // A failure of the open port closes it without a box (the caller tells the user otherwise).
    void setQuietFailures(bool on) { quietFailures_ = on; }

signals:
    // The open port failed and was closed (after its one box, unless failures are quiet).
    void failedWhileOpen();
    // An open asked for by a click failed: said before its box shows (the box waits for the user).
    void openRefused(const QString& why);

private:
    // The one error box, with the reason below its text.
    void showOpenError(const QString& why);

    ISerialPort& port_;
    IDialogs& dialogs_;
    QString lastShownName_;
    OpenRequest lastRequest_;
    bool opening_ = false;
    bool quietFailures_ = false;
    bool failedWhileOpening_ = false;
    LineSettings format_;
};

}  // namespace wn
