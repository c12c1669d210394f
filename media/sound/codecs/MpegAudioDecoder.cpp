/*
 * Finds MPEG audio frames in a byte stream and decodes them to 16-bit samples, with mpg123 doing
 * the synthesis. feed supplies bytes and decode does the rest: it hands out samples left from the
 * last frame or locates the next header, checks the frame's CRC, decodes it into pcm and copies
 * out what fits. When a frame is incomplete its bytes move to holding and decode asks for input;
 * the next feed joins them with the new bytes. finish lets a last frame through that has no
 * successor to confirm it.
 */
#include "media/sound/codecs/MpegAudioDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>

namespace coreplayer {

namespace {

// Kilobits per second by [LSF][layer - 1][index]; index 0 is free format.
constexpr int16_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr int32_t kSampleRates[3] = {44100, 48000, 32000};

// A free-format frame is looked for this far ahead of its predecessor; the longest frame
// that passes the rate checks (Layer III at 640 kbps and 8000 Hz) is 5761 bytes.
constexpr ptrdiff_t kFreeFormatLookahead = 8192;
constexpr int32_t kMaxLayer3FreeKbps = 640;
constexpr int32_t kMinFreeRate = 8000;

// Tests the eleven set bits that open a header; p[1] must be readable.
bool isSyncPattern(const uint8_t* p) {
    return p[0] == 0xFF && p[1] >= 0xE0;
}

int32_t slotFactor(int layer, bool lsf) {
    return layer == 3 && lsf ? 72 : 144;
}

int32_t frameBytesFor(int layer, bool lsf, int64_t bitRate, int32_t sampleRate, int padding) {
    if (layer == 1) return int32_t((12 * bitRate / sampleRate + padding) * 4);
    return int32_t(slotFactor(layer, lsf) * bitRate / sampleRate + padding);
}

int32_t samplesPerFrameFor(int layer, bool lsf) {
    return layer == 1 ? 384 : layer == 3 && lsf ? 576 : 1152;
}

// The lowest bit rate whose frames (without padding) are `bytes` long, so that the
// frame length computed back from it is `bytes` again.
int64_t freeRateFor(int layer, bool lsf, int32_t sampleRate, int32_t bytes, int padding) {
    if (layer == 1) {
        const int64_t slots = (bytes - 4 * padding) / 4;
        return (sampleRate * slots + 11) / 12;
    }
    const int64_t factor = slotFactor(layer, lsf);
    // Rounds up because frameBytesFor rounds down. For 417 bytes at 44100 Hz in Layer III this
    // gives 127707, which leads back to 417; 127706 would lead to 416.
    return (sampleRate * int64_t(bytes - padding) + factor - 1) / factor;
}

// Reads bits most significant first, never past `end`; a read beyond it sets `overrun`.
struct FrameBits {
    const uint8_t* p;
    const uint8_t* end;
    int bit = 0;
    bool overrun = false;
    uint32_t read(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            if (p >= end) {
                overrun = true;
                return 0;
            }
            v = v << 1 | ((*p >> (7 - bit)) & 1);
            if (++bit == 8) {
                bit = 0;
                ++p;
            }
        }
        return v;
    }
};

// Bitwise CRC with polynomial 0x8005, top bit first. The length is in bits because a Layer II
// allocation can end inside a byte.
uint16_t crc16(uint16_t crc, const uint8_t* p, size_t bits) {
    for (size_t i = 0; i < bits; ++i) {
        const bool in = (p[i / 8] >> (7 - i % 8)) & 1;
        const bool top = crc & 0x8000;
        crc = uint16_t(crc << 1);
        if (in != top) crc ^= 0x8005;
    }
    return crc;
}

// Layer II allocation field widths: the tables' sub-band limits and the width of the
// allocation of each sub-band.
int layer2SubbandLimit(const MpegHeader& h) {
    if (h.lsf) return 30;
    // The table depends on the rate per channel: stereo at 192000 counts as 96000 and gets 30
    // sub-bands, or 27 at 48000 Hz.
    const int32_t perChannel = h.channels() == 2 ? h.bitRate / 2 : h.bitRate;
    if (perChannel == 32000 || perChannel == 48000) return h.sampleRate == 32000 ? 12 : 8;
    if (perChannel == 56000 || perChannel == 64000 || perChannel == 80000) return 27;
    return h.sampleRate == 48000 ? 27 : 30;
}

int layer2AllocationBits(const MpegHeader& h, int limit, int subband) {
    if (h.lsf) return subband < 4 ? 4 : subband < 11 ? 3 : 2;
    if (limit <= 12) return subband < 2 ? 4 : 3;
    return subband < 11 ? 4 : subband < 23 ? 3 : 2;
}

int sideInfoBytes(const MpegHeader& h) {
    if (h.lsf) return h.channels() == 1 ? 9 : 17;
    return h.channels() == 1 ? 17 : 32;
}

}  // namespace

