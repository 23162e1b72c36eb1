#pragma once
// The port's control lines as the user chose them: DTR and RTS (left as the system leaves them
// until chosen), applied at every open and at once while open; the reset and download-mode
// sequences and the break, played on timers; the modem status lines read while open.
#include <QObject>
#include <QTimer>
#include <optional>

#include "linectl/line_sequence.h"
#include "platform/port_owner.h"
#include "platform/serial_port.h"

namespace wn {

class LineControl : public QObject {
    Q_OBJECT
public:
    // How often the modem lines are read while the port is open.
    static constexpr int kModemPollMs = 100;

    // `schedule` times the sequences and the break; none: precise single-shot timers.
    LineControl(ISerialPort& port, IPortOwner& owner, Schedule schedule = {}, QObject* parent = nullptr);

    // The user's choice; none: the line is not touched.
    std::optional<bool> dtr() const { return dtr_; }
    std::optional<bool> rts() const { return rts_; }
    void setDtr(std::optional<bool> on);
    void setRts(std::optional<bool> on);
    // RTS belongs to the flow control under RTS/CTS: it is then neither applied nor pulsed.
    void setRtsDrivenByFlow(bool driven) { rtsByFlow_ = driven; }
    bool rtsDrivenByFlow() const { return rtsByFlow_; }

    // Why a sequence or the break cannot run now; empty when it can.
    QString refusal(bool needsRts) const;
    // Start the sequence or the break; false (nothing happens) when refusal() names a reason.
    bool resetModule();
    bool enterDownloadMode();
    bool sendBreak();
    bool busy() const { return player_.playing() || breakOn_; }

    // The modem lines as last read; unknown while closed.
    ModemLines modemLines() const { return modem_; }
    // Reads them now (the poll does this on its own).
    void poll();

signals:
    // The chosen levels changed (the user, or the end of a sequence).
    void linesChanged();
    void busyChanged(bool busy);
    void modemLinesChanged(const ModemLines& lines);

private:
    void openChanged(bool open);
    void applyChoice();
    void apply(const LineStep& step);
    bool start(const QList<LineStep>& steps);

    ISerialPort& port_;
    Schedule schedule_;
    LineSequencePlayer player_;
    QTimer modemPoll_;
    std::optional<bool> dtr_, rts_;
    bool rtsByFlow_ = false;
    bool breakOn_ = false;
    int breakGeneration_ = 0;
    ModemLines modem_;
};

}  // namespace wn
