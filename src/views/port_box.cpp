/*
 * Extends the form's port box (Combo1, the names shown) and its hidden twin Combo7 (the port names
 * an open uses), which are kept at the same index. The device watcher drives refreshPortList,
 * which rebuilds both lists from the enumerator and keeps whatever the user is typing. portTyped_
 * records whether the box's text was typed or picked from the list, and both the rebuild and save
 * read it. A Reconnector reopens the port after a failure while the option is checked, and each
 * successful open moves its rate to the front of the recent list.
 */
#include "views/port_box.h"
#include "form/names.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "console/console.h"
#include "form/form.h"
#include "platform/dialogs.h"
#include "platform/latency_timer.h"
#include "platform/port_enumerator.h"
#include "platform/port_watcher.h"
#include "serial/port_control.h"
#include "serial/reconnect.h"
#include "session/setting_keys.h"
#include "session/settings.h"
#include "widgets/context_menu.h"

namespace wn {

PortBox::PortBox(const SessionContext& context, QObject* parent) : QObject(parent), context_(context)
{
    setObjectName(QStringLiteral("PortBox"));
    autoReconnect_ = new QAction(QStringLiteral("断开后自动重连"), this);
    autoReconnect_->setObjectName(QStringLiteral("AutoReconnect"));
    autoReconnect_->setCheckable(true);
    // The reconnect entry comes first, and addMenuAction appends after it, so contextMenu shows
    // the entries in that order.
    menuActions_ = {autoReconnect_};

    const form::Form& f = context_.view.form;
    // restore and save pass these pairs to restoreSettings and saveSettings: baud and stop bits as
    // the combos' text, reconnect as the action's check.
    bindings_ = {
        {keys::kBaud, f.get<QComboBox>(ui::Combo2), SettingBinding::Kind::Text},
        {keys::kStopBits, f.get<QComboBox>(ui::Combo6), SettingBinding::Kind::Text},
        {keys::kAutoReconnect, autoReconnect_, SettingBinding::Kind::Flag},
    };

    wireLivePortList();
    wireReconnect();
    popUpMenuOn(f.widget(ui::Combo1), this, [this] { return contextMenu(); });
    popUpMenuOn(f.widget(ui::Combo2), this, [this] { return baudMenu(); });
    // A rate is "used" once a port opened with it.
    connect(&context_.view.portControl, &IPortOwner::openChanged, this, [this](bool open) {
        // Only an open moves a rate to the front; closing leaves the list as it is.
        if (!open)
            return;
        const QString rate = context_.view.form.get<QComboBox>(ui::Combo2)->currentText().trimmed();
        // removeAll followed by prepend keeps each rate once, newest first. For example, {9600,
        // 115200} opened at 115200 becomes {115200, 9600}. A sixth distinct rate pushes the oldest
        // out, because the loop trims the list to kRecentBauds (5).
        recentBauds_.removeAll(rate);
        recentBauds_.prepend(rate);
        while (recentBauds_.size() > kRecentBauds)
            recentBauds_.removeLast();
    });
}

// Built once on first call, and every caller shares the same list by reference.
const QStringList& PortBox::commonBauds()
{
    // 74,880: the boot ROM's banner. The rest: what common USB adapters reach beyond the form's
    // list (which ends at 921,600), up to 4,000,000.
    static const QStringList rates{QStringLiteral("74880"),   QStringLiteral("250000"),  QStringLiteral("500000"),
                                   QStringLiteral("1000000"), QStringLiteral("1500000"), QStringLiteral("2000000"),
                                   QStringLiteral("3000000"), QStringLiteral("4000000")};
    return rates;
}

QMenu* PortBox::baudMenu() const
{
    auto* combo2 = context_.view.form.get<QComboBox>(ui::Combo2);
    QMenu* menu = standardMenu(combo2);
    // With no standard menu from standardMenu there is no menu at all, and the caller gets null.
    if (!menu)
        return nullptr;
    // Each entry is checked when its rate equals the box's trimmed text. A rate found in both
    // sections appears twice, checked in both. Common entries are named "Baud" plus the rate;
    // recent entries are named "RecentBaud" plus their index.
    auto add = [menu, combo2](const QString& rate, const QString& caption, const QString& name) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setChecked(combo2->currentText().trimmed() == rate);
        // Typed into the box, as the user would: it takes effect at the next open.
        connect(a, &QAction::triggered, combo2, [combo2, rate] { combo2->setEditText(rate); });
    };
    menu->addSection(QStringLiteral("常用波特率"));
    for (const QString& rate : commonBauds())
        add(rate, rate == QLatin1String("74880") ? QStringLiteral("74880（模块启动信息）") : rate,
            QStringLiteral("Baud") + rate);
    // The recent section is left out while no rate has opened a port yet.
    if (!recentBauds_.isEmpty()) {
        menu->addSection(QStringLiteral("最近使用"));
        for (int i = 0; i < recentBauds_.size(); ++i)
            add(recentBauds_[i], recentBauds_[i], QStringLiteral("RecentBaud%1").arg(i));
    }
    return menu;
}

