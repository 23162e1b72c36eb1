/*
 * Attaches the console's extras to the main window's form: context menus with save, capture and
 * view actions, a send history browsed with Ctrl+Up and Ctrl+Down, a port list rebuilt on device
 * events, automatic reconnect, and settings read and written through RememberedSettings. The
 * constructor builds the named QActions before anything else, because the menu, capture, reconnect
 * and restore code later finds them by object name with findChild. State shared between methods
 * lives on the object: the history, the capture file and its tap connection, the typed-port flag
 * and the saved status text. Settings are saved on the window's Close event and again when the
 * application is about to quit.
 */
#include "app/session_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include "app/log_view.h"
#include "app/main_window.h"
#include "platform/file_dialogs.h"
#include "platform/port_watcher.h"
#include "serial/live_port_list.h"
#include "serial/port_control.h"
#include "serial/reconnect.h"
#include "session/log_file.h"
#include "session/settings.h"

namespace wn {

namespace {

// Keys of the remembered settings.
const QString kPortName = QStringLiteral("port/name");
// Whether the remembered port name was typed rather than picked; restorePortChoice shows a name
// that is not in the list only when this flag is true.
const QString kPortTyped = QStringLiteral("port/typed");
const QString kReconnect = QStringLiteral("port/autoReconnect");
const QString kBaud = QStringLiteral("port/baud");
const QString kStop = QStringLiteral("port/stop");
const QString kSendText = QStringLiteral("send/text");
const QString kMultiLink = QStringLiteral("send/multiLink");
const QString kLinkId = QStringLiteral("send/linkId");
const QString kPause = QStringLiteral("send/pause");
const QString kHistory = QStringLiteral("history");
// Taken from windowPositionKey() rather than spelled out here; save stores the frame's top-left
// corner under it.
const QString kWindowPos = windowPositionKey();
const QString kTimeStamps = QStringLiteral("receive/timeStamps");
const QString kHexView = QStringLiteral("receive/hexView");
const QString kCaptureStamped = QStringLiteral("receive/captureStampedText");
// Page controls are stored by object name, so a field named Text5 lands under "pages/Text5" and
// two controls with one name would share a key.
QString pageKey(const QString& name) { return QStringLiteral("pages/") + name; }

// The fields, options and check boxes of the command pages (the first page holds only the
// port frame, remembered on its own, and the network frame, which keeps its own settings).
QList<QWidget*> pageControls(MainWindow& w)
{
    // Built afresh on each call, so restore and save always see the same controls in the same
    // order.
    QList<QWidget*> out;
    // Pages 1 to 5 of SSTab1; a page the form does not have is skipped rather than failing.
    for (int page = 1; page <= 5; ++page) {
        QWidget* p = w.form().widget(QStringLiteral("SSTab1/") + QString::number(page));
        if (!p)
            continue;
        // findChildren searches recursively, so controls nested in frames on a page are included
        // too.
        for (QWidget* c : p->findChildren<QWidget*>()) {
            const QString name = c->objectName();
            // An unnamed widget cannot be keyed, and a name RememberedSettings calls secret is
            // never stored or restored.
            if (name.isEmpty() || RememberedSettings::isSecret(name))
                continue;
            if (auto* e = qobject_cast<QLineEdit*>(c)) {
                // A combo box's own edit line, or a masked box: not a field of its own.
                if (qobject_cast<QComboBox*>(c->parentWidget()) || e->echoMode() != QLineEdit::Normal)
                    continue;
                out.append(c);
            } else if (qobject_cast<QComboBox*>(c) || qobject_cast<QRadioButton*>(c) || qobject_cast<QCheckBox*>(c)) {
                // Radio buttons are listed one by one, each with its own flag; restore decides
                // which of them to apply.
                out.append(c);
            }
        }
    }
    return out;
}

// Lets a remembered text reach both kinds of combo box.
void setComboText(QComboBox* c, const QString& text)
{
    // An exact, case-sensitive match selects the item, so the index and everything tied to it
    // follow; otherwise the text goes into the edit line, which has an effect only on an editable
    // combo.
    const int i = c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        c->setCurrentIndex(i);
    else
        c->setEditText(text);
}

// Appends "_", the date as yyyyMMdd, "_", the time as hhmmss and ".txt" to the given word, so each
// save suggests a new file name.
QString stampedName(const QString& what)
{
    return what + QDateTime::currentDateTime().toString(QStringLiteral("_yyyyMMdd_hhmmss")) + QStringLiteral(".txt");
}

}  // namespace

// The view is parented to the window, which then owns and deletes it; the object name lets
// findChild locate it.
SessionView* installSession(MainWindow& window)
{
    auto* v = new SessionView(window);
    v->setObjectName(QStringLiteral("SessionView"));
    return v;
}

// Settings may be null, in which case restore, restorePortChoice and save each return at once.
SessionView::SessionView(MainWindow& window)
    : QObject(&window), window_(window), settings_(window.services().settings), files_(window.services().files)
{
    // With no file dialogs in the services, a desktop QtFileDialogs is created and kept in
    // ownFiles_, so files_ is never null afterwards.
    if (!files_) {
        ownFiles_ = std::make_unique<QtFileDialogs>(&window);
        files_ = ownFiles_.get();
    }
    // Must run first: every later step looks its actions up by name and would get null without
    // them.
    buildActions();
    attachMenus();
    wireHistory();
    wireLivePortList();
    wireReconnect();
    wireReceiveOptions();
    // The filter is how the window's Close event reaches save.
    window.installEventFilter(this);
    // Quitting also saves, covering a quit that closes no window; a close followed by a quit
    // writes the settings twice.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SessionView::save);
}

SessionView::~SessionView() = default;

void SessionView::buildActions()
{
    // Every action is a child of this object and named, so findChild finds it later. Only an
    // action given a key gets a shortcut, bound as WidgetShortcut to the given widget, so the
    // widget argument matters only then and nullptr is passed for the rest.
    auto add = [this](const char* name, const QString& text, QWidget* on, const QKeySequence& key = {}) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetShortcut);
            on->addAction(a);
        }
        return a;
    };
    auto* text24 = window_.form().widget(QStringLiteral("Text24"));
    auto* text25 = window_.form().widget(QStringLiteral("Text25"));
    // Both logs use QKeySequence::Save; because each shortcut is widget-bound, Ctrl+S saves only
    // the log that has focus.
    connect(add("SaveSendLog", QStringLiteral("保存为文件…"), text24, QKeySequence::Save), &QAction::triggered, this,
            [this] { saveLog(QStringLiteral("Text24")); });
    connect(add("SaveReceiveLog", QStringLiteral("保存为文件…"), text25, QKeySequence::Save), &QAction::triggered, this,
            [this] { saveLog(QStringLiteral("Text25")); });
    // The checkable options hold state only; their toggles are wired in wireReconnect and
    // wireReceiveOptions, and their checked states are restored and saved.
    QAction* reconnect = add("AutoReconnect", QStringLiteral("断开后自动重连"), nullptr);
    reconnect->setCheckable(true);
    add("Capture", QStringLiteral("开始记录…"), nullptr);
    add("CaptureStamped", QStringLiteral("记录为带时间戳的文本"), nullptr)->setCheckable(true);
    add("TimeStamps", QStringLiteral("显示时间戳"), nullptr)->setCheckable(true);
    add("HexView", QStringLiteral("十六进制显示"), nullptr)->setCheckable(true);
}

