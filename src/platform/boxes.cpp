// The shared box texts, apart from the boxes themselves (dialogs.cpp, the widgets part of
// platform/): the logic layers that say them link no widget.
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
QString deviceLostText(const QString& portShown)
{
    return QStringLiteral("串口 ") + portShown + QStringLiteral(" 的设备已断开或丢失!");
}
QString openErrorTitle()
{
    return QStringLiteral("错误提示！");
}
}  // namespace boxes

}  // namespace wn
