/*
 * Brings sound bytes into one owned buffer and keeps `record` describing them for the decoders.
 * PCM and ready-encoded sounds are built in a separate buffer and swapped in by `replaceBuffer`,
 * while MP3 bytes are appended in place, searched for a tag and a first frame header, and counted
 * on completion. `extract` runs the other way, pulling blocks from a decoder it keeps between
 * calls so that consecutive reads continue without a new seek. Replacing the data drops that
 * decoder.
 */
#include "media/sound/SoundData.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <string>

#include "media/sound/codecs/MpegAudioDecoder.h"

namespace coreplayer {

namespace {

constexpr double kSoundOutputRate = 44100.0;
constexpr size_t kId3HeaderBytes = 10;
constexpr size_t kId3ProbeBytes = 13;
constexpr size_t kId3v1Bytes = 128;
constexpr uint32_t kFirstBufferBytes = 1024;

// Set for good once content above version 20 loaded PCM: the size limit is then lower
// for every later load.
std::atomic<bool> g_newContentLoadedPcm{false};

uint32_t readWord(const uint8_t* p, int bytes, SoundByteOrder order) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // The most significant byte is taken first in either order: little-endian bytes 34 12 are
        // read from index 1 down to 0 and give 0x1234.
        const int at = order == SoundByteOrder::kBigEndian ? i : bytes - 1 - i;
        value = value << 8 | p[at];
    }
    return value;
}

void writeFloat(uint8_t* p, float value, SoundByteOrder order) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    for (int i = 0; i < 4; ++i) {
        const int at = order == SoundByteOrder::kBigEndian ? 3 - i : i;
        p[at] = uint8_t(word >> (8 * i));
    }
}

double besselI0(double x) {
    const double half = x / 2;
    double sum = 1, term = 1;
    for (int n = 1;; ++n) {
        const double factor = half / n;
        // Each term is the square of (x/2)^n / n!, built from the one before, so no factorial can
        // overflow. The sum stops once a term is too small to matter.
        term *= factor * factor;
        sum += term;
        if (term < 1e-21 * sum) return sum;
    }
}

// The size of an ID3v2 tag at the start of the bytes (header, body and footer), or 0
// when they do not start with one.
size_t id3v2TagSize(const uint8_t* p) {
    if (p[0] != 'I' || p[1] != 'D' || p[2] != '3' || p[3] == 0xFF || p[4] == 0xFF) return 0;
    if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return 0;
    // Each size byte carries 7 bits, which is why a set top bit was refused above. Bytes 00 00 02
    // 01 give 256 + 1 = 257, so a tag without a footer takes 267 bytes.
    const size_t body = size_t(p[6]) << 21 | size_t(p[7]) << 14 | size_t(p[8]) << 7 | p[9];
    const bool hasFooter = p[5] & 0x10;
    return kId3HeaderBytes + body + (hasFooter ? kId3HeaderBytes : 0);
}

bool isFrameHeader(const uint8_t* p, MpegAudioHeaderInfo& info) {
    // A frame of at least 8 bits is at least one byte long, which guarantees that the scan in
    // `countMp3Frames` moves forward.
    return parseMpegAudioHeader(p, info) && info.frameBits >= 8;
}

int16_t toSample(float value) {
    return int16_t(std::clamp(std::lrintf(value), -32768L, 32767L));
}

}  // namespace

SoundDataError::SoundDataError(Code code)
    : std::runtime_error("sound data refused with error " + std::to_string(int32_t(code))), code(code) {}

PcmSampleFormat parsePcmSampleFormat(std::string_view name) {
    if (name == "float") return PcmSampleFormat::kFloat;
    if (name == "short") return PcmSampleFormat::kShort;
    throw SoundDataError(SoundDataError::kUnknownFormat);
}

