/*
 * Wraps Qt's file dialog so its size and date columns read in Chinese whatever the system locale.
 * askOpenFileName and askSaveFileName both build the dialog in askFileName, which installs the
 * ChineseFileFormats proxy through useChineseFormats. The proxy calls chineseFileSize and
 * chineseFileTime for each shown cell. QtFileDialogs adds a remembered folder on top of the save
 * dialog.
 */
#include "platform/file_dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStandardPaths>
#include <iterator>

namespace wn {

namespace {

QLocale chinese()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

// The size and date columns of Qt's file system model (1 and 3) formatted in Chinese; the
// rest, and folders' empty sizes, as the model gives them.
class ChineseFileFormats : public QIdentityProxyModel {
public:
    explicit ChineseFileFormats(QObject* parent) : QIdentityProxyModel(parent)
    {
        setObjectName(QStringLiteral("ChineseFileFormats"));
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && (index.column() == kSizeColumn || index.column() == kDateColumn)) {
            // Only a QFileSystemModel source is formatted here; any other source, or an index that
            // maps to nothing, falls through to the model's own text.
            const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
            const QModelIndex source = mapToSource(index);
            if (files && source.isValid()) {
                // Folders fall through as well, keeping the model's empty size, and an invalid
                // modification time keeps the model's date.
                if (index.column() == kSizeColumn && !files->isDir(source))
                    return chineseFileSize(files->size(source));
                if (index.column() == kDateColumn) {
                    if (const QDateTime t = files->lastModified(source); t.isValid())
                        return chineseFileTime(t);
                }
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

QString askFileName(QWidget* parent, const QString& title, const QString& path, const QString& filter, bool save)
{
    QFileDialog dialog(parent, title, path, filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet; opening accepts only an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    useChineseFormats(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string should nothing be selected.
    return dialog.selectedFiles().value(0);
}

}  // namespace

QString chineseFileSize(qint64 bytes)
{
    // The prefixes' Chinese names; Qt's Chinese locale still writes "KiB", "MiB"…
    static const char16_t* const kUnits[] = {u"字节", u"千字节", u"兆字节", u"吉字节", u"太字节", u"拍字节", u"艾字节"};
    const QLocale zh = chinese();
    if (bytes < 1024)
        return zh.toString(bytes) + QLatin1Char(' ') + QString::fromUtf16(kUnits[0]);
    double value = double(bytes);
    std::size_t power = 0;
    // Divides by 1024 until the value drops below 1024 or the last unit is reached. For example,
    // 7014 bytes takes one step, giving 6.85 千字节.
    while (value >= 1024 && power + 1 < std::size(kUnits)) {
        value /= 1024;
        ++power;
    }
    return zh.toString(value, 'f', 2) + QLatin1Char(' ') + QString::fromUtf16(kUnits[power]);
}

QString chineseFileTime(const QDateTime& time)
{
    return chinese().toString(time, QLocale::ShortFormat);
}

void useChineseFormats(QFileDialog& dialog)
{
    // The dialog is the proxy's parent, so the proxy is deleted along with the dialog.
    dialog.setProxyModel(new ChineseFileFormats(&dialog));
}

QString askOpenFileName(QWidget* parent, const QString& title, const QString& path, const QString& filter)
{
    return askFileName(parent, title, path, filter, false);
}

QString askSaveFileName(QWidget* parent, const QString& title, const QString& path, const QString& filter)
{
    return askFileName(parent, title, path, filter, true);
}

QString QtFileDialogs::saveFileName(const QString& title, const QString& suggestedName, const QString& filter)
{
    // The first save starts in the user's Documents folder. Later saves start in the folder of the
    // last file chosen; a cancel leaves that folder unchanged.
    if (lastDir_.isEmpty())
        lastDir_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The dialog itself asks before an existing file is replaced.
    const QString path = askSaveFileName(parent_, title, QDir(lastDir_).filePath(suggestedName), filter);
    if (!path.isEmpty())
        lastDir_ = QFileInfo(path).absolutePath();
    return path;
}

}  // namespace wn
