/*
 * Kept texts run oldest first; the cursor, -1 outside stepping, moves down from the last index
 * toward 0.
 */
#include "session/send_history.h"

namespace wn {

void SendHistory::add(const QString& text)
{
    cursor_ = -1;
    if (text.isEmpty())
        return;
    entries_.removeAll(text);
    entries_.append(text);
    while (entries_.size() > kMaxEntries)
        entries_.removeFirst();
}

void SendHistory::setEntries(const QStringList& entries)
{
    // Going through add collapses duplicates to their latest place and keeps only the newest
    // kMaxEntries.
    entries_.clear();
    cursor_ = -1;
    for (const QString& e : entries)
        add(e);
}

std::optional<QString> SendHistory::older(const QString& current)
{
    // At index 0 the oldest entry is shown; no step goes further.
    if (entries_.isEmpty() || cursor_ == 0)
        return std::nullopt;
    if (cursor_ < 0) {
        draft_ = current;
        cursor_ = entries_.size() - 1;
    } else {
        --cursor_;
    }
    return entries_.at(cursor_);
}

std::optional<QString> SendHistory::newer()
{
    if (cursor_ < 0)
        return std::nullopt;
    if (cursor_ + 1 < entries_.size()) {
        ++cursor_;
        return entries_.at(cursor_);
    }
    // Stepping past the newest ends stepping and returns the draft saved when it began.
    cursor_ = -1;
    return draft_;
}

}  // namespace wn
