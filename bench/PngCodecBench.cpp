// The engine's PNG reader and writer against libpng (benchmark-only dependency) on a
// 2048x2048 RGBA picture: smooth colour ramps with grain and a radial alpha ramp,
// which libpng writes with its adaptive row filters. Decoding: our reader into
// premultiplied words against libpng's reader into straight RGBA rows. Encoding: our
// writer against libpng's at the same zlib level, best (9, adaptive filters) and fast
// (1, unfiltered rows). Before the timings the bench checks that our decode equals
// libpng's pixels premultiplied, and that libpng reads both of our encodes back to the
// source pixels.

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/RatioReporter.h"
#include "codecs/image/png/PngDecoder.h"
#include "codecs/image/png/PngEncoder.h"
#include "tests/player/PngMemoryRead.h"
#include "tests/player/PngTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kSide = 2048;

// The picture as premultiplied words, and the straight RGBA both writers see.
struct Picture {
    std::vector<uint32_t> words;
    Bytes straight;
};

// Built once from a fixed seed, so each run and both codecs see the same pixels.
const Picture& picture() {
    static const Picture made = [] {
        Picture p;
        p.words.resize(size_t(kSide) * kSide);
        p.straight.resize(p.words.size() * 4);
        uint32_t seed = 1;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top three bits give 0 to 7, so the grain runs from -4 to 3.
                const int grain = int(seed >> 29) - 4;
                const int dx = x - kSide / 2, dy = y - kSide / 2;
                // The shift scales squared distance to alpha. Within 64 pixels of the centre the
                // radius is 0 and alpha 255; at the middle of an edge 1024 * 1024 >> 12 = 256,
                // which clamps to alpha 0. The picture thus holds opaque, partial and fully clear
                // pixels.
                const int radius = (dx * dx + dy * dy) >> 12;
                const uint32_t a = uint32_t(255 - std::min(radius, 255));
                auto channel = [&](int v) { return uint32_t(std::clamp(v + grain, 0, 255)); };
                // Each ramp already spans 0 to 255, so the grain can push it past either end; the
                // clamp in `channel` stops that.
                uint32_t r = channel(x >> 3), g = channel(y >> 3), b = channel((x + y) >> 4);
                // Premultiplied, then the straight values the writer gives back for it.
                r = r * a / 255, g = g * a / 255, b = b * a / 255;
                const size_t i = size_t(y) * kSide + x;
                p.words[i] = a == 0 ? 0 : a << 24 | r << 16 | g << 8 | b;
                if (a == 0) r = g = b = 0;
                uint8_t* s = &p.straight[4 * i];
                auto straight = [&](uint32_t c) {
                    // The division rounds down and can lose a step: colour 33 at alpha 100 becomes
                    // 84, which premultiplied() turns into 32. This is why sidesAgree compares our
                    // decode with libpng's pixels and not with `words`. The cap is for colour
                    // equal to alpha, where 256 would not fit a byte.
                    return uint8_t(a == 0 || a == 255 ? c : std::min<uint32_t>(255, c * 256 / a));
                };
                s[0] = straight(r), s[1] = straight(g), s[2] = straight(b), s[3] = uint8_t(a);
            }
        return p;
    }();
    return made;
}

void appendToBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
// There is nothing to flush in a vector, but libpng given a null here would install its own stdio
// flush and take the pointer for a FILE.
void noFlush(png_structp) {}