void SessionView::wireReceiveOptions()
{
    // Finds the actions made in buildActions by object name; it would return null if that had not
    // run first.
    auto action = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    Console& console = window_.console();
    connect(action("TimeStamps"), &QAction::toggled, &console, [&console](bool on) { console.setTimeStamps(on); });
    connect(action("HexView"), &QAction::toggled, &console, [this, &console](bool on) {
        // The bytes per line are read from the receive log each time hex view is switched, so the
        // console takes the log's current width.
        console.setHexBytesPerLine(window_.receiveLog()->hexBytesPerLine());
        console.setHexView(on);
    });
    // One action both starts and stops capturing; toggleCapture checks which is needed.
    connect(action("Capture"), &QAction::triggered, this, &SessionView::toggleCapture);
    // The relabel follows the capture file's own state, so a stop caused by a failure also
    // relabels the action.
    connect(&capture_, &CaptureFile::activeChanged, this, [action](bool active) {
        action("Capture")->setText(active ? QStringLiteral("停止记录") : QStringLiteral("开始记录…"));
        action("CaptureStamped")->setEnabled(!active);  // the file's form is chosen at its start
    });
    connect(&capture_, &CaptureFile::failed, this, [this](const QString& reason) {
        // Removes the tap before closing the file, so no further bytes are handed to the stopped
        // capture.
        stopCapture();
        // Receiving goes on; the user is told once.
        window_.services().dialogs->message(QStringLiteral("记录已停止：") + reason, boxes::openErrorTitle(),
                                            IDialogs::Icon::Critical);
    });
}

