#pragma once
// The control-line sequences a module board answers to, as data: each step puts DTR and RTS
// both into one state (one request to the port, so no other state reaches the board) and holds
// it for a while. Which states reset the module depends on how the board wires the lines to its
// EN (reset, low = held in reset) and GPIO0 (boot select) pins: each sequence is a table per
// wiring, and every sequence ends in the user's chosen states whatever the lines were before.
// The player runs the steps on a scheduler, so the window never waits and tests drive it with a
// fake clock.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "platform/serial_port.h"

namespace wn {

// How the board's EN and GPIO0 hang on the adapter's DTR and RTS ("asserted" = ticked).
enum class Wiring {
    // The usual two-transistor auto-reset circuit: EN is low while RTS is asserted and DTR is
    // not, GPIO0 is low while DTR is asserted and RTS is not; both asserted or both released
    // leave the module running.
    AutoReset,
    RtsToEn,  // RTS alone, through an inverter: EN is low while RTS is asserted
    DtrToEn,  // DTR alone, the same way
    None,  // the lines reach neither pin: no sequence can work
};
// Remembered as / the menu's objectName.
QString wiringKey(Wiring w);
std::optional<Wiring> wiringFromKey(const QString& key);

struct LineStep {
    bool dtr = false, rts = false;  // asserted / not
    int holdMs = 0;  // before the next step; 0 for the last
    ControlLines lines() const { return {dtr, rts}; }
    bool operator==(const LineStep&) const = default;
};

// "复位模块": EN held low this long (RTS asserted, DTR released on the usual circuit).
constexpr int kResetPulseMs = 100;
// After EN rises the chip reads its boot pins: both lines stay released this long before the
// chosen states, so a chosen state that pulls GPIO0 low cannot turn a reset into a download.
constexpr int kBootLatchMs = 50;
// "进入下载模式": EN held low, then EN rises while GPIO0 is held low, then the chosen states.
constexpr int kBootResetMs = 100;
constexpr int kBootSelectMs = 50;
// "发送中断信号": how long the line is held at space.
constexpr int kBreakMs = 250;

// Whether these levels hold the module in reset on this wiring.
bool holdsInReset(Wiring w, ControlLines lines);
// The chosen levels with the reset let go (a choice that holds EN low would undo any reset).
ControlLines runningLines(Wiring w, ControlLines chosen);

// The steps, ending in runningLines(chosen); empty when the wiring cannot do it (no line to EN,
// or to GPIO0 for the download mode). Consecutive equal states are one step.
QList<LineStep> resetSequence(Wiring w, ControlLines chosen);
QList<LineStep> downloadSequence(Wiring w, ControlLines chosen);

// Calls `fn` once, `ms` from now. The product uses a precise single-shot timer.
using Schedule = std::function<void(int ms, std::function<void()> fn)>;

// Plays one sequence at a time: the first step at once, each next one after the hold of the
// step before. `apply` sets the lines of a step; `done` follows the last step.
class LineSequencePlayer {
public:
    using Apply = std::function<void(const LineStep&)>;
    LineSequencePlayer(Schedule schedule, Apply apply);

    // False (and nothing happens) while another sequence plays.
    bool play(const QList<LineStep>& steps, std::function<void()> done = {});
    bool playing() const { return playing_; }
    // Stops where it is (the port closed): no further step is applied, `done` is not called.
    void stop();

private:
    void step(int generation, int index);

    Schedule schedule_;
    Apply apply_;
    QList<LineStep> steps_;
    std::function<void()> done_;
    int generation_ = 0;
    bool playing_ = false;
};

}  // namespace wn
