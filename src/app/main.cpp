#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QFontDatabase>
#include <QSettings>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/display_guard.h"
#include "app/main_window.h"
#include "app/script_cli.h"
#include "app/simulated_port.h"
#include "platform/display_choice.h"
#include "platform/file_dialogs.h"
#include "platform/port_watcher.h"
#include "session/settings.h"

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
        QCommandLineParser parser;
        Options o;
        describe(parser, o);
        parser.process(info);
        return 0;
    }
    // A script run needs no window and no display.
    if (wn::wantsScript(argc, argv))
        return wn::runScriptCli(argc, argv);
    const QString noDisplay = wn::missingDisplayLine(qEnvironmentVariable("QT_QPA_PLATFORM"),
                                                     qEnvironmentVariable("DISPLAY"),
                                                     qEnvironmentVariable("WAYLAND_DISPLAY"),
                                                     hasPlatformArgument(argc, argv));
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", noDisplay.toLocal8Bit().constData());
        return 1;
    }

    wn::chooseDisplayPlatform(argc, argv);  // XWayland rather than Wayland, unless chosen
    std::optional<wn::DisplayGuard> guard(std::in_place);
    QApplication app(argc, argv);
    guard.reset();
    nameApplication();

    QCommandLineParser parser;
    Options o;
    describe(parser, o);
    parser.process(app);
    const QCommandLineOption& simulate = o.simulate;
    const QCommandLineOption& report = o.report;
    const QCommandLineOption& reset = o.reset;

    wn::applyDefaultFont();

    wn::QtSerialPort port;
    wn::QtPortEnumerator realPorts;
    wn::QtDialogs dialogs;
    wn::QtUrlOpener urls;
    wn::QtPictureLoader pictures;
    wn::QtFileDialogs files;
    QSettings settings;  // <config>/wn7330/wn7330-console.conf
    if (parser.isSet(reset)) {
        wn::RememberedSettings remembered(settings);
        remembered.clearOwn();
    }

    wn::SimulatedPort sim;
    wn::IPortEnumerator* enumerator = &realPorts;
    std::unique_ptr<wn::ExtraPortEnumerator> withSim;
    QString simProblem;  // said in a box once the window shows, not only in a log nobody sees
    if (parser.isSet(simulate)) {
        QString error;
        if (sim.start(&error)) {
            withSim = std::make_unique<wn::ExtraPortEnumerator>(realPorts, sim.record());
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
    services.port = &port;
    services.enumerator = enumerator;
    services.dialogs = &dialogs;
    services.urls = &urls;
    services.pictures = &pictures;
    services.programDir = QCoreApplication::applicationDirPath();
    // The install check never reads or writes the user's settings.
    services.settings = parser.isSet(report) ? nullptr : &settings;
    if (services.settings)
        services.rememberedPosition = wn::rememberedWindowPosition(settings);
    services.portWatcher = watcher.get();
    services.files = &files;
    wn::SettingsNetworkOption networkOption;
    if (parser.isSet(o.network))
        networkOption.setNetworkEnabled(true);
    services.networkOption = &networkOption;

    wn::MainWindow window(services);
    dialogs.setParent(&window);
    files.setParent(&window);
    window.startUp();
    if (parser.isSet(report)) {
        auto* image = window.form().get<wn::form::ImageBox>(QStringLiteral("Image1"));
        std::printf("program dir: %s\nskin: %s\npicture: %s\n", qPrintable(services.programDir),
                    window.skinApplied() ? "applied" : "missing", image && image->hasImage() ? "shown" : "none");
        return 0;
    }
    if (!simProblem.isEmpty())
        dialogs.message(simProblem, QStringLiteral("温馨提示！"), wn::IDialogs::Icon::Exclamation);
    return app.exec();
}