// Reads four bytes and leaves info untouched on failure. Free format is refused because the header
// alone does not give the frame's length.
bool parseMpegAudioHeader(const uint8_t* bytes, MpegAudioHeaderInfo& info) {
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
    const int version = (bytes[1] >> 3) & 3;  // 0 MPEG 2.5, 2 MPEG-2, 3 MPEG-1
    const int layerBits = (bytes[1] >> 1) & 3;
    const int bitRateIndex = bytes[2] >> 4;
    const int sampleRateIndex = (bytes[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 || sampleRateIndex == 3)
        return false;
    const int layer = 4 - layerBits;
    const bool lsf = version != 3;
    const int32_t bitRate = kBitRates[lsf][layer - 1][bitRateIndex] * 1000;
    // MPEG-2 halves the MPEG-1 rate and MPEG 2.5 quarters it: 44100, 22050, 11025.
    const int32_t sampleRate = kSampleRates[sampleRateIndex] >> (!lsf ? 0 : version == 2 ? 1 : 2);
    const int padding = (bytes[2] >> 1) & 1;
    info.frameBits = frameBytesFor(layer, lsf, bitRate, sampleRate, padding) * 8;
    info.samplesPerFrame = samplesPerFrameFor(layer, lsf);
    info.versionIndex = !lsf ? 0 : version == 2 ? 1 : 2;
    info.sampleRateIndex = sampleRateIndex;
    info.sampleRate = sampleRate;
    info.channels = (bytes[3] >> 6) == 3 ? 1 : 2;
    info.msPerFrame = float(info.samplesPerFrame) * 1000.0f / float(sampleRate);
    return true;
}

MpegAudioDecoder::MpegAudioDecoder() {
    reset();
}

MpegAudioDecoder::~MpegAudioDecoder() {
    if (started) release();
    closeLibrary();
}

// Also forgets the pointers into the caller's buffer, so after a reset the decoder waits for feed.
void MpegAudioDecoder::reset() {
    if (started) release();
    header = {};
    stream = {};
    state = 0;
    pcmPos = pcmLength = 0;
    holdCount = 0;
    holding.clear();
    inputEnded = false;
    started = true;
}

void MpegAudioDecoder::release() {
    closeLibrary();
    // Swapping with an empty vector gives the memory back; clear would keep the capacity.
    std::vector<uint8_t>().swap(holding);
    holdCount = 0;
    started = false;
}

// While a buffer is being read, setting the flag is enough, as decodeHeader looks at it. If decode
// had already put bytes aside, they become the input again so the last frame gets another try. A
// second call does nothing until feed clears the flag.
void MpegAudioDecoder::finish() {
    if (inputEnded) return;
    inputEnded = true;
    if (state != 0 || holdCount == 0) return;
    stream.bufferStart = stream.pos = stream.thisFrame = stream.nextFrame = holding.data();
    stream.bufferEnd = holding.data() + holdCount;
    holdCount = 0;
    state = 1;
}

// Call it once decode has asked for input: bytes not yet decoded from an earlier buffer are
// dropped, except those put aside in holding. With nothing held, the caller's bytes are used in
// place and must stay valid until decode asks for more; relocate follows them if they move.
size_t MpegAudioDecoder::feed(const uint8_t* bytes, size_t length) {
    if (length < 1) return 0;
    inputEnded = false;
    if (holdCount > 0) {
        // Sized exactly, because bufferEnd is taken from the vector's size; the old vector may be
        // larger than holdCount.
        std::vector<uint8_t> grown(holdCount + length);
        std::memcpy(grown.data(), holding.data(), holdCount);
        std::memcpy(grown.data() + holdCount, bytes, length);
        holding = std::move(grown);
        stream.bufferStart = holding.data();
        stream.bufferEnd = holding.data() + holding.size();
    } else {
        stream.bufferStart = bytes;
        stream.bufferEnd = bytes + length;
    }
    // Sync, the free-format rate and a pending skip are left alone, so a stream continues across
    // buffers.
    stream.pos = stream.thisFrame = stream.nextFrame = stream.bufferStart;
    state = 1;
    holdCount = 0;
    return length;
}

// Shifts the stream's pointers after the caller has moved its buffer. If the buffer began at 1000
// with bufferStart at 1040 and now begins at 5000, a position of 1100 becomes 5100.
void MpegAudioDecoder::relocate(const uint8_t* oldBase, size_t oldLength, const uint8_t* newBase) {
    if (!usesBuffer(oldBase, oldLength)) return;
    const uintptr_t from = reinterpret_cast<uintptr_t>(stream.bufferStart);
    const uintptr_t to = reinterpret_cast<uintptr_t>(newBase) + (from - reinterpret_cast<uintptr_t>(oldBase));
    auto move = [&](const uint8_t*& p) {
        if (p) p = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(p) - from + to);
    };
    move(stream.bufferEnd);
    move(stream.thisFrame);
    move(stream.nextFrame);
    move(stream.pos);
    move(stream.bufferStart);
}

