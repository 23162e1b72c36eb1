// Fuzz target for the receive handling: arbitrary bytes in arbitrary chunks go through the
// same decode, count and append steps as the console, and the result is checked against
// decoding everything in one piece: every character, blanks included, whatever the chunking.
//
// Input: a sequence of records, each one length byte followed by up to that many chunk bytes.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/line_ends.h"
#include "core/log.h"
#include "core/receive_filter.h"

#include "fuzz_input.h"

using namespace wn;
using wn::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<QByteArray> chunks = fuzz::chunksOf(data, size);

    ReceiveFilter filter;
    ByteCounter counted;
    QByteArray all;
    QString log;  // what the receive log would hold
    for (const QByteArray& chunk : chunks) {
        all += chunk;
        counted.add(chunk.size());
        log += normalizeLineEnds(filter.take(chunk));
    }
    check(counted.value() == quint64(all.size()));
    check(counted.text() == QString::number(all.size()));

    // The log is exactly the whole input decoded in one piece, its line ends made one break each.
    StreamDecoder whole;
    check(log == normalizeLineEnds(whole.decode(all)));
    return 0;
}
