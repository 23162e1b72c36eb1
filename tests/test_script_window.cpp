// The script tool windows: the user's command list and the AT-script window, on the fake port
// and against the simulated module on its pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "cli/simulated_port.h"
#include "form/names.h"
#include "platform/code_page.h"
#include "platform/file_dialogs.h"
#include "pty_pair.h"
#include "script/command_list.h"
#include "views/command_window.h"
#include "views/script_tools.h"
#include "views/script_window.h"
#include "window_fixture.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace wn;
using namespace wn::test;

namespace {

template <class T> T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

void clickIn(QWidget* w, const char* name)
{
    child<QAbstractButton>(w, name)->click();
}

struct ToolsFixture : WindowFixture {
    QTemporaryDir settingsDir;
    std::unique_ptr<QSettings> ownSettings;
    ToolsFixture()
    {
        ownSettings = std::make_unique<QSettings>(settingsDir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat);
        settings = ownSettings.get();
        make();
    }
    ScriptTools* tools() { return window->findChild<ScriptTools*>(QStringLiteral("ScriptTools")); }
};

}  // namespace

TEST(CommandListWindow, EditsSendsThroughTheSendRoadAndIsRemembered)
{
    ToolsFixture f;
    // The form is unchanged until a tool window is asked for.
    EXPECT_EQ(f.window->findChild<CommandListWindow*>(), nullptr);
    EXPECT_EQ(f.window->findChild<ScriptWindow*>(), nullptr);
    ASSERT_NE(f.tools(), nullptr);
    CommandListWindow* cw = f.tools()->commandWindow();
    EXPECT_EQ(cw->windowTitle(), QStringLiteral("自定义命令"));

    auto add = [&](const QString& name, const QString& text, bool crlf, bool hex) {
        child<QLineEdit>(cw, "commandName")->setText(name);
        child<QLineEdit>(cw, "commandText")->setText(text);
        child<QComboBox>(cw, "commandLineEnd")->setCurrentIndex(crlf ? 0 : 1);
        child<QCheckBox>(cw, "commandHex")->setChecked(hex);
        clickIn(cw, "addCommand");
    };
    add(QStringLiteral("版本"), QStringLiteral("AT+GMR"), true, false);
    add(QStringLiteral("退出透传"), QStringLiteral("+++"), false, false);
    add(QStringLiteral("十六进制"), QStringLiteral("41 54 0d 0A"), false, true);
    add(QStringLiteral("半个字"), QStringLiteral("81 D6"), false, true);  // not GBK text
    // Ticking 十六进制 drops the line end (chosen again, it stays).
    child<QComboBox>(cw, "commandLineEnd")->setCurrentIndex(0);
    child<QCheckBox>(cw, "commandHex")->setChecked(false);
    child<QCheckBox>(cw, "commandHex")->click();
    EXPECT_EQ(child<QComboBox>(cw, "commandLineEnd")->currentIndex(), 1);
    child<QLineEdit>(cw, "commandName")->setText(QStringLiteral("坏"));
    child<QLineEdit>(cw, "commandText")->setText(QStringLiteral("41 5G"));
    clickIn(cw, "addCommand");
    ASSERT_EQ(cw->commands().size(), 5);
    EXPECT_FALSE(cw->commands()[4].crlf);

    // Port closed: the console's box, nothing written.
    auto* list = child<QListWidget>(cw, "commandList");
    list->setCurrentRow(0);
    clickIn(cw, "sendCommand");
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_EQ(f.dialogs.boxes[0].text, QStringLiteral("串口尚未连接！"));

    f.openPort();
    clickIn(cw, "sendCommand");
    emit list->itemDoubleClicked(list->item(1));
    list->setCurrentRow(2);
    clickIn(cw, "sendCommand");
    EXPECT_EQ(f.port.written, QByteArray("AT+GMR\r\n+++AT\r\n"));
    EXPECT_TRUE(f.sendLog().contains(QStringLiteral("AT+GMR\r\n+++"))
                || f.sendLog().contains(QStringLiteral("AT+GMR\n+++")))
        << f.sendLog().toStdString();
    EXPECT_EQ(f.window->console().sentBytes(), quint64(15));
    // Hex bytes go as they are, GBK text or not, logged as hex pairs; bad hex text is refused
    // with its place, nothing sent.
    list->setCurrentRow(3);
    clickIn(cw, "sendCommand");
    EXPECT_EQ(f.port.written, QByteArray("AT+GMR\r\n+++AT\r\n\x81\xd6"));
    EXPECT_EQ(f.window->console().sentBytes(), quint64(17));
    EXPECT_TRUE(f.sendLog().contains(QStringLiteral("81 D6"))) << f.sendLog().toStdString();
    EXPECT_EQ(f.dialogs.boxes.size(), 1);
    list->setCurrentRow(4);
    clickIn(cw, "sendCommand");
    EXPECT_EQ(f.port.written.size(), 17);
    ASSERT_EQ(f.dialogs.boxes.size(), 2);
    EXPECT_TRUE(f.dialogs.boxes.last().text.contains(QStringLiteral("“G”")))
        << f.dialogs.boxes.last().text.toStdString();

    // Edit, reorder, delete.
    list->setCurrentRow(4);
    clickIn(cw, "removeCommand");
    list->setCurrentRow(3);
    clickIn(cw, "removeCommand");
    list->setCurrentRow(1);
    clickIn(cw, "moveCommandUp");
    EXPECT_EQ(cw->commands()[0].name, QStringLiteral("退出透传"));
    child<QLineEdit>(cw, "commandText")->setText(QStringLiteral("AT+CIPMODE=0"));
    clickIn(cw, "applyCommand");
    EXPECT_EQ(cw->commands()[0].text, QStringLiteral("AT+CIPMODE=0"));
    const QList<UserCommand> edited = cw->commands();

    // Export, then import a broken file (refused, list kept) and the exported one.
    f.files.answer = f.settingsDir.filePath(QStringLiteral("mine.json"));
    clickIn(cw, "exportCommands");
    QList<UserCommand> exported;
    QString error;
    ASSERT_TRUE(loadCommandFile(f.files.answer, &exported, &error)) << error.toStdString();
    EXPECT_EQ(exported, edited);
    const QString broken = f.settingsDir.filePath(QStringLiteral("broken.json"));
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("{\"format\": \"wn7330-commands\", \"commands\": [{\"name\": 1}]}");
    b.close();
    cw->chooseOpenFile = [&] { return broken; };
    clickIn(cw, "importCommands");
    EXPECT_TRUE(f.dialogs.boxes.last().text.contains(QStringLiteral("没有导入")));
    EXPECT_EQ(cw->commands(), edited);

    // Remembered: a new window on the same settings has the list.
    f.window.reset();
    f.make();
    EXPECT_EQ(f.tools()->commandWindow()->commands(), edited);
}

