// Fuzz target for reading the module's answers: arbitrary bytes in arbitrary chunks (scan lines,
// join and status answers, "+IPD" packets, garbage) go through the same reader the scan and link
// windows use. Checked: no crash, bounded results, every network read back whole, and the same
// answer given in one piece reads the same.
//
// Input: a sequence of records, each one length byte followed by up to that many chunk bytes.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "answers/answer_notes.h"
#include "answers/module_answers.h"
#include "answers/scan_answer.h"

#include "fuzz_input.h"

using namespace wn;
using wn::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<QByteArray> chunks = fuzz::chunksOf(data, size);
    QByteArray all;
    for (const QByteArray& chunk : chunks)
        all += chunk;

    ModuleAnswers pieces;
    qint64 t = 0;
    for (const QByteArray& chunk : chunks)
        pieces.take(chunk, t++);
    ModuleAnswers whole;
    whole.take(all, 0);

    check(pieces.networks().size() <= ModuleAnswers::kMaxNetworks);
    check(pieces.links().size() <= 10);
    check(pieces.networks().size() == whole.networks().size());
    check(pieces.joined() == whole.joined());
    for (const ScanEntry& e : pieces.networks()) {
        check(e.rssi <= 0 && e.rssi >= -128);
        check(e.mac.size() == 17);
        check(signalBars(e.rssi) >= 0 && signalBars(e.rssi) <= 4);
    }

    // A single line as a scan line and as a line of the receive log.
    ScanEntry e;
    if (parseScanLine(all, e))
        check(e.mac.size() == 17 && !encryptionName(e.encryption).isEmpty());
    const AnswerNote* note = explainAnswer(QString::fromLatin1(all));
    check(!note || !note->meaning.isEmpty());
    return 0;
}
