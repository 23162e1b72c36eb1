/*
 * Checks the command panels against tables, and tests what their buttons send over a serial port
 * that the test fixture stands in for. The kFixed and kBuilt tables give each button's parent,
 * caption, tooltip, place in twips and bytes on the wire; allButtons joins the two lists, and the
 * send tests iterate over the result. Each test builds its own WindowFixture and calls make(),
 * plus openPort() when it expects bytes on the wire, so no test sees another's field edits or
 * counters. Edge cases check that typed fields reach the wire byte for byte and that the byte
 * counter and send log follow. The last test checks how panels::lineParts cuts a sent line back
 * into the fields that gave it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <functional>

#include "panels/panel.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// Returns n spaces. Several combo items begin with an exact run of spaces, and text is compared
// exactly, so sp(8) + "Station模式" matches the first work-mode item and sp(9) + "Station模式" does
// not.
QString sp(int n)
{
    return QString(n, QLatin1Char(' '));
}

// The tooltips are compared character for character with QWidget::toolTip, so every space in these
// texts matters; the read tip is not the write tip with one word swapped.
const char* const kWriteTip = "设置 GPIO状态 。如果你在使用串口，请勿操作所的GPIO。";
const char* const kReadTip = "读取 GPIO状态 。如果你在使用串口，请勿操作所的 GPIO。";
// Holds CR LF pairs inside the text, and those are compared as well.
const char* const kModeTip =
    "透传模式只有关闭 server 模式，并且为单路 连接模式的情况下，才能设置\r\n    AT+CIPMODE=1 会将透传模式及建立的 "
    "TCP 连接均保存 在 Flash user parameter 区，\r\n下次上电仍会自动建立连接并进入透传";

// The fixed commands: button, parent, caption, bytes on the wire, bytes counted, tooltip, place.
struct Fixed {
    // The form name, used both to find the widget with f.w and to click it with f.click.
    form::Name<QPushButton> button;
    // objectName of the widget's parent: a frame such as "Frame20", or a tab page such as
    // "SSTab1/5", whose "SSTab" prefix makes expectShown subtract the tab header height.
    const char* parent;
    const char* caption;
    // Exact bytes the click must write to the port, with the trailing CR LF.
    const char* wire;
    // Byte length of wire, which the send test checks against the string, e.g.
    // "AT+CIOWRITE=12,0\r\n" is 18 where the one-digit pins give 17.
    int counted;
    const char* tip;
    // Left, top, width and height in twips, turned into pixels with form::px before comparing with
    // the widget geometry.
    int x, y, w, h;
};
// 55 fixed-command buttons: 22 GPIO writes (x 120 for level 0, x 1200 for level 1), 11 GPIO reads
// at x 720 with rows 480 twips apart from y 360, then the ADC, basic, smart-connect and
// server-close buttons. Read buttons run Command64 down to Command54 as the pin number rises.
const Fixed kFixed[] = {
    {ui::Command19, "Frame20", "GPIO0=0", "AT+CIOWRITE=0,0\r\n", 17, kWriteTip, 120, 360, 975, 375},
    {ui::Command20, "Frame20", "GPIO1=0", "AT+CIOWRITE=1,0\r\n", 17, kWriteTip, 120, 840, 975, 375},
    {ui::Command22, "Frame20", "GPIO2=0", "AT+CIOWRITE=2,0\r\n", 17, kWriteTip, 120, 1320, 975, 375},
    {ui::Command23, "Frame20", "GPIO3=0", "AT+CIOWRITE=3,0\r\n", 17, kWriteTip, 120, 1800, 975, 375},
    {ui::Command24, "Frame20", "GPIO4=0", "AT+CIOWRITE=4,0\r\n", 17, kWriteTip, 120, 2280, 975, 375},
    {ui::Command25, "Frame20", "GPIO5=0", "AT+CIOWRITE=5,0\r\n", 17, kWriteTip, 120, 2760, 975, 375},
    {ui::Command26, "Frame20", "GPIO12=0", "AT+CIOWRITE=12,0\r\n", 18, kWriteTip, 120, 3240, 975, 375},
    {ui::Command27, "Frame20", "GPIO13=0", "AT+CIOWRITE=13,0\r\n", 18, kWriteTip, 120, 3720, 975, 375},
    {ui::Command29, "Frame20", "GPIO14=0", "AT+CIOWRITE=14,0\r\n", 18, kWriteTip, 120, 4200, 975, 375},
    {ui::Command30, "Frame20", "GPIO15=0", "AT+CIOWRITE=15,0\r\n", 18, kWriteTip, 120, 4680, 975, 375},
    {ui::Command31, "Frame20", "GPIO16=0", "AT+CIOWRITE=16,0\r\n", 18, kWriteTip, 120, 5160, 975, 375},
    {ui::Command32, "Frame20", "GPIO0=1", "AT+CIOWRITE=0,1\r\n", 17, kWriteTip, 1200, 360, 975, 375},
    {ui::Command33, "Frame20", "GPIO1=1", "AT+CIOWRITE=1,1\r\n", 17, kWriteTip, 1200, 840, 975, 375},
    {ui::Command34, "Frame20", "GPIO2=1", "AT+CIOWRITE=2,1\r\n", 17, kWriteTip, 1200, 1320, 975, 375},
    {ui::Command35, "Frame20", "GPIO3=1", "AT+CIOWRITE=3,1\r\n", 17, kWriteTip, 1200, 1800, 975, 375},
    {ui::Command36, "Frame20", "GPIO4=1", "AT+CIOWRITE=4,1\r\n", 17, kWriteTip, 1200, 2280, 975, 375},
    {ui::Command37, "Frame20", "GPIO5=1", "AT+CIOWRITE=5,1\r\n", 17, kWriteTip, 1200, 2760, 975, 375},
    {ui::Command38, "Frame20", "GPIO12=1", "AT+CIOWRITE=12,1\r\n", 18, kWriteTip, 1200, 3240, 975, 375},
    {ui::Command39, "Frame20", "GPIO13=1", "AT+CIOWRITE=13,1\r\n", 18, kWriteTip, 1200, 3720, 975, 375},
    {ui::Command40, "Frame20", "GPIO14=1", "AT+CIOWRITE=14,1\r\n", 18, kWriteTip, 1200, 4200, 975, 375},
    {ui::Command41, "Frame20", "GPIO15=1", "AT+CIOWRITE=15,1\r\n", 18, kWriteTip, 1200, 4680, 975, 375},
    {ui::Command42, "Frame20", "GPIO16=1", "AT+CIOWRITE=16,1\r\n", 18, kWriteTip, 1200, 5160, 975, 375},
    {ui::Command64, "Frame21", "GPIO0", "AT+CIOREAD=0\r\n", 14, kReadTip, 720, 360, 975, 375},
    {ui::Command63, "Frame21", "GPIO1", "AT+CIOREAD=1\r\n", 14, kReadTip, 720, 840, 975, 375},
    {ui::Command62, "Frame21", "GPIO2", "AT+CIOREAD=2\r\n", 14, kReadTip, 720, 1320, 975, 375},
    {ui::Command61, "Frame21", "GPIO3", "AT+CIOREAD=3\r\n", 14, kReadTip, 720, 1800, 975, 375},
    {ui::Command60, "Frame21", "GPIO4", "AT+CIOREAD=4\r\n", 14, kReadTip, 720, 2280, 975, 375},
    {ui::Command59, "Frame21", "GPIO5", "AT+CIOREAD=5\r\n", 14, kReadTip, 720, 2760, 975, 375},
    {ui::Command58, "Frame21", "GPIO12", "AT+CIOREAD=12\r\n", 15, kReadTip, 720, 3240, 975, 375},
    {ui::Command57, "Frame21", "GPIO13", "AT+CIOREAD=13\r\n", 15, kReadTip, 720, 3720, 975, 375},
    {ui::Command56, "Frame21", "GPIO14", "AT+CIOREAD=14\r\n", 15, kReadTip, 720, 4200, 975, 375},
    {ui::Command55, "Frame21", "GPIO15", "AT+CIOREAD=15\r\n", 15, kReadTip, 720, 4680, 975, 375},
    {ui::Command54, "Frame21", "GPIO16", "AT+CIOREAD=16\r\n", 15, kReadTip, 720, 5160, 975, 375},
    {ui::Command43, "SSTab1/3", "读取ADC", "AT+CIOADC\r\n", 11,
     "ADC输入 电压 范围 为 0~1V。转换 结果 0 ~ 1024,10 bit 精度 。", 2040, 6840, 1575, 615},
    {ui::Command44, "SSTab1/5", "测试AT", "AT\r\n", 4, "测试 AT 启动", 240, 480, 1215, 375},
    {ui::Command45, "SSTab1/5", "复位重启", "AT+RST\r\n", 8, "重启模块", 1560, 480, 1215, 375},
    {ui::Command46, "SSTab1/5", "版本信息", "AT+GMR\r\n", 8, "查看版本信息", 2880, 480, 1215, 375},
    {ui::Command47, "SSTab1/5", "扫描WIFI", "AT+CWLAP\r\n", 10, "列出当前可用 列出当前可用 AP", 4200, 480, 1215, 375},
    {ui::Command48, "SSTab1/5", "连接状态", "AT+CIPSTATUS\r\n", 14, "返回当前模块的连接状态和参数", 2880, 960, 1215,
     375},
    {ui::Command49, "SSTab1/5", "设置单链接", "AT+CIPMUX=0\r\n", 13,
     "只有在关闭服务器模式，并且没链路建立的情况下，才能设置为单连接", 240, 960, 1215, 375},
    {ui::Command50, "SSTab1/5", "设置多链接", "AT+CIPMUX=1\r\n", 13, "只有在非透传模式下，才能设置为多路连接", 240,
     1440, 1215, 375},
    {ui::Command51, "SSTab1/5", "断开WIFI", "AT+CWQAP\r\n", 10, "AT+CWQAP 退出与 AP 的连接", 4200, 960, 1215, 375},
    {ui::Command52, "SSTab1/5", "透传模式", "AT+CIPMODE=1\r\n", 14, kModeTip, 1560, 960, 1215, 375},
    {ui::Command53, "SSTab1/5", "非透传模式", "AT+CIPMODE=0\r\n", 14, "AT+CIPMODE=0 则为普通指令模式。", 1560, 1440,
     1215, 375},
    {ui::Command65, "SSTab1/5", "恢复出厂设置", "AT+RESTORE\r\n", 12,
     "恢复出厂设置，将所有保存的参数恢复到默认恢复出厂设置 注意：恢复出厂设置会导致机器重启。", 3840, 2880, 1575, 375},
    {ui::Command66, "SSTab1/5", "查询模块自身IP", "AT+CIFSR\r\n", 10, "", 3840, 1920, 1575, 375},
    {ui::Command67, "SSTab1/5", "查询工作模式", "AT+CWMODE?\r\n", 12, "", 240, 1920, 1575, 375},
    {ui::Command68, "SSTab1/5", "查询接入设备IP", "AT+CWLIF\r\n", 10, "", 2040, 1920, 1575, 375},
    {ui::Command69, "SSTab1/5", "查询服务超时时间", "AT+CIPSTO?\r\n", 12, "", 3240, 1440, 1695, 375},
    {ui::Command75, "SSTab1/5", "开启看门狗", "AT+CSYSWDTENABLE\r\n", 18,
     "执行此指令启用看门狗 。硬件 看门狗是默认启用的 ，此 功能为开发者选项。", 240, 2400, 1575, 375},
    {ui::Command76, "SSTab1/5", "关闭看门狗", "AT+CSYSWDTDISABLE\r\n", 19,
     "禁用 硬件看门狗 。此功能为 开发者 选项 ，强烈不建议 使用 。", 2040, 2400, 1575, 375},
    {ui::Command77, "SSTab1/5", "清零看门狗", "AT+CSYSWDTCLEAR\r\n", 17, "清零 看门狗 计数器 。此功能为开发者选项 。",
     3840, 2400, 1575, 375},
    {ui::Command78, "SSTab1/5", "查看剩余 RAM 大小", "AT+CSYSHEAP\r\n", 13,
     "获取剩余 RAM大小 .如果 RAM不足，请要发起 新的 连接。", 240, 2880, 1935, 375},
    {ui::Command73, "Frame17", "关闭连接", "AT+CWSMARTSTOP\r\n", 16, "执行本指令会停止正在进的智能连接技术 。", 2880,
     720, 1335, 495},
    {ui::Command80, "Frame9", "关闭", "AT+CIPSERVER=0\r\n", 16, "关闭 server 模式", 4080, 280, 855, 375},
};

// The buttons that build their line from the fields, with the fields at their start-up texts.
struct Built {
    // Button whose line is built from the panel's fields.
    form::Name<QPushButton> button;
    // The line the click writes while every field still holds its start-up text.
    const char* wire;
};
// 19 built commands; with the 55 fixed ones they make the 74 that the page scan in the send test
// must find. Quoted values come from line edits, numbers from combo items, e.g. Command16 joins
// Text8 and Text9 into the TCP start line.
const Built kBuilt[] = {
    {ui::Command4, "AT+CWMODE=1\r\n"},
    {ui::Command21, "AT+CWJAP=\"WN7330\",\"5820417396\"\r\n"},
    {ui::Command14, "AT+CWSAP=\"WN7330\",\"5820417396\",11,0\r\n"},
    {ui::Command72, "AT+CWSMARTSTART=0\r\n"},
    {ui::Command18, "AT+CWDHCP=2,0\r\n"},
    {ui::Command71, "AT+CWAUTOCONN=0\r\n"},
    {ui::Command17, "ATE1\r\n"},
    {ui::Command9, "AT+CIOBAUD=115200\r\n"},
    {ui::Command8, "AT+CIPAP=\"192.168.4.1\"\r\n"},
    {ui::Command7, "AT+CIPSTA=\"192.168.1.100\"\r\n"},
    {ui::Command6, "AT+CIPAPMAC=\"18:fe:35:98:d3:7b\"\r\n"},
    {ui::Command5, "AT+CIPSTAMAC=\"18:fe:35:98:d3:7b\"\r\n"},
    {ui::Command70, "AT+GSLP=100000\r\n"},
    {ui::Command16, "AT+CIPSTART=\"TCP\",\"192.168.1.100\",5000\r\n"},
    {ui::Command2, "AT+CIPSTART=\"UDP\",\"255.255.255.255\",5000,5000\r\n"},
    {ui::Command15, "AT+CIPSERVER=1,5000\r\n"},
    {ui::Command13, "AT+CIPSTO=180\r\n"},
    {ui::Command79, "AT+CIPCLOSE\r\n"},
    {ui::Command74, "AT+PING=\"www.baidu.com\"\r\n"},
};

// Every command button of the five command pages with what its click puts on the wire.
std::vector<std::pair<form::Name<QPushButton>, QByteArray>> allButtons()
{
    // Fixed buttons first, built ones after; the send test relies on this fixed order only to
    // build its running expected log.
    std::vector<std::pair<form::Name<QPushButton>, QByteArray>> out;
    for (const Fixed& f : kFixed)
        out.emplace_back(f.button, QByteArray(f.wire));
    for (const Built& b : kBuilt)
        out.emplace_back(b.button, QByteArray(b.wire));
    return out;
}

// Expected send-log text for a wire line: the decodeText text of the bytes with CR LF turned into
// LF, so "AT\r\n" appears in the log as "AT\n".
QString logged(const QByteArray& wire)
{
    return decodeText(wire).replace("\r\n", "\n");
}

}  // namespace

namespace {

// Compared exactly as Command16's tooltip, so its repeated phrases and its closing CR LF are part
// of what is checked.
const char* const kClientTip =
    "如果格式正确且连接成功，返回 OK 否则返回 ERROR 如果连接已经存在，返回 ALREADY CONNECT 如需设置 TCP 单链接 client "
    "透传模式，在本指令 后调用 AT+CIPMODE=1，开启透传并触发保 ，开启透传并触发保 ，开启透传并触发保 ，开启透传并触发保 "
    "，开启透传并触发保 ，开启透传并触发保 ，开启透传并触发保 ，开启透传并触发保 ，开启透传并触发保 "
    "存，下一次上电也会自动 "
    "存，下一次上电也会自动 TCP 连接并进入透 传； AT+CIPMODE=0 关闭透传模式，下一次上 关闭透传模式，下一次上 "
    "电也为普通模式。\r\n";

// A control of any kind on the form, checked by expectShown alongside the buttons of kFixed.
struct Shown {
    // Named as QWidget so one table can hold labels, line edits, combo boxes, option buttons and
    // push buttons.
    form::Name<QWidget> name;
    const char* parent;
    QString text;  // caption, or the text a box starts with
    int x, y, w, h;
    // An empty string means the control must have no tooltip.
    const char* tip;
};

// What a control shows: a caption, a box's text, a combo box's text.
QString shownText(QWidget* w)
{
    // QAbstractButton covers push, radio and check buttons, so all three are judged by their
    // caption.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    // A combo box is judged by its current text, which for these editable boxes is the edit text.
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    // No expected text equals this, so a control of a kind not handled here fails the text
    // comparison instead of passing.
    return QStringLiteral("<unknown kind>");
}

// Compares one control's parent name, shown text, tooltip and geometry with the expected ones.
// Places are given in twips; on a tab page the y value counts from the tab control's top, so
// kTabHeaderTwips is taken off first: Command43 on "SSTab1/3" at y 6840 is expected at px(6840 -
// kTabHeaderTwips), while a frame's y goes to px unchanged.
void expectShown(WindowFixture& f, form::Name<QWidget> name, const char* parent, const QString& text, QRect twips,
                 const QString& tip)
{
    // Every failure below carries the control's name, since the callers loop over whole tables.
    SCOPED_TRACE(name.text);
    QWidget* w = f.w(name);
    // The ASSERT leaves only this helper, so one missing control does not stop the remaining rows
    // from being checked.
    ASSERT_TRUE(w);
    EXPECT_EQ(w->parentWidget()->objectName(), parent);
    EXPECT_EQ(shownText(w), text);
    EXPECT_EQ(w->toolTip(), tip);
    // Twips to pixels; places on a tab page count from the tab control's top.
    const int top = QString::fromLatin1(parent).startsWith("SSTab") ? twips.y() - form::kTabHeaderTwips : twips.y();
    EXPECT_EQ(w->geometry(),
              QRect(form::px(twips.x()), form::px(top), form::px(twips.width()), form::px(twips.height())));
}

}  // namespace

// Checks every control's look at start-up; no port is opened because nothing is sent.
TEST(PanelForm, CaptionsTextsTooltipsListsAndPlaces)
{
    // Controls that are not fixed command buttons, each with the text it starts with; built
    // buttons such as Command4 appear here because kBuilt has no caption or place.
    const Shown shown[] = {
        {ui::Label1, "Frame6", "设置为：", 240, 310, 735, 255, ""},
        {ui::Combo3, "Frame6", sp(8) + "Station模式", 1080, 280, 2415, 300, ""},
        {ui::Command4, "Frame6", "设置", 3840, 240, 1095, 375,
         "本设置会存在 Flash system parameter 区，掉电重启设置 仍保留。"},
        {ui::Label9, "Frame11", "WIFI名称：", 240, 330, 1335, 255, ""},
        {ui::Text10, "Frame11", "WN7330", 1560, 300, 1935, 270, ""},
        {ui::Command21, "Frame11", "连接WIFI", 3720, 420, 1215, 375,
         "字符串参数，密码最长 64 字节 ASCII 参数设置 需要开启 需要开启 需要开启 需要开启 Station 模式，若 模式，若 "
         "模式，若 模式，若 SSID 或者 password 中含 "
         "有’,’、’“’和’\\’时，需要进行转义，其他字符转义无效 本设置会存在 Flash system parameter 区，掉电重启设置 "
         "仍保留。"},
        {ui::Label10, "Frame11", "WIFI密码：", 240, 750, 1335, 255, ""},
        {ui::Text11, "Frame11", "5820417396", 1560, 720, 1935, 270, ""},
        {ui::Label3, "Frame8", "WIFI名称：", 240, 270, 1335, 255, ""},
        {ui::Text5, "Frame8", "WN7330", 1560, 240, 1935, 270, ""},
        {ui::Command14, "Frame8", "设置WIFI", 3720, 400, 1215, 615,
         "字符串参数，密码最长 64 字节 ASCII 本设置会存在 Flash system parameter 区，掉电重启设置 仍保留。"},
        {ui::Label4, "Frame8", "WIFI密码：", 240, 630, 1335, 255, ""},
        {ui::Text6, "Frame8", "5820417396", 1560, 600, 1935, 270, ""},
        {ui::Label5, "Frame8", "加密方式：", 240, 990, 1335, 255, ""},
        {ui::Combo4, "Frame8", sp(8) + "OPEN", 1560, 960, 1935, 300, ""},
        {ui::Label23, "Frame17", "智能连接方式：", 360, 390, 1335, 255, ""},
        {ui::Combo8, "Frame17", "0: 使用 澜岳 NOVAPAIR技术", 1920, 360, 2775, 300, ""},
        {ui::Command72, "Frame17", "启动连接", 840, 720, 1335, 495,
         "本设置 会将模块设置为 STATION模式。启动智能连接 技术后， 请在手机端启动 NOVAPAIR 智能连接 APP并输 "
         "入无线网络名称与密码。 配 置成功时会自动尝试连接置的 "
         "Wi-Fi.智能连接技术启动后，在以下两种条件会停止。1: 用户执行 AT+CWSMARTSTOP  2: 配置成功 连接成功后 "
         "，返回如下信息 : SMART SUCCESS SSID:<ssid> "
         "PASSWORD:<password> OK"},
        {ui::Label29, "Frame19", "选择模式：", 240, 330, 975, 255, ""},
        {ui::Combo13, "Frame19", "2:设置AP和STA", 1560, 300, 1935, 300, ""},
        {ui::Command18, "Frame19", "设置DHCP", 3720, 360, 1215, 615,
         "本设置会保存在 Flash user parameter 区，掉电重启设置 仍保留。"},
        {ui::Label30, "Frame19", "DHCP设置：", 240, 760, 975, 255, ""},
        {ui::Combo14, "Frame19", "0:关闭DHCP", 1560, 730, 1935, 300, ""},
        {ui::Option7, "Frame23", "关闭 STA 开机自动连接", 600, 360, 2295, 255, ""},
        {ui::Command71, "Frame23", "设置", 3720, 360, 1215, 615,
         "本设置会保存在 Flash user parameter 区，掉电重启设置 仍保留。"},
        {ui::Option8, "Frame23", "开启 STA 开机自动连接", 600, 720, 2295, 255, ""},
        {ui::Option5, "Frame18", "开显示回显", 480, 360, 1215, 255, ""},
        {ui::Option6, "Frame18", "关显示回显", 2280, 360, 1215, 255, ""},
        {ui::Command17, "Frame18", "设置", 3840, 240, 1095, 495, ""},
        {ui::Label21, "Frame14", "串口波特率：", 240, 390, 1185, 255, ""},
        {ui::Combo5, "Frame14", "115200", 1680, 360, 1455, 300, ""},
        {ui::Command9, "Frame14", "设置串口信息", 3360, 240, 1695, 495,
         "波特率支持范围： 110~115200*40 本设置将保存在 Flash user parameter 区，重新上电后 仍生效 。"},
        {ui::Label20, "Frame13", "AP IP 地址：", 240, 390, 1935, 255, ""},
        {ui::Text15, "Frame13", "192.168.4.1", 1800, 360, 1695, 270, ""},
        {ui::Command8, "Frame13", "设置", 3840, 240, 1095, 495,
         "标准 ip 地址 本设置会保存在 Flash user parameter 区，掉电重启设置 仍保留。"},
        {ui::Label16, "Frame12", "Station IP 地址：", 240, 390, 1935, 255, ""},
        {ui::Text13, "Frame12", "192.168.1.100", 1800, 360, 1815, 270, ""},
        {ui::Command7, "Frame12", "设置", 3840, 240, 1095, 495,
         "标准 ip 地址 本设置会保存在 Flash user parameter 区，掉电重启设置 仍保留。"},
        {ui::Label17, "Frame5", "AP MAC 地址：", 240, 390, 1935, 255, ""},
        {ui::Text14, "Frame5", "18:fe:35:98:d3:7b", 1800, 360, 1815, 270, ""},
        {ui::Command6, "Frame5", "设置", 3840, 240, 1095, 495,
         "标准 mac 地址 本设置会保存在 Flash user parameter 区，掉电重启设置 仍保留。"},
        {ui::Label15, "Frame4", "Station MAC 地址：", 240, 390, 1935, 255, ""},
        {ui::Text12, "Frame4", "18:fe:35:98:d3:7b", 1800, 360, 1815, 270, ""},
        {ui::Command5, "Frame4", "设置", 3840, 240, 1095, 495,
         "标准 mac 地址 本设置会保存在 Flash user parameter 区，掉电重启设置 仍保留。"},
        {ui::Label22, "Frame22", "睡眠时间/ms：", 240, 390, 1935, 255, ""},
        {ui::Text18, "Frame22", "100000", 1800, 360, 1815, 270, "睡眠时间单位 ms"},
        {ui::Command70, "Frame22", "设置", 3840, 240, 1095, 495,
         "Deep sleep 功能需要硬件上支持 功能需要硬件上支持 ，将 XPD_DCDC 通过 0R 连接到 EXT_RSTB，用作 Deep sleep "
         "唤醒。"},
        {ui::Label6, "Frame9", "服务器端口号：", 240, 370, 1335, 255, ""},
        {ui::Text7, "Frame9", "5000", 1680, 340, 1215, 270, ""},
        {ui::Command15, "Frame9", "开启", 3120, 280, 855, 375,
         "开启 server 后自动建立 TCP server 监听 当有 client 接入会自动按顺序占用一个连AT+ CIPMUX=1 时才能开启 TCP "
         "服务器。"},
        {ui::Label2, "Frame7", "超时时间/秒：", 240, 320, 1335, 255, ""},
        {ui::Text4, "Frame7", "180", 1560, 290, 1935, 270, "0~7200 设置 TCP 服务器超时间，单位为 s"},
        {ui::Command13, "Frame7", "设置", 3720, 240, 1215, 375,
         "1. WN7330 作为 TCP server，会踢掉一直不通信至超 时了的 TCP client，如果设置 AT+CIPSTO=0，则永 "
         "远不会超时。建议这样设置 。\r\n2. 请在 TCP "
         "SERVER 建立后，设置超时 。"},
        {ui::Label7, "Frame10", "远程服务器IP或域名：", 240, 270, 1815, 255, ""},
        {ui::Text8, "Frame10", "192.168.1.100", 2040, 240, 1935, 270, ""},
        {ui::Label8, "Frame10", "远程端口号：", 240, 630, 1095, 255, ""},
        {ui::Text9, "Frame10", "5000", 2040, 600, 1935, 270, ""},
        {ui::Command16, "Frame10", "连接", 4080, 360, 855, 375, kClientTip},
        {ui::Label11, "Frame1", "UDP指定或广播接收IP：", 240, 270, 1935, 255, ""},
        {ui::Text1, "Frame1", "255.255.255.255", 2160, 240, 1815, 270, ""},
        {ui::Label12, "Frame1", "远程端口号：", 240, 630, 1095, 255, ""},
        {ui::Text2, "Frame1", "5000", 1320, 600, 735, 270, ""},
        {ui::Label13, "Frame1", "本地端口号：", 2160, 630, 1095, 255, ""},
        {ui::Text3, "Frame1", "5000", 3240, 600, 735, 270, ""},
        {ui::Command2, "Frame1", "连接", 4080, 360, 855, 375,
         "如果格式正确且连接成功，返回 OK 否则返回 ERROR 如果连接已经存在，返回 ALREADY CONNECT"},
        {ui::Check1, "Frame25", "多连接模式下断开连接", 240, 400, 2295, 255, ""},
        {ui::Label25, "Frame25", "连接ID：", 2520, 390, 855, 255, ""},
        {ui::Combo9, "Frame25", "0", 3360, 360, 495, 300, ""},
        {ui::Command79, "Frame25", "断开", 4080, 300, 855, 375, "当 id=5 时关闭所有连接 （开启 server 后 id=5 无效）"},
        {ui::Label24, "Frame24", "IP地址或域名：", 240, 450, 1335, 255, ""},
        {ui::Text19, "Frame24", "www.baidu.com", 1560, 420, 1935, 270, ""},
        {ui::Command74, "Frame24", "设置", 3720, 360, 1215, 375, ""},

    };
    WindowFixture f;
    f.make();
    // The row's plain tip string is turned into a QString with fromUtf8, since the tables hold
    // UTF-8 literals.
    for (const Shown& s : shown)
        expectShown(f, s.name, s.parent, s.text, QRect(s.x, s.y, s.w, s.h), QString::fromUtf8(s.tip));
    // Fixed command buttons are checked by the same helper, taking caption, place and tip from
    // kFixed.
    for (const Fixed& c : kFixed)
        expectShown(f, c.button, c.parent, QString::fromUtf8(c.caption), QRect(c.x, c.y, c.w, c.h),
                    QString::fromUtf8(c.tip));

    // Lists, in order; the leading spaces are part of the items.
    const std::vector<std::pair<form::Name<QComboBox>, QStringList>> lists = {
        {ui::Combo3, {sp(8) + "Station模式", sp(10) + "AP模式", sp(5) + "AP兼Station模式"}},
        {ui::Combo4, {sp(8) + "OPEN", sp(8) + "WEP", sp(6) + "WPA_PSK", sp(6) + "WPA2_PSK", sp(4) + "WPA_WPA2_PSK"}},
        {ui::Combo8, {"0: 使用 澜岳 NOVAPAIR技术", "1: 使用 ESP-TOUCH技术", "2: 使用 AIR-KISS技"}},
        {ui::Combo13, {"0:设置AP", "1:设置STA", "2:设置AP和STA"}},
        {ui::Combo14, {"0:关闭DHCP", "1:打开DHCP"}},
        {ui::Combo5,
         {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400", "460800",
          "921600"}},
        {ui::Combo9, {"0", "1", "2", "3", "4", "5"}},
    };
    // Each listed combo box must be editable and hold exactly these items in this order, leading
    // spaces included.
    for (const auto& [name, items] : lists) {
        auto* c = f.w<QComboBox>(name);
        ASSERT_TRUE(c) << name;
        // Being editable is what lets later tests type texts, such as "7x" or "abc", that are not
        // items.
        EXPECT_TRUE(c->isEditable()) << name;
        QStringList got;
        for (int i = 0; i < c->count(); ++i)
            got << c->itemText(i);
        EXPECT_EQ(got, items) << name;
    }

    // Start-up choices; each frame's option buttons are one group.
    EXPECT_TRUE(f.w<QRadioButton>(ui::Option5)->isChecked());
    EXPECT_FALSE(f.w<QRadioButton>(ui::Option6)->isChecked());
    EXPECT_TRUE(f.w<QRadioButton>(ui::Option7)->isChecked());
    EXPECT_FALSE(f.w<QRadioButton>(ui::Option8)->isChecked());
    EXPECT_FALSE(f.w<QCheckBox>(ui::Check1)->isChecked());
    // A real click, so the radio group's exclusivity takes effect.
    f.w<QRadioButton>(ui::Option6)->click();
    EXPECT_FALSE(f.w<QRadioButton>(ui::Option5)->isChecked());
    // Option7 sits in another frame, so it keeps its choice while Option5 loses its own.
    EXPECT_TRUE(f.w<QRadioButton>(ui::Option7)->isChecked());  // the other frame keeps its choice
}

// With the port open, each of the 74 buttons must write exactly one line, the counter must grow by
// that line's bytes, and the send log must grow by that line's text.
TEST(PanelSend, EveryCommandButtonWritesItsLineAndCountsTheBytesWritten)
{
    WindowFixture f;
    f.make();
    f.openPort();
    ASSERT_TRUE(f.port.isOpen());

    QString log;
    quint64 sent = 0;
    for (const auto& [button, wire] : allButtons()) {
        // Only the list of writes is cleared per click; sent and log keep accumulating, so each
        // check covers every click so far, e.g. after "AT\r\n" and "AT+RST\r\n" the counter must
        // read 12.
        f.port.writes.clear();
        f.click(button);
        // One write per click: a line split into two writes fails here even if the bytes joined
        // are right.
        ASSERT_EQ(f.port.writes.size(), 1) << button;
        EXPECT_EQ(f.port.writes[0], wire) << button;
        sent += wire.size();
        EXPECT_EQ(f.window->console().sentBytes(), sent) << button;
        log += logged(wire);
        EXPECT_EQ(f.sendLog(), log) << button;
    }
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());

    // The fixed counts: each is the command's length plus CR LF.
    for (const Fixed& c : kFixed)
        EXPECT_EQ(qsizetype(c.counted), QByteArray(c.wire).size()) << c.button;

    // No command button of these pages is missing from the table (the "+++" button is the
    // manual-send's).
    QSet<QString> onPages;
    // Collects the push buttons of the five command pages by object name.
    for (auto page : {ui::SSTab1_1, ui::SSTab1_2, ui::SSTab1_3, ui::SSTab1_4, ui::SSTab1_5}) {
        for (auto* b : f.w(page)->findChildren<QPushButton*>())
            onPages.insert(b->objectName());
    }
    // Command81 sits on a page but belongs to manual sending, so it is not in either table.
    onPages.remove(ui::Command81.str());
    QSet<QString> inTable;
    for (const auto& [button, wire] : allButtons())
        inTable.insert(button.str());
    // Set equality works in both directions: a page button missing from the tables fails, and so
    // does a table entry with no button on the pages.
    EXPECT_EQ(onPages, inTable);
    EXPECT_EQ(inTable.size(), 74);
}

// With no port open, every click must show the same exclamation box and send, count and log
// nothing.
TEST(PanelSend, PortClosedShowsOneBoxPerClickAndChangesNothing)
{
    WindowFixture f;
    f.make();
    // Also when the combo boxes hold texts that would send nothing.
    f.w<QComboBox>(ui::Combo3)->setEditText("Station模式");
    f.w<QComboBox>(ui::Combo4)->setEditText("OPEN");
    int boxes = 0;
    for (const auto& [button, wire] : allButtons()) {
        f.click(button);
        // One more box per click, so a button that shows two boxes or none stops the loop at that
        // button.
        ASSERT_EQ(f.dialogs.boxes.size(), ++boxes) << button;
        EXPECT_EQ(f.dialogs.boxes.last().text, "串口尚未连接！");
        EXPECT_EQ(f.dialogs.boxes.last().title, "温馨提示！");
        EXPECT_EQ(f.dialogs.boxes.last().icon, IDialogs::Icon::Exclamation);
    }
    // written is the port's byte record; it stays empty because nothing reached it.
    EXPECT_TRUE(f.port.written.isEmpty());
    EXPECT_TRUE(f.sendLog().isEmpty());
    EXPECT_EQ(f.window->console().sentBytes(), 0u);
}

namespace {

// Types text into a line edit or a combo box's edit text; any other kind records a failure without
// stopping the test.
void setField(WindowFixture& f, form::Name<QWidget> name, const QString& text)
{
    QWidget* field = f.w(name);
    if (auto* e = qobject_cast<QLineEdit*>(field))
        e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(field))
        c->setEditText(text);
    else
        ADD_FAILURE() << "no field " << name;
}
// Selects an item by its index, e.g. pick(f, ui::Combo3, 1) picks the AP item, which the cases
// expect to send "AT+CWMODE=2".
void pick(WindowFixture& f, form::Name<QComboBox> name, int index)
{
    f.w(name)->setCurrentIndex(index);
}

// One send case: a label for the trace, field changes made on a fresh window, the button to click,
// and the exact bytes expected.
struct EdgeCase {
    const char* what;
    std::function<void(WindowFixture&)> setup;
    form::Name<QPushButton> button;
    QByteArray wire;  // empty: nothing goes out
};

}  // namespace

// The counter always grows by the bytes written, CR LF included, also where a field is empty,
// longer than one character or holds Chinese text.
TEST(PanelSend, FieldsAreSentWholeAndUnchangedAndCountedInBytes)
{
    // Each case sends at most one line: an exact item chooses the mode or encryption number, and
    // text is passed inside quotes as typed, with nothing escaped or trimmed.
    const std::vector<EdgeCase> cases = {
        // Work mode and encryption: only an exact item selects a line.
        {"work mode typed without its "
         "leading spaces",
         [](auto& f) { setField(f, ui::Combo3, "Station模式"); }, ui::Command4, ""},
        {"work mode with one space "
         "too many",
         [](auto& f) { setField(f, ui::Combo3, sp(9) + "Station模式"); }, ui::Command4, ""},
        {"work mode emptied", [](auto& f) { setField(f, ui::Combo3, ""); }, ui::Command4, ""},
        {"work mode typed with its spaces", [](auto& f) { setField(f, ui::Combo3, sp(8) + "Station模式"); },
         ui::Command4, "AT+CWMODE=1\r\n"},
        {"work mode AP", [](auto& f) { pick(f, ui::Combo3, 1); }, ui::Command4, "AT+CWMODE=2\r\n"},
        {"work mode both", [](auto& f) { pick(f, ui::Combo3, 2); }, ui::Command4, "AT+CWMODE=3\r\n"},
        {"encryption on its last item", [](auto& f) { pick(f, ui::Combo4, 4); }, ui::Command14,
         "AT+CWSAP=\"WN7330\",\"5820417396\",11,4\r\n"},
        {"encryption WPA2", [](auto& f) { pick(f, ui::Combo4, 3); }, ui::Command14,
         "AT+CWSAP=\"WN7330\",\"5820417396\",11,3\r\n"},
        {"encryption typed without spaces", [](auto& f) { setField(f, ui::Combo4, "WEP"); }, ui::Command14, ""},
        // Names and passwords: as typed, inside the quotes, nothing escaped.
        {"joined name with comma, quote and backslash", [](auto& f) { setField(f, ui::Text10, "My,\"Net\\"); },
         ui::Command21, "AT+CWJAP=\"My,\"Net\\\",\"5820417396\"\r\n"},
        {"own access point name with comma and quote",
         [](auto& f) {
             // A comma and a quote in the access point name go inside the quotes unchanged, and
             // the emptied password leaves an empty pair of quotes.
             setField(f, ui::Text5, "a,\"b");
             setField(f, ui::Text6, "");
         },
         ui::Command14, "AT+CWSAP=\"a,\"b\",\"\",11,0\r\n"},
        {"empty name and password",
         [](auto& f) {
             // Both texts emptied still give one line, with two empty quoted values.
             setField(f, ui::Text10, "");
             setField(f, ui::Text11, "");
         },
         ui::Command21, "AT+CWJAP=\"\",\"\"\r\n"},
        {"Chinese network name to join", [](auto& f) { setField(f, ui::Text10, "办公"); }, ui::Command21,
         "AT+CWJAP=\"\xb0\xec\xb9\xab\",\"5820417396\"\r\n"},
        {"Chinese name of the own access point", [](auto& f) { setField(f, ui::Text5, "网络"); }, ui::Command14,
         "AT+CWSAP=\"\xcd\xf8\xc2\xe7\",\"5820417396\",11,0\r\n"},
        {"spaces kept", [](auto& f) { setField(f, ui::Text10, " a b "); }, ui::Command21,
         "AT+CWJAP=\" a b \",\"5820417396\"\r\n"},
        // First characters of the smart-configuration and DHCP boxes.
        {"smart configuration typed 7x", [](auto& f) { setField(f, ui::Combo8, "7x"); }, ui::Command72,
         "AT+CWSMARTSTART=7\r\n"},
        {"smart configuration third item", [](auto& f) { pick(f, ui::Combo8, 2); }, ui::Command72,
         "AT+CWSMARTSTART=2\r\n"},
        {"smart configuration "
         "emptied",
         [](auto& f) { setField(f, ui::Combo8, ""); }, ui::Command72, "AT+CWSMARTSTART=\r\n"},
        {"DHCP mode emptied, DHCP on",
         [](auto& f) {
             // With the mode box empty there is no first character, so the line holds just the
             // separator before the DHCP value 1.
             setField(f, ui::Combo13, "");
             pick(f, ui::Combo14, 1);
         },
         ui::Command18, "AT+CWDHCP=,1\r\n"},
        {"DHCP mode starting with a Chinese character", [](auto& f) { setField(f, ui::Combo13, "中文"); },
         ui::Command18, "AT+CWDHCP=\xd6\xd0,0\r\n"},
        // Option buttons.
        {"auto-join on", [](auto& f) { f.template w<QRadioButton>(ui::Option8)->setChecked(true); }, ui::Command71,
         "AT+CWAUTOCONN=1\r\n"},
        {"auto-join back off",
         [](auto& f) {
             // Setting Option7 after Option8 works through their shared group, so Option8 is
             // cleared and the auto-join value goes back to 0.
             f.template w<QRadioButton>(ui::Option8)->setChecked(true);
             f.template w<QRadioButton>(ui::Option7)->setChecked(true);
         },
         ui::Command71, "AT+CWAUTOCONN=0\r\n"},
        {"echo off", [](auto& f) { f.template w<QRadioButton>(ui::Option6)->setChecked(true); }, ui::Command17,
         "ATE0\r\n"},
        {"echo back on",
         [](auto& f) {
             // Same round trip for echo: Option6 then Option5 leaves echo on, so "ATE1" is sent.
             f.template w<QRadioButton>(ui::Option6)->setChecked(true);
             f.template w<QRadioButton>(ui::Option5)->setChecked(true);
         },
         ui::Command17, "ATE1\r\n"},
        // Basic settings.
        {"baud rate typed abc", [](auto& f) { setField(f, ui::Combo5, "abc"); }, ui::Command9, "AT+CIOBAUD=abc\r\n"},
        {"baud rate last item", [](auto& f) { pick(f, ui::Combo5, 12); }, ui::Command9, "AT+CIOBAUD=921600\r\n"},
        {"AP address emptied", [](auto& f) { setField(f, ui::Text15, ""); }, ui::Command8, "AT+CIPAP=\"\"\r\n"},
        {"station address with a Chinese character", [](auto& f) { setField(f, ui::Text13, "192.168.1.中0"); },
         ui::Command7,
         "AT+CIPSTA=\"192.168.1.\xd6\xd0"
         "0\"\r\n"},
        {"AP MAC emptied", [](auto& f) { setField(f, ui::Text14, ""); }, ui::Command6, "AT+CIPAPMAC=\"\"\r\n"},
        {"station MAC with a quote", [](auto& f) { setField(f, ui::Text12, "a\"b"); }, ui::Command5,
         "AT+CIPSTAMAC=\"a\"b\"\r\n"},
        {"sleep time emptied", [](auto& f) { setField(f, ui::Text18, ""); }, ui::Command70, "AT+GSLP=\r\n"},
        // Network applications.
        {"TCP port emptied", [](auto& f) { setField(f, ui::Text9, ""); }, ui::Command16,
         "AT+CIPSTART=\"TCP\",\"192.168.1.100\",\r\n"},
        {"TCP host with Chinese", [](auto& f) { setField(f, ui::Text8, "百度.com"); }, ui::Command16,
         "AT+CIPSTART=\"TCP\",\"\xb0\xd9\xb6\xc8.com\",5000\r\n"},
        {"UDP fields emptied",
         [](auto& f) {
             // All three UDP fields emptied leave only the quotes and commas between them.
             setField(f, ui::Text1, "");
             setField(f, ui::Text2, "");
             setField(f, ui::Text3, "");
         },
         ui::Command2, "AT+CIPSTART=\"UDP\",\"\",,\r\n"},
        {"server port emptied", [](auto& f) { setField(f, ui::Text7, ""); }, ui::Command15, "AT+CIPSERVER=1,\r\n"},
        {"server port with "
         "spaces",
         [](auto& f) { setField(f, ui::Text7, " 80 "); }, ui::Command15, "AT+CIPSERVER=1, 80 \r\n"},
        {"timeout emptied", [](auto& f) { setField(f, ui::Text4, ""); }, ui::Command13, "AT+CIPSTO=\r\n"},
        {"timeout 0", [](auto& f) { setField(f, ui::Text4, "0"); }, ui::Command13, "AT+CIPSTO=0\r\n"},
        {"timeout out of range", [](auto& f) { setField(f, ui::Text4, "99999"); }, ui::Command13,
         "AT+CIPSTO=99999\r\n"},
        {"timeout holding %1 %2", [](auto& f) { setField(f, ui::Text4, "%1%2"); }, ui::Command13, "AT+CIPSTO=%1%2\r\n"},
        {"close id 10 in multi-link mode",
         [](auto& f) {
             // The check box selects multi-link mode; only then is the id appended, even an id
             // such as 10 that is not an item.
             f.template w<QCheckBox>(ui::Check1)->setChecked(true);
             setField(f, ui::Combo9, "10");
         },
         ui::Command79, "AT+CIPCLOSE=10\r\n"},
        {"close id 5 in multi-link mode",
         [](auto& f) {
             // Index 5 is the last id item, whose text "5" is appended as typed.
             f.template w<QCheckBox>(ui::Check1)->setChecked(true);
             pick(f, ui::Combo9, 5);
         },
         ui::Command79, "AT+CIPCLOSE=5\r\n"},
        {"id ignored in single-link "
         "mode",
         [](auto& f) { setField(f, ui::Combo9, "10"); }, ui::Command79, "AT+CIPCLOSE\r\n"},
        {"ping target emptied", [](auto& f) { setField(f, ui::Text19, ""); }, ui::Command74, "AT+PING=\"\"\r\n"},
        {"ping target in Chinese", [](auto& f) { setField(f, ui::Text19, "百度"); }, ui::Command74,
         "AT+PING=\"\xb0\xd9\xb6\xc8\"\r\n"},
    };
    // A fresh window per case, so no field change or byte count carries from one case to the next.
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture f;
        f.make();
        f.openPort();
        c.setup(f);
        f.click(c.button);
        // An empty wire means the click must write nothing at all, not even CR LF.
        EXPECT_EQ(f.port.written, c.wire);
        // Counted in bytes, not characters: the name "办公" fills 4 bytes between the quotes, so the
        // counter grows by 4 for those two characters.
        EXPECT_EQ(f.window->console().sentBytes(), quint64(c.wire.size()));
        EXPECT_EQ(f.sendLog(), logged(c.wire));
        // Even a case that sends nothing must not show a box; the port is open, so nothing is
        // refused.
        EXPECT_TRUE(f.dialogs.boxes.isEmpty());
    }
}

// Only Text11 and Text6 hide what is typed; the password still goes out and is logged in clear.
TEST(PanelFields, PasswordBoxesMaskWhatIsTypedButTheLogShowsTheLine)
{
    WindowFixture f;
    f.make();
    f.openPort();
    for (auto name : {ui::Text11, ui::Text6}) {
        EXPECT_EQ(f.w<QLineEdit>(name)->echoMode(), QLineEdit::Password) << name;
        EXPECT_EQ(f.w<QLineEdit>(name)->text(), "5820417396") << name;
    }
    for (auto name : {ui::Text10, ui::Text5, ui::Text19})
        EXPECT_EQ(f.w<QLineEdit>(name)->echoMode(), QLineEdit::Normal) << name;
    // Moves the cursor to the end without selecting, so the typed "x" is appended to the start-up
    // text instead of replacing it.
    f.w<QLineEdit>(ui::Text11)->end(false);
    QTest::keyClicks(f.w<QLineEdit>(ui::Text11), "x");
    f.click(ui::Command21);
    // The log shows the whole line with the password, and ends with LF because the log turns CR LF
    // into LF.
    EXPECT_EQ(f.sendLog(), "AT+CWJAP=\"WN7330\",\"5820417396x\"\n");
}

// A single-line box cannot hold a line end: pasted with the text it is dropped, so one click
// is still one command on the wire and not two.
TEST(PanelFields, PastedLineEndsNeverSplitACommand)
{
    WindowFixture f;
    f.make();
    f.openPort();
    auto* name = f.w<QLineEdit>(ui::Text10);
    name->clear();
    // Inserted as if pasted, with CR LF inside and LF at the end.
    name->insert("Home\r\nAT+RESTORE\n");
    // The line edit keeps only the characters, so the second command becomes part of the name.
    EXPECT_EQ(name->text(), "HomeAT+RESTORE");
    // The combo box's own line edit follows the same rule: "1\n2" becomes "12".
    f.w<QComboBox>(ui::Combo9)->lineEdit()->setText("1\n2");
    EXPECT_EQ(f.w<QComboBox>(ui::Combo9)->currentText(), "12");
    f.click(ui::Command21);
    // One CR LF at the very end: the whole pasted text sits inside the name's quotes.
    EXPECT_EQ(f.port.written, "AT+CWJAP=\"HomeAT+RESTORE\",\"5820417396\"\r\n");
}

// A command line cut into the pieces its fields gave it, so a refusal can name the field: joined,
// the pieces are the line; each field's text is named by its field (the longest of two that
// start at one place), a password stays marked, and the rest is the command's own.
TEST(PanelParts, ALineIsCutIntoTheFieldsThatGaveIt)
{
    using Part = Console::SendPart;
    // Each field has a name (where) and its current text; the second field is marked secret.
    // "lab2" starts with "lab", so the longer match must win where both start, and "空" has empty
    // text, which must never claim a piece.
    const QList<Part> fields = {{"名称", "lab"}, {"密码", "pw", true}, {"长", "lab2"}, {"空", ""}};
    struct Case {
        QString line;
        QStringList wheres;  // of the pieces, in order
    };
    // The where given to pieces that come from the command itself and not from a field.
    const QString own = Console::sendContent();
    // Cases: a join line with both fields, two fields side by side, a line with no field text, an
    // empty line giving no pieces, and one field twice in a row.
    for (const Case& c : std::vector<Case>{
             {"AT+CWJAP=\"lab\",\"pw\"", {own, "名称", own, "密码", own}},
             {"lab2lab", {"长", "名称"}},
             {"AT", {own}},
             {"", {}},
             {"pwpw", {"密码", "密码"}},
         }) {
        // The test checks only what lineParts returns: the texts joined again, and each piece's
        // where.
        const QList<Part> parts = panels::lineParts(c.line, fields);
        QString joined;
        QStringList wheres;
        for (const Part& p : parts) {
            // Joining the pieces must give back the exact line, so no character is lost or doubled
            // by the cut.
            joined += p.text;
            wheres << p.where;
            // Every piece taken from the password field must keep its secret mark.
            if (p.where == "密码") {
                EXPECT_TRUE(p.secret);
            }
        }
        EXPECT_EQ(joined, c.line);
        EXPECT_EQ(wheres, c.wheres) << c.line.toStdString();
    }
}