TEST(ScriptWindow, RunsAgainstTheOpenPortShowingEachStep)
{
    ToolsFixture f;
    // F5 opens it.
    auto* f5 = f.window->findChild<QShortcut*>(QStringLiteral("ScriptShortcut"));
    ASSERT_NE(f5, nullptr);
    emit f5->activated();
    auto* sw = f.window->findChild<ScriptWindow*>();
    ASSERT_NE(sw, nullptr);
    auto* editor = child<QPlainTextEdit>(sw, "scriptEditor");

    // A syntax error: a box naming the line, nothing sent, even with the port open.
    f.openPort();
    editor->setPlainText(QStringLiteral("AT\nrepeat 2\nAT\n"));
    clickIn(sw, "runScript");
    EXPECT_TRUE(f.dialogs.boxes.last().text.contains(QStringLiteral("第 2 行")))
        << f.dialogs.boxes.last().text.toStdString();
    EXPECT_TRUE(f.port.written.isEmpty());

    editor->setPlainText(QStringLiteral("AT\nAT+X=\"${V}\"\nAT\n"));
    child<QLineEdit>(sw, "scriptValues")->setText(QStringLiteral("V=1"));
    ASSERT_TRUE(sw->run());
    EXPECT_EQ(f.port.written, QByteArray("AT\r\n"));
    f.port.receive("AT\r\n\r\nOK\r\n");
    EXPECT_EQ(f.port.written, QByteArray("AT\r\nAT+X=\"1\"\r\n"));
    f.port.receive("\r\nERROR\r\n");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !sw->running() && child<QAbstractButton>(sw, "saveScriptReport")->isEnabled(); }));
    auto* steps = child<QListWidget>(sw, "scriptSteps");
    ASSERT_EQ(steps->count(), 2);
    EXPECT_TRUE(steps->item(0)->text().startsWith(QStringLiteral("✓ 第 1 行 AT")));
    EXPECT_TRUE(steps->item(1)->text().startsWith(QStringLiteral("✗ 第 2 行 AT+X=\"${V}\"")));
    EXPECT_TRUE(steps->item(1)->text().contains(QStringLiteral("ERROR")));
    // The send log has what went out; the receive log is undisturbed by the run.
    EXPECT_TRUE(f.sendLog().contains(QStringLiteral("AT+X=\"1\"")));
    EXPECT_TRUE(f.receiveLog().contains(QStringLiteral("AT\n\nOK\n\nERROR"))
                || f.receiveLog().contains(QStringLiteral("AT\r\n\r\nOK\r\n\r\nERROR")))
        << f.receiveLog().toStdString();
    EXPECT_EQ(f.window->console().sentBytes(), quint64(4 + 10));
    EXPECT_TRUE(child<QLabel>(sw, "scriptOutcome")->text().contains(QStringLiteral("第 2 行")));

    f.files.answer = f.settingsDir.filePath(QStringLiteral("report.txt"));
    clickIn(sw, "saveScriptReport");
    QFile report(f.files.answer);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(report.readAll()).contains(QStringLiteral("✗ 第 2 行")));

    // Stop, and a port that closes under a run.
    editor->setPlainText(QStringLiteral("AT\nAT\n"));
    ASSERT_TRUE(sw->run());
    clickIn(sw, "stopScript");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return child<QLabel>(sw, "scriptOutcome")->text() == QStringLiteral("已停止"); }));
    ASSERT_TRUE(sw->run());
    f.click(ui::Command1);  // the user closes the port
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sw->running() && steps->count() == 1; }));
    EXPECT_TRUE(steps->item(0)->text().contains(QStringLiteral("串口已关闭")));
    // Closed port: the console's box.
    const qsizetype boxes = f.dialogs.boxes.size();
    EXPECT_FALSE(sw->run());
    ASSERT_EQ(f.dialogs.boxes.size(), boxes + 1);
    EXPECT_EQ(f.dialogs.boxes.last().text, QStringLiteral("串口尚未连接！"));
}

