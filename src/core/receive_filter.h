#pragma once
// The receive rules on their own, without a port or a widget, so they can be tested and fuzzed
// byte by byte: decode statefully, keep every character (blanks included, wherever a read
// splits), and keep a CR LF that two arrivals split between them as one line break.
#include <QByteArray>
#include <QString>

#include "platform/code_page.h"

namespace wn {

class ReceiveFilter {
public:
    // One arrival of bytes in, the text to append to the receive log out (may be empty).
    // A double-byte character split between two arrivals comes out whole with the second;
    // bytes that are not GBK come out as U+FFFD.
    QString take(const QByteArray& chunk);
    // A new line: forget a partial character and a trailing CR.
    void reset();

private:
    StreamDecoder decoder_;
    bool pendingCR_ = false;
};

}  // namespace wn
