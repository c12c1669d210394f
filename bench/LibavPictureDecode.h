#pragma once
// The reference side of the video decoder benches: libavcodec decodes a stream of
// packets (each padded for it) on one thread and libswscale converts every picture to
// 32-bit RGB, keeping the last; and the mean difference of two such pictures.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace bench {

// The number of pictures decoded, or -1 when the decoder could not be set up or took a
// packet badly. `configure` sets the codec's options before it opens.
inline int decodeWithLibav(AVCodecID codecId, const std::function<void(AVCodecContext&)>& configure,
                           const std::vector<std::vector<uint8_t>>& packets, int width, int height,
                           std::vector<uint32_t>& lastPicture) {
    const AVCodec* codec = avcodec_find_decoder(codecId);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context) {
        context->thread_count = 1;
        if (configure) configure(*context);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA,
                                        SWS_POINT, nullptr, nullptr, nullptr);
    lastPicture.resize(size_t(width) * size_t(height));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(lastPicture.data())};
    const int outStride[1] = {width * 4};
    bool ok = context && scaler && avcodec_open2(context, codec, nullptr) == 0;
    int decoded = 0;
    for (const auto& data : packets) {
        if (!ok) break;
        packet->data = const_cast<uint8_t*>(data.data());
        packet->size = int(data.size() - AV_INPUT_BUFFER_PADDING_SIZE);
        ok = avcodec_send_packet(context, packet) == 0;
        while (ok && avcodec_receive_frame(context, frame) == 0) {
            sws_scale(scaler, frame->data, frame->linesize, 0, height, out, outStride);
            ++decoded;
        }
    }
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return ok ? decoded : -1;
}

// The mean difference of two 32-bit RGB pictures, in levels per channel.
inline double meanPictureDifference(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs) {
    double difference = 0;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            difference += std::abs(int(ours[i] >> shift & 255) - int(theirs[i] >> shift & 255));
    return ours.empty() ? 0 : difference / (3.0 * double(ours.size()));
}

}  // namespace bench
