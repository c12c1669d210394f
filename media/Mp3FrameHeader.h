#pragma once
// The 4-byte header of an MPEG audio frame: sync, version, layer, bit rate, sample
// rate and padding give the frame's size and samples.

#include <cstdint>

namespace coreplayer {

struct Mp3FrameInfo {
    int32_t frameBytes = 0;
    int32_t samplesPerFrame = 0;
    int32_t sampleRate = 0;
    double durationMs = 0;
};

// True when the four bytes are a valid MPEG-1, 2 or 2.5 audio frame header.
bool parseMp3FrameHeader(const uint8_t* bytes, Mp3FrameInfo& info);

}  // namespace coreplayer
