#include "platform/large_blocks.h"

#include <cstdlib>  // defines __GLIBC__ where it is the C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace wn {

void keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // Far above what one read or one step of a log allocates, far below the log's text.
    constexpr int kLarge = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kLarge);
#endif
}

}  // namespace wn
