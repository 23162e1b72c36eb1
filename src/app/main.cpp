#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "app/display_guard.h"
#include "app/main_window.h"
#include "cli/script_cli.h"
#include "cli/simulated_port.h"
#include "form/names.h"
#include "platform/display_choice.h"
#include "platform/file_dialogs.h"
#include "platform/instance_slot.h"
#include "platform/large_blocks.h"
#include "platform/port_watcher.h"
#include "platform/quit_signals.h"
#include "platform/scale_fit.h"
#include "platform/translations.h"
#include "remote/any_port.h"
#include "remote/remote_port.h"
#include "session/settings.h"
#include "views/script_tools.h"
#include "views/session_view.h"

namespace {

struct Options {
    QCommandLineOption simulate{QStringLiteral("simulate"), QStringLiteral("在端口列表末尾加入模拟模块")};
    QCommandLineOption network{QStringLiteral("network"), QStringLiteral("启用网络功能（记住到下次启动）")};
    // For install checks: run start-up, say what was found beside the program, and quit.
    QCommandLineOption report{QStringLiteral("report-startup"), QStringLiteral("启动后报告皮肤与图片并退出")};
    QCommandLineOption reset{QStringLiteral("reset-settings"), QStringLiteral("忘记保存的设置，从初始值开始")};
};

void describe(QCommandLineParser& parser, Options& o)
{
    parser.setApplicationDescription(QStringLiteral("WN7330调试工具"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(o.simulate);
    parser.addOption(o.network);
    o.report.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o.report);
    parser.addOption(o.reset);
    wn::addScriptOptions(parser);
}

void nameApplication()
{
    // Settings live in <config>/wn7330/wn7330-console.conf (the registry on Windows).
    QCoreApplication::setOrganizationName(QStringLiteral("wn7330"));
    QCoreApplication::setApplicationName(QStringLiteral("wn7330-console"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1"));
}

// Starts the program again at the largest scale at which the form fits the screen, when the
// desktop asks for more (the scale is fixed once the application object exists). True when the
// caller should return: a new process takes over.
bool restartedToFit(const std::vector<QByteArray>& args)
{
    if (!qEnvironmentVariableIsEmpty("WN_SCALE_FITTED"))
        return false;  // the one refit already happened
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const double asked = screen->devicePixelRatio();
    const QSize physical = screen->availableGeometry().size() * asked;
    // The window's frame and title bar come on top of the form.
    const QSize logical = wn::MainWindow::clientSize() + QSize(16, 40);
    const double fit = wn::fittingScale(logical, physical, asked);
    if (fit >= asked - 1e-6)
        return false;
    bool ok = false;
    double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    if (!ok || factor <= 0)
        factor = 1.0;
    qputenv("QT_SCALE_FACTOR", QByteArray::number(factor * fit / asked, 'f', 4));
    qputenv("WN_SCALE_FITTED", "1");
    qInfo("the form does not fit the screen at scale %.2f: starting again at %.2f", asked, fit);
#ifdef Q_OS_UNIX
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    return false;  // exec failed: go on at the scale asked
#else
    QStringList rest;
    for (size_t i = 1; i < args.size(); ++i)
        rest << QString::fromLocal8Bit(args[i]);
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), rest);
#endif
}

bool hasPlatformArgument(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // --help and --version answer without a display.
    if (wn::wantsInfoOnly(argc, argv)) {
        QCoreApplication info(argc, argv);
        nameApplication();
        wn::installCommandLineTexts(info);
        QCommandLineParser parser;
        Options o;
        describe(parser, o);
        parser.process(info);
        return 0;
    }
    // A script run needs no window and no display.
    if (wn::wantsScript(argc, argv))
        return wn::runScriptCli(argc, argv);
    const QString noDisplay =
        wn::missingDisplayLine(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                               qEnvironmentVariable("WAYLAND_DISPLAY"), hasPlatformArgument(argc, argv));
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", noDisplay.toLocal8Bit().constData());
        return 1;
    }

    wn::keepLargeBlocksApart();  // before the logs' first text
    // The arguments as given: the application object takes its own out of argv.
    const std::vector<QByteArray> args(argv, argv + argc);
    wn::chooseDisplayPlatform(argc, argv);  // XWayland rather than Wayland, unless chosen
    std::optional<wn::DisplayGuard> guard(std::in_place);
    QApplication app(argc, argv);
    guard.reset();
    if (restartedToFit(args))
        return 0;
    nameApplication();
    wn::installChineseQtTexts(app);
    wn::installMissingQtTexts(app);  // searched before Qt's own translation
    wn::installCommandLineTexts(app);  // likewise
    // Numbers and dates the window formats itself read Chinese whatever the system's locale
    // (the file dialogs' columns, which Qt formats with the system's, see file_dialogs.h).
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    QCommandLineParser parser;
    Options o;
    describe(parser, o);
    parser.process(app);
    const QCommandLineOption& simulate = o.simulate;
    const QCommandLineOption& report = o.report;
    const QCommandLineOption& reset = o.reset;

    wn::applyDefaultFont();

    wn::QtSerialPort localPort;
    wn::RemoteSerialPort remotePort;
    // rfc2217:// and socket:// names reach a port server; every other name a local device.
    wn::AnySerialPort port(localPort, remotePort);
    wn::QtPortEnumerator realPorts;
    wn::QtDialogs dialogs;
    wn::QtUrlOpener urls;
    wn::QtPictureLoader pictures;
    wn::QtFileDialogs files;
    QSettings settings;  // <config>/wn7330/wn7330-console.conf
    if (parser.isSet(reset)) {
        // Everything the program keeps, the network option included.
        wn::RememberedSettings remembered(settings);
        remembered.clearOwn();
        settings.remove(wn::SettingsNetworkOption::key());
        settings.sync();
    }

    wn::SimulatedPort sim;
    wn::IPortEnumerator* enumerator = &realPorts;
    std::unique_ptr<wn::ExtraPortEnumerator> withSim;
    std::unique_ptr<wn::SimulatedLinesPort> simLines;  // the board's pins behind DTR and RTS
    QString simProblem;  // said in a box once the window shows, not only in a log nobody sees
    if (parser.isSet(simulate)) {
        QString error;
        if (sim.start(&error)) {
            withSim = std::make_unique<wn::ExtraPortEnumerator>(realPorts, sim.record());
            simLines = std::make_unique<wn::SimulatedLinesPort>(port, sim);
            enumerator = withSim.get();
        } else {
            qWarning("simulated module not started: %s", qPrintable(error));
#ifdef Q_OS_UNIX
            simProblem = QStringLiteral("模拟模块未能启动：") + error;
#else
            simProblem = QStringLiteral("模拟模块（--simulate）需要 Linux：它在伪终端上运行，Windows 没有伪终端。");
#endif
        }
    }

    std::unique_ptr<wn::IPortWatcher> watcher = wn::makePortWatcher(*enumerator);

    wn::Services services;
    services.port = simLines ? static_cast<wn::ISerialPort*>(simLines.get()) : &port;
    services.enumerator = enumerator;
    services.dialogs = &dialogs;
    services.urls = &urls;
    services.pictures = &pictures;
    services.programDir = QCoreApplication::applicationDirPath();
    // The install check never reads or writes the user's settings.
    services.settings = parser.isSet(report) ? nullptr : &settings;
    if (services.settings)
        services.rememberedPosition = wn::rememberedWindowPosition(settings);
    // Held while the window lives: the next console started meanwhile opens offset from this one.
    const wn::InstanceSlot slot(
        services.settings ? QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/windows") : QString());
    services.instance = slot.index();
    services.portWatcher = watcher.get();
    services.files = &files;
    wn::SettingsNetworkOption networkOption;
    if (parser.isSet(o.network))
        networkOption.setNetworkEnabled(true);
    services.networkOption = &networkOption;

    wn::MainWindow window(services);
    dialogs.setParent(&window);
    files.setParent(&window);
    // A log-out, a shutdown or `kill` ends the program as closing its window does: the settings
    // are written, a capture is flushed and closed, the port is released (on the way out of
    // exec() and main()).
    wn::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &wn::QuitSignals::quitRequested, &window, [&window] {
        if (auto* tools = window.findChild<wn::ScriptTools*>())
            tools->closeWithoutAsking();
        window.close();
        QCoreApplication::quit();
    });
    // Windows ends a session by asking the program to save and then ending it without a return
    // from exec(): the settings are written now.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] {
        if (window.session()) {
            window.session()->save();
            window.session()->capture().flushNow();
        }
    });
    window.startUp();
    if (parser.isSet(report)) {
        auto* image = window.form().get(wn::ui::Image1);
        std::printf("program dir: %s\nskin: %s\npicture: %s\n", qPrintable(services.programDir),
                    window.skinApplied() ? "applied" : "missing", image && image->hasImage() ? "shown" : "none");
        const QScreen* screen = window.screen();
        std::printf("window: %dx%d scale %.2f on %dx%d\n", window.width(), window.height(),
                    screen ? screen->devicePixelRatio() : 1.0, screen ? screen->availableGeometry().width() : 0,
                    screen ? screen->availableGeometry().height() : 0);
        return 0;
    }
    if (!simProblem.isEmpty())
        dialogs.message(simProblem, QStringLiteral("温馨提示！"), wn::IDialogs::Icon::Exclamation);
    return app.exec();
}