TEST(ScriptWindow, RunsAgainstTheSimulatedModule)
{
    WN_SKIP_WITHOUT_PTYS();
    SimulatedPort sim;
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();
    FakePortEnumerator none;
    ExtraPortEnumerator withSim(none, sim.record());
    RealPortWindow rw({}, &withSim);
    rw.window->form().get<QAbstractButton>(ui::Command1)->click();
    ASSERT_TRUE(rw.port.isOpen());
    auto* tools = rw.window->findChild<ScriptTools*>(QStringLiteral("ScriptTools"));
    ScriptWindow* sw = tools->scriptWindow();
    child<QPlainTextEdit>(sw, "scriptEditor")
        ->setPlainText(
            QStringLiteral("AT\nrepeat 3\n  AT+GMR expect /AT version:/\nend\nAT+CWMODE?  expect \"+CWMODE:\"\n"));
    bool done = false;
    ScriptRunner::Outcome outcome{};
    QObject::connect(sw, &ScriptWindow::finished, [&](ScriptRunner::Outcome o) {
        done = true;
        outcome = o;
    });
    ASSERT_TRUE(sw->run());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(outcome, ScriptRunner::Outcome::Passed) << sw->report().toStdString();
    EXPECT_EQ(child<QListWidget>(sw, "scriptSteps")->count(), 5);
    EXPECT_EQ(child<QProgressBar>(sw, "scriptProgress")->value(), 1000);
    EXPECT_TRUE(rw.window->receiveLog()->text().contains(QStringLiteral("+CWMODE:")));
}

