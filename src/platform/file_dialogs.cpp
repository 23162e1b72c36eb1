#include "platform/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace wn {

QString QtFileDialogs::saveFileName(const QString& title, const QString& suggestedName, const QString& filter)
{
    if (lastDir_.isEmpty())
        lastDir_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The dialog itself asks before an existing file is replaced.
    const QString path = QFileDialog::getSaveFileName(parent_, title, QDir(lastDir_).filePath(suggestedName), filter);
    if (!path.isEmpty())
        lastDir_ = QFileInfo(path).absolutePath();
    return path;
}

}  // namespace wn
