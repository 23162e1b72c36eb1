// The views of the module's answers on screen: the scan window against the simulated module
// (table, channel chart and signal plot checked in the grabbed pixels), the link table, and the
// receive log's tooltips.
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolTip>

#include "answers/scan_answer.h"
#include "answers_view/links_window.h"
#include "answers_view/scan_window.h"
#include "answers_view/signal_charts.h"
#include "cli/simulated_port.h"
#include "pty_pair.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

QAction* menuEntry(MainWindow& w, const char* name)
{
    // The command pages' menu takes the entries of this menu.
    auto* more = w.findChild<QMenu*>(QStringLiteral("SSTab1/more"));
    return more ? more->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

// Bottom-up from `from`, the first pixel row of the column x that is no longer `colour`.
int colourTop(const QImage& img, int x, int from, QColor colour)
{
    int y = from;
    while (y > 0 && img.pixelColor(x, y - 1).rgb() == colour.rgb())
        --y;
    return y;
}

struct Expected {
    const char* name;
    const char* encryption;
    int nominalRssi;
    int channel;
};

// The simulated module's neighbours (each scan varies the signal by up to 3 dBm).
const Expected kNetworks[] = {
    {"WN7330", "WPA2-PSK", -48, 6},
    {"办公室网络", "WPA/WPA2-PSK", -61, 1},
    {"Guest", "开放（无密码）", -72, 11},
    {"HomeNet_5F", "WPA2-PSK", -83, 3},
    {"Printer-Direct", "WPA-PSK", -89, 9},
    {"咖啡馆免费WiFi", "开放（无密码）", -67, 6},
    {"实验室-2.4G", "WPA2-PSK", -55, 11},
    {"张工的手机热点", "WPA/WPA2-PSK", -77, 13},
    {"Cafe \"Corner\", 2F", "WPA-PSK", -93, 4},
};

}  // namespace

