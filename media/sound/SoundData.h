#pragma once
// The encoded data a script Sound holds, and its moves to and from byte arrays: raw PCM
// resampled into 44.1 kHz 16-bit stereo (`loadPcm`), MP3 bytes appended to what is there
// (`appendCompressed`), and the sound decoded back into 44.1 kHz stereo floats
// (`extract`). The script natives check their arguments' kinds and hand the bytes from a
// byte array's position on; everything about the bytes themselves is decided here.
//
// Invariants:
// - `recordIsInsideReceived`: `record.data` is null or points into the buffer at
//   `audioOffset`, and `record.dataLength` never passes the end of what was received,
//   so a decoder reading the record stays inside bytes that are there.
// - The buffer and the record fields that describe it change only under the sound lock
//   given to the constructor (null: no other thread reads the record), so the audio
//   thread never reads a released buffer. PCM is converted into a buffer of its own
//   before it replaces the old one.
// - `extractPosition` counts frames at the sound's own rate and is where the extract
//   decoder stands; extract output is at 44.1 kHz (each frame repeated `1 << shift`
//   times).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "base/threads/PlatformCriticalSection.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundRecord.h"

namespace coreplayer {

enum class PcmSampleFormat { kFloat, kShort };
enum class SoundByteOrder { kBigEndian, kLittleEndian };

// A refusal of the bytes or arguments, with the script error number the native raises
// (all are ArgumentErrors).
class SoundDataError : public std::runtime_error {
public:
    enum Code : int32_t {
        kOutOfMemory = 1000,
        kUnknownFormat = 2005,
        kBadLength = 2084,
        kTooLarge = 3767,
    };
    explicit SoundDataError(Code code);
    Code code;
};

// "float" or "short"; anything else is kUnknownFormat.
PcmSampleFormat parsePcmSampleFormat(std::string_view name);

// Raw PCM as `loadPcm` reads it: `bytes` are the array's bytes from its position on.
struct PcmSource {
    const uint8_t* bytes = nullptr;
    size_t available = 0;
    uint32_t samples = 0;  // frames of input
    PcmSampleFormat format = PcmSampleFormat::kFloat;
    bool stereo = true;
    double sampleRate = 44100;
    SoundByteOrder order = SoundByteOrder::kBigEndian;
};

// Where `extract` writes its 44.1 kHz stereo floats.
struct ExtractTarget {
    std::vector<uint8_t>& bytes;
    size_t position = 0;  // written from here on, growing the vector as needed
    SoundByteOrder order = SoundByteOrder::kBigEndian;
};

// The windowed-sinc rows of the PCM resampler for one input rate: none when the rate
// rounds to 44100 (the copy path), 4 phases for 11025, 22050 and 88200, else 64; each
// row's 32 taps sum to 1 and a last row repeats the first.
class PcmResamplingFilter {
public:
    static constexpr int kTaps = 32;

    explicit PcmResamplingFilter(double sampleRate);
    bool filters() const { return m_phaseScale != 0; }
    int phases() const { return m_phases; }
    // The row of an output frame whose accumulator (after the reads) is `acc`.
    const float* rowFor(double acc) const;
    const float* row(int index) const { return &m_rows[size_t(index) * kTaps]; }

private:
    int m_phases = 0;
    double m_phaseScale = 0;
    std::vector<float> m_rows;
};

// Holds the sound lock for a scope when there is one.
class SoundLockScope {
public:
    explicit SoundLockScope(Zunder::PlatformCriticalSection* lock) : m_lock(lock) {
        if (m_lock) m_lock->lock();
    }
    ~SoundLockScope() {
        if (m_lock) m_lock->unlock();
    }
    SoundLockScope(const SoundLockScope&) = delete;
    SoundLockScope& operator=(const SoundLockScope&) = delete;

private:
    Zunder::PlatformCriticalSection* m_lock;
};

class SoundData {
public:
    static constexpr uint32_t kMp3RecordFormat = 0x2F;  // MP3, 44.1 kHz, 16-bit, stereo
    static constexpr uint32_t kPcmRecordFormat = 0x0F;  // PCM, 44.1 kHz, 16-bit, stereo
    static constexpr int32_t kExtractBlockFrames = 2048;
    static constexpr size_t kCompressedChunkBytes = 4096;
    static constexpr uint32_t kPcmLimitBytes = 0x1fffffff;
    static constexpr uint32_t kPcmLimitBytesNewContent = 317520000;
    static constexpr int32_t kPcmLimitVersion = 20;

    explicit SoundData(Zunder::PlatformCriticalSection* soundLock = nullptr) : m_soundLock(soundLock) {}
    SoundData(const SoundData&) = delete;
    SoundData& operator=(const SoundData&) = delete;

    // Replaces the data by `source` converted to 44.1 kHz 16-bit stereo; returns the
    // bytes it read. Content above version 20 gets kTooLarge for a result at or above
    // its limit; older content gets 0 and nothing changes.
    size_t loadPcm(const PcmSource& source, int32_t swfVersion);
    // Puts the process's lower-limit latch back to its state at start-up, for a run
    // that must not depend on what loaded before it (the tests).
    static void resetPcmLimit();
    // Replaces the data by a copy of the record's bytes in its own format (a sound
    // character's), complete.
    void loadEncoded(const SoundRecord& source);
    // Appends `length` MP3 bytes, which the caller has checked are there, in pieces of
    // kCompressedChunkBytes, and completes the record; a zero length is kBadLength.
    // True when there is an ID3 tag the Sound reports: a version 2 tag of major version
    // 3 or more at the start, or a version 1 block at the end.
    bool loadCompressed(const uint8_t* bytes, size_t length);
    // Appends bytes as they arrive; true when a version 2 tag above major version 2 was
    // found at the start by this call.
    bool appendCompressed(const uint8_t* bytes, size_t length);
    // Ends the data: the record is complete and its frames counted; true when the last
    // 128 bytes are a version 1 tag.
    bool completeCompressed();
    // MP3 frames received so far, in 44.1 kHz frames.
    uint32_t countMp3Frames();

    // Writes up to `length` 44.1 kHz frames from `startPosition` (the sound's own frames;
    // negative: where the last extract stopped); returns the 44.1 kHz frames written.
    uint32_t extract(ExtractTarget& target, double length, double startPosition);

    // The bytes received, from the start (an ID3 tag included).
    const uint8_t* receivedBytes() const { return m_buffer.get(); }
    size_t receivedSize() const { return m_received; }

    bool recordIsInsideReceived() const {
        return !record.data || (record.data == m_buffer.get() + audioOffset &&
                                size_t(audioOffset) + record.dataLength <= m_received);
    }

    SoundRecord record;
    uint32_t audioOffset = 0;
    uint32_t mp3Rate = 0;
    int64_t extractPosition = 0;

private:
    // Under the sound lock: the data is `size` bytes of `buffer`, complete, in a format
    // the record already names.
    void replaceBuffer(std::unique_ptr<uint8_t[]> buffer, size_t size);
    // Grows the buffer by doubling so it holds `needed` bytes.
    void reserve(size_t needed);
    // Passes over an ID3v2 tag at the start once it is all there, then looks for the
    // first frame header; true when this call found the tag.
    bool findAudioStart();

    Zunder::PlatformCriticalSection* m_soundLock;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_received = 0;
    bool m_formatKnown = false;
    bool m_tagProbed = false;
    uint32_t m_mp3ScanPos = 0;
    uint64_t m_mp3Samples = 0;
    std::unique_ptr<SoundDecoder> m_extractDecoder;
    std::vector<int16_t> m_extractBuffer;
};

}  // namespace coreplayer
