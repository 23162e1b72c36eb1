/*
 * Gives the main window its script tools: an F5 shortcut and a right-click menu on each command
 * tab page, both opening windows that are created on first use, parented to the main window and
 * reused afterwards. The same object also filters the main window's close event, so a script
 * window that may not discard its contents can stop the window from closing.
 */
#include "views/script_tools.h"
#include "form/names.h"

#include <QEvent>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

#include "views/command_window.h"
#include "views/script_window.h"
#include "widgets/context_menu.h"

namespace wn {

QPushButton* toolButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Not auto-default, so pressing Enter in a dialog does not press this button.
    b->setAutoDefault(false);
    return b;
}

ScriptTools::ScriptTools(QWidget& window, const ViewContext& context, IFileDialogs* files, IScriptLines* lines)
    : QObject(&window), window_(window), context_(context), files_(files), lines_(lines)
{
    setObjectName(QStringLiteral("ScriptTools"));
    // The filter is needed for eventFilter to see the window's Close event.
    window.installEventFilter(this);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), &window);
    f5->setObjectName(QStringLiteral("ScriptShortcut"));
    connect(f5, &QShortcut::activated, this, [this] { scriptWindow(); });
    // The command pages: every page of the command tabs. Controls on them keep their own menus
    // (or none); a right click on the page or a frame opens this one.
    if (auto* tabs = context.form.get(ui::SSTab1)) {
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->widget(i);
            page->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(page, &QWidget::customContextMenuRequested, this, [this, page, tabs](const QPoint& pos) {
                // The menu lives on the stack: exec blocks until it closes, and the menu is
                // destroyed afterwards.
                QMenu menu(page);
                menu.setObjectName(QStringLiteral("ScriptToolsMenu"));
                connect(menu.addAction(QStringLiteral("自定义命令…")), &QAction::triggered, this,
                        [this] { commandWindow(); });
                QAction* script = menu.addAction(QStringLiteral("AT 脚本…"));
                // The shortcut is shown next to the entry; F5 itself is handled by the window's
                // QShortcut created above.
                script->setShortcut(QKeySequence(Qt::Key_F5));
                connect(script, &QAction::triggered, this, [this] { scriptWindow(); });
                // Other views' windows (the answers' views add theirs to "SSTab1/more").
                menu.addSeparator();
                addOtherViewsEntries(&menu, tabs);
                // When addOtherViewsEntries adds nothing, the separator would end the menu, so it
                // is removed.
                if (menu.actions().last()->isSeparator())
                    menu.removeAction(menu.actions().last());
                menu.exec(page->mapToGlobal(pos));
            });
        }
    }
}

CommandListWindow* ScriptTools::commandWindow()
{
    if (!commands_)
        commands_ = new CommandListWindow(context_, files_, &window_);
    commands_->show();
    commands_->raise();
    return commands_;
}

ScriptWindow* ScriptTools::scriptWindow()
{
    if (!script_) {
        script_ = new ScriptWindow(context_, files_, &window_);
        // lines_ and lineControl_ are handed over only when the window is created, so later
        // changes to lineControl_ do not reach a window that already exists.
        script_->setLines(lines_);
        script_->setLineControl(lineControl_);
    }
    script_->show();
    script_->raise();
    return script_;
}

bool ScriptTools::eventFilter(QObject* watched, QEvent* event)
{
    // The close is refused only while ask_ is set, a script window exists, and mayDiscard returns
    // false; ignoring the event and returning true keeps the window open.
    if (watched == &window_ && event->type() == QEvent::Close && ask_ && script_ && !script_->mayDiscard()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

ScriptTools* installScriptTools(QWidget& window, const ViewContext& context, IFileDialogs* files, IScriptLines* lines)
{
    // The window owns the result through its QObject parent.
    return new ScriptTools(window, context, files, lines);
}

}  // namespace wn
