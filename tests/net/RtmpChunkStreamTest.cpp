// The RTMP chunk stream against hand-built bytes: the reader's chunk stream ids, header
// formats, extended timestamps, chunk sizes, aborts, acknowledgement arithmetic and
// the bounds on what a server can make it hold; the writer's handshake, chunking,
// header compression and control messages; and the writer's bytes read back by the
// reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/rtmp/RtmpChunkReader.h"
#include "net/rtmp/RtmpChunkWriter.h"

namespace net {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds wire bytes by chaining: each appender returns the same object, so a whole stream reads as
// one expression and the result is taken from `bytes`. u24 and u32 write the high byte first. le32
// writes the low byte first, which RTMP uses only for the message stream id of a format 0 header.
struct ChunkBytes {
    Bytes bytes;
    ChunkBytes& u8(uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    ChunkBytes& u24(uint32_t value) {
        return u8(uint8_t(value >> 16)).u8(uint8_t(value >> 8)).u8(uint8_t(value));
    }
    ChunkBytes& u32(uint32_t value) { return u8(uint8_t(value >> 24)).u24(value); }
    ChunkBytes& le32(uint32_t value) {
        return u8(uint8_t(value)).u8(uint8_t(value >> 8)).u8(uint8_t(value >> 16)).u8(uint8_t(value >> 24));
    }
    ChunkBytes& fill(size_t count, uint8_t value) {
        bytes.insert(bytes.end(), count, value);
        return *this;
    }
    ChunkBytes& append(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // S0, S1 and S2.
    ChunkBytes& handshake() { return u8(3).fill(2 * rtmp::kHandshakeSize, 0); }
    // A format 0 header on chunk stream 2..63.
    ChunkBytes& full(uint8_t id, uint32_t timestamp, uint32_t length, uint8_t type, uint32_t stream = 0) {
        // The top two bits of the first byte hold the header format, so a bare id below 64 already
        // means format 0. Ids 0 and 1 would instead announce a longer basic header. The result is
        // 12 bytes; a timestamp of 0xFFFFFF marks an extended field, which the caller must append
        // with u32.
        return u8(id).u24(timestamp).u24(length).u8(type).le32(stream);
    }
    // A control message is a 12-byte header plus one 4-byte value, 16 bytes in all. That suits the
    // types whose payload is a single number; Set Peer Bandwidth needs a fifth byte, so this form
    // of it is too short.
    ChunkBytes& control(uint8_t type, uint32_t value) { return full(2, 0, 4, type).u32(value); }
};

// What one reader produced: the messages its pump returned, and the events it reported with their
// data copied, so that both can be checked after pumping ends.
struct ReaderLog {
    std::vector<RtmpMessage> messages;
    std::vector<std::pair<RtmpChunkReader::Event, Bytes>> events;
};

class RtmpChunkReaderTest : public ::testing::Test {
protected:
    // Replaces only the reader. `input`, `position` and `got` keep their contents, so a test that
    // starts a second stream must reset them itself, or the new reader would begin in the middle
    // of the old bytes.
    void make(uint32_t unfinishedBound = RtmpChunkReader::kDefaultUnfinishedBound,
              uint32_t awaitingBound = RtmpChunkReader::kDefaultAwaitingBound) {
        reader = std::make_unique<RtmpChunkReader>([this] { return now; }, unfinishedBound, awaitingBound);
        reader->setInput([this](uint8_t* buffer, size_t count) {
            // Gives the smallest of what was asked, what is left and `step`. At the end of the
            // input this is 0, which is how the reader learns that there is nothing more for now.
            const size_t n = std::min({count, input.size() - position, step});
            std::copy_n(input.begin() + std::ptrdiff_t(position), n, buffer);
            position += n;
            return n;
        });
        reader->setReport([this](RtmpChunkReader::Event event, const uint8_t* data, size_t size, uint32_t) {
            got.events.emplace_back(event, Bytes(data, data + size));
            return true;
        });
    }
    void SetUp() override { make(); }
    // Feeds the bytes and pumps until the reader can go no further.
    void feed(const Bytes& bytes) {
        // Appends without clearing, so bytes the reader left behind are read before the new ones,
        // and a stream can be fed in several calls.
        input.insert(input.end(), bytes.begin(), bytes.end());
        bool more = true;
        // The loop follows `more` and not the returned message: a pump may make progress, through
        // a handshake or a control message for instance, without completing a message to return.
        while (more)
            if (auto message = reader->pump(more)) got.messages.push_back(*message);
    }

    std::unique_ptr<RtmpChunkReader> reader;
    Bytes input;
    size_t position = 0;
    size_t step = SIZE_MAX;  // the most bytes one input call gives
    uint32_t now = 0;
    ReaderLog got;
};

TEST_F(RtmpChunkReaderTest, ChunkStreamIdsOfAllThreeBasicHeaderForms) {
    struct Case {
        const char* what;
        Bytes first;  // format 0
        Bytes next;   // format 3
    };
    // The longer forms count from 64. {0x00, 0x00} is 64 + 0 = 64, and {0x01, 0x00, 0x01} is 64 +
    // 0 + 256 * 1 = 320. In `next` the top two bits are set for format 3 while the low six still
    // choose the form, so 0x01 becomes 0xC1.
    const std::vector<Case> cases = {
        {"one byte", {0x03}, {0xC3}},
        {"two bytes", {0x00, 0x00}, {0xC0, 0x00}},
        {"three bytes", {0x01, 0x00, 0x01}, {0xC1, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        make();
        got = {};
        // The message's chunks interleave with a whole message on chunk stream 4; its
        // second chunk finds it again only by its id.
        ChunkBytes bytes;
        // The header is written by hand because full() covers only one-byte ids. Of the 200 bytes,
        // 128 fill the first chunk at the initial chunk size and 72 remain for the second.
        bytes.handshake().append(c.first).u24(7).u24(200).u8(20).le32(1).fill(128, 'a');
        bytes.full(4, 0, 1, 20).u8('z');
        bytes.append(c.next).fill(72, 'b');
        input.clear();
        position = 0;
        feed(bytes.bytes);
        ASSERT_EQ(got.messages.size(), 2u) << c.what;
        // The message begun second comes out first, since messages are returned in the order they
        // are completed.
        EXPECT_EQ(got.messages[0].payload, Bytes{'z'}) << c.what;
        const RtmpMessage& message = got.messages[1];
        EXPECT_EQ(message.length, 200u) << c.what;
        EXPECT_EQ(message.streamId, 1u) << c.what;
        EXPECT_EQ(message.timestamp, 7u) << c.what;
        EXPECT_EQ(message.payload, ChunkBytes().fill(128, 'a').fill(72, 'b').bytes) << c.what;
    }
}

TEST_F(RtmpChunkReaderTest, TimestampsAcrossHeaderFormatsAndExtendedFields) {
    ChunkBytes bytes;
    bytes.handshake();
    bytes.full(3, 1000, 1, 9).u8(1);                 // 1000
    bytes.u8(0x83).u24(40).u8(2);                    // format 2: delta 40
    bytes.u8(0xC3).u8(3);                            // format 3 starting a message: the delta again
    bytes.u8(0x43).u24(5).u24(2).u8(8).u8(4).u8(4);  // format 1: delta 5, new length and type
    // An extended timestamp, carried again by the format 3 continuation.
    bytes.full(5, 0xFFFFFF, 130, 9).u32(0xFFFFFF).fill(128, 0).u8(0xC5).u32(0xFFFFFF).fill(2, 0);
    // A timestamp too large for 24 bits: the header field holds only the marker 0xFFFFFF and the
    // real value follows in 32 bits.
    bytes.full(6, 0xFFFFFF, 1, 9).u32(0x12345678).u8(0);
    step = 1;  // a byte at a time: every field crosses input calls
    feed(bytes.bytes);
    ASSERT_EQ(got.messages.size(), 6u);
    // Deltas add up within chunk stream 3: 1000 + 40 = 1040, + 40 again = 1080, + 5 = 1085. The
    // last two messages carry absolute times on their own chunk streams and do not depend on that
    // sum.
    const uint32_t times[] = {1000, 1040, 1080, 1085, 0xFFFFFF, 0x12345678};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(got.messages[i].timestamp, times[i]) << i;
    EXPECT_EQ(got.messages[3].type, 8);
    EXPECT_EQ(got.messages[3].payload, (Bytes{4, 4}));
    EXPECT_EQ(got.messages[4].length, 130u);
    EXPECT_FALSE(reader->failed());
}

TEST_F(RtmpChunkReaderTest, SetChunkSizeAndAbort) {
    ChunkBytes bytes;
    bytes.handshake();
    bytes.full(3, 0, 300, 20).fill(128, 1);  // half a message, then aborted
    // The payload names the chunk stream to drop. Without the abort, chunk stream 3 would still be
    // owed 172 of its 300 bytes when the next message starts there.
    bytes.control(rtmp::kAbortMessage, 3);
    bytes.control(rtmp::kSetChunkSize, 600);
    bytes.full(3, 0, 600, 20).fill(600, 2);  // one chunk now
    feed(bytes.bytes);
    EXPECT_EQ(reader->chunkSize(), 600u);
    // The 128 bytes of the aborted message must leave the count too, or aborted messages would use
    // up the bound on unfinished bytes.
    EXPECT_EQ(reader->unfinishedBytes(), 0u);
    // Only the last message is returned: the reader acts on Abort and Set Chunk Size itself, and
    // the aborted message yields nothing.
    ASSERT_EQ(got.messages.size(), 1u);
    EXPECT_EQ(got.messages[0].payload, Bytes(600, 2));
}

TEST_F(RtmpChunkReaderTest, MalformedStreamsFailTheReader) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case breaks one rule and is otherwise well formed. The oversized message is a header
    // with no payload, so the declared length alone must fail the reader. Set Peer Bandwidth
    // carries 4 bytes here, where the protocol has 5: the window and a limit type.
    const std::vector<Case> cases = {
        {"version 4", ChunkBytes().u8(4).bytes},
        {"chunk size 0", ChunkBytes().handshake().control(rtmp::kSetChunkSize, 0).bytes},
        {"chunk size with the top bit",
         ChunkBytes().handshake().control(rtmp::kSetChunkSize, 0x80000000).bytes},
        {"message over 10,485,760 bytes",
         ChunkBytes().handshake().full(3, 0, rtmp::kLargestMessage + 1, 9).bytes},
        {"control type 0", ChunkBytes().handshake().control(0, 1).bytes},
        {"control type 7", ChunkBytes().handshake().control(7, 1).bytes},
        {"short Set Chunk Size",
         ChunkBytes().handshake().full(2, 0, 2, rtmp::kSetChunkSize).u8(0).u8(1).bytes},
        {"short Set Peer Bandwidth", ChunkBytes().handshake().control(rtmp::kSetPeerBandwidth, 5000).bytes},
    };
    for (const Case& c : cases) {
        make();
        input.clear();
        position = 0;
        feed(c.bytes);
        EXPECT_TRUE(reader->failed()) << c.what;
    }
    make();
    input.clear();
    position = 0;
    // The largest permitted chunk size is accepted, which fixes the upper edge of the range that
    // the cases above overstep.
    feed(ChunkBytes().handshake().control(rtmp::kSetChunkSize, rtmp::kLargestChunkSize).bytes);
    EXPECT_FALSE(reader->failed());
    EXPECT_EQ(reader->chunkSize(), rtmp::kLargestChunkSize);

    make();
    // A count above the one asked for would mean bytes written past the buffer, so a single pump
    // has to fail the reader.
    reader->setInput([](uint8_t*, size_t count) { return count + 1; });
    bool more = true;
    reader->pump(more);
    EXPECT_TRUE(reader->failed()) << "an input that gives more than asked";
}

TEST_F(RtmpChunkReaderTest, HalfSentMessagesAreBoundedAndUnreleasedOnesStopTheReading) {
    // Declared lengths cost nothing; received bytes of unfinished messages count.
    make(300);
    ChunkBytes bytes;
    bytes.handshake();
    // Two messages each declare the largest length but deliver one 128-byte chunk. Only the 256
    // received bytes count against the bound of 300.
    for (uint8_t id = 3; id < 5; ++id) bytes.full(id, 0, rtmp::kLargestMessage, 9).fill(128, 0);
    feed(bytes.bytes);
    EXPECT_FALSE(reader->failed()) << "256 bytes of unfinished messages";
    EXPECT_EQ(reader->unfinishedBytes(), 256u);
    // The same reader goes on: a third chunk brings the total to 384, past 300.
    feed(ChunkBytes().full(5, 0, rtmp::kLargestMessage, 9).fill(128, 0).bytes);
    EXPECT_TRUE(reader->failed()) << "384 bytes of unfinished messages";

    // The second bound concerns finished messages that the caller has not released. The first
    // message's 100 bytes reach the bound of 100, so the reader stops before taking the next one.
    make(RtmpChunkReader::kDefaultUnfinishedBound, 100);
    got = {};
    input.clear();
    position = 0;
    feed(ChunkBytes().handshake().full(3, 0, 100, 9).fill(100, 0).full(3, 0, 1, 9).u8(0).bytes);
    ASSERT_EQ(got.messages.size(), 1u);
    EXPECT_TRUE(reader->waiting());
    EXPECT_LT(position, input.size()) << "the second message stays in the input";
    reader->release(got.messages[0]);
    // No new bytes are needed: after the release, pumping again picks up the message still in the
    // input.
    feed({});
    EXPECT_EQ(got.messages.size(), 2u);
}

TEST_F(RtmpChunkReaderTest, AcknowledgementsAfterHalfAWindowAndBeforeTheSequenceWraps) {
    feed(ChunkBytes().handshake().bytes);
    const uint32_t handshake = reader->received();
    // One byte of S0, then S1 and S2. Handshake bytes count towards the received total.
    EXPECT_EQ(handshake, 1u + 2 * rtmp::kHandshakeSize);
    struct Case {
        uint32_t received, acknowledged;
        bool due;
        uint32_t sequence;  // sent, and the counts afterwards
    };
    // The default window is 250000, and an acknowledgement is due when received minus acknowledged
    // exceeds half of it: 125000 is not enough, 125001 is. In the last two rows received has
    // passed 4026531840, and the sequence restarts at that difference: 4026656839 - 4026406840 =
    // 249999.
    const std::vector<Case> cases = {
        {125000, 0, false, 0},
        {125001, 0, true, 125001},
        {4026531839u, 4026406839u, false, 0},
        {4026531840u + 200000, 4026531840u, true, 200000},
        {4026531840u + 124999, 4026406840u, true, 250000 - 1},
    };
    for (const Case& c : cases) {
        got.events.clear();
        reader->setReceived(c.received, c.acknowledged);
        reader->acknowledgeIfDue(1);
        ASSERT_EQ(got.events.size(), c.due ? 1u : 0u) << c.received;
        if (!c.due) continue;
        EXPECT_EQ(got.events[0].first, RtmpChunkReader::kAcknowledgementDue);
        EXPECT_EQ(got.events[0].second, ChunkBytes().u32(c.sequence).bytes) << c.received;
        // Both counts move to the sequence just sent. After a restart they must change together,
        // or the next difference would be taken between two numberings.
        EXPECT_EQ(reader->acknowledged(), c.sequence);
        EXPECT_EQ(reader->received(), c.sequence);
    }
    // A new window takes effect at once.
    reader->setReceived(5000, 0);
    got.events.clear();
    feed(ChunkBytes().control(rtmp::kWindowAcknowledgementSize, 8000).bytes);
    EXPECT_EQ(reader->window(), 8000u);
    ASSERT_EQ(got.events.size(), 2u);
    EXPECT_EQ(got.events[0].first, RtmpChunkReader::kWindowIn);
    EXPECT_EQ(got.events[1].first, RtmpChunkReader::kAcknowledgementDue);
}

// ----- the writer

class RtmpChunkWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        writer = std::make_unique<RtmpChunkWriter>([this] { return now; });
        writer->setOutput([this](const uint8_t* bytes, size_t count) {
            // Takes no more than `room` and uses it up, so a small `room` imitates a socket that
            // accepts part of a write and then nothing.
            const size_t n = std::min(count, room);
            out.insert(out.end(), bytes, bytes + n);
            room -= n;
            return n;
        });
    }
    // Past the handshake, with the output emptied.
    void handshake() {
        // The order matters: the first drain sends C0 and C1, the S1 event supplies what C2 is
        // made from, and the second drain sends it. Clearing `out` lets tests compare from the
        // first chunk on.
        drain();
        Bytes s1(rtmp::kHandshakeSize, 7);
        writer->onReaderEvent(RtmpChunkReader::kS1In, s1.data(), s1.size(), 5);
        drain();
        out.clear();
    }
    std::vector<RtmpMessage> drain() {
        std::vector<RtmpMessage> done;
        bool more = true;
        while (more)
            if (auto message = writer->pump(more)) done.push_back(*message);
        return done;
    }
    // A stream fed from `queue`.
    uint32_t addQueue(std::vector<RtmpMessage>& queue, uint32_t weight = 10) {
        return writer->addStream(
            [&queue]() -> std::unique_ptr<RtmpMessage> {
                // Null means nothing to send at present. The stream stays open and is asked again
                // on later pumps, so tests can add a queue first and fill it afterwards. The queue
                // is held by reference and must outlive those pumps.
                if (queue.empty()) return nullptr;
                auto message = std::make_unique<RtmpMessage>(queue.front());
                queue.erase(queue.begin());
                return message;
            },
            weight);
    }

    std::unique_ptr<RtmpChunkWriter> writer;
    Bytes out;
    size_t room = SIZE_MAX;
    uint32_t now = 0;
};

TEST_F(RtmpChunkWriterTest, HandshakeSendsC0C1ThenC2FromS1) {
    now = 0x01020304;
    // Builds a new writer after the clock is set, so the time in C1 is 0x01020304 whether it is
    // read at construction or at the first pump.
    SetUp();
    drain();
    ASSERT_EQ(out.size(), 1u + rtmp::kHandshakeSize);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 9), (Bytes{3, 1, 2, 3, 4, 0, 0, 0, 0}));
    // The filler: even offsets from the time's low byte on, odd ones zero.
    uint8_t value = 4;
    for (size_t offset = 8; offset < rtmp::kHandshakeSize; offset += 2) {
        // Each step keeps the low byte of a signed product. From 4, the first filler byte is 213;
        // read as -43, that gives 90 next. The sign extension does not alter the low byte, and the
        // product stays within int32_t even for -128.
        value = uint8_t(int32_t(int8_t(value)) * 12111221 + 1);
        ASSERT_EQ(out[1 + offset], value) << offset;
        ASSERT_EQ(out[2 + offset], 0) << offset;
    }
    out.clear();
    Bytes s1(rtmp::kHandshakeSize, 9);
    writer->onReaderEvent(RtmpChunkReader::kS1In, s1.data(), s1.size(), 0x0A0B);
    room = 1000;  // a partial write goes on at the next pump
    drain();
    room = SIZE_MAX;
    drain();
    Bytes c2 = s1;
    // C2 repeats S1 except for bytes 4 to 7, which take the time passed with the event, high byte
    // first. Comparing the whole output also shows that the interrupted write neither lost nor
    // repeated bytes.
    c2[4] = 0, c2[5] = 0, c2[6] = 0x0A, c2[7] = 0x0B;
    EXPECT_EQ(out, c2);
    EXPECT_FALSE(writer->onReaderEvent(RtmpChunkReader::kVersionIn, nullptr, 0, 2));
    EXPECT_TRUE(writer->onReaderEvent(RtmpChunkReader::kVersionIn, nullptr, 0, 3));
}

