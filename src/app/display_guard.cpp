/*
 * Lets the program start without a display: argument and environment checks that run before Qt,
 * and a guard that installs its own Qt message handler. While a DisplayGuard lives, ordinary
 * messages are stored in a heap list, and a fatal one prints one two-language line and exits with
 * status 1. Its destructor restores the previous handler and replays what was stored. The handler
 * state is file-wide, so only one guard can live at a time.
 */
#include "app/display_guard.h"

#include <QList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wn {

bool wantsInfoOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0 || std::strcmp(a, "-?") == 0
            || std::strcmp(a, "--help-all") == 0 || std::strcmp(a, "-v") == 0 || std::strcmp(a, "--version") == 0)
            return true;
    }
    return false;
}

QString missingDisplayLine(const QString& qpaPlatform, const QString& display, const QString& waylandDisplay,
                           bool platformArgument)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    // This applies to Unix desktops only; any chosen platform or set display variable gives an
    // empty answer.
    if (!qpaPlatform.isEmpty() || platformArgument || !display.isEmpty() || !waylandDisplay.isEmpty())
        return {};
    return QStringLiteral("wn7330-console: 没有可用的图形显示（DISPLAY 与 WAYLAND_DISPLAY 都未设置），"
                          "请在桌面会话中启动。No display: DISPLAY and WAYLAND_DISPLAY are not set.");
#else
    Q_UNUSED(qpaPlatform);
    Q_UNUSED(display);
    Q_UNUSED(waylandDisplay);
    Q_UNUSED(platformArgument);
    return {};
#endif
}

namespace {

struct Held {
    QtMsgType type;
    const char* category;
    QString text;
};
QtMessageHandler previous = nullptr;
QList<Held>* held = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        const QByteArray where = qgetenv("DISPLAY").isEmpty() ? qgetenv("WAYLAND_DISPLAY") : qgetenv("DISPLAY");
        std::fprintf(stderr,
                     "wn7330-console: 无法连接到图形显示 \"%s\"，请在桌面会话中启动。"
                     "Cannot connect to the display \"%s\".\n",
                     where.constData(), where.constData());
        std::fflush(stderr);
        // _Exit skips exit handlers and destructors, so the line is flushed first.
        std::_Exit(1);
    }
    if (held)
        held->append({type, context.category, text});
}

}  // namespace

DisplayGuard::DisplayGuard()
{
    held = new QList<Held>;
    previous = qInstallMessageHandler(holdMessage);
}

DisplayGuard::~DisplayGuard()
{
    // The previous handler is restored before the replay, so replayed messages are not held again.
    qInstallMessageHandler(previous);
    QList<Held>* list = held;
    held = nullptr;
    for (const Held& m : *list) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category);
        if (previous)
            previous(m.type, context, m.text);
        else
            qt_message_output(m.type, context, m.text);
    }
    delete list;
}

}  // namespace wn
