// The whole form on screen at any scale the desktop asks for.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/scale_fit.h"

using namespace wn;

TEST(ScaleFit, LargestScaleAtWhichTheFormFits)
{
    const QSize form(1211, 698);  // the form with its frame
    struct Case {
        QSize screen;
        double asked, expected;
    };
    for (const Case& c : std::vector<Case>{
             {{1920, 1080}, 1.0, 1.0},  // 1x: nothing changes
             {{1920, 1080}, 1.5, 1.5},  // fits as asked
             {{1920, 1080}, 2.0, 1.5},  // 2422 px wide would not fit: 1.5 does
             {{3840, 2160}, 2.0, 2.0},  // a 4K screen has room at 2x
             {{1280, 720}, 1.25, 1.0},  // never below 1
             {{1366, 768}, 1.0, 1.0},  // too small even at 1x: left as it is
         }) {
        const double got = fittingScale(form, c.screen, c.asked);
        EXPECT_DOUBLE_EQ(got, c.expected) << c.screen.width() << "x" << c.screen.height() << " at " << c.asked;
        if (got > 1.0) {
            EXPECT_LE(form.width() * got, c.screen.width());
            EXPECT_LE(form.height() * got, c.screen.height());
        }
    }
}

// The built program on a 1920x1080 screen asked for 200 %: it comes up at a scale that fits.
TEST(ScaleFit, TheProgramFitsA1080pScreenAtTwiceTheScale)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96}]})");
    f.close();
    for (const auto& [factor, expectedScale] : {std::pair{"2", 1.5}, std::pair{"1", 1.0}, std::pair{"1.25", 1.25}}) {
#ifndef Q_OS_UNIX
        // Windows starts the refitted program as a second, detached process: its report does not
        // come back through this one's output.
        if (QByteArray(factor) == "2")
            continue;
#endif
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        // Relative to the program's working folder: the platform's options are split at ":",
        // which a Windows path has after its drive letter.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=screen.json"));
        app.setWorkingDirectory(dir.path());
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(factor));
        env.remove(QStringLiteral("WN_SCALE_FITTED"));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(WN_CONSOLE_BINARY), {QStringLiteral("--report-startup")});
        ASSERT_TRUE(app.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(app.readAllStandardOutput());
        static const QRegularExpression line(QStringLiteral("window: (\\d+)x(\\d+) scale ([0-9.]+)"));
        const auto m = line.match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        const double scale = m.captured(3).toDouble();
        EXPECT_NEAR(scale, expectedScale, 0.01) << factor;
        EXPECT_LE(m.captured(1).toInt() * scale, 1920) << factor;
        EXPECT_LE(m.captured(2).toInt() * scale, 1080) << factor;
    }
}