// Line statements drive the lines the script window was given: the window's own (the port's
// DTR and RTS), or any others, never lines it would find around it.
TEST(ScriptWindow, LineStatementsReachTheLinesItWasGiven)
{
    ToolsFixture f;
    f.openPort();
    auto runLines = [](ScriptWindow* sw, const char* text) {
        child<QPlainTextEdit>(sw, "scriptEditor")->setPlainText(QString::fromLatin1(text));
        EXPECT_TRUE(sw->run());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sw->running(); }));
        return child<QLabel>(sw, "scriptOutcome")->text();
    };
    ScriptWindow* own = f.tools()->scriptWindow();
    runLines(own, "dtr on\nrts off\n");
    EXPECT_TRUE(f.port.dtr);
    EXPECT_FALSE(f.port.rts);
    runLines(own, "dtr off\nrts on\n");
    EXPECT_FALSE(f.port.dtr);
    EXPECT_TRUE(f.port.rts);

    struct RecordingLines : IScriptLines {
        QList<std::pair<LineAction, int>> calls;
        bool control(LineAction action, int value, QString*) override
        {
            calls.append({action, value});
            return true;
        }
        bool busy() const override { return false; }
    } lines;
    ScriptWindow other(f.window->context(), &f.files, f.window.get());
    other.setLines(&lines);
    runLines(&other, "dtr on\nrts off\n");
    const QList<std::pair<LineAction, int>> want{{LineAction::Dtr, 1}, {LineAction::Rts, 0}};
    EXPECT_EQ(lines.calls, want);
    EXPECT_FALSE(f.port.dtr);  // the window's lines are as the first window left them
    EXPECT_TRUE(f.port.rts);

    // A window given no lines says so rather than reaching for the window's.
    ScriptWindow none(f.window->context(), &f.files, f.window.get());
    runLines(&none, "dtr on\n");
    auto* steps = none.findChild<QListWidget*>(QStringLiteral("scriptSteps"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps->count() == 1; }));
    EXPECT_TRUE(steps->item(0)->text().contains(QStringLiteral("不能控制串口的线路")))
        << steps->item(0)->text().toStdString();
    EXPECT_FALSE(f.port.dtr);
}

