/*
 * Works out a stream's formats from its queued messages, judges whether enough is queued, and
 * opens a decoder. videoCodecOf and probeAudioFormat read first payload bytes, readyToOpenDecoders
 * weighs a snapshot of the stream's state, and openDecoder tries the config as given and then, for
 * a stream with both, without its sound. The functions keep no state between calls.
 */
#include "media/stream/DecoderSetup.h"

#include <algorithm>

#include "media/stream/MediaTime.h"
#include "media/video/VideoDecoderHost.h"

namespace coreplayer {

namespace DecoderSetup {

namespace {

constexpr uint32_t kCapabilityRoom = 16;

// The count is cut to the 16 entries the arrays hold, so a larger reported count cannot lead past
// their end.
bool listHas(const uint32_t* list, uint32_t count, uint32_t value) {
    return std::find(list, list + std::min(count, kCapabilityRoom), value) !=
           list + std::min(count, kCapabilityRoom);
}

// The host when its lists take the formats, else the stand-by decoder; opened, or null.
MediaDecoder* openSupported(CorePlayer* player, const MediaConfig& config, const DecoderSources& sources,
                            MediaFormat& format) {
    MediaDecoder* decoder = new VideoDecoderHost(player, sources);
    uint32_t codecs[kCapabilityRoom];
    uint32_t sounds[kCapabilityRoom];
    MediaDecoderCaps caps{codecs, kCapabilityRoom, 0, sounds, kCapabilityRoom, 0, 0, 0};
    // A 0 in the sound list stands for the wanted format only when there is video; sound alone
    // must be listed itself. The video codec must be listed in either case, kNoMediaCodec
    // included.
    const bool supported = decoder->getCapabilities(config.outputBridge, caps) &&
                           (listHas(sounds, caps.soundCount, config.soundFormat) ||
                            (listHas(sounds, caps.soundCount, 0) && config.videoCodec != kNoMediaCodec)) &&
                           listHas(codecs, caps.videoCount, config.videoCodec);
    if (!supported) {
        decoder->release();
        decoder = new MediaDecoder;
    }
    if (!decoder->open(config, format)) {
        decoder->release();
        return nullptr;
    }
    return decoder;
}

}  // namespace

uint32_t queueLimitForBufferTime(uint32_t bufferTimeMs) {
    if (bufferTimeMs == 0) return 0;
    // Signed 64-bit arithmetic, since the difference can be negative: 200 gives -150 and so 100,
    // 1000 gives 650, 5000 gives 2000.
    return uint32_t(std::clamp<int64_t>(int64_t(bufferTimeMs) - 350, 100, 2000));
}

uint32_t videoCodecOf(std::optional<uint8_t> firstVideoByte) {
    if (!firstVideoByte || (*firstVideoByte & 0x0F) == 0) return kNoMediaCodec;
    return *firstVideoByte & 0x0F;
}

AudioProbe probeAudioFormat(bool audioHead, std::optional<AudioMessageSeen> firstWithPayload,
                            std::optional<uint32_t> videoHeadTime) {
    AudioProbe probe;
    if (!audioHead) return probe;
    int32_t delay = 0;
    if (videoHeadTime && firstWithPayload) {
        delay = mediaTimeDifference(firstWithPayload->timestamp, *videoHeadTime);
        // Audio at 1120 against video at 1000 gives a delay of 120 and a marker, provided no empty
        // message stands before it in the queue.
        probe.timeMarkerAtVideoHead = delay >= 1 && delay < kLateAudioMs && firstWithPayload->isHead;
    }
    if (firstWithPayload && (!videoHeadTime || delay < kLateAudioMs)) {
        probe.formatByte = firstWithPayload->firstByte;
    } else if (videoHeadTime && delay > 0) {
        // The delay is above 0 only if a payload was seen, so this is audio 300 ms late or more;
        // queues of empty audio messages take the default instead.
        probe.formatByte = kNoMediaCodec;
    } else {
        probe.formatByte = kDefaultAudioFormatByte;
    }
    return probe;
}

bool readyToOpenDecoders(const Readiness& state) {
    if (!state.fileOrDataGeneration && !state.streamBegun) return false;
    if (state.bufferTimeMs == 0 && !state.directMode) return false;
    uint32_t length = state.bufferedMs;
    if (length == 0) return false;
    // The play buffer's length can raise the buffered length but not stand in for it, as 0 has
    // already returned.
    length = std::max(length, state.playBufferMs);
    const bool bothHeads = state.audioHeadQueued && state.videoHeadQueued;
    const bool enoughBuffered =
        state.endOfData || length >= 2000 || state.bufferTimeMs == 0 || bothHeads || !state.buffering;
    // Outside direct mode this test passes by itself; within it, 50 ms queued or 250 ms without a
    // live message will do.
    const bool enoughForDirect =
        bothHeads || length >= 50 || !state.directMode || state.msSinceLastLiveMessage >= 250;
    return enoughBuffered && enoughForDirect;
}

MediaDecoder* openDecoder(CorePlayer* player, const MediaConfig& config, const DecoderSources& sources,
                          MediaFormat& format, const StatusSink& status, bool* audioDropped) {
    if (audioDropped) *audioDropped = false;
    if (config.videoCodec == kNoMediaCodec && config.soundFormat == kNoMediaCodec) {
        status("NetStream.Play.Stop", "status");
        return nullptr;
    }
    MediaDecoder* decoder = openSupported(player, config, sources, format);
    if (!decoder && config.videoCodec != kNoMediaCodec && config.soundFormat != kNoMediaCodec) {
        MediaConfig silent = config;
        silent.soundFormat = kNoMediaCodec;
        // A format of its own, so the caller's takes the second attempt's values only if that one
        // opens.
        MediaFormat videoFormat;
        decoder = openSupported(player, silent, sources, videoFormat);
        if (decoder) {
            format = videoFormat;
            if (audioDropped) *audioDropped = true;
        }
    }
    if (!decoder) {
        status("NetStream.Play.Failed", "status");
        status("NetStream.Play.Stop", "status");
    }
    return decoder;
}

}  // namespace DecoderSetup

}  // namespace coreplayer
