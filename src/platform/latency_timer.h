#pragma once
// The latency timer of an FTDI USB serial adapter (Linux sysfs `latency_timer`): how long the
// adapter holds a few received bytes before it hands them to the computer, 16 ms by default.
// 1 ms suits quick command and answer work; the system's setting, not the program's, so it
// lasts until the adapter is plugged in again.
#include <QString>
#include <optional>

namespace wn {

constexpr int kDefaultLatencyMs = 16;
constexpr int kFastLatencyMs = 1;

// The sysfs file of the adapter behind `device` (/dev/ttyUSB0, ttyUSB0 or a link to it, such as
// /dev/serial/by-id/…); empty when it has none (not an FTDI adapter, not Linux). `sysRoot` is
// where sysfs is mounted (tests use a folder of their own).
QString latencyTimerPath(const QString& device, const QString& sysRoot = QStringLiteral("/sys"));
// The timer in milliseconds; none when there is no such file or it cannot be read.
std::optional<int> readLatencyTimer(const QString& device, const QString& sysRoot = QStringLiteral("/sys"));
// Sets it (1 to 255 ms). False with the reason in `why`; when the file is not writable the reason
// says how to allow it (a udev rule, or once with sudo).
bool writeLatencyTimer(const QString& device, int ms, QString* why, const QString& sysRoot = QStringLiteral("/sys"));

}  // namespace wn
