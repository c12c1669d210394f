#pragma once
// A decoded frame's picture as 32-bit words 0xAARRGGBB, the top row first, for viewers
// that keep a copy of it (a video texture, a stage video plane): a YUV picture is
// converted in its own colour space and range, a 32-bit canvas is copied as it is.

#include <cstdint>
#include <vector>

namespace Zunder {
class BackgroundThreadManager;
}

namespace coreplayer {

struct DecodedFrame;

struct FrameWords {
    int32_t width = 0;
    int32_t height = 0;
    // The colour space code: the kind, plus 16 for full range; 6 ("RGB") for a canvas.
    int32_t colourSpace = 0;
};

// Fills `words` with the picture; false (and `words` unchanged) for a frame without a
// picture of these kinds. Large YUV pictures are converted in bands over `threads`.
bool decodedFrameWords(const DecodedFrame& frame, std::vector<uint32_t>& words, FrameWords& shape,
                       Zunder::BackgroundThreadManager* threads);

}  // namespace coreplayer
