// The rules of a multicast stream's window and of its per-neighbour state, one member
// and no traffic: how messages are cut into fragments, what a metadata record makes a
// subscriber adopt, the availability bitmaps, push masks and where delivery starts.

#include <gtest/gtest.h>

#include <vector>

#include "net/p2p/groups/GroupNeighbor.h"
#include "net/p2p/groups/MulticastPublisher.h"
#include "net/p2p/groups/MulticastSubscriber.h"
#include "net/p2p/groups/StreamNeighborState.h"
#include "net/p2p/support/Vlu.h"
#include "tests/net/PeerGroupWorld.h"
#include "tests/net/PeerHeap.h"

namespace net::p2p {
namespace {

using PeerMulticastWindow = PeerHeap;

// A group of one, joined to the multicast group: no other member can send anything, so a stream
// here changes only through what a test hands it directly or through the advancing clock. The
// constructor uses EXPECT_TRUE because the ASSERT macros return from the function and cannot be
// used in a constructor; a failed join is recorded and the test still runs on.
struct OneMember {
    OneMember() : world(1) { EXPECT_TRUE(world[0].join(kMulticastGroupSpecifier)); }
    PeerGroup* group() { return world[0].group(); }
    GroupWorld world;
};

// Flattens a set into a vector that EXPECT_EQ can compare and print. The comparison is
// order-sensitive, so the expected lists are written in the order in which the set visits its
// values.
std::vector<uint64_t> valuesOf(const RangeSet& set) {
    std::vector<uint64_t> values;
    // The lambda captures nothing, so it can serve as a plain function pointer; the result vector
    // travels through the context argument instead.
    set.forEachValue(
        [](uint64_t value, void* context) {
            static_cast<std::vector<uint64_t>*>(context)->push_back(value);
            return true;
        },
        &values);
    return values;
}

// "!" and the options given, each a type and its value bytes.
std::vector<uint8_t> metadataOf(const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& options,
                                bool mark = true) {
    DataBuffer out;
    out.init(nullptr, 0, DataBuffer::kGrowable);
    const uint8_t bang = '!';
    if (mark) out.append(&bang, 1);
    // Options go out exactly in the order given and repeats are kept, which lets the tests below
    // build records with two ids or with none.
    for (const auto& [type, value] : options) appendOption(type, value.data(), uint32_t(value.size()), &out);
    // The bytes are copied out because the buffer is gone when the function returns.
    return std::vector<uint8_t>(out.bytes(), out.bytes() + out.length());
}

// The variable-length form of a number: seven bits a byte, high group first, with the top bit set
// on each byte but the last. So 5 is the single byte 0x05 and 128 is 0x81 0x00.
std::vector<uint8_t> vlu(uint64_t value) {
    DataBuffer out;
    out.init(nullptr, 0, DataBuffer::kGrowable);
    appendVLU(value, &out);
    return std::vector<uint8_t>(out.bytes(), out.bytes() + out.length());
}

const std::vector<uint8_t> kId(32, 0xab);
const std::vector<uint8_t> kName = {'l', 'i', 'v', 'e'};

// Lengths sit on both sides of the 1024-byte limit. The fragment count is the length divided by
// 1024 and rounded up, and bytes left over by the even split go one each to the earliest
// fragments: 3074 = 4 * 768 + 2 gives 769, 769, 768, 768. An empty message still takes one
// fragment, of size 0.
TEST_F(PeerMulticastWindow, AMessageIsCutIntoTheFewestFragmentsOfNearlyEqualSize) {
    struct Case {
        uint32_t length;
        std::vector<uint32_t> sizes;
    };
    const Case cases[] = {{0, {0}},
                          {1, {1}},
                          {1024, {1024}},
                          {1025, {513, 512}},
                          {2049, {683, 683, 683}},
                          {3074, {769, 769, 768, 768}}};
    OneMember one;
    ASSERT_TRUE(one.world[0].handle->publish("sizes"));
    MulticastPublisher* publisher = one.world[0].handle->publishingStream();
    for (const Case& c : cases) {
        // Fragments of a message take consecutive sequence numbers, so the number noted before the
        // write is that of its first fragment, and the growth of nextSequence is the fragment
        // count.
        const uint64_t first = publisher->nextSequence();
        std::vector<uint8_t> message(c.length, 0x5c);
        ASSERT_TRUE(publisher->writeMessage(message.data(), c.length)) << c.length;
        ASSERT_EQ(publisher->nextSequence() - first, c.sizes.size()) << c.length;
        for (uint32_t i = 0; i < c.sizes.size(); ++i) {
            const FragmentRecord* record = publisher->fragment(first + i);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->data.length(), c.sizes[i]) << c.length << " fragment " << i;
            EXPECT_EQ(record->type, i == 0 ? MulticastStream::kFirstFragment : 0u) << c.length;
            // The count runs down to 0 on the last fragment: the four fragments of the 3074-byte
            // message carry 3, 2, 1, 0.
            EXPECT_EQ(record->remaining, c.sizes.size() - 1 - i) << c.length;
        }
    }
    // A lone fragment carries no count.
    DataBuffer bytes;
    bytes.init(nullptr, 0, DataBuffer::kGrowable);
    // Numbering starts at 1, so the cases above used 1, 2 and 3 for the messages of one fragment
    // and 4 and 5 for the 1025-byte one. Fragment 3 is therefore a whole message, and fragment 4
    // is a first fragment with one more to come.
    ASSERT_TRUE(publisher->buildFragmentMessage(publisher->fragment(3), bytes));
    EXPECT_EQ(bytes.bytes()[0], MulticastStream::kFirstFragment);
    // Emptied so that byte 0 is the type of the second message and not still that of the first.
    bytes.setLength(0);
    ASSERT_TRUE(publisher->buildFragmentMessage(publisher->fragment(4), bytes));
    EXPECT_EQ(bytes.bytes()[0], MulticastStream::kFirstFragment | MulticastStream::kCountFollows);
}

// Each row parses into a new subscriber, so no setting can carry over from the row before.
TEST_F(PeerMulticastWindow, AMetadataRecordSetsTheSubscribersSettingsWithinTheirBounds) {
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        bool parses;
        uint32_t window, idle, availability, fetch, pushLimit;
        bool toAll;
    };
    // Options 3, 4, 5 and 7 carry the window, idle timeout, availability period and fetch period
    // in milliseconds. Options 2 and 6 have no value; their presence alone turns on sending to all
    // and a push limit of 4. Values out of bounds are clamped and do not spoil the record: a
    // window of 10 becomes 40, an idle timeout of 500000 becomes 450000. In rows that must not
    // parse the numbers are fillers and are not compared.
    const Case cases[] = {
        {"defaults", metadataOf({{1, kId}}), true, 8000, 120000, 100, 2500, 0, false},
        {"everything",
         metadataOf({{0, kName},
                     {1, kId},
                     {2, {}},
                     {6, {}},
                     {3, vlu(4000)},
                     {4, vlu(60000)},
                     {5, vlu(250)},
                     {7, vlu(1200)}}),
         true, 4000, 60000, 250, 1200, 4, true},
        {"bounds", metadataOf({{1, kId}, {3, vlu(10)}, {4, vlu(500000)}}), true, 40, 450000, 100, 2500, 0,
         false},
        {"no mark", metadataOf({{1, kId}}, false), false, 0, 0, 0, 0, 0, false},
        {"no id", metadataOf({{0, kName}}), false, 0, 0, 0, 0, 0, false},
        {"two ids", metadataOf({{1, kId}, {1, kId}}), false, 0, 0, 0, 0, 0, false},
    };
    OneMember one;
    for (const Case& c : cases) {
        Adopted<MulticastSubscriber> subscriber(new MulticastSubscriber(*one.group()));
        EXPECT_EQ(subscriber->parseMetadata(c.record.data(), uint32_t(c.record.size())), c.parses) << c.what;
        if (c.parses) {
            EXPECT_EQ(subscriber->windowDuration(), c.window) << c.what;
            EXPECT_EQ(subscriber->idleTimeout(), c.idle) << c.what;
            EXPECT_EQ(subscriber->availabilityPeriod(), c.availability) << c.what;
            EXPECT_EQ(subscriber->fetchPeriod(), c.fetch) << c.what;
            EXPECT_EQ(subscriber->pushLimit(), c.pushLimit) << c.what;
            EXPECT_EQ(subscriber->availabilityToAll(), c.toAll) << c.what;
        }
        // Closed on both paths, also after a refused record, before the holder goes out of scope.
        subscriber->close();
    }
}

