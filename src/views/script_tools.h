#pragma once
// Opens the two script tool windows ("自定义命令" and "AT 脚本") from a context menu of the
// command pages and F5. The windows are made on first use; the form is unchanged until then.
#include <QObject>
#include <QPointer>
#include <QString>

#include "views/view_context.h"

class QPushButton;
class QWidget;

namespace wn {

// A button of the tool windows, found by its object name; never the default button, so that
// Enter in one of their fields does not press it.
QPushButton* toolButton(QWidget* parent, const char* name, const QString& text);

class CommandListWindow;
class IFileDialogs;
class IScriptLines;
class LineControl;
class ScriptWindow;

class ScriptTools : public QObject {
    Q_OBJECT
public:
    // `window`: the tools' parent, whose command pages get the menu and whose closing asks
    // about an unsaved script first. `lines`: the port's lines the script window's runs drive
    // (none: line statements fail saying so).
    ScriptTools(QWidget& window, const ViewContext& context, IFileDialogs* files, IScriptLines* lines);
    CommandListWindow* commandWindow();  // made and shown
    ScriptWindow* scriptWindow();  // made and shown
    // The console is ending on a signal (log-out, `kill`): a question there may be nobody to
    // answer would hold the port and everything else open.
    void closeWithoutAsking() { ask_ = false; }
    // The line control whose levels and pulses the script window's recordings take in.
    void setLineControl(LineControl* lines) { lineControl_ = lines; }

protected:
    // Closing the console closes the script window with it: its unsaved script is asked about
    // first, and 取消 keeps both open.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    const ViewContext& context_;
    IFileDialogs* files_ = nullptr;
    IScriptLines* lines_ = nullptr;
    LineControl* lineControl_ = nullptr;
    QPointer<CommandListWindow> commands_;
    QPointer<ScriptWindow> script_;
    bool ask_ = true;
};

ScriptTools* installScriptTools(QWidget& window, const ViewContext& context, IFileDialogs* files, IScriptLines* lines);

}  // namespace wn
