/*
 * Turns G.711 and Speex packets into 16-bit samples on request and fills in for lost ones. In both
 * decoders init marks the record's packet as unread, decompress takes it in and hands out as many
 * samples as were asked for or are left, and concealLoss supplies replacements. What a request
 * leaves over, undecoded G.711 bytes in the ring or the rest of a Speex frame, stays in the object
 * for the next call.
 */
#include <speex/speex.h>

#include <algorithm>
#include <cstring>

#include "media/sound/SoundDecoders.h"

namespace coreplayer {

// Without reset, unread ring bytes are dropped but the concealer and its part-filled frame go on,
// so a later loss can still be filled from earlier packets.
void G711SoundDecoder::init(const SoundRecord*, bool reset) {
    readIndex = 0;
    fill = -1;
    packetOffset = 0;
    packetConsumed = false;
    if (reset) {
        concealer = G711Concealer(kConcealFrameSize);
        pendingCount = 0;
    }
}

// Appends as much of the record's packet as the ring holds; the packet is consumed once
// all of it has been taken.
void G711SoundDecoder::appendPacket() {
    if (!record->data) {
        packetConsumed = true;
        return;
    }
    // A drained ring has fill at -1, which must become 0 before it serves as an offset below.
    if (ringIsEmpty()) readIndex = fill = 0;
    if (readIndex > 0) {
        std::memmove(ring, ring + readIndex, size_t(fill - readIndex));
        fill -= readIndex;
        readIndex = 0;
    }
    // The min keeps the unsigned subtraction from wrapping if packetOffset lies past the packet's
    // end.
    const uint32_t left = record->dataLength - std::min(packetOffset, record->dataLength);
    const uint32_t n = std::min<uint32_t>(left, uint32_t(kRingBytes - fill));
    std::memcpy(ring + fill, record->data + packetOffset, n);
    fill += int32_t(n);
    packetOffset += n;
    packetConsumed = packetOffset >= record->dataLength;
    if (fill == 0) fill = -1;
}

// addGoodFrame overwrites pending with its delayed output, which is dropped here: decompress has
// already copied the undelayed samples to its caller.
void G711SoundDecoder::toConcealer(const int16_t* samples, int32_t count) {
    while (count > 0) {
        const int n = std::min<int>(count, kConcealFrameSize - pendingCount);
        std::memcpy(pending + pendingCount, samples, size_t(n) * sizeof(int16_t));
        pendingCount += n;
        samples += n;
        count -= n;
        if (pendingCount == kConcealFrameSize) {
            concealer.addGoodFrame(pending);
            pendingCount = 0;
        }
    }
}

// A null out skips samples: they are decoded and reach the concealer but are not copied. A result
// below frames means the ring and the packet ran out.
int32_t G711SoundDecoder::decompress(void* out, int32_t frames, int) {
    if (ringIsEmpty() && !packetConsumed) appendPacket();
    const bool aLaw = soundCodec(record->format) == kSoundALaw;
    int16_t* samples = static_cast<int16_t*>(out);
    int16_t chunk[256];
    int32_t produced = 0;
    while (produced < frames) {
        if (ringIsEmpty() || readIndex >= fill) {
            fill = -1;
            if (packetConsumed) break;
            appendPacket();
            if (ringIsEmpty()) break;
        }
        const int32_t n = std::min({frames - produced, fill - readIndex, int32_t(std::size(chunk))});
        for (int32_t i = 0; i < n; ++i)
            chunk[i] = aLaw ? aLawToLinear(ring[readIndex + i]) : muLawToLinear(ring[readIndex + i]);
        readIndex += n;
        if (samples) std::memcpy(samples + produced, chunk, size_t(n) * sizeof(int16_t));
        toConcealer(chunk, n);
        produced += n;
    }
    if (!ringIsEmpty() && readIndex >= fill) fill = -1;
    return produced;
}

// Samples still waiting to be decoded go first; replacement frames start once decompress yields
// none. The last one is cut to fit, and its unused end is not kept.
int32_t G711SoundDecoder::concealLoss(void* out, int32_t frames) {
    const int32_t decoded = decompress(out, frames, 0);
    if (decoded > 0 || !out) return decoded;
    int16_t* samples = static_cast<int16_t*>(out);
    int16_t frame[kConcealFrameSize];
    for (int32_t done = 0; done < frames;) {
        concealer.concealFrame(frame);
        const int32_t n = std::min<int32_t>(kConcealFrameSize, frames - done);
        std::memcpy(samples + done, frame, size_t(n) * sizeof(int16_t));
        done += n;
    }
    return frames;
}

SpeexSoundDecoder::SpeexSoundDecoder() : bits(std::make_unique<SpeexBits>()) {
    openState();
    speex_bits_init(bits.get());
}

// Overwrites state without freeing it, so init destroys the old one first. The enhancer is
// switched on here because that setting belongs to the decoder state.
void SpeexSoundDecoder::openState() {
    state = speex_decoder_init(&speex_wb_mode);
    int enhance = 1;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &enhance);
}

