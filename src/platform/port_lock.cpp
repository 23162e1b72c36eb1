#include "platform/port_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace wn {

QStringList standardLockDirs()
{
    // Where serial programs, and Qt itself, put their lock files.
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/run/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp")};
}

QStringList lockFileNames(const QString& devicePath)
{
    QString relative = devicePath;
    if (relative.startsWith(QLatin1String("/dev/")))
        relative.remove(0, 5);
    QStringList names;
    QString flat = relative;
    flat.replace(QLatin1Char('/'), QLatin1Char('_'));
    names << QStringLiteral("LCK..") + flat;
    const QString base = QFileInfo(devicePath).fileName();
    if (base != flat && !base.isEmpty())
        names << QStringLiteral("LCK..") + base;
    return names;
}

#ifdef Q_OS_UNIX

namespace {

bool processAlive(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

qint64 pidOfLockFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(64);
    // The binary form of the oldest programs: four bytes, not all of them digits or blanks. A
    // process id's top byte is zero, so the form is told apart from four ASCII characters even
    // when its first byte happens to be a digit (pid 0x5930 begins with "0").
    const auto asciiByte = [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    if (head.size() == 4 && !std::all_of(head.cbegin(), head.cend(), asciiByte)) {
        qint32 pid = 0;
        memcpy(&pid, head.constData(), 4);
        return pid;
    }
    qsizetype i = 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\n'))
        ++i;
    qsizetype j = i;
    while (j < head.size() && head[j] >= '0' && head[j] <= '9' && j - i < 12)
        ++j;
    if (j > i)
        return head.mid(i, j - i).toLongLong();
    return 0;
}

// The process holding an flock on the device, from the kernel's lock table.
qint64 flockOwner(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QByteArray inode = QByteArray::number(static_cast<qulonglong>(st.st_ino));
    const QByteArray where = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' + inode;
    // /proc files report no size, so read to the end rather than asking atEnd().
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF" (a waiting lock has "->" after the id)
        if (f.size() < 6 || f[1] != "FLOCK")
            continue;
        for (qsizetype k = 2; k + 1 < f.size(); ++k)
            if (f[k + 1] == where)
                return f[k].toLongLong();
    }
    return 0;
}

}  // namespace

PortHolder lockFileHolder(const QString& devicePath, const QStringList& dirs)
{
    for (const QString& dir : dirs) {
        for (const QString& name : lockFileNames(devicePath)) {
            const QString path = dir + QLatin1Char('/') + name;
            if (!QFileInfo::exists(path))
                continue;
            const qint64 pid = pidOfLockFile(path);
            if (processAlive(pid))
                return {true, pid, path};
        }
    }
    return {};
}

PortHolder flockHolder(const QString& devicePath)
{
    const QByteArray path = QFile::encodeName(devicePath);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno == EBUSY, 0, QStringLiteral("exclusive")};  // another program's exclusive mode
    PortHolder holder;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        holder = {true, flockOwner(fd), QStringLiteral("flock")};
    ::close(fd);
    return holder;
}

bool holdExclusive(qintptr handle)
{
    const int fd = static_cast<int>(handle);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
#ifdef TIOCEXCL
    ::ioctl(fd, TIOCEXCL);
#endif
    return true;
}

QString permissionHint(const QString& devicePath)
{
    const QByteArray path = QFile::encodeName(devicePath);
    if (::access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES)
        return {};
    struct stat st {};
    QString groupName;
    if (::stat(path.constData(), &st) == 0) {
        if (const struct group* g = ::getgrgid(st.st_gid))
            groupName = QString::fromLocal8Bit(g->gr_name);
    }
    if (groupName.isEmpty() || groupName == QLatin1String("root"))
        return QStringLiteral("当前用户没有读写 %1 的权限。").arg(devicePath);
    return QStringLiteral("当前用户没有读写 %1 的权限。该设备属于组 %2：请运行\n"
                          "sudo usermod -aG %2 $USER\n然后注销并重新登录。")
        .arg(devicePath, groupName);
}

#else  // Windows opens serial ports exclusively by itself; there are no lock files to honour.

PortHolder lockFileHolder(const QString&, const QStringList&)
{
    return {};
}
PortHolder flockHolder(const QString&)
{
    return {};
}
bool holdExclusive(qintptr)
{
    return true;
}
QString permissionHint(const QString&)
{
    return {};
}

#endif

}  // namespace wn
