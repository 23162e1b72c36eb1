#pragma once

// Deterministic bulk text for throughput measurements: what `wn7330-sim
// --stream N` writes to the pty, available in-process so a benchmark can feed
// exactly the same bytes without a pseudo-terminal.

#include <QByteArray>
#include <QtGlobal>

namespace wn {

// Line length of the stream, CR LF included.
inline constexpr int kSimStreamLineLength = 80;

// Exactly n bytes (n <= 0 gives an empty array). With lineBreaks, lines of
// kSimStreamLineLength bytes ending in CR LF; without, the same text with no
// line ends at all. Every line starts with a blank and ends with blanks (before
// its CR LF), with blanks between its words, so a reader that loses a blank at
// either end of a read shows it. Every full line carries GBK encoded Chinese; a
// GBK character is never cut in two, and the last partial line, if any, is
// plain ASCII (blanks and dots).
QByteArray simStreamFeed(qint64 n, bool lineBreaks);

}  // namespace wn
