// Encoding a 640x480 camera-like stream of 60 pictures (drifting gradients with a
// textured square moving across them) at quality 80, with the engine's Spark encoder
// core against libavcodec's flv encoder at the same fixed quantiser, in one process on
// one thread, both from the same YUV 4:2:0 planes with a key picture every 15.
//
// Two settings: the camera's (no motion search, every other P picture disposable, as the
// camera frame encoder sets the core) against libavcodec's zero motion estimation, and a
// motion search on both sides. Before timing, the bench checks that every picture of
// both streams carries the same type and quantiser, that our decoder reads both streams
// back to pictures close to the source (the PSNR is printed) and prints the byte sizes
// and a hash of our stream.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "media/video/codec/QuantTables.h"
#include "media/video/codec/SparkDecoder.h"
#include "media/video/codec/SparkEncoder.h"

using namespace coreplayer;

namespace {

constexpr int kWidth = 640, kHeight = 480, kPictures = 60, kKeyInterval = 15, kQuality = 80;
constexpr float kFrameRate = 15;

struct Picture {
    std::vector<uint8_t> y, u, v;
};

struct Setting {
    const char* name;
    bool motionSearch;
    uint32_t referenceInterval;
    const char* theirMotion;  // libavcodec's motion_est
};

constexpr Setting kSettings[2] = {{"camera settings", false, 1, "zero"}, {"motion search", true, 0, "epzs"}};

std::vector<Picture> s_source;
int s_quantiser = 0;

// Picture `n` of the stream: a luma gradient drifting diagonally and brightening, chroma
// gradients, and a 96x80 textured square (checks, stripes and a ramp) moving by (5, 3)
// pixels a picture and bouncing off the edges.
Picture makePicture(int n) {
    Picture picture{std::vector<uint8_t>(size_t(kWidth) * kHeight),
                    std::vector<uint8_t>(size_t(kWidth) * kHeight / 4),
                    std::vector<uint8_t>(size_t(kWidth) * kHeight / 4)};
    constexpr int kSide = 96, kTall = 80;
    auto bounce = [](int travel, int span) {
        const int period = 2 * span, at = travel % period;
        return at < span ? at : period - at;
    };
    const int left = bounce(20 + 5 * n, kWidth - kSide), top = bounce(30 + 3 * n, kHeight - kTall);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int value = 24 + (x + n) * 150 / kWidth + (y + n / 2) * 60 / kHeight + n / 4;
            // A faint fixed texture, like a lit wall, which the motion must not disturb.
            value += ((x * 7 + y * 13) % 11) - 5;
            const int ix = x - left, iy = y - top;
            if (ix >= 0 && iy >= 0 && ix < kSide && iy < kTall) {
                if (iy < kTall / 2)
                    value = ((ix / 6 + iy / 6) % 2) ? 220 : 40;
                else if (ix < kSide / 2)
                    value = (ix % 4) < 2 ? 200 : 70;
                else
                    value = 60 + ix + iy;
            }
            picture.y[size_t(y) * kWidth + x] = uint8_t(std::clamp(value, 0, 255));
        }
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth / 2; ++x) {
            const size_t at = size_t(y) * (kWidth / 2) + x;
            const int ix = 2 * x - left, iy = 2 * y - top;
            const bool inside = ix >= 0 && iy >= 0 && ix < kSide && iy < kTall;
            picture.u[at] = uint8_t(inside ? 90 + ix / 2 : 100 + (x + n) * 50 / (kWidth / 2));
            picture.v[at] = uint8_t(inside ? 170 - iy / 2 : 150 - y * 40 / (kHeight / 2));
        }
    return picture;
}

bool isKey(int n) {
    return n % kKeyInterval == 0;
}

