#pragma once
// Starting without a display: --help and --version still answer, and a missing or unreachable
// display is one plain line and exit status 1, not an abort with advice to reinstall.
#include <QString>

namespace wn {

// The arguments ask only for --help or --version, which need no window.
bool wantsInfoOnly(int argc, char** argv);

// The line to print when no display can be reached, judged from the environment before Qt
// tries; empty when there may be one (or the user chose a platform).
QString missingDisplayLine(const QString& qpaPlatform, const QString& display, const QString& waylandDisplay,
                           bool platformArgument);

// While it lives, Qt's messages are held back; a fatal one (the display could not be
// reached) prints the one line and ends the program with status 1. When it ends, the held
// messages go out as usual.
class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

}  // namespace wn
