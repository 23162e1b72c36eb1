#include "sim/pty_speed.h"

#if defined(__linux__)
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace wn {

qint32 ptySlaveBaud(int masterFd)
{
    // termios2 carries the speed as a number whatever it is (BOTHER); a B* speed is filled in
    // as its number too.
    struct termios2 t {};
    if (masterFd < 0 || ioctl(masterFd, TCGETS2, &t) != 0)
        return 0;
    return qint32(t.c_ospeed);
}

}  // namespace wn
#elif defined(Q_OS_UNIX)
#include <termios.h>

namespace wn {

qint32 ptySlaveBaud(int masterFd)
{
    termios t{};
    if (masterFd < 0 || ::tcgetattr(masterFd, &t) != 0)
        return 0;
    const speed_t s = ::cfgetospeed(&t);
    // On the BSDs and macOS the speed is the number itself.
    return s > 50 ? qint32(s) : 0;
}

}  // namespace wn
#else
namespace wn {

qint32 ptySlaveBaud(int)
{
    return 0;  // no pseudo-terminals here
}

}  // namespace wn
#endif
