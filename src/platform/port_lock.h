#pragma once
// Whether another program holds a serial device, the way other serial programs say so:
// an flock on the device, or a UUCP lock file ("LCK..<name>") naming a live process.
// POSIX only; elsewhere the system's own exclusive open does the job and nothing is held.
#include <QString>
#include <QStringList>

namespace wn {

struct PortHolder {
    bool held = false;
    qint64 pid = 0;  // the holder's process id, 0 when it cannot be told
    QString how;  // "flock" or the lock file's path
};

// The folders other programs (and Qt) keep serial lock files in.
QStringList standardLockDirs();

// The lock file names a device may have: "LCK..ttyS0" for /dev/ttyS0, and "LCK..pts_3" as
// well as "LCK..3" for /dev/pts/3.
QStringList lockFileNames(const QString& devicePath);

// A lock file in one of `dirs` whose process is alive. A file whose process is gone is stale
// and not a hold. The process id is read as ASCII digits (padded or not) or, for the oldest
// programs, as a 4-byte binary number.
PortHolder lockFileHolder(const QString& devicePath, const QStringList& dirs);

// Someone has an exclusive flock on the device. Probes with a descriptor of our own, which
// is closed again (the probe changes nothing on the line).
PortHolder flockHolder(const QString& devicePath);

// Holds an exclusive flock and exclusive mode on an open descriptor for as long as it stays
// open, so other programs see the port busy. False when another process got there first.
bool holdExclusive(qintptr handle);

// A permission hint for a device the user may not open: its group and the command that
// adds the user to it. Empty when the device is not one the user lacks rights to.
QString permissionHint(const QString& devicePath);

}  // namespace wn
