#pragma once

// Deterministic bulk text for throughput measurements: what `wn7330-sim
// --stream N` writes to the pty, available in-process so a benchmark can feed
// exactly the same bytes without a pseudo-terminal.

#include <QByteArray>
#include <QtGlobal>

// Line length of the stream, CR LF included.
inline constexpr int kSimStreamLineLength = 80;

// Exactly n bytes (n <= 0 gives an empty array). With lineBreaks, lines of
// kSimStreamLineLength bytes ending in CR LF; without, the same text with no
// line ends at all. The text has no spaces and every full line carries GBK
// encoded Chinese; a GBK character is never cut in two, and the last partial
// line, if any, is plain ASCII.
QByteArray simStreamFeed(qint64 n, bool lineBreaks);
