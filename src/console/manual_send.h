#pragma once
// "AT发送": announce the data's length with AT+CIPSEND, wait the pause the user set, then send
// the data. The pause runs on the window's one-shot timer, so the window stays usable.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/line_ends.h"

class QTimer;

namespace wn {

class Console;

// The send command announcing n bytes, without its line end: AT+CIPSEND=<n>, or
// AT+CIPSEND=<link id>,<n> in multi-connection mode.
QString cipsendCommand(qint64 n, bool multiConnection, const QString& linkId);

// The pause for the text of the interval box, in milliseconds. Anything but a positive whole
// number gives 0 (the data goes out at the next turn of the event loop); a value the timer
// cannot take is clamped to the largest it can.
int packetPauseMs(const QString& text);

class PacketSender : public QObject {
    Q_OBJECT
public:
    // `timer` is the window's one-shot timer, run on `clock`; `dataText` reads the send box when
    // the pause ends.
    PacketSender(Console& console, QTimer& timer, std::function<QString()> dataText, Clock& clock = steadyClock(),
                 QObject* parent = nullptr);

    // The click: the send command goes out at once, the data after the pause. Nothing happens
    // while a packet waits.
    void start(const QString& text, bool multiConnection, const QString& linkId, const QString& pauseText);
    bool waiting() const { return waiting_; }
    // 十六进制发送: the data is the bytes the box's hex pairs name, sent as they are (no line
    // end); bad hex text is refused with a box before anything is written.
    void setHex(bool on) { hex_ = on; }
    // Drops a waiting packet: nothing more is written, the send buttons come back.
    void cancel();

signals:
    // True from the click until the packet is done; the view disables the send buttons.
    void waitingChanged(bool waiting);

private:
    void sendData();
    void setWaiting(bool on);

    Console& console_;
    Clock& clock_;
    std::unique_ptr<ClockTimer> timer_;
    std::function<QString()> dataText_;
    bool waiting_ = false;
    bool hex_ = false;
    qint64 announcedAt_ = 0;  // so the data never goes out early
    int pauseMs_ = 0;
};

}  // namespace wn
