/*
 * Puts the network functions on the data tab's page behind a checkable enable action, offered from
 * a right-click menu on Frame15, the page and Label36. The first time it is turned on, the view is
 * built once: the log, the peer list, a NetSession over an INetLink, the receive log menu, and
 * single and repeated sending. After that the remembered fields are restored. Turning it off stops
 * the session, puts Frame15's placeholders back to their design values and shows the hint. Fields
 * are written back through rememberFields only while the functions are on, against the baseline
 * written_. The session's activeChanged drives the connect caption, the locked fields, the status
 * panel and the repeat sender.
 */
#include "views/network_view.h"
#include "form/names.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "core/repeat_send.h"
#include "form/form.h"
#include "logview/log_view.h"
#include "logview/receive_log_menu.h"
#include "network/net_link.h"
#include "network/net_session.h"
#include "network/network_option.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "session/setting_keys.h"
#include "session/settings.h"
#include "widgets/context_menu.h"
#include "widgets/setting_bindings.h"

namespace wn {

namespace {

// Frame15's controls that follow the enable state; they are disabled while the functions are off.
constexpr form::Name<QWidget> kFrame15Controls[] = {ui::Combo12, ui::Text16, ui::Text17, ui::Command10};

QString connectCaption()
{
    return QStringLiteral("连 接");
}
QString disconnectCaption()
{
    return QStringLiteral("断 开");
}

// The view's controls, in twips on the page of the network data tab.
std::vector<form::Control> viewRows()
{
    using form::Kind;
    // Rows are parented by name. The five frames sit in NetView, the widget that build creates
    // before calling form.build. Each control sits in its frame, so the frames come first.
    const QString v = QStringLiteral("NetView");
    return {
        {Kind::Frame, "NetFramePeers", v, "连接列表（选择发送对象）", 120, 120, 3615, 4455},
        {Kind::Frame, "NetFrameRemote", v, "远程地址（TCP Client / UDP）", 120, 4680, 3615, 1095},
        {Kind::Frame, "NetFrameCount", v, "发送与接收计数", 120, 5880, 3615, 1215},
        {Kind::Frame, "NetFrameReceive", v, "网络数据接收窗口", 3840, 120, 7935, 6015},
        {Kind::Frame, "NetFrameSend", v, "网络数据发送窗口", 3840, 6240, 7935, 2535},
        {Kind::Label, "NetLabelRemoteIp", "NetFrameRemote", "远程IP地址：", 120, 300, 1080, 255},
        {Kind::LineEdit, "NetRemoteIp", "NetFrameRemote", "127.0.0.1", 1200, 255, 2295, 270},
        {Kind::Label, "NetLabelRemotePort", "NetFrameRemote", "远程端口号：", 120, 690, 1080, 255},
        {Kind::LineEdit, "NetRemotePort", "NetFrameRemote", "5000", 1200, 645, 1095, 270},
        {Kind::Label, "NetSentLabel", "NetFrameCount", "发送：0", 120, 300, 1935, 255},
        {Kind::Label, "NetReceivedLabel", "NetFrameCount", "接收：0", 120, 720, 1935, 255},
        {Kind::Button, "NetResetCount", "NetFrameCount", "复位计数", 2160, 240, 1335, 375},
        {Kind::Button, "NetClearReceive", "NetFrameCount", "清空接收数据", 2160, 700, 1335, 375},
        {Kind::TextEdit, "NetReceiveLog", "NetFrameReceive", "", 120, 300, 7695, 5595},
        {Kind::TextEdit, "NetSendBox", "NetFrameSend", "深圳市澜岳科技有限公司", 120, 300, 7695, 1575},
        {Kind::Check, "NetCrLf", "NetFrameSend", "发送新行（CR LF）", 120, 2040, 2295, 255},
        {Kind::Check, "NetHexSend", "NetFrameSend", "十六进制发送", 2460, 2040, 1455, 255,
         "发送框中的十六进制数（如 41 54 0D 0A）按字节发送"},
        {Kind::Check, "NetRepeat", "NetFrameSend", "定时发送", 3960, 2040, 1095, 255,
         "每隔右边的毫秒数发送一次，直到取消勾选、断开或发送失败"},
        {Kind::LineEdit, "NetRepeatMs", "NetFrameSend", "1000", 5070, 2010, 735, 270},
        {Kind::Label, "NetLabelRepeatMs", "NetFrameSend", "毫秒", 5850, 2040, 495, 255},
        {Kind::Button, "NetSend", "NetFrameSend", "发送", 6480, 1980, 1335, 435},
    };
}

// Off, the notice and the frame say where the feature is: one right-click away.
void showHint(form::Form& form, bool show)
{
    // Shown, the text names the enable action. Hidden, the empty string clears the tooltip on both
    // widgets.
    const QString hint = show
        ? QStringLiteral("网络功能未启用：在此处单击右键，选择“%1”即可使用（或以 --network 启动程序）。")
              .arg(NetworkView::enableText())
        : QString();
    for (auto name : form::Names{ui::Label36, ui::Frame15})
        form.widget(name)->setToolTip(hint);
}

}  // namespace

NetworkView::NetworkView(const ViewContext& context, INetworkOption& option,
                         std::function<INetLink*(QObject* parent)> makeLink, IFileDialogs* files)
    : QObject(&context.owner), context_(context), makeLink_(std::move(makeLink)), option_(option), files_(files)
{
    setObjectName(QStringLiteral("NetworkView"));
    enable_ = new QAction(enableText(), this);
    enable_->setObjectName(QStringLiteral("NetEnable"));
    enable_->setCheckable(true);
    connect(enable_, &QAction::toggled, this, &NetworkView::apply);

    form::Form& form = context_.form;
    QWidget* page = form.widget(ui::SSTab2_1);
    // All three widgets offer the same one-entry menu, so the action can be reached both before
    // and after the view exists.
    for (QWidget* w : {form.widget(ui::Frame15), page, form.widget(ui::Label36)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& pos) { showMenu(w, pos); });
    }
    // If the option is already on, setEnabled builds the view now. Otherwise only the hint is
    // shown, and nothing is built until the user turns the functions on.
    if (option_.networkEnabled())
        setEnabled(true);
    else
        showHint(form, true);
}

