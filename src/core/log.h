#pragma once
// What every log and link shares: the log a text goes to, and the exact byte counters.
#include <QString>
#include <QtGlobal>

namespace wn {

// A log the console appends to (the send log, the receive log). The view keeps the caret and
// the scroll position at the end after every append.
class ILog {
public:
    virtual ~ILog() = default;
    virtual void append(const QString& text) = 0;
    // Text the program sent, shown apart from what was received where the log can (a colour
    // of its own); the text carries its own marks.
    virtual void appendSent(const QString& text) { append(text); }
    virtual void clear() = 0;
};

// A byte counter: an exact whole number, shown as plain decimal text.
class ByteCounter {
public:
    void add(qint64 n)
    {
        if (n > 0)
            value_ += static_cast<quint64>(n);
    }
    void reset() { value_ = 0; }
    quint64 value() const { return value_; }
    QString text() const { return QString::number(value_); }

private:
    quint64 value_ = 0;
};

}  // namespace wn