PcmResamplingFilter::PcmResamplingFilter(double sampleRate) {
    const long rounded = std::lrint(sampleRate);
    if (rounded == 44100) return;
    // At these rates an output frame falls on a multiple of a quarter input frame, so 4 phases hit
    // the positions exactly: 11025 advances by 1/4, 22050 by 1/2 and 88200 by 2.
    const bool fourPhases = rounded == 11025 || rounded == 22050 || rounded == 88200;
    m_phases = fourPhases ? 4 : 64;
    m_phaseScale = m_phases / kSoundOutputRate;
    // Below 1 only when the input is faster than the output, where the filter must also remove
    // what 44.1 kHz cannot carry: 88200 gives 0.5.
    const double cutoff = std::min(kSoundOutputRate / sampleRate, 1.0);
    m_rows.resize(size_t(m_phases + 1) * kTaps);
    for (int j = 0; j < m_phases; ++j) {
        const double offset = double(j) / m_phases;
        double taps[kTaps];
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            const double d = (k - 15) - offset;
            const double y = cutoff * std::numbers::pi * d;
            const double sinc = std::fabs(y) < 1.8e-8 ? 1.0 : std::sin(y) / y;
            // Kaiser window term. It reaches 0 at `d` = 16, the last tap of phase 0, and the later
            // clamp keeps rounding from handing `sqrt` a negative number.
            const double w = 1 - (d / 16) * (d / 16);
            taps[k] = sinc * besselI0(16 * std::sqrt(std::max(w, 0.0)));
            sum += taps[k];
        }
        // Dividing by the sum makes a constant input come out at the same level in every phase.
        for (int k = 0; k < kTaps; ++k) m_rows[size_t(j) * kTaps + size_t(k)] = float(taps[k] / sum);
    }
    std::copy_n(m_rows.begin(), kTaps, m_rows.begin() + ptrdiff_t(m_phases) * kTaps);
}

const float* PcmResamplingFilter::rowFor(double acc) const {
    // After the reads `acc` lies from -44100 up to just below 0. At 22050, an `acc` of -22050
    // gives 22050 x 4 / 44100 = row 2, half a frame on. Values near 0 round up to `m_phases`,
    // which is why the table has one more row than phases.
    const long index = std::clamp(std::lrint(m_phaseScale * (acc + kSoundOutputRate)), 0L, long(m_phases));
    return row(int(index));
}

void SoundData::reserve(size_t needed) {
    if (needed <= m_capacity) return;
    size_t capacity = std::max<size_t>(m_capacity, kFirstBufferBytes);
    while (capacity < needed) capacity *= 2;
    // The members change only after the allocation succeeds, so a failure leaves the old buffer
    // and record usable.
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown) throw SoundDataError(SoundDataError::kOutOfMemory);
    if (m_received) std::memcpy(grown.get(), m_buffer.get(), m_received);
    m_buffer = std::move(grown);
    m_capacity = capacity;
}

void SoundData::resetPcmLimit() {
    g_newContentLoadedPcm = false;
}