TEST_F(PeerMulticastWindow, APublishersRecordNamesItAndTheGroupRefusesAStreamWithoutAName) {
    OneMember one;
    GroupHandle* handle = one.world[0].handle;
    handle->setSetting(GroupHandle::kWindowDuration, 6000);
    handle->setSetting(GroupHandle::kAvailabilitySendToAll, 1);
    ASSERT_TRUE(handle->publish("named"));
    const DataBuffer* record = handle->publishingStream()->metadata();
    ASSERT_NE(record, nullptr);
    // This subscriber is built directly and not through the group, because the group gives none
    // for its own stream. It shows what another member would read from the record.
    Adopted<MulticastSubscriber> copy(new MulticastSubscriber(*one.group()));
    ASSERT_TRUE(copy->parseMetadata(record->bytes(), record->length()));
    EXPECT_TRUE(copy->hasName());
    EXPECT_TRUE(copy->name().equals("named", 5));
    EXPECT_TRUE(copy->streamId().equals(handle->publishingStream()->streamId().bytes(), 32));
    EXPECT_EQ(copy->windowDuration(), 6000u);
    EXPECT_EQ(copy->idleTimeout(), GroupHandle::kPublishedIdleTimeout);
    EXPECT_TRUE(copy->availabilityToAll());
    EXPECT_EQ(copy->pushLimit(), 4u);
    copy->close();
    // The record of one's own stream gives no subscriber; a nameless stream is refused.
    EXPECT_EQ(one.group()->subscribe(record->bytes(), record->length()), nullptr);
    // The id differs from that of the published stream, so the refusal can only come from the
    // absent name.
    const std::vector<uint8_t> nameless = metadataOf({{1, std::vector<uint8_t>(32, 0x11)}});
    EXPECT_EQ(one.group()->subscribe(nameless.data(), uint32_t(nameless.size())), nullptr);
    // Just the published stream is counted; neither refused record left anything behind.
    EXPECT_EQ(one.group()->streamCount(), 1u);
    // A named one is kept and its name told to the handles once.
    const std::vector<uint8_t> named = metadataOf({{0, kName}, {1, std::vector<uint8_t>(32, 0x22)}});
    MulticastSubscriber* learned = one.group()->subscribe(named.data(), uint32_t(named.size()));
    ASSERT_NE(learned, nullptr);
    EXPECT_TRUE(learned->isActive());
    // The same record again finds the stream by its id and returns the same object, not a second
    // one.
    EXPECT_EQ(one.group()->subscribe(named.data(), uint32_t(named.size())), learned);
    // Another stream of a known name is kept without a second announcement.
    const std::vector<uint8_t> sameName = metadataOf({{0, kName}, {1, std::vector<uint8_t>(32, 0x33)}});
    ASSERT_NE(one.group()->subscribe(sameName.data(), uint32_t(sameName.size())), nullptr);
    EXPECT_EQ(one.world[0].listener.published, std::vector<std::string>{"live"});
    // Learned streams are counted by id and not by name: 0x22 and 0x33 both count although both
    // are called "live", and the member's own stream does not.
    EXPECT_EQ(one.world[0].handle->context()->learnedStreamCount(), 2u);
}