NetworkView::~NetworkView()
{
    // Drops the session's connections to this view, so no session signal sent while the children
    // are being destroyed reaches this view's slots.
    if (session_)
        session_->disconnect(this);
}

bool NetworkView::enabled() const
{
    return enable_->isChecked();
}

void NetworkView::showMenu(QWidget* on, const QPoint& pos)
{
    QMenu menu;
    menu.addAction(enable_);
    menu.exec(on->mapToGlobal(pos));
}

void NetworkView::setEnabled(bool on)
{
    // If the action already has the state, toggled would not fire, so apply is called directly.
    // Either way apply runs once.
    if (enable_->isChecked() != on)
        enable_->setChecked(on);  // applies through toggled
    else
        apply(on);
}

SettingBindings NetworkView::fieldBindings() const
{
    const form::Form& f = context_.form;
    using K = SettingBinding::Kind;
    // Rebuilt on each call. In this file it is called only after build, so every named control
    // exists. showSent_ and the log menu's bindings are appended when present.
    SettingBindings out = {
        {keys::kNetProtocol, f.get<QComboBox>(ui::Combo12), K::Text},
        {keys::kNetLocalIp, f.get<QLineEdit>(ui::Text16), K::Text},
        {keys::kNetLocalPort, f.get<QLineEdit>(ui::Text17), K::Text},
        {keys::kNetRemoteIp, f.get<QLineEdit>(ui::NetRemoteIp), K::Text},
        {keys::kNetRemotePort, f.get<QLineEdit>(ui::NetRemotePort), K::Text},
        {keys::kNetCrLf, static_cast<QAbstractButton*>(f.get<QCheckBox>(ui::NetCrLf)), K::Flag},
        {keys::kNetSendText, f.get<QPlainTextEdit>(ui::NetSendBox), K::Text},
        {keys::kNetHexSend, static_cast<QAbstractButton*>(f.get<QCheckBox>(ui::NetHexSend)), K::Flag},
        {keys::kNetRepeatMs, f.get<QLineEdit>(ui::NetRepeatMs), K::Text},
    };
    if (showSent_)
        out.push_back({keys::kNetShowSent, showSent_, K::Flag});
    if (logMenu_)
        out.insert(out.end(), logMenu_->bindings().begin(), logMenu_->bindings().end());
    return out;
}

