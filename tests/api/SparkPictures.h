#pragma once
// The pictures the engine's Spark decoder gives for a run of coded pictures decoded in
// order: what a Video showing them must draw, one stage pixel per picture pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/video/codec/QuantTables.h"
#include "media/video/codec/SparkDecoder.h"
#include "tests/media/FfmpegOracle.h"

namespace Quenvar {

// Each picture (Spark bytes, without an FLV frame byte) in deblocking `mode` (0 as each
// header asks, 1 never, 2 always), as opaque 0xAARRGGBB words converted in colour
// space 0, limited range.
inline std::vector<std::vector<uint32_t>> sparkPictures(const std::vector<std::vector<uint8_t>>& coded,
                                                        int32_t width, int32_t height, uint32_t mode) {
    coreplayer::acquireDequantTable();
    coreplayer::SparkDecoder* decoder = coreplayer::SparkDecoder::create(width, height);
    decoder->setOption({8, mode});
    std::vector<std::vector<uint32_t>> pictures;
    for (const std::vector<uint8_t>& picture : coded) {
        std::vector<uint32_t> words(size_t(width) * size_t(height));
        coreplayer::PixelBufferDesc dest;
        dest.width = uint32_t(width);
        dest.height = uint32_t(height);
        dest.stride = uint32_t(width) * 4;
        dest.pixels = reinterpret_cast<uint8_t*>(words.data());
        EXPECT_EQ(decoder->decode(picture.data(), uint32_t(picture.size()), &dest), 0);
        pictures.push_back(std::move(words));
    }
    coreplayer::SparkDecoder::destroy(decoder);
    coreplayer::releaseDequantTable();
    return pictures;
}

// An FLV of `frames` pictures of ffmpeg's test pattern at `width` x `height`, made by its
// Spark encoder into the scratch file `name`, and the pictures the engine's decoder gives
// for it.
struct SparkStream {
    std::vector<uint8_t> file;
    std::vector<std::vector<uint32_t>> pictures;
};

// False when ffmpeg fails.
inline bool makeSparkStream(const std::string& name, int32_t width, int32_t height, int32_t frames,
                            SparkStream& out) {
    const auto flv = mediatest::scratchPath(name);
    if (!mediatest::runFfmpeg("-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                              std::to_string(height) + ":rate=25 -frames:v " + std::to_string(frames) +
                              " -an -c:v flv -q:v 4 -g " + std::to_string(frames) + " " + flv.string()))
        return false;
    out.file = mediatest::readFile(flv);
    std::vector<std::vector<uint8_t>> coded;
    for (const std::vector<uint8_t>& payload : mediatest::flvVideoPayloads(out.file))
        coded.emplace_back(payload.begin() + 1, payload.end());
    out.pictures = sparkPictures(coded, width, height, 0);
    return true;
}

}  // namespace Quenvar
