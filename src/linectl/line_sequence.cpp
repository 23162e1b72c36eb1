#include "linectl/line_sequence.h"

namespace wn {

QList<LineStep> resetPulse()
{
    return {{std::nullopt, true, kResetPulseMs}, {std::nullopt, false, 0}};
}

QList<LineStep> downloadModeSequence()
{
    return {
        {false, true, kBootResetMs},  // EN low: the module is held in reset
        {true, false, kBootSelectMs},  // EN rises while GPIO0 is low: the boot ROM waits for a download
        {false, false, 0},  // both released
    };
}

LineSequencePlayer::LineSequencePlayer(Schedule schedule, Apply apply)
    : schedule_(std::move(schedule)), apply_(std::move(apply))
{}

bool LineSequencePlayer::play(const QList<LineStep>& steps, std::function<void()> done)
{
    if (playing_)
        return false;
    steps_ = steps;
    done_ = std::move(done);
    playing_ = true;
    step(++generation_, 0);
    return true;
}

void LineSequencePlayer::stop()
{
    ++generation_;
    playing_ = false;
    done_ = {};
}

void LineSequencePlayer::step(int generation, int index)
{
    if (generation != generation_)
        return;
    if (index >= steps_.size()) {
        playing_ = false;
        if (auto done = std::exchange(done_, {}))
            done();
        return;
    }
    apply_(steps_[index]);
    if (generation != generation_)  // the step's lines closed the port
        return;
    const int hold = steps_[index].holdMs;
    if (index + 1 == steps_.size() && hold == 0) {
        step(generation, index + 1);
        return;
    }
    schedule_(hold, [this, generation, index] { step(generation, index + 1); });
}

}  // namespace wn
