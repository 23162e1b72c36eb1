#include "platform/dialogs.h"

#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace wn {

void QtDialogs::message(const QString& text, const QString& title, Icon icon)
{
    detailed(text, title, icon, QString());
}

void QtDialogs::detailed(const QString& text, const QString& title, Icon icon, const QString& detail)
{
    QMessageBox::Icon qi = QMessageBox::Information;
    if (icon == Icon::Critical)
        qi = QMessageBox::Critical;
    else if (icon == Icon::Exclamation)
        qi = QMessageBox::Warning;
    QMessageBox box(qi, title, text, QMessageBox::Ok, parent_);
    // The main window stays on top of everything; its boxes must not hide behind it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    // A box as narrow as a short text gets its title cut by the window manager: keep it wide
    // enough for the title bar. A message box sizes itself, so the width goes into its layout.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(kMinimumBoxWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    box.exec();
}

bool QtDialogs::askText(const QString& title, const QString& label, QString* text)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent_, title, label, QLineEdit::Normal, *text, &ok);
    if (ok)
        *text = answer;
    return ok;
}

IDialogs::SaveChoice QtDialogs::askSave(const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent_);
    QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return SaveChoice::Save;
    if (box.clickedButton() == discard)
        return SaveChoice::Discard;
    return SaveChoice::Cancel;
}

}  // namespace wn
