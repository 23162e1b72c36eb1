// Makes the user guide's pictures of the window from the current build, and beside each a list
// of what it shows (NAME.json: every visible control's objectName and caption, and the frames,
// tab pages and windows whose contents it shows). tests/test_guide.cpp checks the guide's pages
// against those lists, so a page that names a control its picture lacks fails the suite.
// Run under a display by tools/guide_pictures.sh:
//   wn7330-guide-pictures <guide pictures folder> <README pictures folder>
// The window is the real one on the simulated module (a real serial line), with the program's
// skin and real message boxes; the pictures are drawn from the widgets themselves, so no window
// manager or pointer is involved.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "answers_view/answer_views.h"
#include "answers_view/links_window.h"
#include "answers_view/scan_window.h"
#include "cli/simulated_port.h"
#include "form/names.h"
#include "network/net_session.h"
#include "network/network_option.h"
#include "platform/dialogs.h"
#include "platform/translations.h"
#include "views/answer_times_window.h"
#include "views/network_view.h"
#include "views/script_tools.h"
#include "views/script_window.h"
#include "views/session_view.h"
#include "views/timeline_window.h"
#include "views/topmost_view.h"
#include "widgets/caption.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "guide_pictures: %s\n", qPrintable(what));
    std::exit(1);
}

// What one picture shows, as the guide's test reads it.
struct Shown {
    QJsonArray controls;  // {"name", "caption"}
    QJsonArray containers;  // objectNames of the frames, pages and windows shown whole

    void add(const QString& name, const QString& caption)
    {
        if (name.isEmpty() && caption.isEmpty())
            return;
        controls.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("caption"), caption}});
    }

    // Every control visible in `top` (a window, a box, a menu).
    void addVisible(QWidget* top)
    {
        containers.append(top->objectName());
        add(top->objectName(), top->windowTitle());
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            const QString caption = wn::captionOf(w);
            if (auto* bar = qobject_cast<QTabBar*>(w)) {
                for (int i = 0; i < bar->count(); ++i)
                    add(QString(), bar->tabText(i));
            }
            if (qobject_cast<QGroupBox*>(w) || w->property("wnTabPage").toBool())
                containers.append(w->objectName());
            add(w->objectName(), caption);
        }
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            for (QAction* a : menu->actions())
                if (a->isVisible() && !a->isSeparator())
                    add(a->objectName(), a->text().remove(QLatin1Char('&')));
        }
    }

    void write(const QString& picture) const
    {
        QSaveFile f(picture.chopped(4) + QStringLiteral(".json"));
        const QJsonObject o{{QStringLiteral("picture"), QFileInfo(picture).fileName()},
                            {QStringLiteral("made"), QStringLiteral("tools/guide_pictures.sh")},
                            {QStringLiteral("containers"), containers},
                            {QStringLiteral("controls"), controls}};
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0 || !f.commit())
            fail(QStringLiteral("cannot write the list beside ") + picture);
    }
};

void save(const QImage& image, const QString& path, const Shown& shown)
{
    if (!image.save(path))
        fail(QStringLiteral("cannot write ") + path);
    shown.write(path);
    std::printf("wrote %s\n", qPrintable(path));
}

// The window with a menu or a box drawn over it where the screen shows it.
QImage withOver(QWidget& window, QWidget& over)
{
    QImage image = window.grab().toImage();
    QPainter p(&image);
    p.drawImage(window.mapFromGlobal(over.mapToGlobal(QPoint(0, 0))), over.grab().toImage());
    return image;
}

class Pictures {
public:
    Pictures(const QString& guideDir, const QString& readmeDir) : guide_(guideDir), readme_(readmeDir) {}

