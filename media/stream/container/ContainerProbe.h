#pragma once
// What the first eight bytes of a played file say it is.

#include <cstdint>
#include <cstring>

namespace coreplayer {

enum class ContainerKind { kUnknown, kFlv, kMp4, kPlaylist };

inline ContainerKind probeContainer(const uint8_t (&first)[8]) {
    if (std::memcmp(first, "FLV", 3) == 0) return ContainerKind::kFlv;
    if (std::memcmp(first + 4, "wide", 4) == 0 || std::memcmp(first + 4, "moov", 4) == 0 ||
        std::memcmp(first + 4, "ftyp", 4) == 0)
        return ContainerKind::kMp4;
    if (std::memcmp(first, "#EXTM3U", 7) == 0) return ContainerKind::kPlaylist;
    return ContainerKind::kUnknown;
}

}  // namespace coreplayer
