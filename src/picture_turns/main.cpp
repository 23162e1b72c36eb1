// Turns the pictures of the console's picture panel while the console itself sleeps.
//
// The panel's turn every two seconds is, once the display server keeps the pictures, two small
// requests to the server. Made by the console, each turn wakes a process of tens of megabytes
// with its whole toolkit; a wake of this small program costs a fraction of that (on virtual
// machines several times less, since a wake there costs by the memory the process has mapped).
// It is started by the console, speaks only to the display server and to the console, and ends
// with the console (at the end of its input).
//
// Input, a line each:
//   turns <window> <interval ms> <next>   a new show; the `picture` lines of its turns follow
//   picture <pixmap> <size> <modified ns> <path in hex>
//                                         pixmap 0: that turn shows nothing; size -1: no file
//   go                                    the turns start, the first at once
//   stop                                  they stop; answered "stopped <next> <shown>"
// Output: "changed <next> <shown>" when the file of the turn due is not as it was (the turns
// have stopped; the console reads it again), "stopped <next> <shown>" after a stop. <shown> is
// the index last shown, -1 for none.
// X11 only, hence Unix only: not built elsewhere (there the console turns its pictures itself).
#if !defined(__unix__)
#error "wn7330-picture-turns is only for X11 on Unix"
#endif
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/stat_stamp.h"

namespace {

struct Picture {
    std::uint32_t pixmap = 0;
    long long size = -1;
    long long modifiedNs = 0;
    std::string path;
};

long long nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string fromHex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

void say(const char* what, int next, int shown)
{
    std::printf("%s %d %d\n", what, next, shown);
    std::fflush(stdout);
}

struct Show {
    std::uint32_t window = 0;
    long long intervalMs = 2000;
    std::vector<Picture> pictures;
    int next = 0;
    int shown = -1;
    bool running = false;
    long long due = 0;
};

void command(xcb_connection_t* c, const std::string& line, Show& show)
{
    char word[16] = {};
    if (std::sscanf(line.c_str(), "%15s", word) != 1)
        return;
    const std::string w = word;
    if (w == "turns") {
        unsigned long window = 0;
        long long interval = 0;
        int next = 0;
        if (std::sscanf(line.c_str(), "turns %lu %lld %d", &window, &interval, &next) != 3 || interval <= 0)
            return;
        show = Show{};
        show.window = static_cast<std::uint32_t>(window);
        show.intervalMs = interval;
        show.next = next;
    } else if (w == "picture") {
        unsigned long pixmap = 0;
        Picture p;
        char hex[8192] = {};
        const int n = std::sscanf(line.c_str(), "picture %lu %lld %lld %8191s", &pixmap, &p.size, &p.modifiedNs, hex);
        if (n < 3)
            return;
        p.pixmap = static_cast<std::uint32_t>(pixmap);
        p.path = n == 4 ? fromHex(hex) : std::string();
        show.pictures.push_back(p);
    } else if (w == "go") {
        if (show.pictures.empty() || !show.window)
            return;
        // The window is on this server (the console's display may not be the one named in the
        // environment): otherwise the turns are the console's again.
        xcb_generic_error_t* error = nullptr;
        std::free(xcb_get_geometry_reply(c, xcb_get_geometry(c, show.window), &error));
        if (error) {
            std::free(error);
            say("changed", show.next, show.shown);
            return;
        }
        if (show.next < 0 || show.next >= static_cast<int>(show.pictures.size()))
            show.next = 0;
        show.running = true;
        show.due = nowMs();
    } else if (w == "stop") {
        show.running = false;
        say("stopped", show.next, show.shown);
    }
}

void turn(xcb_connection_t* c, Show& show)
{
    const Picture& p = show.pictures[static_cast<std::size_t>(show.next)];
    // Stamped as the console stamps it (no file: size -1).
    long long size = -1, modifiedNs = 0;
    wn::statStamp(p.path.c_str(), size, modifiedNs);
    if (size != p.size || modifiedNs != p.modifiedNs) {
        show.running = false;
        say("changed", show.next, show.shown);
        return;
    }
    if (p.pixmap) {
        xcb_change_window_attributes(c, show.window, XCB_CW_BACK_PIXMAP, &p.pixmap);
        xcb_clear_area(c, 0, show.window, 0, 0, 0, 0);
        xcb_flush(c);
        show.shown = show.next;
    }
    show.next = (show.next + 1) % static_cast<int>(show.pictures.size());
    show.due += show.intervalMs;
    // After a long sleep (a suspended machine) the turns go on from now, not all at once.
    if (const long long t = nowMs(); show.due < t)
        show.due = t + show.intervalMs;
}

}  // namespace

int main()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::printf("failed\n");
        return 1;
    }
    Show show;
    std::string input;
    char buf[4096];
    for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
        const int timeout = show.running ? static_cast<int>(std::max(0LL, show.due - nowMs())) : -1;
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & (POLLERR | POLLHUP))
            break;  // the server went away
        // Errors (a picture or the window gone meanwhile) and events: nothing to do with them.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c))
            std::free(e);
        if (xcb_connection_has_error(c))
            break;
        if (fds[0].revents) {
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0)
                break;  // the console ended
            input.append(buf, static_cast<std::size_t>(n));
            for (std::size_t eol; (eol = input.find('\n')) != std::string::npos;) {
                command(c, input.substr(0, eol), show);
                input.erase(0, eol + 1);
            }
            if (input.size() > 65536)
                input.clear();  // no line is that long
        }
        if (show.running && nowMs() >= show.due)
            turn(c, show);
    }
    xcb_disconnect(c);
    return 0;
}
