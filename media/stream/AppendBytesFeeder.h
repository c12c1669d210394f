#pragma once
// A stream in data generation mode is fed by its script: appended bytes of an FLV file
// are kept until whole tags can be cut from them, each tag goes to the play buffer with
// its timestamp rebased after every reset, and every seek point is told to the host.
// Partial headers and payloads wait for the next call; nothing is lost between calls.
// Bytes that do not begin with an FLV header end the feeder until the next reset; no tag
// is cut before a reset that expects a header has found one. A reset drops the bytes kept
// from before it, since the script appends from a new place after it.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "media/stream/StreamMessage.h"

namespace coreplayer {

class NetStreamCore;

class AppendBytesFeeder {
public:
    // Called for every seek point: its time in ms and the tag's byte position in the
    // bytes appended since the last reset.
    using SeekPointSink = std::function<void(uint32_t timeMs, uint64_t bytePosition)>;

    AppendBytesFeeder(NetStreamCore& stream, SeekPointSink seekPoints)
        : m_stream(stream), m_seekPoints(std::move(seekPoints)) {}

    void appendBytes(const uint8_t* bytes, size_t length);
    // The play of null: timestamps start again from 0.
    void restart();
    // "resetBegin" (`expectHeader`) and "resetSeek".
    void reset(bool expectHeader);
    // "endSequence".
    void endSequence();
    // A seek in data generation mode: the next tag is rebased onto the last output time.
    void rebaseAtLastTime();
    void setEnded() { m_ended = true; }

private:
    static constexpr size_t kHeaderSize = 9;
    static constexpr size_t kTagHeaderSize = 11;
    static constexpr uint32_t kPreviousTagSize = 4;
    static constexpr uint32_t kAvcCodec = 7;

    // One step; false when it made no progress.
    bool parseStep();
    bool readHeader(bool& found, bool& valid);
    StreamMessagePtr nextTag();
    void resetParser();
    size_t available() const { return m_bytes.size() - m_read; }
    void queue(StreamMessagePtr message);

    NetStreamCore& m_stream;
    SeekPointSink m_seekPoints;
    std::vector<uint8_t> m_bytes;
    size_t m_read = 0;
    uint64_t m_consumed = 0;
    bool m_parserActive = false;
    bool m_expectHeader = false;
    int64_t m_offset = 0;
    int64_t m_baseTime = 0;
    bool m_rebase = true;
    uint32_t m_lastTimestamp = 0;
    bool m_busy = false;
    bool m_ended = false;
    uint32_t m_lastVideoCodec = 0;
    uint32_t m_lastVideoStreamId = 0;
    // The parser's state.
    uint64_t m_skip = 0;
    bool m_hasVideo = false;
    StreamMessagePtr m_assembling;
    uint64_t m_tagPosition = 0;
    size_t m_payloadRead = 0;
};

}  // namespace coreplayer
