// Each step's answer is its own: the runner on a real QSerialPort over a pseudo-terminal whose
// far end the test plays, with the timings that made a late OK or an unsolicited line decide the
// wrong step (one read, byte by byte, a trailing OK 30 ms and 300 ms late, lines between, echo
// on and off); and the same rules on a fake clock where real time adds nothing.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include "console/console.h"
#include "fakes.h"
#include "platform/serial_port.h"
#include "pty_pair.h"
#include "script/runner.h"
#include "script/script_execution.h"
#include "script_helpers.h"

using namespace wn;
using namespace wn::test;

namespace {

// What the far end says to a command line: pieces, each after its delay from the command.
struct Piece {
    int afterMs;
    QByteArray bytes;
};
using Answers = std::function<QList<Piece>(const QByteArray& line)>;

// The module's end of the pty: reads command lines, answers them on timers, echo as asked,
// each piece in one write or byte by byte.
class FarEnd : public QObject {
public:
    FarEnd(PtyPair& pty, Answers answers, bool echo, bool byteByByte)
        : pty_(pty), answers_(std::move(answers)), echo_(echo), byteByByte_(byteByByte),
          notifier_(pty.masterFd(), QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readable(); });
        dripTimer_.setTimerType(Qt::PreciseTimer);
        connect(&dripTimer_, &QTimer::timeout, this, [this] {
            if (drip_.isEmpty()) {
                dripTimer_.stop();
                return;
            }
            pty_.writeToPort(drip_.left(1));
            drip_.remove(0, 1);
        });
    }

private:
    void readable()
    {
        char buf[512];
        const ssize_t n = ::read(pty_.masterFd(), buf, sizeof buf);
        if (n <= 0)
            return;
        line_.append(buf, n);
        qsizetype nl;
        while ((nl = line_.indexOf("\r\n")) >= 0) {
            const QByteArray cmd = line_.left(nl);
            line_.remove(0, nl + 2);
            QList<Piece> pieces = answers_(cmd);
            // Pieces due "before" (afterMs < 0) come ahead of the echo.
            qsizetype at = 0;
            while (at < pieces.size() && pieces[at].afterMs < 0)
                ++at;
            if (echo_)
                pieces.insert(at, {0, cmd + "\r\n"});
            for (const Piece& p : pieces)
                QTimer::singleShot(qMax(0, p.afterMs), this, [this, bytes = p.bytes] { write(bytes); });
        }
    }
    void write(const QByteArray& bytes)
    {
        if (!byteByByte_) {
            pty_.writeToPort(bytes);
            return;
        }
        // One byte a millisecond, in order, whatever else is due meanwhile.
        drip_ += bytes;
        if (!dripTimer_.isActive())
            dripTimer_.start(1);
    }

    PtyPair& pty_;
    Answers answers_;
    bool echo_, byteByByte_;
    QSocketNotifier notifier_;
    QByteArray line_;
    QByteArray drip_;
    QTimer dripTimer_;
};

struct PtyOutcome {
    ScriptRunner::Outcome outcome = ScriptRunner::Outcome::Running;
    int failedLine = 0;
    int steps = 0;
};

PtyOutcome runOnPty(const QByteArray& text, Answers answers, bool echo, bool byteByByte)
{
    PtyPair pty;
    PtyOutcome r;
    if (!pty.ok())
        return r;
    QtSerialPort port;
    if (!port.open(pty.slavePath(), LineSettings{}))
        return r;
    ClosingOwner owner(port);
    RecordingDialogs dialogs;
    QuietLog sendLog, receiveLog;
    Console console(port, owner, dialogs, sendLog, receiveLog);
    FarEnd far(pty, std::move(answers), echo, byteByByte);
    ScriptExecution run(wn::test::parseOk(text), console);
    bool done = false;
    QObject::connect(&run, &ScriptExecution::stepFinished, [&](const StepResult& s) {
        ++r.steps;
        if (!s.passed())
            r.failedLine = s.line;
    });
    QObject::connect(&run, &ScriptExecution::finished, [&](ScriptRunner::Outcome o) {
        r.outcome = o;
        done = true;
    });
    run.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    return r;
}

}  // namespace

