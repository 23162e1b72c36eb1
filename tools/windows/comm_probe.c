/* How a received byte reaches a program waiting on a serial port with overlapped I/O, the two
 * ways Windows programs wait: "iocp" (the port's handle bound to an I/O completion port, the
 * OVERLAPPED without an event, as Qt's serial port does) and "event" (an event in the OVERLAPPED).
 * Prints each step; exits 0 when the wait ended with the received-byte event and the bytes were
 * read, 1 otherwise. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static void say(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    printf("\n");
    fflush(stdout);
}

int main(int argc, char **argv)
{
    const char *port = argc > 1 ? argv[1] : "\\\\.\\COM1";
    const int useIocp = !(argc > 2 && strcmp(argv[2], "event") == 0);
    const DWORD waitMs = argc > 3 ? (DWORD)atoi(argv[3]) : 8000;
    HANDLE h = CreateFileA(port, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        say("open %s: error %lu", port, GetLastError());
        return 2;
    }
    COMMTIMEOUTS t = {0};
    t.ReadIntervalTimeout = MAXDWORD;
    if (!SetCommTimeouts(h, &t))
        say("SetCommTimeouts: error %lu", GetLastError());
    if (!SetCommMask(h, EV_RXCHAR))
        say("SetCommMask: error %lu", GetLastError());
    HANDLE iocp = NULL;
    if (useIocp) {
        iocp = CreateIoCompletionPort(h, NULL, 1, 0);
        say("completion port: %s", iocp ? "bound" : "failed");
    }
    OVERLAPPED ov;
    ZeroMemory(&ov, sizeof ov);
    if (!useIocp)
        ov.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    DWORD mask = 0;
    const DWORD before = GetTickCount();
    const BOOL at_once = WaitCommEvent(h, &mask, &ov);
    const DWORD error = GetLastError();
    const DWORD took = GetTickCount() - before;
    if (at_once)
        say("WaitCommEvent: returned TRUE after %lu ms, mask 0x%lx, Internal 0x%lx", took, mask, (unsigned long)ov.Internal);
    else
        say("WaitCommEvent: %s (error %lu) after %lu ms", error == ERROR_IO_PENDING ? "pending" : "failed", error, took);
    say("ready");  /* the far end may send now */

    BOOL done = FALSE;
    if (useIocp) {
        DWORD n = 0;
        ULONG_PTR key = 0;
        OVERLAPPED *got = NULL;
        done = GetQueuedCompletionStatus(iocp, &n, &key, &got, waitMs);
        say("completion port: %s (error %lu)", done ? "a completion came" : "nothing came", done ? 0 : GetLastError());
        if (!done) {
            /* Did the wait itself finish, only without telling the completion port? */
            DWORD bytes = 0;
            const BOOL finished = GetOverlappedResult(h, &ov, &bytes, FALSE);
            say("the wait's own status: %s, Internal 0x%lx, mask 0x%lx", finished ? "finished" : "not finished",
                (unsigned long)ov.Internal, mask);
        }
    } else {
        const DWORD r = WaitForSingleObject(ov.hEvent, waitMs);
        done = r == WAIT_OBJECT_0;
        say("event: %s, Internal 0x%lx, mask 0x%lx", done ? "signalled" : "not signalled", (unsigned long)ov.Internal, mask);
    }
    COMSTAT st;
    DWORD errors = 0;
    if (ClearCommError(h, &errors, &st))
        say("waiting in the input queue: %lu bytes", st.cbInQue);
    if (!done)
        return 1;
    if (!(mask & EV_RXCHAR)) {
        say("the wait ended without the received-byte event (status 0x%lx)", (unsigned long)ov.Internal);
        return 1;
    }
    OVERLAPPED rov;
    ZeroMemory(&rov, sizeof rov);
    rov.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    char buf[256];
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf - 1, NULL, &rov) && GetLastError() != ERROR_IO_PENDING) {
        say("ReadFile: error %lu", GetLastError());
        return 1;
    }
    if (!GetOverlappedResult(h, &rov, &n, TRUE)) {
        say("ReadFile result: error %lu", GetLastError());
        return 1;
    }
    buf[n] = 0;
    say("read %lu bytes: %s", n, buf);
    CloseHandle(h);
    return n > 0 ? 0 : 1;
}
