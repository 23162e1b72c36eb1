/*
 * A tool window that edits a list of user commands, sends them through the console, and imports or
 * exports them as JSON files. commands_ holds the list. Every edit changes commands_, stores it in
 * settings through remember(), then rebuilds the list widget with refresh(), which selects a row
 * and fills the edit fields through showSelected(). At construction the list is loaded from
 * settings if the stored JSON parses. Sending turns a command into wire form with commandWire and
 * writes either raw bytes or text, depending on the command's hex flag.
 */
#include "views/command_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "console/console.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "session/setting_keys.h"
#include "views/script_tools.h"

namespace wn {

CommandListWindow::CommandListWindow(const ViewContext& context, IFileDialogs* saveDialogs, QWidget* parent)
    : QWidget(parent, Qt::Tool), context_(context), saveDialogs_(saveDialogs)
{
    setObjectName(QStringLiteral("CommandListWindow"));
    setWindowTitle(QStringLiteral("自定义命令"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("commandList"));
    list_->setToolTip(QStringLiteral("双击发送"));
    layout->addWidget(list_, 1);

    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("commandName"));
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("commandText"));
    lineEnd_ = new QComboBox(this);
    lineEnd_->setObjectName(QStringLiteral("commandLineEnd"));
    // Index 0 is CR LF and index 1 is none; showSelected, applyEdits and add all rely on this
    // order.
    lineEnd_->addItems({QStringLiteral("CR LF"), QStringLiteral("无")});
    hex_ = new QCheckBox(QStringLiteral("十六进制"), this);
    hex_->setObjectName(QStringLiteral("commandHex"));
    form->addRow(QStringLiteral("名称："), name_);
    form->addRow(QStringLiteral("命令："), text_);
    auto* endRow = new QHBoxLayout;
    endRow->addWidget(lineEnd_);
    endRow->addWidget(hex_);
    form->addRow(QStringLiteral("行尾："), endRow);
    layout->addLayout(form);

    auto* edits = new QHBoxLayout;
    auto* add = toolButton(this, "addCommand", QStringLiteral("添加"));
    auto* apply = toolButton(this, "applyCommand", QStringLiteral("保存修改"));
    auto* remove = toolButton(this, "removeCommand", QStringLiteral("删除"));
    auto* up = toolButton(this, "moveCommandUp", QStringLiteral("上移"));
    auto* down = toolButton(this, "moveCommandDown", QStringLiteral("下移"));
    for (QPushButton* b : {add, apply, remove, up, down})
        edits->addWidget(b);
    layout->addLayout(edits);
    auto* files = new QHBoxLayout;
    auto* send = toolButton(this, "sendCommand", QStringLiteral("发送"));
    auto* importButton = toolButton(this, "importCommands", QStringLiteral("导入…"));
    auto* exportB = toolButton(this, "exportCommands", QStringLiteral("导出…"));
    files->addWidget(send);
    files->addStretch();
    files->addWidget(importButton);
    files->addWidget(exportB);
    layout->addLayout(files);

    connect(add, &QPushButton::clicked, this, &CommandListWindow::add);
    connect(apply, &QPushButton::clicked, this, &CommandListWindow::applyEdits);
    connect(remove, &QPushButton::clicked, this, &CommandListWindow::remove);
    connect(up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move(1); });
    // The current row is -1 when nothing is selected, and sendRow rejects that.
    connect(send, &QPushButton::clicked, this, [this] { sendRow(list_->currentRow()); });
    // Hex bytes are the whole command: ticking it drops the line end, which the user may then
    // choose again.
    connect(hex_, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            lineEnd_->setCurrentIndex(1);
    });
    connect(importButton, &QPushButton::clicked, this, &CommandListWindow::importFile);
    connect(exportB, &QPushButton::clicked, this, &CommandListWindow::exportFile);
    connect(list_, &QListWidget::currentRowChanged, this, &CommandListWindow::showSelected);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { sendRow(list_->row(item)); });

    // importFile gets its path through chooseOpenFile and checks that it is set before calling it;
    // this default shows an open-file dialog.
    chooseOpenFile = [this] {
        return askOpenFileName(this, QStringLiteral("导入命令列表"), QString(),
                               QStringLiteral("命令列表 (*.json);;所有文件 (*)"));
    };

    if (context_.settings) {
        QList<UserCommand> kept;
        QString error;
        const QByteArray json = context_.settings->value(keys::kCommandList).toByteArray();
        // An empty or unparsable stored list leaves commands_ empty, and the parse error is
        // dropped.
        if (!json.isEmpty() && commandsFromJson(json, &kept, &error))
            commands_ = kept;
    }
    // Row -1 selects nothing, so the fields show an empty command.
    refresh(commands_.isEmpty() ? -1 : 0);
    resize(420, 460);
}

void CommandListWindow::setCommands(const QList<UserCommand>& commands)
{
    // A longer list is cut to kMaxCommands entries; it is then saved and its first row selected.
    commands_ = commands.mid(0, command_limits::kMaxCommands);
    remember();
    refresh(commands_.isEmpty() ? -1 : 0);
}

