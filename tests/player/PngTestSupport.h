#pragma once
// What the PNG reader and writer tests share (and the PNG bench and fuzz target): a
// bitmap target over a vector and a sink into one, the system's libpng as the oracle
// decode, and a small chunk writer for hand-made files. The target and the sink are
// whole in this header, so a program that does not link libpng may use them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/image/png/PngDecoder.h"
#include "codecs/image/png/PngEncoder.h"

namespace pngtest {

using Bytes = std::vector<uint8_t>;

// Pixels in a vector; counts what the decoder asked for.
struct VectorTarget final : codecs::png::PngTarget {
    bool isSizeAllowed(int32_t width, int32_t height) override {
        ++sizeQuestions;
        return int64_t(width) * height <= maxPixels;
    }
    uint8_t* allocatePixels(int32_t width, int32_t height, bool hasAlpha, int32_t& rowBytes) override {
        ++allocations;
        alpha = hasAlpha;
        if (refuseAllocation) return nullptr;
        words.assign(size_t(width) * size_t(height), 0);
        rowBytes = 4 * width;
        return reinterpret_cast<uint8_t*>(words.data());
    }

    int64_t maxPixels = int64_t(1) << 24;
    bool refuseAllocation = false;
    int sizeQuestions = 0;
    int allocations = 0;
    bool alpha = false;
    std::vector<uint32_t> words;
};

// Appends at its position like a byte array; fails every write that would reach byte
// `failAt` or beyond.
struct MemorySink final : codecs::png::PngSink {
    bool begin() override { return true; }
    bool write(const uint8_t* data, uint32_t count) override {
        if (position + count > failAt) return false;
        if (bytes.size() < position + count) bytes.resize(size_t(position + count));
        std::copy(data, data + count, bytes.begin() + ptrdiff_t(position));
        position += count;
        return true;
    }
    uint64_t tell() override { return position; }
    void seek(uint64_t to) override { position = to; }
    bool finish() override { return true; }

    Bytes bytes;
    uint64_t position = 0;
    uint64_t failAt = UINT64_MAX;
};

// The decode through the engine's reader: header, then pixels.
struct Decoded {
    bool header = false;
    bool decoded = false;
    int32_t width = 0, height = 0;
    bool alpha = false;
    VectorTarget target;
};
void decodeWithEngine(const Bytes& png, Decoded& out);

// libpng's decode into straight 8-bit RGBA (16-bit samples keep their high byte, tRNS
// becomes alpha); false when libpng refuses the file.
struct Oracle {
    uint32_t width = 0, height = 0;
    bool hasTransparency = false;
    uint32_t colourType = 0;
    Bytes rgba;
};
bool decodeWithLibpng(const Bytes& png, Oracle& out);

// The 0xAARRGGBB word the engine stores for a straight RGBA pixel: (c * a) >> 8.
uint32_t premultipliedWord(const uint8_t* rgba);

Bytes chunk(const char* type, const Bytes& data);
Bytes ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, uint8_t interlace = 0);
Bytes zlibOf(const Bytes& raw, int level = 6);
Bytes signature();
Bytes readFile(const std::string& path);

}  // namespace pngtest
