// Fuzz target for the script parser: any bytes as a script file, with and without values given
// from outside. The parser either refuses with a located message or gives a script whose
// repeats pair up; it never crashes, hangs or grows without bound. The runner then takes the
// parsed script a few steps against a link that answers everything, so markers and captured
// values are exercised too.
//
// Input: the first byte picks the given values; the rest is the script.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "script/runner.h"
#include "script/script.h"

#include "fuzz_input.h"

using namespace wn;
using wn::fuzz::check;

namespace {

struct EchoLink : IScriptLink {
    bool send(const QString&, QString*) override { return true; }
    bool sendBytes(const QByteArray&, QString*) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ScriptValues given;
    if (data[0] & 1)
        given.insert(QStringLiteral("N"), QStringLiteral("3"));
    if (data[0] & 2)
        given.insert(QStringLiteral("PASS"), QStringLiteral("a\"b"));
    if (data[0] & 4)
        given.insert(QStringLiteral("SSID"), QString::fromUtf8("实验室"));
    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    Script script;
    ScriptError error;
    if (!parseScript(text, given, &script, &error)) {
        check(!error.message.isEmpty());
        check(error.line >= 0 && error.column >= 0);
        check(script.steps.isEmpty());
        return 0;
    }
    check(!script.steps.isEmpty());
    for (int i = 0; i < script.steps.size(); ++i) {
        const ScriptStep& s = script.steps[i];
        if (s.kind == ScriptStep::Kind::RepeatBegin) {
            check(s.jump > i && s.jump < script.steps.size());
            check(script.steps[s.jump].kind == ScriptStep::Kind::RepeatEnd && script.steps[s.jump].jump == i);
        }
        check(s.line >= 1);
    }
    check(script.runLength() >= 0);

    // A few steps of the run: every answer is OK and says something for the captures.
    EchoLink link;
    ScriptRunner runner(script, link);
    qint64 now = 0;
    runner.start(now);
    for (int i = 0; i < 64 && runner.running(); ++i) {
        runner.received("+CIFSR:STAIP,\"10.0.0.1\"\r\nready\r\nOK\r\n", now);
        const qint64 due = runner.nextDueMs();
        now = due < 0 ? now + 1 : qMax(now + 1, due);
        runner.advance(now);
    }
    runner.stop(now);
    return 0;
}
