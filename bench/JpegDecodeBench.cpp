// The cost the engine's JPEG decoder adds around libjpeg: decoding one JPEG into
// 0xAARRGGBB words with the engine's decoder (no deblocking), which drives libjpeg
// itself, against libjpeg decoding the same file into its own RGB rows, as a plain
// client of the library would. Both sides run the same library code, so the ratio is
// the wrapper's overhead (its setup, its choice of output layout, where the library
// offers 4-byte pixels it asks for those, and any conversion of rows to words), not a
// comparison of two decoders. Before timing, the words are checked to equal the RGB rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/RatioReporter.h"
#include "codecs/ImageCodecs.h"
#include "tools/swf/ImageData.h"

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;

std::vector<uint8_t> s_jpeg;

std::vector<uint8_t> makeJpeg() {
    std::vector<swfwriter::Rgba> pixels;
    uint32_t seed = 1;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            pixels.push_back({uint8_t(x / 4 + (seed >> 28)), uint8_t(y / 3), uint8_t((x ^ y) & 0xFF), 255});
        }
    }
    return swfwriter::encodeJpeg(kWidth, kHeight, pixels, swfwriter::JpegOptions{85});
}

bool oursDecode(std::vector<uint32_t>& words) {
    codecs::ImageSource source;
    source.data = s_jpeg.data();
    source.length = s_jpeg.size();
    codecs::ImageHeader header;
    if (codecs::readImageHeader(codecs::ImageKind::kJpeg, source, header) != codecs::DecodeStatus::kDone)
        return false;
    words.resize(size_t(header.width) * size_t(header.height));
    return codecs::decodeImage(codecs::ImageKind::kJpeg, source, header,
                               reinterpret_cast<uint8_t*>(words.data()),
                               header.width * 4) == codecs::DecodeStatus::kDone;
}

void libjpegDecode(std::vector<uint8_t>& rgb) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, s_jpeg.data(), static_cast<unsigned long>(s_jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    rgb.resize(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgb.data() + size_t(info.output_scanline) * info.output_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

void ours(benchmark::State& state) {
    std::vector<uint32_t> words;
    for (auto _ : state) {
        oursDecode(words);
        benchmark::DoNotOptimize(words.data());
    }
}

void libjpeg(benchmark::State& state) {
    std::vector<uint8_t> rgb;
    for (auto _ : state) {
        libjpegDecode(rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    s_jpeg = makeJpeg();
    std::printf("checks: the decoder's words of the %ux%u JPEG equal libjpeg's RGB rows, opaque\n", kWidth,
                kHeight);
    std::vector<uint32_t> words;
    std::vector<uint8_t> rgb;
    libjpegDecode(rgb);
    if (!oursDecode(words) || words.size() * 3 != rgb.size()) {
        std::printf("check failed: the decoder gave no image of the file's size\n");
        return 1;
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t expected =
            0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        if (words[i] != expected) {
            std::printf("check failed: pixel %zu is %08x, libjpeg's is %08x\n", i, words[i], expected);
            return 1;
        }
    }
    benchmark::RegisterBenchmark("JpegDecoder/words", ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("libjpeg/rgb", libjpeg)->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
    reporter.addPair(
        "wrapper overhead, the engine's decoder over libjpeg alone (same library), 1024x768 JPEG",
        "JpegDecoder/words", "libjpeg/rgb");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::map<std::string, double> means = reporter.meanTimings();
    const auto wrapped = means.find("JpegDecoder/words"), plain = means.find("libjpeg/rgb");
    if (wrapped != means.end() && plain != means.end() && plain->second > 0)
        std::printf(
            "wrapper overhead: %+.1f %% of libjpeg's own decode time (below 0: the wrapper is faster)\n",
            100.0 * (wrapped->second / plain->second - 1.0));
    benchmark::Shutdown();
    return 0;
}