TEST(ScanWindowOnScreen, SimulatedNeighboursInTableChartAndPlot)
{
    WN_SKIP_WITHOUT_PTYS();
    SimulatedPort sim;
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();
    FakePortEnumerator none;
    ExtraPortEnumerator withSim(none, sim.record());
    RealPortWindow rw({}, &withSim);
    MainWindow& w = *rw.window;
    auto& form = w.form();
    auto log = [&] { return w.receiveLog()->text(); };
    form.get<QAbstractButton>(ui::Command1)->click();
    ASSERT_TRUE(rw.port.isOpen());

    // Closed, the window does not exist; the command pages' menu opens it.
    EXPECT_EQ(w.findChild<ScanWindow*>(), nullptr);
    QAction* open = menuEntry(w, "OpenScanWindow");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "网络扫描…");
    open->trigger();
    auto* sw = w.findChild<ScanWindow*>();
    ASSERT_NE(sw, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sw));
    int scans = 0;
    QObject::connect(&sw->answers(), &ModuleAnswers::scanned, [&] { ++scans; });

    // Join the home network from the form, then ask which one is joined, then scan.
    form.get<QAbstractButton>(ui::Command21)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains("WIFI GOT IP"); }, 10000)) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().endsWith("OK\n"); }, 5000));
    sw->findChild<QAbstractButton*>("joinedQuery")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sw->answers().joined() == "WN7330"; }, 5000)) << log().toStdString();
    sw->findChild<QAbstractButton*>("scanButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scans == 1; }, 5000)) << log().toStdString();
    EXPECT_TRUE(w.sendLog()->text().contains("AT+CWLAP\n"));

    // The table as shown: every network once, strongest on top, the joined one marked.
    QTableView* table = sw->table();
    const int n = int(std::size(kNetworks));
    ASSERT_EQ(table->model()->rowCount(), n);
    QCoreApplication::processEvents();
    const QImage rows = table->viewport()->grab().toImage();
    QStringList seen;
    int lastRssi = 0;
    for (int r = 0; r < n; ++r) {
        const QRect rect = table->visualRect(table->model()->index(r, ScanModel::Name));
        ASSERT_TRUE(table->viewport()->rect().contains(rect.center())) << "row " << r << " is off screen";
        // What is at that place of the screen, and that something is drawn there.
        const QModelIndex at = table->indexAt(rect.center());
        ASSERT_EQ(at.row(), r);
        auto cell = [&](int column) { return at.siblingAtColumn(column).data().toString(); };
        const int rssi = cell(ScanModel::Signal).toInt();
        if (r > 0) {
            EXPECT_LE(rssi, lastRssi) << "row " << r;
        }
        lastRssi = rssi;
        const auto* e = std::find_if(std::begin(kNetworks), std::end(kNetworks), [&](const Expected& x) {
            return cell(ScanModel::Name) == QString::fromUtf8(x.name);
        });
        ASSERT_NE(e, std::end(kNetworks)) << cell(ScanModel::Name).toStdString();
        seen.append(cell(ScanModel::Name));
        EXPECT_EQ(cell(ScanModel::Encryption), QString::fromUtf8(e->encryption)) << e->name;
        EXPECT_NEAR(rssi, e->nominalRssi, 3) << e->name;
        EXPECT_EQ(cell(ScanModel::Channel).toInt(), e->channel) << e->name;
        EXPECT_EQ(cell(ScanModel::Bars), signalBarsText(rssi)) << e->name;
        EXPECT_EQ(cell(ScanModel::Joined).isEmpty(), QByteArrayView(e->name) != "WN7330") << e->name;
        int ink = 0;
        for (int x = rect.left(); x <= rect.right(); ++x)
            ink += rows.pixelColor(x, rect.center().y()).lightness() < 128;
        EXPECT_GT(ink, 0) << e->name << ": no text drawn in its row";
    }
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), n);

    // Sorting by channel by a click on its header.
    const QPoint header = table->horizontalHeader()->rect().topLeft()
        + QPoint(table->horizontalHeader()->sectionViewportPosition(ScanModel::Channel) + 10, 5);
    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {}, header);
    int lastChannel = 0;
    for (int r = 0; r < n; ++r) {
        const int channel = table->model()->index(r, ScanModel::Channel).data().toInt();
        EXPECT_GE(channel, lastChannel);
        lastChannel = channel;
    }

    // The channel chart: one bar per network at its channel, its height on screen following the
    // RSSI (proportional to the distance from the -100 dBm floor), channel 1 leftmost.
    ChannelChart* chart = sw->chart();
    const QImage pic = chart->grab().toImage();
    ASSERT_EQ(chart->networks().size(), n);
    double scale = 0;
    QList<std::pair<int, double>> xs;  // channel, bar centre
    for (int i = 0; i < n; ++i) {
        const ScanEntry& e = chart->networks()[i];
        const QRectF bar = chart->barRect(i);
        ASSERT_FALSE(bar.isEmpty()) << e.name.toStdString();
        const int x = int(bar.center().x());
        const int bottom = int(bar.bottom()) - 3;  // above the frame
        const QColor colour = networkColour(e.mac);
        ASSERT_EQ(pic.pixelColor(x, bottom).rgb(), colour.rgb()) << e.name.toStdString();
        const int top = colourTop(pic, x, bottom, colour);
        const double height = bar.bottom() - top;
        EXPECT_NEAR(top, bar.top(), 2.5) << e.name.toStdString();
        if (scale == 0)
            scale = height / (e.rssi - kFloorDbm);
        EXPECT_NEAR(height, scale * (e.rssi - kFloorDbm), 3) << e.name.toStdString();
        xs.append({e.channel, bar.center().x()});
    }
    std::sort(xs.begin(), xs.end(), [](auto a, auto b) { return a.second < b.second; });
    for (int i = 1; i < xs.size(); ++i)
        EXPECT_LE(xs[i - 1].first, xs[i].first);

    // Two more scans; the plot follows the joined network, then one chosen by the user.
    for (int k = 2; k <= 3; ++k) {
        sw->findChild<QAbstractButton*>("scanButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return scans == k; }, 5000)) << log().toStdString();
    }
    SignalPlot* plot = sw->plot();
    EXPECT_EQ(plot->mac(), "02:4e:37:33:30:01");
    auto* choice = sw->findChild<QComboBox*>("plotNetwork");
    const int lab = choice->findData(QStringLiteral("0a:1b:2c:3d:4e:62"));
    ASSERT_GT(lab, 0);
    choice->setCurrentIndex(lab);
    ASSERT_EQ(plot->points().size(), 3);
    const QImage line = plot->grab().toImage();
    const QColor colour = networkColour(QStringLiteral("0a:1b:2c:3d:4e:62"));
    for (int i = 0; i < 3; ++i) {
        const QPoint p = plot->pointAt(i).toPoint();
        EXPECT_EQ(line.pixelColor(p).rgb(), colour.rgb()) << "point " << i;
        if (i > 0) {
            EXPECT_GT(p.x(), plot->pointAt(i - 1).x());
            // Stronger is higher.
            const int dr = plot->points()[i].rssi - plot->points()[i - 1].rssi;
            EXPECT_EQ(dr > 0, p.y() < plot->pointAt(i - 1).y() - 0.5) << "point " << i;
        }
        EXPECT_NEAR(plot->points()[i].rssi, -55, 3);
    }

    // Exports: the picture as drawn and the readings.
    QTemporaryDir dir;
    rw.files.answer = dir.filePath("plot.png");
    sw->findChild<QAbstractButton*>("exportPng")->click();
    EXPECT_EQ(QImage(rw.files.answer).size(), plot->size() * plot->devicePixelRatio());
    rw.files.answer = dir.filePath("plot.csv");
    sw->findChild<QAbstractButton*>("exportCsv")->click();
    QFile csv(rw.files.answer);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList csvRows = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(csvRows.size(), 4);
    EXPECT_TRUE(csvRows[3].contains(QStringLiteral(",实验室-2.4G,0a:1b:2c:3d:4e:62,"))) << csvRows[3].toStdString();

    // 加入 fills the name on the WIFI设置 page and sends nothing, the password untouched.
    const QString sent = w.sendLog()->text();
    form.get<QLineEdit>(ui::Text11)->setText("secret-kept");
    for (int r = 0; r < n; ++r) {
        if (table->model()->index(r, ScanModel::Name).data().toString() == QStringLiteral("咖啡馆免费WiFi"))
            table->setCurrentIndex(table->model()->index(r, ScanModel::Name));
    }
    sw->findChild<QAbstractButton*>("joinButton")->click();
    EXPECT_EQ(form.get<QLineEdit>(ui::Text10)->text(), QStringLiteral("咖啡馆免费WiFi"));
    EXPECT_EQ(form.get<QLineEdit>(ui::Text11)->text(), "secret-kept");
    auto* tabs = form.get<QTabWidget>(ui::SSTab1);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "WIFI设置");
    QTest::qWait(200);
    EXPECT_EQ(w.sendLog()->text(), sent);

    // Closed, it reads nothing: a scan sent from the form leaves its table as it was.
    sw->close();
    const qint64 last = sw->answers().scannedAtMs();
    form.get<QAbstractButton>(ui::Command47)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().count(QStringLiteral("张工的手机热点")) == 4; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(scans, 3);
    EXPECT_EQ(sw->answers().scannedAtMs(), last);
    EXPECT_TRUE(rw.dialogs.boxes.isEmpty());
}

