/*
 * Copies one of four constant conversion tables into the caller's nine floats and adjusts its luma
 * factors for full range; no state is kept between calls.
 */
#include "render/gpu/video/YUVConversion.h"

#include <cstring>

namespace render {

namespace {

constexpr float kVideoRangeLumaScale = 1.164383f;

constexpr float kYUVMatrices[4][9] = {
    {kVideoRangeLumaScale, 0, 1.596027f, kVideoRangeLumaScale, -0.391762f, -0.812967f, kVideoRangeLumaScale,
     2.01723f, 0},
    {kVideoRangeLumaScale, 0, 1.792741f, kVideoRangeLumaScale, -0.213249f, -0.532909f, kVideoRangeLumaScale,
     2.112402f, 0},
    {kVideoRangeLumaScale, 0, 1.794107f, kVideoRangeLumaScale, -0.257984f, -0.542583f, kVideoRangeLumaScale,
     2.078705f, 0},
    {kVideoRangeLumaScale, 0, 1.59375f, kVideoRangeLumaScale, -0.377792f, -0.810381f, kVideoRangeLumaScale,
     2.026339f, 0},
};

}  // namespace

void yuvToRGBColumns(int32_t kind, bool fullRange, float out[9]) {
    // The size is taken from the table because `out` is a pointer here, whose `sizeof` would not
    // cover nine floats.
    std::memcpy(out, kYUVMatrices[kind >= 0 && kind < 4 ? kind : 0], sizeof(kYUVMatrices[0]));
    // Entries 0, 3 and 6 are the luma factors of R, G and B.
    if (fullRange)
        for (int32_t channel = 0; channel < 3; ++channel) out[channel * 3] = 1.0f;
}

}  // namespace render