void NetworkView::restoreFields()
{
    if (!context_.settings)
        return;
    // The flag makes rememberFields ignore the change signals that restoring fires, so
    // half-restored fields are not written back.
    restoringFields_ = true;
    restoreSettings(RememberedSettings(*context_.settings), fieldBindings());
    restoringFields_ = false;
    // written_ is emptied, and then the values just restored are saved through a record that uses
    // it as the baseline. Later calls to rememberFields work against what this window read.
    written_.clear();
    RememberedSettings record(*context_.settings);
    record.setBaseline(&written_, true);
    saveSettings(record, fieldBindings());
}

void NetworkView::rememberFields()
{
    // Only while the functions are on: turned off, the fields show the design values, and what
    // the user had stays remembered for the next time.
    if (!context_.settings || restoringFields_ || !enabled())
        return;
    RememberedSettings r(*context_.settings);
    r.setBaseline(&written_);
    saveSettings(r, fieldBindings());  // written to disk with the other settings
}

void NetworkView::apply(bool on)
{
    // Only a real change is stored in the option, so the constructor's call with the current value
    // writes nothing.
    if (option_.networkEnabled() != on)
        option_.setNetworkEnabled(on);
    form::Form& form = context_.form;
    // The view is built only on the first turn-on. After that it is hidden and shown, and never
    // rebuilt.
    if (on && !view_)
        build();
    if (on)
        restoreFields();
    if (!on && session_)
        session_->stop();
    // Off: the placeholders with their design values.
    if (!on) {
        form.get<QComboBox>(ui::Combo12)->setCurrentIndex(2);
        form.get<QLineEdit>(ui::Text16)->setText(QStringLiteral("192.168.1.100"));
        form.get<QLineEdit>(ui::Text17)->setText(QStringLiteral("5000"));
        form.get<QPushButton>(ui::Command10)->setText(connectCaption());
    }
    // Off, these controls are disabled; on, they are enabled.
    for (auto name : kFrame15Controls)
        form.widget(name)->setEnabled(on);
    form.widget(ui::Label36)->setVisible(!on);
    showHint(form, !on);
    if (view_)
        view_->setVisible(on);
}