// Compares as integers, since the pointers may belong to unrelated arrays. Input joined in holding
// lies elsewhere, so relocate leaves it alone.
bool MpegAudioDecoder::usesBuffer(const uint8_t* base, size_t length) const {
    const uintptr_t start = reinterpret_cast<uintptr_t>(stream.bufferStart);
    const uintptr_t low = reinterpret_cast<uintptr_t>(base);
    return stream.bufferStart && start >= low && start <= low + length;
}

// Does not test the sync bits; callers do that first. Needs six readable bytes, as a protected
// header is followed by its CRC. On an error h is left as it was.
uint32_t MpegAudioDecoder::readHeaderAt(const uint8_t* p, MpegHeader& h) const {
    const int mpeg25Bit = (p[1] >> 4) & 1;
    const int id = (p[1] >> 3) & 1;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitRateIndex = p[2] >> 4;
    const int sampleRateIndex = (p[2] >> 2) & 3;
    if (!mpeg25Bit && id) return kMpegLostSync;
    // These refusals also protect the table lookups below: layer bits 0 would index a fourth
    // layer, and rate index 3 lies past the three sample rates.
    if (layerBits == 0) return kMpegReservedLayer;
    if (bitRateIndex == 15) return kMpegForbiddenBitRate;
    if (sampleRateIndex == 3) return kMpegReservedSampleRate;
    if ((p[3] & 3) == 2) return kMpegReservedEmphasis;
    h = {};
    h.mpeg25 = !mpeg25Bit;
    h.lsf = !id;
    h.layer = 4 - layerBits;
    h.protection = !(p[1] & 1);
    h.padding = (p[2] >> 1) & 1;
    h.privateBit = p[2] & 1;
    // The field is stored inverted: 3 is stereo, 2 joint stereo, 1 dual channel and 0 mono.
    h.mode = 3 - (p[3] >> 6);
    h.modeExtension = (p[3] >> 4) & 3;
    h.copyright = (p[3] >> 3) & 1;
    h.original = (p[3] >> 2) & 1;
    h.emphasis = p[3] & 3;
    h.freeFormat = bitRateIndex == 0;
    // Free format gives 0 here; decodeHeader puts in the detected rate.
    h.bitRate = kBitRates[h.lsf][h.layer - 1][bitRateIndex] * 1000;
    h.sampleRate = kSampleRates[sampleRateIndex] >> (h.mpeg25 ? 2 : h.lsf ? 1 : 0);
    h.samplesPerFrame = samplesPerFrameFor(h.layer, h.lsf);
    if (h.protection) h.crcTarget = uint16_t(p[4] << 8 | p[5]);
    return kMpegOk;
}

