#include "platform/line_speed.h"

#if defined(__linux__)
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace wn {

qint32 lineBaud(int fd)
{
    // termios2 carries the speed as a number whatever it is; a B* speed is filled in as its
    // number too.
    struct termios2 t {};
    if (fd < 0 || ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return qint32(t.c_ospeed);
}

bool setLineBaud(int fd, qint32 baud)
{
    struct termios2 t {};
    if (fd < 0 || baud <= 0 || ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = speed_t(baud);
    t.c_ospeed = speed_t(baud);
    return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace wn
#else
namespace wn {

qint32 lineBaud(int)
{
    return 0;
}

bool setLineBaud(int, qint32)
{
    return false;
}

}  // namespace wn
#endif