TEST(ScriptWindow, KeepsTheUsersScriptSavedNamedAndAskedAbout)
{
    ToolsFixture f;
    ScriptWindow* sw = f.tools()->scriptWindow();
    auto* editor = child<QPlainTextEdit>(sw, "scriptEditor");
    EXPECT_TRUE(sw->windowTitle().startsWith(QStringLiteral("未命名[*]")));
    EXPECT_FALSE(sw->isWindowModified());
    editor->insertPlainText(QStringLiteral("AT\nAT+GMR\n"));
    EXPECT_TRUE(sw->isWindowModified());

    // Ctrl+S on a script without a file: 另存为.
    const QString a = f.settingsDir.filePath(QStringLiteral("a.at"));
    f.files.answer = a;
    emit child<QShortcut>(sw, "saveScriptShortcut")->activated();
    QFile fa(a);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), QByteArray("AT\nAT+GMR\n"));
    EXPECT_EQ(sw->windowTitle(), QStringLiteral("a.at[*] - AT 脚本"));
    EXPECT_FALSE(sw->isWindowModified());
    // 保存 writes to the same file without asking where.
    editor->appendPlainText(QStringLiteral("AT+CWMODE?"));
    f.files.answer.clear();
    clickIn(sw, "saveScript");
    fa.close();
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));  // the file was replaced whole
    EXPECT_EQ(fa.readAll(), QByteArray("AT\nAT+GMR\n\nAT+CWMODE?"));
    EXPECT_EQ(f.files.suggestions.size(), 1);

    // Unsaved changes: closing asks; 取消 keeps the window and the text, 不保存 lets it go.
    editor->appendPlainText(QStringLiteral("AT+RST"));
    f.dialogs.saveAnswers = {IDialogs::SaveChoice::Cancel};
    EXPECT_FALSE(sw->close());
    EXPECT_TRUE(sw->isVisible());
    ASSERT_EQ(f.dialogs.saveQuestions.size(), 1);
    EXPECT_TRUE(f.dialogs.saveQuestions[0].contains(QStringLiteral("a.at")));
    // Closing the console asks the same, and 取消 keeps the console open too.
    f.dialogs.saveAnswers = {IDialogs::SaveChoice::Cancel};
    EXPECT_FALSE(f.window->close());
    f.dialogs.saveAnswers = {IDialogs::SaveChoice::Discard};
    EXPECT_TRUE(sw->close());

    // 另存为 another file; both are recent, newest first.
    sw->show();
    const QString b = f.settingsDir.filePath(QStringLiteral("b.at"));
    f.files.answer = b;
    clickIn(sw, "saveScriptAs");
    EXPECT_EQ(sw->filePath(), b);
    EXPECT_EQ(sw->recentFiles(), (QStringList{b, a}));

    // The next start has the last script back, and the recent list.
    f.window.reset();
    f.make();
    sw = f.tools()->scriptWindow();
    EXPECT_EQ(sw->filePath(), b);
    EXPECT_EQ(child<QPlainTextEdit>(sw, "scriptEditor")->toPlainText(),
              QStringLiteral("AT\nAT+GMR\n\nAT+CWMODE?\nAT+RST"));
    EXPECT_FALSE(sw->isWindowModified());
    auto* recent = child<QMenu>(sw, "recentScriptsMenu");
    emit recent->aboutToShow();
    ASSERT_GE(recent->actions().size(), 2);
    recent->actions()[1]->trigger();
    EXPECT_EQ(sw->filePath(), a);

    // A script saved by Windows Notepad in GBK reads as written.
    const QString gbk = f.settingsDir.filePath(QStringLiteral("gbk.at"));
    QFile g(gbk);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(encodeText(QStringLiteral("# 加入实验室网络\r\nAT+CWJAP=\"实验室\",\"x\"\r\n")));
    g.close();
    ASSERT_TRUE(sw->openPath(gbk));
    EXPECT_TRUE(child<QPlainTextEdit>(sw, "scriptEditor")->toPlainText().contains(QStringLiteral("\"实验室\"")));
}

#ifdef Q_OS_UNIX
TEST(ScriptWindow, OpensOnlyRegularFilesOfAtMostOneMegabyteWithoutBlocking)
{
    ToolsFixture f;
    ScriptWindow* sw = f.tools()->scriptWindow();
    auto* editor = child<QPlainTextEdit>(sw, "scriptEditor");
    editor->setPlainText(QStringLiteral("AT\n"));
    editor->document()->setModified(false);
    const QString fifo = f.settingsDir.filePath(QStringLiteral("fifo.at"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString big = f.settingsDir.filePath(QStringLiteral("big.at"));
    QFile bf(big);
    ASSERT_TRUE(bf.open(QIODevice::WriteOnly));
    bf.write(QByteArray(1024 * 1024 + 1, 'A'));
    bf.close();
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), big, f.settingsDir.path()}) {
        SCOPED_TRACE(path.toStdString());
        const qsizetype boxes = f.dialogs.boxes.size();
        QElapsedTimer t;
        t.start();
        sw->chooseOpenFile = [&] { return path; };
        clickIn(sw, "openScript");
        EXPECT_LT(t.elapsed(), 5000);
        ASSERT_EQ(f.dialogs.boxes.size(), boxes + 1);
        EXPECT_TRUE(f.dialogs.boxes.last().text.contains(path));
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("AT\n"));
    }
}
#endif

