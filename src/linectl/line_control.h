#pragma once
// The port's control lines as the user chose them: DTR and RTS (left as the system leaves them
// until chosen; both chosen together once either is), set the moment the port opens unless the
// user asked that opening changes nothing, and at once while open; the reset and download-mode
// sequences for the board's wiring and the break, played on timers; the modem status lines read
// while open.
#include <QObject>
#include <QTimer>
#include <optional>

#include "linectl/line_sequence.h"
#include "platform/port_owner.h"
#include "platform/serial_port.h"

namespace wn {

// What the lines are after an open the program left alone: Linux raises both (for a port whose
// speed is not 0), the Windows serial driver as the port's stored settings say, DTR and not RTS
// by default as the port is opened here. Shown while the port cannot say.
#ifdef Q_OS_WIN
constexpr ControlLines kSystemLines{true, false};
#else
constexpr ControlLines kSystemLines{true, true};
#endif

class LineControl : public QObject {
    Q_OBJECT
public:
    // How often the modem lines are read while the port is open.
    static constexpr int kModemPollMs = 100;

    // `schedule` times the sequences and the break; none: precise single-shot timers.
    LineControl(ISerialPort& port, IPortOwner& owner, Schedule schedule = {}, QObject* parent = nullptr);

    // The user's choice; none: the line is not touched. Choosing one line while the other is
    // unchosen chooses the other at the level it has now, so both are kept exactly.
    std::optional<bool> dtr() const { return dtr_; }
    std::optional<bool> rts() const { return rts_; }
    void setDtr(std::optional<bool> on);
    void setRts(std::optional<bool> on);
    // The levels of the lines as far as known: read back from the port after open, then as set;
    // while closed, the levels the next open sets (the system's where nothing is chosen).
    ControlLines lines() const { return port_.isOpen() ? levels_ : chosen(); }
    // RTS belongs to the flow control under RTS/CTS: it is then neither applied nor pulsed.
    void setRtsDrivenByFlow(bool driven) { rtsByFlow_ = driven; }
    bool rtsDrivenByFlow() const { return rtsByFlow_; }
    // "打开串口时不改变 DTR/RTS": the open leaves the lines as the system leaves them.
    void setKeepLinesAtOpen(bool keep);
    bool keepLinesAtOpen() const { return keepAtOpen_; }
    // What the open sets in its first step (LineSettings::linesAtOpen).
    std::optional<ControlLines> linesAtOpen() const;

    void setWiring(Wiring w);
    Wiring wiring() const { return wiring_; }

    enum class Action { Reset, Download, Break };
    // Why the action cannot run now; empty when it can.
    QString refusal(Action action) const;
    // Kept for callers that only ask about the reset (true) or the break (false).
    QString refusal(bool needsRts) const { return refusal(needsRts ? Action::Reset : Action::Break); }
    // Whether the wiring has the sequence at all (the menu greys it out otherwise).
    bool wiringCan(Action action) const;
    // Start the sequence or the break; false (nothing happens) when refusal() names a reason.
    bool resetModule();
    bool enterDownloadMode();
    bool sendBreak();
    bool busy() const { return player_.playing() || breakOn_; }

    // The modem lines as last read; unknown while closed.
    ModemLines modemLines() const { return modem_; }
    // Reads them now (the poll does this on its own).
    void poll();
    // Whether anyone looks at the modem lines now (the window shows them; true by default).
    // The lines are polled only while the port is open, reported them when it opened (a
    // pseudo-terminal or the simulated module never does) and someone looks; looking again
    // reads them at once.
    void setWatched(bool watched);
    bool polling() const { return modemPoll_.isActive(); }

signals:
    // The levels shown changed (the user, a sequence, an open, the wiring).
    void linesChanged();
    // The user's choice changed (the user, or the end of a sequence): what is remembered.
    void choiceChanged();
    // What the next open sets changed (linesAtOpen()).
    void openLinesChanged();
    void busyChanged(bool busy);
    // What was done to the lines, for whatever follows it (recording a session): a level chosen
    // (`dtrLine`: DTR, otherwise RTS), and a sequence or the break started.
    void levelChosen(bool dtrLine, bool on);
    void actionStarted(wn::LineControl::Action action);
    void modemLinesChanged(const ModemLines& lines);

private:
    void openChanged(bool open);
    void apply(ControlLines lines);
    bool start(Action action, const QList<LineStep>& steps);
    ControlLines chosen() const;

    ISerialPort& port_;
    Schedule schedule_;
    LineSequencePlayer player_;
    QTimer modemPoll_;
    std::optional<bool> dtr_, rts_;
    ControlLines levels_ = kSystemLines;
    Wiring wiring_ = Wiring::AutoReset;
    bool rtsByFlow_ = false;
    bool keepAtOpen_ = false;
    bool choseWhilePlaying_ = false;
    bool breakOn_ = false;
    int breakGeneration_ = 0;
    ModemLines modem_;
    bool watched_ = true;
    bool portReportsLines_ = false;  // the port told its modem lines when it opened
};

}  // namespace wn
