// libFuzzer target for the simulated module's command parser and state machine.
//
// The input is split into a seed and a series of steps; each step writes a
// chunk of arbitrary bytes (or the lone escape sequence) and moves the clock
// on, then collects the output. Besides the sanitizers, it checks that the
// output queue stays bounded and ordered in time.

#include "sim/module.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"

using namespace wn;
using wn::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    SimModule sim(in.ConsumeIntegral<uint32_t>());
    qint64 now = in.ConsumeIntegralInRange<qint64>(0, 1000);
    qint64 outputSize = 0;
    while (in.remaining_bytes() > 0) {
        QByteArray chunk;
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
            chunk = "+++";
        } else {
            const std::string bytes = in.ConsumeRandomLengthString(512);
            chunk = QByteArray(bytes.data(), qsizetype(bytes.size()));
            // Mostly whole lines, as a host writes them.
            if (in.ConsumeBool())
                chunk += "\r\n";
        }
        sim.feed(chunk, now);
        // Small steps mostly, now and then a long silence.
        now += in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 50) : in.ConsumeIntegralInRange<int>(0, 20000);
        outputSize += sim.takeOutput(now).size();
        const qint64 due = sim.nextDueMs();
        check(due == -1 || due > now);
        check(sim.pendingBytes() >= 0 && sim.pendingBytes() <= 256 * 1024);
    }
    // Everything still queued comes out eventually, and then nothing is pending.
    sim.takeOutput(now + 24 * 3600 * 1000);
    check(sim.nextDueMs() == -1 && sim.pendingBytes() == 0);
    (void)outputSize;
    return 0;
}
