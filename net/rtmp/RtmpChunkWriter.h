#pragma once
// The sending half of the RTMP chunk stream: C0 and C1, C2 once S1 is in, then the
// messages of weighted chunk streams cut into chunks of the chunk size. Each chunk is
// scheduled anew: among the streams with something to send, the one whose share of the
// last 100 choices lies furthest below its weight's share goes next. Chunk stream 2
// carries the protocol control and user control messages the writer queues itself.
// Headers take the shortest format the chunk stream's previous header allows; payload
// bytes go out straight from the message.
//
// Flow control follows the peer's acknowledgements: past credit plus ten windows
// without an acknowledgement due, nothing is written.

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "net/rtmp/RtmpChunkReader.h"
#include "net/rtmp/RtmpMessage.h"

namespace net {

class RtmpChunkWriter {
public:
    // Writes up to `count` bytes and answers how many were taken.
    using Output = std::function<size_t(const uint8_t* bytes, size_t count)>;
    // The next message of a chunk stream, or null when it has none now.
    using Source = std::function<std::unique_ptr<RtmpMessage>()>;
    using Clock = std::function<uint32_t()>;

    // The time at construction is the timestamp base: pulled timestamps count from it.
    explicit RtmpChunkWriter(Clock clock);

    void setOutput(Output output) { m_output = std::move(output); }
    // A new chunk stream, the smallest free id from 3 on; answers the id.
    uint32_t addStream(Source source, uint32_t weight);
    // The stream leaves at the next scheduling round; a message it had half sent is
    // aborted.
    void closeStream(uint32_t id);

    // Writes what the output takes; answers a message whose last chunk went out, or
    // null. `more` turns false when the output is full or nothing is left to send.
    std::unique_ptr<RtmpMessage> pump(bool& more);

    // The next whole message of the chunk streams, by the same schedule, for a transport
    // that carries messages whole (the peer transport's flows); null when none has one.
    // What the writer queues on chunk stream 2 itself is chunk-stream business and goes.
    std::unique_ptr<RtmpMessage> takeMessage();

    // The reader's reports, relayed.
    bool onReaderEvent(RtmpChunkReader::Event event, const uint8_t* data, size_t size, uint32_t value);
    void sendUserControl(const uint8_t* bytes, size_t count);
    void setPeerBandwidth(uint32_t window, uint32_t outgoing, uint8_t limitType);
    void clearQueues();

    uint32_t chunkSize() const { return m_chunkSize; }
    uint32_t window() const { return m_window; }
    uint32_t credit() const { return m_credit; }
    uint32_t sent() const { return m_sent; }
    bool acknowledgementPending() const { return m_acknowledgementPending; }

private:
    struct ChunkStream {
        uint32_t id = 0;
        Source source;
        uint32_t weight = 1;
        int32_t recent = 0;
        bool skip = false;
        bool closing = false;
        std::unique_ptr<RtmpMessage> message;
        uint32_t bytesDone = 0;
        uint32_t runningTimestamp = 0;
        // The previous header: its stream id, length, type and timestamp value (absolute
        // or delta), and the extended timestamp when the value did not fit 24 bits.
        uint32_t lastStreamId = 0;
        uint32_t lastLength = 0;
        uint8_t lastType = 0;
        uint32_t lastTimestampValue = 0;
    };

    void queueControl(uint8_t type, std::vector<uint8_t> payload);
    std::unique_ptr<RtmpMessage> pullControl();
    ChunkStream* pickNext();
    void removeClosedStreams();
    void resetSchedule();
    void buildHeader(ChunkStream& stream);
    // Writes `bytes` from `done` on; true when all of them went out.
    bool writeOut(const std::vector<uint8_t>& bytes, uint32_t& done, bool& more);
    void onAcknowledgement(uint32_t sequence);
    void prepareC2(const uint8_t* s1, uint32_t milliseconds);

    Clock m_clock;
    Output m_output;
    std::list<ChunkStream> m_streams;
    ChunkStream* m_current = nullptr;
    uint8_t m_ring[100] = {};
    uint32_t m_ringIndex = 0;
    uint32_t m_totalWeight = 0;
    // The chunk under way: its header bytes, then its payload.
    std::vector<uint8_t> m_head;
    uint32_t m_headDone = 0;
    uint32_t m_payloadDue = 0;
    bool m_inPayload = false;
    uint32_t m_chunkSize = 128;
    bool m_chunkSizeQueued = false;
    std::deque<std::unique_ptr<RtmpMessage>> m_protocolControl;
    std::deque<std::unique_ptr<RtmpMessage>> m_userControl;
    uint32_t m_timestampBase;
    bool m_flowControl = true;
    uint32_t m_window = 250000;
    uint32_t m_peerAcknowledged = 0;
    uint32_t m_sent = 0;
    bool m_acknowledgementPending = false;
    uint32_t m_sentAtLastAcknowledgement = 0;
    uint32_t m_credit = 250000;
    uint32_t m_lastAcknowledgementTime;
    uint8_t m_handshakeState = 1;
    std::vector<uint8_t> m_c2;
    uint32_t m_c2Done = 0;
    bool m_lastLimitHard = true;
};

}  // namespace net
