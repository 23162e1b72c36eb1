#pragma once
// What the script benchmarks share: the simulated module served on a pseudo-terminal, the real
// port opened on it, a console that logs nowhere, and the script parsed; each benchmark adds
// only what it measures.
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "cli/simulated_port.h"
#include "console/console.h"
#include "platform/serial_port.h"
#include "script/script.h"

namespace wn::bench {

class NullLog : public ILog {
public:
    void append(const QString&) override {}
    void clear() override {}
};
class StderrDialogs : public IDialogs {
public:
    void message(const QString& t, const QString&, Icon) override { std::fprintf(stderr, "%s\n", qPrintable(t)); }
};
class NoOwner : public IPortOwner {
public:
    void fail() override {}
};

// The value after `name` on the command line as a whole number of at least 1, or `fallback`.
inline int intOption(const QStringList& args, const char* name, int fallback)
{
    const qsizetype i = args.indexOf(QLatin1String(name));
    return i >= 0 && i + 1 < args.size() ? std::max(1, args[i + 1].toInt()) : fallback;
}

struct ScriptRig {
    SimulatedPort sim;
    QtSerialPort port;
    NoOwner owner;
    StderrDialogs dialogs;
    NullLog sendLog, receiveLog;
    std::unique_ptr<Console> console;
    Script script;

    // Serves the module, opens the port at `settings` and parses `text`; false (said on stderr)
    // when any of it fails.
    bool start(const LineSettings& settings, const QByteArray& text)
    {
        QString error;
        if (!sim.start(&error)) {
            std::fprintf(stderr, "simulated module: %s\n", qPrintable(error));
            return false;
        }
        if (!port.open(sim.devicePath(), settings)) {
            std::fprintf(stderr, "open failed: %s\n", qPrintable(port.openFailureReason()));
            return false;
        }
        console = std::make_unique<Console>(port, owner, dialogs, sendLog, receiveLog);
        ScriptError e;
        if (!parseScript(text, {}, &script, &e)) {
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
            return false;
        }
        return true;
    }
};

}  // namespace wn::bench
