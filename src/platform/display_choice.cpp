/*
 * Decides, before the toolkit starts, whether to steer it onto the X display: displayPlatformFor
 * only inspects the environment values and arguments it is given, and chooseDisplayPlatform feeds
 * it the real environment and writes any answer back to QT_QPA_PLATFORM.
 */
#include "platform/display_choice.h"

#include <QtGlobal>
#include <cstring>

namespace wn {

QByteArray displayPlatformFor(const QByteArray& waylandDisplay, const QByteArray& x11Display,
                              const QByteArray& chosenPlatform, int argc, const char* const* argv)
{
    if (!chosenPlatform.isEmpty())
        return {};
    for (int i = 1; i < argc && argv[i]; ++i) {
        // Both the separate and the "=" forms count; 10 and 11 are the lengths of "-platform=" and
        // "--platform=".
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0
            || std::strncmp(argv[i], "-platform=", 10) == 0 || std::strncmp(argv[i], "--platform=", 11) == 0)
            return {};
    }
    if (waylandDisplay.isEmpty() || x11Display.isEmpty())
        return {};
    // Wayland stays the fallback should the X display not answer.
    return QByteArrayLiteral("xcb;wayland");
}

void chooseDisplayPlatform(int argc, char** argv)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    const QByteArray choice =
        displayPlatformFor(qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"), qgetenv("QT_QPA_PLATFORM"), argc, argv);
    if (!choice.isEmpty())
        qputenv("QT_QPA_PLATFORM", choice);
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
}

}  // namespace wn