size_t SoundData::loadPcm(const PcmSource& source, int32_t swfVersion) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(source.sampleRate > 1.0 && source.sampleRate <= 96000.0))
        throw SoundDataError(SoundDataError::kBadLength);
    const bool newContent = swfVersion > kPcmLimitVersion;
    // The latch is set before the size and length tests, so a load they refuse still lowers the
    // limit for later ones.
    if (newContent) g_newContentLoadedPcm = true;
    const double limit = g_newContentLoadedPcm ? kPcmLimitBytesNewContent : kPcmLimitBytes;
    const double outFrames = double(source.samples) * kSoundOutputRate / source.sampleRate;
    // An output frame takes 4 bytes. The lower limit of 317520000 is thus reached at 79380000
    // frames, or 30 minutes. This test comes before the length check, so older content over the
    // limit gets 0 even if its bytes are too short.
    if (std::floor(outFrames) * 4 >= limit) {
        if (newContent) throw SoundDataError(SoundDataError::kTooLarge);
        return 0;
    }
    const int valueBytes = source.format == PcmSampleFormat::kFloat ? 4 : 2;
    const int inChannels = source.stereo ? 2 : 1;
    const uint64_t inFrameBytes = uint64_t(valueBytes) * uint64_t(inChannels);
    // Computed in 64 bits: a 32-bit frame count times 8 bytes could wrap and pass the comparison
    // with `available`.
    const uint64_t inBytes = uint64_t(source.samples) * inFrameBytes;
    if (source.samples == 0 || !source.bytes || inBytes > source.available)
        throw SoundDataError(SoundDataError::kBadLength);

    const PcmResamplingFilter filter(source.sampleRate);
    const uint32_t sampleCount = uint32_t(std::lrint(outFrames));
    std::unique_ptr<int16_t[]> converted;
    if (sampleCount) {
        converted.reset(new (std::nothrow) int16_t[size_t(sampleCount) * 2]);
        if (!converted) throw SoundDataError(SoundDataError::kOutOfMemory);
    }

    float ring[PcmResamplingFilter::kTaps][2] = {};
    uint32_t next = 0;  // the ring's next write, and so its oldest entry
    uint32_t framesRead = 0;
    double acc = 0;
    const uint8_t* in = source.bytes;
    auto readValue = [&] {
        const uint32_t word = readWord(in, valueBytes, source.order);
        in += valueBytes;
        if (source.format == PcmSampleFormat::kShort) return float(int16_t(word));
        float value;
        std::memcpy(&value, &word, 4);
        return value * 32767.0f;
    };
    for (uint32_t out = 0; out < sampleCount; ++out) {
        int16_t* frame = &converted[size_t(out) * 2];
        // `acc` drops by 44100 for each input frame read and rises by the input rate for each
        // output frame. At 88200 the first output reads one frame and later ones two; at 22050
        // every second output reads none.
        while (acc >= 0 && framesRead < source.samples) {
            acc -= kSoundOutputRate;
            float* slot = ring[next++ % PcmResamplingFilter::kTaps];
            slot[0] = readValue();
            slot[1] = source.stereo ? readValue() : slot[0];
            ++framesRead;
        }
        // Still not negative after the loop means that another input frame was due and none is
        // left, so the rest of the output becomes silence.
        const bool inputExhausted = acc >= 0;
        if (inputExhausted) {
            std::fill(frame, &converted[size_t(sampleCount) * 2], int16_t(0));
            break;
        }
        float left = 0, right = 0;
        if (filter.filters()) {
            const float* row = filter.rowFor(acc);
            for (uint32_t k = 0; k < PcmResamplingFilter::kTaps; ++k) {
                // `next` is the oldest entry, so tap 0 weighs the oldest frame and tap 31 the
                // newest. Changing where `next` advances would shift every row against its
                // samples.
                const float* entry = ring[(next + k) % PcmResamplingFilter::kTaps];
                left += entry[0] * row[k];
                right += entry[1] * row[k];
            }
        } else {
            const float* oldest = ring[next % PcmResamplingFilter::kTaps];
            left = oldest[0];
            right = oldest[1];
        }
        frame[0] = toSample(left);
        frame[1] = toSample(right);
        acc += source.sampleRate;
    }

    {
        // Conversion ran without the lock, so the audio thread waits only for the swap. The record
        // fields must be set before `replaceBuffer`, whose assertion checks `dataLength` against
        // the new size.
        SoundLockScope lock(m_soundLock);
        record.format = kPcmRecordFormat;
        record.sampleCount = sampleCount;
        record.dataLength = sampleCount * 4;
        record.dataMayMove = 0;
        replaceBuffer(std::unique_ptr<uint8_t[]>(reinterpret_cast<uint8_t*>(converted.release())),
                      size_t(sampleCount) * 4);
    }
    return size_t(uint64_t(framesRead) * inFrameBytes);
}

void SoundData::loadEncoded(const SoundRecord& source) {
    std::unique_ptr<uint8_t[]> copy;
    if (source.dataLength) {
        copy.reset(new (std::nothrow) uint8_t[source.dataLength]);
        if (!copy) throw SoundDataError(SoundDataError::kOutOfMemory);
        std::memcpy(copy.get(), source.data, source.dataLength);
    }
    SoundLockScope lock(m_soundLock);
    // This also copies the source's data pointer; `replaceBuffer` redirects it to the copy before
    // the lock is released.
    record = source;
    record.buffering = 0;
    replaceBuffer(std::move(copy), source.dataLength);
}

void SoundData::replaceBuffer(std::unique_ptr<uint8_t[]> buffer, size_t size) {
    m_buffer = std::move(buffer);
    m_capacity = m_received = size;
    record.data = m_buffer.get();
    record.complete = 1;
    audioOffset = 0;
    // With both flags set, a later append will not search the replaced data for a tag or a frame
    // header.
    m_formatKnown = true;
    m_tagProbed = true;
    m_mp3ScanPos = 0;
    m_mp3Samples = 0;
    mp3Rate = 0;
    // The extract decoder read the old data: the next extract starts on the new.
    m_extractDecoder.reset();
    extractPosition = 0;
    assert(recordIsInsideReceived());
}

