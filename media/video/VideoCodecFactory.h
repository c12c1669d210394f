#pragma once
// The table from which a video decoder is made for a codec, searched in row order. A
// row matches by codec id only, so codec 5 finds its own row, not the row of codec 4.
// Row 0 is the platform (hardware) decoder, made through the stream's output bridge;
// the other rows are the software decoders, made with the player.

#include <array>
#include <cstdint>
#include <functional>

namespace coreplayer {

class CorePlayer;
class MediaDecoder;
class VideoOutputBridge;

struct VideoCodecFactoryEntry {
    std::function<MediaDecoder*(CorePlayer*)> createWithPlayer;
    std::function<MediaDecoder*(VideoOutputBridge*)> createWithBridge;
    uint32_t codecId = 0;
    bool hardware = false;

    // A decoder with one reference for the caller, or null.
    MediaDecoder* create(CorePlayer* player, VideoOutputBridge* bridge) const;
};

constexpr uint32_t kVideoFactoryRows = 6;
using VideoDecoderFactoryTable = std::array<VideoCodecFactoryEntry, kVideoFactoryRows>;

// The engine's table.
const VideoDecoderFactoryTable& videoDecoderFactoryTable();

}  // namespace coreplayer