    void run();

private:
    template <class T> T* get(form::Name<T> name) const
    {
        T* w = window().form().get(name);
        if (!w)
            fail(QStringLiteral("no control ") + QString::fromLatin1(name.text));
        return w;
    }
    MainWindow& window() const { return *window_; }
    void click(form::Name<QAbstractButton> name) { get(name)->click(); }
    void type(form::Name<QLineEdit> name, const QString& text) { get(name)->setText(text); }
    void tab(form::Name<QTabWidget> tabs, const QString& caption)
    {
        auto* t = get(tabs);
        for (int i = 0; i < t->count(); ++i)
            if (t->tabText(i) == caption) {
                t->setCurrentIndex(i);
                QTest::qWait(200);
                return;
            }
        fail(QStringLiteral("no tab ") + caption);
    }
    void waitFor(const QString& text, int ms = 8000)
    {
        if (!QTest::qWaitFor([&] { return window().receiveLog()->text().contains(text); }, ms))
            fail(QStringLiteral("the module did not answer \"%1\"; the log holds:\n%2")
                     .arg(text, window().receiveLog()->text()));
    }
    void clearLogs()
    {
        click(ui::Command84);
        click(ui::Command83);
    }
    void shoot(const QString& name)
    {
        QTest::qWait(400);
        Shown shown;
        shown.addVisible(&window());
        save(window().grab().toImage(), guide_.filePath(name + QStringLiteral(".png")), shown);
    }

    void openError();
    void firstStart();
    void commands();
    void wifi();
    void sending();
    void tools();
    void scripts();
    void recording();
    void network();
    void answers();
    void timeline();
    void answerTimes();

    QDir guide_, readme_;
    SimulatedPort sim_;
    FakePortEnumerator none_;
    std::unique_ptr<ExtraPortEnumerator> ports_;
    QtSerialPort port_;
    QtDialogs dialogs_;
    RecordingUrlOpener urls_;
    QtPictureLoader pictures_;
    FakeFileDialogs files_;
    MemoryNetworkOption network_;
    std::unique_ptr<MainWindow> window_;
    QTcpServer listener_;  // the far end of the module's TCP link
    QList<QTcpSocket*> accepted_;
};

void Pictures::run()
{
    QString error;
    if (!sim_.start(&error))
        fail(error);
    ports_ = std::make_unique<ExtraPortEnumerator>(none_, sim_.record());
    Services s{&port_, ports_.get(), &dialogs_, &urls_, &pictures_, QCoreApplication::applicationDirPath()};
    s.files = &files_;
    s.networkOption = &network_;
    window_ = std::make_unique<MainWindow>(s);
    dialogs_.setParent(window_.get());
    window_->move(40, 30);
    window_->startUp();
    if (!window_->skinApplied())
        fail(QStringLiteral("the skin (1.she) is not beside the program"));
    // Kept above nothing: the pictures are drawn from the widgets.
    window_->topmost()->action()->setChecked(false);
    QTest::qWait(800);
    if (!listener_.listen(QHostAddress::LocalHost, 0))
        fail(QStringLiteral("no port to listen on"));
    QObject::connect(&listener_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* c = listener_.nextPendingConnection()) {
            QObject::connect(c, &QTcpSocket::readyRead, c, [c] { c->readAll(); });
            accepted_ << c;
        }
    });

    openError();
    firstStart();
    commands();
    wifi();
    sending();
    tools();
    scripts();
    recording();
    network();
    answers();
    timeline();
    answerTimes();
}

// The open-error box for a device that is not there (a typed path).
void Pictures::openError()
{
    auto* box = get<QComboBox>(ui::Combo1);
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("/dev/ttyUSB9"));
    bool shot = false;
    QTimer poll;
    poll.setInterval(200);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!message || shot)
            return;
        shot = true;
        QTest::qWait(500);
        Shown shown;
        shown.addVisible(&window());
        shown.addVisible(message);
        save(withOver(window(), *message), guide_.filePath(QStringLiteral("open-error.png")), shown);
        message->accept();
    });
    poll.start();
    click(ui::Command1);
    if (!QTest::qWaitFor([&] { return shot; }, 8000))
        fail(QStringLiteral("the open-error box did not come"));
}

// The simulated module is the last entry of the port list; opened.
void Pictures::firstStart()
{
    auto* ports = get<QComboBox>(ui::Combo1);
    ports->setCurrentIndex(ports->count() - 1);
    click(ui::Command1);
    if (!port_.isOpen())
        fail(QStringLiteral("the simulated module's port did not open"));
    shoot(QStringLiteral("first-start"));
}

