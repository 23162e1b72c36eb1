#include "session/report_file.h"

#include <QFileInfo>
#include <QSaveFile>

namespace wn {

namespace {

// What is at the path, following links (a link to a device is a device); empty for a regular
// file or nothing at all.
QString notRegular(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (info.isDir())
        return QStringLiteral("这是一个文件夹");
    if (!info.isFile())
        return QStringLiteral("这不是普通文件（设备、FIFO 或套接字），报告不会替换它");
    return {};
}

}  // namespace

QString reportPathProblem(const QString& path, const QString& suffix, const QStringList& inputs)
{
    if (path.isEmpty())
        return QStringLiteral("没有给出报告文件");
    if (!path.endsWith(suffix, Qt::CaseInsensitive) || QFileInfo(path).fileName().size() <= suffix.size())
        return QStringLiteral("报告文件名应以 %1 结尾").arg(suffix);
    if (const QString what = notRegular(path); !what.isEmpty())
        return what;
    const QString target = QFileInfo(path).canonicalFilePath();
    if (!target.isEmpty()) {
        for (const QString& input : inputs)
            if (QFileInfo(input).canonicalFilePath() == target)
                return QStringLiteral("这是本次运行读取的文件 %1，报告会覆盖它").arg(input);
    }
    return {};
}

bool writeReportFile(const QString& path, const QByteArray& bytes, QString* why)
{
    // Checked again: something else may have been put there while the run went on.
    if (const QString what = notRegular(path); !what.isEmpty()) {
        *why = what;
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *why = out.errorString();
        return false;
    }
    return true;
}

}  // namespace wn
