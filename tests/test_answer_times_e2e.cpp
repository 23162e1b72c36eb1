// Answer times on a real QSerialPort over a pseudo-terminal: the test is the module, echoes each
// command at once and answers it after a known delay, measuring on the same clock when it read
// the command and when it wrote the answer. Each measured time must be that interval within
// 5 ms; the echo read just before the answer shows that reads are not held back meanwhile.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include "answer_times/answer_times.h"
#include "fakes.h"
#include "platform/serial_port.h"
#include "pty_pair.h"
#include "script/script_execution.h"
#include "script/script_report.h"
#include "script_helpers.h"

using namespace wn;
using namespace wn::test;

#ifdef Q_OS_UNIX
namespace {

// Reads command lines, echoes each at once and answers "OK" after the delay its number names
// ("AT+DELAY=80"); records its own read and write times.
class DelayingModule : public QObject {
public:
    explicit DelayingModule(PtyPair& pty) : pty_(pty), notifier_(pty.masterFd(), QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readable(); });
    }
    QList<qint64> answered;  // write time minus read time, per command

private:
    void readable()
    {
        char buf[512];
        const ssize_t n = ::read(pty_.masterFd(), buf, sizeof buf);
        if (n <= 0)
            return;
        const qint64 readAt = steadyClock().nowMs();
        line_.append(buf, n);
        qsizetype nl;
        while ((nl = line_.indexOf("\r\n")) >= 0) {
            const QByteArray cmd = line_.left(nl);
            line_.remove(0, nl + 2);
            pty_.writeToPort(cmd + "\r\r\n");
            const int delay = cmd.mid(cmd.indexOf('=') + 1).toInt();
            auto* t = new QTimer(this);
            t->setSingleShot(true);
            t->setTimerType(Qt::PreciseTimer);
            connect(t, &QTimer::timeout, this, [this, t, readAt] {
                answered << steadyClock().nowMs() - readAt;
                pty_.writeToPort("\r\nOK\r\n");
                t->deleteLater();
            });
            t->start(delay);
        }
    }

    PtyPair& pty_;
    QSocketNotifier notifier_;
    QByteArray line_;
};

// The console on a real port: the test holds the pty's other end.
class AnswerTimesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        WN_REQUIRE_PTY(pty);
        ASSERT_TRUE(port.open(pty.slavePath(), LineSettings{}));
    }
    PtyPair pty;
    QtSerialPort port;
    ClosingOwner owner{port};
    RecordingDialogs dialogs;
    QuietLog sendLog, receiveLog;
    Console console{port, owner, dialogs, sendLog, receiveLog};
};

}  // namespace

TEST_F(AnswerTimesEndToEnd, MeasuredTimesMatchTheModulesOwnWithin5Ms)
{
    AnswerTimes times(console);
    DelayingModule module(pty);
    QList<AnswerTime> got;
    QObject::connect(&times, &AnswerTimes::decided, [&](const AnswerTime& t) { got << t; });

    // Every time is answered and never shorter than the module's own; one of up to three tries
    // of each delay is within 5 ms of it (a loaded machine may deschedule the test between the
    // module's write and the console's read: that lateness is not the console's).
    const QList<int> delays = {5, 20, 80, 200};
    for (int delay : delays) {
        SCOPED_TRACE(delay);
        bool close = false;
        for (int attempt = 0; attempt < 3 && !close; ++attempt) {
            const qsizetype before = got.size();
            ASSERT_TRUE(console.SendCommandLine(QStringLiteral("AT+DELAY=%1").arg(delay)));
            ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() > before; }, 5000));
            QTest::qWait(30);  // nothing more follows
            ASSERT_EQ(got.size(), before + 1);
            ASSERT_EQ(module.answered.size(), got.size());
            const AnswerTime& t = got.last();
            ASSERT_TRUE(t.answered());
            EXPECT_EQ(t.finalLine, "OK");
            EXPECT_GE(t.ms, module.answered.last() - 5);
            close = qAbs(t.ms - module.answered.last()) <= 5;
        }
        EXPECT_TRUE(close) << got.last().ms << " ms against " << module.answered.last();
    }
    const QList<AnswerRow> rows = times.table().rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].command, "AT+DELAY=20");
}