SpeexSoundDecoder::~SpeexSoundDecoder() {
    speex_bits_destroy(bits.get());
    speex_decoder_destroy(state);
}

// A setup with reset binds a whole sound, which starts over from a new decoder state (the
// library's own reset leaves some of it); one without hands over the next packet of a
// stream. Either is read into the bit stream once, by the first decompress after it.
void SpeexSoundDecoder::init(const SoundRecord*, bool reset) {
    dataPending = true;
    wholeSound = reset;
    if (!reset) return;
    speex_decoder_destroy(state);
    openState();
    speex_bits_reset(bits.get());
    // Marks the frame buffer as used up, so the next decompress decodes instead of playing the old
    // sound's tail.
    frameIndex = kFrameSamples;
}

int32_t SpeexSoundDecoder::decompress(void* out, int32_t frames, int) {
    if (dataPending && record->data && record->dataLength)
        speex_bits_read_from(bits.get(), reinterpret_cast<const char*>(record->data),
                             int(record->dataLength));
    dataPending = false;
    int16_t* samples = static_cast<int16_t*>(out);
    int32_t produced = 0;
    while (produced < frames) {
        if (frameUsedUp()) {
            if (speex_bits_remaining(bits.get()) < 20) break;
            std::memset(frame, 0, sizeof(frame));
            // On failure frameIndex stays at the end, so the cleared frame is not played.
            if (speex_decode_int(state, bits.get(), frame) < 0) break;
            frameIndex = 0;
        }
        const int32_t n = std::min(frames - produced, kFrameSamples - frameIndex);
        if (samples) std::memcpy(samples + produced, frame + frameIndex, size_t(n) * sizeof(int16_t));
        frameIndex += n;
        produced += n;
    }
    // A stream drops what piles up beyond the limit; a whole sound plays to its end.
    if (!wholeSound && speex_bits_remaining(bits.get()) > kMaxPendingBits) speex_bits_reset(bits.get());
    return produced;
}

int32_t SpeexSoundDecoder::concealLoss(void* out, int32_t frames) {
    // Null bits make Speex extrapolate a lost frame from its state. This overwrites frame, so what
    // was left of the previous one is given up, and a call yields at most kFrameSamples samples.
    speex_decode_int(state, nullptr, frame);
    frameIndex = kFrameSamples;
    const int32_t n = std::clamp(frames, 0, kFrameSamples);
    if (out) std::memcpy(out, frame, size_t(n) * sizeof(int16_t));
    return n;
}

int SpeexSoundDecoder::activity() const {
    // Stays 100 if the request does not fill it in.
    int value = 100;
    speex_decoder_ctl(state, SPEEX_GET_ACTIVITY, &value);
    return value;
}

}  // namespace coreplayer
