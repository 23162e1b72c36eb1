#pragma once
// Where a run's report may go. A report replaces the file at its path (written beside it, then
// renamed over it): only a regular file, or nothing, may be there — a FIFO, a device or a
// folder renamed over would be destroyed — and never one of the run's own inputs.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace wn {

// Empty when `path` may take a report of the kind `suffix` names (".xml"); otherwise why not,
// in words. `inputs` are the files the run reads (the script, its includes).
QString reportPathProblem(const QString& path, const QString& suffix, const QStringList& inputs);

// Writes the report in one piece, after checking again that nothing but a regular file is at
// the path. False with the reason in *why.
bool writeReportFile(const QString& path, const QByteArray& bytes, QString* why);

}  // namespace wn
