#pragma once
// MPEG audio (MPEG-1, MPEG-2 and MPEG 2.5, Layers I-III) to 16-bit PCM.
//
// The stream layer here finds and checks frames; the layers' own decoding (and the
// Layer III bit reservoir) is the MPEG decoding library's, which is fed exactly the frames
// found, in order. A frame is taken only when `frameLength + kTrailingBytes` bytes are
// there and its successor's sync pattern follows it, so no read ever passes
// `bufferEnd`: a frame at the very end of the input waits for more input, until `finish`
// says the input has ended and it is taken as the last. A frame in step whose successor
// is not a frame but bytes in which no frame header starts (a tag block, junk) waits the
// same way, while those bytes are fewer than `kTagWaitBytes`: it is the last when the
// input ends there, and is skipped as any frame without a successor once a header
// follows. A frame that cannot be taken yet
// is kept in the holding buffer (`holdCount` bytes) and the next `feed` appends to it.
//
// `decode` hands out one decoded frame in pieces that fit the caller's buffer:
// `pcmPos < pcmLength` while samples of the last frame remain.

#include <cstddef>
#include <cstdint>
#include <vector>

struct mpg123_handle_struct;

namespace coreplayer {

// Decoder codes: the low byte names the case; a non-zero high byte makes it recoverable.
enum MpegError : uint16_t {
    kMpegOk = 0,
    kMpegNeedMoreInput = 0x0001,
    kMpegNoInput = 0x0002,
    kMpegLostSync = 0x0101,
    kMpegReservedLayer = 0x0102,
    kMpegForbiddenBitRate = 0x0103,
    kMpegReservedSampleRate = 0x0104,
    kMpegReservedEmphasis = 0x0105,
    kMpegCrcMismatch = 0x0201,
    kMpegBadBitAllocation = 0x0211,
    kMpegBadScaleFactor = 0x0221,
    kMpegFrameTooShort = 0x0231,
    kMpegHuffmanOverrun = 0x0238,
};

constexpr bool isRecoverableMpegError(uint32_t code) {
    return (code >> 8) != 0;
}

// What `MpegAudioDecoder::decode` returns.
enum MpegDecodeResult : int {
    kMpegDecoded = 0,
    kMpegWantsInput = 1,
    kMpegSyncLost = 2,
    kMpegFailed = 3,
    kMpegEmptyFrame = 4,
};

struct MpegAudioHeaderInfo {
    int32_t frameBits = 0;
    int32_t samplesPerFrame = 0;
    int32_t versionIndex = 0;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG 2.5
    int32_t sampleRateIndex = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    float msPerFrame = 0;
};

// True for a usable frame header in the four bytes (free format is refused here).
bool parseMpegAudioHeader(const uint8_t* bytes, MpegAudioHeaderInfo& info);

struct MpegHeader {
    int layer = 0;
    int mode = 0;  // 0 single channel, 1 dual channel, 2 joint stereo, 3 stereo
    int modeExtension = 0;
    int emphasis = 0;
    int32_t bitRate = 0;
    int32_t sampleRate = 0;
    uint16_t crcTarget = 0;
    bool protection = false;
    bool padding = false;
    bool privateBit = false;
    bool copyright = false;
    bool original = false;
    bool lsf = false;
    bool mpeg25 = false;
    bool freeFormat = false;
    int32_t frameBytes = 0;
    int32_t samplesPerFrame = 0;
    int channels() const { return mode == 0 ? 1 : 2; }
};

struct MpegStream {
    const uint8_t* bufferStart = nullptr;
    const uint8_t* bufferEnd = nullptr;
    uint32_t skipLength = 0;
    bool sync = false;
    int32_t freeRate = 0;
    const uint8_t* thisFrame = nullptr;
    const uint8_t* nextFrame = nullptr;
    const uint8_t* pos = nullptr;
    uint32_t error = kMpegOk;
};

class MpegAudioDecoder {
public:
    // Bytes that must follow a frame before it is taken: its successor's header and more.
    static constexpr int32_t kTrailingBytes = 8;
    static constexpr int32_t kMaxFrameSamples = 1152;
    // Past this many bytes without a frame header after it, a frame in step whose successor
    // is no frame is skipped without waiting for the end of the input.
    static constexpr int32_t kTagWaitBytes = 8192;

    MpegAudioDecoder();
    ~MpegAudioDecoder();
    MpegAudioDecoder(const MpegAudioDecoder&) = delete;
    MpegAudioDecoder& operator=(const MpegAudioDecoder&) = delete;

    void reset();
    // The input ends with the bytes fed so far: a whole frame at their end is decoded
    // without bytes after it. A later `feed` carries on as before.
    void finish();
    bool finished() const { return inputEnded; }
    size_t feed(const uint8_t* bytes, size_t length);
    int decode(int16_t* out, size_t outBytes, size_t& producedBytes, int32_t& sampleRate, int& channels);
    void relocate(const uint8_t* oldBase, size_t oldLength, const uint8_t* newBase);
    bool usesBuffer(const uint8_t* base, size_t length) const;

    uint32_t error() const { return stream.error; }
    const MpegHeader& currentHeader() const { return header; }

private:
    bool samplesRemain() const { return pcmPos < pcmLength; }
    // Lets go of the library and the holding buffer.
    void release();
    uint32_t decodeHeader();
    uint32_t readHeaderAt(const uint8_t* p, MpegHeader& h) const;
    bool headerStartsIn(const uint8_t* from, const uint8_t* end) const;
    uint32_t detectFreeRate(const uint8_t* p, const MpegHeader& h);
    uint32_t decodeFrame();
    uint32_t checkFrameCrc() const;
    bool openLibrary(int32_t freeFormatBytes);
    void closeLibrary();
    void drain(int16_t* out, size_t outBytes, size_t& producedBytes);

    MpegHeader header;
    MpegStream stream;
    int state = 0;  // 0 needs input, 1 has input
    int32_t pcmPos = 0;
    int32_t pcmLength = 0;
    int pcmChannels = 1;
    int16_t pcm[2 * kMaxFrameSamples] = {};
    std::vector<uint8_t> holding;
    size_t holdCount = 0;
    bool started = false;
    bool inputEnded = false;
    mpg123_handle_struct* library = nullptr;
    int32_t libraryFreeFormatBytes = -1;
};

}  // namespace coreplayer
