#include "platform/dialogs.h"

#include <QMessageBox>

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
    box.exec();
}

namespace boxes {
QString portClosedText() { return QStringLiteral("串口尚未连接！"); }
QString portClosedTitle() { return QStringLiteral("温馨提示！"); }
QString openErrorText(const QString& portShown)
{
    return QStringLiteral("串口 ") + portShown + QStringLiteral(" 不存在或被占用!");
}
QString openErrorTitle() { return QStringLiteral("错误提示！"); }
}  // namespace boxes

}  // namespace wn
