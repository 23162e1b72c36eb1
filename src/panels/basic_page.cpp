/*
 * Describes the basic-settings page: the controls of its frames as rows, and for each button how
 * its AT command line is built. The rows are handed to the form to build. The button lambdas read
 * their fields only at click time, so a line holds what is in the field at that moment. Each entry
 * is matched to its control by its ui:: name.
 */
#include "form/names.h"
#include "panels/pages.h"

namespace wn::panels {

using form::Kind;

namespace {

// One tip string, shared by the AP and Station IP buttons.
const char* const kIpTip = "标准 ip 地址 本设置会保存在 Flash user parameter 区，掉电重启设置 仍保留。";
// One tip string, shared by the AP and Station MAC buttons.
const char* const kMacTip = "标准 mac 地址 本设置会保存在 Flash user parameter 区，掉电重启设置 仍保留。";

// prefix + the field's text + suffix, the text whole and unchanged.
PanelButton fieldCommand(form::Name<QAbstractButton> button, const char* prefix, form::Name<QWidget> field,
                         const char* suffix = "")
{
    // The prefix and suffix are ASCII command text, so Latin-1 is enough. They are captured by
    // value, so the lambda keeps its own copies after this call returns.
    const QString pre = QString::fromLatin1(prefix), post = QString::fromLatin1(suffix);
    return {button, [=](const form::Form& f) -> std::optional<QString> { return pre + fieldText(f, field) + post; }};
}

}  // namespace

// Each frame is listed as its label, its field and its set button. The default text of Combo5,
// 115200, is one of its items.
std::vector<form::Control> basicPageRows()
{
    return {
        // 回显设置
        {Kind::Option, "Option5", "Frame18", "开显示回显", 480, 360, 1215, 255},
        {Kind::Option, "Option6", "Frame18", "关显示回显", 2280, 360, 1215, 255},
        {Kind::Button, "Command17", "Frame18", "设置", 3840, 240, 1095, 495},
        // WN7330串口通讯设置
        {Kind::Label, "Label21", "Frame14", "串口波特率：", 240, 390, 1185, 255},
        {Kind::Combo,
         "Combo5",
         "Frame14",
         "115200",
         1680,
         360,
         1455,
         300,
         {},
         {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400", "460800",
          "921600"}},
        {Kind::Button, "Command9", "Frame14", "设置串口信息", 3360, 240, 1695, 495,
         "波特率支持范围： 110~115200*40 本设置将保存在 Flash user parameter 区，重新上电后 仍生效 。"},
        // 设置 AP IP 地址
        {Kind::Label, "Label20", "Frame13", "AP IP 地址：", 240, 390, 1935, 255},
        {Kind::LineEdit, "Text15", "Frame13", "192.168.4.1", 1800, 360, 1695, 270},
        {Kind::Button, "Command8", "Frame13", "设置", 3840, 240, 1095, 495, kIpTip},
        // 设置 Station IP 地址
        {Kind::Label, "Label16", "Frame12", "Station IP 地址：", 240, 390, 1935, 255},
        {Kind::LineEdit, "Text13", "Frame12", "192.168.1.100", 1800, 360, 1815, 270},
        {Kind::Button, "Command7", "Frame12", "设置", 3840, 240, 1095, 495, kIpTip},
        // 设置 AP MAC 地址
        {Kind::Label, "Label17", "Frame5", "AP MAC 地址：", 240, 390, 1935, 255},
        {Kind::LineEdit, "Text14", "Frame5", "18:fe:35:98:d3:7b", 1800, 360, 1815, 270},
        {Kind::Button, "Command6", "Frame5", "设置", 3840, 240, 1095, 495, kMacTip},
        // 设置 Station MAC 地址
        {Kind::Label, "Label15", "Frame4", "Station MAC 地址：", 240, 390, 1935, 255},
        {Kind::LineEdit, "Text12", "Frame4", "18:fe:35:98:d3:7b", 1800, 360, 1815, 270},
        {Kind::Button, "Command5", "Frame4", "设置", 3840, 240, 1095, 495, kMacTip},
        // 设置 启动 deep sleep
        {Kind::Label, "Label22", "Frame22", "睡眠时间/ms：", 240, 390, 1935, 255},
        {Kind::LineEdit, "Text18", "Frame22", "100000", 1800, 360, 1815, 270, "睡眠时间单位 ms"},
        {Kind::Button, "Command70", "Frame22", "设置", 3840, 240, 1095, 495,
         "Deep sleep 功能需要硬件上支持 功能需要硬件上支持 ，将 XPD_DCDC 通过 0R 连接到 EXT_RSTB，用作 Deep sleep "
         "唤醒。"},
    };
}

// Only Command17 sets readFirst, so its option is read before the port check. Every other line
// here is built only after the port is found open.
std::vector<PanelButton> basicPageButtons()
{
    return {
        {ui::Command17,
         [](const form::Form& f) -> std::optional<QString> {
             // Option5 and Option6 share Frame18 and so form one group. installCommandPages starts
             // with Option5 checked, so an untouched page sends ATE1.
             return isChecked(f, ui::Option5) ? QStringLiteral("ATE1") : QStringLiteral("ATE0");
         },
         true},
        fieldCommand(ui::Command9, "AT+CIOBAUD=", ui::Combo5),
        fieldCommand(ui::Command8, "AT+CIPAP=\"", ui::Text15, "\""),
        fieldCommand(ui::Command7, "AT+CIPSTA=\"", ui::Text13, "\""),
        fieldCommand(ui::Command6, "AT+CIPAPMAC=\"", ui::Text14, "\""),
        fieldCommand(ui::Command5, "AT+CIPSTAMAC=\"", ui::Text12, "\""),
        fieldCommand(ui::Command70, "AT+GSLP=", ui::Text18),
    };
}

}  // namespace wn::panels
