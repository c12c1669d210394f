#pragma once
// A compiled shader program as the filters and fills that run it share it: the
// interpreter's instruction records and the images of the inputs the program brings
// along itself (the table entries after the ones its user supplies). It never changes
// once made; holders keep it through a counted reference, and the last one frees it.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "render/soft/shader/ShaderInterpreter.h"

namespace render {

// An input image a program owns: its table entry, whose pixels point into `bytes`. An
// image whose bytes do not hold every pixel its size and format name gives an entry
// without pixels, which ends the table there.
struct ShaderProgramImage {
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t format = 0;
    std::vector<uint8_t> bytes;

    ShaderImage entry() const {
        ShaderImage image{width, height, format, nullptr};
        if (width == 0 || height == 0) return image;
        uint64_t pixelBytes = 0;
        switch (image.channelType()) {
            case kShaderChannels8:
                pixelBytes = 4;
                break;
            case kShaderChannels16:
                pixelBytes = 8;
                break;
            case kShaderChannelsFloat:
                pixelBytes = uint64_t(image.channels() > 0 ? image.channels() : 0) * 4;
                break;
            default:
                break;
        }
        const uint64_t needed = uint64_t(image.rowStride()) * (height - 1u) + pixelBytes * width;
        if (needed <= bytes.size()) image.pixels = const_cast<uint8_t*>(bytes.data());
        return image;
    }
};

class ShaderProgram {
public:
    explicit ShaderProgram(std::vector<ShaderRecord> code, std::vector<ShaderProgramImage> images = {},
                           int32_t outputChannels = 4)
        : m_code(std::move(code)), m_images(std::move(images)), m_outputChannels(outputChannels) {}

    std::span<const ShaderRecord> code() const { return m_code; }
    std::span<const ShaderProgramImage> images() const { return m_images; }
    bool hasCode() const { return !m_code.empty(); }
    // The channels a pixel of the program's output has (1 to 4), for results written as
    // floats.
    int32_t outputChannels() const { return m_outputChannels; }

private:
    std::vector<ShaderRecord> m_code;
    std::vector<ShaderProgramImage> m_images;
    int32_t m_outputChannels;
};

}  // namespace render
