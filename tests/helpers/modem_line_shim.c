/* Gives pseudo-terminals the modem-control requests they refuse (TIOCMGET, TIOCMSET, TIOCMBIS,
 * TIOCMBIC fail with ENOTTY), for tests only: loaded with LD_PRELOAD into a test's child.
 *
 * The lines live in the file named by WN_MODEM_SHIM_STATE as one decimal number of TIOCM_* bits:
 * the child sets DTR and RTS there, the test sets CTS, DSR, CD and RI. Each change of DTR or RTS
 * is appended to the file named by WN_MODEM_SHIM_LOG as "<monotonic ms> <dtr> <rts>". Requests
 * on anything but a terminal that refuses them pass through untouched.
 *
 * Some pseudo-terminals also refuse or quietly change line formats a serial port takes (5 to 7
 * data bits, parity): tcsetattr fails with EINVAL, or a later tcgetattr shows 8 data bits and no
 * parity. With the shim loaded a terminal device keeps exactly what was set last, and tcgetattr
 * on any of its descriptors returns it, as a serial port would.
 *
 * TIOCGICOUNT (the driver's counts of overruns, framing and parity errors and breaks) is
 * answered from the file named by WN_MODEM_SHIM_ICOUNT, five decimal numbers. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/serial.h>
#include <string.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

static int read_state(const char* path)
{
    FILE* f = fopen(path, "r");
    int bits = 0;
    if (!f)
        return 0;
    if (fscanf(f, "%d", &bits) != 1)
        bits = 0;
    fclose(f);
    return bits;
}

static void write_state(const char* path, int bits)
{
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.tmp", path);
    FILE* f = fopen(tmp, "w");
    if (!f)
        return;
    fprintf(f, "%d\n", bits);
    fclose(f);
    rename(tmp, path);
}

static void log_change(int bits)
{
    const char* path = getenv("WN_MODEM_SHIM_LOG");
    if (!path)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    FILE* f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%.3f %d %d\n", ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6, (bits & TIOCM_DTR) ? 1 : 0,
            (bits & TIOCM_RTS) ? 1 : 0);
    fclose(f);
}

int ioctl(int fd, unsigned long request, ...)
{
    static ioctl_fn real = NULL;
    if (!real)
        real = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);

    const int result = real(fd, request, arg);
    const char* state = getenv("WN_MODEM_SHIM_STATE");
    if (result == 0 || !state || (errno != ENOTTY && errno != EINVAL) || !isatty(fd))
        return result;
    if (request == TIOCGICOUNT) {
        /* The driver's error counts: "overrun buf_overrun frame parity brk" in the file named by
         * WN_MODEM_SHIM_ICOUNT; without the file the terminal cannot tell, as a pty cannot. */
        const char* counts = getenv("WN_MODEM_SHIM_ICOUNT");
        FILE* f = counts ? fopen(counts, "r") : NULL;
        struct serial_icounter_struct c;
        memset(&c, 0, sizeof c);
        const int n = f ? fscanf(f, "%d %d %d %d %d", &c.overrun, &c.buf_overrun, &c.frame, &c.parity, &c.brk) : 0;
        if (f)
            fclose(f);
        if (n != 5)
            return result;
        memcpy(arg, &c, sizeof c);
        errno = 0;
        return 0;
    }
    const int outputs = TIOCM_DTR | TIOCM_RTS;
    int bits = read_state(state);
    int* p = (int*)arg;
    switch (request) {
    case TIOCMGET:
        *p = bits;
        return 0;
    case TIOCMSET:
        bits = (bits & ~outputs) | (*p & outputs);
        break;
    case TIOCMBIS:
        bits |= *p & outputs;
        break;
    case TIOCMBIC:
        bits &= ~(*p & outputs);
        break;
    default:
        return result;
    }
    const int before = read_state(state);
    write_state(state, bits);
    if ((before & outputs) != (bits & outputs))
        log_change(bits);
    errno = 0;
    return 0;
}

/* What each terminal device holds, by device number (every descriptor on it sees the same). */
#define WN_MAX_DEVICES 16
static struct {
    dev_t device;
    struct termios t;
} kept[WN_MAX_DEVICES];
static int keptCount = 0;

static struct termios* keptFor(int fd, int create)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return NULL;
    for (int i = 0; i < keptCount; ++i)
        if (kept[i].device == st.st_rdev)
            return &kept[i].t;
    if (!create || keptCount == WN_MAX_DEVICES)
        return NULL;
    kept[keptCount].device = st.st_rdev;
    return &kept[keptCount++].t;
}

typedef int (*tcsetattr_fn)(int, int, const struct termios*);
typedef int (*tcgetattr_fn)(int, struct termios*);

int tcsetattr(int fd, int action, const struct termios* t)
{
    static tcsetattr_fn real = NULL;
    if (!real)
        real = (tcsetattr_fn)dlsym(RTLD_NEXT, "tcsetattr");
    const int result = real(fd, action, t);
    if (!getenv("WN_MODEM_SHIM_STATE") || !isatty(fd) || (result != 0 && errno != EINVAL))
        return result;
    struct termios* k = keptFor(fd, 1);
    if (!k)
        return result;
    *k = *t;
    errno = 0;
    return 0;
}

int tcgetattr(int fd, struct termios* t)
{
    static tcgetattr_fn real = NULL;
    if (!real)
        real = (tcgetattr_fn)dlsym(RTLD_NEXT, "tcgetattr");
    const int result = real(fd, t);
    if (result == 0 && getenv("WN_MODEM_SHIM_STATE")) {
        struct termios* k = keptFor(fd, 0);
        if (k)
            *t = *k;
    }
    return result;
}
