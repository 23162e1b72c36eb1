// Draws the network loop for the README (docs/network.png): the real window working the
// simulated module, the serial page above and the network page below, the module's link going
// to the window's own network page over loopback. Run under a display by
// tools/network_screenshot.sh:  wn7330-network-screenshot <picture.png>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <cstdio>

#include "cli/simulated_port.h"
#include "form/names.h"
#include "network/net_session.h"
#include "views/network_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// Listening on loopback port 0 lets the system pick an unused port; the probe closes when it goes
// out of scope, so the number is free again to hand to both pages below.
quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

template <class T> T* get(MainWindow& window, wn::form::Name<T> name)
{
    return window.form().get(name);
}

// Returns 1 so that main can return the result directly as its exit status.
int fail(const char* what)
{
    std::fprintf(stderr, "network_screenshot: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QApplication has already taken any Qt options out of argv, so only the picture path is
    // counted here.
    if (argc != 2)
        return fail("usage: wn7330-network-screenshot <picture.png>");
    applyDefaultFont();
    const QString out = QString::fromLocal8Bit(argv[1]);

    SimulatedPort sim;
    QString error;
    if (!sim.start(&error))
        return fail(qPrintable(error));
    FakePortEnumerator none;
    // The simulated module's record is added on top of an empty enumerator, so the window lists
    // just the simulated port.
    ExtraPortEnumerator withSim(none, sim.record());
    RealPortWindow rw(QList<DeviceRecord>{}, &withSim);
    MainWindow& window = *rw.window;
    auto click = [&](form::Name<QAbstractButton> name) { get<QAbstractButton>(window, name)->click(); };
    auto set = [&](form::Name<QLineEdit> name, const QString& text) { get(window, name)->setText(text); };
    auto serialShows = [&](const QString& text) {
        // Polls the serial page's receive log for up to 5000 ms and returns false if the text
        // never appears.
        return QTest::qWaitFor([&] { return window.receiveLog()->text().contains(text); }, 5000);
    };
    window.networkView()->setEnabled(true);
    // The check below relies on this click having opened the simulated module's port.
    click(ui::Command1);
    if (!rw.port.isOpen())
        return fail("the simulated module's port did not open");

    // The same port number goes to the fields on both sides so that the module's link ends at the
    // window's own network page.
    const QString port = QString::number(freeTcpPort());
    set(ui::Text16, QStringLiteral("127.0.0.1"));
    set(ui::Text17, port);
    click(ui::Command10);
    set(ui::Text8, QStringLiteral("127.0.0.1"));
    set(ui::Text9, port);
    click(ui::Command16);
    // Both checks must pass: the serial page shows the module's connect reply, and the network
    // session holds exactly one peer within 3000 ms.
    if (!serialShows(QStringLiteral("CONNECT\n\nOK\n"))
        || !QTest::qWaitFor([&] { return window.networkView()->session()->peers().size() == 1; }, 3000))
        return fail("the module's link did not reach the network page");
    get(window, ui::Text23)->setPlainText(QStringLiteral("你好，这是模块发来的数据"));
    click(ui::Command86);
    if (!QTest::qWaitFor(
            [&] { return window.networkView()->receiveLog()->text().contains(QStringLiteral("模块发来的数据")); },
            5000))
        return fail("the module's data did not arrive");
    get(window, ui::NetCrLf)->setChecked(true);
    get(window, ui::NetSendBox)->setPlainText(QStringLiteral("电脑回复：收到 OK"));
    click(ui::NetSend);
    if (!serialShows(QStringLiteral("收到 OK")))
        return fail("the reply did not reach the module");
    get(window, ui::Text23)->setPlainText(QStringLiteral("你好，这是模块发来的数据"));
    // Gives the window time to repaint before the grabs.
    QTest::qWait(400);

    auto* tabs = get(window, ui::SSTab2);
    // Each tab switch is followed by a 300 ms wait so the grab shows the newly shown page.
    tabs->setCurrentIndex(0);
    QTest::qWait(300);
    const QImage serial = window.grab().toImage();
    tabs->setCurrentIndex(1);
    QTest::qWait(300);
    const QImage network = window.grab().toImage();
    // The height stacks both grabs with an 8-pixel white gap, so two 600-pixel grabs give 1208;
    // the width is taken from the serial grab.
    QImage both(serial.width(), serial.height() + network.height() + 8, QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter p(&both);
    p.drawImage(0, 0, serial);
    p.drawImage(0, serial.height() + 8, network);
    // Ends painting before the image is saved.
    p.end();
    if (!both.save(out))
        return fail("cannot write the picture");
    return 0;
}
