// Decoding one 1024x768 JPEG XR file of the DC and lowpass bands, or of all bands with
// the flexbits (RGB 4:4:4, one overlap level, lossless and quantised), written by the
// reference encoder, with the
// engine's decoder against the reference library (libjxr) decoding the same bytes in
// this process. Before timing, both decodes are checked to give the same pixels.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "codecs/image/jpegxr/JxrImage.h"

extern "C" {
#include <JXRGlue.h>
}

namespace {

// main writes one generated PNM, runs the encoder program on it once for each entry of s_streams
// and keeps the coded bytes in that entry. Both decoders then read those bytes from memory, so the
// timed loops touch no files. Benchmarks are registered only if every entry decodes to equal
// pixels on both sides. They hold pointers to the entries, so s_streams must stay unchanged until
// the run is over.
constexpr uint32_t kWidth = 1024, kHeight = 768;

// The name labels the benchmarks and is part of the temporary file's name, and options is pasted
// unchanged into a shell command. The file stays empty until main has encoded it successfully.
struct Stream {
    const char* name;
    const char* options;
    std::vector<uint8_t> file;
};

// The "all-bands" prefix is significant: main uses it to choose the label of the pair. It belongs
// on the entries coded with -s 0, while those with -s 2 carry only the DC and lowpass bands.
Stream s_streams[] = {{"lossless", "-s 2 -l 1 -q 1", {}},
                      {"quantised", "-s 2 -l 1 -q 30", {}},
                      {"all-bands-lossless", "-s 0 -l 1 -q 1", {}},
                      {"all-bands-quantised", "-s 0 -l 1 -q 30", {}}};

// A path that cannot be opened gives an empty vector, which main treats as a failed decode.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A picture with smooth areas, edges and some noise, as an 8-bit RGB PNM file.
void writeSource(const std::string& path) {
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(kWidth) * kHeight * 3);
    // The fixed seed makes the picture the same on every run. The unsigned multiplication below
    // wraps modulo 2^32, which is well defined.
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345u;
            // The top four bits give grain from 0 to 15. In a generator of this kind the high bits
            // vary better than the low ones.
            const uint32_t grain = noise >> 28;
            // The sum reaches 341 + 153 + 15 = 509, so the mask wraps it, which puts sharp edges
            // into the smooth ramp.
            pixels.push_back(uint8_t((x / 3 + y / 5 + grain) & 0xFF));
            pixels.push_back(uint8_t(((x ^ y) / 8 * 9 + grain) & 0xFF));
            // The middle term adds 80 in every second band of 64 rows: nothing for rows 0 to 63,
            // 80 for rows 64 to 127.
            pixels.push_back(uint8_t((x * y / 4096 + (y / 64 % 2) * 80 + grain) & 0xFF));
        }
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
}

// Ours: premultiplied ARGB words.
bool oursDecode(const std::vector<uint8_t>& file, std::vector<uint32_t>& words) {
    codecs::jpegxr::JxrImage image(file.data(), file.size(), nullptr);
    // Any other size is refused, because the buffer, the row stride and main's comparison all rely
    // on the constants.
    if (image.readHeader() != 0 || image.width() != int32_t(kWidth) || image.height() != int32_t(kHeight))
        return false;
    words.resize(size_t(kWidth) * kHeight);
    return image.decode(reinterpret_cast<uint8_t*>(words.data()), int32_t(kWidth) * 4) == 0;
}