TEST(ScriptWindow, ValuesShowTheirNamesAndStayOutOfEveryReport)
{
    ToolsFixture f;
    ScriptWindow* sw = f.tools()->scriptWindow();
    auto* values = child<QLineEdit>(sw, "scriptValues");
    values->setText(QStringLiteral("SSID=lab-net PASS=TopSecret99"));
    auto* names = child<QLabel>(sw, "scriptValueNames");
    EXPECT_EQ(names->text(), QStringLiteral("变量：SSID=•••• PASS=••••"));
    // One value shown on request.
    auto* reveal = child<QMenu>(sw, "revealValueMenu");
    ASSERT_EQ(reveal->actions().size(), 2);
    reveal->actions()[0]->trigger();
    EXPECT_EQ(names->text(), QStringLiteral("变量：SSID=lab-net PASS=••••"));

    f.openPort();
    child<QPlainTextEdit>(sw, "scriptEditor")->setPlainText(QStringLiteral("AT+CWJAP=\"${SSID}\",\"${PASS}\"\nAT\n"));
    ASSERT_TRUE(sw->run());
    EXPECT_EQ(f.port.written, QByteArray("AT+CWJAP=\"lab-net\",\"TopSecret99\"\r\n"));
    // The module echoes the password back with its refusal.
    f.port.receive("AT+CWJAP=\"lab-net\",\"TopSecret99\"\r\n+CWJAP:1\r\nFAIL\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QAbstractButton>(sw, "saveScriptReport")->isEnabled(); }));
    // The receive log stays a true record.
    EXPECT_TRUE(f.receiveLog().contains(QStringLiteral("TopSecret99")));
    f.files.answer = f.settingsDir.filePath(QStringLiteral("report.txt"));
    clickIn(sw, "saveScriptReport");
    QFile report(f.files.answer);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    auto* steps = child<QListWidget>(sw, "scriptSteps");
    ASSERT_EQ(steps->count(), 1);
    for (const QString& shown : {text, steps->item(0)->text(), child<QLabel>(sw, "scriptOutcome")->text()}) {
        EXPECT_FALSE(shown.contains(QStringLiteral("TopSecret99"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("lab-net"))) << shown.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("\\\"***\\\",\\\"***\\\""))
                || text.contains(QStringLiteral("\"***\",\"***\"")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("- 第 2 行 AT")));
}

// A long script: a step late in the run costs what a step early in it does. Each step is
// answered from the event loop, as a port's arrival is; the time of a block of steps early and
// late in the run is compared (generous: a cost that grows with the steps before it, as a list
// measuring every row for each new one, is ten times over by step 5,000).
TEST(ScriptWindow, AStepCostsTheSameAtStepOneAndStepFiveThousand)
{
    ToolsFixture f;
    ScriptWindow* sw = f.tools()->scriptWindow();
    f.openPort();
    QObject::connect(&f.port, &ISerialPort::bytesWritten, &f.port,
                     [&] { QTimer::singleShot(0, &f.port, [&] { f.port.receive("AT\r\n\r\nOK\r\n"); }); });
    child<QPlainTextEdit>(sw, "scriptEditor")->setPlainText(QStringLiteral("repeat 5600\n  AT\nend\n"));
    constexpr int kBlock = 500;
    QList<qint64> at;  // ns at each finished step
    QElapsedTimer clock;
    clock.start();
    // The event loop runs freely (a waiting helper that sleeps between looks would set the pace).
    QEventLoop loop;
    QObject::connect(sw, &ScriptWindow::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    ASSERT_TRUE(sw->run());
    QObject::connect(sw->findChild<ScriptExecution*>(), &ScriptExecution::stepFinished, sw,
                     [&] { at.append(clock.nsecsElapsed()); });
    loop.exec();
    ASSERT_EQ(at.size(), 5600);
    // The median step of each block: a pause of the machine's (another process, a slow paint)
    // moves a few steps, not the median.
    const auto medianNs = [&](int from) {
        std::vector<qint64> d;
        for (int i = from; i < from + kBlock; ++i)
            d.push_back(at[i + 1] - at[i]);
        std::nth_element(d.begin(), d.begin() + kBlock / 2, d.end());
        return d[kBlock / 2];
    };
    // The first block after the window settled, and a block around step 5,000: the median step
    // (what every step costs), and the block's mean (the list's batches included), the latter
    // with a wider margin for the machine's pauses.
    const qint64 early = medianNs(100), late = medianNs(5000);
    EXPECT_LT(late, early * 4) << "median: early " << early / 1000 << " µs a step, late " << late / 1000 << " µs";
    const qint64 earlyMean = (at[100 + kBlock] - at[100]) / kBlock, lateMean = (at[5000 + kBlock] - at[5000]) / kBlock;
    EXPECT_LT(lateMean, earlyMean * 8) << "mean: early " << earlyMean / 1000 << " µs a step, late " << lateMean / 1000
                                       << " µs";
    EXPECT_EQ(child<QListWidget>(sw, "scriptSteps")->count(), 5600);
}

// A hex command is its bytes, any bytes, with a line end only when one is asked for (in the file
// too: a hex command without "lineEnd" has none); a text command ends in CR LF by default.
TEST(CommandList, HexCommandsCarryAnyBytesAndNoLineEndUnlessChosen)
{
    QList<UserCommand> read;
    QString error;
    ASSERT_TRUE(commandsFromJson(R"({"format": "wn7330-commands", "version": 1, "commands": [
        {"name": "a", "text": "41 54 0D 0A", "hex": true},
        {"name": "b", "text": "AT"},
        {"name": "c", "text": "d6\n00 ff", "hex": true, "lineEnd": "CRLF"}]})",
                                 &read, &error))
        << error.toStdString();
    ASSERT_EQ(read.size(), 3);
    struct Case {
        int row;
        bool hex;
        QByteArray bytes;
        QString text;
    };
    for (const Case& c : {Case{0, true, QByteArray("AT\r\n"), {}}, Case{1, false, {}, QStringLiteral("AT\r\n")},
                          Case{2, true, QByteArray("\xd6\x00\xff\r\n", 5), {}}}) {
        CommandWire wire;
        ASSERT_TRUE(commandWire(read[c.row], &wire, &error)) << c.row;
        EXPECT_EQ(wire.hex, c.hex) << c.row;
        EXPECT_EQ(wire.bytes, c.bytes) << c.row;
        EXPECT_EQ(wire.text, c.text) << c.row;
    }
    CommandWire wire;
    EXPECT_FALSE(commandWire({QStringLiteral("x"), QStringLiteral("4"), false, true}, &wire, &error));
    EXPECT_FALSE(commandWire({QStringLiteral("x"), QStringLiteral(" "), false, true}, &wire, &error));
}

