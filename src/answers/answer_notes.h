#pragma once
// What the module's error and status lines mean and what to try, in Chinese: one table that the
// receive log's tooltips read and the user guide's troubleshooting page is written from.
#include <QList>
#include <QString>
#include <QStringView>

namespace wn {

struct AnswerNote {
    QString line;  // as the module sends it; a prefix when `prefix`
    bool prefix = false;
    QString meaning;
    QString action;  // what to try; empty when nothing needs doing
};

const QList<AnswerNote>& answerNotes();

// The note for one line of the receive log (a time stamp "[hh:mm:ss.zzz] " in front and blanks
// around it are passed over); nullptr when the line is no error or status the table knows.
const AnswerNote* explainAnswer(QStringView line);

// The tooltip: the line, its meaning and what to try.
QString answerTip(const AnswerNote& note);

// The table as the guide shows it (Markdown), between kGuideBegin and kGuideEnd.
QString answerNotesMarkdown();
inline constexpr const char* kGuideBegin = "<!-- answer-notes: begin -->";
inline constexpr const char* kGuideEnd = "<!-- answer-notes: end -->";

}  // namespace wn
