#pragma once
// "自定义命令": the user's own command list in a tool window. Sends go through the console's
// send road (send log, counters, the port-closed box); the list is remembered in the settings
// store and shared as a JSON file (script/command_list.h).
#include <QWidget>
#include <functional>

#include "script/command_list.h"
#include "views/view_context.h"

class QListWidget;
class QLineEdit;
class QComboBox;
class QCheckBox;

namespace wn {

class IFileDialogs;

class CommandListWindow : public QWidget {
    Q_OBJECT
public:
    CommandListWindow(const ViewContext& context, IFileDialogs* saveDialogs, QWidget* parent);

    const QList<UserCommand>& commands() const { return commands_; }
    void setCommands(const QList<UserCommand>& commands);
    // Sends the command at `row` as its button would.
    bool sendRow(int row);
    // Picks a file to read (import); the desktop's dialog unless a test answers.
    std::function<QString()> chooseOpenFile;

private:
    void refresh(int select);
    void showSelected();
    void applyEdits();
    void add();
    void remove();
    void move(int by);
    void importFile();
    void exportFile();
    void remember();

    const ViewContext& context_;
    IFileDialogs* saveDialogs_;
    QList<UserCommand> commands_;
    QListWidget* list_;
    QLineEdit* name_;
    QLineEdit* text_;
    QComboBox* lineEnd_;
    QCheckBox* hex_;
};

}  // namespace wn
