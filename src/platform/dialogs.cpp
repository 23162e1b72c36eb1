#include "platform/dialogs.h"

namespace wn {

namespace boxes {
QString portClosedText()
{
    return QStringLiteral("串口尚未连接！");
}
QString portClosedTitle()
{
    return QStringLiteral("温馨提示！");
}
QString openErrorText(const QString& portShown)
{
    return QStringLiteral("串口 ") + portShown + QStringLiteral(" 不存在或被占用!");
}
QString openErrorTitle()
{
    return QStringLiteral("错误提示！");
}
}  // namespace boxes

}  // namespace wn
