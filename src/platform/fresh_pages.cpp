#include "platform/fresh_pages.h"

#include <QtGlobal>
#include <cstdint>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace wn {

void mapFreshPages(void* block, std::size_t bytes)
{
#if defined(Q_OS_UNIX) && defined(Q_OS_LINUX)
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14 and later; older kernels refuse it (EINVAL)
#endif
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (page == 0 || bytes < 2 * page)
        return;
    // Only the pages wholly inside the block: the rest belongs to its neighbours.
    const std::uintptr_t begin = (std::uintptr_t(block) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(block) + bytes) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    // Not available (Windows, other systems): the pages are mapped as they are first written.
    Q_UNUSED(block);
    Q_UNUSED(bytes);
#endif
}

}  // namespace wn