TEST_F(PeerMulticastWindow, AStreamWithoutFragmentsForItsIdleTimeoutEndsAndLeavesAfterTheCleanup) {
    OneMember one;
    const std::vector<uint8_t> record = metadataOf({{0, kName}, {1, kId}, {4, vlu(5000)}});
    MulticastSubscriber* stream = one.group()->subscribe(record.data(), uint32_t(record.size()));
    ASSERT_NE(stream, nullptr);
    // A reference of the test's own keeps the object valid for the checks below, whatever the
    // group does with its reference when the stream ends.
    Adopted<MulticastSubscriber> held(retain(stream));
    // 4000 ms is still short of the 5000 ms timeout from the record; the next 2000 ms carry the
    // clock past it.
    one.world.advance(4000, 500);
    EXPECT_TRUE(stream->isActive());
    EXPECT_TRUE(one.world[0].listener.unpublished.empty());
    one.world.advance(2000, 500);
    EXPECT_FALSE(stream->isActive());
    EXPECT_TRUE(stream->isClosed());
    EXPECT_EQ(one.world[0].listener.unpublished, std::vector<std::string>{"live"});
    // Ending and leaving are two steps: the closed stream stays in the group's list until the
    // cleanup delay has passed as well.
    EXPECT_EQ(one.group()->streamCount(), 1u);
    one.world.advance(MulticastStream::kCleanupDelay, 30000);
    EXPECT_EQ(one.group()->streamCount(), 0u);
}

