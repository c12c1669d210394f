// Decoding a 640x480 VP6 stream of 30 frames (one key frame, then inter frames; the
// hand-built frames of the decoder tests: a written header and pseudo-random bodies,
// which the decoders read as dense pictures with moving blocks) and converting every
// picture to 32-bit RGB, with the engine's decoder and converter against libavcodec's
// decoder with libswscale, in one process on one thread. Before timing, the last
// pictures of both are compared.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/RatioReporter.h"
#include "media/video/codec/Vp6Decoder.h"
#include "tests/media/Vp6StreamWriter.h"

using namespace coreplayer;

namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 30;
std::vector<std::vector<uint8_t>> s_frames;  // VP6 frames, padded for libavcodec
std::vector<uint32_t> s_ourPixels, s_theirPixels;
bool s_oursComplete = true;

std::vector<std::vector<uint8_t>> makeStream() {
    std::vector<std::vector<uint8_t>> frames;
    mediatest::Vp6FrameSpec spec;
    spec.mbRows = kHeight / 16;
    spec.mbColumns = kWidth / 16;
    spec.quantizer = 62;
    spec.modeBytes = 6000;
    spec.tokenBytes = 24000;
    for (int i = 0; i < kFrames; ++i) {
        spec.key = i == 0;
        spec.seed = uint32_t(1000 + i);
        auto frame = mediatest::makeVp6Frame(spec);
        frame.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        frames.push_back(std::move(frame));
    }
    return frames;
}

bool oursDecode() {
    Vp6Decoder* decoder = Vp6Decoder::create();
    s_ourPixels.resize(size_t(kWidth) * kHeight);
    PixelBufferDesc dest{PixelBufferDesc::kFormat32,
                         kWidth,
                         kHeight,
                         0,
                         kWidth * 4,
                         reinterpret_cast<uint8_t*>(s_ourPixels.data())};
    bool ok = decoder != nullptr;
    s_oursComplete = true;
    for (const auto& frame : s_frames) {
        if (!ok) break;
        ok = decoder->decodeFrame(frame.data(), uint32_t(frame.size() - AV_INPUT_BUFFER_PADDING_SIZE)) == 0 &&
             decoder->getFrame(&dest, kWidth, kHeight, nullptr, nullptr) == 0;
        s_oursComplete &= decoder->core()->macroblocksDecoded() == uint32_t(kWidth * kHeight / 256);
    }
    Vp6Decoder::destroy(decoder);
    return ok;
}

bool theirDecode() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VP6F);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    context->extradata = static_cast<uint8_t*>(av_mallocz(1 + AV_INPUT_BUFFER_PADDING_SIZE));
    context->extradata_size = 1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA,
                                        SWS_POINT, nullptr, nullptr, nullptr);
    s_theirPixels.resize(size_t(kWidth) * kHeight);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s_theirPixels.data())};
    const int outStride[1] = {kWidth * 4};
    bool ok = context && scaler && avcodec_open2(context, codec, nullptr) == 0;
    int decoded = 0;
    for (const auto& data : s_frames) {
        if (!ok) break;
        packet->data = const_cast<uint8_t*>(data.data());
        packet->size = int(data.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        ok = avcodec_send_packet(context, packet) == 0;
        while (ok && avcodec_receive_frame(context, frame) == 0) {
            sws_scale(scaler, frame->data, frame->linesize, 0, kHeight, out, outStride);
            ++decoded;
        }
    }
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return ok && decoded == kFrames;
}

void ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(oursDecode());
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
    double difference = 0;
    const bool decoded = oursDecode() && theirDecode();
    for (size_t i = 0; decoded && i < s_ourPixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            difference += std::abs(int(s_ourPixels[i] >> shift & 255) - int(s_theirPixels[i] >> shift & 255));
    const double mean = difference / (3.0 * double(s_ourPixels.size()));
    std::printf(
        "checks: every frame decoded whole: %s; the last of %d 640x480 pictures in 32-bit RGB differs by "
        "%.3f levels on average\n",
        s_oursComplete ? "yes" : "no", kFrames, mean);
    if (decoded) {
        benchmark::RegisterBenchmark("Vp6Decoder+YuvRgbConverter/30 frames", ours)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("libavcodec+libswscale/30 frames", theirs)
            ->Unit(benchmark::kMillisecond);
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
