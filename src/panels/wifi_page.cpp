/*
 * Builds the WiFi page as rows of labels, combos, text fields, options and buttons placed in named
 * frames, and pairs each button with a function that turns the form's current fields into one AT
 * command. The work mode and encryption lists come from Choice tables, so one table both fills a
 * combo and maps its chosen text back to what is sent. The other combos send the first character
 * of their text. A builder returns no value when its combo text matches no item.
 */
#include <QStringList>

#include "form/names.h"
#include "panels/pages.h"

namespace wn::panels {

using form::Kind;

namespace {

// Work modes as the list shows them; the leading spaces are part of each item and must match.
struct Choice {
    // The text shown in the list, leading spaces included.
    const char* item;
    // What the item sends: a whole command for a work mode, a single digit for an encryption.
    const char* value;
};
const Choice kWorkModes[] = {
    {"        Station模式", "AT+CWMODE=1"},
    {"          AP模式", "AT+CWMODE=2"},
    {"     AP兼Station模式", "AT+CWMODE=3"},
};
// The digit goes last in the AT+CWSAP command that Command14 builds.
const Choice kEncryptions[] = {
    {"        OPEN", "0"},   {"        WEP", "1"},      {"      WPA_PSK", "2"},
    {"      WPA2_PSK", "3"}, {"    WPA_WPA2_PSK", "4"},
};

// Item texts in table order. The rows use the first one as the combo's starting text.
template <size_t N> QStringList items(const Choice (&choices)[N])
{
    QStringList out;
    for (const Choice& c : choices)
        out << QString::fromUtf8(c.item);
    return out;
}

// The value of the item that equals the text exactly (every space counts); none for a text
// that is no item.
template <size_t N> std::optional<QString> lookup(const Choice (&choices)[N], const QString& text)
{
    for (const Choice& c : choices) {
        if (text == QString::fromUtf8(c.item))
            return QString::fromUtf8(c.value);
    }
    return std::nullopt;
}

// Tips attached to the buttons whose settings the module keeps. Several rows share them.
const char* const kSavedInSystemTip = "本设置会存在 Flash system parameter 区，掉电重启设置 仍保留。";
const char* const kSavedInUserTip = "本设置会保存在 Flash user parameter 区，掉电重启设置 仍保留。";

}  // namespace

// Each combo row carries its item list after an empty slot. The starting texts are shown at once,
// so the default commands follow from them.
std::vector<form::Control> wifiPageRows()
{
    return {
        // 工作模式设置
        {Kind::Label, "Label1", "Frame6", "设置为：", 240, 310, 735, 255},
        {Kind::Combo, "Combo3", "Frame6", items(kWorkModes).first(), 1080, 280, 2415, 300, {}, items(kWorkModes)},
        {Kind::Button, "Command4", "Frame6", "设置", 3840, 240, 1095, 375, kSavedInSystemTip},
        // 设置加入局域网WIFI
        {Kind::Label, "Label9", "Frame11", "WIFI名称：", 240, 330, 1335, 255},
        {Kind::LineEdit, "Text10", "Frame11", "WN7330", 1560, 300, 1935, 270},
        {Kind::Button, "Command21", "Frame11", "连接WIFI", 3720, 420, 1215, 375,
         "字符串参数，密码最长 64 字节 ASCII 参数设置 需要开启 需要开启 需要开启 需要开启 Station 模式，若 "
         "模式，若 模式，若 模式，若 SSID 或者 password 中含 有’,’、’“’和’\\’时，需要进行转义，其他字符转义无效 "
         "本设置会存在 Flash system parameter 区，掉电重启设置 仍保留。"},
        {Kind::Label, "Label10", "Frame11", "WIFI密码：", 240, 750, 1335, 255},
        {Kind::Password, "Text11", "Frame11", "5820417396", 1560, 720, 1935, 270},
        // AP模式设置WIFI名称及密码
        {Kind::Label, "Label3", "Frame8", "WIFI名称：", 240, 270, 1335, 255},
        {Kind::LineEdit, "Text5", "Frame8", "WN7330", 1560, 240, 1935, 270},
        {Kind::Button, "Command14", "Frame8", "设置WIFI", 3720, 400, 1215, 615,
         "字符串参数，密码最长 64 字节 ASCII 本设置会存在 Flash system parameter 区，掉电重启设置 仍保留。"},
        {Kind::Label, "Label4", "Frame8", "WIFI密码：", 240, 630, 1335, 255},
        {Kind::Password, "Text6", "Frame8", "5820417396", 1560, 600, 1935, 270},
        {Kind::Label, "Label5", "Frame8", "加密方式：", 240, 990, 1335, 255},
        {Kind::Combo, "Combo4", "Frame8", items(kEncryptions).first(), 1560, 960, 1935, 300, {}, items(kEncryptions)},
        // 启动智能连接 (its second button is a fixed command)
        {Kind::Label, "Label23", "Frame17", "智能连接方式：", 360, 390, 1335, 255},
        {Kind::Combo,
         "Combo8",
         "Frame17",
         "0: 使用 澜岳 NOVAPAIR技术",
         1920,
         360,
         2775,
         300,
         {},
         {"0: 使用 澜岳 NOVAPAIR技术", "1: 使用 ESP-TOUCH技术", "2: 使用 AIR-KISS技"}},
        {Kind::Button, "Command72", "Frame17", "启动连接", 840, 720, 1335, 495,
         "本设置 会将模块设置为 STATION模式。启动智能连接 技术后， 请在手机端启动 NOVAPAIR 智能连接 APP并输 "
         "入无线网络名称与密码。 配 置成功时会自动尝试连接置的 Wi-Fi.智能连接技术启动后，在以下两种条件会停止。1: "
         "用户执行 AT+CWSMARTSTOP  2: 配置成功 连接成功后 ，返回如下信息 : SMART SUCCESS SSID:<ssid> "
         "PASSWORD:<password> OK"},
        // 设置DHCP
        {Kind::Label, "Label29", "Frame19", "选择模式：", 240, 330, 975, 255},
        {Kind::Combo,
         "Combo13",
         "Frame19",
         "2:设置AP和STA",
         1560,
         300,
         1935,
         300,
         {},
         {"0:设置AP", "1:设置STA", "2:设置AP和STA"}},
        {Kind::Button, "Command18", "Frame19", "设置DHCP", 3720, 360, 1215, 615, kSavedInUserTip},
        {Kind::Label, "Label30", "Frame19", "DHCP设置：", 240, 760, 975, 255},
        {Kind::Combo, "Combo14", "Frame19", "0:关闭DHCP", 1560, 730, 1935, 300, {}, {"0:关闭DHCP", "1:打开DHCP"}},
        // 设置 STA 开机自动连接
        {Kind::Option, "Option7", "Frame23", "关闭 STA 开机自动连接", 600, 360, 2295, 255},
        {Kind::Button, "Command71", "Frame23", "设置", 3720, 360, 1215, 615, kSavedInUserTip},
        {Kind::Option, "Option8", "Frame23", "开启 STA 开机自动连接", 600, 720, 2295, 255},
    };
}

// Binds each button name to a builder that reads the form when the button is used.
std::vector<PanelButton> wifiPageButtons()
{
    return {
        {ui::Command4, [](const form::Form& f) { return lookup(kWorkModes, fieldText(f, ui::Combo3)); }},
        {ui::Command21,
         [](const form::Form& f) -> std::optional<QString> {
             // Fields are inserted as they stand. The defaults give
             // AT+CWJAP="WN7330","5820417396".
             return QStringLiteral("AT+CWJAP=\"") + fieldText(f, ui::Text10) + QStringLiteral("\",\"")
                 + fieldText(f, ui::Text11) + QLatin1Char('"');
         }},
        {ui::Command14,
         [](const form::Form& f) -> std::optional<QString> {
             // A combo text that is not exactly an item, such as one typed by hand, gives no
             // command.
             const auto digit = lookup(kEncryptions, fieldText(f, ui::Combo4));
             if (!digit)
                 return std::nullopt;
             // The 11 is fixed and not taken from the form. With the defaults, "      WPA2_PSK"
             // gives digit 3, so the command is AT+CWSAP="WN7330","5820417396",11,3.
             return QStringLiteral("AT+CWSAP=\"") + fieldText(f, ui::Text5) + QStringLiteral("\",\"")
                 + fieldText(f, ui::Text6) + QStringLiteral("\",11,") + *digit;
         }},
        // The list items start with their digit; a typed text gives its own first character.
        {ui::Command72,
         [](const form::Form& f) -> std::optional<QString> {
             // "0: 使用 澜岳 NOVAPAIR技术" gives AT+CWSMARTSTART=0. An empty text leaves nothing after
             // the "=".
             return QStringLiteral("AT+CWSMARTSTART=") + fieldText(f, ui::Combo8).left(1);
         }},
        {ui::Command18,
         [](const form::Form& f) -> std::optional<QString> {
             // The starting texts "2:设置AP和STA" and "0:关闭DHCP" give AT+CWDHCP=2,0.
             return QStringLiteral("AT+CWDHCP=") + fieldText(f, ui::Combo13).left(1) + QLatin1Char(',')
                 + fieldText(f, ui::Combo14).left(1);
         }},
        {ui::Command71,
         [](const form::Form& f) -> std::optional<QString> {
             // Only a checked Option7 sends 0. Any other state sends 1, including when neither
             // option is checked.
             return isChecked(f, ui::Option7) ? QStringLiteral("AT+CWAUTOCONN=0") : QStringLiteral("AT+CWAUTOCONN=1");
         },
         true},
    };
}

}  // namespace wn::panels