void SessionView::toggleCapture()
{
    // A second trigger while capturing stops the capture.
    if (capture_.active()) {
        stopCapture();
        return;
    }
    // The form is read at start only; the CaptureStamped action is disabled while a capture runs.
    const bool stamped = findChild<QAction*>(QStringLiteral("CaptureStamped"))->isChecked();
    // The suggested name and filter follow the form: a .txt name with a text filter for stamped
    // text, a .log name with a raw-data filter for raw bytes.
    const QString path = files_->saveFileName(
        QStringLiteral("开始记录"),
        QStringLiteral("接收记录") + QDateTime::currentDateTime().toString(QStringLiteral("_yyyyMMdd_hhmmss"))
            + (stamped ? QStringLiteral(".txt") : QStringLiteral(".log")),
        stamped ? QStringLiteral("文本文件 (*.txt);;所有文件 (*)") : QStringLiteral("原始数据 (*.log *.bin);;所有文件 (*)"));
    // An empty path means the dialog was cancelled, and nothing starts.
    if (path.isEmpty())
        return;
    QString error;
    // When start fails no tap is connected, so no bytes are ever passed to the file.
    if (!capture_.start(path, stamped ? CaptureFile::Mode::StampedText : CaptureFile::Mode::Raw, &error)) {
        window_.services().dialogs->message(QStringLiteral("无法记录到文件 ") + path + QStringLiteral("：") + error,
                                            boxes::openErrorTitle(), IDialogs::Icon::Critical);
        return;
    }
    // The tap exists only while capturing, so receiving costs nothing extra otherwise.
    captureTap_ = connect(&window_.console(), &Console::bytesReceived, &capture_,
                          [this](const QByteArray& bytes) { capture_.write(bytes, QTime::currentTime()); });
}

void SessionView::stopCapture()
{
    // Disconnecting first means no bytes arrive between stopping and closing; an invalid
    // connection, as when nothing was capturing, is simply not disconnected.
    disconnect(captureTap_);
    capture_.stop();
}