// The order is the edit line's entries, a separator, menuActions_, the latency submenu when the
// port reports one, then other views' entries.
QMenu* PortBox::contextMenu() const
{
    QMenu* menu = standardMenu(context_.view.form.widget(ui::Combo1));
    if (!menu)
        return nullptr;
    menu->addSeparator();
    menu->addActions(menuActions_);
    addLatencyEntries(menu);
    addOtherViewsEntries(menu, context_.view.form.widget(ui::Combo1));
    return menu;
}

void PortBox::addLatencyEntries(QMenu* menu) const
{
    // An FTDI adapter holds a few received bytes up to its latency timer before it hands them
    // on: shown, and offered at 1 ms (quick answers) and the 16 ms default.
    const std::optional<QString> port = portToOpen(portTextForOpen());
    // There is no submenu when the box's text gives no port to open, or when readLatencyTimer
    // returns no value for that port.
    if (!port)
        return;
    const std::optional<int> ms = readLatencyTimer(*port);
    if (!ms)
        return;
    QMenu* sub = menu->addMenu(QStringLiteral("FTDI 延迟计时器：%1 ms").arg(*ms));
    sub->menuAction()->setObjectName(QStringLiteral("LatencyTimer"));
    // There are two entries, each checked when the timer already holds its value.
    for (const int value : {kFastLatencyMs, kDefaultLatencyMs}) {
        QAction* a = sub->addAction(value == kFastLatencyMs ? QStringLiteral("设为 1 ms（命令与应答更快）")
                                                            : QStringLiteral("设为 16 ms（默认）"));
        a->setObjectName(QStringLiteral("LatencyTimer%1").arg(value));
        a->setCheckable(true);
        a->setChecked(*ms == value);
        IDialogs* dialogs = &context_.view.dialogs;
        // The device name is copied into the slot, so the write goes to the port the menu was
        // built for even if the box changes meanwhile. A failed write shows its reason in a
        // message box.
        connect(a, &QAction::triggered, this, [device = *port, value, dialogs] {
            QString why;
            if (!writeLatencyTimer(device, value, &why))
                dialogs->message(why, boxes::portClosedTitle(), IDialogs::Icon::Exclamation);
        });
    }
}

void PortBox::wireLivePortList()
{
    const form::Form& f = context_.view.form;
    auto* combo1 = f.get<QComboBox>(ui::Combo1);
    // textEdited fires only on the user's own edits, so setEditText calls do not mark the text as
    // typed. Picking an item, or clicking Command28, makes the list's choice count again.
    connect(combo1->lineEdit(), &QLineEdit::textEdited, this, [this] { portTyped_ = true; });
    connect(combo1, &QComboBox::activated, this, [this] { portTyped_ = false; });
    connect(f.get<QPushButton>(ui::Command28), &QPushButton::clicked, this, [this] { portTyped_ = false; });
    // Without a watcher, the lists change only when refreshPortList is called directly.
    if (IPortWatcher* watcher = context_.portWatcher)
        connect(watcher, &IPortWatcher::devicesChanged, this, &PortBox::refreshPortList);
}

PortListState PortBox::portListState() const
{
    auto* combo1 = context_.view.form.get<QComboBox>(ui::Combo1);
    auto* combo7 = context_.view.form.get<QComboBox>(ui::Combo7);
    // A snapshot of both combos: the item texts, Combo1's index and text, Combo7's text and the
    // typed flag. refreshPortList compares this snapshot with the computed one.
    PortListState now;
    for (int i = 0; i < combo1->count(); ++i)
        now.friendlyNames << combo1->itemText(i);
    for (int i = 0; i < combo7->count(); ++i)
        now.portNames << combo7->itemText(i);
    now.index = combo1->currentIndex();
    now.shownText = combo1->currentText();
    now.portText = combo7->currentText();
    now.typed = portTyped_;
    return now;
}