// libpng's writer at `level`: adaptive filters for the best level, none for fast.
Bytes libpngEncode(const Bytes& straight, int level) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports a failure by jumping back here, so this must
    // come before the calls that can fail. A bench without its reference file has nothing to
    // measure, hence the abort.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::abort();
    }
    png_set_write_fn(png, &out, appendToBytes, noFlush);
    // The deflate settings our encoder uses, so both sides compress alike.
    png_set_compression_level(png, level);
    png_set_compression_mem_level(png, 9);
    png_set_compression_window_bits(png, 15);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    // Any level other than 1 gets all the filters, including the level 6 of filteredFile.
    png_set_filter(png, 0, level == 1 ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < kSide; ++y) png_write_row(png, straight.data() + size_t(y) * kSide * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// libpng's reader into straight RGBA rows sized for the picture.
bool libpngDecode(const Bytes& file, std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    pngtest::MemoryRead source{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, pngtest::readFromMemory);
    png_read_info(png, info);
    // libpng writes through the row pointers without knowing how much room they have. The size and
    // format are therefore checked first: 2048 rows of 8-bit RGBA, 8192 bytes each, as Rows
    // allocates them.
    if (png_get_image_width(png, info) != uint32_t(kSide) ||
        png_get_image_height(png, info) != uint32_t(kSide) ||
        png_get_color_type(png, info) != PNG_COLOR_TYPE_RGBA || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Pixel storage with the row pointers libpng wants. The pointers lead into `rgba`, so that vector
// must not be reallocated, and a copied Rows would still point at the first one's pixels.
struct Rows {
    Bytes rgba = Bytes(size_t(kSide) * kSide * 4);
    std::vector<png_bytep> rows = std::vector<png_bytep>(kSide);
    Rows() {
        for (int32_t y = 0; y < kSide; ++y) rows[size_t(y)] = rgba.data() + size_t(y) * kSide * 4;
    }
};

// The header must be read before the pixels; a bad header ends the decode there.
bool engineDecode(const Bytes& file, pngtest::VectorTarget& target) {
    codecs::png::PngDecoder decoder(file.data(), uint32_t(file.size()), target);
    return decoder.readHeader() && decoder.decode();
}

// Lends the encoder the picture's own words without a copy, so unlock has nothing to release. lock
// ignores its first two arguments and gives the address of the first row, which fits the
// full-picture encode below.
struct WordCanvas final : codecs::png::PngCanvas {
    Kind kind() const override { return Kind::kTransparent; }
    const uint8_t* lock(int32_t, int32_t, int32_t& rowBytes) override {
        rowBytes = 4 * kSide;
        return reinterpret_cast<const uint8_t*>(picture().words.data());
    }
    void unlock() override {}
};

Bytes engineEncode(bool fast) {
    WordCanvas canvas;
    pngtest::MemorySink sink;
    // Reserving the uncompressed size, 16 MiB, up front keeps vector growth out of the timing
    // while the output stays under that.
    sink.bytes.reserve(size_t(kSide) * kSide * 4);
    if (!codecs::png::encodePng(canvas, {0, kSide, 0, kSide}, sink, fast)) std::abort();
    // The sink's member is not moved implicitly on return; without the move the whole file would
    // be copied inside the timing.
    return std::move(sink.bytes);
}

// Encoded once and kept, so both decoders read the same bytes and no encoding is timed.
const Bytes& filteredFile() {
    static const Bytes file = libpngEncode(picture().straight, 6);
    return file;
}

// Must round exactly as our decoder does, since sidesAgree compares whole words. Colour 200 at
// alpha 128 gives 200 * 128 >> 8 = 100. Opaque pixels go around the multiplication because 255 *
// 255 >> 8 is 254, which would darken them.
uint32_t premultiplied(const uint8_t* s) {
    const uint32_t a = s[3];
    if (a == 0) return 0;
    if (a == 255) return 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    return a << 24 | ((s[0] * a) >> 8) << 16 | ((s[1] * a) >> 8) << 8 | ((s[2] * a) >> 8);
}

// Decoding is checked first, against libpng's reader, then both encoder modes by letting libpng
// read them back. The encoder starts from premultiplied words, so it has to arrive at the same
// straight bytes as `picture` computes.
bool sidesAgree() {
    Rows oracle;
    pngtest::VectorTarget ours;
    if (!libpngDecode(filteredFile(), oracle.rows) || !engineDecode(filteredFile(), ours)) return false;
    for (size_t i = 0; i < ours.words.size(); ++i)
        if (ours.words[i] != premultiplied(&oracle.rgba[4 * i])) return false;
    std::printf("checked: our decode of the %zu-byte file equals libpng's pixels premultiplied\n",
                filteredFile().size());
    for (bool fast : {false, true}) {
        const Bytes ourFile = engineEncode(fast);
        Rows back;
        if (!libpngDecode(ourFile, back.rows) || back.rgba != picture().straight) return false;
        // libpng's own encode is made here just to print its size beside ours.
        std::printf(
            "checked: libpng reads our %s encode (%zu bytes; libpng's: %zu) back to the source pixels\n",
            fast ? "fast" : "best", ourFile.size(), libpngEncode(picture().straight, fast ? 1 : 9).size());
    }
    return true;
}

// The target is reused across iterations. filteredFile was already built by the checks in main, so
// its first use does not land in the timing.
void BM_EngineDecode(benchmark::State& state) {
    pngtest::VectorTarget target;
    for (auto _ : state) {
        if (!engineDecode(filteredFile(), target)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(target.words.data());
    }
}
BENCHMARK(BM_EngineDecode)->Unit(benchmark::kMillisecond);

void BM_LibpngDecode(benchmark::State& state) {
    Rows rows;
    for (auto _ : state) {
        // The words are allocated zeroed on every decode by our side; libpng gets its
        // rows allocated the same way.
        std::fill(rows.rgba.begin(), rows.rgba.end(), 0);
        if (!libpngDecode(filteredFile(), rows.rows)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(rows.rgba.data());
    }
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);

void BM_EngineEncode(benchmark::State& state) {
    // Argument 1 selects the fast mode and 9 the best one, the same numbers BM_LibpngEncode passes
    // on as zlib levels.
    for (auto _ : state) benchmark::DoNotOptimize(engineEncode(state.range(0) == 1).size());
}
BENCHMARK(BM_EngineEncode)->Arg(9)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibpngEncode(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(libpngEncode(picture().straight, int(state.range(0))).size());
}
BENCHMARK(BM_LibpngEncode)->Arg(9)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Besides guarding the results, this call builds the cached picture and file that the timings
    // read.
    if (!sidesAgree()) {
        std::fprintf(stderr, "our PNG reader or writer disagrees with libpng\n");
        return 1;
    }
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
    reporter.addPair("decode of a filtered 2048x2048 RGBA file", "BM_EngineDecode", "BM_LibpngDecode");
    // A fixed iteration count becomes part of the benchmark's name, so these strings must change
    // along with Arg or Iterations above.
    reporter.addPair("encode at level 9, adaptive filters", "BM_EngineEncode/9/iterations:3",
                     "BM_LibpngEncode/9/iterations:3");
    reporter.addPair("encode at level 1, unfiltered", "BM_EngineEncode/1/iterations:3",
                     "BM_LibpngEncode/1/iterations:3");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