TEST_F(RtmpChunkWriterTest, MessagesAreCutIntoChunksWithTheShortestHeaders) {
    handshake();
    std::vector<RtmpMessage> queue;
    addQueue(queue);
    queue.push_back(RtmpMessage::make(20, 1, 0, Bytes(300, 'c')));
    EXPECT_EQ(drain().size(), 1u);
    ChunkBytes command;
    command.full(3, 0, 300, 20, 1).fill(128, 'c').u8(0xC3).fill(128, 'c').u8(0xC3).fill(44, 'c');
    EXPECT_EQ(out, command.bytes) << "128, 128 and 44 bytes";

    out.clear();
    for (uint32_t time : {1000u, 1040u, 1080u}) queue.push_back(RtmpMessage::make(9, 1, time, Bytes{1}));
    // The delta from 1080 is exactly 0xFFFFFF. That value is the marker itself, so it cannot stand
    // in the 24-bit field alone and needs the extended one.
    queue.push_back(RtmpMessage::make(9, 1, 0xFFFFFF + 1080u, Bytes{2}));
    drain();
    ChunkBytes timed;
    timed.full(3, 1000, 1, 9, 1).u8(1).u8(0x83).u24(40).u8(1).u8(0xC3).u8(1);
    timed.u8(0x83).u24(0xFFFFFF).u32(0xFFFFFF).u8(2);
    EXPECT_EQ(out, timed.bytes) << "formats 0, 2 and 3, then an extended delta";

    out.clear();
    queue.push_back(RtmpMessage::make(20, 0, 0, Bytes{1}));
    queue.push_back(RtmpMessage::make(20, 0, 0, Bytes{2}));
    drain();
    EXPECT_EQ(out, ChunkBytes().full(3, 0, 1, 20).u8(1).full(3, 0, 1, 20).u8(2).bytes)
        << "after a timestamp of 0, format 0 again";
}