// Whether a frame header (a sync pattern whose fields read as a header) starts in
// [from, end). The last five bytes are not looked at: a header there is not whole, and
// a protected one is read with the two bytes after it.
bool MpegAudioDecoder::headerStartsIn(const uint8_t* from, const uint8_t* end) const {
    MpegHeader h;
    for (const uint8_t* q = from; end - q >= 6; ++q)
        if (isSyncPattern(q) && readHeaderAt(q, h) == kMpegOk) return true;
    return false;
}

// The distance to the next free-format header of the same layer and sample rate gives
// the rate.
uint32_t MpegAudioDecoder::detectFreeRate(const uint8_t* p, const MpegHeader& h) {
    const uint8_t* end = stream.bufferEnd;
    for (ptrdiff_t n = 2; n <= kFreeFormatLookahead; ++n) {
        const uint8_t* q = p + n;
        // Keeps the header read inside the buffer. The search starts over from the same frame once
        // more input has arrived.
        if (end - q < kTrailingBytes) return kMpegNeedMoreInput;
        MpegHeader next;
        if (!isSyncPattern(q) || readHeaderAt(q, next) != kMpegOk) continue;
        // Every frame of a free-format stream is free format: a header naming a bit rate is
        // frame data that happens to look like one.
        if (next.layer != h.layer || next.sampleRate != h.sampleRate || !next.freeFormat) continue;
        const int64_t rate = freeRateFor(h.layer, h.lsf, h.sampleRate, int32_t(n), h.padding);
        // Too close to be a real successor: 2 bytes at 44100 Hz in Layer III would mean 613 bit/s.
        // The search goes on farther out.
        if (rate < kMinFreeRate) continue;
        // The rate grows with the distance, so a later header could only exceed the limit further.
        if (h.layer == 3 && rate / 1000 > kMaxLayer3FreeKbps) return kMpegLostSync;
        stream.freeRate = int32_t(rate);
        return kMpegOk;
    }
    return kMpegLostSync;
}

