#pragma once
// The timeline as the user reads it: the cells of a row, and the whole timeline saved as text or
// CSV (UTF-8). Passwords the console sent are masked everywhere, as in a script's report, and
// so is their echo: the rows keep the bytes, what is shown or written never has them.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>

#include "script/secret_mask.h"
#include "timeline/timeline.h"

namespace wn {

class TimelineRecord {
public:
    enum Column { Number, Time, Side, Direction, Link, Bytes, Content, Match, Transit, Note, ColumnCount };

    // `wallOffsetMs`: what turns a row's time into milliseconds since the epoch (local time shown).
    TimelineRecord(const Timeline& timeline, qint64 wallOffsetMs);

    static QStringList headers();
    QString cell(const TimelineRow& row, int column) const;
    QStringList cells(const TimelineRow& row) const;

    // Every row, one a line, the columns separated by tabs, a header line first.
    QByteArray text() const;
    // The same as CSV, with a byte-order mark so spreadsheets read the Chinese right; a field
    // that starts like a formula is kept as text.
    QByteArray csv() const;

    static QString markText(TimelineRow::Mark mark);
    QString mask(const QString& text) const;

private:
    const Timeline& timeline_;
    qint64 wallOffsetMs_ = 0;
    // The timeline's passwords, taken in as they come.
    mutable SecretMask mask_;
    mutable qsizetype masked_ = 0;
    // The second a row's time was last shown in, and its text ("HH:mm:ss.").
    mutable qint64 second_ = 0;
    mutable QString secondText_;
};

}  // namespace wn
