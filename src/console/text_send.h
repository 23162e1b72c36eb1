#pragma once
// "文本发送" of the send box, as one operation the button and the repeat timer share: the text
// as typed (every line break as CR LF, then the chosen line end), or with 十六进制发送 on the
// bytes its hex pairs name. Bad hex text is refused with one box naming where, nothing sent.
#include <QObject>
#include <functional>

#include "core/clock.h"
#include "core/repeat_send.h"

namespace wn {

class Console;

class TextSender : public QObject {
    Q_OBJECT
public:
    // `boxText` reads the send box at the moment of each send; repeats run on `clock`.
    TextSender(Console& console, std::function<QString()> boxText, Clock& clock = steadyClock(),
               QObject* parent = nullptr);

    void setHex(bool on) { hex_ = on; }
    bool hex() const { return hex_; }
    // One send, with the port check and its box. True when it went out.
    bool sendOnce();

    // Every `ms` until stopped, the port closes or a send fails.
    RepeatSender& repeat() { return repeat_; }
    // While this says so, repeat ticks send nothing: an AT发送 packet waiting for its data
    // must not get the repeated text in between.
    void holdRepeatWhile(std::function<bool()> held) { held_ = std::move(held); }

    static QString hexSendText() { return QStringLiteral("十六进制发送"); }
    static QString repeatText() { return QStringLiteral("定时发送"); }

private:
    Console& console_;
    std::function<QString()> boxText_;
    bool hex_ = false;
    std::function<bool()> held_;
    RepeatSender repeat_;
};

}  // namespace wn