// The reference library: 24-bit RGB, the file's own pixel format.
bool referenceDecode(std::vector<uint8_t>& file, std::vector<uint8_t>& rgb) {
    struct WMPStream* stream = nullptr;
    PKImageDecode* decoder = nullptr;
    bool done = false;
    // The chain stops at the first call that fails, leaving done false. The null starting values
    // let the cleanup below tell what was created.
    if (CreateWS_Memory(&stream, file.data(), file.size()) == WMP_errSuccess &&
        PKImageDecode_Create_WMP(&decoder) == WMP_errSuccess &&
        decoder->Initialize(decoder, stream) == WMP_errSuccess) {
        I32 width = 0, height = 0;
        decoder->GetSize(decoder, &width, &height);
        // Copy writes rows of kWidth * 3 = 3072 bytes into a buffer sized from the constants, so
        // the file's dimensions must match before it is called.
        if (uint32_t(width) == kWidth && uint32_t(height) == kHeight) {
            rgb.resize(size_t(kWidth) * kHeight * 3);
            const PKRect rect = {0, 0, width, height};
            done = decoder->Copy(decoder, &rect, rgb.data(), kWidth * 3) == WMP_errSuccess;
        }
    }
    if (decoder)
        decoder->Release(&decoder);
    else if (stream)
        CloseWS_Memory(&stream);
    return done;
}

void ours(benchmark::State& state, Stream* stream) {
    // Declared outside the loop, the buffer keeps its storage, so only the first iteration has to
    // allocate it.
    std::vector<uint32_t> words;
    for (auto _ : state) benchmark::DoNotOptimize(oursDecode(stream->file, words));
}

void reference(benchmark::State& state, Stream* stream) {
    std::vector<uint8_t> rgb;
    for (auto _ : state) benchmark::DoNotOptimize(referenceDecode(stream->file, rgb));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::string base = "/tmp/bench_jxr_lowpass_" + std::to_string(getpid());
    writeSource(base + ".pnm");
    bool checked = true;
    for (Stream& stream : s_streams) {
        const std::string coded = base + "-" + stream.name + ".jxr";
        const std::string command = std::string(JXR_ENCODER) + " -i " + base + ".pnm -o " + coded + " -c 9 " +
                                    stream.options + " > /dev/null 2>&1";
        // If the command fails the entry stays empty, and the emptiness test below then marks it
        // as failed without calling a decoder.
        if (std::system(command.c_str()) == 0) stream.file = readAll(coded);
        std::remove(coded.c_str());
        std::vector<uint32_t> words;
        std::vector<uint8_t> rgb;
        size_t differences = 0;
        const bool decoded =
            !stream.file.empty() && oursDecode(stream.file, words) && referenceDecode(stream.file, rgb);
        // The test of decoded keeps the loop from indexing rgb after a failure, when it may be
        // empty. RGB 10, 20, 30 is expected as the word 0xFF0A141E, and each mismatch adds one.
        for (size_t i = 0; decoded && i < words.size(); ++i)
            differences += words[i] != (0xFF000000u | uint32_t(rgb[i * 3]) << 16 |
                                        uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2]);
        std::printf("checks: %s: %s, %zu pixels differ\n", stream.name,
                    decoded ? "both decode" : "a decode failed", differences);
        // A failed entry does not end the loop, so each one still gets its own line in the output.
        checked = checked && decoded && differences == 0;
    }
    std::remove((base + ".pnm").c_str());
    if (checked) {
        bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
        for (Stream& stream : s_streams) {
            const std::string name = stream.name;
            benchmark::RegisterBenchmark(("JxrImage/" + name).c_str(), ours, &stream)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("libjxr/" + name).c_str(), reference, &stream)
                ->Unit(benchmark::kMillisecond);
            // The first 9 characters decide the label, and substr(10) also skips the hyphen:
            // "all-bands-lossless" is shown as "all bands, lossless".
            const bool all = name.compare(0, 9, "all-bands") == 0;
            reporter.addPair(std::string("JxrImage / libjxr, 1024x768 ") +
                                 (all ? "all bands, " : "DC and LP bands, ") + (all ? name.substr(10) : name),
                             "JxrImage/" + name, "libjxr/" + name);
        }
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        std::printf("check failed: the two decodes differ, or one of them failed\n");
    }
    benchmark::Shutdown();
    return checked ? 0 : 1;
}
