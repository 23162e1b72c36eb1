/*
 * Sends the send box once per call, either as typed text with wire line ends plus the console's
 * chosen line end, or as the bytes its hex pairs name. The repeat timer calls the same sendOnce. A
 * closed port, bad hex or a failed text send each stop the repeat before returning false.
 */
#include "console/text_send.h"

#include "console/console.h"
#include "core/hex_text.h"
#include "core/line_ends.h"

namespace wn {

// While held_ reports true, a repeat tick returns true without reading or sending the box.
TextSender::TextSender(Console& console, std::function<QString()> boxText, Clock& clock, QObject* parent)
    : QObject(parent), console_(console), boxText_(std::move(boxText)),
      repeat_([this] { return (held_ && held_()) || sendOnce(); }, nullptr, clock)
{
    connect(&console_, &Console::portClosed, &repeat_, &RepeatSender::stop);
}

bool TextSender::sendOnce()
{
    if (!console_.portOpen()) {
        repeat_.stop();
        console_.showPortClosed();
        return false;
    }
    const QString text = boxText_();
    if (hex_) {
        const HexParse hex = parseHexText(text);
        if (!hex.ok()) {
            repeat_.stop();
            console_.showRefusal(QStringLiteral("发送框：") + hex.error + QStringLiteral("\n未发送任何内容。"));
            return false;
        }
        return console_.writeBytesLogged(hex.bytes);
    }
    if (!console_.send({{QStringLiteral("发送框"), wireLineEnds(text)}}, console_.textLineEnd())) {
        repeat_.stop();
        return false;
    }
    return true;
}

}  // namespace wn