// The common commands and their answers.
void Pictures::commands()
{
    tab(ui::SSTab1, QStringLiteral("常用命令"));
    click(ui::Command44);  // 测试AT
    waitFor(QStringLiteral("OK"));
    click(ui::Command46);  // 版本信息
    waitFor(QStringLiteral("AT+GMR"));
    QTest::qWait(500);
    click(ui::Command47);  // 扫描WIFI
    waitFor(QStringLiteral("+CWLAP:"));
    QTest::qWait(1200);
    click(ui::Command49);  // 设置单链接
    waitFor(QStringLiteral("AT+CIPMUX=0"));
    shoot(QStringLiteral("commands"));
}

// Joining the network: station mode, scan, join with the design values ("WN7330").
void Pictures::wifi()
{
    clearLogs();
    tab(ui::SSTab1, QStringLiteral("WIFI设置"));
    click(ui::Command4);  // 设置 (Station模式)
    waitFor(QStringLiteral("OK"));
    tab(ui::SSTab1, QStringLiteral("常用命令"));
    click(ui::Command47);
    waitFor(QStringLiteral("+CWLAP:"));
    QTest::qWait(1200);
    tab(ui::SSTab1, QStringLiteral("WIFI设置"));
    click(ui::Command21);  // 连接WIFI
    waitFor(QStringLiteral("WIFI GOT IP"), 15000);
    QTest::qWait(1500);
    shoot(QStringLiteral("wifi"));
}

// AT发送 over a TCP link to a listener on this computer.
void Pictures::sending()
{
    clearLogs();
    tab(ui::SSTab1, QStringLiteral("网络应用"));
    type(ui::Text8, QStringLiteral("127.0.0.1"));
    type(ui::Text9, QString::number(listener_.serverPort()));
    click(ui::Command16);  // 连接
    waitFor(QStringLiteral("CONNECT"));
    QTest::qWait(800);
    get<QPlainTextEdit>(ui::Text23)->setPlainText(QStringLiteral("Hello WN7330"));
    click(ui::Command86);  // AT发送
    waitFor(QStringLiteral("SEND OK"));
    shoot(QStringLiteral("sending"));
}

// The receive log's context menu.
void Pictures::tools()
{
    QMenu* menu = window().session()->contextMenu(ui::Text25);
    if (!menu)
        fail(QStringLiteral("no receive log menu"));
    QWidget* log = get(ui::Text25);
    menu->popup(log->mapToGlobal(QPoint(20, 95)));
    QTest::qWait(600);
    Shown shown;
    shown.addVisible(&window());
    shown.addVisible(menu);
    save(withOver(window(), *menu), guide_.filePath(QStringLiteral("tools.png")), shown);
    menu->hide();
}

// The script window running the example station_join.at, the password given in the values
// field (so it shows masked).
void Pictures::scripts()
{
    auto* tools = window().findChild<ScriptTools*>(QStringLiteral("ScriptTools"));
    if (!tools)
        fail(QStringLiteral("no script tools"));
    ScriptWindow* sw = tools->scriptWindow();
    sw->move(60, 40);
    auto* editor = sw->findChild<QPlainTextEdit*>(QStringLiteral("scriptEditor"));
    auto* values = sw->findChild<QLineEdit*>(QStringLiteral("scriptValues"));
    if (!editor || !values)
        fail(QStringLiteral("the script window lacks its editor"));
    editor->setPlainText(QStringLiteral("# Station join: become a station, join the network, read the address.\n"
                                        "set SSID=WN7330\n"
                                        "AT+RST                  expect \"ready\" timeout 5s\n"
                                        "wait 200ms\n"
                                        "AT+CWMODE=1\n"
                                        "AT+CWJAP=\"${SSID}\",\"${PASS}\"   expect \"WIFI GOT IP\" timeout 20s\n"
                                        "expect \"OK\"\n"
                                        "AT+CIFSR                expect /STAIP,\"\\d+\\.\\d+\\.\\d+\\.\\d+\"/\n"));
    values->setText(QStringLiteral("PASS=5820417396"));
    if (!sw->run())
        fail(QStringLiteral("the script did not start"));
    if (!QTest::qWaitFor([&] { return !sw->running(); }, 30000))
        fail(QStringLiteral("the script did not end"));
    QTest::qWait(600);
    Shown shown;
    shown.addVisible(sw);
    save(sw->grab().toImage(), guide_.filePath(QStringLiteral("scripts.png")), shown);
    sw->close();
}

