// A log-out or `kill` ends the program as closing its window does, settings written.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "platform/quit_signals.h"

using namespace wn;

TEST(QuitSignals, EachSignalBecomesARequestOnTheEventLoop)
{
    QuitSignals quit;
    ASSERT_TRUE(quit.active());  // else raising them below would end the test run
    QSignalSpy spy(&quit, &QuitSignals::quitRequested);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        spy.clear();
        ASSERT_EQ(::raise(sig), 0);
        ASSERT_TRUE(spy.wait(2000)) << sig;
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), sig);
    }
}

// The built program, started on a fresh home folder: SIGTERM ends it within 2 s with a clean
// exit, and the settings file is written on the way out.
TEST(QuitSignals, TheProgramSavesItsSettingsOnSigterm)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        QTemporaryDir home;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(WN_CONSOLE_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(5000));
        QTest::qWait(1500);  // start-up done, the event loop running
        ASSERT_EQ(app.state(), QProcess::Running) << app.readAll().toStdString();
        const QString conf = home.filePath(QStringLiteral("config/wn7330/wn7330-console.conf"));
        // Whatever start-up wrote goes: what is there after the signal was written on the way out.
        QFile::remove(conf);
        QElapsedTimer t;
        t.start();
        ::kill(pid_t(app.processId()), sig);
        ASSERT_TRUE(app.waitForFinished(2000)) << sig;
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(app.exitCode(), 0) << sig;
        EXPECT_TRUE(QFile::exists(conf)) << sig;
    }
}

// --reset-settings forgets everything the program keeps, the network option included.
TEST(ResetSettings, ForgetsTheNetworkOptionToo)
{
    QTemporaryDir home;
    const QString conf = home.filePath(QStringLiteral("config/wn7330/wn7330-console.conf"));
    {
        QSettings s(conf, QSettings::IniFormat);
        s.setValue("network/enabled", true);
        s.setValue("port/baud", "57600");
        s.setValue("other/kept", "yes");
    }
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(WN_CONSOLE_BINARY),
              {QStringLiteral("--reset-settings"), QStringLiteral("--report-startup")});
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitCode(), 0);
    QSettings s(conf, QSettings::IniFormat);
    EXPECT_FALSE(s.contains("network/enabled"));
    EXPECT_FALSE(s.contains("port/baud"));
    EXPECT_EQ(s.value("other/kept").toString(), "yes");
}
