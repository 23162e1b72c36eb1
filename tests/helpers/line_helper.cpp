// The console's window on a real port, driven by its arguments, for tests that need a process
// of its own (the modem-line shim is loaded into this one). Offscreen, no settings.
//
//   wn7330-line-helper <device> <step>...
// Steps: open, close, wait:<ms>, trigger:<action objectName>, modem (prints one line
// "CTS=<on|off|unknown> DSR=… DCD=… RI=…" from the status bar), boxes (prints each box's text),
// termios (prints "termios <c_cflag> <c_iflag>" of the open port's descriptor), choose:<d><r>
// (DTR and RTS chosen from the menu, 1 = ticked, each entry triggered only when it differs),
// lines (prints "DTR=<0|1> RTS=<0|1>" as the menu shows them), mark (prints "mark <monotonic ms>",
// the modem-line shim's clock), icount:<overrun>,<buffer>,<frame>,<parity>,<break> (what the shim
// answers to TIOCGICOUNT from now on), waitdata:<n> (until n more bytes arrived), errors (prints
// the status bar's tooltip and the receive log's loss notices).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <cstdio>
#include <termios.h>
#include <time.h>

#include "app/main_window.h"
#include "fakes.h"
#include "form/names.h"
#include "logview/log_view.h"

using namespace wn;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    QtSerialPort port;
    test::FakePortEnumerator devices;
    devices.list = {DeviceRecord{true, QStringLiteral("pty (") + args[1] + QLatin1Char(')'), true, args[1]}};
    test::RecordingDialogs dialogs;
    test::RecordingUrlOpener urls;
    test::FakePictureLoader pictures;
    test::FakeFileDialogs files;
    Services s{&port, &devices, &dialogs, &urls, &pictures, QStringLiteral("/nonexistent")};
    s.files = &files;
    MainWindow window(s);
    window.startUp();
    for (const QString& step : args.mid(2)) {
        if (step == QLatin1String("open") || step == QLatin1String("close")) {
            if (port.isOpen() != (step == QLatin1String("close")))
                return 3;
            window.form().get<QAbstractButton>(ui::Command1)->click();
        } else if (step.startsWith(QLatin1String("wait:"))) {
            QTest::qWait(step.mid(5).toInt());
        } else if (step.startsWith(QLatin1String("trigger:"))) {
            auto* a = window.findChild<QAction*>(step.mid(8));
            if (!a)
                return 4;
            a->trigger();
        } else if (step == QLatin1String("modem")) {
            QStringList out;
            for (auto [line, indicator] : {std::pair{"CTS", ui::ModemCTS}, std::pair{"DSR", ui::ModemDSR},
                                           std::pair{"DCD", ui::ModemDCD}, std::pair{"RI", ui::ModemRI}}) {
                auto* label = window.form().get(indicator);
                out << QString::fromLatin1(line) + QLatin1Char('=')
                        + (label && label->isVisible() ? label->property("level").toString()
                                                       : QStringLiteral("hidden"));
            }
            std::printf("%s\n", qPrintable(out.join(QLatin1Char(' '))));
        } else if (step == QLatin1String("termios")) {
            // The port's own descriptor: the one of this process open on the device.
            for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System)) {
                if (fd.symLinkTarget() != args[1])
                    continue;
                termios t{};
                if (tcgetattr(fd.fileName().toInt(), &t) == 0)
                    std::printf("termios %lu %lu\n", (unsigned long)t.c_cflag, (unsigned long)t.c_iflag);
                break;
            }
        } else if (step.startsWith(QLatin1String("choose:")) && step.size() == 9) {
            for (int i = 0; i < 2; ++i) {
                auto* a = window.findChild<QAction*>(i == 0 ? QStringLiteral("LineDtr") : QStringLiteral("LineRts"));
                if (!a)
                    return 4;
                if (a->isChecked() != (step[7 + i] == QLatin1Char('1')))
                    a->trigger();
            }
        } else if (step == QLatin1String("lines")) {
            std::printf("DTR=%d RTS=%d\n", int(window.findChild<QAction*>(QStringLiteral("LineDtr"))->isChecked()),
                        int(window.findChild<QAction*>(QStringLiteral("LineRts"))->isChecked()));
        } else if (step == QLatin1String("mark")) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::printf("mark %.3f\n", ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6);
        } else if (step.startsWith(QLatin1String("icount:"))) {
            // The driver's error counts as the shim answers them from now on.
            QFile f(qEnvironmentVariable("WN_MODEM_SHIM_ICOUNT"));
            if (!f.open(QIODevice::WriteOnly))
                return 6;
            f.write(step.mid(7).replace(QLatin1Char(','), QLatin1Char(' ')).toLatin1() + "\n");
        } else if (step.startsWith(QLatin1String("waitdata:"))) {
            // Until this many bytes more than so far have arrived (20 s at most).
            const quint64 want = window.console().receivedBytes() + step.mid(9).toULongLong();
            if (!QTest::qWaitFor([&] { return window.console().receivedBytes() >= want; }, 20000))
                return 7;
        } else if (step == QLatin1String("errors")) {
            // The status bar's tooltip, and the notices the receive log holds.
            std::printf("tooltip: %s\n", qPrintable(window.form().widget(QStringLiteral("StatusBar1"))->toolTip()));
            const QStringList lines = window.receiveLog()->text().split(QLatin1Char('\n'));
            for (const QString& line : lines)
                if (line.contains(QStringLiteral("丢失")))
                    std::printf("note: %s\n", qPrintable(line));
        } else if (step == QLatin1String("boxes")) {
            for (const auto& b : dialogs.boxes)
                std::printf("box: %s | %s\n", qPrintable(b.text), qPrintable(b.detail));
        } else {
            return 5;
        }
        std::fflush(stdout);
    }
    return 0;
}
