#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QFontDatabase>
#include <cstdio>

#include "app/main_window.h"
#include "app/simulated_port.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Settings live in <config>/wn7330/wn7330-console.conf (the registry on Windows).
    QApplication::setOrganizationName(QStringLiteral("wn7330"));
    QApplication::setApplicationName(QStringLiteral("wn7330-console"));
    QApplication::setApplicationVersion(QStringLiteral("2.1"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("WN7330调试工具"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption simulate(QStringLiteral("simulate"), QStringLiteral("在端口列表末尾加入模拟模块"));
    parser.addOption(simulate);
    QCommandLineOption network(QStringLiteral("network"), QStringLiteral("启用网络功能（记住到下次启动）"));
    parser.addOption(network);
    // For install checks: run start-up, say what was found beside the program, and quit.
    QCommandLineOption report(QStringLiteral("report-startup"), QStringLiteral("启动后报告皮肤与图片并退出"));
    report.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(report);
    parser.process(app);

    wn::applyDefaultFont();

    wn::QtSerialPort port;
    wn::QtPortEnumerator realPorts;
    wn::QtDialogs dialogs;
    wn::QtUrlOpener urls;
    wn::QtPictureLoader pictures;

    wn::SimulatedPort sim;
    wn::IPortEnumerator* enumerator = &realPorts;
    std::unique_ptr<wn::ExtraPortEnumerator> withSim;
    if (parser.isSet(simulate)) {
        QString error;
        if (sim.start(&error)) {
            withSim = std::make_unique<wn::ExtraPortEnumerator>(realPorts, sim.record());
            enumerator = withSim.get();
        } else {
            qWarning("simulated module not started: %s", qPrintable(error));
        }
    }

    wn::Services services;
    services.port = &port;
    services.enumerator = enumerator;
    services.dialogs = &dialogs;
    services.urls = &urls;
    services.pictures = &pictures;
    services.programDir = QCoreApplication::applicationDirPath();
    wn::SettingsNetworkOption networkOption;
    if (parser.isSet(network))
        networkOption.setNetworkEnabled(true);
    services.networkOption = &networkOption;

    wn::MainWindow window(services);
    dialogs.setParent(&window);
    window.startUp();
    if (parser.isSet(report)) {
        auto* image = window.form().get<wn::form::ImageBox>(QStringLiteral("Image1"));
        std::printf("program dir: %s\nskin: %s\npicture: %s\n", qPrintable(services.programDir),
                    window.skinApplied() ? "applied" : "missing", image && image->hasImage() ? "shown" : "none");
        return 0;
    }
    return app.exec();
}
