// Decoding a 640x480 VP6 stream of 30 frames (one key frame, then inter frames; the
// hand-built frames of the decoder tests: a written header and pseudo-random bodies,
// which the decoders read as dense pictures with moving blocks) and converting every
// picture to 32-bit RGB, with the engine's decoder and converter against libavcodec's
// decoder with libswscale, in one process on one thread. Before timing, the last
// pictures of both are compared.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/LibavPictureDecode.h"
#include "bench/RatioReporter.h"
#include "media/video/codec/Vp6Decoder.h"
#include "tests/media/Vp6StreamWriter.h"

using namespace coreplayer;

namespace {

// Both sides are multiples of 16, so the picture divides into whole macroblocks: 40 columns by 30
// rows, 1200 in all.
constexpr int kWidth = 640, kHeight = 480, kFrames = 30;
std::vector<std::vector<uint8_t>> s_frames;  // VP6 frames, padded for libavcodec
std::vector<uint32_t> s_ourPixels, s_theirPixels;
// Reset by each oursDecode and read by main for its printed check. It does not influence
// oursDecode's result.
bool s_oursComplete = true;

// Only frame 0 is a key frame. The seeds run from 1000 to 1029, so the bodies differ from frame to
// frame but repeat from run to run.
std::vector<std::vector<uint8_t>> makeStream() {
    std::vector<std::vector<uint8_t>> frames;
    mediatest::Vp6FrameLayout layout;
    layout.mbRows = kHeight / 16;
    layout.mbColumns = kWidth / 16;
    layout.quantizer = 62;
    layout.modeBytes = 6000;
    layout.tokenBytes = 24000;
    for (int i = 0; i < kFrames; ++i) {
        layout.key = i == 0;
        layout.seed = uint32_t(1000 + i);
        auto frame = mediatest::makeVp6Frame(layout);
        // libavcodec may read past the end of a packet, so zeroed padding follows each frame. It
        // is not part of the frame: oursDecode subtracts it again from the size.
        frame.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Each call decodes the whole stream with a new decoder, since inter frames build on the pictures
// before them. Creation and destruction are therefore part of the measured time.
bool oursDecode() {
    Vp6Decoder* decoder = Vp6Decoder::create();
    s_ourPixels.resize(size_t(kWidth) * kHeight);
    // Every frame is converted into this same buffer, in rows of 640 * 4 = 2560 bytes, so after
    // the loop it holds the last picture.
    PixelBufferDesc dest{PixelBufferDesc::kFormat32,
                         kWidth,
                         kHeight,
                         0,
                         kWidth * 4,
                         reinterpret_cast<uint8_t*>(s_ourPixels.data())};
    bool ok = decoder != nullptr;
    s_oursComplete = true;
    for (const auto& frame : s_frames) {
        // Stops at the first failure, and also keeps a null decoder from being used.
        if (!ok) break;
        // Both calls report success as 0, and a frame that fails to decode is not converted.
        ok = decoder->decodeFrame(frame.data(), uint32_t(frame.size() - AV_INPUT_BUFFER_PADDING_SIZE)) == 0 &&
             decoder->getFrame(&dest, kWidth, kHeight, nullptr, nullptr) == 0;
        // 640 * 480 / 256 = 1200 macroblocks are expected. One frame with another count leaves the
        // flag false for the rest of the call.
        s_oursComplete &= decoder->core()->macroblocksDecoded() == uint32_t(kWidth * kHeight / 256);
    }
    Vp6Decoder::destroy(decoder);
    return ok;
}

bool theirDecode() {
    return bench::decodeWithLibav(
               AV_CODEC_ID_VP6F,
               [](AVCodecContext& context) {
                   // Allocated with libavcodec's own allocator because the context owns its
                   // extradata and frees it. The size counts the one zero byte, not the padding.
                   context.extradata = static_cast<uint8_t*>(av_mallocz(1 + AV_INPUT_BUFFER_PADDING_SIZE));
                   context.extradata_size = 1;
               },
               s_frames, kWidth, kHeight, s_theirPixels) == kFrames;
}

void ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(oursDecode());
    // The counter multiplies 30 by the iterations and divides by the time: 10 iterations in 2
    // seconds show 150 frames per second.
    state.counters["frames"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

void theirs(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(theirDecode());
    state.counters["frames"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    s_frames = makeStream();
    // Fills both pixel buffers for the comparison. If our decode fails, the other is not run, and
    // the mean stays 0 because there is no pair of pictures to compare.
    const bool decoded = oursDecode() && theirDecode();
    const double mean = decoded ? bench::meanPictureDifference(s_ourPixels, s_theirPixels) : 0;
    std::printf(
        "checks: every frame decoded whole: %s; the last of %d 640x480 pictures in 32-bit RGB differs by "
        "%.3f levels on average\n",
        s_oursComplete ? "yes" : "no", kFrames, mean);
    if (decoded) {
        benchmark::RegisterBenchmark("Vp6Decoder+YuvRgbConverter/30 frames", ours)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("libavcodec+libswscale/30 frames", theirs)
            ->Unit(benchmark::kMillisecond);
        // Compares processor time, not wall time. The names in addPair must match the two
        // registered above.
        bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
        reporter.addPair("VP6 decode and RGB conversion, ours / libavcodec with libswscale",
                         "Vp6Decoder+YuvRgbConverter/30 frames", "libavcodec+libswscale/30 frames");
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        std::printf("check failed: a decode failed\n");
    }
    benchmark::Shutdown();
    return 0;
}
