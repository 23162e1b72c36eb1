/*
 * Builds the extra actions of a receive log's context menu and wires them: saving the log's text
 * to a file, starting and stopping a capture of arriving bytes, and toggling time stamps and the
 * hex view on the display. Each user change to an option emits optionChanged, and bindings_ ties
 * the three checkable options to setting keys for restore() and save(). A capture writes through
 * capture_, fed by a tap that is connected only while a capture runs; a failure stops it and tells
 * the user once.
 */
#include "logview/receive_log_menu.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QPlainTextEdit>

#include "logview/log_view.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "session/log_file.h"
#include "session/setting_keys.h"
#include "session/settings.h"
#include "widgets/context_menu.h"

namespace wn {

QString timeStampedName(const QString& what, const QString& extension)
{
    // The stamp is local time as _yyyyMMdd_hhmmss, fixed width, so suggested names sort by time
    // and differ from second to second.
    return what + QDateTime::currentDateTime().toString(QStringLiteral("_yyyyMMdd_hhmmss")) + extension;
}

ReceiveLogMenu::ReceiveLogMenu(const Setup& setup, QObject* parent) : QObject(parent), setup_(setup)
{
    // Actions are children of this object; the names prefix keeps the object names of the serial
    // and network menus apart.
    auto add = [this](const char* name, const QString& text, bool checkable = false) {
        auto* a = new QAction(text, this);
        a->setObjectName(setup_.names + QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    save_ = add("SaveReceiveLog", QStringLiteral("保存为文件…"));
    // Ctrl+S saves the log that has the focus.
    save_->setShortcut(QKeySequence::Save);
    // A widget shortcut fires only for an action added to that widget, hence the addAction on the
    // text box below.
    save_->setShortcutContext(Qt::WidgetShortcut);
    setup_.log.edit()->addAction(save_);
    startCapture_ = add("Capture", QStringLiteral("开始记录…"));
    captureStamped_ = add("CaptureStamped", QStringLiteral("记录为带时间戳的文本"), true);
    timeStamps_ = add("TimeStamps", QStringLiteral("显示时间戳"), true);
    hexView_ = add("HexView", QStringLiteral("十六进制显示"), true);

    connect(save_, &QAction::triggered, this, &ReceiveLogMenu::saveLog);
    connect(timeStamps_, &QAction::toggled, this, [this](bool on) {
        setup_.display.setTimeStamps(on);
        emit optionChanged();
    });
    connect(hexView_, &QAction::toggled, this, [this](bool on) {
        // The hex view is told how many bytes fit a line at the log's current width.
        setup_.display.setHexView(on, setup_.log.hexBytesPerLine());
        emit optionChanged();
    });
    connect(captureStamped_, &QAction::toggled, this, &ReceiveLogMenu::optionChanged);
    connect(startCapture_, &QAction::triggered, this, &ReceiveLogMenu::toggleCapture);
    connect(&capture_, &CaptureFile::activeChanged, this, [this](bool active) {
        startCapture_->setText(active ? QStringLiteral("停止记录") : QStringLiteral("开始记录…"));
        // The one start action also stops, so its text follows the capture's state.
        captureStamped_->setEnabled(!active);  // the file's form is chosen at its start
    });
    connect(&capture_, &CaptureFile::failed, this, [this](const QString& reason) {
        // The tap is cut first, so arrivals while the message is open no longer reach the failed
        // file.
        stopCapture();
        // Receiving goes on; the user is told once.
        setup_.dialogs.message(QStringLiteral("记录已停止：") + reason, boxes::openErrorTitle(),
                               IDialogs::Icon::Critical);
    });

    bindings_ = {
        {setup_.keys + keys::kTimeStamps, timeStamps_, SettingBinding::Kind::Flag},
        {setup_.keys + keys::kHexView, hexView_, SettingBinding::Kind::Flag},
        {setup_.keys + keys::kCaptureStampedText, captureStamped_, SettingBinding::Kind::Flag},
    };
}

ReceiveLogMenu::~ReceiveLogMenu() = default;

QMenu* ReceiveLogMenu::menu() const
{
    // With no standard menu there is nothing to extend, and the caller gets null.
    QMenu* menu = standardMenu(setup_.log.edit());
    if (!menu)
        return nullptr;
    menu->addSeparator();
    menu->addAction(setup_.log.findAction());
    menu->addAction(setup_.log.copyHexAction());
    menu->addAction(save_);
    menu->addSeparator();
    menu->addAction(startCapture_);
    menu->addAction(captureStamped_);
    menu->addSeparator();
    menu->addAction(timeStamps_);
    menu->addAction(hexView_);
    menu->addActions(options_);
    return menu;
}

void ReceiveLogMenu::toggleCapture()
{
    // The same action starts and stops, chosen by whether a capture runs.
    if (capture_.active()) {
        stopCapture();
        return;
    }
    // The stamped choice sets both the suggested extension (.txt for stamped text, .log for raw
    // bytes) and the file filter.
    const bool stamped = captureStamped_->isChecked();
    const QString path = setup_.files.saveFileName(
        QStringLiteral("开始记录"),
        timeStampedName(QStringLiteral("接收记录"), stamped ? QStringLiteral(".txt") : QStringLiteral(".log")),
        stamped ? QStringLiteral("文本文件 (*.txt);;所有文件 (*)")
                : QStringLiteral("原始数据 (*.log *.bin);;所有文件 (*)"));
    // An empty path ends here with nothing started.
    if (path.isEmpty())
        return;
    QString error;
    // On failure no tap is connected, so receiving stays as before.
    if (!capture_.start(path, stamped ? CaptureFile::Mode::StampedText : CaptureFile::Mode::Raw, &error)) {
        setup_.dialogs.message(QStringLiteral("无法记录到文件 ") + path + QStringLiteral("：") + error,
                               boxes::openErrorTitle(), IDialogs::Icon::Critical);
        return;
    }
    // The tap exists only while capturing, so receiving costs nothing extra otherwise.
    captureTap_ =
        setup_.tap(&capture_, [this](const QByteArray& bytes) { capture_.write(bytes, QTime::currentTime()); });
}

void ReceiveLogMenu::stopCapture()
{
    // Disconnecting before stop() ensures no tapped bytes are written after the file closes.
    disconnect(captureTap_);
    capture_.stop();
}

void ReceiveLogMenu::saveLog()
{
    const QString path = setup_.files.saveFileName(QStringLiteral("保存为文件"),
                                                   timeStampedName(QStringLiteral("接收数据"), QStringLiteral(".txt")),
                                                   QStringLiteral("文本文件 (*.txt *.log);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString error;
    // text() includes text still queued for the box, so the file holds everything received so far.
    if (!saveLogFile(path, setup_.log.text(), &error))
        setup_.dialogs.message(QStringLiteral("无法保存文件 ") + path + QStringLiteral("：") + error,
                               boxes::openErrorTitle(), IDialogs::Icon::Critical);
}

void ReceiveLogMenu::restore(const RememberedSettings& r)
{
    restoreSettings(r, bindings_);
}

void ReceiveLogMenu::save(RememberedSettings& r) const
{
    saveSettings(r, bindings_);
}

}  // namespace wn
