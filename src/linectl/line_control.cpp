#include "linectl/line_control.h"

namespace wn {

LineControl::LineControl(ISerialPort& port, IPortOwner& owner, Schedule schedule, QObject* parent)
    : QObject(parent), port_(port),
      schedule_(schedule ? std::move(schedule) : Schedule([this](int ms, std::function<void()> fn) {
          QTimer::singleShot(ms, Qt::PreciseTimer, this, std::move(fn));
      })),
      player_([this](int ms, std::function<void()> fn) { schedule_(ms, std::move(fn)); },
              [this](const LineStep& s) { apply(s); })
{
    modemPoll_.setParent(this);  // found by name; the member goes before the parent looks
    modemPoll_.setObjectName(QStringLiteral("modemPoll"));
    modemPoll_.setInterval(kModemPollMs);
    connect(&modemPoll_, &QTimer::timeout, this, &LineControl::poll);
    connect(&owner, &IPortOwner::openChanged, this, &LineControl::openChanged);
    if (port_.isOpen())
        openChanged(true);
}

void LineControl::setDtr(std::optional<bool> on)
{
    dtr_ = on;
    if (dtr_ && port_.isOpen() && !player_.playing())
        port_.setDataTerminalReady(*dtr_);
    emit linesChanged();
}

void LineControl::setRts(std::optional<bool> on)
{
    rts_ = on;
    if (rts_ && !rtsByFlow_ && port_.isOpen() && !player_.playing())
        port_.setRequestToSend(*rts_);
    emit linesChanged();
}

void LineControl::openChanged(bool open)
{
    if (open) {
        applyChoice();
        poll();
        modemPoll_.start();
        return;
    }
    modemPoll_.stop();
    // Whatever was playing ends with the line; the timers that remain find nothing to do.
    const bool wasBusy = busy();
    player_.stop();
    breakOn_ = false;
    ++breakGeneration_;
    if (wasBusy)
        emit busyChanged(false);
    if (modem_ != ModemLines{}) {
        modem_ = {};
        emit modemLinesChanged(modem_);
    }
}

void LineControl::applyChoice()
{
    if (dtr_)
        port_.setDataTerminalReady(*dtr_);
    if (rts_ && !rtsByFlow_)
        port_.setRequestToSend(*rts_);
}

void LineControl::apply(const LineStep& s)
{
    if (!port_.isOpen())
        return;
    if (s.dtr)
        port_.setDataTerminalReady(*s.dtr);
    if (s.rts)
        port_.setRequestToSend(*s.rts);
}

QString LineControl::refusal(bool needsRts) const
{
    if (!port_.isOpen())
        return QStringLiteral("串口没有打开：请先打开串口。");
    if (busy())
        return QStringLiteral("上一个控制线操作还没有结束。");
    if (needsRts && rtsByFlow_)
        return QStringLiteral("硬件流控（RTS/CTS）下 RTS 由串口自己控制：请先把流控改为“无”。");
    return {};
}

bool LineControl::start(const QList<LineStep>& steps)
{
    if (!refusal(true).isEmpty())
        return false;
    player_.play(steps, [this, steps] {
        // The lines stay where the sequence left them: that is now the choice shown.
        for (const LineStep& s : steps) {
            if (s.dtr)
                dtr_ = s.dtr;
            if (s.rts)
                rts_ = s.rts;
        }
        emit linesChanged();
        emit busyChanged(false);
    });
    if (player_.playing())
        emit busyChanged(true);
    return true;
}

bool LineControl::resetModule()
{
    return start(resetPulse());
}

bool LineControl::enterDownloadMode()
{
    return start(downloadModeSequence());
}

bool LineControl::sendBreak()
{
    if (!refusal(false).isEmpty())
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
    return true;
}

void LineControl::poll()
{
    const ModemLines now = port_.isOpen() ? port_.modemLines() : ModemLines{};
    if (now == modem_)
        return;
    modem_ = now;
    emit modemLinesChanged(modem_);
}

}  // namespace wn
