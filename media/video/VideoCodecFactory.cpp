/*
 * Pairs each codec id with a function that makes its decoder and hands the pairs out as one table.
 * `create` calls whichever function a row holds, with the bridge or the player, and gives null
 * when the row has neither.
 */
#include "media/video/VideoCodecFactory.h"

#include "media/stream/VideoOutputBridge.h"
#include "media/video/MediaDecoder.h"
#include "media/video/ScreenVideoStreamDecoder.h"
#include "media/video/SorensonStreamDecoder.h"
#include "media/video/Vp6StreamDecoder.h"

namespace coreplayer {

namespace {

MediaDecoder* createPlatformAvcDecoder(VideoOutputBridge* bridge) {
    // Without a bridge this row yields null, and the host's search goes on to the next row.
    return bridge ? bridge->createPlatformDecoder(VideoCodec::kAvc, kNoMediaCodec) : nullptr;
}

MediaDecoder* createSorensonDecoder(CorePlayer* player) {
    return new SorensonStreamDecoder(player);
}
MediaDecoder* createVp6Decoder(CorePlayer* player) {
    return new Vp6StreamDecoder(player);
}
MediaDecoder* createScreenVideoDecoder(CorePlayer* player) {
    return new ScreenVideoStreamDecoder(player);
}

}  // namespace

MediaDecoder* VideoCodecFactoryEntry::create(CorePlayer* player, VideoOutputBridge* bridge) const {
    if (createWithBridge) return createWithBridge(bridge);
    if (createWithPlayer) return createWithPlayer(player);
    return nullptr;
}

const VideoDecoderFactoryTable& videoDecoderFactoryTable() {
    // Built on the first call and shared by later ones; C++ runs this initialisation once even
    // when threads race to it.
    static const VideoDecoderFactoryTable table = {{
        {nullptr, createPlatformAvcDecoder, VideoCodec::kAvc, true},
        {createVp6Decoder, nullptr, VideoCodec::kVp6, false},
        {createVp6Decoder, nullptr, VideoCodec::kVp6Alpha, false},
        {createSorensonDecoder, nullptr, VideoCodec::kSorenson, false},
        {createScreenVideoDecoder, nullptr, VideoCodec::kScreenVideo, false},
        {createScreenVideoDecoder, nullptr, VideoCodec::kScreenVideo2, false},
    }};
    return table;
}

}  // namespace coreplayer
