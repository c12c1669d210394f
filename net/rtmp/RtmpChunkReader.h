#pragma once
// The receiving half of the RTMP chunk stream: the server's handshake (S0, S1, S2), then
// chunks of up to 65,599 interleaved chunk streams reassembled into messages. Protocol
// control messages on chunk stream 2 are handled here; every other message is handed to
// the caller of `pump`. The reader touches no socket: it pulls bytes through its input
// function and tells its owner what happened through its report function.
//
// What the server may make the reader hold is bounded: a message's payload grows only as
// its chunks arrive; the bytes of messages still being assembled may not pass
// `unfinishedBound` (the reader fails, since only more input could finish them); and
// while the messages handed out and not yet released hold `awaitingBound` bytes or more,
// `pump` reads nothing (the byte stream holds the rest until the frame step catches up).
// A Set Chunk Size of 0 or above 0x7FFFFFFF, a message over 10,485,760 bytes, an unknown
// control type and a short control message fail the reader.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "net/rtmp/RtmpMessage.h"

namespace net {

class RtmpChunkReader {
public:
    enum Event : int {
        kAcknowledgementDue = 1,  // data: the Acknowledgement payload to send
        kAcknowledgementIn = 2,   // data: the received Acknowledgement's payload
        kVersionRefused = 3,      // a version other than 3
        kUserControlIn = 5,       // data: the User Control payload
        kVersionIn = 6,           // value: the version
        kS1In = 7,                // data: S1; value: the milliseconds S1 took
        kS2In = 8,                // data: S2
        kSetPeerBandwidthIn = 9,  // data: the payload
        kWindowIn = 10,           // value: the new window
    };
    // Reads up to `count` bytes into `buffer` and answers how many; 0 when none are
    // there now.
    using Input = std::function<size_t(uint8_t* buffer, size_t count)>;
    using Report = std::function<bool(Event event, const uint8_t* data, size_t size, uint32_t value)>;
    using Clock = std::function<uint32_t()>;

    static constexpr uint32_t kDefaultUnfinishedBound = 2 * rtmp::kLargestMessage;
    static constexpr uint32_t kDefaultAwaitingBound = 4 * rtmp::kLargestMessage;

    explicit RtmpChunkReader(Clock clock, uint32_t unfinishedBound = kDefaultUnfinishedBound,
                             uint32_t awaitingBound = kDefaultAwaitingBound);

    void setInput(Input input) { m_input = std::move(input); }
    void setReport(Report report) { m_report = std::move(report); }

    // The next complete message that is not protocol control, or null; `more` turns
    // false when the input ran dry, the reader failed or it waits for released bytes.
    std::unique_ptr<RtmpMessage> pump(bool& more);
    // A message handed out by `pump` no longer waits (any thread).
    void release(const RtmpMessage& message);
    // Reports an Acknowledgement when more than window >> shift bytes came in since the
    // last one.
    void acknowledgeIfDue(uint32_t shift);
    // A protocol control message, also one that came by another road.
    void handleControl(const RtmpMessage& message);
    void clearStreams();

    bool failed() const { return m_failed; }
    bool waiting() const { return m_awaiting.load() >= m_awaitingBound; }
    uint32_t chunkSize() const { return m_chunkSize; }
    uint32_t window() const { return m_window; }
    uint32_t received() const { return m_received; }
    uint32_t acknowledged() const { return m_acknowledged; }
    // The count of bytes read, as the acknowledgement arithmetic sees it.
    void setReceived(uint32_t received, uint32_t acknowledged) {
        m_received = received;
        m_acknowledged = acknowledged;
    }
    uint32_t unfinishedBytes() const { return m_unfinished; }

private:
    struct ChunkStream {
        uint32_t id = 0;
        uint32_t runningTimestamp = 0;
        // timestamp field 3, length 3, type 1, message stream id 4 (little-endian).
        uint8_t lastHeader[11] = {};
        uint8_t extended[4] = {};
        std::unique_ptr<RtmpMessage> message;
    };
    enum Step : uint8_t { kS0, kS1, kS2, kBasic, kBasicRest, kHeader, kExtended, kPayload };

    // Reads toward `need` bytes at `target + m_have`; true when they are all there.
    bool fill(uint8_t* target, uint32_t need, bool& more);
    ChunkStream& streamFor(uint32_t id);
    void startChunk(bool& more);
    std::unique_ptr<RtmpMessage> finishChunk();
    void fail() { m_failed = true; }
    bool report(Event event, const uint8_t* data, size_t size, uint32_t value) {
        return m_report ? m_report(event, data, size, value) : false;
    }

    Clock m_clock;
    Input m_input;
    Report m_report;
    const uint32_t m_unfinishedBound;
    const uint32_t m_awaitingBound;
    std::list<ChunkStream> m_streams;
    ChunkStream* m_current = nullptr;
    Step m_step = kS0;
    uint8_t m_basic[3] = {};
    uint8_t m_format = 0;
    uint32_t m_have = 0;
    uint32_t m_need = 1;
    uint32_t m_chunkSize = 128;
    uint8_t m_version = 0;
    uint32_t m_handshakeStart = 0;
    std::vector<uint8_t> m_handshake;
    uint32_t m_window = 250000;
    uint32_t m_acknowledged = 0;
    uint32_t m_received = 0;
    bool m_acknowledgements = true;
    bool m_failed = false;
    uint32_t m_unfinished = 0;
    std::atomic<uint64_t> m_awaiting{0};
};

}  // namespace net