// 录制: the script window while a session is recorded (the join by its button, the address),
// and the script the session became.
void Pictures::recording()
{
    ScriptWindow* sw = window().findChild<ScriptTools*>(QStringLiteral("ScriptTools"))->scriptWindow();
    sw->move(60, 40);
    auto* editor = sw->findChild<QPlainTextEdit*>(QStringLiteral("scriptEditor"));
    auto* record = sw->findChild<QPushButton*>(QStringLiteral("recordScript"));
    if (!editor || !record)
        fail(QStringLiteral("the script window lacks its recording"));
    editor->clear();
    editor->document()->setModified(false);
    clearLogs();
    record->click();
    tab(ui::SSTab1, QStringLiteral("WIFI设置"));
    click(ui::Command21);  // 连接WIFI, the password from its own field
    waitFor(QStringLiteral("WIFI GOT IP"));
    QTest::qWait(300);
    click(ui::Command66);  // 查询模块自身IP
    waitFor(QStringLiteral("STAMAC"));
    QTest::qWait(600);
    Shown during;
    during.addVisible(sw);
    save(sw->grab().toImage(), guide_.filePath(QStringLiteral("recording.png")), during);
    record->click();  // 停止录制
    QTest::qWait(400);
    Shown after;
    after.addVisible(sw);
    save(sw->grab().toImage(), guide_.filePath(QStringLiteral("recorded.png")), after);
    editor->clear();
    editor->document()->setModified(false);
    sw->close();
}

