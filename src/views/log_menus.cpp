/*
 * Builds the serial page's log menus. The send log (Text24) gets its text box's standard menu plus
 * find and a save action. The receive log (Text25) gets a ReceiveLogMenu that subscribes to the
 * console's receive pipeline. popUpMenuOn asks for a fresh menu on each right click, so every menu
 * is built anew. restore and save only pass the remembered settings through to the receive menu.
 */
#include "views/log_menus.h"
#include "form/names.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

#include "console/console.h"
#include "form/form.h"
#include "logview/log_view.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "session/log_file.h"
#include "session/setting_keys.h"
#include "widgets/context_menu.h"

namespace wn {

LogMenus::LogMenus(const SessionContext& context, QObject* parent)
    : QObject(parent), context_(context), files_(context.files)
{
    setObjectName(QStringLiteral("LogMenus"));
    // With no file dialogs in the context, this object makes its own; ownFiles_ keeps it alive as
    // long as this object, and files_ points at it.
    if (!files_) {
        ownFiles_ = std::make_unique<QtFileDialogs>(&context.window);
        files_ = ownFiles_.get();
    }
    const form::Form& f = context_.view.form;
    saveSendLog_ = new QAction(QStringLiteral("保存为文件…"), this);
    saveSendLog_->setObjectName(QStringLiteral("SaveSendLog"));
    // Ctrl+S saves the log that has the focus.
    saveSendLog_->setShortcut(QKeySequence::Save);
    // With Qt::WidgetShortcut, Ctrl+S fires only while the widget holding the action has focus,
    // which is why the action is also added to Text24.
    saveSendLog_->setShortcutContext(Qt::WidgetShortcut);
    f.widget(ui::Text24)->addAction(saveSendLog_);
    connect(saveSendLog_, &QAction::triggered, this, &LogMenus::saveSendLog);

    Console& console = context_.view.console;
    // The lambda captures the console by reference and subscribes a receiver to the pipeline's
    // bytesReceived whenever the menu asks for it.
    receive_ = new ReceiveLogMenu({context_.receiveLog, console.receivePipeline(),
                                   [&console](QObject* receiver, std::function<void(const QByteArray&)> take) {
                                       return connect(&console.receivePipeline(), &ReceivePipeline::bytesReceived,
                                                      receiver, std::move(take));
                                   },
                                   context_.view.dialogs, *files_, QString(), keys::kSerialReceiveLog},
                                  this);

    popUpMenuOn(f.widget(ui::Text24), this, [this] { return sendLogMenu(); });
    popUpMenuOn(f.widget(ui::Text25), this, [this] { return receiveLogMenu(); });
}

LogMenus::~LogMenus() = default;

QMenu* LogMenus::sendLogMenu() const
{
    QMenu* menu = standardMenu(context_.view.form.widget(ui::Text24));
    // Without a standard menu, nothing is added and null is returned.
    if (!menu)
        return nullptr;
    menu->addSeparator();
    menu->addAction(context_.sendLog.findAction());
    menu->addAction(saveSendLog_);
    return menu;
}

QMenu* LogMenus::receiveLogMenu() const
{
    return receive_->menu();
}

void LogMenus::saveSendLog()
{
    const QString path = files_->saveFileName(QStringLiteral("保存为文件"),
                                              timeStampedName(QStringLiteral("发送数据"), QStringLiteral(".txt")),
                                              QStringLiteral("文本文件 (*.txt *.log);;所有文件 (*)"));
    // An empty path means no file was chosen, and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    // On failure saveLogFile fills error, which the message box shows after the path.
    if (!saveLogFile(path, context_.sendLog.text(), &error))
        context_.view.dialogs.message(QStringLiteral("无法保存文件 ") + path + QStringLiteral("：") + error,
                                      boxes::openErrorTitle(), IDialogs::Icon::Critical);
}

void LogMenus::restore(const RememberedSettings& r)
{
    receive_->restore(r);
}

void LogMenus::save(RememberedSettings& r) const
{
    receive_->save(r);
}

}  // namespace wn
