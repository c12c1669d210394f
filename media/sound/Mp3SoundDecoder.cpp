/*
 * Turns the MPEG audio of a sound record into 16-bit PCM at the record's own rate and channel
 * count. The record is bound by setup, which must run first; decompress then notes skips or pays
 * them off, and decodeFrames alternates between draining held PCM, asking the core for more and
 * feeding it from inputOffset. Samples not yet taken stay in pcm, while ratePhase and rateHistory
 * carry the rate conversion from one call to the next.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/sound/SoundDecoders.h"

namespace coreplayer {

namespace {

// The clamp comes before the narrowing cast, so 40000 becomes 32767 instead of wrapping to a
// negative sample.
int16_t roundToSample(float v) {
    return int16_t(std::clamp(std::lrint(v), -32768L, 32767L));
}

}  // namespace

void Mp3SoundDecoder::setup(SoundRecord* rec, bool reset, int scanAll) {
    record = rec;
    dataPtr = rec->data;
    framesToSkip = rec->seekSamples;
    if (reset) {
        inputOffset = 0;
        pcmBytes = 0;
        if (core) core->reset();
    } else if (rec->framesPerMs) {
        // A stream record hands over its next packet: it is read from its start, while
        // the decoder's state (the bit reservoir, decoded samples not yet taken) goes on.
        inputOffset = 0;
    }
    if (rec->data && rec->dataLength > 4) {
        if (rec->framesPerMs) {
            // For a stream record the format's values stand in until the core reports a rate and
            // channel count in decodeFrames.
            decodedRate = soundRate(rec->format);
            decodedChannels = soundChannels(rec->format);
        } else {
            int64_t total = 0;
            int32_t firstRate = 0;
            for (uint32_t p = 0; p + 4 <= rec->dataLength;) {
                MpegAudioHeaderInfo info;
                if (!parseMpegAudioHeader(rec->data + p, info)) {
                    ++p;
                    continue;
                }
                if (firstRate == 0) {
                    firstRate = info.sampleRate;
                    decodedRate = info.sampleRate;
                    decodedChannels = info.channels;
                    if (!scanAll) break;
                } else if (info.sampleRate != firstRate) {
                    // The total is scaled with a single rate below, so a frame at another rate
                    // ends the count.
                    break;
                }
                total += info.samplesPerFrame;
                p += uint32_t(info.frameBits / 8);
            }
            // sampleCount is in samples at the record's rate: 100 frames of 1152 samples at 44100
            // Hz in a 22050 Hz record give 57600.
            if (scanAll && firstRate)
                rec->sampleCount = uint32_t(std::lrint(double(total) * soundRate(rec->format) / decodedRate));
        }
    }
    if (reset) {
        ratePhase = 0;
        historyIndex = 0;
        std::memset(rateHistory, 0, sizeof(rateHistory));
    }
    lastData = rec->data;
    lastDataLength = rec->dataLength;
}

// A null out only adds to framesToSkip and reports the request as done; the next call with a
// buffer does the skipping.
int32_t Mp3SoundDecoder::decompress(void* out, int32_t frames, int) {
    if (!out) {
        framesToSkip += std::max(frames, 0);
        return frames;
    }
    while (framesToSkip > 0) {
        const int32_t step = int32_t(std::min<int64_t>(framesToSkip, 0x40000000));
        const int32_t skipped = decodeFrames(nullptr, step);
        framesToSkip -= skipped;
        // framesToSkip still holds what is owed, so a later call resumes the skip before it yields
        // any sound.
        if (skipped < step) return 0;
    }
    const int32_t produced = decodeFrames(static_cast<int16_t*>(out), frames);
    framesToSkip = 0;
    return produced;
}

// Jumps over whole frames by their headers while the frames after them still reach the
// target; the reservoir's worth before the target is left to be decoded.
void Mp3SoundDecoder::skipByHeaders(int64_t target) {
    // The target counts samples at the decoded rate. With a target of 5000, no seekSamples and
    // frames of 1152, four frames (4608) are jumped, because a fifth would reach 5760. A frame
    // whose bytes have not all arrived is not jumped either.
    const uint8_t* data = record->data;
    const uint32_t length = record->dataLength;
    int64_t skipped = 0;
    uint32_t p = inputOffset;
    while (p + 4 <= length) {
        MpegAudioHeaderInfo info;
        if (!parseMpegAudioHeader(data + p, info)) {
            ++p;
            while (p + 4 <= length && data[p] != 0xFF) ++p;
            continue;
        }
        const uint32_t frameBytes = uint32_t(info.frameBits / 8);
        if (skipped + info.samplesPerFrame + int64_t(record->seekSamples) >= target ||
            p + frameBytes > length)
            break;
        p += frameBytes;
        skipped += info.samplesPerFrame;
    }
    if (p == inputOffset) return;
    inputOffset = p;
    // Held PCM lies before the jump, so it counts as skipped and is dropped. The core is reset
    // because its state belongs to the old position.
    headerSkipped += skipped + pcmBytes / (2 * decodedChannels);
    pcmBytes = 0;
    core->reset();
}

// Moves held PCM to out, or just consumes it when out is null, and returns the frames produced.
// Fewer than asked means that the held PCM ran out.
int32_t Mp3SoundDecoder::drainPcm(int16_t* out, int32_t frames) {
    const int recordChannels = soundChannels(record->format);
    const double recordRate = soundRate(record->format);
    const int32_t held = pcmBytes / (2 * decodedChannels);
    int32_t produced = 0;
    int32_t used = 0;
    if (decodedRate == recordRate && decodedChannels == recordChannels) {
        produced = used = std::min(frames, held);
        if (out) std::memcpy(out, pcm, size_t(produced) * 2 * size_t(recordChannels));
    } else {
        for (; produced < frames; ++produced) {
            // Each input frame lowers ratePhase by the record's rate and each output frame raises
            // it by the decoded rate. From 44100 to 22050 Hz this settles at two inputs per
            // output; from 11025 to 44100 Hz one input serves four outputs.
            while (ratePhase >= 0 && used < held) {
                const int16_t* in = pcm + size_t(used) * size_t(decodedChannels);
                float* slot = rateHistory[historyIndex++ % kRateHistoryFrames];
                slot[0] = in[0];
                slot[1] = decodedChannels == 2 ? in[1] : in[0];
                ++used;
                ratePhase -= recordRate;
            }
            if (ratePhase >= 0) break;
            // With differing rates the slot about to be overwritten is used, which is the oldest
            // frame held, so output trails input by the length of the history.
            const float* frame =
                decodedRate == recordRate
                    ? rateHistory[(historyIndex + kRateHistoryFrames - 1) % kRateHistoryFrames]
                    : rateHistory[historyIndex % kRateHistoryFrames];
            if (out) {
                out[size_t(produced) * size_t(recordChannels)] = roundToSample(frame[0]);
                if (recordChannels == 2) out[size_t(produced) * 2 + 1] = roundToSample(frame[1]);
            }
            ratePhase += decodedRate;
        }
    }
    const int32_t usedBytes = used * 2 * decodedChannels;
    std::memmove(pcm, pcm + usedBytes / 2, size_t(pcmBytes - usedBytes));
    pcmBytes -= usedBytes;
    return produced;
}

int32_t Mp3SoundDecoder::decodeFrames(int16_t* out, int32_t frames) {
    if (!coreIsUsable() || frames < 1) {
        lastStatus = kMpegFailed;
        return 0;
    }
    // The core is told the old range and the new address before it is used again; lastData and
    // lastDataLength must therefore be updated only afterwards.
    if (record->dataMayMove && record->data != lastData && lastData)
        core->relocate(lastData, lastDataLength, record->data);
    lastData = record->data;
    lastDataLength = record->dataLength;
    const bool skipping = out == nullptr;
    const double recordRate = soundRate(record->format);
    const int64_t target = int64_t(double(frames) * decodedRate / recordRate) - kReservoirSamples;
    headerSkipped = 0;
    if (skipping && record->data && record->dataLength >= inputOffset + 4) skipByHeaders(target);
    const int recordChannels = soundChannels(record->format);
    auto skippedOutput = [&] {
        return int32_t(std::llround(double(headerSkipped) * recordRate / decodedRate));
    };
    int32_t produced = std::min(frames, skippedOutput());
    // Leftover PCM is drained before anything is decoded. Four rounds in a row that neither drain
    // nor decode a sample end the loop.
    for (int idle = 0; idle < 4;) {
        const int32_t n =
            drainPcm(out ? out + size_t(produced) * size_t(recordChannels) : nullptr, frames - produced);
        produced += n;
        if (produced >= frames) break;
        size_t got = 0;
        int32_t rate = 0;
        int channels = 0;
        const int st =
            core->decode(pcm + pcmBytes / 2, size_t(kPcmBufferBytes - pcmBytes), got, rate, channels);
        lastStatus = st;
        if (rate) decodedRate = rate;
        if (channels) decodedChannels = channels;
        if (st == kMpegDecoded) {
            pcmBytes += int32_t(got);
            idle = got || n ? 0 : idle + 1;
        } else if (st == kMpegWantsInput) {
            if (skipping && record->dataLength >= inputOffset + 4) {
                // headerSkipped accumulates over the whole call, so only the growth since this
                // point is added to produced.
                const int64_t before = headerSkipped;
                skipByHeaders(int64_t(double(frames - produced) * decodedRate / recordRate) -
                              kReservoirSamples);
                produced = std::min(frames, produced + int32_t(std::llround(double(headerSkipped - before) *
                                                                            recordRate / decodedRate)));
            }
            if (!record->data || inputOffset >= record->dataLength) {
                // All of a complete sound is in: its last frame needs nothing after it.
                if (!record->complete || core->finished()) break;
                core->finish();
                continue;
            }
            const size_t taken = core->feed(record->data + inputOffset, record->dataLength - inputOffset);
            // A feed that takes nothing must end the loop, since this path does not advance idle.
            if (taken == 0) break;
            inputOffset += uint32_t(taken);
        } else if (st == kMpegSyncLost) {
            break;
        } else if (st == kMpegEmptyFrame) {
            // The rest of the buffer is silenced, but the returned count covers only the frames
            // produced before it.
            if (out)
                std::fill(out + size_t(produced) * size_t(recordChannels),
                          out + size_t(frames) * size_t(recordChannels), int16_t(0));
            break;
        } else {
            // This destroys the core object, unlike core->reset(), which only clears its state;
            // lastStatus keeps the code that caused it.
            core.reset();
            break;
        }
    }
    return produced;
}

}  // namespace coreplayer