// Finds the next frame and leaves thisFrame, nextFrame and header describing it. Out of sync it
// searches byte by byte and accepts a header once another sync pattern follows the frame; in sync
// it expects one right at pos. When input runs short, thisFrame marks where the bytes to be kept
// begin.
uint32_t MpegAudioDecoder::decodeHeader() {
    MpegStream& s = stream;
    if (!s.bufferStart) return s.error = kMpegNoInput;
    // A skip may be longer than the buffer; the rest of it is taken from later input.
    if (s.skipLength > 0) {
        const size_t left = size_t(s.bufferEnd - s.pos);
        const size_t step = std::min<size_t>(left, s.skipLength);
        s.pos += step;
        s.skipLength -= uint32_t(step);
        if (s.skipLength > 0) {
            s.thisFrame = s.pos;
            return s.error = kMpegNeedMoreInput;
        }
    }
    uint32_t fieldError = kMpegLostSync;
    // Every retry moves at least one byte ahead, so this bound suffices to cover the buffer.
    const ptrdiff_t attempts = s.bufferEnd - s.bufferStart;
    for (ptrdiff_t attempt = 0; attempt <= attempts; ++attempt) {
        const uint8_t* p = s.pos;
        if (!s.sync) {
            while (s.bufferEnd - p >= kTrailingBytes && !isSyncPattern(p)) ++p;
            if (s.bufferEnd - p < kTrailingBytes) {
                // A header may begin in these last bytes, so they are kept for the next buffer.
                s.pos = s.thisFrame = std::max(s.bufferStart, s.bufferEnd - kTrailingBytes);
                return s.error = kMpegNeedMoreInput;
            }
        } else if (s.bufferEnd - p < kTrailingBytes) {
            s.thisFrame = p;
            return s.error = kMpegNeedMoreInput;
        } else if (!isSyncPattern(p)) {
            // Reports the loss once; the next call searches from the following byte.
            s.sync = false;
            s.pos = s.thisFrame = p + 1;
            return s.error = kMpegLostSync;
        }
        s.thisFrame = p;
        MpegHeader h;
        if (const uint32_t e = readHeaderAt(p, h); e != kMpegOk) {
            fieldError = e;
            s.sync = false;
            s.pos = p + 1;
            continue;
        }
        if (h.freeFormat) {
            // A rate measured earlier is reused while in sync; after a loss of sync it is measured
            // again, as the stream may have changed.
            if (!s.sync || s.freeRate == 0) {
                const uint32_t e = detectFreeRate(p, h);
                if (e == kMpegNeedMoreInput) {
                    s.pos = p;
                    return s.error = e;
                }
                if (e != kMpegOk) {
                    s.sync = false;
                    s.pos = s.thisFrame = p + 1;
                    return s.error = e;
                }
            }
            h.bitRate = s.freeRate;
        }
        h.frameBytes = frameBytesFor(h.layer, h.lsf, h.bitRate, h.sampleRate, h.padding);
        // Once the input has ended, a whole frame at its end is the last one.
        const ptrdiff_t after = s.bufferEnd - p - h.frameBytes;
        bool last = inputEnded && after >= 0 && after < kTrailingBytes;
        if (after < kTrailingBytes && !last) {
            s.pos = p;
            return s.error = kMpegNeedMoreInput;
        }
        // A frame in step followed by bytes where no header starts may be the last before
        // a tag block or junk: it waits for more input, and ends the stream once there is
        // none.
        if (!last && s.sync && !isSyncPattern(p + h.frameBytes) && after < kTagWaitBytes &&
            !headerStartsIn(p + h.frameBytes, s.bufferEnd)) {
            if (!inputEnded) {
                s.pos = p;
                return s.error = kMpegNeedMoreInput;
            }
            last = true;
        }
        // No sync pattern after the frame means this header was probably frame data. While
        // searching, the next byte is tried; in sync, the loss is reported to the caller.
        if (!last && !isSyncPattern(p + h.frameBytes)) {
            s.pos = p + 1;
            if (s.sync) {
                s.sync = false;
                s.thisFrame = s.pos;
                return s.error = kMpegLostSync;
            }
            continue;
        }
        s.sync = true;
        s.nextFrame = p + h.frameBytes;
        s.pos = p + (h.protection ? 6 : 4);
        // Stored on success alone, so a failed search leaves the last frame's rate and layout in
        // place.
        header = h;
        return s.error = kMpegOk;
    }
    s.sync = false;
    return s.error = fieldError;
}

