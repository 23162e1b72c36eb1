#include "views/serial_data_page.h"
#include "form/names.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <memory>
#include <optional>

#include "console/console.h"
#include "console/manual_send.h"
#include "console/text_send.h"
#include "form/form.h"
#include "logview/log_view.h"
#include "platform/dialogs.h"
#include "session/setting_keys.h"
#include "session/settings.h"
#include "widgets/opaque.h"

namespace wn {

void buildSerialDataPage(form::Form& form)
{
    using form::Kind;
    form.build({
        // Logs.
        {Kind::TextEdit, "Text24", "Frame32", "", 240, 360, 5295, 5655},
        {Kind::TextEdit, "Text25", "Frame33", "", 240, 360, 5295, 6375},
        // Clearing and counting.
        {Kind::Button, "Command83", "Frame30", "清空发送数据", 120, 320, 1335, 375},
        {Kind::Button, "Command84", "Frame30", "清空接收数据", 1560, 320, 1335, 375},
        {Kind::Label, "Label31", "Frame29", "发送：0", 120, 240, 1335, 255},
        {Kind::Label, "Label32", "Frame29", "接收：0", 120, 480, 1335, 255},
        {Kind::Button, "Command82", "Frame29", "复位计数", 1560, 240, 1335, 375},
        // Manual sending.
        {Kind::TextEdit, "Text23", "Frame31", "深圳市澜岳科技有限公司", 120, 240, 5535, 1695},
        {Kind::Check, "Check2", "Frame31", "多连接模式下发送", 120, 2040, 1815, 255},
        {Kind::Label, "Label34", "Frame31", "连接ID：", 2160, 2050, 855, 255},
        {Kind::Combo, "Combo10", "Frame31", "0", 2880, 2020, 495, 300, {}, {"0", "1", "2", "3", "4", "5"}},
        {Kind::Label, "Label33", "Frame31", "命令与数据间隔时间/毫秒：", 120, 2430, 2295, 255},
        {Kind::LineEdit, "Text22", "Frame31", "100", 2400, 2400, 975, 270},
        {Kind::Button, "Command86", "Frame31", "AT发送", 3480, 2040, 975, 615},
        {Kind::Button, "Command85", "Frame31", "文本发送", 4560, 2040, 1095, 615},
        // On the common-commands page.
        {Kind::Button, "Command81", "SSTab1/5", "+++退出透传", 2400, 2880, 1215, 375,
         "当输入单独一包 ”+++”返回指令模式。该指令必须在开启透传模式以及单连接下使用"},
    });

    for (auto name : {ui::Text24, ui::Text25}) {
        auto* log = form.get(name);
        // Both scroll bars are always shown: the log view sets them (see LogView).
        log->setLineWrapMode(QPlainTextEdit::NoWrap);
        log->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: rgb(255, 255, 192); }"));
    }
    auto* box = form.get<QPlainTextEdit>(ui::Text23);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

namespace {

// 十六进制发送 and 定时发送 in the send box's menu (the form's frame has no room for them),
// remembered between runs.
void wireSendBoxMenu(const ViewContext& context, TextSender& sender, PacketSender& packets)
{
    auto* box = context.form.get<QPlainTextEdit>(ui::Text23);
    auto* more = new QMenu(box);
    more->setObjectName(QStringLiteral("Text23/more"));
    more->addSeparator();
    QAction* hex = more->addAction(TextSender::hexSendText());
    hex->setObjectName(QStringLiteral("SendHex"));
    hex->setCheckable(true);
    hex->setToolTip(QStringLiteral("发送框中的十六进制数（如 41 54 0D 0A）按字节发送"));
    QAction* repeat = more->addAction(TextSender::repeatText() + QStringLiteral("…"));
    repeat->setObjectName(QStringLiteral("SendRepeat"));
    repeat->setCheckable(true);
    QSettings* settings = context.settings;
    auto remembered = [settings](const QString& key) {
        return settings ? RememberedSettings(*settings).text(key) : std::nullopt;
    };
    auto remember = [settings](const QString& key, const QString& value) {
        if (settings)
            RememberedSettings(*settings).setText(key, value);
    };
    hex->setChecked(remembered(keys::kHexSend).value_or(QString()) == QLatin1String("on"));
    sender.setHex(hex->isChecked());
    packets.setHex(hex->isChecked());
    QObject::connect(hex, &QAction::toggled, &sender, [&sender, &packets, remember](bool on) {
        sender.setHex(on);
        packets.setHex(on);
        remember(keys::kHexSend, on ? QStringLiteral("on") : QStringLiteral("off"));
    });
    // Checked means running: the action follows the sender, whoever stopped it.
    QObject::connect(&sender.repeat(), &RepeatSender::activeChanged, repeat, [repeat](bool on) {
        const QSignalBlocker block(repeat);
        repeat->setChecked(on);
    });
    IDialogs& dialogs = context.dialogs;
    QObject::connect(repeat, &QAction::toggled, &sender, [&sender, &dialogs, repeat, remembered, remember](bool on) {
        if (!on) {
            sender.repeat().stop();
            return;
        }
        {
            const QSignalBlocker block(repeat);
            repeat->setChecked(false);  // until it runs
        }
        const QString field = QStringLiteral("定时发送周期");
        QString text = remembered(keys::kRepeatMs).value_or(QStringLiteral("1000"));
        if (!dialogs.askText(TextSender::repeatText(), field + QStringLiteral("（毫秒，不小于 10）："), &text))
            return;
        int ms = 0;
        QString error;
        if (!RepeatSender::parseInterval(text, field, &ms, &error)) {
            dialogs.message(error + QStringLiteral("\n未发送任何内容。"), boxes::portClosedTitle(),
                            IDialogs::Icon::Exclamation);
            return;
        }
        remember(keys::kRepeatMs, QString::number(ms));
        sender.repeat().start(ms);
    });
}

}  // namespace

void wireSerialDataPage(const ViewContext& context, LogView& sendLog, LogView& receiveLog)
{
    form::Form& form = context.form;
    Console& console = context.console;
    QObject* owner = &context.owner;

    // The receive log may see more than a window can lay out per event; it catches up in slices.
    receiveLog.setBatched(true);

    // The labels follow the counters on the timer's tick. The timer runs once a count changed
    // and stops after its tick: an idle console never wakes for it, and while data flows the
    // labels are redrawn at most once per interval. While received text waits for the log's next
    // step, the labels are redrawn with that step instead: one repaint of the window for both.
    QTimer* timer2 = context.timer(QStringLiteral("Timer2"));
    QObject::connect(&console, &Console::countsChanged, timer2, [timer2] {
        if (!timer2->isActive())
            timer2->start();
    });
    auto* label31 = form.get<QLabel>(ui::Label31);
    auto* label32 = form.get<QLabel>(ui::Label32);
    // The labels fill their own background (the skin gives them the panel's colour), so a new
    // count repaints the label alone, not the panel, the page and the tabs behind it.
    for (QLabel* label : {label31, label32})
        keepOpaque(label, Covers::Fill);
    // A label is rewritten only when its count changed since it was last shown: an unchanged
    // label costs nothing, not a new text and a repaint ten times a second.
    auto showCounts = [label31, label32, &console, shownSent = std::optional<quint64>(),
                       shownReceived = std::optional<quint64>()]() mutable {
        if (shownSent != console.sentBytes()) {
            shownSent = console.sentBytes();
            label31->setText(QStringLiteral("发送：") + console.ckfsjs());
        }
        if (shownReceived != console.receivedBytes()) {
            shownReceived = console.receivedBytes();
            label32->setText(QStringLiteral("接收：") + console.ckjsjs());
        }
    };
    auto shared = std::make_shared<decltype(showCounts)>(std::move(showCounts));
    QObject::connect(timer2, &QTimer::timeout, owner, [shared, log = &receiveLog] {
        if (!log->stepScheduled())
            (*shared)();
    });
    QObject::connect(&receiveLog, &LogView::stepped, owner, [shared] { (*shared)(); });
    QObject::connect(form.get(ui::Command82), &QPushButton::clicked, &console, [&console] { console.resetCounters(); });
    QObject::connect(form.get(ui::Command83), &QPushButton::clicked, &sendLog, [log = &sendLog] { log->clear(); });
    QObject::connect(form.get(ui::Command84), &QPushButton::clicked, &receiveLog,
                     [log = &receiveLog] { log->clear(); });

    auto* text23 = form.get<QPlainTextEdit>(ui::Text23);
    auto* check2 = form.get<QCheckBox>(ui::Check2);
    auto* combo10 = form.get<QComboBox>(ui::Combo10);
    auto* text22 = form.get<QLineEdit>(ui::Text22);
    auto* command85 = form.get(ui::Command85);
    auto* command86 = form.get(ui::Command86);

    // 文本发送 and 定时发送 send the same way: the text, or the bytes of its hex pairs.
    auto* textSender = new TextSender(
        console, [text23] { return text23->toPlainText(); }, context.clock, owner);
    textSender->setObjectName(QStringLiteral("TextSender"));
    QObject::connect(command85, &QPushButton::clicked, textSender, [textSender] { textSender->sendOnce(); });
    QObject::connect(form.get(ui::Command81), &QPushButton::clicked, &console,
                     [&console] { console.SendRawText(QStringLiteral("+++")); });

    auto* packets = new PacketSender(
        console, *context.timer(QStringLiteral("Timer6")), [text23] { return text23->toPlainText(); }, context.clock,
        owner);
    packets->setObjectName(QStringLiteral("PacketSender"));
    wireSendBoxMenu(context, *textSender, *packets);
    textSender->holdRepeatWhile([packets] { return packets->waiting(); });
    QObject::connect(packets, &PacketSender::waitingChanged, owner, [command85, command86](bool waiting) {
        command85->setEnabled(!waiting);
        command86->setEnabled(!waiting);
    });
    QObject::connect(command86, &QPushButton::clicked, packets, [=] {
        packets->start(text23->toPlainText(), check2->isChecked(), combo10->currentText(), text22->text());
    });
}

}  // namespace wn
