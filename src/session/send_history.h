#pragma once
// The texts sent from the send box, newest last, each kept once, and a cursor that steps
// through them (Ctrl+Up older, Ctrl+Down newer). Stepping past the newest entry gives back
// what was in the box before the first step, so a half-typed text is not lost.
#include <QString>
#include <QStringList>
#include <optional>

namespace wn {

class SendHistory {
public:
    static constexpr qsizetype kMaxEntries = 100;

    // Records a sent text: an equal older entry moves to the newest place; the oldest entries
    // go beyond kMaxEntries. Empty texts are not kept. Ends any stepping.
    void add(const QString& text);
    void setEntries(const QStringList& entries);  // oldest first, as remembered
    QStringList entries() const { return entries_; }

    // One step older / newer from where the stepping stands. `current` is the box's text,
    // kept as the draft when stepping starts. Nothing when there is nowhere to go.
    std::optional<QString> older(const QString& current);
    std::optional<QString> newer();
    // The box was edited or sent: the next step starts again from the newest entry.
    void resetCursor() { cursor_ = -1; }

private:
    QStringList entries_;
    qsizetype cursor_ = -1;  // index into entries_ while stepping, -1 otherwise
    QString draft_;
};

}  // namespace wn