TEST_F(RtmpChunkWriterTest, ChunkStreamIdsTakeTheirBasicHeaderForms) {
    handshake();
    std::vector<RtmpMessage> empty, at319, at320;
    // Ids are handed out in order from 3, so these 316 idle streams take 3 to 318. The next two
    // straddle a boundary: 319 = 64 + 255 is the last id of the two-byte form, 320 = 64 + 256 the
    // first of the three-byte form.
    for (uint32_t id = 3; id < 319; ++id) addQueue(empty);
    EXPECT_EQ(addQueue(at319), 319u);
    EXPECT_EQ(addQueue(at320), 320u);
    at319.push_back(RtmpMessage::make(20, 0, 0xFFFFFF, Bytes{1}));
    // Draining between the two pushes fixes their order on the wire, whatever order the writer
    // serves its streams in.
    drain();
    at320.push_back(RtmpMessage::make(20, 0, 0, Bytes{2}));
    drain();
    ChunkBytes expected;
    expected.u8(0x00).u8(0xFF).u24(0xFFFFFF).u24(1).u8(20).le32(0).u32(0xFFFFFF).u8(1);
    expected.u8(0x01).u8(0x00).u8(0x01).u24(0).u24(1).u8(20).le32(0).u8(2);
    EXPECT_EQ(out, expected.bytes);
}

