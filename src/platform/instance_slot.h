#pragma once
// Which of the console's windows open at once this one is: the first free slot, held by a lock
// file in a folder of the user's (a slot whose program ended, however, is free again).
#include <QLockFile>
#include <QString>
#include <memory>

namespace wn {

class InstanceSlot {
public:
    static constexpr int kMaxSlots = 16;
    // Claims the lowest free slot under `dir`; 0 when none could be claimed (the window then
    // opens as the first would).
    explicit InstanceSlot(const QString& dir);
    int index() const { return index_; }

private:
    std::unique_ptr<QLockFile> lock_;
    int index_ = 0;
};

}  // namespace wn
