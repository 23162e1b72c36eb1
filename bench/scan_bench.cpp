// Scan-window benchmark: a scan answer of 1,000 networks (GBK names, every channel) as the
// module sends it, from the first byte to the table, the channel chart and the signal plot on
// screen. Prints, as the median and the worst of N rounds, the milliseconds of:
//   parse   the bytes read into networks (ModuleAnswers alone, no window)
//   shown   the bytes given to the open window through the console's receive road, until the
//           table, the chart and the plot have painted (a grab of the window forces the paint)
// The target is 100 ms for "shown". Offscreen by default; QT_QPA_PLATFORM=xcb paints on a real
// X server.
//
//   wn7330-scan-bench [--runs N] [--networks N]
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>
#include <cstdio>

#include "answers/module_answers.h"
#include "answers_view/answer_views.h"
#include "answers_view/scan_window.h"
#include "platform/code_page.h"
#include "window_fixture.h"

using namespace wn;

namespace {

QByteArray scanAnswer(int networks)
{
    QByteArray answer = "AT+CWLAP\r\r\n";
    const QString names[] = {QStringLiteral("办公室网络"), QStringLiteral("咖啡馆免费WiFi"),
                             QStringLiteral("实验室-2.4G"), QStringLiteral("Guest"), QStringLiteral("张工的手机热点")};
    for (int i = 0; i < networks; ++i) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "02:%02x:%02x:%02x:%02x:%02x", (i >> 24) & 255, (i >> 16) & 255, (i >> 8) & 255,
                      i & 255, (i * 7) & 255);
        answer += "+CWLAP:(" + QByteArray::number(i % 5) + ",\"" + encodeText(names[i % 5] + QString::number(i)) + "\","
            + QByteArray::number(-30 - (i * 37) % 65) + ",\"" + mac + "\"," + QByteArray::number(1 + i % 13) + ")\r\n";
    }
    return answer + "\r\nOK\r\n";
}

struct Figures {
    double median, worst;
};

Figures figures(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 20, networks = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(1, atoi(argv[i + 1]));
        else if (qstrcmp(argv[i], "--networks") == 0)
            networks = std::max(1, atoi(argv[i + 1]));
    }
    const QByteArray answer = scanAnswer(networks);

    QList<double> parse;
    for (int r = 0; r < runs; ++r) {
        ModuleAnswers a;
        QElapsedTimer t;
        t.start();
        a.take(answer, 0);
        parse.append(t.nsecsElapsed() / 1e6);
        if (a.networks().size() != networks) {
            std::fprintf(stderr, "parsed %lld networks of %d\n", qlonglong(a.networks().size()), networks);
            return 1;
        }
    }

    test::WindowFixture f;
    f.make();
    f.openPort();
    auto* views = f.window->findChild<AnswerViews*>();
    ScanWindow* sw = views->scanWindow();
    sw->resize(1200, 900);
    QApplication::processEvents();
    QList<double> shown;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        f.port.receive(answer);
        sw->grab();  // lays out and paints the table, the chart and the plot
        shown.append(t.nsecsElapsed() / 1e6);
        if (sw->table()->model()->rowCount() != networks) {
            std::fprintf(stderr, "shown %d networks of %d\n", sw->table()->model()->rowCount(), networks);
            return 1;
        }
        QApplication::processEvents();
    }
    const Figures p = figures(parse), s = figures(shown);
    std::printf("%d networks, %d rounds, %lld bytes\n", networks, runs, qlonglong(answer.size()));
    std::printf("parse  median %7.2f ms  worst %7.2f ms\n", p.median, p.worst);
    std::printf("shown  median %7.2f ms  worst %7.2f ms  (target 100 ms)\n", s.median, s.worst);
    return 0;
}