// The guide's page on the script window names its buttons as the window labels them, so a
// relabelled button cannot leave the guide pointing at one nobody sees.
TEST(ScriptWindow, GuidePageNamesEveryButtonAsLabelled)
{
    QFile page(QStringLiteral(WN_SOURCE_DIR "/docs/guide/scripts.md"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    ToolsFixture f;
    ScriptWindow* sw = f.tools()->scriptWindow();
    const QList<QAbstractButton*> buttons = sw->findChildren<QAbstractButton*>();
    ASSERT_GE(buttons.size(), 8);
    for (QAbstractButton* b : buttons) {
        const QString label = b->text().remove(QLatin1Char('&'));
        if (!label.isEmpty()) {
            EXPECT_TRUE(text.contains(QStringLiteral("“%1”").arg(label))) << label.toStdString();
        }
    }
    EXPECT_TRUE(text.contains(QStringLiteral("AT 脚本"))) << "the window's title";
}

// Every file dialog of the console is asked with Chinese size and date columns (whatever the
// system's locale, see the ChineseTexts tests): the script window's and the command list's, and
// the one that saves logs.
TEST(ScriptWindow, EveryFileDialogShowsChineseFormats)
{
    ToolsFixture f;
    ScriptWindow* sw = f.tools()->scriptWindow();
    CommandListWindow* cw = f.tools()->commandWindow();
    QtFileDialogs files(f.window.get());
    const std::pair<const char*, std::function<void()>> asks[] = {
        {"open a script", [&] { sw->chooseOpenFile(); }},
        {"import a command list", [&] { cw->chooseOpenFile(); }},
        {"save a log", [&] { files.saveFileName(QStringLiteral("保存为文件"), QStringLiteral("x.txt"), QString()); }},
    };
    for (const auto& [what, ask] : asks) {
        QString model;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
                    model = view->model()->objectName();
                dialog->reject();
            }
        });
        poll.start();
        ask();
        EXPECT_EQ(model, QStringLiteral("ChineseFileFormats")) << what;
    }
}
