// Decoding a 640x480 Spark stream of 30 pictures (ffmpeg's moving test pattern, one key
// picture then P pictures) and converting every picture to 32-bit RGB, with the engine's
// decoder and converter against libavcodec's decoder with libswscale, in one process on
// one thread. Before timing, the last pictures of both are checked to agree (the two
// inverse DCTs differ in their last bit, so within a few levels on average).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/LibavPictureDecode.h"
#include "bench/RatioReporter.h"
#include "media/video/codec/QuantTables.h"
#include "media/video/codec/SparkDecoder.h"

using namespace coreplayer;

namespace {

// Makes one FLV file with ffmpeg, cuts it into pictures held in memory, and has two decoders turn
// the same pictures into RGB. Each decode pass overwrites one pixel buffer per side, so what
// remains is the last picture, and main() compares those two. Since P pictures build on the ones
// before, an early decoding error tends to show there too. Benchmarks are registered only after
// that comparison passes.
constexpr int kWidth = 640, kHeight = 480, kPictures = 30;

std::vector<std::vector<uint8_t>> s_pictures;  // Spark data, padded for libavcodec
std::vector<uint32_t> s_ourPixels, s_theirPixels;

// An empty or short list is how failure shows; main() compares the count with kPictures.
std::vector<std::vector<uint8_t>> encodeStream() {
    // The process id keeps runs at the same time from sharing a file.
    const std::string path = "/tmp/bench_spark_" + std::to_string(getpid()) + ".flv";
    const std::string command = std::string(FFMPEG_PROGRAM) +
                                " -nostdin -v error -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " +
                                std::to_string(kPictures) + " -an -c:v flv -q:v 5 -g 300 " + path;
    std::vector<std::vector<uint8_t>> pictures;
    if (std::system(command.c_str()) != 0) return pictures;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    if (file.size() < 13) return pictures;
    // Bytes 5 to 8 hold the header length, high byte first, and a 4-byte size field follows: a
    // length of 9 puts the first tag at 13.
    size_t at = (size_t(file[5]) << 24 | size_t(file[6]) << 16 | size_t(file[7]) << 8 | file[8]) + 4;
    while (at + 11 <= file.size()) {
        const size_t size = size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
        if (at + 11 + size > file.size()) break;
        // Type 9 is video. The first body byte describes the frame and is not Spark data, so
        // copying starts at 12, not 11. A body of 1001 bytes gives a 1000-byte picture, and the
        // next tag starts 1016 bytes on.
        if (file[at] == 9 && size > 1) {
            std::vector<uint8_t> picture(file.begin() + long(at + 12), file.begin() + long(at + 11 + size));
            // libavcodec may read past the end of its input, so zeros follow the data;
            // oursDecode() takes them off the length again.
            picture.resize(picture.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            pictures.push_back(std::move(picture));
        }
        at += 11 + size + 4;
    }
    return pictures;
}

// The decoder is created and destroyed on each call, so that cost is part of the timing and no
// reference picture carries over to the next pass.
bool oursDecode() {
    SparkDecoder* decoder = SparkDecoder::create(kWidth, kHeight);
    decoder->setOption({8, 1});
    s_ourPixels.resize(size_t(kWidth) * kHeight);
    PixelBufferDesc dest{PixelBufferDesc::kFormat32,
                         kWidth,
                         kHeight,
                         0,
                         kWidth * 4,
                         reinterpret_cast<uint8_t*>(s_ourPixels.data())};
    bool ok = true;
    // The pictures must go in stream order, and a failure is remembered while the rest are still
    // decoded.
    for (const auto& picture : s_pictures)
        ok &= decoder->decode(picture.data(), uint32_t(picture.size() - AV_INPUT_BUFFER_PADDING_SIZE),
                              &dest) == 0;
    SparkDecoder::destroy(decoder);
    return ok;
}

bool theirDecode() {
    return bench::decodeWithLibav(
               AV_CODEC_ID_FLV1, [](AVCodecContext& context) { context.idct_algo = FF_IDCT_INT; }, s_pictures,
               kWidth, kHeight, s_theirPixels) == kPictures;
}

void ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(oursDecode());
    // The counter is scaled by the iterations and divided by the time, giving pictures per second.
    state.counters["pictures"] = benchmark::Counter(kPictures, benchmark::Counter::kIsIterationInvariantRate);
}

void theirs(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(theirDecode());
    state.counters["pictures"] = benchmark::Counter(kPictures, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Taken before the first decode and released after the last, so the table is held through the
    // check and the timings.
    const int16_t* dequant = acquireDequantTable();
    s_pictures = encodeStream();
    if (!dequant || int(s_pictures.size()) != kPictures) {
        std::printf("check failed: ffmpeg made no stream of %d pictures\n", kPictures);
        return 1;
    }
    const bool decoded = oursDecode() && theirDecode();
    const double mean = decoded ? bench::meanPictureDifference(s_ourPixels, s_theirPixels) : 0;
    std::printf("checks: the last of %d 640x480 pictures in 32-bit RGB differs by %.3f levels on average\n",
                kPictures, mean);
    // The decoded flag is tested as well because mean is 0 when a decode fails, which alone would
    // pass.
    if (decoded && mean < 3.0) {
        benchmark::RegisterBenchmark("SparkDecoder+YuvRgbConverter/30 pictures", ours)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("libavcodec+libswscale/30 pictures", theirs)
            ->Unit(benchmark::kMillisecond);
        bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
        // These names must equal the registered ones for the ratio to find its pair.
        reporter.addPair("Spark decode and RGB conversion, ours / libavcodec with libswscale",
                         "SparkDecoder+YuvRgbConverter/30 pictures", "libavcodec+libswscale/30 pictures");
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        std::printf("check failed: a decode failed or the pictures differ\n");
    }
    benchmark::Shutdown();
    releaseDequantTable();
    return 0;
}
