// PNG files from outside through the engine's reader, header first and then in full.
// Images up to kMaxPixels are allowed, so the reader runs over the pixels without
// exhausting the fuzzer's memory. A decoded opaque image is written again (best
// compression for odd first bytes, fast otherwise) and read back: the round trip of
// opaque pixels is exact, so any difference stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/image/png/PngDecoder.h"
#include "codecs/image/png/PngEncoder.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

struct Target final : codecs::png::PngTarget {
    bool isSizeAllowed(int32_t width, int32_t height) override {
        return int64_t(width) * height <= kMaxPixels;
    }
    uint8_t* allocatePixels(int32_t width, int32_t height, bool, int32_t& rowBytes) override {
        words.assign(size_t(width) * size_t(height), 0);
        rowBytes = 4 * width;
        return reinterpret_cast<uint8_t*>(words.data());
    }
    std::vector<uint32_t> words;
};

struct Canvas final : codecs::png::PngCanvas {
    Kind kind() const override { return Kind::kOpaque; }
    const uint8_t* lock(int32_t, int32_t, int32_t& rowBytes) override {
        rowBytes = 4 * width;
        return reinterpret_cast<const uint8_t*>(words->data());
    }
    void unlock() override {}
    const std::vector<uint32_t>* words = nullptr;
    int32_t width = 0;
};

struct Sink final : codecs::png::PngSink {
    bool begin() override { return true; }
    bool write(const uint8_t* data, uint32_t count) override {
        if (bytes.size() < position + count) bytes.resize(position + count);
        std::memcpy(bytes.data() + position, data, count);
        position += count;
        return true;
    }
    uint64_t tell() override { return position; }
    void seek(uint64_t to) override { position = to; }
    bool finish() override { return true; }
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    Target target;
    codecs::png::PngDecoder decoder(data, uint32_t(size), target);
    if (!decoder.readHeader() || !decoder.decode() || target.words.empty()) return 0;
    for (uint32_t word : target.words)
        if (word >> 24 != 255) return 0;
    Canvas canvas;
    canvas.words = &target.words;
    canvas.width = decoder.width();
    Sink sink;
    if (!codecs::png::encodePng(canvas, {0, decoder.width(), 0, decoder.height()}, sink, (data[0] & 1) == 0))
        std::abort();
    Target again;
    codecs::png::PngDecoder reader(sink.bytes.data(), uint32_t(sink.bytes.size()), again);
    if (!reader.readHeader() || !reader.decode() || again.words != target.words) std::abort();
    return 0;
}