// The CRC covers the header's last two bytes and the allocation (Layers I and II) or the
// side information (Layer III). Reads stay inside the frame.
uint32_t MpegAudioDecoder::checkFrameCrc() const {
    const uint8_t* frame = stream.thisFrame;
    const uint8_t* body = frame + (header.protection ? 6 : 4);
    const uint8_t* frameEnd = frame + header.frameBytes;
    size_t bits = 0;
    uint32_t shortFrame = kMpegOk;
    if (header.layer == 3) {
        bits = size_t(sideInfoBytes(header)) * 8;
        if (body + bits / 8 > frameEnd) return kMpegFrameTooShort;
    } else {
        const int channels = header.channels();
        const int limit = header.layer == 1 ? 32 : layer2SubbandLimit(header);
        // In joint stereo, sub-bands from the bound on have one allocation for both channels:
        // extension 1 puts the bound at 8.
        const int bound = std::min(limit, header.mode == 2 ? 4 * header.modeExtension + 4 : 32);
        FrameBits reader{body, frameEnd};
        uint8_t allocation[2][32] = {};
        bool forbidden = false;
        for (int sb = 0; sb < limit; ++sb) {
            const int width = header.layer == 1 ? 4 : layer2AllocationBits(header, limit, sb);
            for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
                allocation[ch][sb] = uint8_t(reader.read(width));
                forbidden = forbidden || (header.layer == 1 && allocation[ch][sb] == 15);
            }
            // Copies the shared allocation, because the selection bits read next are still stored
            // per channel.
            if (sb >= bound && channels == 2) allocation[1][sb] = allocation[0][sb];
        }
        if (header.layer == 2)
            for (int sb = 0; sb < limit; ++sb)
                for (int ch = 0; ch < channels; ++ch)
                    if (allocation[ch][sb]) reader.read(2);
        if (reader.overrun) return header.layer == 1 ? kMpegBadBitAllocation : kMpegBadScaleFactor;
        if (forbidden) shortFrame = kMpegBadBitAllocation;
        bits = size_t(reader.p - body) * 8 + size_t(reader.bit);
    }
    // Without protection there is no checksum to compare, but a forbidden allocation is still
    // reported.
    if (!header.protection) return shortFrame;
    // Starts from 0xFFFF with header bytes 2 and 3; the stored CRC itself is left out because body
    // begins after it.
    uint16_t crc = crc16(0xFFFF, frame + 2, 16);
    crc = crc16(crc, body, bits);
    return crc != header.crcTarget ? uint32_t(kMpegCrcMismatch) : shortFrame;
}

bool MpegAudioDecoder::openLibrary(int32_t freeFormatBytes) {
    // The free-format size is set before the stream is opened, so a different size needs a new
    // handle. A closed library has -1 here, which matches no real size.
    if (library && libraryFreeFormatBytes == freeFormatBytes) return true;
    closeLibrary();
    int err = MPG123_OK;
    library = mpg123_new(nullptr, &err);
    if (!library) return false;
    // Whole frames are fed one by one: no read-ahead, no gapless trimming, no resampling,
    // and an info frame is audio like any other.
    mpg123_param(library, MPG123_FLAGS, MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME, 0);
    if (freeFormatBytes > 0) mpg123_param(library, MPG123_FREEFORMAT_SIZE, freeFormatBytes, 0);
    // Starting from no formats and then allowing 16-bit at all of mpg123's rates keeps the output
    // in the sample type pcm holds.
    mpg123_format_none(library);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(library, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(library) != MPG123_OK) {
        closeLibrary();
        return false;
    }
    libraryFreeFormatBytes = freeFormatBytes;
    return true;
}

void MpegAudioDecoder::closeLibrary() {
    if (library) mpg123_delete(library);
    library = nullptr;
    libraryFreeFormatBytes = -1;
}

// Always leaves a full frame in pcm, silent where the library gave nothing. The result tells
// decode whether a failure may be passed over; a CRC mismatch does not stop the decoding.
uint32_t MpegAudioDecoder::decodeFrame() {
    const uint32_t crc = checkFrameCrc();
    const int channels = header.channels();
    const int32_t samples = header.samplesPerFrame;
    pcmChannels = channels;
    const size_t wanted = size_t(samples) * size_t(channels) * sizeof(int16_t);
    size_t got = 0;
    uint32_t result = crc;
    const int32_t freeBytes = header.freeFormat ? header.frameBytes - header.padding - 4 : 0;
    if (openLibrary(freeBytes) &&
        mpg123_feed(library, stream.thisFrame, size_t(header.frameBytes)) == MPG123_OK) {
        for (int round = 0; round < 4 && got == 0; ++round) {
            off_t frameNumber = 0;
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            const int r = mpg123_decode_frame(library, &frameNumber, &audio, &bytes);
            // A format change is announced without audio, so another round is needed to get the
            // samples.
            if (r == MPG123_NEW_FORMAT) continue;
            if (r != MPG123_OK) break;
            got = std::min(bytes, wanted);
            std::memcpy(pcm, audio, got);
        }
        // Whatever the library kept of this frame goes: each frame is fed whole.
        for (int round = 0; round < 4; ++round) {
            off_t frameNumber = 0;
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            if (mpg123_decode_frame(library, &frameNumber, &audio, &bytes) != MPG123_OK) break;
        }
    }
    if (got < wanted) {
        std::memset(reinterpret_cast<uint8_t*>(pcm) + got, 0, wanted - got);
        // With no output at all the handle is dropped, so the next frame begins with a new one,
        // and the layer's own error replaces the CRC result.
        if (got == 0) {
            closeLibrary();
            result = header.layer == 1   ? kMpegBadBitAllocation
                     : header.layer == 2 ? kMpegBadScaleFactor
                                         : kMpegHuffmanOverrun;
        }
    }
    // Counted per channel, as pcmPos is: a stereo frame of 1152 holds 2304 values.
    pcmLength = samples;
    pcmPos = 0;
    // Advances even after an error, so a bad frame is not tried again.
    stream.pos = stream.nextFrame;
    return stream.error = result;
}

