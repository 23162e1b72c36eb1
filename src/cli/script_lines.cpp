#include "cli/script_lines.h"

#include "linectl/line_control.h"
#include "platform/port_owner.h"

namespace wn {

PortScriptLines::PortScriptLines(LineControl& lines, ISerialPort& port, IPortOwner& owner, CurrentSettings settings,
                                 QObject* parent)
    : ScriptLineControl(parent), lines_(lines), port_(port), owner_(owner), settings_(std::move(settings))
{
    // An open or close by the owner starts from its own settings again.
    connect(&owner_, &IPortOwner::openChanged, this, [this] { reopened_.reset(); });
}

void PortScriptLines::applyChosenLevels()
{
    lines_.setDtr(lines_.dtr());
    if (!lines_.rtsDrivenByFlow())
        lines_.setRts(lines_.rts());
}

bool PortScriptLines::busy() const
{
    return lines_.busy();
}

bool PortScriptLines::control(LineAction action, int value, QString* why)
{
    if (!port_.isOpen()) {
        *why = QStringLiteral("串口尚未连接");
        return false;
    }
    switch (action) {
    case LineAction::Dtr:
        lines_.setDtr(value != 0);
        return true;
    case LineAction::Rts:
        if (lines_.rtsDrivenByFlow()) {
            *why = QStringLiteral("RTS 由硬件流控（RTS/CTS）驱动，不能由脚本设定");
            return false;
        }
        lines_.setRts(value != 0);
        return true;
    case LineAction::Reset:
    case LineAction::Download: {
        const bool started = action == LineAction::Reset ? lines_.resetModule() : lines_.enterDownloadMode();
        if (!started)
            *why = lines_.refusal(true);
        return started;
    }
    case LineAction::Baud:
        return reopen(value, why);
    }
    return false;
}

bool PortScriptLines::reopen(int baud, QString* why)
{
    QString name;
    LineSettings settings;
    if (!settings_ || !settings_(&name, &settings)) {
        *why = QStringLiteral("不知道串口的设置，无法改变波特率");
        return false;
    }
    if (reopened_)
        settings = *reopened_;
    LineSettings wanted = settings;
    wanted.baud = baud;
    const QString problem = port_.settingsProblem(name, wanted);
    if (!problem.isEmpty()) {
        *why = problem;
        return false;
    }
    // Closed and opened at once, without telling the port's owner: for the console and the
    // logs the port stays open; a rate the device refuses falls back to the old one.
    port_.close();
    if (!port_.open(name, wanted)) {
        *why = QStringLiteral("无法以 %1 波特打开串口 %2：%3").arg(baud).arg(name, port_.openFailureReason());
        if (port_.open(name, settings))
            applyChosenLevels();
        else
            emit owner_.openChanged(false);  // lost: the owner and the run hear of it
        return false;
    }
    reopened_ = wanted;
    applyChosenLevels();
    return true;
}

}  // namespace wn
