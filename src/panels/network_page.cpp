/*
 * Describes the network-applications page: its rows for the TCP server, the server timeout, the
 * TCP and UDP clients, closing a link and ping, and the lines its buttons send. Each line joins
 * fixed AT text to the frame's fields, taken whole at click time. No button sets readFirst, so the
 * port is checked before any field is read.
 */
#include "form/names.h"
#include "panels/pages.h"

namespace wn::panels {

using form::Kind;

namespace {

// Shared by both connect buttons. Command16 appends more text to it, so that tip starts with this
// one.
const char* const kConnectTip = "如果格式正确且连接成功，返回 OK 否则返回 ERROR 如果连接已经存在，返回 ALREADY CONNECT";

}  // namespace

std::vector<form::Control> networkPageRows()
{
    return {
        // 设置为TCP服务器模式 (its stop button is a fixed command)
        {Kind::Label, "Label6", "Frame9", "服务器端口号：", 240, 370, 1335, 255},
        {Kind::LineEdit, "Text7", "Frame9", "5000", 1680, 340, 1215, 270},
        {Kind::Button, "Command15", "Frame9", "开启", 3120, 280, 855, 375,
         "开启 server 后自动建立 TCP server 监听 当有 client 接入会自动按顺序占用一个连AT+ CIPMUX=1 时才能开启 TCP "
         "服务器。"},
        // 设置服务超时时间
        {Kind::Label, "Label2", "Frame7", "超时时间/秒：", 240, 320, 1335, 255},
        {Kind::LineEdit, "Text4", "Frame7", "180", 1560, 290, 1935, 270, "0~7200 设置 TCP 服务器超时间，单位为 s"},
        {Kind::Button, "Command13", "Frame7", "设置", 3720, 240, 1215, 375,
         "1. WN7330 作为 TCP server，会踢掉一直不通信至超 时了的 TCP client，如果设置 AT+CIPSTO=0，则永 "
         "远不会超时。建议这样设置 。\r\n"
         "2. 请在 TCP SERVER 建立后，设置超时 。"},
        // 作为TCP客户端模式的连接设置
        {Kind::Label, "Label7", "Frame10", "远程服务器IP或域名：", 240, 270, 1815, 255},
        {Kind::LineEdit, "Text8", "Frame10", "192.168.1.100", 2040, 240, 1935, 270},
        {Kind::Label, "Label8", "Frame10", "远程端口号：", 240, 630, 1095, 255},
        {Kind::LineEdit, "Text9", "Frame10", "5000", 2040, 600, 1935, 270},
        {Kind::Button, "Command16", "Frame10", "连接", 4080, 360, 855, 375,
         QString::fromUtf8(kConnectTip)
             + " 如需设置 TCP 单链接 client 透传模式，在本指令 后调用 AT+CIPMODE=1，开启透传并触发保 "
               "，开启透传并触发保 "
               "，开启透传并触发保 ，开启透传并触发保 ，开启透传并触发保 ，开启透传并触发保 ，开启透传并触发保 "
               "，开启透传并触发保 ，开启透传并触发保 存，下一次上电也会自动 存，下一次上电也会自动 TCP 连接并进入透 "
               "传； AT+CIPMODE=0 关闭透传模式，下一次上 关闭透传模式，下一次上 电也为普通模式。\r\n"},
        // 作为UDP客户端模式的连接设置
        {Kind::Label, "Label11", "Frame1", "UDP指定或广播接收IP：", 240, 270, 1935, 255},
        {Kind::LineEdit, "Text1", "Frame1", "255.255.255.255", 2160, 240, 1815, 270},
        {Kind::Label, "Label12", "Frame1", "远程端口号：", 240, 630, 1095, 255},
        {Kind::LineEdit, "Text2", "Frame1", "5000", 1320, 600, 735, 270},
        {Kind::Label, "Label13", "Frame1", "本地端口号：", 2160, 630, 1095, 255},
        {Kind::LineEdit, "Text3", "Frame1", "5000", 3240, 600, 735, 270},
        {Kind::Button, "Command2", "Frame1", "连接", 4080, 360, 855, 375, kConnectTip},
        // 关闭 TCP 或 UDP 连接
        {Kind::Check, "Check1", "Frame25", "多连接模式下断开连接", 240, 400, 2295, 255},
        {Kind::Label, "Label25", "Frame25", "连接ID：", 2520, 390, 855, 255},
        {Kind::Combo, "Combo9", "Frame25", "0", 3360, 360, 495, 300, {}, {"0", "1", "2", "3", "4", "5"}},
        {Kind::Button, "Command79", "Frame25", "断开", 4080, 300, 855, 375,
         "当 id=5 时关闭所有连接 （开启 server 后 id=5 无效）"},
        // PING 命令
        {Kind::Label, "Label24", "Frame24", "IP地址或域名：", 240, 450, 1335, 255},
        {Kind::LineEdit, "Text19", "Frame24", "www.baidu.com", 1560, 420, 1935, 270},
        {Kind::Button, "Command74", "Frame24", "设置", 3720, 360, 1215, 375},
    };
}

// The entries are matched to the rows' controls by their ui:: names.
std::vector<PanelButton> networkPageButtons()
{
    using Line = std::optional<QString>;
    // q and comma are captured by the [=] lambdas. The lambdas that use only literals capture
    // nothing.
    const QString q = QStringLiteral("\""), comma = QStringLiteral(",");
    // Command15 and Command13 put their field straight after the command. With the defaults they
    // send AT+CIPSERVER=1,5000 and AT+CIPSTO=180. Command74 puts Text19's text inside quotes after
    // AT+PING=.
    return {
        {ui::Command16,
         [=](const form::Form& f) -> Line {
             return QStringLiteral("AT+CIPSTART=\"TCP\",\"") + fieldText(f, ui::Text8) + q + comma
                 + fieldText(f, ui::Text9);
         }},
        {ui::Command2,
         [=](const form::Form& f) -> Line {
             return QStringLiteral("AT+CIPSTART=\"UDP\",\"") + fieldText(f, ui::Text1) + q + comma
                 + fieldText(f, ui::Text2) + comma + fieldText(f, ui::Text3);
         }},
        {ui::Command15,
         [](const form::Form& f) -> Line { return QStringLiteral("AT+CIPSERVER=1,") + fieldText(f, ui::Text7); }},
        {ui::Command13,
         [](const form::Form& f) -> Line { return QStringLiteral("AT+CIPSTO=") + fieldText(f, ui::Text4); }},
        // Unticked: close the one link of single-connection mode; the id box is not read.
        {ui::Command79,
         [](const form::Form& f) -> Line {
             // Check1 selects between the two forms of AT+CIPCLOSE.
             if (!isChecked(f, ui::Check1))
                 return QStringLiteral("AT+CIPCLOSE");
             // Combo9 offers 0 to 5; for example, id 3 sends AT+CIPCLOSE=3. By the button's tip,
             // id 5 closes every link, except when the server is on.
             return QStringLiteral("AT+CIPCLOSE=") + fieldText(f, ui::Combo9);
         }},
        {ui::Command74,
         [=](const form::Form& f) -> Line { return QStringLiteral("AT+PING=\"") + fieldText(f, ui::Text19) + q; }},
    };
}

}  // namespace wn::panels
