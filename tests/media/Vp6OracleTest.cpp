/*
 * Decodes hand-built VP6 streams with Vp6Decoder and compares the pictures sample by sample with
 * what ffmpeg makes of the same bytes. The test lists frame layouts per case and turns them into
 * bytes. ffmpeg gets the whole case wrapped in an FLV file, while one decoder instance takes the
 * frames in order, because inter frames build on the pictures and models before them. ffmpeg's raw
 * output holds the pictures end to end, so a running byte offset pairs them with the decoder's.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "media/video/codec/Vp6Decoder.h"
#include "tests/media/FfmpegOracle.h"
#include "tests/media/Vp6StreamWriter.h"

using namespace coreplayer;
using mediatest::Vp6FrameLayout;

namespace {

// The name is also the stem of the scratch .flv and .raw files, so cases need different names.
struct StreamCase {
    const char* name;
    std::vector<Vp6FrameLayout> frames;
};

// ffmpeg's yuv420p pictures of an FLV made of these frames.
std::vector<uint8_t> oracleDecode(const std::string& name, const std::vector<std::vector<uint8_t>>& frames,
                                  const std::vector<bool>& keys) {
    const auto flv = mediatest::scratchPath(name + ".flv"), raw = mediatest::scratchPath(name + ".raw");
    {
        // The inner scope closes the stream, which flushes the file before ffmpeg opens it.
        const auto file = mediatest::makeVp6Flv(frames, keys);
        std::ofstream out(flv, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    // Passthrough stops ffmpeg from repeating or dropping pictures to even out the timing; either
    // would shift all later pictures against the running offset. A failed run returns an empty
    // vector, which the caller's size check reports at the first frame.
    if (!mediatest::runFfmpeg("-i " + flv.string() + " -vsync passthrough -f rawvideo -pix_fmt yuv420p " +
                              raw.string()))
        return {};
    return mediatest::readFile(raw);
}

// The number of samples of the picture that differ from ffmpeg's picture at `oracle`.
size_t countDifferences(const Vp6Picture& picture, const uint8_t* oracle, std::string& first) {
    const uint8_t* planes[3] = {picture.y, picture.u, picture.v};
    const uint32_t strides[3] = {picture.lumaStride, picture.chromaStride, picture.chromaStride};
    const uint32_t widths[3] = {picture.width, picture.chromaWidth, picture.chromaWidth};
    const uint32_t heights[3] = {picture.height, picture.chromaHeight, picture.chromaHeight};
    size_t differences = 0;
    for (int plane = 0; plane < 3; ++plane)
        for (uint32_t row = 0; row < heights[plane]; ++row)
            for (uint32_t column = 0; column < widths[plane]; ++column) {
                // ffmpeg's planes are packed without padding, so its pointer moves on by one
                // sample, while the decoder's planes are addressed through their strides.
                const int ours = planes[plane][size_t(row) * strides[plane] + column], theirs = *oracle++;
                // The counter is reached only on a mismatch, so the text describes the first one
                // and stays untouched when the pictures agree.
                if (ours != theirs && differences++ == 0)
                    first = "plane " + std::to_string(plane) + " row " + std::to_string(row) + " column " +
                            std::to_string(column) + ": " + std::to_string(ours) + " vs " +
                            std::to_string(theirs);
            }
    return differences;
}

// A profile 0 key frame writes no filter settings, so filterMode counts only for the other
// profiles, where 0 means bilinear.
Vp6FrameLayout key(uint32_t version, uint32_t profile, uint32_t seed) {
    Vp6FrameLayout layout;
    layout.version = version;
    layout.profile = profile;
    layout.seed = seed;
    layout.quantizer = 62;
    if (profile != 0) layout.filterMode = 0;
    return layout;
}

// Takes a copy of the key frame's layout, so size, version, profile, partitioning and the Huffman
// flag carry over unless the caller changes them. Mode -1 makes a version 8 frame send no new
// filter settings.
Vp6FrameLayout inter(Vp6FrameLayout layout, uint32_t seed) {
    layout.key = false;
    layout.seed = seed;
    layout.filterMode = -1;
    return layout;
}

}  // namespace

// Every case must match ffmpeg's pictures exactly: the format defines every pixel of a
// frame whose vectors stay inside the bounds, and the cases check that they do.
TEST(Vp6Oracle, HandBuiltStreamsDecodeToFfmpegsPictures) {
    if (!mediatest::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is absent";
    std::vector<StreamCase> cases;
    {
        StreamCase c{"vp6-simple-key", {}};
        for (uint32_t q : {56u, 60u, 63u}) {
            auto layout = key(6, 0, 10 + q);
            layout.quantizer = q;
            c.frames.push_back(layout);
        }
        cases.push_back(c);
    }
    {
        StreamCase c{"vp6-simple-inter", {}};
        auto k = key(6, 0, 3);
        k.quantizer = 60;
        k.mbRows = 3;
        k.mbColumns = 4;
        c.frames.push_back(k);
        for (uint32_t i = 0; i < 8; ++i) {
            auto layout = inter(k, 100 + i);
            // Only the third inter frame sets the golden flag, so the five after it can refer to a
            // golden picture other than the key frame's.
            layout.golden = i == 2;
            // Runs from 56 to 63, the largest value the six header bits hold.
            layout.quantizer = 56 + i;
            c.frames.push_back(layout);
        }
        cases.push_back(c);
    }
    {
        StreamCase c{"vp6-huffman", {}};
        auto k = key(6, 0, 5);
        k.huffman = true;
        c.frames.push_back(k);
        for (uint32_t i = 0; i < 4; ++i) {
            auto layout = inter(k, 200 + i);
            // Alternates on, off, on, off, so one decoder has to switch between the two token
            // codings within a stream.
            layout.huffman = i % 2 == 0;
            c.frames.push_back(layout);
        }
        cases.push_back(c);
    }
    {
        StreamCase c{"vp6-version7-advanced-shared", {}};
        // Without multistream, a nonzero profile has no partition offset: modes and tokens are
        // read from the same run of bytes.
        auto k = key(7, 1, 7);
        k.filterMode = 1;
        c.frames.push_back(k);
        for (uint32_t i = 0; i < 4; ++i) {
            auto layout = inter(k, 300 + i);
            layout.loopFilter = i % 2 ? 2 : 0;
            c.frames.push_back(layout);
        }
        cases.push_back(c);
    }
    {
        StreamCase c{"vp6-version8-key", {}};
        for (uint32_t mode : {0u, 1u, 2u}) {
            auto k = key(8, 3, 9 + mode);
            // Mode 1 uses the single partition, modes 0 and 2 the separate token partition.
            k.multistream = mode != 1;
            k.filterMode = int(mode);
            k.varianceThreshold = 3;
            k.maxVectorLength = 2;
            k.filterSelection = 5 * mode;
            k.mbRows = 3;
            k.mbColumns = 3;
            c.frames.push_back(k);
        }
        cases.push_back(c);
    }
    {
        StreamCase c{"vp6-version8-inter", {}};
        auto k = key(8, 3, 21);
        k.multistream = true;
        k.filterMode = 2;
        k.varianceThreshold = 3;
        k.maxVectorLength = 2;
        k.filterSelection = 5;
        k.mbRows = 3;
        k.mbColumns = 3;
        c.frames.push_back(k);
        // The first inter frame keeps the key frame's filter; the others send four-tap, adaptive,
        // bilinear and adaptive. The threshold and length code are therefore written only for i =
        // 2 (2 and 2) and i = 4 (4 and 1).
        const int modes[] = {-1, 1, 2, 0, 2};
        for (uint32_t i = 0; i < 5; ++i) {
            auto layout = inter(k, 500 + i);
            layout.filterMode = modes[i];
            layout.filterSelection = 3 * i;
            layout.varianceThreshold = i;
            layout.maxVectorLength = i % 3;
            layout.loopFilter = i % 3 == 1 ? 3 : 0;
            c.frames.push_back(layout);
        }
        cases.push_back(c);
    }
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> frames;
        std::vector<bool> keys;
        for (const auto& layout : c.frames) {
            frames.push_back(mediatest::makeVp6Frame(layout));
            keys.push_back(layout.key);
        }
        const std::vector<uint8_t> oracle = oracleDecode(c.name, frames, keys);
        Vp6Decoder* decoder = Vp6Decoder::create();
        ASSERT_NE(decoder, nullptr);
        size_t at = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            // Inter frames carry neither version nor size, so only key frames go through
            // parseHeader.
            if (keys[i]) {
                uint32_t width = 0, height = 0;
                ASSERT_EQ(decoder->parseHeader(frames[i].data(), uint32_t(frames[i].size()), &width, &height),
                          0u);
                EXPECT_EQ(width, c.frames[i].mbColumns * 16);
                EXPECT_EQ(height, c.frames[i].mbRows * 16);
            }
            ASSERT_EQ(decoder->decodeFrame(frames[i].data(), uint32_t(frames[i].size())), 0u);
            const Vp6Picture picture = decoder->core()->picture();
            // A macroblock covers 16x16 = 256 luma samples, so the default 48x32 picture must
            // count 6.
            EXPECT_EQ(decoder->core()->macroblocksDecoded(), picture.width * picture.height / 256);
            // In 4:2:0 the two chroma planes add half the luma size: 48 * 32 * 3 / 2 = 2304 bytes.
            const size_t bytes = size_t(picture.width) * picture.height * 3 / 2;
            // Must come before the comparison, which reads this many bytes from the oracle without
            // a check of its own.
            ASSERT_LE(at + bytes, oracle.size());
            std::string first;
            EXPECT_EQ(countDifferences(picture, oracle.data() + at, first), 0u) << first;
            at += bytes;
        }
        // Catches surplus pictures from ffmpeg, which the check inside the loop lets through.
        EXPECT_EQ(at, oracle.size());
        Vp6Decoder::destroy(decoder);
    }
}
