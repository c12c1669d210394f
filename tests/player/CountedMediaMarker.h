#pragma once
// Media markers that count themselves, so a test sees every one released.

#include <atomic>
#include <vector>

#include "media/stream/MediaMarker.h"

inline std::atomic<int> g_markersAlive{0};

class CountedMediaMarker : public coreplayer::MediaMarker {
public:
    CountedMediaMarker(uint32_t kind, uint32_t timestamp, uint32_t frameType, uint32_t size = 10)
        : CountedMediaMarker(kind, timestamp, std::vector<uint8_t>(size), frameType) {}
    CountedMediaMarker(uint32_t kind, uint32_t timestamp, std::vector<uint8_t> payload, uint32_t frameType)
        : MediaMarker(kind, timestamp, std::move(payload), frameType) {
        ++g_markersAlive;
    }

protected:
    ~CountedMediaMarker() override { --g_markersAlive; }
};