// A body is the highest sequence N, then a bitmap in which bit i stands for N - 1 - i. With N = 5
// and 0x05, bits 0 and 2 name 4 and 2, and N itself is always named, giving 2, 4, 5. An N of 0 or
// one that is cut off names nothing.
TEST_F(PeerMulticastWindow, AvailabilityBitmapsNameTheSequencesBelowTheHighest) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        std::vector<uint64_t> named;
    };
    const Case cases[] = {
        {"N 5, bits 0 and 2", {0x05, 0x05}, {2, 4, 5}},
        {"N 0", {0x00, 0xff}, {}},
        {"unreadable N", {0x80}, {}},
        {"N only", {0x07}, {7}},
        {"bits from N - 1 on are ignored", {0x03, 0xff}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        RangeSet out;
        StreamNeighborState::readAvailability(c.body.data(), uint32_t(c.body.size()), out);
        EXPECT_EQ(valuesOf(out), c.named) << c.what;
    }
    // Writing: the floor and everything at or below it go; at most 8192 below the highest.
    RangeSet held;
    // More values than one bitmap covers: reading it back gives 1808 to 10000, which is the
    // highest and the 8192 below it, 8193 values in all.
    held.addRange(1, 10000);
    DataBuffer body;
    body.init(nullptr, 0, DataBuffer::kGrowable);
    ASSERT_TRUE(StreamNeighborState::writeAvailability(held, 0, body));
    RangeSet back;
    StreamNeighborState::readAvailability(body.bytes(), body.length(), back);
    EXPECT_EQ(back.highest(), 10000u);
    EXPECT_EQ(back.lowest(), 10000u - StreamNeighborState::kAvailabilitySpan);
    EXPECT_EQ(back.valueCount(), StreamNeighborState::kAvailabilitySpan + 1);
    RangeSet few;
    for (uint64_t v : {3u, 5u, 9u, 12u}) few.add(v);
    body.setLength(0);
    ASSERT_TRUE(StreamNeighborState::writeAvailability(few, 4, body));
    // Cleared so that values from the first round trip cannot pass for part of the second.
    back.clear();
    StreamNeighborState::readAvailability(body.bytes(), body.length(), back);
    EXPECT_EQ(valuesOf(back), (std::vector<uint64_t>{5, 9, 12}));
    body.setLength(0);
    // With the floor at the highest value held nothing is left to announce, and the call reports
    // that by returning false.
    EXPECT_FALSE(StreamNeighborState::writeAvailability(few, 12, body));
}

// A state with a neighbour that has no session: nothing can be sent, everything heard
// is taken as it comes.
struct LoneState {
    // The record holds only an id, so the subscriber runs with default settings. Having no name is
    // no obstacle here, since the group's subscribe call is bypassed. Metadata is parsed before
    // the start, and the state comes last because it is built from the other two.
    explicit LoneState(PeerGroup* group)
        : neighbour(new GroupNeighbor(*group, reinterpret_cast<const uint8_t*>("\x0f\x01\x02"), 3)),
          subscriber(new MulticastSubscriber(*group)) {
        const std::vector<uint8_t> record = metadataOf({{1, kId}});
        EXPECT_TRUE(subscriber->parseMetadata(record.data(), uint32_t(record.size())));
        EXPECT_TRUE(subscriber->start(nullptr, MulticastSubscriber::kInOrder));
        state = new StreamNeighborState(subscriber, neighbour);
    }
    // The state goes first because it was made from the subscriber and the neighbour; each object
    // is closed before its reference is released.
    ~LoneState() {
        state->close();
        release(state);
        subscriber->close();
        release(subscriber);
        neighbour->close();
        release(neighbour);
    }
    // Hands over a control message as if the neighbour had sent it: a type byte, then the body.
    // Taken by value so that tests can pass a braced list.
    void hear(std::vector<uint8_t> message) {
        state->onControlMessage(message.data(), uint32_t(message.size()));
    }
    // Each pointer holds one reference that the destructor gives up, so a LoneState must not be
    // copied.
    GroupNeighbor* neighbour;
    MulticastSubscriber* subscriber;
    StreamNeighborState* state;
};