TEST(LinksWindowOnScreen, LinksFromAnswersWithBytesEachWay)
{
    WindowFixture f;
    f.make();
    f.openPort();
    QAction* open = menuEntry(*f.window, "OpenLinksWindow");
    ASSERT_NE(open, nullptr);
    open->trigger();
    auto* lw = f.window->findChild<LinksWindow*>();
    ASSERT_NE(lw, nullptr);
    f.port.receive("AT+CIPSTART=0,\"TCP\",\"192.168.4.2\",8080\r\n0,CONNECT\r\n\r\nOK\r\n");
    f.port.receive("AT+CIPSTART=1,\"UDP\",\"192.168.4.3\",5000,6000\r\n1,CONNECT\r\n\r\nOK\r\n");
    f.port.receive("\r\n+IPD,0,5:hello\r\nAT+CIPSEND=1,3\r\n\r\nOK\r\n> \r\nRecv 3 bytes\r\n\r\nSEND OK\r\n");
    QTableWidget* t = lw->table();
    ASSERT_EQ(t->rowCount(), 2);
    auto cell = [&](int r, int c) { return t->item(r, c) ? t->item(r, c)->text() : QString(); };
    EXPECT_EQ(cell(0, 1), "TCP");
    EXPECT_EQ(cell(0, 2), "192.168.4.2:8080");
    EXPECT_EQ(cell(0, 5), "5");
    EXPECT_EQ(cell(1, 3), "6000");
    EXPECT_EQ(cell(1, 6), "3");
    f.port.receive("0,CLOSED\r\n");
    ASSERT_EQ(t->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "1");
    // 刷新 sends the status query through the console like any button.
    lw->findChild<QAbstractButton*>("linksQuery")->click();
    EXPECT_TRUE(f.sendLog().contains("AT+CIPSTATUS\n")) << f.sendLog().toStdString();
}

TEST(AnswerTips, ErrorAndStatusLinesExplainedOnHover)
{
    WindowFixture f;
    f.make();
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    f.openPort();
    f.port.receive("AT+CWJAP=\"x\",\"y\"\r\n+CWJAP:2\r\n\r\nFAIL\r\nAT\r\nbusy p...\r\nplain text\r\n");
    f.window->receiveLog()->flush();
    auto* log = f.w<QPlainTextEdit>(ui::Text25);
    QCoreApplication::processEvents();
    auto tipOver = [&](const QString& line) {
        QTextCursor c = log->document()->find(line);
        if (c.isNull())
            return QStringLiteral("(not in the log)");
        c.setPosition(c.selectionStart() + 1);
        const QPoint pos = log->cursorRect(c).center();
        QHelpEvent e(QEvent::ToolTip, pos, log->viewport()->mapToGlobal(pos));
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000))
            return QStringLiteral("(the last tip stays)");
        QCoreApplication::sendEvent(log->viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(tipOver("+CWJAP:2").contains(QStringLiteral("密码错误"))) << tipOver("+CWJAP:2").toStdString();
    EXPECT_TRUE(tipOver("busy p...").contains(QStringLiteral("正在处理上一条指令")));
    EXPECT_TRUE(tipOver("FAIL").contains(QStringLiteral("+CWJAP")));
    EXPECT_EQ(tipOver("plain text"), QString());
}
