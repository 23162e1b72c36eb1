#pragma once
// The record of a headless run for its report: what was sent ("→ ") and what came back ("← "),
// one line each, in the order it happened. Fed as the console's send log (what went out as the
// log shows it) and with the bytes the console received, taken before a script reacts to them.
// Bounded: a long soak keeps its last part.
#include <QByteArray>
#include <QString>

#include "core/log.h"
#include "platform/code_page.h"

namespace wn {

class Transcript {
public:
    static constexpr qsizetype kMaxChars = 512 * 1024;

    ILog& sendLog() { return send_; }

    void sent(const QString& text);
    void received(const QString& text);
    void receivedBytes(const QByteArray& bytes) { received(decoder_.decode(bytes)); }
    // The record; when its beginning was dropped, a line says so first.
    QString text() const;

private:
    class SendTap : public ILog {
    public:
        explicit SendTap(Transcript& t) : t_(t) {}
        void append(const QString& text) override { t_.sent(text); }
        void clear() override {}

    private:
        Transcript& t_;
    };
    void add(const QString& text, bool sent);
    void bound();

    QString text_;
    bool atLineStart_ = true;
    bool lastSent_ = false;
    bool dropped_ = false;
    StreamDecoder decoder_;
    SendTap send_{*this};
};

}  // namespace wn