// Our stream: every picture, unpadded.
std::vector<std::vector<uint8_t>> oursEncode(const Setting& setting) {
    std::vector<std::vector<uint8_t>> stream;
    auto core = SparkEncoderCore::create(kWidth, kHeight);
    if (!core) return stream;
    SparkEncoderParameters parameters;
    core->getParameters(parameters);
    parameters.referenceInterval = setting.referenceInterval;
    parameters.quantLimit = 0;
    parameters.limitQuality = 0;
    parameters.motionSearchOff = setting.motionSearch ? 0 : 1;
    parameters.deblocking = 0;
    parameters.keyQuantSource = 1;
    core->setParameters(parameters);
    std::vector<uint8_t> output(size_t(kWidth) * kHeight * 2);
    SparkEncodedPicture picture;
    for (int n = 0; n < kPictures; ++n) {
        const Picture& source = s_source[size_t(n)];
        const uint8_t* const input[3] = {source.y.data(), source.u.data(), source.v.data()};
        uint32_t size = uint32_t(output.size());
        if (core->encodePicture(input, isKey(n), 0, kQuality, output.data(), size, kFrameRate, picture,
                                nullptr) != SparkEncodeResult::kSuccess ||
            size == 0)
            return {};
        stream.emplace_back(output.begin(), output.begin() + size);
    }
    return stream;
}

// libavcodec's stream of the same pictures at the fixed quantiser, or nothing when the
// encoder could not be set up or failed.
std::vector<std::vector<uint8_t>> theirEncode(const Setting& setting) {
    std::vector<std::vector<uint8_t>> stream;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = context && frame && packet;
    if (ok) {
        context->width = kWidth;
        context->height = kHeight;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = AVRational{1, int(kFrameRate)};
        context->framerate = AVRational{int(kFrameRate), 1};
        context->thread_count = 1;
        context->gop_size = kKeyInterval;
        context->max_b_frames = 0;
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * s_quantiser;
        av_opt_set(context->priv_data, "motion_est", setting.theirMotion, 0);
        // Key pictures at the interval only, never at a scene change.
        av_opt_set_int(context->priv_data, "sc_threshold", 1000000000, 0);
        ok = avcodec_open2(context, codec, nullptr) == 0;
    }
    if (ok) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        ok = av_frame_get_buffer(frame, 0) == 0;
    }
    auto drain = [&]() {
        int received;
        while ((received = avcodec_receive_packet(context, packet)) == 0) {
            stream.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        return received == AVERROR(EAGAIN) || received == AVERROR_EOF;
    };
    for (int n = 0; ok && n < kPictures; ++n) {
        ok = av_frame_make_writable(frame) == 0;
        const Picture& source = s_source[size_t(n)];
        for (int y = 0; ok && y < kHeight; ++y)
            std::memcpy(frame->data[0] + size_t(y) * size_t(frame->linesize[0]),
                        &source.y[size_t(y) * kWidth], kWidth);
        for (int y = 0; ok && y < kHeight / 2; ++y) {
            std::memcpy(frame->data[1] + size_t(y) * size_t(frame->linesize[1]),
                        &source.u[size_t(y) * kWidth / 2], kWidth / 2);
            std::memcpy(frame->data[2] + size_t(y) * size_t(frame->linesize[2]),
                        &source.v[size_t(y) * kWidth / 2], kWidth / 2);
        }
        frame->pts = n;
        frame->quality = FF_QP2LAMBDA * s_quantiser;
        frame->pict_type = isKey(n) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        ok = ok && avcodec_send_frame(context, frame) == 0 && drain();
    }
    ok = ok && avcodec_send_frame(context, nullptr) == 0 && drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    if (!ok) stream.clear();
    return stream;
}

struct StreamCheck {
    bool ok = false;
    size_t bytes = 0;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a of every byte, to see a speed-up change none
    double psnr = 0;                          // luma, over every picture
    std::vector<uint32_t> types;              // 0 key, 1 P, 2 disposable P
    std::vector<int32_t> quantisers;
};

// Decodes the stream with our decoder, reading each picture's header, and measures the
// luma PSNR of all pictures against the source.
StreamCheck checkStream(const std::vector<std::vector<uint8_t>>& stream) {
    StreamCheck check;
    auto decoder = SparkDecoderCore::create(kWidth, kHeight);
    if (!decoder || stream.size() != size_t(kPictures)) return check;
    double error = 0;
    for (size_t n = 0; n < stream.size(); ++n) {
        const auto& data = stream[n];
        check.bytes += data.size();
        for (const uint8_t byte : data) check.hash = (check.hash ^ byte) * 1099511628211ull;
        SparkPictureHeader header;
        if (decoder->readPictureHeader(data.data(), uint32_t(data.size()), header) != 0) return check;
        check.types.push_back(header.pictureType);
        check.quantisers.push_back(header.quantiser);
        PlaneTable planes;
        uint32_t lumaStride = 0, chromaStride = 0;
        if (decoder->decodePicture(data.data(), uint32_t(data.size()), planes, lumaStride, chromaStride) != 0)
            return check;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double d = double(s_source[n].y[size_t(y) * kWidth + x]) -
                                 double(planes.y[size_t(y) * lumaStride + x]);
                error += d * d;
            }
    }
    error /= double(kWidth) * kHeight * kPictures;
    check.psnr = error == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / error);
    check.ok = true;
    return check;
}