TEST_F(PeerMulticastWindow, PushMasksDecideWhatIsPushedAndOwnBitsNeedAFlow) {
    OneMember one;
    LoneState lone(one.group());
    StreamNeighborState* state = lone.state;
    // Without a request flow nothing is asked and the bit stays clear.
    EXPECT_FALSE(state->setOwnPushBit(3));
    EXPECT_FALSE(state->ownPushMask().getBit(3));
    // Clearing a bit that was never set changes nothing and says so.
    EXPECT_FALSE(state->clearOwnPushBit(3));
    EXPECT_FALSE(state->shouldPush(8));  // an empty mask wants nothing
    lone.hear({StreamNeighborState::kPushMask, 0x05});
    struct Case {
        uint64_t sequence;
        bool push;
    };
    // The mask bit is the sequence modulo 8. 0x05 has bits 0 and 2, so 8 and 16 (remainder 0) and
    // 10 and 18 (remainder 2) are wanted, while 9 and 17 (remainder 1) are not.
    for (const Case& c : {Case{8, true}, {9, false}, {10, true}, {16, true}, {18, true}, {17, false}})
        EXPECT_EQ(state->shouldPush(c.sequence), c.push) << c.sequence;
    // What the neighbour has, or no longer needs, is not pushed.
    lone.hear({StreamNeighborState::kAvailability, 0x10});
    // The availability named 16 (0x10) with no bitmap after it. Bit 0 of the mask is still set,
    // but a fragment the neighbour already has is held back.
    EXPECT_FALSE(state->shouldPush(16));
    lone.hear({StreamNeighborState::kFloor, 0x12});
    EXPECT_EQ(state->neighbourFloor(), 18u);
    // The floor is the lowest sequence still needed: 10 lies below 18 and is dropped despite its
    // mask bit, while 18 itself is still pushed.
    EXPECT_FALSE(state->shouldPush(10));
    EXPECT_TRUE(state->shouldPush(18));
    // Unknown and empty messages change nothing.
    lone.hear({0x24, 0x01});
    lone.hear({});
    EXPECT_TRUE(state->shouldPush(18));
}

// Starting one below the highest has a lower limit of 1, as sequence 0 is not used: 100 gives 99,
// 2 gives 1, and 1 stays 1.
TEST_F(PeerMulticastWindow, ASubscribersFirstAvailabilityStartsDeliveryOneBelowItsHighest) {
    struct Case {
        uint64_t highest;
        uint64_t start;
    };
    // Every case needs a new subscriber, because only the first availability it hears sets the
    // starting point.
    for (const Case& c : {Case{100, 99}, {2, 1}, {1, 1}}) {
        OneMember one;
        LoneState lone(one.group());
        std::vector<uint8_t> message = {StreamNeighborState::kAvailability};
        const std::vector<uint8_t> n = vlu(c.highest);
        message.insert(message.end(), n.begin(), n.end());
        lone.hear(message);
        EXPECT_EQ(lone.subscriber->nextToDeliver(), c.start) << c.highest;
        EXPECT_EQ(lone.subscriber->highestSeen(), c.highest) << c.highest;
        // A later, higher announcement moves nothing.
        lone.hear({StreamNeighborState::kAvailability, 0x81, 0x00});
        EXPECT_EQ(lone.subscriber->nextToDeliver(), c.start) << c.highest;
    }
}

// Fragment bytes: a type, a sequence number, a count when 0x10 is set, the data.
std::vector<uint8_t> fragmentBytes(uint8_t type, uint64_t sequence, uint64_t remaining, const char* data) {
    // The count flag and the count go together: with nothing remaining, neither is written, and
    // the data follows the sequence number directly.
    std::vector<uint8_t> bytes = {uint8_t(type | (remaining ? MulticastStream::kCountFollows : 0))};
    const std::vector<uint8_t> number = vlu(sequence);
    bytes.insert(bytes.end(), number.begin(), number.end());
    if (remaining) {
        const std::vector<uint8_t> count = vlu(remaining);
        bytes.insert(bytes.end(), count.begin(), count.end());
    }
    // The length stops at the terminating zero, which is not sent; an empty string adds no data at
    // all.
    bytes.insert(bytes.end(), data, data + std::char_traits<char>::length(data));
    return bytes;
}