QMenu* SessionView::contextMenu(const QString& name)
{
    QWidget* w = window_.form().widget(name);
    QMenu* menu = nullptr;
    // Only a plain text edit, or a combo box with an edit line, gets a menu; any other widget, or
    // a name the form does not know, yields nullptr.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        menu = edit->createStandardContextMenu();
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        menu = combo->lineEdit()->createStandardContextMenu();
    if (!menu)
        return nullptr;
    auto action = [this](const char* objectName) { return findChild<QAction*>(QString::fromLatin1(objectName)); };
    menu->addSeparator();
    // Each control name gets its own console entries after the standard ones; any other name gets
    // only the separator and the standard entries.
    if (name == QLatin1String("Text24")) {
        menu->addAction(window_.sendLog()->findAction());
        menu->addAction(action("SaveSendLog"));
    } else if (name == QLatin1String("Text25")) {
        menu->addAction(window_.receiveLog()->findAction());
        menu->addAction(window_.receiveLog()->copyHexAction());
        menu->addAction(action("SaveReceiveLog"));
        menu->addSeparator();
        menu->addAction(action("Capture"));
        menu->addAction(action("CaptureStamped"));
        menu->addSeparator();
        menu->addAction(action("TimeStamps"));
        menu->addAction(action("HexView"));
    } else if (name == QLatin1String("Combo1")) {
        menu->addAction(action("AutoReconnect"));
    } else if (name == QLatin1String("Text23")) {
        // The submenu is rebuilt on every right click, so it always shows the history as it is
        // now.
        QMenu* sub = menu->addMenu(QStringLiteral("发送记录"));
        sub->setObjectName(QStringLiteral("HistoryMenu"));
        const QStringList entries = history_.entries();
        sub->setEnabled(!entries.isEmpty());
        auto* box = qobject_cast<QPlainTextEdit*>(w);
        // Newest first; long or multi-line texts shortened for the menu only.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            // Newlines become a visible mark; a text over 60 characters keeps its first 57 plus
            // "…", e.g. 70 characters show as 58.
            QString caption = QString(*it).replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
            if (caption.size() > 60)
                caption = caption.left(57) + QStringLiteral("…");
            // The full, unshortened text is what is put back into the box.
            const QString text = *it;
            // A single & would be taken as a mnemonic marker, so it is doubled to show literally.
            QAction* a = sub->addAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
            connect(a, &QAction::triggered, box, [this, box, text] {
                // Resetting the browsing cursor here means the next Ctrl+Up starts again from the
                // newest entry.
                history_.resetCursor();
                box->setPlainText(text);
                box->moveCursor(QTextCursor::End);
            });
        }
        QAction* clear = menu->addAction(QStringLiteral("清除发送记录"));
        clear->setEnabled(!entries.isEmpty());
        connect(clear, &QAction::triggered, this, [this] { history_.setEntries({}); });
    }
    // Actions other views put in a menu named "<control>/more" under the window are appended here,
    // not owned by this menu.
    if (auto* more = window_.findChild<QMenu*>(name + QStringLiteral("/more")))  // other views' entries
        menu->addActions(more->actions());
    return menu;
}

void SessionView::attachMenus()
{
    // Combo1 is the port box; the others are the two logs and the send box.
    for (const char* n : {"Text24", "Text25", "Text23", "Combo1"}) {
        const QString name = QString::fromLatin1(n);
        QWidget* w = window_.form().widget(name);
        QWidget* target = w;
        // For a combo box the policy goes on its edit line; a non-editable combo has none and is
        // skipped.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            target = combo->lineEdit();
        if (!target)
            continue;
        target->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(target, &QWidget::customContextMenuRequested, this, [this, name, target](const QPoint& pos) {
            QMenu* menu = contextMenu(name);
            if (!menu)
                return;
            // The menu deletes itself once closed, so each right click builds a fresh one and none
            // pile up.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QWidget* origin = target;
            // A plain text edit reports the click in its viewport's coordinates, so mapping from
            // the viewport places the menu at the pointer.
            if (auto* edit = qobject_cast<QPlainTextEdit*>(target))
                origin = edit->viewport();
            menu->popup(origin->mapToGlobal(pos));
        });
    }
}