TEST(ScriptAnswers, ALateOrStrayLineNeverDecidesTheNextStepOnAPty)
{
    if (!kHavePtys)
        GTEST_SKIP() << "this system has no pseudo-terminals";
    // The module: AT+CIFSR tells the address at once and closes with OK `late` ms after;
    // AT+FOOBAR is refused, AT is accepted.
    auto cifsr = [](int late, const QByteArray& lineBetween = {}) {
        return [late, lineBetween](const QByteArray& cmd) -> QList<Piece> {
            if (cmd == "AT+CIFSR")
                return {{0, "+CIFSR:STAIP,\"192.168.1.5\"\r\n+CIFSR:STAMAC,\"aa:bb\"\r\n"},
                        {late, "\r\nOK\r\n" + lineBetween}};
            if (cmd == "AT+FOOBAR")
                return {{5, "\r\nERROR\r\n"}};
            return {{5, "\r\nOK\r\n"}};
        };
    };
    // A join the module refuses after telling the disconnect; AT answered with a late OK.
    auto join = [](const QByteArray& cmd) -> QList<Piece> {
        if (cmd.startsWith("AT+CWJAP"))
            return {{30, "WIFI DISCONNECT\r\n+CWJAP:1\r\n\r\nFAIL\r\n"}};
        return {{0, "\r\n"}, {30, "OK\r\n"}};
    };
    // The expected text, then the module's refusal a little later.
    auto refusedAfter = [](const QByteArray& cmd) -> QList<Piece> {
        if (cmd.startsWith("AT+CIPSTART"))
            return {{0, "ALREADY CONNECT\r\n"}, {30, "\r\nERROR\r\n"}};
        return {{0, "\r\nOK\r\n"}};
    };
    // The join's continuation: the address, then OK (or FAIL) 300 ms later.
    auto continued = [](const QByteArray& last) {
        return [last](const QByteArray& cmd) -> QList<Piece> {
            if (cmd.startsWith("AT+CWJAP"))
                return {{0, "WIFI CONNECTED\r\nWIFI GOT IP\r\n"}, {300, "\r\n" + last + "\r\n"}};
            return {{0, "\r\nOK\r\n"}};
        };
    };
    // Stale bytes between the write and the echo: a late OK of the step before, ahead of the
    // echo of the command the module refuses.
    auto staleBeforeEcho = [](const QByteArray& cmd) -> QList<Piece> {
        if (cmd == "AT+FOOBAR")
            return {{-1, "OK\r\n"}, {5, "\r\nERROR\r\n"}};
        return {{0, "\r\nOK\r\n"}};
    };
    const QByteArray stale = "ATE0\nAT+CIFSR expect \"STAIP\"\nAT+FOOBAR\n";
    const QByteArray staleOk = "AT+CIFSR expect \"STAIP\"\nAT\n";
    const QByteArray joinScript = "AT\nAT+CWJAP=\"lab\",\"wrong\" timeout 2s\n";
    const QByteArray cipstart = "AT+CIPSTART=\"TCP\",\"h\",80 expect \"CONNECT\"\nAT\n";
    const QByteArray joinCont = "AT+CWJAP=\"lab\",\"pw\" expect \"WIFI GOT IP\"\nexpect \"OK\"\nAT\n";
    struct Case {
        const char* name;
        QByteArray script;
        Answers answers;
        bool echo, byteByByte;
        ScriptRunner::Outcome outcome;
        int failedLine;
    };
    using O = ScriptRunner::Outcome;
    const QList<Case> cases = {
        {"OK in the same read, echo off", stale, cifsr(0), false, false, O::Failed, 3},
        {"OK in the same read, echo on", stale, cifsr(0), true, false, O::Failed, 3},
        {"byte by byte, echo off", stale, cifsr(0), false, true, O::Failed, 3},
        {"byte by byte, echo on", stale, cifsr(0), true, true, O::Failed, 3},
        {"OK 30 ms late, echo off", stale, cifsr(30), false, false, O::Failed, 3},
        {"OK 30 ms late, echo on", stale, cifsr(30), true, false, O::Failed, 3},
        {"OK 300 ms late, echo off", stale, cifsr(300), false, false, O::Failed, 3},
        {"OK 300 ms late, echo on", stale, cifsr(300), true, false, O::Failed, 3},
        {"OK 300 ms late and a good next step", staleOk, cifsr(300), false, false, O::Passed, 0},
        {"unsolicited lines after the OK", staleOk, cifsr(30, "WIFI DISCONNECT\r\n+IPD,4:OK\r\n"), true, false,
         O::Passed, 0},
        {"a join refused after a late OK, echo off", joinScript, join, false, false, O::Failed, 2},
        {"a join refused after a late OK, echo on", joinScript, join, true, true, O::Failed, 2},
        {"ERROR after the expected text", cipstart, refusedAfter, false, false, O::Failed, 1},
        {"a continuation's OK 300 ms late", joinCont, continued("OK"), true, false, O::Passed, 0},
        {"a continuation's FAIL 300 ms late", joinCont, continued("FAIL"), false, false, O::Failed, 2},
        {"stale OK between the write and the echo", "AT\nAT+FOOBAR\n", staleBeforeEcho, true, false, O::Failed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PtyOutcome r = runOnPty(c.script, c.answers, c.echo, c.byteByByte);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.failedLine, c.failedLine);
    }
}

// The run that reported three passes while the module refused the third command.
TEST(ScriptAnswers, TheStaleOkScriptFailsAtItsThirdLineAgainstTheSimulatedModule)
{
    if (!kHavePtys)
        GTEST_SKIP() << "the simulated module serves on a pseudo-terminal";
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("stale.at")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ATE0\nAT+CIFSR expect \"STAIP\"\nAT+FOOBAR\n");
    f.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(WN_CONSOLE_BINARY),
            {QStringLiteral("--script"), f.fileName(), QStringLiteral("--simulate")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("✓ 第 2 行 AT+CIFSR expect \"STAIP\""))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("✗ 第 3 行 AT+FOOBAR"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ERROR"))) << out.toStdString();
}
