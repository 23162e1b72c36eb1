#pragma once
// Which display the program asks the toolkit for. On Wayland a program can neither place its
// own window nor keep it above the others, so docking and topmost placement do not work there.
// When an X display is also available (XWayland), the program runs through it instead, unless
// the user chose a platform (QT_QPA_PLATFORM or -platform).
#include <QByteArray>

namespace wn {

// The platform to ask for, from the environment and the arguments; empty: leave the toolkit
// its own choice.
QByteArray displayPlatformFor(const QByteArray& waylandDisplay, const QByteArray& x11Display,
                              const QByteArray& chosenPlatform, int argc, const char* const* argv);

// Applies that choice to this process's environment. Call before the application object is
// made. Does nothing outside Linux and the other X11 systems.
void chooseDisplayPlatform(int argc, char** argv);

}  // namespace wn
