#pragma once
// Ways of showing what arrives, each on its own so the receive path only pays for what is
// turned on: time stamps at line starts, and hex lines of 16 bytes.
#include <QByteArray>
#include <QString>
#include <QTime>
#include <algorithm>

namespace wn {

// Puts "[hh:mm:ss.zzz] " before every line, with the time the line's first character came.
// A line break is LF, CR LF or a lone CR; a CR LF split between two arrivals is one break.
class LineStamper {
public:
    static QString stampText(const QTime& t);  // "[hh:mm:ss.zzz] "
    // Bytes were read at `at` (call for every arrival, before decoding): a line whose first
    // byte is held back by the decoder (half a character) keeps this time.
    void bytesRead(const QTime& at)
    {
        if (atLineStart_ && !lineTime_.isValid())
            lineTime_ = at;
    }
    QString take(const QString& text, const QTime& at);
    void reset();
    bool atLineStart() const { return atLineStart_; }

private:
    bool atLineStart_ = true;
    bool pendingCR_ = false;  // the last text ended in CR: a leading LF belongs to that break
    QTime lineTime_;  // when the next line's first byte was read, if known
};

// Bytes as hex pairs, 16 to a line (or as many as the view sets); a full line gets its bytes as
// text beside (printable ASCII, a Chinese character whose two bytes are on the line, a dot for
// anything else). A partial line is completed by the next bytes.
class HexLines {
public:
    static constexpr int kPerLine = 16;
    // Bytes a line holds from the next line on; a narrow view takes fewer, so the text beside
    // stays in view.
    void setPerLine(int n) { perLine_ = std::clamp(n, 1, 64); }
    int perLine() const { return perLine_; }
    QString take(const QByteArray& bytes);
    // Ends a partial line (its text beside, padded into place); empty when none is open.
    QString finish();
    int column() const { return column_; }

private:
    QString besideText() const;
    int perLine_ = kPerLine;
    int column_ = 0;  // bytes on the open line
    QByteArray line_;
};

}  // namespace wn