bool SoundData::findAudioStart() {
    const uint8_t* base = m_buffer.get();
    bool tagFound = false;
    if (!m_tagProbed) {
        if (m_received < kId3ProbeBytes) return false;
        const size_t tag = id3v2TagSize(base);
        // The tag is not all here yet. `m_tagProbed` stays false, so the next append tries again:
        // a 267-byte tag with 100 bytes received waits.
        if (tag > m_received) return false;
        m_tagProbed = true;
        audioOffset = uint32_t(tag);
        m_mp3ScanPos = audioOffset;
        tagFound = tag != 0;
    }
    // `audioOffset` stays at the end of the tag even when the header lies further on. Until a
    // header is found, each append searches again from there, so one split between two appends is
    // still seen.
    for (size_t p = audioOffset; p + 4 <= m_received; ++p) {
        MpegAudioHeaderInfo info;
        if (!isFrameHeader(base + p, info)) continue;
        mp3Rate = uint32_t(info.sampleRate);
        // The record gets the same 44.1 kHz stereo format whatever the header says; `mp3Rate`
        // keeps the real rate for `countMp3Frames`.
        record.format = kMp3RecordFormat;
        record.dataMayMove = 1;
        m_formatKnown = true;
        break;
    }
    return tagFound;
}

bool SoundData::appendCompressed(const uint8_t* bytes, size_t length) {
    if (length == 0) return false;
    // `dataLength` and the scan positions are 32-bit, so the total must fit.
    if (m_received + length > UINT32_MAX) throw SoundDataError(SoundDataError::kOutOfMemory);
    SoundLockScope lock(m_soundLock);
    reserve(m_received + length);
    std::memcpy(m_buffer.get() + m_received, bytes, length);
    m_received += length;
    const bool tagFound = !m_formatKnown && findAudioStart();
    // `reserve` may have moved the buffer, so the pointer is derived again after each append.
    record.data = m_buffer.get() + audioOffset;
    record.dataLength = uint32_t(m_received - audioOffset);
    assert(recordIsInsideReceived());
    // Byte 3 is the tag's major version. It is there to read, because a tag is only found once 13
    // bytes have arrived.
    return tagFound && m_buffer[3] > 2;
}

uint32_t SoundData::countMp3Frames() {
    const uint8_t* base = m_buffer.get();
    // Counting resumes where the last call stopped and adds to `m_mp3Samples`, so earlier frames
    // are not counted twice. A frame counts as soon as its header is in; `p` may then pass the
    // received end, and the next call goes on from there.
    uint64_t p = std::max<uint64_t>(m_mp3ScanPos, audioOffset);
    while (p + 4 <= m_received) {
        MpegAudioHeaderInfo info;
        if (isFrameHeader(base + p, info)) {
            m_mp3Samples += uint64_t(info.samplesPerFrame);
            p += uint64_t(info.frameBits / 8);
        } else {
            ++p;
        }
    }
    m_mp3ScanPos = uint32_t(std::min<uint64_t>(p, UINT32_MAX));
    if (mp3Rate == 0 || mp3Rate == 44100) return uint32_t(std::min<uint64_t>(m_mp3Samples, UINT32_MAX));
    // Converts to 44.1 kHz frames, rounding up: 57600 samples at 22050 Hz become 115200.
    const double frames = std::ceil(double(m_mp3Samples) * kSoundOutputRate / mp3Rate);
    return uint32_t(std::min(frames, double(UINT32_MAX)));
}

bool SoundData::completeCompressed() {
    const uint32_t frames = countMp3Frames();
    SoundLockScope lock(m_soundLock);
    record.complete = 1;
    // When no frame was recognised, the sample count already in the record stays.
    if (frames) record.sampleCount = frames;
    return m_received >= kId3v1Bytes && std::memcmp(m_buffer.get() + m_received - kId3v1Bytes, "TAG", 3) == 0;
}