void NetworkView::build()
{
    form::Form& form = context_.form;
    QWidget* page = form.widget(ui::SSTab2_1);
    view_ = new QWidget(page);
    view_->setObjectName(QStringLiteral("NetView"));
    // The view covers the whole page, whatever lays out the notice beneath it.
    view_->setGeometry(page->rect());
    // The filter resizes the view with the page, as eventFilter below shows.
    page->installEventFilter(this);
    form.add(view_);
    // view_ is added to the form before build, so the rows can name it as their parent.
    form.build(viewRows());

    auto* edit = form.get<QPlainTextEdit>(ui::NetReceiveLog);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: rgb(255, 255, 192); }"));
    log_ = std::make_unique<LogView>(edit);
    // A peer sending at loopback speed must not freeze the window.
    log_->setBatched(true);

    auto* peers = new QListWidget(form.widget(ui::NetFramePeers));
    peers->setObjectName(QStringLiteral("NetPeers"));
    peers->setGeometry(form::px(120), form::px(300), form::px(3375), form::px(3975));
    form.add(peers);

    // makeLink_ supplies the link when it is given; otherwise a QtNetLink parented to this view is
    // used.
    link_ = makeLink_ ? makeLink_(this) : new QtNetLink(this);
    // The session writes to this log, reports through the context's dialogs, and gets the local
    // addresses from the lambda.
    session_ = new NetSession(
        *link_, context_.dialogs, *log_, [] { return QNetworkInterface::allAddresses(); }, this);
    session_->setObjectName(QStringLiteral("NetSession"));

    // The log's menu is the serial receive log's, on this log and the session's peers.
    if (!files_) {
        ownFiles_ = std::make_unique<QtFileDialogs>(view_->window());
        files_ = ownFiles_.get();
    }
    // The menu subscribes its receivers to the session's bytesReceived through this lambda. Its
    // option changes are remembered like the page's fields.
    logMenu_ = new ReceiveLogMenu({*log_, *session_,
                                   [session = session_](QObject* receiver, std::function<void(const QByteArray&)> f) {
                                       return connect(session, &NetSession::bytesReceived, receiver, std::move(f));
                                   },
                                   context_.dialogs, *files_, QStringLiteral("Net"), keys::kNetReceiveLog},
                                  this);
    connect(logMenu_, &ReceiveLogMenu::optionChanged, this, &NetworkView::rememberFields);
    showSent_ = new QAction(QStringLiteral("显示发送数据"), this);
    showSent_->setObjectName(QStringLiteral("NetShowSent"));
    showSent_->setCheckable(true);
    // The box is checked before the toggled connection below, so this starting value is not passed
    // to the session here.
    showSent_->setChecked(true);
    connect(showSent_, &QAction::toggled, this, [this](bool on) {
        session_->setShowSent(on);
        rememberFields();
    });
    // A fresh log menu on each right click, with showSent_ added to its end.
    popUpMenuOn(edit, this, [this] {
        QMenu* menu = logMenu_->menu();
        if (menu)
            menu->addAction(showSent_);
        return menu;
    });

    connect(form.get(ui::Command10), &QPushButton::clicked, this, &NetworkView::toggleConnection);
    connect(session_, &NetSession::activeChanged, this, [this](bool active) {
        form::Form& f = context_.form;
        f.get<QPushButton>(ui::Command10)->setText(active ? disconnectCaption() : connectCaption());
        // The settings of a running link stay as they were opened.
        for (auto name : form::Names{ui::Combo12, ui::Text16, ui::Text17, ui::NetRemoteIp, ui::NetRemotePort})
            f.widget(name)->setEnabled(!active && enabled());
        // A link that ends by itself (refused, closed by the other side) is said in the status
        // bar too, not only inside the network page.
        auto* panel = f.get<QLabel>(ui::StatusBar1_2);
        if (!panel)
            return;
        // Only an end the user did not ask for, while the functions are on, replaces the panel's
        // text. The earlier text is saved once, so a second such end keeps the original. Any later
        // change with a saved text puts that text back and clears it.
        if (!active && !userStopping_ && enabled()) {
            if (statusBefore_.isNull())
                statusBefore_ = panel->text();
            panel->setText(QStringLiteral("网络连接已断开（原因见网络数据窗口）"));
        } else if (!statusBefore_.isNull()) {
            panel->setText(statusBefore_);
            statusBefore_ = QString();
        }
    });
    connect(session_, &NetSession::peersChanged, this, &NetworkView::refreshPeers);
    connect(peers, &QListWidget::currentRowChanged, this, [this, peers](int row) {
        // Row 0 is the all-peers entry and -1 is no row; both give no target. A gone entry carries
        // its peer in UserRole, so the address is used without the marked-gone suffix.
        QListWidgetItem* item = row <= 0 ? nullptr : peers->item(row);
        const QVariant gone = item ? item->data(Qt::UserRole) : QVariant();
        session_->setTarget(!item ? QString() : gone.isValid() ? gone.toString() : item->text());
    });
    refreshPeers();

    // 发送 and 定时发送 send the same way, reading the box at each send.
    repeat_ = new RepeatSender(
        [this] {
            const form::Form& f = context_.form;
            return session_->send(f.get<QPlainTextEdit>(ui::NetSendBox)->toPlainText(),
                                  f.get<QCheckBox>(ui::NetCrLf)->isChecked());
        },
        this, context_.clock);
    repeat_->setObjectName(QStringLiteral("NetRepeatSender"));
    // The button sends once through the same call and ignores the result.
    connect(form.get(ui::NetSend), &QPushButton::clicked, this, [this] {
        form::Form& f = context_.form;
        session_->send(f.get<QPlainTextEdit>(ui::NetSendBox)->toPlainText(),
                       f.get<QCheckBox>(ui::NetCrLf)->isChecked());
    });
    auto* hexSend = form.get<QCheckBox>(ui::NetHexSend);
    connect(hexSend, &QCheckBox::toggled, session_, &NetSession::setHexSend);
    auto* repeat = form.get<QCheckBox>(ui::NetRepeat);
    connect(repeat, &QCheckBox::toggled, this, &NetworkView::toggleRepeat);
    // Ticked means running: the box follows the sender, whoever stopped it (the user, a link
    // that closed, a send that failed).
    connect(repeat_, &RepeatSender::activeChanged, this, [this, repeat](bool on) {
        // The blocker keeps this setChecked from re-entering toggleRepeat.
        const QSignalBlocker block(repeat);
        repeat->setChecked(on);
        context_.form.widget(ui::NetRepeatMs)->setEnabled(!on);
    });
    // Any end of the session stops the repeat sender, which then unticks the box through its
    // activeChanged.
    connect(session_, &NetSession::activeChanged, repeat_, [this](bool active) {
        if (!active)
            repeat_->stop();
    });
    connect(form.get(ui::NetResetCount), &QPushButton::clicked, this, [this] {
        session_->resetCounters();
        refreshCounters();
    });
    connect(form.get(ui::NetClearReceive), &QPushButton::clicked, this, [this] { log_->clear(); });
    // Timer2 comes from the context. Each timeout refreshes the counter labels, and a count change
    // starts the timer only when it is stopped, so a burst of changes does not keep restarting its
    // interval.
    QTimer* timer2 = context_.timer(QStringLiteral("Timer2"));
    connect(timer2, &QTimer::timeout, this, &NetworkView::refreshCounters);
    connect(session_, &NetSession::countsChanged, timer2, [timer2] {
        if (!timer2->isActive())
            timer2->start();
    });

    // The page's fields are remembered as they change (while the functions are on).
    for (const SettingBinding& b : fieldBindings()) {
        if (auto* e = std::get_if<QLineEdit*>(&b.control))
            connect(*e, &QLineEdit::textChanged, this, &NetworkView::rememberFields);
        else if (auto* c = std::get_if<QComboBox*>(&b.control))
            connect(*c, &QComboBox::currentTextChanged, this, &NetworkView::rememberFields);
        else if (auto* t = std::get_if<QPlainTextEdit*>(&b.control))
            connect(*t, &QPlainTextEdit::textChanged, this, &NetworkView::rememberFields);
        else if (auto* k = std::get_if<QAbstractButton*>(&b.control))
            connect(*k, &QAbstractButton::toggled, this, &NetworkView::rememberFields);
    }
    // Emitted once, since build runs only once.
    emit sessionMade(session_);
}

