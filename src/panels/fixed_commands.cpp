/*
 * Holds one static table of buttons whose command never changes. It turns that table into form
 * rows for building, and into click handlers for wiring. Both walk the same table in the same
 * order, so a button's row and its handler come from a single entry. The strings are plain const
 * char*, converted to QString as each list is made.
 */
#include "panels/fixed_commands.h"

namespace wn::panels {

namespace {

// Shared by every GPIO write button, in both the =0 and the =1 column.
const char* const kWriteTip = "设置 GPIO状态 。如果你在使用串口，请勿操作所的GPIO。";
// Shared by every GPIO read button in Frame21.
const char* const kReadTip = "读取 GPIO状态 。如果你在使用串口，请勿操作所的 GPIO。";
// The tip's lines are split with CR LF plus leading spaces, so it shows as several lines.
const char* const kTransparentTip =
    "透传模式只有关闭 server 模式，并且为单路 连接模式的情况下，才能设置\r\n"
    "    AT+CIPMODE=1 会将透传模式及建立的 TCP 连接均保存 在 Flash user parameter 区，\r\n"
    "下次上电仍会自动建立连接并进入透传";

}  // namespace

// This is a function-local static: it is built on the first call and returned by reference
// afterwards, so every caller sees the same table. In Frame20 the =0 buttons stand at x 120 and
// the =1 buttons at x 1200. The read buttons are in Frame21 at x 720, each on the same y as its
// pin's write buttons, and their names count down from Command64. Entries with an empty tip rely
// on the rows treating empty as no tip.
const std::vector<FixedCommand>& fixedCommands()
{
    // The GPIO buttons cover pins 0-5 and 12-16, one row per pin, 480 twips apart.
    static const std::vector<FixedCommand> table = {
        {"Command19", "Frame20", "GPIO0=0", "AT+CIOWRITE=0,0", kWriteTip, 120, 360, 975, 375},
        {"Command20", "Frame20", "GPIO1=0", "AT+CIOWRITE=1,0", kWriteTip, 120, 840, 975, 375},
        {"Command22", "Frame20", "GPIO2=0", "AT+CIOWRITE=2,0", kWriteTip, 120, 1320, 975, 375},
        {"Command23", "Frame20", "GPIO3=0", "AT+CIOWRITE=3,0", kWriteTip, 120, 1800, 975, 375},
        {"Command24", "Frame20", "GPIO4=0", "AT+CIOWRITE=4,0", kWriteTip, 120, 2280, 975, 375},
        {"Command25", "Frame20", "GPIO5=0", "AT+CIOWRITE=5,0", kWriteTip, 120, 2760, 975, 375},
        {"Command26", "Frame20", "GPIO12=0", "AT+CIOWRITE=12,0", kWriteTip, 120, 3240, 975, 375},
        {"Command27", "Frame20", "GPIO13=0", "AT+CIOWRITE=13,0", kWriteTip, 120, 3720, 975, 375},
        {"Command29", "Frame20", "GPIO14=0", "AT+CIOWRITE=14,0", kWriteTip, 120, 4200, 975, 375},
        {"Command30", "Frame20", "GPIO15=0", "AT+CIOWRITE=15,0", kWriteTip, 120, 4680, 975, 375},
        {"Command31", "Frame20", "GPIO16=0", "AT+CIOWRITE=16,0", kWriteTip, 120, 5160, 975, 375},
        {"Command32", "Frame20", "GPIO0=1", "AT+CIOWRITE=0,1", kWriteTip, 1200, 360, 975, 375},
        {"Command33", "Frame20", "GPIO1=1", "AT+CIOWRITE=1,1", kWriteTip, 1200, 840, 975, 375},
        {"Command34", "Frame20", "GPIO2=1", "AT+CIOWRITE=2,1", kWriteTip, 1200, 1320, 975, 375},
        {"Command35", "Frame20", "GPIO3=1", "AT+CIOWRITE=3,1", kWriteTip, 1200, 1800, 975, 375},
        {"Command36", "Frame20", "GPIO4=1", "AT+CIOWRITE=4,1", kWriteTip, 1200, 2280, 975, 375},
        {"Command37", "Frame20", "GPIO5=1", "AT+CIOWRITE=5,1", kWriteTip, 1200, 2760, 975, 375},
        {"Command38", "Frame20", "GPIO12=1", "AT+CIOWRITE=12,1", kWriteTip, 1200, 3240, 975, 375},
        {"Command39", "Frame20", "GPIO13=1", "AT+CIOWRITE=13,1", kWriteTip, 1200, 3720, 975, 375},
        {"Command40", "Frame20", "GPIO14=1", "AT+CIOWRITE=14,1", kWriteTip, 1200, 4200, 975, 375},
        {"Command41", "Frame20", "GPIO15=1", "AT+CIOWRITE=15,1", kWriteTip, 1200, 4680, 975, 375},
        {"Command42", "Frame20", "GPIO16=1", "AT+CIOWRITE=16,1", kWriteTip, 1200, 5160, 975, 375},
        {"Command64", "Frame21", "GPIO0", "AT+CIOREAD=0", kReadTip, 720, 360, 975, 375},
        {"Command63", "Frame21", "GPIO1", "AT+CIOREAD=1", kReadTip, 720, 840, 975, 375},
        {"Command62", "Frame21", "GPIO2", "AT+CIOREAD=2", kReadTip, 720, 1320, 975, 375},
        {"Command61", "Frame21", "GPIO3", "AT+CIOREAD=3", kReadTip, 720, 1800, 975, 375},
        {"Command60", "Frame21", "GPIO4", "AT+CIOREAD=4", kReadTip, 720, 2280, 975, 375},
        {"Command59", "Frame21", "GPIO5", "AT+CIOREAD=5", kReadTip, 720, 2760, 975, 375},
        {"Command58", "Frame21", "GPIO12", "AT+CIOREAD=12", kReadTip, 720, 3240, 975, 375},
        {"Command57", "Frame21", "GPIO13", "AT+CIOREAD=13", kReadTip, 720, 3720, 975, 375},
        {"Command56", "Frame21", "GPIO14", "AT+CIOREAD=14", kReadTip, 720, 4200, 975, 375},
        {"Command55", "Frame21", "GPIO15", "AT+CIOREAD=15", kReadTip, 720, 4680, 975, 375},
        {"Command54", "Frame21", "GPIO16", "AT+CIOREAD=16", kReadTip, 720, 5160, 975, 375},
        {"Command43", "SSTab1/3", "读取ADC", "AT+CIOADC",
         "ADC输入 电压 范围 为 0~1V。转换 结果 0 ~ 1024,10 bit 精度 。", 2040, 6840, 1575, 615},
        {"Command44", "SSTab1/5", "测试AT", "AT", "测试 AT 启动", 240, 480, 1215, 375},
        {"Command45", "SSTab1/5", "复位重启", "AT+RST", "重启模块", 1560, 480, 1215, 375},
        {"Command46", "SSTab1/5", "版本信息", "AT+GMR", "查看版本信息", 2880, 480, 1215, 375},
        {"Command47", "SSTab1/5", "扫描WIFI", "AT+CWLAP", "列出当前可用 列出当前可用 AP", 4200, 480, 1215, 375},
        {"Command49", "SSTab1/5", "设置单链接", "AT+CIPMUX=0",
         "只有在关闭服务器模式，并且没链路建立的情况下，才能设置为单连接", 240, 960, 1215, 375},
        {"Command52", "SSTab1/5", "透传模式", "AT+CIPMODE=1", kTransparentTip, 1560, 960, 1215, 375},
        {"Command48", "SSTab1/5", "连接状态", "AT+CIPSTATUS", "返回当前模块的连接状态和参数", 2880, 960, 1215, 375},
        {"Command51", "SSTab1/5", "断开WIFI", "AT+CWQAP", "AT+CWQAP 退出与 AP 的连接", 4200, 960, 1215, 375},
        {"Command50", "SSTab1/5", "设置多链接", "AT+CIPMUX=1", "只有在非透传模式下，才能设置为多路连接", 240, 1440,
         1215, 375},
        {"Command53", "SSTab1/5", "非透传模式", "AT+CIPMODE=0", "AT+CIPMODE=0 则为普通指令模式。", 1560, 1440, 1215,
         375},
        {"Command69", "SSTab1/5", "查询服务超时时间", "AT+CIPSTO?", "", 3240, 1440, 1695, 375},
        {"Command67", "SSTab1/5", "查询工作模式", "AT+CWMODE?", "", 240, 1920, 1575, 375},
        {"Command68", "SSTab1/5", "查询接入设备IP", "AT+CWLIF", "", 2040, 1920, 1575, 375},
        {"Command66", "SSTab1/5", "查询模块自身IP", "AT+CIFSR", "", 3840, 1920, 1575, 375},
        {"Command75", "SSTab1/5", "开启看门狗", "AT+CSYSWDTENABLE",
         "执行此指令启用看门狗 。硬件 看门狗是默认启用的 ，此 功能为开发者选项。", 240, 2400, 1575, 375},
        {"Command76", "SSTab1/5", "关闭看门狗", "AT+CSYSWDTDISABLE",
         "禁用 硬件看门狗 。此功能为 开发者 选项 ，强烈不建议 使用 。", 2040, 2400, 1575, 375},
        {"Command77", "SSTab1/5", "清零看门狗", "AT+CSYSWDTCLEAR", "清零 看门狗 计数器 。此功能为开发者选项 。", 3840,
         2400, 1575, 375},
        {"Command78", "SSTab1/5", "查看剩余 RAM 大小", "AT+CSYSHEAP",
         "获取剩余 RAM大小 .如果 RAM不足，请要发起 新的 连接。", 240, 2880, 1935, 375},
        {"Command65", "SSTab1/5", "恢复出厂设置", "AT+RESTORE",
         "恢复出厂设置，将所有保存的参数恢复到默认恢复出厂设置 注意：恢复出厂设置会导致机器重启。", 3840, 2880, 1575,
         375},
        {"Command73", "Frame17", "关闭连接", "AT+CWSMARTSTOP", "执行本指令会停止正在进的智能连接技术 。", 2880, 720,
         1335, 495},
        {"Command80", "Frame9", "关闭", "AT+CIPSERVER=0", "关闭 server 模式", 4080, 280, 855, 375},
    };
    // The reference stays valid after return because the table is static.
    return table;
}

// A row only lays out a control, so the command field is not used here.
std::vector<form::Control> fixedCommandRows()
{
    std::vector<form::Control> rows;
    // Button, parent, caption and tip go through fromUtf8 because captions and tips hold Chinese
    // text. The geometry passes over unchanged, and the rows keep the table's order.
    for (const FixedCommand& c : fixedCommands())
        rows.push_back({form::Kind::Button, QString::fromUtf8(c.button), QString::fromUtf8(c.parent),
                        QString::fromUtf8(c.caption), c.x, c.y, c.w, c.h, QString::fromUtf8(c.tip)});
    // One row per table entry.
    return rows;
}

// Handlers come in table order, one for each button, each returning its entry's command.
std::vector<PanelButton> fixedCommandButtons()
{
    std::vector<PanelButton> buttons;
    for (const FixedCommand& c : fixedCommands()) {
        // AT commands are ASCII, so Latin-1 is enough. The text is converted once here, so a click
        // does no conversion.
        const QString command = QString::fromLatin1(c.command);
        // The table makes these names: it is where they come from (form/names.h reads it).
        buttons.push_back({form::Name<QAbstractButton>(c.button), [command](const form::Form&) { return command; }});
    }
    // The returned handlers are passed to wireButtons, which connects each one to its button's
    // click.
    return buttons;
}

}  // namespace wn::panels