bool SoundData::loadCompressed(const uint8_t* bytes, size_t length) {
    if (length == 0 || !bytes) throw SoundDataError(SoundDataError::kBadLength);
    bool reportTag = false;
    for (size_t at = 0; at < length; at += kCompressedChunkBytes)
        reportTag |= appendCompressed(bytes + at, std::min(kCompressedChunkBytes, length - at));
    // `completeCompressed` must be the left operand: after a reported version 2 tag, the other
    // order would skip it and leave the record incomplete.
    return completeCompressed() || reportTag;
}

uint32_t SoundData::extract(ExtractTarget& target, double length, double startPosition) {
    if (record.dataLength == 0 || !record.data || !isSupportedSoundFormat(record.format) || !(length > 0))
        return 0;
    // A negative or NaN start fails the comparison and continues from the last position; a huge
    // one is capped before the cast, which could not hold it.
    const int64_t start =
        startPosition >= 0 ? int64_t(std::min(startPosition, double(INT32_MAX))) : extractPosition;
    bool seek = start != extractPosition;
    if (!m_extractDecoder) {
        m_extractDecoder = createSoundDecoder(record.format & ~0xFu);
        if (!m_extractDecoder) return 0;
        // A new decoder has not been set up, so it needs the seek path even when the start equals
        // the current position.
        seek = true;
    }
    if (seek) {
        m_extractDecoder->setup(&record, true, 0);
        extractPosition = 0;
        // Seeking, backward as well, restarts at frame 0 and decodes forward with no output. A
        // short step means the sound ended, and `extractPosition` then holds the point reached.
        for (int64_t left = start; left > 0;) {
            const int32_t step = int32_t(std::min<int64_t>(left, 0x40000000));
            const int32_t skipped = m_extractDecoder->decompress(nullptr, step, 0);
            extractPosition += std::max(skipped, 0);
            if (skipped < step) break;
            left -= step;
        }
    }

    const int shift = soundRateShift(record.format);
    const int repeat = 1 << shift;
    const bool stereo = soundIsStereo(record.format);
    const bool wide = soundIs16Bit(record.format);
    // Rounds down to whole frames of the sound's own rate: with a shift of 1, a length of 5 asks
    // for 2 frames and returns at most 4.
    const uint32_t frames = uint32_t(std::min(length, double(INT32_MAX))) >> shift;
    m_extractBuffer.resize(size_t(kExtractBlockFrames) * 2);
    uint32_t produced = 0;
    while (produced < frames) {
        const int32_t ask = int32_t(std::min<uint32_t>(frames - produced, kExtractBlockFrames));
        std::fill(m_extractBuffer.begin(), m_extractBuffer.end(), int16_t(0));
        // Capping at `ask` keeps the loop below inside the block buffer.
        const int32_t got = std::min(m_extractDecoder->decompress(m_extractBuffer.data(), ask, 0), ask);
        if (got <= 0) break;
        extractPosition += got;
        const size_t outBytes = size_t(got) * size_t(repeat) * 8;
        if (target.bytes.size() < target.position + outBytes) target.bytes.resize(target.position + outBytes);
        // Taken after the resize, which may move the vector's storage.
        uint8_t* out = target.bytes.data() + target.position;
        const auto* narrow = reinterpret_cast<const uint8_t*>(m_extractBuffer.data());
        for (int32_t i = 0; i < got; ++i) {
            const int channels = stereo ? 2 : 1;
            float side[2];
            for (int c = 0; c < channels; ++c) {
                const size_t at = size_t(i) * size_t(channels) + size_t(c);
                // 8-bit samples lie packed as unsigned bytes in the same buffer, with 128 as
                // silence: 128 x 256 - 32768 = 0, and byte 0 gives -1.
                side[c] =
                    wide ? float(m_extractBuffer[at]) / 32768.0f : float(narrow[at] * 256 - 32768) / 32768.0f;
            }
            if (!stereo) side[1] = side[0];
            for (int r = 0; r < repeat; ++r, out += 8) {
                writeFloat(out, side[0], target.order);
                writeFloat(out + 4, side[1], target.order);
            }
        }
        target.position += outBytes;
        produced += uint32_t(got);
    }
    return produced << shift;
}

}  // namespace coreplayer