void NetworkView::toggleRepeat(bool on)
{
    if (!on) {
        repeat_->stop();
        return;
    }
    // The box stays unticked until the sender's activeChanged ticks it, so a rejected interval
    // leaves it unticked.
    auto* box = context_.form.get<QCheckBox>(ui::NetRepeat);
    {
        const QSignalBlocker block(box);
        box->setChecked(false);  // until it runs
    }
    int ms = 0;
    QString error;
    const QString text = context_.form.get<QLineEdit>(ui::NetRepeatMs)->text();
    // A bad interval shows the parser's error with a note that nothing was sent, and the sender is
    // not started.
    if (!RepeatSender::parseInterval(text, QStringLiteral("定时发送的毫秒数"), &ms, &error)) {
        context_.dialogs.message(error + QStringLiteral("\n未发送任何内容。"), NetSession::boxTitle(),
                                 IDialogs::Icon::Exclamation);
        return;
    }
    repeat_->start(ms);
}

void NetworkView::toggleConnection()
{
    // Nothing happens before the view is built or while the functions are off.
    if (!session_ || !enabled())
        return;
    if (session_->active()) {
        // The flag is set only around stop, so an activeChanged sent during stop sees it and does
        // not report a lost link in the status bar.
        userStopping_ = true;
        session_->stop();
        userStopping_ = false;
        return;
    }
    form::Form& f = context_.form;
    NetRequest r;
    // The box is editable (as the form has it): what it says is the protocol, not the item
    // chosen last, and a text that names none is refused before anything opens.
    auto* protocol = f.get<QComboBox>(ui::Combo12);
    // MatchFixedString compares without case, so the trimmed text "udp " finds the item "UDP". The
    // item's index is the mode, and -1 or an index above 2 is refused.
    const int mode = protocol->findText(protocol->currentText().trimmed(), Qt::MatchFixedString);
    if (mode < 0 || mode > 2) {
        context_.dialogs.message(
            QStringLiteral("协议类型“%1”无效：请选择 UDP、TCP Client 或 TCP Server。").arg(protocol->currentText()),
            NetSession::boxTitle(), IDialogs::Icon::Exclamation);
        return;
    }
    // The item index is cast straight to NetMode.
    r.mode = NetMode(mode);
    r.localIp = f.get<QLineEdit>(ui::Text16)->text();
    r.localPort = f.get<QLineEdit>(ui::Text17)->text();
    r.remoteIp = f.get<QLineEdit>(ui::NetRemoteIp)->text();
    r.remotePort = f.get<QLineEdit>(ui::NetRemotePort)->text();
    // A refused request has told the user why; the buttons follow activeChanged.
    [[maybe_unused]] const bool started = session_->start(r);
}

