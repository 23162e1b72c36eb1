/*
 * Builds the serial frame's line-control menu, the send box's extra menu (text line end, Enter
 * sends) and the four modem-line indicators in the status bar, and ties them to a LineControl that
 * drives DTR/RTS, the reset, download and break sequences, and the modem-line readings. The
 * constructor builds all three, restores the remembered choices, and only then connects the
 * LineControl's signals. From then on each change of the port or the lines comes back through
 * refreshActions, which re-reads the lines and resets the checks, enabled states and tooltips.
 * Choices go to the settings store through remember(), which writes nothing while restore() runs.
 * The line format is handed to the port owner for the next open, and an event filter on the send
 * box turns Enter into a click on the send button.
 */
#include "views/line_control_view.h"
#include "form/names.h"

#include "platform/window_watch.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <optional>
#include <utility>

#include "console/console.h"
#include "form/form.h"
#include "linectl/line_control.h"
#include "platform/dialogs.h"
#include "serial/port_control.h"
#include "session/setting_keys.h"
#include "session/settings.h"

namespace wn {

namespace {

// One entry of an exclusive choice menu: `key` becomes the action's data, so keyOf() returns it,
// check() matches it, and the settings store holds it.
struct Choice {
    const char* key;  // remembered as
    const char* caption;  // in the menu
    const char* name;  // objectName
};
// The first entry of each table is checked when its menu is built, so it is the default: 8 data
// bits, no parity, no flow control, the auto-reset wiring and no line end.
const Choice kDataBitChoices[] = {
    {"8", "8", "DataBits8"}, {"7", "7", "DataBits7"}, {"6", "6", "DataBits6"}, {"5", "5", "DataBits5"}};
const Choice kParityChoices[] = {{"none", "无", "ParityNone"},
                                 {"odd", "奇校验", "ParityOdd"},
                                 {"even", "偶校验", "ParityEven"},
                                 {"mark", "Mark", "ParityMark"},
                                 {"space", "Space", "ParitySpace"}};
const Choice kFlowChoices[] = {{"none", "无", "FlowNone"},
                               {"rtscts", "RTS/CTS（硬件）", "FlowRtsCts"},
                               {"xonxoff", "XON/XOFF（软件）", "FlowXonXoff"}};
const Choice kWiringChoices[] = {{"autoReset", "双三极管自动复位电路（常见）", "WiringAutoReset"},
                                 {"rtsToEn", "只有 RTS 接 EN（经反相）", "WiringRtsToEn"},
                                 {"dtrToEn", "只有 DTR 接 EN（经反相）", "WiringDtrToEn"},
                                 {"none", "无（控制线未接到模块）", "WiringNone"}};
const Choice kLineEndChoices[] = {{"none", "无", "LineEndNone"},
                                  {"cr", "CR", "LineEndCr"},
                                  {"lf", "LF", "LineEndLf"},
                                  {"crlf", "CR LF", "LineEndCrLf"}};

// Returns the checked action's key, or an empty string when no action in the group is checked.
QString keyOf(QActionGroup* g)
{
    return g->checkedAction() ? g->checkedAction()->data().toString() : QString();
}

// A submenu of exclusive choices, the first one checked.
template <std::size_t N>
QActionGroup* addChoiceMenu(QMenu* parent, const QString& title, const char* name, const Choice (&choices)[N],
                            QObject* owner)
{
    QMenu* sub = parent->addMenu(title);
    sub->setObjectName(QString::fromLatin1(name));
    // The group belongs to `owner`, not to the submenu, and keeps its actions mutually exclusive.
    auto* g = new QActionGroup(owner);
    g->setExclusive(true);
    for (const Choice& c : choices) {
        QAction* a = sub->addAction(QString::fromUtf8(c.caption));
        a->setObjectName(QString::fromLatin1(c.name));
        a->setData(QString::fromLatin1(c.key));
        a->setCheckable(true);
        g->addAction(a);
    }
    // Checking the first action here means keyOf() has a key to return before any setting is
    // restored.
    g->actions().first()->setChecked(true);
    return g;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// A line's remembered level: "on", "off", or empty for the system's.
QString lineText(std::optional<bool> level)
{
    return level ? onOff(*level) : QString();
}

// Checks the action whose key matches. A key that matches none leaves the current check unchanged,
// so an unknown stored value keeps the default.
void check(QActionGroup* g, const QString& key)
{
    for (QAction* a : g->actions())
        if (a->data().toString() == key)
            a->setChecked(true);
}

}  // namespace

// Gives the characters added after a text send; "none" and any unknown key give an empty string.
// For example, "crlf" gives "\r\n".
QString LineControlView::lineEndBytes(const QString& key)
{
    if (key == QLatin1String("cr"))
        return QStringLiteral("\r");
    if (key == QLatin1String("lf"))
        return QStringLiteral("\n");
    if (key == QLatin1String("crlf"))
        return QStringLiteral("\r\n");
    return {};
}

LineControlView::LineControlView(const ViewContext& context, ISerialPort& port)
    : QObject(&context.owner), context_(context), port_(port)
{
    setObjectName(QStringLiteral("LineControlView"));
    // This view is the LineControl's parent, so the control lives exactly as long as the view.
    control_ = new LineControl(port, context.portControl, {}, this);
    control_->setObjectName(QStringLiteral("LineControl"));
    buildMenu();
    buildSendBoxMenu();
    buildIndicators();
    // restore() runs before the signal connections below, so the setDtr/setRts calls it makes do
    // not trigger the choiceChanged handler. The handler would otherwise write the values straight
    // back to the store.
    restore();
    connect(&context.portControl, &IPortOwner::openChanged, this, &LineControlView::refreshActions);
    connect(control_, &LineControl::busyChanged, this, &LineControlView::refreshActions);
    connect(control_, &LineControl::linesChanged, this, &LineControlView::refreshActions);
    connect(control_, &LineControl::modemLinesChanged, this, &LineControlView::showModemLines);
    // The indicators are kept fresh only while the window shows them.
    if (auto* window = qobject_cast<QWidget*>(&context.owner)) {
        WindowWatch& watch = WindowWatch::of(*window);
        // The indicators are polled only while the window is shown; each window change passes the
        // new state to setWatched.
        connect(&watch, &WindowWatch::changed, control_,
                [this, watch = &watch] { control_->setWatched(watch->shown()); });
    }
    // Both lines remembered exactly as chosen (or neither), and handed to the next open.
    connect(control_, &LineControl::choiceChanged, this, [this] {
        remember(keys::kDtr, lineText(control_->dtr()));
        remember(keys::kRts, lineText(control_->rts()));
    });
    connect(control_, &LineControl::openLinesChanged, this,
            [this] { context_.portControl.setLinesAtOpen(control_->linesAtOpen()); });
    // Hands over the open-time lines once now, because any openLinesChanged emitted during
    // restore() came before the connection above existed.
    context_.portControl.setLinesAtOpen(control_->linesAtOpen());
    refreshActions();
}

void LineControlView::buildMenu()
{
    // The menu is a child of the serial frame widget, which also shows it on a right click
    // (connected below).
    QWidget* frame = context_.form.widget(ui::Frame3);
    menu_ = new QMenu(frame);
    menu_->setObjectName(QStringLiteral("LineControlMenu"));
    auto add = [this](QMenu* m, const char* name, const QString& text) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    dtr_ = add(menu_, "LineDtr", QStringLiteral("DTR"));
    rts_ = add(menu_, "LineRts", QStringLiteral("RTS"));
    dtr_->setCheckable(true);
    rts_->setCheckable(true);
    dtr_->setToolTip(QStringLiteral("数据终端就绪：勾选为有效，打开串口时和打开期间立即生效"));
    rts_->setToolTip(QStringLiteral("请求发送：勾选为有效，打开串口时和打开期间立即生效"));
    // `triggered` only: the checks also follow the lines a sequence or an open left.
    connect(dtr_, &QAction::triggered, this, [this](bool on) { control_->setDtr(on); });
    connect(rts_, &QAction::triggered, this, [this](bool on) { control_->setRts(on); });
    // Unlike DTR and RTS, this check is remembered right here, in its own triggered handler.
    keepLines_ = add(menu_, "KeepLinesAtOpen", QStringLiteral("打开串口时不改变 DTR/RTS"));
    keepLines_->setCheckable(true);
    keepLines_->setToolTip(QStringLiteral("打开串口时不设置 DTR 和 RTS，保持系统打开端口后的状态"));
    connect(keepLines_, &QAction::triggered, this, [this](bool on) {
        control_->setKeepLinesAtOpen(on);
        remember(keys::kKeepLinesAtOpen, onOff(on));
    });
    menu_->addSeparator();
    reset_ = add(menu_, "ResetModule", QStringLiteral("复位模块"));
    download_ = add(menu_, "EnterDownloadMode", QStringLiteral("进入下载模式"));
    break_ = add(menu_, "SendBreak", QStringLiteral("发送中断信号"));
    // The break length shown in the tooltip is the same constant the sequence uses, so the two
    // cannot drift apart.
    break_->setToolTip(QStringLiteral("在线路上发送 %1 毫秒的中断信号").arg(kBreakMs));
    connect(reset_, &QAction::triggered, this,
            [this] { runOrTell(control_->resetModule(), LineControl::Action::Reset); });
    connect(download_, &QAction::triggered, this,
            [this] { runOrTell(control_->enterDownloadMode(), LineControl::Action::Download); });
    connect(break_, &QAction::triggered, this,
            [this] { runOrTell(control_->sendBreak(), LineControl::Action::Break); });

    wiring_ = addChoiceMenu(menu_, QStringLiteral("模块板接法"), "WiringMenu", kWiringChoices, this);
    connect(wiring_, &QActionGroup::triggered, this, [this] {
        remember(keys::kWiring, keyOf(wiring_));
        // A key that does not parse falls back to the auto-reset wiring, which is also the first
        // entry in the menu.
        control_->setWiring(wiringFromKey(keyOf(wiring_)).value_or(Wiring::AutoReset));
    });

    menu_->addSeparator();
    QMenu* format = menu_->addMenu(QStringLiteral("线路格式"));
    format->setObjectName(QStringLiteral("LineFormatMenu"));
    dataBits_ = addChoiceMenu(format, QStringLiteral("数据位"), "DataBitsMenu", kDataBitChoices, this);
    parity_ = addChoiceMenu(format, QStringLiteral("校验"), "ParityMenu", kParityChoices, this);
    flow_ = addChoiceMenu(format, QStringLiteral("流控"), "FlowMenu", kFlowChoices, this);
    // The lambda captures `g` and `key` with init-captures because structured bindings cannot be
    // captured directly before C++20. Each format group stores its own key, then re-applies the
    // whole format.
    for (const auto& [g, key] :
         {std::pair{dataBits_, keys::kDataBits}, std::pair{parity_, keys::kParity}, std::pair{flow_, keys::kFlow}}) {
        connect(g, &QActionGroup::triggered, this, [this, g = g, key = key] {
            remember(key, keyOf(g));
            applyFormat();
        });
    }

    // The serial frame shows the menu on a right click anywhere in it (its labels pass the
    // click on); the port box adds the entries to its own menu.
    frame->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(frame, &QWidget::customContextMenuRequested, this,
            [this, frame](const QPoint& pos) { menu_->popup(frame->mapToGlobal(pos)); });
    // The port box's menu holds the same QAction objects as menu_, so a check or enabled state set
    // in one menu shows in the other.
    auto* portBox = new QMenu(frame);
    portBox->setObjectName(QStringLiteral("Combo1/more"));
    portBox->addSeparator();
    portBox->addActions(menu_->actions());
}

void LineControlView::buildSendBoxMenu()
{
    // The extra entries go into a menu named "Text23/more", owned by the send box.
    auto* box = context_.form.get<QPlainTextEdit>(ui::Text23);
    auto* more = new QMenu(box);
    more->setObjectName(QStringLiteral("Text23/more"));
    more->addSeparator();
    lineEnd_ = addChoiceMenu(more, QStringLiteral("文本发送行尾"), "LineEndMenu", kLineEndChoices, this);
    connect(lineEnd_, &QActionGroup::triggered, this, [this] {
        // The console gets the new line end at once; the store gets the key.
        context_.console.setTextLineEnd(lineEndBytes(keyOf(lineEnd_)));
        remember(keys::kLineEnd, keyOf(lineEnd_));
    });
    enterSends_ = more->addAction(QStringLiteral("回车发送"));
    enterSends_->setObjectName(QStringLiteral("EnterSends"));
    enterSends_->setCheckable(true);
    enterSends_->setToolTip(QStringLiteral("回车键按“文本发送”发送，Shift+回车换行"));
    // Uses `toggled`, so it also fires when restore() sets the check; remember() ignores that call
    // because restoring_ is set.
    connect(enterSends_, &QAction::toggled, this, [this](bool on) { remember(keys::kEnterSends, onOff(on)); });
    // Lets eventFilter() see the send box's key presses before the box handles them.
    box->installEventFilter(this);
}

void LineControlView::buildIndicators()
{
    auto* status = context_.form.get<QStatusBar>(ui::StatusBar1);
    if (!status)
        return;
    // The labels are added in the same order as the levels array in showModemLines, which pairs
    // them by index. Each objectName is "Modem" plus the line name, so mid(5) recovers the name:
    // "ModemDCD" gives "DCD".
    for (const char* line : {"CTS", "DSR", "DCD", "RI"}) {
        auto* label = new QLabel(QString::fromLatin1(line), status);
        label->setObjectName(QStringLiteral("Modem") + QString::fromLatin1(line));
        label->setAlignment(Qt::AlignCenter);
        // The width fits the widest text, "DCD ?", plus 8 pixels, so a label keeps its width
        // between the known and unknown states.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("DCD ?")) + 8);
        // Hidden until showModemLines finds the port open.
        label->hide();
        status->addPermanentWidget(label);
        context_.form.add(label);
        indicators_.append(label);
    }
}

void LineControlView::showModemLines(const ModemLines& m)
{
    const bool open = port_.isOpen();
    const bool levels[] = {m.cts, m.dsr, m.dcd, m.ri};
    for (int i = 0; i < indicators_.size(); ++i) {
        QLabel* label = indicators_[i];
        const QString name = label->objectName().mid(5);
        // Each refresh shows the indicators only while the port is open, so they disappear when it
        // closes.
        label->setVisible(open);
        // When the port does not report its modem lines, every indicator shows its name with "?"
        // in grey, and its "level" property is "unknown".
        if (!m.known) {
            label->setText(name + QStringLiteral(" ?"));
            label->setToolTip(name + QStringLiteral("：未知（这个端口不报告调制解调器状态线）"));
            label->setStyleSheet(QStringLiteral("color: gray;"));
            label->setProperty("level", QStringLiteral("unknown"));
        } else {
            label->setText(name);
            label->setToolTip(name + (levels[i] ? QStringLiteral("：有效") : QStringLiteral("：无效")));
            label->setStyleSheet(levels[i] ? QStringLiteral("color: white; background-color: rgb(0, 150, 0);")
                                           : QStringLiteral("color: gray;"));
            label->setProperty("level", levels[i] ? QStringLiteral("on") : QStringLiteral("off"));
        }
    }
}

void LineControlView::restore()
{
    // Mutes remember() while the remembered values are applied, so restoring writes nothing back
    // to the store.
    restoring_ = true;
    if (context_.settings) {
        RememberedSettings r(*context_.settings);
        auto level = [&r](const QString& key) -> std::optional<bool> {
            const auto v = r.text(key);
            if (v == QStringLiteral("on"))
                return true;
            if (v == QStringLiteral("off"))
                return false;
            return std::nullopt;
        };
        // Both lines or neither: a file that holds one (written before both were kept) has the
        // other as the menu showed it then, the system's level.
        if (const auto d = level(keys::kDtr))
            control_->setDtr(d);
        if (const auto rts = level(keys::kRts))
            control_->setRts(rts);
        // With no stored value the check stays unchecked; either way the control is set to match
        // the check.
        if (auto v = r.text(keys::kKeepLinesAtOpen))
            keepLines_->setChecked(*v == QLatin1String("on"));
        control_->setKeepLinesAtOpen(keepLines_->isChecked());
        // The wiring is applied only when its stored key parses; otherwise the menu and the
        // control keep the auto-reset default.
        if (auto v = r.text(keys::kWiring); v && wiringFromKey(*v)) {
            check(wiring_, *v);
            control_->setWiring(*wiringFromKey(*v));
        }
        for (const auto& [key, g] : {std::pair{keys::kDataBits, dataBits_}, std::pair{keys::kParity, parity_},
                                     std::pair{keys::kFlow, flow_}, std::pair{keys::kLineEnd, lineEnd_}}) {
            if (auto v = r.text(key))
                check(g, *v);
        }
        if (auto v = r.text(keys::kEnterSends))
            enterSends_->setChecked(*v == QLatin1String("on"));
    }
    // Runs even without a settings store, so the console and the port owner always receive the
    // defaults shown in the menus.
    context_.console.setTextLineEnd(lineEndBytes(keyOf(lineEnd_)));
    applyFormat();
    restoring_ = false;
    // What this window shows now is its baseline: a choice is written when its user changes
    // it, never because another key changed, so another window's choices stay.
    written_.clear();
    if (context_.settings) {
        RememberedSettings record(*context_.settings);
        record.setBaseline(&written_, true);
        // Without a choice the menu shows the lines' levels: choosing one line makes the other
        // part of the choice at the level shown, which is no change of it.
        const ControlLines levels = control_->lines();
        // A line with no remembered choice is recorded at its current level: a DTR choice of none
        // with the DTR line high gives "on". Choosing the other line later is then no change for
        // this one.
        const std::pair<QString, QString> shown[] = {
            {keys::kDtr, lineText(control_->dtr().value_or(levels.dtr))},
            {keys::kRts, lineText(control_->rts().value_or(levels.rts))},
            {keys::kKeepLinesAtOpen, onOff(keepLines_->isChecked())},
            {keys::kWiring, keyOf(wiring_)},
            {keys::kDataBits, keyOf(dataBits_)},
            {keys::kParity, keyOf(parity_)},
            {keys::kFlow, keyOf(flow_)},
            {keys::kLineEnd, keyOf(lineEnd_)},
            {keys::kEnterSends, onOff(enterSends_->isChecked())},
        };
        for (const auto& [key, value] : shown)
            record.setText(key, value);
    }
}

// Writes nothing while restoring or when there is no settings store. The baseline passed is the
// one restore() filled.
void LineControlView::remember(const QString& key, const QString& value)
{
    if (restoring_ || !context_.settings)
        return;
    RememberedSettings r(*context_.settings);
    r.setBaseline(&written_);
    r.setText(key, value);
}

void LineControlView::applyFormat()
{
    // An empty or non-numeric key converts to 0, and the range check below turns that into 8 data
    // bits.
    const int bits = keyOf(dataBits_).toInt();
    const QString p = keyOf(parity_);
    const QString f = keyOf(flow_);
    using P = LineSettings::Parity;
    using F = LineSettings::Flow;
    // Any parity key not listed, including an empty one, maps to no parity.
    const P parity = p == QLatin1String("odd") ? P::Odd
        : p == QLatin1String("even")           ? P::Even
        : p == QLatin1String("mark")           ? P::Mark
        : p == QLatin1String("space")          ? P::Space
                                               : P::None;
    const F flow = f == QLatin1String("rtscts") ? F::RtsCts : f == QLatin1String("xonxoff") ? F::XonXoff : F::None;
    // Takes effect at the next open, as the baud rate and stop bits do.
    context_.portControl.setLineFormat(bits >= 5 && bits <= 8 ? bits : 8, parity, flow);
    // With RTS/CTS flow control the flow control drives RTS, so refreshActions disables the RTS
    // entry.
    control_->setRtsDrivenByFlow(flow == F::RtsCts);
    refreshActions();
}

void LineControlView::refreshActions()
{
    // Nothing to refresh until buildMenu() has created the actions.
    if (!dtr_)
        return;
    const ControlLines lines = control_->lines();
    dtr_->setChecked(lines.dtr);
    rts_->setChecked(lines.rts);
    rts_->setEnabled(!control_->rtsDrivenByFlow());
    // Open and free: the entry runs, or says in the status bar why it cannot (flow control, a
    // port without the lines). A wiring without the sequence has no entry to offer.
    const bool free = port_.isOpen() && !control_->busy();
    reset_->setEnabled(free && control_->wiringCan(LineControl::Action::Reset));
    download_->setEnabled(free && control_->wiringCan(LineControl::Action::Download));
    break_->setEnabled(free);
    const Wiring w = control_->wiring();
    // The reset tooltip describes the selected wiring's sequence, using the same timing constants
    // that LineControl runs.
    reset_->setToolTip(w == Wiring::AutoReset
                           ? QStringLiteral("DTR 无效、RTS 有效 %1 毫秒（EN 为低），两线释放 %2 毫秒，然后回到所选状态")
                                 .arg(kResetPulseMs)
                                 .arg(kBootLatchMs)
                           : w == Wiring::None
                           ? QStringLiteral("接法为“无”时不可用")
                           : QStringLiteral("接 EN 的线有效 %1 毫秒，然后回到所选状态").arg(kResetPulseMs));
    download_->setToolTip(
        w == Wiring::AutoReset
            ? QStringLiteral("拉低 EN %1 毫秒，在 GPIO0 为低时让 EN 升高并保持 %2 毫秒，然后回到所选状态")
                  .arg(kBootResetMs)
                  .arg(kBootSelectMs)
            : QStringLiteral("只有双三极管自动复位电路能进入下载模式"));
    // The indicators are redrawn as well, so opening or closing the port shows or hides them.
    showModemLines(control_->modemLines());
}

// Does nothing when the action started or when the control gives no reason. Otherwise the reason
// shows in the status bar for kRefusalNoticeMs.
void LineControlView::runOrTell(bool started, LineControl::Action action)
{
    if (started)
        return;
    const QString why = control_->refusal(action);
    if (why.isEmpty())
        return;
    if (auto* status = context_.form.get<QStatusBar>(ui::StatusBar1))
        status->showMessage(why, kRefusalNoticeMs);
}

bool LineControlView::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are handled, and only while "Enter sends" is checked; anything else goes to
    // the normal handling.
    if (event->type() != QEvent::KeyPress || !enterSends_->isChecked())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QObject::eventFilter(watched, event);
    // The keypad flag is masked off so that the keypad's Enter behaves like Return.
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ShiftModifier) {
        // Shift+Enter inserts a line break and consumes the event; the box's own handling never
        // sees it.
        static_cast<QPlainTextEdit*>(watched)->textCursor().insertText(QStringLiteral("\n"));
        return true;
    }
    if (mods == Qt::NoModifier) {
        // As a click on 文本发送: its checks, its box when the port is closed, its history.
        context_.form.get<QPushButton>(ui::Command85)->click();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace wn
