// What the fuzz targets share: the check that stops a run at the first wrong result, and the
// input read as chunks (each record one length byte followed by up to that many bytes), so every
// reader is also driven with its input split at every possible place.
#pragma once

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace wn::fuzz {

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline std::vector<QByteArray> chunksOf(const uint8_t* data, size_t size)
{
    std::vector<QByteArray> chunks;
    for (size_t i = 0; i < size;) {
        const size_t n = std::min<size_t>(data[i], size - i - 1);
        chunks.emplace_back(reinterpret_cast<const char*>(data + i + 1), qsizetype(n));
        i += 1 + n;
    }
    return chunks;
}

}  // namespace wn::fuzz
