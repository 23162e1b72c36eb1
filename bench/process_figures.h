#pragma once
// What the benchmarks read of their own process on Linux: a line of /proc/self/status, the peak
// memory reset between runs, and a wait that keeps the event loop turning.
#include <QEventLoop>
#include <QTimer>
#include <fstream>
#include <string>

namespace wn::bench {

// A "Key: value kB" line of /proc/self/status (VmRSS, VmHWM…), in kB; 0 when absent.
inline long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0)
            return std::stol(line.substr(k.size()));
    return 0;
}

// Starts the peak resident size (VmHWM) again from the current size.
inline void resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// Lets the event loop run for a while.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace wn::bench
