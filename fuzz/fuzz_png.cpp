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
#include "tests/player/PngTestSupport.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    pngtest::VectorTarget target;
    target.maxPixels = kMaxPixels;
    codecs::png::PngDecoder decoder(data, uint32_t(size), target);
    if (!decoder.readHeader() || !decoder.decode() || target.words.empty()) return 0;
    for (uint32_t word : target.words)
        if (word >> 24 != 255) return 0;
    Canvas canvas;
    canvas.words = &target.words;
    canvas.width = decoder.width();
    pngtest::MemorySink sink;
    if (!codecs::png::encodePng(canvas, {0, decoder.width(), 0, decoder.height()}, sink, (data[0] & 1) == 0))
        std::abort();
    pngtest::VectorTarget again;
    codecs::png::PngDecoder reader(sink.bytes.data(), uint32_t(sink.bytes.size()), again);
    if (!reader.readHeader() || !reader.decode() || again.words != target.words) std::abort();
    return 0;
}
