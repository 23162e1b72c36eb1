#pragma once
// The control-line sequences a module board answers to, as data: each step sets DTR and/or
// RTS (a line not named keeps its level) and holds them for a while. The player runs the steps
// on a scheduler, so the window never waits and tests drive it with a fake clock.
//
// Wiring assumed (see the README, "控制线与线路格式"): the usual two-transistor auto-reset
// circuit, where EN is low while RTS is asserted and DTR is not, and GPIO0 is low while DTR is
// asserted and RTS is not; or a plain RTS line that holds EN low while asserted.
#include <QList>
#include <functional>
#include <optional>

namespace wn {

struct LineStep {
    std::optional<bool> dtr;  // asserted / not; none: unchanged
    std::optional<bool> rts;
    int holdMs = 0;  // before the next step
    bool operator==(const LineStep&) const = default;
};

// "复位模块": RTS asserted long enough for the module to see a reset, then released.
constexpr int kResetPulseMs = 100;
// "进入下载模式": EN held low, then EN rises while GPIO0 is held low, then both released.
constexpr int kBootResetMs = 100;
constexpr int kBootSelectMs = 50;
// "发送中断信号": how long the line is held at space.
constexpr int kBreakMs = 250;

QList<LineStep> resetPulse();
QList<LineStep> downloadModeSequence();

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