void NetworkView::refreshPeers()
{
    auto* list = context_.form.get<QListWidget>(ui::NetPeers);
    const QString target = session_->target();
    // Blocked so that clearing and refilling the list does not fire currentRowChanged, which would
    // reset the target.
    const QSignalBlocker block(list);
    list->clear();
    list->addItem(NetSession::allPeersText());
    // The row stays 0 (all peers) unless a listed peer equals the target.
    int row = 0;
    for (const QString& peer : session_->peers()) {
        list->addItem(peer);
        if (peer == target)
            row = list->count() - 1;
    }
    // A chosen peer that went away stays chosen, marked gone: a send to it sends nothing, and
    // the next one never goes to everybody else unasked. The user chooses again.
    if (row == 0 && !target.isEmpty()) {
        auto* gone = new QListWidgetItem(target + QStringLiteral("（已断开）"), list);
        gone->setForeground(QBrush(Qt::gray));
        gone->setData(Qt::UserRole, target);
        row = list->count() - 1;
    }
    list->setCurrentRow(row);
    // Example: with peers A and B and target B, row 2 is chosen and the target stays B. If the
    // target C is no longer listed, "C（已断开）" is added at row 3 and C stays the target. An empty
    // target gives row 0 and no target.
    session_->setTarget(row == 0 ? QString() : target);
}

void NetworkView::refreshCounters()
{
    // Rewritten only when a count changed: an idle link costs no new text and no repaint ten
    // times a second.
    form::Form& f = context_.form;
    // shownSent_ starts empty, so the first refresh always writes the label; after that, only a
    // different count does.
    if (shownSent_ != session_->sentBytes()) {
        shownSent_ = session_->sentBytes();
        f.get<QLabel>(ui::NetSentLabel)->setText(QStringLiteral("发送：") + QString::number(*shownSent_));
    }
    if (shownReceived_ != session_->receivedBytes()) {
        shownReceived_ = session_->receivedBytes();
        f.get<QLabel>(ui::NetReceivedLabel)->setText(QStringLiteral("接收：") + QString::number(*shownReceived_));
    }
}

}  // namespace wn

namespace wn {

bool NetworkView::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the page the view sits on are acted on, and every event is passed on
    // unchanged.
    if (view_ && event->type() == QEvent::Resize && watched == view_->parentWidget())
        view_->setGeometry(view_->parentWidget()->rect());
    return QObject::eventFilter(watched, event);
}

}  // namespace wn
