/*
 * Builds the context menus of the send log (Text24) and the receive log (Text25), and the actions
 * behind them: saving either log, capturing received bytes to a file, and the timestamp and hex
 * display options. The actions are made once in the constructor; sendLogMenu and receiveLogMenu
 * add them to each log's standard menu when popUpMenuOn asks. The three checkable options are tied
 * to setting keys in bindings_, read by restore and written by save. A capture receives bytes only
 * between a successful start and stopCapture.
 */
#include "app/log_menus.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QPlainTextEdit>

#include "app/context_menu.h"
#include "app/log_view.h"
#include "console/console.h"
#include "form/form.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "session/log_file.h"
#include "session/settings.h"

namespace wn {

namespace {

const QString kTimeStamps = QStringLiteral("receive/timeStamps");
const QString kHexView = QStringLiteral("receive/hexView");
const QString kCaptureStamped = QStringLiteral("receive/captureStampedText");

QString stampedName(const QString& what)
{
    return what + QDateTime::currentDateTime().toString(QStringLiteral("_yyyyMMdd_hhmmss")) + QStringLiteral(".txt");
}

}  // namespace

LogMenus::LogMenus(const SessionContext& context, QObject* parent)
    : QObject(parent), context_(context), files_(context.files)
{
    setObjectName(QStringLiteral("LogMenus"));
    // Without injected file dialogs, Qt ones are made and owned here, parented to the window;
    // files_ then points into ownFiles_.
    if (!files_) {
        ownFiles_ = std::make_unique<QtFileDialogs>(&context.window);
        files_ = ownFiles_.get();
    }
    auto add = [this](const char* name, const QString& text, bool checkable = false) {
        // Each action is parented to this object, so it is deleted with it and reused by every
        // menu built.
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    // Ctrl+S saves the log that has the focus.
    auto onSave = [](QAction* a, QWidget* log) {
        a->setShortcut(QKeySequence::Save);
        // WidgetShortcut makes the shortcut fire only while its own log has focus, which is why
        // the action is added to that log widget.
        a->setShortcutContext(Qt::WidgetShortcut);
        log->addAction(a);
    };
    const form::Form& f = context_.view.form;
    saveSendLog_ = add("SaveSendLog", QStringLiteral("保存为文件…"));
    onSave(saveSendLog_, f.widget(QStringLiteral("Text24")));
    saveReceiveLog_ = add("SaveReceiveLog", QStringLiteral("保存为文件…"));
    onSave(saveReceiveLog_, f.widget(QStringLiteral("Text25")));
    startCapture_ = add("Capture", QStringLiteral("开始记录…"));
    captureStamped_ = add("CaptureStamped", QStringLiteral("记录为带时间戳的文本"), true);
    timeStamps_ = add("TimeStamps", QStringLiteral("显示时间戳"), true);
    hexView_ = add("HexView", QStringLiteral("十六进制显示"), true);

    connect(saveSendLog_, &QAction::triggered, this, [this] { saveLog(context_.sendLog, QStringLiteral("发送数据")); });
    connect(saveReceiveLog_, &QAction::triggered, this,
            [this] { saveLog(context_.receiveLog, QStringLiteral("接收数据")); });
    wireReceiveOptions();

    bindings_ = {
        {kTimeStamps, timeStamps_, SettingBinding::Kind::Flag},
        {kHexView, hexView_, SettingBinding::Kind::Flag},
        {kCaptureStamped, captureStamped_, SettingBinding::Kind::Flag},
    };

    popUpMenuOn(f.widget(QStringLiteral("Text24")), this, [this] { return sendLogMenu(); });
    popUpMenuOn(f.widget(QStringLiteral("Text25")), this, [this] { return receiveLogMenu(); });
}

LogMenus::~LogMenus() = default;

QMenu* LogMenus::sendLogMenu() const
{
    QMenu* menu = standardMenu(context_.view.form.widget(QStringLiteral("Text24")));
    // No standard menu means no menu at all.
    if (!menu)
        return nullptr;
    menu->addSeparator();
    menu->addAction(context_.sendLog.findAction());
    menu->addAction(saveSendLog_);
    return menu;
}

QMenu* LogMenus::receiveLogMenu() const
{
    QMenu* menu = standardMenu(context_.view.form.widget(QStringLiteral("Text25")));
    if (!menu)
        return nullptr;
    menu->addSeparator();
    menu->addAction(context_.receiveLog.findAction());
    menu->addAction(context_.receiveLog.copyHexAction());
    menu->addAction(saveReceiveLog_);
    menu->addSeparator();
    menu->addAction(startCapture_);
    menu->addAction(captureStamped_);
    menu->addSeparator();
    menu->addAction(timeStamps_);
    menu->addAction(hexView_);
    return menu;
}

void LogMenus::wireReceiveOptions()
{
    Console& console = context_.view.console;
    connect(timeStamps_, &QAction::toggled, &console, [&console](bool on) { console.setTimeStamps(on); });
    connect(hexView_, &QAction::toggled, &console, [this, &console](bool on) {
        // The bytes per line are set before hex view turns on, so the first hex rendering already
        // uses the receive log's current value.
        console.setHexBytesPerLine(context_.receiveLog.hexBytesPerLine());
        console.setHexView(on);
    });
    connect(startCapture_, &QAction::triggered, this, &LogMenus::toggleCapture);
    connect(&capture_, &CaptureFile::activeChanged, this, [this](bool active) {
        startCapture_->setText(active ? QStringLiteral("停止记录") : QStringLiteral("开始记录…"));
        captureStamped_->setEnabled(!active);  // the file's form is chosen at its start
    });
    connect(&capture_, &CaptureFile::failed, this, [this](const QString& reason) {
        // Stopping before the message box means no further bytes are written while it is open.
        stopCapture();
        // Receiving goes on; the user is told once.
        context_.view.dialogs.message(QStringLiteral("记录已停止：") + reason, boxes::openErrorTitle(),
                                      IDialogs::Icon::Critical);
    });
}

void LogMenus::toggleCapture()
{
    if (capture_.active()) {
        stopCapture();
        return;
    }
    // The stamped choice sets the mode, suggested extension and filter together: .txt for
    // StampedText and .log for Raw, after a _yyyyMMdd_hhmmss stamp of the current time.
    const bool stamped = captureStamped_->isChecked();
    const QString path = files_->saveFileName(
        QStringLiteral("开始记录"),
        QStringLiteral("接收记录") + QDateTime::currentDateTime().toString(QStringLiteral("_yyyyMMdd_hhmmss"))
            + (stamped ? QStringLiteral(".txt") : QStringLiteral(".log")),
        stamped ? QStringLiteral("文本文件 (*.txt);;所有文件 (*)")
                : QStringLiteral("原始数据 (*.log *.bin);;所有文件 (*)"));
    // An empty path starts nothing.
    if (path.isEmpty())
        return;
    QString error;
    // On failure the tap is never connected, so the capture stays idle.
    if (!capture_.start(path, stamped ? CaptureFile::Mode::StampedText : CaptureFile::Mode::Raw, &error)) {
        context_.view.dialogs.message(QStringLiteral("无法记录到文件 ") + path + QStringLiteral("：") + error,
                                      boxes::openErrorTitle(), IDialogs::Icon::Critical);
        return;
    }
    // The tap exists only while capturing, so receiving costs nothing extra otherwise.
    captureTap_ = connect(&context_.view.console, &Console::bytesReceived, &capture_,
                          [this](const QByteArray& bytes) { capture_.write(bytes, QTime::currentTime()); });
}

void LogMenus::stopCapture()
{
    // This is also called from the failure handler; stop follows the disconnect so no write
    // reaches a stopped file.
    disconnect(captureTap_);
    capture_.stop();
}

void LogMenus::saveLog(LogView& log, const QString& what)
{
    const QString path = files_->saveFileName(QStringLiteral("保存为文件"), stampedName(what),
                                              QStringLiteral("文本文件 (*.txt *.log);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString error;
    // A failed save only shows the reason; the log itself is unchanged.
    if (!saveLogFile(path, log.text(), &error))
        context_.view.dialogs.message(QStringLiteral("无法保存文件 ") + path + QStringLiteral("：") + error,
                                      boxes::openErrorTitle(), IDialogs::Icon::Critical);
}

void LogMenus::restore(const RememberedSettings& r)
{
    // Both restore and save go through the same bindings_, so a key read here is the one save
    // writes.
    restoreSettings(r, bindings_);
}

void LogMenus::save(RememberedSettings& r) const
{
    saveSettings(r, bindings_);
}

}  // namespace wn