// A command whose answer streams (a scan, a link's data) before its final line: reads are held
// back more the longer it waits, so a long stream costs about what it costs with nothing waiting,
// and the time stays within 2 % of the module's own (and a few ms for the machine).
TEST_F(AnswerTimesEndToEnd, AStreamingAnswerIsReadLessOftenAndTimedWithin2Percent)
{
    const QList<QPair<qint64, int>> pacing = {{0, 0}, {49, 0}, {50, 1}, {260, 5}, {1000, 20}, {60000, 20}};
    for (const auto& [waited, ms] : pacing)
        EXPECT_EQ(AnswerTimes::readPacingAfter(waited), ms) << waited;
    AnswerTimes times(console);
    QList<AnswerTime> got;
    QObject::connect(&times, &AnswerTimes::decided, [&](const AnswerTime& t) { got << t; });
    int reads = 0;
    QObject::connect(&console.receivePipeline(), &ReceivePipeline::bytesReceived, [&] { ++reads; });

    // The module: as soon as the command is read, a line every 2 ms for 800 ms, then OK.
    QSocketNotifier commandIn(pty.masterFd(), QSocketNotifier::Read);
    QElapsedTimer since;
    QTimer stream;
    stream.setTimerType(Qt::PreciseTimer);
    stream.setInterval(2);
    qint64 answeredMs = -1;
    QObject::connect(&commandIn, &QSocketNotifier::activated, [&] {
        char buf[256];
        if (::read(pty.masterFd(), buf, sizeof buf) > 0 && !stream.isActive()) {
            since.start();
            stream.start();
        }
    });
    QObject::connect(&stream, &QTimer::timeout, [&] {
        if (since.elapsed() < 800) {
            pty.writeToPort("+CWLAP:(3,\"net\",-60,\"aa:bb:cc:dd:ee:ff\",6)\r\n");
            return;
        }
        stream.stop();
        answeredMs = since.elapsed();
        pty.writeToPort("\r\nOK\r\n");
    });
    ASSERT_TRUE(console.SendCommandLine(QStringLiteral("AT+CWLAP")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !got.isEmpty(); }, 5000));
    ASSERT_TRUE(got[0].answered());
    // Never shorter than the module's own; late by at most the pacing at that point (2 % of it)
    // and what a loaded machine adds.
    EXPECT_GE(got[0].ms, answeredMs - 2);
    EXPECT_LE(got[0].ms, answeredMs + answeredMs / 50 + 15);
    // Some 400 writes; read each at once, they would be about as many reads.
    EXPECT_LT(reads, 200) << reads;
}

// A script's report gives each command step its answer time, measured the same way.
TEST_F(AnswerTimesEndToEnd, ScriptStepsCarryTheirAnswerTimes)
{
    DelayingModule module(pty);
    ScriptExecution run(parseOk("AT+DELAY=30\nAT+DELAY=120 expect \"OK\"\nwait 10ms\n"), console);
    QList<StepResult> steps;
    bool done = false;
    QObject::connect(&run, &ScriptExecution::stepFinished, [&](const StepResult& r) { steps << r; });
    QObject::connect(&run, &ScriptExecution::finished, [&] { done = true; });
    run.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    ASSERT_EQ(steps.size(), 3);
    ASSERT_EQ(module.answered.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(steps[i].passed());
        EXPECT_NEAR(double(steps[i].answerMs), double(module.answered[i]), 5.0);
        EXPECT_TRUE(stepLine(steps[i]).contains(QStringLiteral("，应答 %1 ms）").arg(steps[i].answerMs)))
            << stepLine(steps[i]).toStdString();
    }
    EXPECT_EQ(steps[2].answerMs, -1);  // no command
    EXPECT_FALSE(stepLine(steps[2]).contains(QStringLiteral("应答")));
}
#endif
