// 录制 end to end: a session made with the window's own buttons against the simulated module
// (a restart, the join with its password, the address, a link, data by AT发送) becomes a script
// that the headless runner replays against a fresh simulated module and passes; given a wrong
// password the same script fails at the join.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "cli/simulated_port.h"
#include "form/names.h"
#include "pty_pair.h"
#include "views/script_tools.h"
#include "views/script_window.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

struct Replay {
    int exitCode = -1;
    QString out;
};

Replay replay(const QString& script, const QString& password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(WN_SCRIPT_BINARY),
            {QStringLiteral("--script"), script, QStringLiteral("--simulate"), QStringLiteral("--set"),
             QStringLiteral("PASS=") + password});
    Replay r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return r;
}

}  // namespace

TEST(RecorderE2e, RecordedSessionReplaysAndFailsWhereTheJoinFails)
{
    WN_SKIP_WITHOUT_PTYS();
    SimulatedPort sim;
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();
    FakePortEnumerator none;
    ExtraPortEnumerator withSim(none, sim.record());
    RealPortWindow rw({}, &withSim);
    auto& form = rw.window->form();
    form.get<QAbstractButton>(ui::Command1)->click();
    ASSERT_TRUE(rw.port.isOpen());
    ScriptWindow* sw = rw.window->findChild<ScriptTools*>(QStringLiteral("ScriptTools"))->scriptWindow();
    auto* record = sw->findChild<QPushButton*>(QStringLiteral("recordScript"));
    auto* editor = sw->findChild<QPlainTextEdit*>(QStringLiteral("scriptEditor"));
    ASSERT_TRUE(record && editor);
    editor->setPlainText(QStringLiteral("# 之前写的\nAT"));

    const QString log0 = rw.window->receiveLog()->text();
    auto answered = [&](const QString& text, int times, int ms) {
        return QTest::qWaitFor([&] { return rw.window->receiveLog()->text().mid(log0.size()).count(text) >= times; },
                               ms);
    };
    record->click();
    EXPECT_EQ(record->text(), QStringLiteral("停止录制"));
    // The send box: a restart, and the module's "ready" after its OK, which the user waits for.
    form.get<QPlainTextEdit>(ui::Text23)->setPlainText(QStringLiteral("AT+RST\n"));
    form.get<QAbstractButton>(ui::Command85)->click();
    ASSERT_TRUE(answered(QStringLiteral("ready"), 1, 10000)) << rw.window->receiveLog()->text().toStdString();
    // The Wi-Fi page: station mode, the join (its password a field of its own), the address.
    form.get<QComboBox>(ui::Combo3)->setCurrentIndex(0);
    form.get<QAbstractButton>(ui::Command4)->click();
    ASSERT_TRUE(answered(QStringLiteral("OK"), 2, 5000));
    form.get<QAbstractButton>(ui::Command21)->click();
    ASSERT_TRUE(answered(QStringLiteral("OK"), 3, 10000));
    form.get<QAbstractButton>(ui::Command66)->click();
    ASSERT_TRUE(answered(QStringLiteral("OK"), 4, 5000));
    // A link, and data by AT发送.
    form.get<QAbstractButton>(ui::Command16)->click();
    ASSERT_TRUE(answered(QStringLiteral("CONNECT"), 1, 5000));
    ASSERT_TRUE(answered(QStringLiteral("OK"), 5, 5000));
    form.get<QPlainTextEdit>(ui::Text23)->setPlainText(QStringLiteral("hello"));
    form.get<QAbstractButton>(ui::Command86)->click();
    ASSERT_TRUE(answered(QStringLiteral("SEND OK"), 1, 5000)) << rw.window->receiveLog()->text().toStdString();
    record->click();
    EXPECT_EQ(record->text(), QStringLiteral("录制"));

    const QString text = editor->toPlainText();
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("# 之前写的\nAT\n\n# 录制于 ")));  // appended, not replacing
    EXPECT_FALSE(text.contains(QStringLiteral("5820417396")));
    // Under load an answer may come late enough to earn a `timeout`: each line is checked up to it.
    for (const char* line :
         {"\nAT+RST\nexpect \"ready\"", "\nAT+CWMODE=1\n",
          "\nAT+CWJAP=\"WN7330\",\"${PASS}\"   expect \"WIFI GOT IP\" timeout",
          "\nAT+CIFSR                expect /\\+CIFSR:STAIP,\"(\\d+\\.\\d+\\.\\d+\\.\\d+)\"/ -> IP",
          "\nAT+CIPSTART=\"TCP\",\"192.168.1.100\",5000   expect \"CONNECT\"", "\nAT+CIPSEND=5            expect \">\"",
          "\nsend \"hello\\r\\n\"        expect \"SEND OK\"", "--set PASS=…"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recorded.at"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    const Replay pass = replay(path, QStringLiteral("5820417396"));
    EXPECT_EQ(pass.exitCode, 0) << pass.out.toStdString();
    const Replay wrong = replay(path, QStringLiteral("not-the-password"));
    EXPECT_EQ(wrong.exitCode, 1) << wrong.out.toStdString();
    // It fails at the join, and the wrong password appears nowhere in what it says.
    EXPECT_TRUE(wrong.out.contains(QStringLiteral("AT+CWJAP"))) << wrong.out.toStdString();
    EXPECT_FALSE(wrong.out.contains(QStringLiteral("not-the-password")));
}
