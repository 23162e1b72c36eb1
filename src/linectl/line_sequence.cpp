#include "linectl/line_sequence.h"

namespace wn {

namespace {

struct WiringName {
    Wiring wiring;
    const char* key;
};
const WiringName kWiringNames[] = {{Wiring::AutoReset, "autoReset"},
                                   {Wiring::RtsToEn, "rtsToEn"},
                                   {Wiring::DtrToEn, "dtrToEn"},
                                   {Wiring::None, "none"}};

// Equal neighbours merged (their holds added), the last hold dropped: each step is a change.
QList<LineStep> normalized(const QList<LineStep>& steps)
{
    QList<LineStep> out;
    for (const LineStep& s : steps) {
        if (!out.isEmpty() && out.last().lines() == s.lines())
            out.last().holdMs += s.holdMs;
        else
            out.append(s);
    }
    if (!out.isEmpty())
        out.last().holdMs = 0;
    return out;
}

}  // namespace

QString wiringKey(Wiring w)
{
    for (const WiringName& n : kWiringNames)
        if (n.wiring == w)
            return QString::fromLatin1(n.key);
    return {};
}

std::optional<Wiring> wiringFromKey(const QString& key)
{
    for (const WiringName& n : kWiringNames)
        if (key == QLatin1String(n.key))
            return n.wiring;
    return std::nullopt;
}

bool holdsInReset(Wiring w, ControlLines l)
{
    switch (w) {
    case Wiring::AutoReset:
        return l.rts && !l.dtr;
    case Wiring::RtsToEn:
        return l.rts;
    case Wiring::DtrToEn:
        return l.dtr;
    case Wiring::None:
        break;
    }
    return false;
}

ControlLines runningLines(Wiring w, ControlLines chosen)
{
    if (!holdsInReset(w, chosen))
        return chosen;
    switch (w) {
    case Wiring::AutoReset:
        return {false, false};
    case Wiring::RtsToEn:
        return {chosen.dtr, false};
    case Wiring::DtrToEn:
        return {false, chosen.rts};
    case Wiring::None:
        break;
    }
    return chosen;
}

QList<LineStep> resetSequence(Wiring w, ControlLines chosen)
{
    const ControlLines end = runningLines(w, chosen);
    switch (w) {
    case Wiring::AutoReset:
        // EN low, then both released while the chip reads its boot pins, then the choice.
        return normalized({{false, true, kResetPulseMs}, {false, false, kBootLatchMs}, {end.dtr, end.rts, 0}});
    case Wiring::RtsToEn:
        // The other line is not wired: it goes to its chosen level with the first step.
        return normalized({{end.dtr, true, kResetPulseMs}, {end.dtr, end.rts, 0}});
    case Wiring::DtrToEn:
        return normalized({{true, end.rts, kResetPulseMs}, {end.dtr, end.rts, 0}});
    case Wiring::None:
        break;
    }
    return {};
}

QList<LineStep> downloadSequence(Wiring w, ControlLines chosen)
{
    if (w != Wiring::AutoReset)
        return {};  // only the two-line circuit reaches GPIO0
    const ControlLines end = runningLines(w, chosen);
    // EN low; EN rises while GPIO0 is low and stays low while the chip reads it; the choice,
    // which cannot reset the chip again (runningLines).
    return normalized({{false, true, kBootResetMs}, {true, false, kBootSelectMs}, {end.dtr, end.rts, 0}});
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
