// Shader programs from outside over a 4x4 image. The first byte picks the run's switches
// (bits 0-1 the pass width less one, bits 2-3 the channel type of input 1, bit 4 input 1
// read sequentially, bit 5 one pixel for every x, bits 6-7 the channel type of the
// output); the rest is the instruction records, header first, as the program producer
// writes them. Input 2 is a float image read by coordinates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/soft/shader/ShaderInterpreter.h"

namespace {

using render::ShaderChannelType;
using render::ShaderImage;
using render::ShaderInterpreter;
using render::ShaderRecord;
using render::ShaderStepping;

constexpr int kSide = 4;
constexpr uint32_t kMaxPixelSize = 16;

ShaderChannelType typeOf(unsigned bits) {
    return bits == 1   ? render::kShaderChannels16
           : bits == 2 ? render::kShaderChannelsFloat
                       : render::kShaderChannels8;
}

uint32_t pixelSize(ShaderChannelType type) {
    return type == render::kShaderChannels8 ? 4 : type == render::kShaderChannels16 ? 8 : 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t switches = data[0];
    std::vector<ShaderRecord> records((size - 1) / sizeof(ShaderRecord));
    if (!records.empty()) std::memcpy(records.data(), data + 1, records.size() * sizeof(ShaderRecord));

    alignas(16) uint8_t output[kSide * kSide * kMaxPixelSize] = {};
    alignas(16) uint8_t input[kSide * kSide * kMaxPixelSize];
    alignas(16) float floats[kSide * kSide * 4];
    for (size_t i = 0; i < sizeof(input); ++i) input[i] = uint8_t(i * 29 + 7);
    for (size_t i = 0; i < std::size(floats); ++i) floats[i] = float(i) * 0.0625f - 1.0f;

    const ShaderChannelType inputType = typeOf(switches >> 2 & 3);
    const ShaderChannelType outputType = typeOf(switches >> 6 & 3);
    std::array<ShaderImage, ShaderInterpreter::kMaxInputs> table{};
    table[0] = {kSide, kSide, ShaderImage::formatWord(outputType, 4, kSide * pixelSize(outputType)), output};
    table[1] = {kSide, kSide, ShaderImage::formatWord(inputType, 4, kSide * pixelSize(inputType)), input};
    table[2] = {kSide, kSide, ShaderImage::formatWord(render::kShaderChannelsFloat, 4, kSide * 16), floats};

    ShaderInterpreter interpreter(records, table, 3);
    if (switches & 16) interpreter.steppings[1].flags |= ShaderStepping::kSequential;
    if (switches & 32) interpreter.steppings[1].flags |= ShaderStepping::kSamePixel;
    for (ShaderStepping& stepping : interpreter.steppings) {
        stepping.stepXa = 0.75f;
        stepping.stepYb = 1.25f;
        for (int k = 0; k < 4; ++k) {
            stepping.x[k] = stepping.rowX[k] = float(k) * 0.75f - 1.0f;
            stepping.y[k] = stepping.rowY[k] = -0.5f;
        }
    }
    const int passWidth = (switches & 3) + 1;
    interpreter.run(kSide - kSide % passWidth, kSide, passWidth);
    return 0;
}
