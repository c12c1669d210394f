#pragma once
// The rules by which a stream learns its codecs from what is queued, decides that enough
// is queued to open its decoder, and opens one. The stream core gathers the state these
// read under its queue locks; the statuses they raise are latched by the caller and sent
// on the main thread.

#include <cstdint>
#include <functional>
#include <optional>

#include "media/video/MediaDecoder.h"

namespace coreplayer {

class CorePlayer;
struct DecoderSources;

namespace DecoderSetup {

// MP3 at 44 kHz, 16-bit, stereo: what a stream with only empty audio messages plays.
constexpr uint32_t kDefaultAudioFormatByte = 47;
constexpr int32_t kLateAudioMs = 300;

// The decoder's queue limit for a buffer time: unlimited without one, else the buffer
// time less 350 ms within 100 to 2000 ms.
uint32_t queueLimitForBufferTime(uint32_t bufferTimeMs);

// The video codec of a video message's first payload byte (2048 for none).
uint32_t videoCodecOf(std::optional<uint8_t> firstVideoByte);

struct AudioMessageSeen {
    uint8_t firstByte = 0;  // of the first audio message with a payload
    uint32_t timestamp = 0;
    bool isHead = false;  // that message is the audio queue's head
};

struct AudioProbe {
    uint32_t formatByte = kNoMediaCodec;
    // Audio begins 1 to 299 ms after the video: a time marker at the video head's time
    // goes in front of it.
    bool timeMarkerAtVideoHead = false;
};

// `audioHead`: an audio message is queued; `firstWithPayload`: the first one that is not
// empty, if any; `videoHeadTime`: the video head's time, when video is queued.
AudioProbe probeAudioFormat(bool audioHead, std::optional<AudioMessageSeen> firstWithPayload,
                            std::optional<uint32_t> videoHeadTime);

struct Readiness {
    bool fileOrDataGeneration = false;
    bool streamBegun = false;
    uint32_t bufferTimeMs = 0;
    bool directMode = false;
    uint32_t bufferedMs = 0;    // the buffered length
    uint32_t playBufferMs = 0;  // the play buffer's own length
    bool endOfData = false;
    bool audioHeadQueued = false;
    bool videoHeadQueued = false;
    bool buffering = false;
    int64_t msSinceLastLiveMessage = 0;
};

bool readyToOpenDecoders(const Readiness& state);

using StatusSink = std::function<void(const char* code, const char* level)>;

// Opens the decoder of the decoded-to-the-engine path for `config`: the decoder host, or
// the stand-by decoder when the host's lists lack the formats. A stream with neither
// audio nor video stops ("NetStream.Play.Stop"); a decoder that does not open fails the
// play ("NetStream.Play.Failed", then "NetStream.Play.Stop"), except that a stream with
// video whose sound cannot be decoded (AAC here) plays its video in silence:
// `audioDropped` is then set. The opened decoder with one reference for the caller, or
// null.
MediaDecoder* openDecoder(CorePlayer* player, const MediaConfig& config, const DecoderSources& sources,
                          MediaFormat& format, const StatusSink& status, bool* audioDropped = nullptr);

}  // namespace DecoderSetup

}  // namespace coreplayer