TEST_F(RtmpChunkWriterTest, AudioRaisesTheChunkSizeAfterItsFirstChunk) {
    handshake();
    std::vector<RtmpMessage> queue;
    addQueue(queue);
    queue.push_back(RtmpMessage::make(8, 1, 0, Bytes(600, 'a')));
    drain();
    ChunkBytes expected;
    // The peer must learn the new size before a larger chunk arrives, so Set Chunk Size goes
    // between the chunks. The remaining 600 - 128 = 472 bytes then fit in one.
    expected.full(3, 0, 600, 8, 1).fill(128, 'a');
    expected.control(rtmp::kSetChunkSize, 600);
    expected.u8(0xC3).fill(472, 'a');
    EXPECT_EQ(out, expected.bytes);
    EXPECT_EQ(writer->chunkSize(), 600u);
}

TEST_F(RtmpChunkWriterTest, ControlMessagesOnChunkStreamTwo) {
    handshake();
    writer->setPeerBandwidth(500, 0, 0);
    // The hard limit of 500 gives a window of 1000, not 500.
    EXPECT_EQ(writer->window(), 1000u);
    // The sequence number as the reader reports it, high byte first: 0x00010000, or 65536.
    uint8_t due[4] = {0, 1, 0, 0};
    writer->onReaderEvent(RtmpChunkReader::kAcknowledgementDue, due, 4, 0);
    EXPECT_TRUE(writer->acknowledgementPending());
    drain();
    ChunkBytes expected;
    expected.control(rtmp::kWindowAcknowledgementSize, 1000);
    expected.u8(0x82).u24(0).u8(0).u8(1).u8(0).u8(
        0);  // same length and type, delta 0 from a running 0: format 0
    EXPECT_EQ(out.size(), 2 * 16u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16),
              Bytes(expected.bytes.begin(), expected.bytes.begin() + 16));
    // The acknowledgement has the same length as the message before it, yet gets a full header,
    // because the previous timestamp on chunk stream 2 was 0.
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()),
              ChunkBytes().full(2, 0, 4, rtmp::kAcknowledgement).u32(0x10000).bytes);
    EXPECT_FALSE(writer->acknowledgementPending());

    // Soft limits only lower the window; a dynamic one follows a hard one.
    writer->setPeerBandwidth(5000, 0, 1);
    EXPECT_EQ(writer->window(), 1000u);
    // The limit before this one was soft, so the dynamic one does not count as hard and 5000 is
    // not taken up.
    writer->setPeerBandwidth(5000, 0, 2);
    EXPECT_EQ(writer->window(), 1000u);
    writer->setPeerBandwidth(800, 0, 1);
    EXPECT_EQ(writer->window(), 1000u);
}

