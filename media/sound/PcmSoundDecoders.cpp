/*
 * Holds two decoders that turn sound records into samples: one copies uncompressed PCM, the other
 * expands ADPCM codes of 2 to 5 bits. Both keep their position between calls and take a null
 * output as a request to skip. The ADPCM path reads the code size once, then works through packets
 * that each open with a full sample and step index, which lets long skips jump from packet to
 * packet.
 */
#include <algorithm>
#include <cstring>

#include "media/sound/SoundDecoders.h"

namespace coreplayer {

void PcmSoundDecoder::init(const SoundRecord* rec, bool) {
    bytesPerFrame = soundBytesPerFrame(rec->format);
    position = 0;
    total = rec->sampleCount;
}

// Decoding stops at the end of the data (whole frames only); skipping may run ahead of
// the data that has arrived, up to the record's frame total.
int32_t PcmSoundDecoder::decompress(void* out, int32_t frames, int) {
    int64_t k = std::max(frames, 0);
    // A total of 0 sets no limit. Taking the smaller of position and total keeps the remainder
    // from going negative.
    if (total) k = std::min<int64_t>(k, int64_t(total) - int64_t(std::min(position, total)));
    if (!record->data) return 0;
    if (out) {
        const uint64_t framesInData = record->dataLength / uint32_t(bytesPerFrame);
        // With 4-byte frames, 4002 bytes hold 1000 whole frames; at position 990 a request for 64
        // yields 10.
        k = std::min<int64_t>(k, int64_t(framesInData - std::min<uint64_t>(position, framesInData)));
        std::memcpy(out, record->data + uint64_t(position) * uint32_t(bytesPerFrame),
                    size_t(k) * size_t(bytesPerFrame));
    }
    position += uint32_t(k);
    return int32_t(k);
}

// Step sizes of IMA ADPCM, looked up by index[ch]. The clamp to 0-88 in decodeFrames keeps the
// lookup inside the table, and a 6-bit index from a packet header is at most 63.
const int16_t AdpcmSoundDecoder::kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

namespace {

// Index changes by code size (2-5 bits), indexed by the code without its sign bit.
constexpr int8_t kIndexChange2[2] = {-1, 2};
constexpr int8_t kIndexChange3[4] = {-1, -1, 2, 4};
constexpr int8_t kIndexChange4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int8_t kIndexChange5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
// Ordered by code size, so entry codeSize - 2 is the table to use. Small codes shrink the step and
// large ones widen it.
constexpr const int8_t* kIndexChanges[4] = {kIndexChange2, kIndexChange3, kIndexChange4, kIndexChange5};
constexpr int kPacketHeaderBits = 22;  // 16-bit sample and 6-bit step index
constexpr int32_t kSkipChunkFrames = 1024;

}  // namespace

void AdpcmSoundDecoder::init(const SoundRecord* rec, bool) {
    stereo = soundIsStereo(rec->format);
    is16Bit = soundIs16Bit(rec->format);
    sample[0] = sample[1] = index[0] = index[1] = 0;
    frameCounter = 0;
    // Zero marks the code size as not yet read; decompress takes it from the first two bits of the
    // data.
    codeSize = 0;
    bitBuffer = 0;
    bitCount = 0;
    dataPos = rec->data;
    dataEnd = rec->data ? rec->data + rec->dataLength : nullptr;
}

// Bits enter at the low end, so the oldest are read first. Stopping at 25 or more keeps the count
// within 32 and still covers the longest read, 16 bits.
void AdpcmSoundDecoder::fill() {
    while (bitCount < 25 && dataPos < dataEnd) {
        bitBuffer = bitBuffer << 8 | *dataPos++;
        bitCount += 8;
    }
}

// The caller must have checked that enough bits remain, or the shift count would go negative.
int32_t AdpcmSoundDecoder::readBits(int count) {
    fill();
    const int32_t v = int32_t((bitBuffer >> (bitCount - count)) & ((1u << count) - 1));
    bitCount -= count;
    return v;
}

int32_t AdpcmSoundDecoder::readSigned16() {
    return int16_t(readBits(16));
}

int32_t AdpcmSoundDecoder::decodeFrames(int16_t* out, int32_t frames) {
    const int channels = stereo ? 2 : 1;
    const int signBit = 1 << (codeSize - 1);
    const int8_t* indexChange = kIndexChanges[codeSize - 2];
    int32_t done = 0;
    for (; done < frames; ++done) {
        const bool startsPacket = frameCounter % kPacketFrames == 0;
        const int64_t need = int64_t(startsPacket ? kPacketHeaderBits : codeSize) * channels;
        // A frame is started only if the bits for all its channels are there, so the channels
        // never get out of step.
        if (bitCount + 8 * int64_t(dataEnd - dataPos) < need) break;
        ++frameCounter;
        for (int ch = 0; ch < channels; ++ch) {
            if (startsPacket) {
                sample[ch] = readSigned16();
                index[ch] = readBits(6);
            } else {
                const int code = readBits(codeSize);
                const int step = kStepTable[index[ch]];
                // For 4-bit code 5 at index 0 the step is 7: diff starts at 7 >> 3 = 0, gains 7
                // and then 7 >> 2 = 1, so the sample rises by 8 and the index by 4. Code 13 has
                // the sign bit set and lowers the sample by 8.
                int diff = step >> (codeSize - 1);
                for (int bit = 0; bit < codeSize - 1; ++bit)
                    if (code & (signBit >> (bit + 1))) diff += step >> bit;
                sample[ch] =
                    std::clamp(code & signBit ? sample[ch] - diff : sample[ch] + diff, -32768, 32767);
                index[ch] = std::clamp(index[ch] + indexChange[code & (signBit - 1)], 0, 88);
            }
            if (out) *out++ = int16_t(sample[ch]);
        }
    }
    return done;
}

// Whole packets (and the rest of a packet begun) are passed over by their bit lengths:
// the next packet starts from its own sample and index.
void AdpcmSoundDecoder::skipPackets(int32_t packets) {
    const int channels = stereo ? 2 : 1;
    const uint32_t inPacket = frameCounter % kPacketFrames;
    int64_t bits = 0;
    // A packet already begun counts as one of packets, so the caller passes at least 1 then. Its
    // header is already read, which leaves only codes to pass.
    if (inPacket != 0) {
        bits = int64_t(kPacketFrames - inPacket) * codeSize * channels;
        frameCounter += kPacketFrames - inPacket;
        --packets;
    }
    bits += int64_t(packets) * (int64_t(codeSize) * (kPacketFrames - 1) + kPacketHeaderBits) * channels;
    frameCounter += uint32_t(packets) * kPacketFrames;
    // Held bits go first, then whole bytes, then the remainder through fill. Bytes can be jumped
    // because bits are left over only once the bit buffer is empty: 50 bits with 13 held leave 37,
    // which is 4 bytes and 5 bits.
    const int64_t held = std::min<int64_t>(bits, bitCount);
    bitCount -= int(held);
    bits -= held;
    const int64_t bytes = std::min<int64_t>(bits / 8, dataEnd - dataPos);
    dataPos += bytes;
    bits -= bytes * 8;
    if (bits > 0 && dataPos < dataEnd) {
        fill();
        bitCount -= int(std::min<int64_t>(bits, bitCount));
    }
}

int32_t AdpcmSoundDecoder::decompress(void* out, int32_t frames, int) {
    if (!is16Bit || frames <= 0 || !dataPos) return 0;
    if (codeSize == 0) {
        if (bitCount + 8 * (dataEnd - dataPos) < 2) return 0;
        codeSize = readBits(2) + 2;
    }
    if (dataPos >= dataEnd && bitCount < codeSize) return 0;
    const int channels = stereo ? 2 : 1;
    if (out) {
        int16_t* samples = static_cast<int16_t*>(out);
        const int32_t done = decodeFrames(samples, frames);
        // A short decode is padded with silence and reported as complete.
        std::fill(samples + size_t(done) * channels, samples + size_t(frames) * channels, int16_t(0));
        return frames;
    }
    int32_t left = frames;
    const uint32_t toPacketEnd = (kPacketFrames - frameCounter % kPacketFrames) % kPacketFrames;
    // Ten frames before a packet's end, a skip of kPacketFrames + 30 passes 2 packets and leaves
    // 20 frames. Those must be decoded, since each code builds on the sample and index before it.
    if (uint32_t(left) >= toPacketEnd + kPacketFrames || (toPacketEnd && uint32_t(left) >= toPacketEnd)) {
        const int32_t packets =
            (toPacketEnd ? 1 : 0) + int32_t((uint32_t(left) - toPacketEnd) / kPacketFrames);
        skipPackets(packets);
        left = int32_t((uint32_t(left) - toPacketEnd) % kPacketFrames);
    }
    int16_t scratch[kSkipChunkFrames];
    // The scratch buffer holds interleaved samples, so stereo gets 512 frames a round instead of
    // 1024.
    const int32_t chunk = kSkipChunkFrames / channels;
    while (left > 0) {
        const int32_t n = std::min(left, chunk);
        if (decodeFrames(scratch, n) < n) break;
        left -= n;
    }
    return frames;
}

}  // namespace coreplayer
