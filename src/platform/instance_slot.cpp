#include "platform/instance_slot.h"

#include <QDir>

namespace wn {

InstanceSlot::InstanceSlot(const QString& dir)
{
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    for (int i = 0; i < kMaxSlots; ++i) {
        auto lock = std::make_unique<QLockFile>(QDir(dir).filePath(QStringLiteral("window-%1.lock").arg(i)));
        // A lock whose program has ended is taken over at once.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            lock_ = std::move(lock);
            index_ = i;
            return;
        }
    }
}

}  // namespace wn