// The network loop for the README and the network page: the serial page working the module
// above, the window's own network page as the module's far end below.
void Pictures::network()
{
    clearLogs();
    window().networkView()->setEnabled(true);
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QString port = QString::number(probe.serverPort());
    probe.close();
    tab(ui::SSTab1, QStringLiteral("网络应用"));
    type(ui::Text16, QStringLiteral("127.0.0.1"));
    type(ui::Text17, port);
    click(ui::Command10);  // 连 接 (the computer's TCP Server)
    type(ui::Text8, QStringLiteral("127.0.0.1"));
    type(ui::Text9, port);
    click(ui::Command16);  // the module's 连接
    if (!QTest::qWaitFor([&] { return window().networkView()->session()->peers().size() == 1; }, 5000))
        fail(QStringLiteral("the module's link did not reach the network page"));
    QTest::qWait(800);
    get<QPlainTextEdit>(ui::Text23)->setPlainText(QStringLiteral("你好，这是模块发来的数据"));
    click(ui::Command86);
    if (!QTest::qWaitFor(
            [&] { return window().networkView()->receiveLog()->text().contains(QStringLiteral("模块发来的数据")); },
            8000))
        fail(QStringLiteral("the module's data did not arrive"));
    get<QCheckBox>(ui::NetCrLf)->setChecked(true);
    get<QPlainTextEdit>(ui::NetSendBox)->setPlainText(QStringLiteral("电脑回复：收到 OK"));
    click(ui::NetSend);
    waitFor(QStringLiteral("收到 OK"));
    get<QPlainTextEdit>(ui::Text23)->setPlainText(QStringLiteral("你好，这是模块发来的数据"));
    QTest::qWait(400);

    auto* tabs = get<QTabWidget>(ui::SSTab2);
    Shown shown;
    tabs->setCurrentIndex(0);
    QTest::qWait(300);
    shown.addVisible(&window());
    const QImage serial = window().grab().toImage();
    tabs->setCurrentIndex(1);
    QTest::qWait(300);
    shown.addVisible(&window());
    const QImage net = window().grab().toImage();
    QImage both(serial.width(), serial.height() + net.height() + 8, QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter p(&both);
    p.drawImage(0, 0, serial);
    p.drawImage(0, serial.height() + 8, net);
    p.end();
    save(both, readme_.filePath(QStringLiteral("network.png")), shown);
}

// The scan window over three scans with the joined network marked, and the link table with the
// TCP link of the network step.
void Pictures::answers()
{
    auto* views = window().findChild<AnswerViews*>(QStringLiteral("AnswerViews"));
    if (!views)
        fail(QStringLiteral("no answer views"));
    const auto press = [](QWidget* w, const char* name, int waitMs) {
        auto* b = w->findChild<QAbstractButton*>(QLatin1String(name));
        if (!b)
            fail(QStringLiteral("no button ") + QLatin1String(name));
        b->click();
        QTest::qWait(waitMs);
    };
    ScanWindow* scan = views->scanWindow();
    scan->move(60, 40);
    press(scan, "joinedQuery", 1000);
    for (int i = 0; i < 3; ++i)
        press(scan, "scanButton", 2500);
    Shown scanShown;
    scanShown.addVisible(scan);
    save(scan->grab().toImage(), guide_.filePath(QStringLiteral("scan.png")), scanShown);
    scan->close();

    LinksWindow* links = views->linksWindow();
    links->move(60, 40);
    press(links, "linksQuery", 1200);
    Shown linksShown;
    linksShown.addVisible(links);
    save(links->grab().toImage(), guide_.filePath(QStringLiteral("links.png")), linksShown);
    links->close();
}

// The "命令耗时" window after a few rounds of commands (one of them refused), each answer's time
// also written beside its final line in the receive log.
void Pictures::answerTimes()
{
    auto* view = window().findChild<AnswerTimesView*>(QStringLiteral("AnswerTimesView"));
    if (!view)
        fail(QStringLiteral("no answer times view"));
    view->times().clearTable();
    view->logOption()->setChecked(true);
    clearLogs();
    const QStringList commands = {QStringLiteral("AT"),           QStringLiteral("AT+GMR"),
                                  QStringLiteral("AT+CWMODE?"),   QStringLiteral("AT+CIFSR"),
                                  QStringLiteral("AT+CIPSTATUS"), QStringLiteral("AT+FOOBAR")};
    const quint64 before = view->times().decidedCount();
    for (int round = 0; round < 3; ++round) {
        for (const QString& c : commands) {
            const quint64 was = view->times().decidedCount();
            window().console().SendCommandLine(c);
            if (!QTest::qWaitFor([&] { return view->times().decidedCount() > was; }, 8000))
                fail(QStringLiteral("no answer to ") + c);
            QTest::qWait(120);
        }
    }
    if (view->times().decidedCount() - before != quint64(3 * commands.size()))
        fail(QStringLiteral("an answer went missing"));
    // The receive log with each final line's time beside it, at its end.
    tab(ui::SSTab2, QStringLiteral("串口数据窗口"));
    QWidget* log = window().receiveLog()->edit()->parentWidget();
    QTest::qWait(400);
    Shown logShown;
    logShown.addVisible(log);
    save(log->grab().toImage(), guide_.filePath(QStringLiteral("answer-times-log.png")), logShown);
    AnswerTimesWindow* w = view->window();
    w->move(60, 40);
    QTest::qWait(400);
    Shown shown;
    shown.addVisible(w);
    save(w->grab().toImage(), guide_.filePath(QStringLiteral("answer-times.png")), shown);
    w->close();
    view->logOption()->setChecked(false);
}

}  // namespace

// The timeline over an exchange each way on the network step's link.
void Pictures::timeline()
{
    auto* view = window().findChild<TimelineView*>(QStringLiteral("TimelineView"));
    if (!view)
        fail(QStringLiteral("no timeline view"));
    TimelineWindow* t = view->timelineWindow();
    t->move(60, 40);
    QTest::qWait(300);
    get<QPlainTextEdit>(ui::Text23)->setPlainText(QStringLiteral("你好，这是模块发来的数据"));
    click(ui::Command86);  // AT发送
    QTest::qWait(1500);
    get<QPlainTextEdit>(ui::NetSendBox)->setPlainText(QStringLiteral("电脑回复：收到 OK"));
    click(ui::NetSend);
    QTest::qWait(1500);
    Shown shown;
    shown.addVisible(t);
    save(t->grab().toImage(), guide_.filePath(QStringLiteral("timeline.png")), shown);
    t->close();
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3)
        fail(QStringLiteral("usage: wn7330-guide-pictures <guide pictures folder> <README pictures folder>"));
    // Chinese as the program is: Qt's own texts (the box's 确定, the menus' 复制) and formats.
    installChineseQtTexts(app);
    installMissingQtTexts(app);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    applyDefaultFont();
    Pictures pictures(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    pictures.run();
    return 0;
}