void SessionView::saveLog(const QString& which)
{
    // Any name other than Text24 saves the receive log.
    LogView* log = which == QLatin1String("Text24") ? window_.sendLog() : window_.receiveLog();
    const QString what = which == QLatin1String("Text24") ? QStringLiteral("发送数据") : QStringLiteral("接收数据");
    const QString path = files_->saveFileName(QStringLiteral("保存为文件"), stampedName(what),
                                              QStringLiteral("文本文件 (*.txt *.log);;所有文件 (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    // A failed save is reported in a box with its path and reason.
    if (!saveLogFile(path, log->text(), &error))
        window_.services().dialogs->message(QStringLiteral("无法保存文件 ") + path + QStringLiteral("：") + error,
                                            boxes::openErrorTitle(), IDialogs::Icon::Critical);
}

void SessionView::wireHistory()
{
    auto* box = window_.form().get<QPlainTextEdit>(QStringLiteral("Text23"));
    // The filter is how Ctrl+Up and Ctrl+Down reach the history in eventFilter.
    box->installEventFilter(this);
    // Any edit of the box ends history browsing; settingHistoryText_ keeps this from happening
    // while eventFilter puts a history text in, so browsing can go on past it.
    connect(box, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingHistoryText_)
            history_.resetCursor();
    });
    // Both send buttons: what went out is kept (their own handlers ran first).
    for (const char* name : {"Command85", "Command86"}) {
        connect(window_.form().get<QPushButton>(QString::fromLatin1(name)), &QPushButton::clicked, this, [this, box] {
            // A text is kept only when the port is open, so a click with the port closed leaves
            // the history unchanged.
            if (window_.console().portOpen())
                history_.add(box->toPlainText());
        });
    }
}

bool SessionView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the close go ahead after the settings are written.
    if (watched == &window_ && event->type() == QEvent::Close) {
        save();
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched == window_.form().widget(QStringLiteral("Text23"))) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked off, so Ctrl with the keypad arrows works as well; any other
        // added modifier, such as Shift, does not match.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            auto* box = static_cast<QPlainTextEdit*>(watched);
            // older is given the box's current text; either call may give back nothing, and the
            // box is then left as it is.
            const auto text = key->key() == Qt::Key_Up ? history_.older(box->toPlainText()) : history_.newer();
            if (text) {
                settingHistoryText_ = true;
                box->setPlainText(*text);
                box->moveCursor(QTextCursor::End);
                settingHistoryText_ = false;
            }
            // The key is consumed even when no text came back, so the caret never moves to another
            // line on Ctrl+Up or Ctrl+Down.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SessionView::wireLivePortList()
{
    auto* combo1 = window_.form().get<QComboBox>(QStringLiteral("Combo1"));
    // Typing into the port box marks the choice as typed; choosing a list item or clicking
    // Command28 clears that mark.
    connect(combo1->lineEdit(), &QLineEdit::textEdited, this, [this] { portTyped_ = true; });
    connect(combo1, &QComboBox::activated, this, [this] { portTyped_ = false; });
    connect(window_.form().get<QPushButton>(QStringLiteral("Command28")), &QPushButton::clicked, this,
            [this] { portTyped_ = false; });
    // Without a watcher the list is not rebuilt on device events.
    if (IPortWatcher* watcher = window_.services().portWatcher)
        connect(watcher, &IPortWatcher::devicesChanged, this, &SessionView::refreshPortList);
}

