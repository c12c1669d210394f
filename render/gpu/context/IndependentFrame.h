#pragma once
// Whether a compressed video frame decodes without the frames before it, read from its
// first bytes by codec. Every byte looked at lies inside `length`: a frame too short
// for the bytes its codec names is not independent.

#include <cstddef>
#include <cstdint>

namespace render {

// Codec 2 marks a picture header whose size code selects where the frame type lies;
// codec 4 keeps a key-frame flag in the top bit of the first byte.
enum VideoCodecId : uint32_t { kCodecH263 = 2, kCodecKeyFlagged = 4 };

bool isIndependentFrame(uint32_t codecId, const uint8_t* data, size_t length);

}  // namespace render
