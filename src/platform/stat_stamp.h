#pragma once
// A regular file's size and the time of its last change, links followed, by one stat(): the
// stamp both the console (fileStamp) and its picture-turning program take of a picture's file,
// so that the two agree on whether it changed. POSIX only: included under Q_OS_UNIX and by that
// program, which exists only under X11; elsewhere fileStamp asks the toolkit.
#include <sys/stat.h>

namespace wn {

// False: no such regular file (size and time left as they were).
inline bool statStamp(const char* path, long long& size, long long& modifiedNs)
{
    struct stat st {};
    if (!path || !*path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
#ifdef __APPLE__
    const struct timespec& t = st.st_mtimespec;
#else
    const struct timespec& t = st.st_mtim;
#endif
    size = static_cast<long long>(st.st_size);
    modifiedNs = static_cast<long long>(t.tv_sec) * 1000000000LL + static_cast<long long>(t.tv_nsec);
    return true;
}

}  // namespace wn