TEST_F(RtmpChunkWriterTest, AClosedStreamWithAHalfSentMessageIsAborted) {
    handshake();
    std::vector<RtmpMessage> queue;
    const uint32_t id = addQueue(queue);
    queue.push_back(RtmpMessage::make(20, 1, 0, Bytes(300, 'c')));
    // 12 bytes of format 0 header and 128 of payload; the output then refuses everything else.
    room = 12 + 128;  // the first chunk only
    drain();
    writer->closeStream(id);
    room = SIZE_MAX;
    out.clear();
    // The message is not returned as done: its last 44 bytes are not sent, and the abort tells the
    // peer to discard the 256 it received.
    EXPECT_TRUE(drain().empty());
    // The chunk already under way goes out; the stream leaves at the next round.
    EXPECT_EQ(out, ChunkBytes().u8(0xC3).fill(128, 'c').control(rtmp::kAbortMessage, id).bytes);
}

TEST_F(RtmpChunkWriterTest, WritingStallsPastTheCreditUntilThePeerAcknowledges) {
    handshake();
    writer->setPeerBandwidth(1000, 0, 0);
    drain();  // the new window goes out
    std::vector<RtmpMessage> queue;
    addQueue(queue);
    queue.push_back(RtmpMessage::make(20, 1, 0, Bytes(300000, 'p')));
    EXPECT_TRUE(drain().empty());
    const uint32_t stalled = writer->sent();
    // The writer runs more than ten windows past its credit before it stalls. The sum is made in
    // 64 bits so that it cannot wrap.
    EXPECT_GT(uint64_t(stalled), uint64_t(writer->credit()) + 10 * 1000);
    EXPECT_LT(stalled, 300000u);
    EXPECT_TRUE(drain().empty()) << "still stalled";
    EXPECT_EQ(writer->sent(), stalled);

    // An acknowledgement of everything sent gives half a window of credit more.
    now += 100;
    uint8_t sequence[4];
    writeU32BE(sequence, stalled);
    writer->onReaderEvent(RtmpChunkReader::kAcknowledgementIn, sequence, 4, 0);
    // Half of the window of 1000, plus one, on top of the acknowledged count.
    EXPECT_EQ(writer->credit(), stalled + 501);
    drain();
    EXPECT_GT(writer->sent(), stalled);
}

