/*
 * Keeps the user's DTR and RTS choice, the levels last set and the modem lines in step with the
 * port. The setters apply a choice at once while the port is open and no sequence plays.
 * openChanged squares the choice with what the open did and starts the modem poll. start and
 * sendBreak hand timed steps to the player or to schedule_. A close stops the player and bumps
 * breakGeneration_, so timers still pending do nothing when they fire.
 */
#include "linectl/line_control.h"

#include <utility>

namespace wn {

// player_ forwards to schedule_, which is declared and so built before it; the default timer's
// context is this, so a timer still pending when the object is destroyed never fires.
LineControl::LineControl(ISerialPort& port, IPortOwner& owner, Schedule schedule, QObject* parent)
    : QObject(parent), port_(port),
      schedule_(schedule ? std::move(schedule) : Schedule([this](int ms, std::function<void()> fn) {
          QTimer::singleShot(ms, Qt::PreciseTimer, this, std::move(fn));
      })),
      player_([this](int ms, std::function<void()> fn) { schedule_(ms, std::move(fn)); },
              [this](const LineStep& s) { apply(s.lines()); })
{
    modemPoll_.setParent(this);  // found by name; the member goes before the parent looks
    modemPoll_.setObjectName(QStringLiteral("modemPoll"));
    modemPoll_.setInterval(kModemPollMs);
    connect(&modemPoll_, &QTimer::timeout, this, &LineControl::poll);
    connect(&owner, &IPortOwner::openChanged, this, &LineControl::openChanged);
    if (port_.isOpen())
        openChanged(true);
}

ControlLines LineControl::chosen() const
{
    // An unchosen line reads as its present level: dtr_ false, rts_ unset and levels_.rts true
    // give {false, true}.
    return {dtr_.value_or(levels_.dtr), rts_.value_or(levels_.rts)};
}

std::optional<ControlLines> LineControl::linesAtOpen() const
{
    // Nothing means the open leaves both lines alone.
    if (keepAtOpen_ || (!dtr_ && !rts_))
        return std::nullopt;
    return chosen();
}

void LineControl::setDtr(std::optional<bool> on)
{
    // Example: rts_ unset and levels_.rts true; setDtr(false) fixes rts_ at true, so both lines
    // are then chosen.
    if (on && !rts_)
        rts_ = levels_.rts;
    dtr_ = on;
    // So a sequence playing now ends in this choice, not in its last step.
    choseWhilePlaying_ = player_.playing();
    // Clearing DTR clears RTS too; a level set while a sequence plays waits for the sequence's
    // end.
    if (!on)
        rts_.reset();  // both or neither
    else if (port_.isOpen() && !player_.playing())
        apply(chosen());
    emit linesChanged();
    emit choiceChanged();
    emit openLinesChanged();
    if (on)
        emit levelChosen(true, *on);
}

void LineControl::setRts(std::optional<bool> on)
{
    if (on && !dtr_)
        dtr_ = levels_.dtr;
    rts_ = on;
    choseWhilePlaying_ = player_.playing();
    if (!on)
        dtr_.reset();
    else if (port_.isOpen() && !player_.playing())
        apply(chosen());
    emit linesChanged();
    emit choiceChanged();
    emit openLinesChanged();
    if (on)
        emit levelChosen(false, *on);
}

void LineControl::setKeepLinesAtOpen(bool keep)
{
    keepAtOpen_ = keep;
    emit openLinesChanged();
}

void LineControl::setWiring(Wiring w)
{
    wiring_ = w;
    emit linesChanged();
}

void LineControl::openChanged(bool open)
{
    if (open) {
        // The open set the chosen lines in its first step (unless told to leave them); the
        // levels shown are read back where the port can tell.
        const std::optional<ControlLines> now = port_.controlLines();
        const std::optional<ControlLines> want = linesAtOpen();
        // Applied again when the port cannot read its lines back or reads other levels; RTS is not
        // compared under flow control, since apply would keep it anyway.
        if (want && (!now || now->dtr != want->dtr || (!rtsByFlow_ && now->rts != want->rts)))
            apply(*want);  // a port that could not set them as it opened
        else
            levels_ = now.value_or(want.value_or(kSystemLines));
        // With keepAtOpen_, an earlier choice is replaced by the levels the open left.
        if (keepAtOpen_ && (dtr_ || rts_)) {
            // Left as they were: what they are is what the menu shows and a sequence returns to.
            dtr_ = levels_.dtr;
            rts_ = levels_.rts;
        }
        emit linesChanged();
        poll();
        portReportsLines_ = modem_.known;
        if (portReportsLines_ && watched_)
            modemPoll_.start();
        return;
    }
    modemPoll_.stop();
    portReportsLines_ = false;
    // Whatever was playing ends with the line; the timers that remain find nothing to do.
    const bool wasBusy = busy();
    player_.stop();
    breakOn_ = false;
    // A pending break timer now returns without touching the closed port.
    ++breakGeneration_;
    if (wasBusy)
        emit busyChanged(false);
    if (modem_ != ModemLines{}) {
        modem_ = {};
        emit modemLinesChanged(modem_);
    }
}

void LineControl::apply(ControlLines lines)
{
    if (!port_.isOpen())
        return;
    // Under flow control RTS is written back at its last known level, so the write does not change
    // it.
    if (rtsByFlow_)
        lines.rts = levels_.rts;
    port_.setControlLines(lines);
    levels_ = lines;
}

bool LineControl::wiringCan(Action action) const
{
    switch (action) {
    case Action::Reset:
        return wiring_ != Wiring::None;
    case Action::Download:
        return wiring_ == Wiring::AutoReset;
    case Action::Break:
        return true;
    }
    return false;
}

QString LineControl::refusal(Action action) const
{
    // Checked in order, so the first reason that holds is the one returned; a break needs only an
    // open, idle port.
    if (!port_.isOpen())
        return QStringLiteral("串口没有打开：请先打开串口。");
    if (busy())
        return QStringLiteral("上一个控制线操作还没有结束。");
    if (action == Action::Break)
        return {};
    if (wiring_ == Wiring::None)
        return QStringLiteral("接法选的是“无”：DTR 和 RTS 没有接到模块，不能复位模块或进入下载模式。");
    if (action == Action::Download && wiring_ != Wiring::AutoReset)
        return QStringLiteral("这种接法只有一根控制线接到 EN，没有线接到 GPIO0：不能进入下载模式。");
    if (rtsByFlow_ && wiring_ != Wiring::DtrToEn)
        return QStringLiteral("硬件流控（RTS/CTS）下 RTS 由串口自己控制：请先把流控改为“无”。");
    // A port that cannot report its control lines is taken as having none.
    if (!port_.controlLines())
        return QStringLiteral("这个端口没有 DTR/RTS 控制线（例如伪终端），不能复位模块或进入下载模式。");
    return {};
}

bool LineControl::start(Action action, const QList<LineStep>& steps)
{
    // Empty steps are refused too; downloadSequence gives none for other wirings.
    if (!refusal(action).isEmpty() || steps.isEmpty())
        return false;
    choseWhilePlaying_ = false;
    player_.play(steps, [this, end = steps.last().lines()] {
        // The sequence ends in the chosen states (or, where those held the module in reset,
        // with the reset let go): that is the choice now, both lines. A choice made while it
        // played comes after it.
        if (std::exchange(choseWhilePlaying_, false) && (dtr_ || rts_)) {
            apply(chosen());
        } else {
            dtr_ = end.dtr;
            rts_ = end.rts;
        }
        emit linesChanged();
        emit choiceChanged();
        emit openLinesChanged();
        emit busyChanged(false);
    });
    // A sequence that finished inside play() (one step, no hold) has already sent
    // busyChanged(false).
    if (player_.playing())
        emit busyChanged(true);
    emit actionStarted(action);
    return true;
}

bool LineControl::resetModule()
{
    return start(Action::Reset, resetSequence(wiring_, chosen()));
}

bool LineControl::enterDownloadMode()
{
    return start(Action::Download, downloadSequence(wiring_, chosen()));
}

bool LineControl::sendBreak()
{
    if (!refusal(Action::Break).isEmpty())
        return false;
    breakOn_ = true;
    port_.setBreakEnabled(true);
    emit busyChanged(true);
    schedule_(kBreakMs, [this, generation = ++breakGeneration_] {
        if (generation != breakGeneration_)
            return;
        breakOn_ = false;
        port_.setBreakEnabled(false);
        emit busyChanged(false);
    });
    emit actionStarted(Action::Break);
    return true;
}

void LineControl::setWatched(bool watched)
{
    if (watched == watched_)
        return;
    watched_ = watched;
    if (!watched_) {
        modemPoll_.stop();
        return;
    }
    // Polling restarts only where the port reported its modem lines when it opened.
    if (port_.isOpen() && portReportsLines_) {
        poll();
        modemPoll_.start();
    }
}

void LineControl::poll()
{
    // A closed port reads as unknown; only a change is signalled.
    const ModemLines now = port_.isOpen() ? port_.modemLines() : ModemLines{};
    if (now == modem_)
        return;
    modem_ = now;
    emit modemLinesChanged(modem_);
}

}  // namespace wn
