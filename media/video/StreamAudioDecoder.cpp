#include "media/video/StreamAudioDecoder.h"

#include <algorithm>
#include <cstring>

#include "media/sound/LiveAudioOutput.h"
#include "media/stream/MediaMarker.h"
#include "media/video/DecoderListener.h"

namespace coreplayer {

namespace {

constexpr uint32_t kFlagBitsMask = 0x0F;

uint32_t payloadBytes(const MediaMarker& marker) {
    return marker.payloadSize() > marker.payloadOffset() ? marker.payloadSize() - marker.payloadOffset() : 0;
}

bool isLinearPcm(uint32_t soundFormat) {
    return soundFormat == SoundFormat::kLinearPcm || soundFormat == SoundFormat::kLinearPcmLittleEndian;
}

bool isNellymoser(uint32_t soundFormat) {
    return soundFormat == SoundFormat::kNellymoser16k || soundFormat == SoundFormat::kNellymoser8k ||
           soundFormat == SoundFormat::kNellymoser;
}

bool isG711(uint32_t soundFormat) {
    return soundFormat == SoundFormat::kAlaw || soundFormat == SoundFormat::kMulaw;
}

// The frames an ADPCM payload holds: after the 2-bit code size, packets of 4096 frames,
// each a 22-bit header per channel and then one code per channel for each later frame.
uint32_t adpcmFramesInPayload(const MediaMarker& marker, uint32_t channels) {
    static constexpr uint64_t kPacketFrames = 4096;
    static constexpr uint64_t kHeaderBitsPerChannel = 22;
    const uint32_t bytes = payloadBytes(marker);
    if (bytes < 2) return 0;
    const uint8_t* data = marker.payload() + marker.payloadOffset() + 1;
    const uint64_t codeSize = uint64_t(data[0] >> 6) + 2;
    const uint64_t bits = uint64_t(bytes - 1) * 8 - 2;
    const uint64_t headerBits = kHeaderBitsPerChannel * channels;
    const uint64_t frameBits = codeSize * channels;
    const uint64_t packetBits = headerBits + (kPacketFrames - 1) * frameBits;
    const uint64_t rest = bits % packetBits;
    const uint64_t frames =
        bits / packetBits * kPacketFrames + (rest >= headerBits ? 1 + (rest - headerBits) / frameBits : 0);
    return uint32_t(std::min<uint64_t>(frames, kNoSampleCount - 1));
}

}  // namespace

uint32_t soundFlagsFromFormat(uint32_t rate, uint32_t bytesPerSample, uint32_t channels) {
    uint32_t flags = 12;
    if (rate == 5512 || rate == 5513) {
        flags = 0;
    } else if (rate == 11025) {
        flags = 4;
    } else if (rate == 22050) {
        flags = 8;
    }
    if (channels != 1) flags |= 1;
    if (bytesPerSample != 1) flags |= 2;
    return flags;
}

PcmLayout soundFormatFromFlags(uint32_t flags) {
    static constexpr uint32_t kRates[] = {5512, 11025, 22050, 44100};
    return PcmLayout{kRates[(flags >> 2) & 3], (flags & 1) + 1, flags & 2 ? 2u : 1u};
}

// The speech codecs' counts are fixed per marker; ADPCM's follow the output rate: 256
// samples for each 5512 Hz.
uint32_t samplesInPacket(uint32_t formatByte, const MediaMarker& marker, const MediaFormat& output) {
    const uint32_t soundFormat = formatByte & 0xF0;
    if (isLinearPcm(soundFormat)) {
        // The marker's own layout: an 8-bit stream has a sample in every byte.
        const PcmLayout input = soundFormatFromFlags(formatByte & kFlagBitsMask);
        return payloadBytes(marker) / (input.channels * input.bytesPerSample);
    }
    if (soundFormat == SoundFormat::kAdpcm) {
        const uint32_t byRate = uint32_t((uint64_t(output.sampleRate) * 797903939) >> 42) * 256;
        return std::max(
            byRate, adpcmFramesInPayload(marker, soundFormatFromFlags(formatByte & kFlagBitsMask).channels));
    }
    if (isNellymoser(soundFormat)) return payloadBytes(marker) * 4;
    if (isG711(soundFormat)) return 640;
    if (soundFormat == SoundFormat::kSpeex) return 2560;
    return kNoSampleCount;
}

StreamAudioDecoder::~StreamAudioDecoder() {
    if (m_marker) m_marker->release();
}

bool StreamAudioDecoder::getCapabilities(VideoOutputBridge*, MediaDecoderCaps&) {
    return true;
}

bool StreamAudioDecoder::open(const MediaConfig& config, MediaFormat& format) {
    if (config.decodeMode != MediaConfig::kModeDecodedToEngine) return false;
    m_config = config;
    m_format = format;
    prepare();
    format = m_format;
    return m_decompressor != nullptr;
}

// The caller's layout is the starting point: the header's format byte is the sound
// format with its flag bits, and the output follows what each codec family plays.
void StreamAudioDecoder::prepare() {
    const uint32_t soundFormat = m_config.soundFormat & 0xF0;
    m_header = SoundRecord{};
    m_header.format =
        soundFormat | soundFlagsFromFormat(m_format.sampleRate, m_format.bytesPerSample, m_format.channels);
    m_header.sampleCount = kHeaderSampleCount;
    // A stream record: every marker is a packet of its own.
    m_header.framesPerMs = 1;
    m_headerTimestamp = kNoTimestamp;
    switch (soundFormat) {
        case SoundFormat::kNellymoser16k:
        case SoundFormat::kSpeex:
            m_format.sampleRate = 22050;
            break;
        case SoundFormat::kNellymoser8k:
        case SoundFormat::kAlaw:
        case SoundFormat::kMulaw:
            m_format.sampleRate = 11025;
            break;
        case SoundFormat::kNellymoser:
            break;
        case SoundFormat::kAac:
            m_format.sampleRate = 44100;
            m_format.channels = 2;
            m_format.bytesPerSample = 2;
            break;
        default:
            m_format.bytesPerSample = 2;
            break;
    }
    m_bytesPerFrame = std::max<uint32_t>(1, uint32_t(m_format.channels) * m_format.bytesPerSample);
    m_resampled.assign(usesResampling() ? kResampleEntries * 2 : 0, 0);
    m_bufferedBytes = m_handedOutBytes = 0;
    m_needsStart = true;
    m_aacConfigurationSeen = false;
    m_decompressor = m_config.soundFormat == kNoMediaCodec ? nullptr : m_decoders.get(m_header.format, true);
}

bool StreamAudioDecoder::usesResampling() const {
    const uint32_t soundFormat = m_config.soundFormat & 0xF0;
    return isNellymoser(soundFormat) || isG711(soundFormat) || soundFormat == SoundFormat::kSpeex;
}

bool StreamAudioDecoder::stretchesRate() const {
    return usesResampling() && (m_config.soundFormat & 0xF0) != SoundFormat::kNellymoser;
}

bool StreamAudioDecoder::submit(MediaMarker* marker) {
    if (m_markerActive || !m_decompressor) return false;
    if (marker->kind() == MediaMarker::kAudioConfiguration) {
        marker->release();
        return true;
    }
    if ((m_config.soundFormat & 0xF0) == SoundFormat::kAac) {
        const bool configuration =
            payloadBytes(*marker) >= 2 && marker->payload()[marker->payloadOffset() + 1] == 0;
        if (!m_aacConfigurationSeen && !configuration) {
            marker->release();
            return true;
        }
        if (configuration) {
            m_aacConfigurationSeen = true;
        } else {
            m_needsStart = false;
        }
    }
    m_marker = marker;
    const uint32_t bytes = payloadBytes(*marker);
    m_header.data = bytes > 1 ? marker->payload() + marker->payloadOffset() + 1 : nullptr;
    m_header.dataLength = bytes > 1 ? bytes - 1 : 0;
    m_headerTimestamp = marker->timestamp();
    m_decompressor->setup(&m_header, m_needsStart, 0);
    m_needsStart = false;
    m_markerActive = true;
    return true;
}

void StreamAudioDecoder::endMarker() {
    if (m_marker) m_marker->release();
    m_marker = nullptr;
    m_markerActive = false;
    m_header.data = nullptr;
    m_header.dataLength = 0;
    m_bufferedBytes = m_handedOutBytes = 0;
}

int32_t StreamAudioDecoder::decompress(uint8_t* out, int32_t frames) {
    if (frames < 1) return 0;
    if (!isLinearPcm(m_config.soundFormat & 0xF0) || soundIs16Bit(m_header.format))
        return m_decompressor->decompress(out, frames, 0);
    // 8-bit samples are unsigned: widened around 128.
    const uint32_t channels = uint32_t(soundChannels(m_header.format));
    m_narrow.resize(size_t(frames) * channels);
    const int32_t decoded = m_decompressor->decompress(m_narrow.data(), frames, 0);
    auto* wide = reinterpret_cast<int16_t*>(out);
    for (size_t i = 0; i < size_t(std::max(decoded, 0)) * channels; ++i)
        wide[i] = int16_t((int32_t(m_narrow[i]) - 128) * 256);
    return decoded;
}

bool StreamAudioDecoder::readSamples(PcmRequest& request) {
    request.bytesWritten = 0;
    if (m_needsStart || !m_markerActive || !m_decompressor || !request.buffer) return false;
    return usesResampling() ? readResampled(request) : readDirect(request);
}

// A whole marker decodes into the resampling buffer, is stretched there to the output
// rate and is handed out from it; every piece carries the marker's time.
bool StreamAudioDecoder::readResampled(PcmRequest& request) {
    if (m_bufferedBytes == 0) {
        const uint32_t samples = samplesInPacket(m_header.format, *m_marker, m_format);
        if (uint64_t(samples) * bytesPerFrame() > kResampleLimitBytes) {
            endMarker();
            return false;
        }
        const int32_t decoded = decompress(reinterpret_cast<uint8_t*>(m_resampled.data()), int32_t(samples));
        if (decoded <= 0) {
            endMarker();
            return false;
        }
        int32_t stretched = decoded;
        if (stretchesRate()) {
            stretched = int32_t(float(decoded) * kSpeechStretch);
            resampleLinearInPlace(m_resampled.data(), decoded, stretched);
        }
        m_bufferedBytes = uint32_t(stretched) * bytesPerFrame();
        m_handedOutBytes = 0;
        if (m_bufferedBytes == 0) return true;
    }
    const uint32_t bytes = std::min(request.capacity, m_bufferedBytes - m_handedOutBytes);
    std::memcpy(request.buffer, reinterpret_cast<const uint8_t*>(m_resampled.data()) + m_handedOutBytes,
                bytes);
    request.bytesWritten = bytes;
    request.timestamp = m_headerTimestamp;
    m_handedOutBytes += bytes;
    if (m_handedOutBytes >= m_bufferedBytes) endMarker();
    return bytes > 0;
}

// The decoder writes into the caller's buffer; the time of the first byte follows the
// samples of this marker already handed out.
bool StreamAudioDecoder::readDirect(PcmRequest& request) {
    const uint32_t counted = samplesInPacket(m_header.format, *m_marker, m_format);
    const uint32_t total = counted == kNoSampleCount ? kUncountedSamples : counted;
    const uint32_t handedOutFrames = m_handedOutBytes / bytesPerFrame();
    const uint32_t remaining = total > handedOutFrames ? total - handedOutFrames : 0;
    const uint32_t ask = std::min(request.capacity / bytesPerFrame(), remaining);
    const int32_t decoded = ask ? decompress(request.buffer, int32_t(ask)) : 0;
    if (decoded <= 0) {
        endMarker();
        return false;
    }
    const uint32_t rate = std::max<uint32_t>(1, m_format.sampleRate);
    request.timestamp =
        m_headerTimestamp + uint32_t(uint64_t(m_handedOutBytes) * 1000 / bytesPerFrame() / rate);
    request.bytesWritten = uint32_t(decoded) * bytesPerFrame();
    m_handedOutBytes += request.bytesWritten;
    return true;
}

void StreamAudioDecoder::drain() {
    if (m_config.listener) m_config.listener->drained(DecoderListener::kAudioKind);
}

bool StreamAudioDecoder::reconfigure(const MediaConfig& config, MediaFormat& format) {
    endMarker();
    return open(config, format);
}

// A seek lets a frame-based codec finish what it holds of the marker, so nothing of it
// leaks into the samples after the new position.
void StreamAudioDecoder::seek(uint32_t) {
    if (!m_decompressor || m_needsStart) return;
    const uint32_t soundFormat = m_config.soundFormat & 0xF0;
    const bool packetCodec = isLinearPcm(soundFormat) || soundFormat == SoundFormat::kAdpcm ||
                             isNellymoser(soundFormat) || isG711(soundFormat) ||
                             soundFormat == SoundFormat::kSpeex;
    if (!packetCodec && m_markerActive) {
        uint8_t scratch[kFlushScratchBytes];
        const int32_t frames = int32_t(kFlushScratchBytes / bytesPerFrame());
        while (decompress(scratch, frames) > 0) {
        }
    }
    endMarker();
    if (soundFormat != SoundFormat::kAac) m_needsStart = true;
}

MediaDecoder* createStreamAudioDecoder() {
    return new StreamAudioDecoder;
}

}  // namespace coreplayer
