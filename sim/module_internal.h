#pragma once

// Helpers shared by the units of the simulated module (one unit per command
// family). Not part of the module's interface.

#include <QByteArray>
#include <QtGlobal>

namespace wn {

namespace simdetail {

// Output the module may hold at once; beyond this new answers are lost, the
// way a real UART buffer overflows when nobody drains it.
constexpr qint64 kMaxQueuedBytes = 256 * 1024;

// Timings of the slow operations, in milliseconds.
constexpr qint64 kBootBannerDelay = 300;
constexpr qint64 kReadyAfterNoise = 60;
constexpr qint64 kEnSettleMs = 10;  // EN's RC: a shorter release does not start the chip
constexpr qint64 kJoinConnected = 1200;
constexpr qint64 kJoinGotIp = 1800;
constexpr qint64 kJoinOk = 1850;
constexpr qint64 kJoinWrongPassword = 2500;
constexpr qint64 kJoinNotFound = 3000;
constexpr qint64 kScanTime = 400;
constexpr qint64 kPingTimeout = 1000;

inline QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

inline QByteArray quoted(const QByteArray& s)
{
    return '"' + s + '"';
}

}  // namespace simdetail

}  // namespace wn