void MpegAudioDecoder::drain(int16_t* out, size_t outBytes, size_t& producedBytes) {
    // Whole samples for all channels only: 2048 bytes of stereo take 512 of 1152 and leave 640 for
    // the next call.
    const int32_t n = std::min<int32_t>(int32_t(outBytes / (2 * size_t(pcmChannels))), pcmLength - pcmPos);
    std::memcpy(out, pcm + size_t(pcmPos) * size_t(pcmChannels), size_t(n) * 2 * size_t(pcmChannels));
    producedBytes = size_t(n) * 2 * size_t(pcmChannels);
    pcmPos += n;
    if (pcmPos >= pcmLength) pcmPos = pcmLength = 0;
}

// One call yields at most one frame's samples; call it again until it returns kMpegWantsInput,
// then feed. sampleRate and channels are set when samples are handed out or a frame is found, and
// otherwise keep the caller's values.
int MpegAudioDecoder::decode(int16_t* out, size_t outBytes, size_t& producedBytes, int32_t& sampleRate,
                             int& channels) {
    producedBytes = 0;
    if (state == 0) return kMpegWantsInput;
    if (state != 1) return kMpegFailed;
    // Leftover samples come first, since the next frame would overwrite pcm.
    if (samplesRemain()) {
        sampleRate = header.sampleRate;
        channels = pcmChannels;
        drain(out, outBytes, producedBytes);
        return kMpegDecoded;
    }
    const uint32_t e = decodeHeader();
    // The state stays 1, so the next call resumes the search in the same buffer.
    if (e == kMpegLostSync) return kMpegSyncLost;
    if (e == kMpegNoInput) {
        state = 0;
        return kMpegWantsInput;
    }
    if (e == kMpegNeedMoreInput) {
        const size_t count = size_t(stream.bufferEnd - stream.thisFrame);
        // The bytes may already be in holding, where source and target can overlap, hence memmove.
        // Otherwise they come from the caller's buffer and are copied.
        if (stream.bufferStart == holding.data() && !holding.empty()) {
            std::memmove(holding.data(), stream.thisFrame, count);
        } else {
            if (holding.size() < count) holding.resize(count);
            if (count) std::memcpy(holding.data(), stream.thisFrame, count);
        }
        // holding may be larger than what it keeps; holdCount is the valid length.
        holdCount = count;
        // Lets go of the caller's buffer, which may now be freed or reused.
        stream.bufferStart = stream.bufferEnd = stream.pos = stream.thisFrame = stream.nextFrame = nullptr;
        state = 0;
        return kMpegWantsInput;
    }
    if (e != kMpegOk) return kMpegFailed;
    sampleRate = header.sampleRate;
    channels = header.channels();
    const uint32_t frameError = decodeFrame();
    // For an error that cannot be passed over, out is filled with silence, the frame's samples are
    // discarded and producedBytes stays 0, although the call counts as decoded.
    if (frameError != kMpegOk && !isRecoverableMpegError(frameError)) {
        std::memset(out, 0, outBytes);
        pcmPos = pcmLength = 0;
        return kMpegDecoded;
    }
    if (pcmLength == 0) return kMpegEmptyFrame;
    drain(out, outBytes, producedBytes);
    return kMpegDecoded;
}

}  // namespace coreplayer