void PortBox::wireReconnect()
{
    PortControl& control = context_.view.portControl;
    const form::Form& f = context_.view.form;
    // While the action is checked, failures are reopened quietly and retried at kRetryMs;
    // unchecking it disables the Reconnector and makes failures loud again.
    reconnector_ = new Reconnector(context_.portWatcher, Reconnector::kRetryMs, this);
    reconnector_->setObjectName(QStringLiteral("Reconnector"));
    connect(autoReconnect_, &QAction::toggled, reconnector_, &Reconnector::setEnabled);
    // Reconnecting by itself, a failure shows no box to click away: the status bar says it.
    connect(autoReconnect_, &QAction::toggled, &control, &PortControl::setQuietFailures);
    connect(reconnector_, &Reconnector::reconnected, this, [this] {
        if (context_.view.console.timeStamps())
            context_.view.console.appendNote(QStringLiteral("[串口已重新连接]"));
    });
    // portFailed gets a callback rather than a result, so the Reconnector can call reopenQuietly
    // again on each retry.
    connect(&control, &PortControl::failedWhileOpen, reconnector_,
            [this, &control] { reconnector_->portFailed([&control] { return control.reopenQuietly(); }); });
    // The user's own click on the open/close button ends the waiting (its handler ran first).
    connect(f.get<QPushButton>(ui::Command1), &QPushButton::clicked, reconnector_, &Reconnector::cancel);
    // One line in the status bar's second panel while waiting.
    auto* panel = f.get<QLabel>(ui::StatusBar1_2);
    connect(reconnector_, &Reconnector::waitingChanged, this, [this, panel, &control](bool waiting) {
        // With time stamps on, the log tells when the line went (and, above, when it came back).
        if (waiting && context_.view.console.timeStamps())
            context_.view.console.appendNote(QStringLiteral("[串口已断开，等待重连]"));
        if (!panel)
            return;
        if (waiting) {
            // The panel's text is saved when waiting starts and put back when it ends, replacing
            // anything written to the panel in between.
            statusText_ = panel->text();
            panel->setText(QStringLiteral("串口 ") + control.lastRequest().shownName
                           + QStringLiteral(" 已断开，等待设备重新接入后自动重连…"));
        } else {
            panel->setText(statusText_);
        }
    });
}

void PortBox::setTypedPort(const QString& text)
{
    // setEditText does not emit textEdited, so the typed flag is set here by hand.
    context_.view.form.get<QComboBox>(ui::Combo1)->setEditText(text);
    portTyped_ = true;
}

void PortBox::refreshPortList()
{
    auto* combo1 = context_.view.form.get<QComboBox>(ui::Combo1);
    auto* combo7 = context_.view.form.get<QComboBox>(ui::Combo7);
    const PortListState now = portListState();
    // Qualified with wn:: to call the free function; unqualified, the name would resolve to this
    // member.
    const PortListUpdate update = wn::refreshPortList(now, context_.enumerator.devices());
    if (context_.portReport)
        context_.portReport(update.report);
    // With nothing changed, the lists are not rebuilt, so the typed text and caret are left
    // untouched.
    if (update.state == now)
        return;
    const PortListState& s = update.state;
    // Rebuilding the items would drop a text the user is typing: keep the caret where it is.
    const int caret = combo1->lineEdit()->cursorPosition();
    combo1->clear();
    combo7->clear();
    combo1->addItems(s.friendlyNames);
    combo7->addItems(s.portNames);
    // The index is set before the texts, because selecting an item in an editable combo replaces
    // its edit text with that item's text.
    combo1->setCurrentIndex(s.index);
    combo7->setCurrentIndex(s.index);
    combo1->setEditText(s.shownText);
    combo7->setEditText(s.portText);
    if (s.typed)
        combo1->lineEdit()->setCursorPosition(caret);
}

void PortBox::restore(const RememberedSettings& r)
{
    restoreSettings(r, bindings_);
    // The recent rates are replaced only when the settings hold such a list; otherwise the current
    // list stays.
    if (auto rates = r.list(keys::kRecentBauds, kRecentBauds))
        recentBauds_ = *rates;
}

void PortBox::restorePortChoice(const RememberedSettings& r)
{
    const auto name = r.text(keys::kPortName);
    if (!name || name->isEmpty())
        return;
    auto* combo1 = context_.view.form.get<QComboBox>(ui::Combo1);
    auto* combo7 = context_.view.form.get<QComboBox>(ui::Combo7);
    // The saved name is matched exactly and case-sensitively against Combo7's port names, and both
    // combos move to that index. An unlisted name that was not saved as typed is dropped.
    const int at = combo7->findText(*name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) {
        combo1->setCurrentIndex(at);
        combo7->setCurrentIndex(at);
    } else if (r.flag(keys::kPortTyped).value_or(false)) {
        // A path the user typed last time, shown as typed again.
        combo1->setEditText(*name);
        portTyped_ = true;
    }
}

void PortBox::save(RememberedSettings& r) const
{
    const PortListState ports = portListState();
    const QString port = portForOpen(ports);
    // A typed text that names a listed port is remembered as that port.
    const bool typed = ports.typed && !ports.portNames.contains(port);
    r.setText(keys::kPortName, port);
    r.setFlag(keys::kPortTyped, typed);
    saveSettings(r, bindings_);
    r.setList(keys::kRecentBauds, recentBauds_);
}

}  // namespace wn