// Combo1 and Combo7 are parallel lists: friendly names and port names at matching indexes, which
// is why one index stands for both.
PortListState SessionView::portListState() const
{
    auto* combo1 = window_.form().get<QComboBox>(QStringLiteral("Combo1"));
    auto* combo7 = window_.form().get<QComboBox>(QStringLiteral("Combo7"));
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

void SessionView::wireReconnect()
{
    PortControl& control = window_.portControl();
    // The reconnector is parented to this object, which then owns and deletes it.
    reconnector_ = new Reconnector(window_.services().portWatcher, Reconnector::kRetryMs, this);
    reconnector_->setObjectName(QStringLiteral("Reconnector"));
    auto* option = findChild<QAction*>(QStringLiteral("AutoReconnect"));
    // Switching the option on or off enables or disables reconnecting directly.
    connect(option, &QAction::toggled, reconnector_, &Reconnector::setEnabled);
    // On a failure while open the reconnector is given a callback that reopens quietly; control is
    // captured by reference and must outlive the reconnector.
    connect(&control, &PortControl::failedWhileOpen, reconnector_,
            [this, &control] { reconnector_->portFailed([&control] { return control.reopenQuietly(); }); });
    // The user's own click on the open/close button ends the waiting (its handler ran first).
    connect(window_.form().get<QPushButton>(QStringLiteral("Command1")), &QPushButton::clicked, reconnector_,
            &Reconnector::cancel);
    // One line in the status bar's second panel while waiting.
    auto* panel = window_.form().get<QLabel>(QStringLiteral("StatusBar1/2"));
    connect(reconnector_, &Reconnector::waitingChanged, this, [this, panel, &control](bool waiting) {
        // Without the panel the waiting state is not shown at all.
        if (!panel)
            return;
        if (waiting) {
            // The panel's text is kept when waiting begins and put back when it ends, so the
            // waiting line replaces it only for a while.
            statusText_ = panel->text();
            panel->setText(QStringLiteral("串口 ") + control.lastRequest().shownName
                           + QStringLiteral(" 已断开，等待设备重新接入后自动重连…"));
        } else {
            panel->setText(statusText_);
        }
    });
}

void SessionView::refreshPortList()
{
    auto* combo1 = window_.form().get<QComboBox>(QStringLiteral("Combo1"));
    auto* combo7 = window_.form().get<QComboBox>(QStringLiteral("Combo7"));
    const PortListState now = portListState();
    // wn::refreshPortList computes the new state and a report from the current state and the
    // enumerated devices.
    const PortListUpdate update = wn::refreshPortList(now, window_.services().enumerator->devices());
    // The report is handed to the window even when the lists stay the same.
    window_.setCkxx(update.report);
    // An unchanged state rebuilds nothing, so selection and typed text stay untouched.
    if (update.state == now)
        return;
    const PortListState& s = update.state;
    // Rebuilding the items would drop a text the user is typing: keep the caret where it is.
    const int caret = combo1->lineEdit()->cursorPosition();
    combo1->clear();
    combo7->clear();
    combo1->addItems(s.friendlyNames);
    combo7->addItems(s.portNames);
    combo1->setCurrentIndex(s.index);
    // Both combos take the same index so the pair stays aligned.
    combo7->setCurrentIndex(s.index);
    // The edit texts are set after the indexes, because setting an index replaces the shown text.
    combo1->setEditText(s.shownText);
    combo7->setEditText(s.portText);
    // The caret is put back only while the user is typing.
    if (s.typed)
        combo1->lineEdit()->setCursorPosition(caret);
}

void SessionView::restore()
{
    if (!settings_)
        return;
    RememberedSettings r(*settings_);
    form::Form& f = window_.form();
    // Every value is applied only when stored, so a missing key keeps the form's own default.
    if (auto v = r.text(kBaud))
        setComboText(f.get<QComboBox>(QStringLiteral("Combo2")), *v);
    if (auto v = r.text(kStop))
        setComboText(f.get<QComboBox>(QStringLiteral("Combo6")), *v);
    for (QWidget* c : pageControls(window_)) {
        const QString key = pageKey(c->objectName());
        if (auto* e = qobject_cast<QLineEdit*>(c)) {
            if (auto v = r.text(key))
                e->setText(*v);
        } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
            if (auto v = r.text(key))
                setComboText(combo, *v);
        } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
            // Only the chosen option of a group is applied; the others follow it.
            if (auto v = r.flag(key); v && (*v || qobject_cast<QCheckBox*>(c)))
                b->setChecked(*v);
        }
    }
    if (auto v = r.text(kSendText))
        f.get<QPlainTextEdit>(QStringLiteral("Text23"))->setPlainText(*v);
    if (auto v = r.flag(kMultiLink))
        f.get<QCheckBox>(QStringLiteral("Check2"))->setChecked(*v);
    if (auto v = r.text(kLinkId))
        setComboText(f.get<QComboBox>(QStringLiteral("Combo10")), *v);
    if (auto v = r.text(kPause))
        f.get<QLineEdit>(QStringLiteral("Text22"))->setText(*v);
    // At most SendHistory::kMaxEntries entries are read back.
    if (auto v = r.list(kHistory, SendHistory::kMaxEntries))
        history_.setEntries(*v);
    // A changed checked state emits toggled, so the reconnector and console follow the restored
    // option through the connections made earlier.
    if (auto v = r.flag(kReconnect))
        findChild<QAction*>(QStringLiteral("AutoReconnect"))->setChecked(*v);
    for (const auto& [key, name] : {std::pair{kTimeStamps, "TimeStamps"}, std::pair{kHexView, "HexView"},
                                    std::pair{kCaptureStamped, "CaptureStamped"}}) {
        if (auto v = r.flag(key))
            findChild<QAction*>(QString::fromLatin1(name))->setChecked(*v);
    }
}