TEST(RtmpChunkStreamTest, TheWritersBytesReadBack) {
    uint32_t now = 0;
    RtmpChunkWriter writer([&] { return now; });
    Bytes wire;
    writer.setOutput([&](const uint8_t* bytes, size_t count) {
        wire.insert(wire.end(), bytes, bytes + count);
        return count;
    });
    std::vector<RtmpMessage> sent;
    // Payloads grow from 1 to 751 bytes, and odd messages are audio. The audio ones of 151, 451
    // and 751 bytes exceed the initial chunk size of 128, so the reader has to follow chunk size
    // changes in mid-stream.
    for (uint32_t i = 0; i < 6; ++i)
        sent.push_back(RtmpMessage::make(i % 2 ? 8 : 20, 1, 100 * i, Bytes(150 * i + 1, uint8_t(i))));
    // The queue is a copy because sending empties it, while `sent` is needed for the comparison.
    std::vector<RtmpMessage> queue = sent;
    writer.addStream(
        [&]() -> std::unique_ptr<RtmpMessage> {
            if (queue.empty()) return nullptr;
            auto message = std::make_unique<RtmpMessage>(queue.front());
            queue.erase(queue.begin());
            return message;
        },
        10);
    bool more = true;
    while (more) writer.pump(more);
    // The first round of pumping cannot get past C1 without an S1. Any S1 will do here, since the
    // reader is not asked to check the echo.
    Bytes s1(rtmp::kHandshakeSize, 0);
    writer.onReaderEvent(RtmpChunkReader::kS1In, s1.data(), s1.size(), 0);
    more = true;
    while (more) writer.pump(more);

    // The client's C0, C1 and C2 have the same layout as S0, S1 and S2, so the reader can take the
    // writer's output as if a server had sent it.
    RtmpChunkReader reader([&] { return now; });
    size_t position = 0;
    reader.setInput([&](uint8_t* buffer, size_t count) {
        const size_t n = std::min(count, wire.size() - position);
        std::copy_n(wire.begin() + std::ptrdiff_t(position), n, buffer);
        position += n;
        return n;
    });
    std::vector<RtmpMessage> received;
    more = true;
    while (more)
        if (auto message = reader.pump(more)) received.push_back(*message);
    EXPECT_FALSE(reader.failed());
    // Equal sizes at the end show that every change the writer made was announced on the wire and
    // applied by the reader.
    EXPECT_EQ(reader.chunkSize(), writer.chunkSize());
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(received[i].type, sent[i].type) << i;
        EXPECT_EQ(received[i].timestamp, sent[i].timestamp) << i;
        EXPECT_EQ(received[i].payload, sent[i].payload) << i;
    }
}

}  // namespace
}  // namespace net
