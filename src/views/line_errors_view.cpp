/*
 * Wires a LineErrorWatch on the port to the window. Each countsChanged rewrites the status bar's
 * tooltip with the driver's counts. The firstError signal writes a bracketed note into the console
 * and shows the same text in the status bar for a while. The watch is parented to the view's
 * owner, and the caller gets it back.
 */
#include "views/line_errors_view.h"
#include "form/names.h"

#include <QStatusBar>

#include "console/console.h"
#include "form/form.h"
#include "serial/line_errors.h"
#include "serial/port_control.h"

namespace wn {

namespace {
// How long the status bar keeps the first-error notice, in milliseconds: 15 seconds.
constexpr int kNoticeMs = 15000;
}

LineErrorWatch* installLineErrorsView(const ViewContext& context, ISerialPort& port)
{
    auto* watch = new LineErrorWatch(port, context.portControl, &context.owner);
    watch->setObjectName(QStringLiteral("LineErrors"));
    auto* status = context.form.get<QStatusBar>(ui::StatusBar1);
    // The suffix is added only when e.known is set; otherwise the tooltip is the description
    // alone.
    QObject::connect(watch, &LineErrorWatch::countsChanged, &context.owner, [status](const LineErrors& e) {
        if (status)
            status->setToolTip(LineErrorWatch::describe(e)
                               + (e.known ? QStringLiteral("（本次打开串口以来）") : QString()));
    });
    Console* console = &context.console;
    QObject::connect(watch, &LineErrorWatch::firstError, &context.owner, [status, console](const LineErrors& e) {
        const QString text = QStringLiteral("串口驱动报告数据丢失或出错（") + LineErrorWatch::describe(e)
            + QStringLiteral("），收到的数据可能不完整");
        console->appendNote(QStringLiteral("[") + text + QStringLiteral("]"));
        if (status)
            status->showMessage(text, kNoticeMs);
    });
    return watch;
}

}  // namespace wn