void SessionView::restorePortChoice()
{
    if (!settings_)
        return;
    RememberedSettings r(*settings_);
    const auto name = r.text(kPortName);
    // With no remembered name, or an empty one, the current choice stays.
    if (!name || name->isEmpty())
        return;
    auto* combo1 = window_.form().get<QComboBox>(QStringLiteral("Combo1"));
    auto* combo7 = window_.form().get<QComboBox>(QStringLiteral("Combo7"));
    // The name is looked up among the port names in Combo7, then the same index is selected in
    // both lists.
    const int at = combo7->findText(*name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0) {
        combo1->setCurrentIndex(at);
        combo7->setCurrentIndex(at);
    } else if (r.flag(kPortTyped).value_or(false)) {
        // A path the user typed last time, shown as typed again.
        combo1->setEditText(*name);
        portTyped_ = true;
    }
}

void SessionView::save()
{
    if (!settings_)
        return;
    RememberedSettings r(*settings_);
    form::Form& f = window_.form();
    const PortListState ports = portListState();
    // portForOpen gives the text an open would use for the current state.
    const QString port = portForOpen(ports);
    // A typed text that names a listed port is remembered as that port.
    const bool typed = ports.typed && !ports.portNames.contains(port);
    r.setText(kPortName, port);
    r.setFlag(kPortTyped, typed);
    r.setFlag(kReconnect, findChild<QAction*>(QStringLiteral("AutoReconnect"))->isChecked());
    for (const auto& [key, name] : {std::pair{kTimeStamps, "TimeStamps"}, std::pair{kHexView, "HexView"},
                                    std::pair{kCaptureStamped, "CaptureStamped"}})
        r.setFlag(key, findChild<QAction*>(QString::fromLatin1(name))->isChecked());
    r.setText(kBaud, f.get<QComboBox>(QStringLiteral("Combo2"))->currentText());
    r.setText(kStop, f.get<QComboBox>(QStringLiteral("Combo6"))->currentText());
    for (QWidget* c : pageControls(window_)) {
        const QString key = pageKey(c->objectName());
        if (auto* e = qobject_cast<QLineEdit*>(c))
            r.setText(key, e->text());
        else if (auto* combo = qobject_cast<QComboBox*>(c))
            r.setText(key, combo->currentText());
        else if (auto* b = qobject_cast<QAbstractButton*>(c))
            r.setFlag(key, b->isChecked());
    }
    r.setText(kSendText, f.get<QPlainTextEdit>(QStringLiteral("Text23"))->toPlainText());
    r.setFlag(kMultiLink, f.get<QCheckBox>(QStringLiteral("Check2"))->isChecked());
    r.setText(kLinkId, f.get<QComboBox>(QStringLiteral("Combo10"))->currentText());
    r.setText(kPause, f.get<QLineEdit>(QStringLiteral("Text22"))->text());
    r.setList(kHistory, history_.entries());
    // The position is written only while the window is shown; otherwise the stored one stays.
    if (window_.isVisible())
        r.setPoint(kWindowPos, window_.frameGeometry().topLeft());
    // sync is called once, after every value has been set.
    r.sync();
}

}  // namespace wn