TEST_F(PeerMulticastWindow, DeliveryWaitsForAWholeMessageThenSkipsItWhenTheWindowCloses) {
    OneMember one;
    LoneState lone(one.group());
    MulticastSubscriber* subscriber = lone.subscriber;
    auto hear = [&](const std::vector<uint8_t>& bytes) {
        subscriber->onFragment(lone.state, bytes.data(), uint32_t(bytes.size()));
    };
    // Message 1-2 lacks its second fragment; message 3 is whole but waits behind it.
    hear(fragmentBytes(MulticastStream::kFirstFragment, 1, 1, "first half"));
    hear(fragmentBytes(MulticastStream::kFirstFragment, 3, 0, "whole"));
    // Fragment 1 announces one more, so its message covers 1 and 2. Delivery is in order and stays
    // at 1 even though 3 is complete.
    EXPECT_EQ(subscriber->nextToDeliver(), 1u);
    EXPECT_EQ(subscriber->counters().messagesDelivered, 0u);
    one.world.advance(MulticastStream::kDefaultWindowDuration - 500, 500);
    EXPECT_EQ(subscriber->counters().messagesDelivered, 0u);
    // This takes the clock 500 ms past the window. Message 1-2 is given up, 3 is delivered at
    // once, and the next number is 4. Only the delivered message is counted, not the skipped one.
    one.world.advance(1000, 500);
    EXPECT_EQ(subscriber->counters().messagesDelivered, 1u);
    EXPECT_EQ(subscriber->nextToDeliver(), 4u);
    // A following fragment whose message start is gone is skipped with those it announces.
    hear(fragmentBytes(0, 5, 1, "tail"));
    hear(fragmentBytes(0, 6, 0, "tail end"));
    // Fragment 4 is a whole message, so 5 and 6 cannot belong to it and have no start. Once 4 is
    // delivered both are passed over without waiting for the window, and the next number is 7.
    hear(fragmentBytes(MulticastStream::kFirstFragment, 4, 0, "next"));
    EXPECT_EQ(subscriber->counters().messagesDelivered, 2u);
    EXPECT_EQ(subscriber->nextToDeliver(), 7u);
    // The end of the stream ends it.
    hear(fragmentBytes(MulticastStream::kEndFragment, 7, 0, ""));
    EXPECT_FALSE(subscriber->isActive());
    // The end fragment takes its turn in the sequence and counts as a delivered message, which
    // makes the third.
    EXPECT_EQ(subscriber->counters().messagesDelivered, 3u);
}

TEST_F(PeerMulticastWindow, MalformedFragmentsAreIgnoredAndRecordsStayWithinTheirLimit) {
    OneMember one;
    LoneState lone(one.group());
    MulticastSubscriber* subscriber = lone.subscriber;
    // In order: nothing at all, a type without a sequence number, sequence 0, a count flag (0x10)
    // with no count after the number, and a sequence number cut off after its first byte.
    const std::vector<std::vector<uint8_t>> malformed = {
        {}, {0x20}, {0x20, 0x00}, {0x30, 0x05}, {0x20, 0x80},
    };
    for (const auto& bytes : malformed)
        subscriber->onFragment(lone.state, bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(subscriber->recordCount(), 0u);
    // Fragments with numbers far apart never make more records than the limit.
    for (uint64_t i = 0; i < MulticastStream::kMaxFragmentRecords + 50; ++i) {
        std::vector<uint8_t> bytes = {0x00};
        // The numbers run 2, 5, 8 and so on, so no two fragments are adjacent and each is followed
        // by a gap of two.
        const std::vector<uint8_t> number = vlu(2 + i * 3);
        bytes.insert(bytes.end(), number.begin(), number.end());
        bytes.push_back(0x42);
        subscriber->onFragment(lone.state, bytes.data(), uint32_t(bytes.size()));
    }
    EXPECT_LE(subscriber->recordCount(), MulticastStream::kMaxFragmentRecords);
    // Some records must remain, so that the limit is not met merely by dropping everything.
    EXPECT_GT(subscriber->recordCount(), 0u);
}

}  // namespace
}  // namespace net::p2p