bool checkSetting(const Setting& setting) {
    const StreamCheck ours = checkStream(oursEncode(setting));
    const StreamCheck theirs = checkStream(theirEncode(setting));
    if (!ours.ok || !theirs.ok) {
        std::printf("check failed (%s): %s stream did not encode or decode to %d pictures\n", setting.name,
                    ours.ok ? "libavcodec's" : "our", kPictures);
        return false;
    }
    bool same = true;
    for (int n = 0; n < kPictures; ++n) {
        const bool key = isKey(n);
        same &= (ours.types[size_t(n)] == 0) == key && (theirs.types[size_t(n)] == 0) == key;
        same &= ours.quantisers[size_t(n)] == s_quantiser && theirs.quantisers[size_t(n)] == s_quantiser;
    }
    std::printf(
        "checks (%s): ours %zu bytes (hash %016llx), luma PSNR %.2f dB; libavcodec %zu bytes, luma "
        "PSNR %.2f dB\n",
        setting.name, ours.bytes, static_cast<unsigned long long>(ours.hash), ours.psnr, theirs.bytes,
        theirs.psnr);
    if (!same) {
        std::printf("check failed (%s): the key pictures or quantisers of the two streams differ\n",
                    setting.name);
        return false;
    }
    if (ours.psnr < 30 || theirs.psnr < 30) {
        std::printf("check failed (%s): a stream decodes below 30 dB\n", setting.name);
        return false;
    }
    return true;
}

void ours(benchmark::State& state, const Setting* setting) {
    for (auto _ : state) benchmark::DoNotOptimize(oursEncode(*setting));
    state.counters["per picture"] = benchmark::Counter(
        kPictures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void theirs(benchmark::State& state, const Setting* setting) {
    for (auto _ : state) benchmark::DoNotOptimize(theirEncode(*setting));
    state.counters["per picture"] = benchmark::Counter(
        kPictures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The decoder reads with the shared table, held here for the whole run.
    if (!acquireDequantTable()) {
        std::printf("check failed: no dequantisation table\n");
        return 1;
    }
    for (int n = 0; n < kPictures; ++n) s_source.push_back(makePicture(n));
    // The quantiser quality 80 gives: the one our first picture carries.
    {
        const auto stream = oursEncode(kSettings[0]);
        auto decoder = SparkDecoderCore::create(kWidth, kHeight);
        SparkPictureHeader header;
        if (stream.empty() || !decoder ||
            decoder->readPictureHeader(stream[0].data(), uint32_t(stream[0].size()), header) != 0) {
            std::printf("check failed: our encoder made no stream\n");
            return 1;
        }
        s_quantiser = header.quantiser;
        std::printf("quality %d: quantiser %d on both sides, a key picture every %d of %d 640x480 pictures\n",
                    kQuality, s_quantiser, kKeyInterval, kPictures);
    }
    bench::RatioReporter reporter(bench::RatioReporter::Clock::kProcessor);
    bool checked = true;
    for (const Setting& setting : kSettings) {
        if (!checkSetting(setting)) {
            checked = false;
            continue;
        }
        const std::string oursName = std::string("SparkEncoderCore/") + setting.name;
        const std::string theirName = std::string("libavcodec flv/") + setting.name;
        benchmark::RegisterBenchmark(oursName.c_str(), ours, &setting)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(theirName.c_str(), theirs, &setting)->Unit(benchmark::kMillisecond);
        reporter.addPair(std::string("Spark encode, ") + setting.name + ", ours / libavcodec", oursName,
                         theirName);
    }
    if (checked) benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    releaseDequantTable();
    return checked ? 0 : 1;
}