void CommandListWindow::refresh(int select)
{
    // The blocker keeps clear() and setCurrentRow from firing currentRowChanged, so showSelected
    // runs once, at the end.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const UserCommand& c : commands_)
        list_->addItem(c.name + QStringLiteral("  —  ") + c.text);
    list_->setCurrentRow(select);
    showSelected();
}

void CommandListWindow::showSelected()
{
    const int row = list_->currentRow();
    // A row of -1 or one out of range shows a default UserCommand, which empties the fields.
    const UserCommand c = row >= 0 && row < commands_.size() ? commands_[row] : UserCommand{};
    name_->setText(c.name);
    text_->setText(c.text);
    lineEnd_->setCurrentIndex(c.crlf ? 0 : 1);
    hex_->setChecked(c.hex);
}

void CommandListWindow::applyEdits()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= commands_.size())
        return;
    UserCommand& c = commands_[row];
    c.text = text_->text().left(command_limits::kMaxTextChars);
    // An empty name falls back to the first 40 characters of the already capped text.
    c.name = name_->text().isEmpty() ? c.text.left(40) : name_->text().left(command_limits::kMaxTextChars);
    c.crlf = lineEnd_->currentIndex() == 0;
    c.hex = hex_->isChecked();
    remember();
    refresh(row);
}

void CommandListWindow::add()
{
    if (commands_.size() >= command_limits::kMaxCommands)
        return;
    UserCommand c;
    // Empty text becomes "AT", so an added command is never blank.
    c.text = text_->text().isEmpty() ? QStringLiteral("AT") : text_->text().left(command_limits::kMaxTextChars);
    c.name = name_->text().isEmpty() ? c.text.left(40) : name_->text();
    c.crlf = lineEnd_->currentIndex() == 0;
    c.hex = hex_->isChecked();
    // The new command goes after the selected row, or at the end when nothing is selected. With
    // rows 0..4 and row 2 selected, it is inserted at 3 and becomes the selection.
    const int at = list_->currentRow() < 0 ? int(commands_.size()) : list_->currentRow() + 1;
    commands_.insert(at, c);
    remember();
    refresh(at);
}

void CommandListWindow::remove()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= commands_.size())
        return;
    commands_.removeAt(row);
    remember();
    // Selects the row now at the same place, or the new last row. Removing row 4 of 5 selects 3;
    // removing the only row gives -1, which selects nothing.
    refresh(qMin(row, int(commands_.size()) - 1));
}

void CommandListWindow::move(int by)
{
    const int row = list_->currentRow();
    const int to = row + by;
    // by is -1 or 1 from the buttons; a move past either end does nothing.
    if (row < 0 || to < 0 || to >= commands_.size())
        return;
    commands_.swapItemsAt(row, to);
    remember();
    refresh(to);
}

bool CommandListWindow::sendRow(int row)
{
    if (row < 0 || row >= commands_.size())
        return false;
    Console& console = context_.console;
    // With the port closed, the console shows its notice and nothing is sent.
    if (!console.portOpen()) {
        console.showPortClosed();
        return false;
    }
    CommandWire wire;
    QString error;
    // When a command cannot be turned into wire form, the error is shown and false is returned
    // without writing.
    if (!commandWire(commands_[row], &wire, &error)) {
        context_.dialogs.message(error + QStringLiteral("\n未发送任何内容。"), QStringLiteral("温馨提示！"),
                                 IDialogs::Icon::Exclamation);
        return false;
    }
    // Hex commands go out as raw bytes through writeBytesLogged; others go out as text through
    // send, tagged as send content. The result is whatever the console call returns.
    return wire.hex ? console.writeBytesLogged(wire.bytes) : console.send({{Console::sendContent(), wire.text}});
}

void CommandListWindow::importFile()
{
    const QString path = chooseOpenFile ? chooseOpenFile() : QString();
    if (path.isEmpty())
        return;
    QList<UserCommand> read;
    QString error;
    // On failure the current list stays as it is.
    if (!loadCommandFile(path, &read, &error)) {
        context_.dialogs.message(QStringLiteral("没有导入：") + error, QStringLiteral("温馨提示！"),
                                 IDialogs::Icon::Exclamation);
        return;
    }
    // setCommands caps, saves and shows the imported list in one step.
    setCommands(read);
}

void CommandListWindow::exportFile()
{
    QString path;
    // saveDialogs_ is optional; without it, askSaveFileName asks for the path instead.
    if (saveDialogs_) {
        path = saveDialogs_->saveFileName(QStringLiteral("导出命令列表"), QStringLiteral("commands.json"),
                                          QStringLiteral("命令列表 (*.json)"));
    } else {
        path = askSaveFileName(this, QStringLiteral("导出命令列表"), QStringLiteral("commands.json"),
                               QStringLiteral("命令列表 (*.json)"));
    }
    if (path.isEmpty())
        return;
    QString error;
    if (!saveCommandFile(path, commands_, &error))
        context_.dialogs.message(error, QStringLiteral("错误提示！"), IDialogs::Icon::Critical);
}

void CommandListWindow::remember()
{
    // Without settings, the list lives only as long as this window.
    if (context_.settings)
        context_.settings->setValue(keys::kCommandList, commandsToJson(commands_));
}

}  // namespace wn
