// Message channels between two workers, each with its own core on its own thread:
// values arrive equal, queue limits block the sender as they say, closing lets the
// queued messages through, and the listeners hear of arrivals and state changes.

#include <atomic>
#include <string>
#include <vector>

#include "tests/scriptlib/WorkerWorldTestSupport.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/workers/ChannelListener.h"
#include "vm/workers/SharedChannel.h"

namespace Quenvar {
namespace {

// Records what the channel tells it, as a worker's channel object would post it.
class RecordingListener : public ChannelListener {
public:
    // A plain vector suffices only while calls stay serialised, so the tests read states once no
    // other thread is using the channel.
    void stateChanged(int32_t state) override { states.push_back(state); }
    // Atomic because the count can be raised on one worker's thread and read on another's.
    void messageArrived() override { arrivals.fetch_add(1); }

    std::vector<int32_t> states;  // written under the channel's lock
    std::atomic<int32_t> arrivals{0};
};

// Fixture in which the test's own thread acts as the main worker through toplevel, while tasks
// posted to other run on the second worker's thread. By default other sends and the main worker
// receives.
class SharedChannelTest : public TwoWorkerWorldsTest {
protected:
    void SetUp() override {
        TwoWorkerWorldsTest::SetUp();
        // The sending worker's descriptor comes first and the receiver's second. A test that needs
        // the opposite direction replaces this channel.
        channel = FixedHeapRef<SharedChannel>(
            new SharedChannel(SharedChannel::nextId(), other->isolate->descriptor(), main->descriptor()));
    }
    // Sends from the other worker, on its thread, without waiting for the send to end.
    void sendFromOther(int32_t value, int32_t queueLimit, std::atomic<int>& sent) {
        // value and queueLimit are captured by copy because this helper returns before the task
        // runs. sent is captured by reference, so the caller must keep it alive and call
        // other->finish() before it goes out of scope.
        other->post(
            [this, value, queueLimit, &sent](WorkerWorld& world) {
                // Callers start sent at -1, and it changes only after send returns: 1 for
                // accepted, 0 for refused. A reading of -1 therefore means the send has not ended.
                sent = channel->send(world.toplevel, intToAtom(value), queueLimit) ? 1 : 0;
            },
            false);
    }
    // Anything that is not an integer, undefined included, becomes -1, so tests using this helper
    // send only positive integers.
    int32_t receiveInteger(bool block = false) {
        const Atom value = channel->receive(toplevel, block);
        return isIntegerAtom(value) ? int32_t(atomInteger(value)) : -1;
    }

    FixedHeapRef<SharedChannel> channel;
};

TEST_F(SharedChannelTest, ValuesSentArriveEqualInTheReceivingWorker) {
    std::vector<std::string> received;
    Atom sharedBytes = kUndefinedAtom;
    Atom copiedBytes = kUndefinedAtom;
    ByteArrayObject* sendersShared = nullptr;  // held by the other worker's shared-object map
    ByteArrayObject* sendersCopied = nullptr;
    // Without the trailing false, post returns after the task has ended, so capturing locals by
    // reference is fine and the queue can be checked straight afterwards.
    other->post([&](WorkerWorld& world) {
        Toplevel* sender = world.toplevel;
        const Atom array = world.construct(world.definition("Array"), {intToAtom(1), world.text("two")});
        const Atom object = world.construct(world.definition("Object"));
        world.set(object, "name", world.text("ball"));
        auto* shared = ByteArrayObject::create(sender);
        shared->byteArray().write(reinterpret_cast<const uint8_t*>("abc"), 3);
        shared->set_shareable(true);
        auto* copied = ByteArrayObject::create(sender);
        copied->byteArray().write(reinterpret_cast<const uint8_t*>("xyz"), 3);
        sendersShared = shared;
        sendersCopied = copied;
        // The last task of this test reads this array again through the raw pointer sendersCopied,
        // so it has to stay alive after this task ends.
        world.keep(copied->toAtom());
        // The receives below follow this order exactly. 1 << 40 does not fit in 32 bits, so a
        // cut-down payload would show, and the shared array is listed twice to check that its
        // identity survives the trip.
        const Atom values[] = {
            kUndefinedAtom,    kNullObjectAtom,    kTrueAtom, intToAtom(42), integerToAtom(int64_t(1) << 40),
            world.number(0.5), world.text("hole"), array,     object,        shared->toAtom(),
            shared->toAtom(),  copied->toAtom()};
        // With limit -1 a send does not wait for room: all twelve complete although nobody has
        // received yet.
        for (Atom value : values) EXPECT_TRUE(channel->send(sender, value, -1));
    });
    ASSERT_EQ(channel->queueLength(), 12u);
    EXPECT_EQ(channel->receive(toplevel, false), kUndefinedAtom);
    EXPECT_EQ(channel->receive(toplevel, false), kNullObjectAtom);
    EXPECT_EQ(channel->receive(toplevel, false), kTrueAtom);
    EXPECT_EQ(channel->receive(toplevel, false), intToAtom(42));
    EXPECT_EQ(channel->receive(toplevel, false), integerToAtom(int64_t(1) << 40)) << "the whole payload";
    EXPECT_EQ(core->toNumber(keep(channel->receive(toplevel, false))), 0.5);
    EXPECT_EQ(textOf(keep(channel->receive(toplevel, false))), "hole");
    const Atom array = keep(channel->receive(toplevel, false));
    EXPECT_EQ(textOf(callAS3(array, "join", {text(",")})), "1,two");
    const Atom object = keep(channel->receive(toplevel, false));
    EXPECT_EQ(textOf(get(object, "name")), "ball");
    sharedBytes = keep(channel->receive(toplevel, false));
    EXPECT_EQ(keep(channel->receive(toplevel, false)), sharedBytes) << "one object per shared buffer";
    copiedBytes = keep(channel->receive(toplevel, false));
    auto bytesOf = [](Atom value) {
        ByteArray& bytes = static_cast<ByteArrayObject*>(atomObject(value))->byteArray();
        return std::string(reinterpret_cast<const char*>(bytes.readableArray()), bytes.length());
    };
    EXPECT_EQ(bytesOf(sharedBytes), "abc");
    EXPECT_EQ(bytesOf(copiedBytes), "xyz");
    EXPECT_EQ(channel->receive(toplevel, false), kUndefinedAtom) << "an empty queue answers undefined";

    // A shareable array's storage is the sender's too; a copy's is its own.
    atomObject(sharedBytes)->setUintProperty(0, intToAtom('S'));
    atomObject(copiedBytes)->setUintProperty(0, intToAtom('C'));
    other->post([&](WorkerWorld&) {
        EXPECT_EQ(bytesOf(sendersShared->toAtom()), "Sbc");
        EXPECT_EQ(bytesOf(sendersCopied->toAtom()), "xyz");
    });
}

TEST_F(SharedChannelTest, QueueLimitTwoBlocksWhileTwoMessagesAreQueued) {
    other->post([&](WorkerWorld& world) {
        EXPECT_TRUE(channel->send(world.toplevel, intToAtom(1), 2));
        // The limit is compared with the queue before the message is added: one queued is less
        // than 2, so this send passes and leaves two.
        EXPECT_TRUE(channel->send(world.toplevel, intToAtom(2), 2)) << "one queued: below the limit";
    });
    std::atomic<int> sent{-1};
    sendFromOther(3, 2, sent);
    ASSERT_TRUE(eventually([&] { return channel->queueLength() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sent.load(), -1) << "two queued: the sender waits";
    // Taking 1 leaves one message queued, below the limit of 2, which lets the waiting send add 3.
    // The queue then holds 2 and 3.
    EXPECT_EQ(receiveInteger(), 1);
    // finish waits for the posted send, so it must follow the receive that makes room; before it,
    // both threads would wait forever.
    other->finish();
    EXPECT_EQ(sent.load(), 1);
    EXPECT_EQ(receiveInteger(), 2);
    EXPECT_EQ(receiveInteger(), 3);
}

// With limit 0 the message is queued first and the sender then waits for an empty queue. Here the
// queue goes from 1, 2 to just 2, still waiting, and then to empty, when send returns true.
TEST_F(SharedChannelTest, QueueLimitZeroReturnsOnceTheReceiverHasTakenEverything) {
    other->post([&](WorkerWorld& world) { EXPECT_TRUE(channel->send(world.toplevel, intToAtom(1), -1)); });
    std::atomic<int> sent{-1};
    sendFromOther(2, 0, sent);
    ASSERT_TRUE(eventually([&] { return channel->queueLength() == 2; })) << "queued before the wait";
    EXPECT_EQ(receiveInteger(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sent.load(), -1) << "one message is still queued";
    EXPECT_EQ(receiveInteger(), 2);
    other->finish();
    EXPECT_EQ(sent.load(), 1);
}

TEST_F(SharedChannelTest, ABlockedSenderGivesUpWhenTheChannelCloses) {
    other->post([&](WorkerWorld& world) { channel->send(world.toplevel, intToAtom(1), -1); });
    std::atomic<int> sent{-1};
    // One message is already queued, so a limit of 1 makes this send wait before adding its own.
    sendFromOther(2, 1, sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sent.load(), -1);
    // Nobody receives in this test, so the close is what releases the sender and lets finish
    // return.
    channel->close();
    other->finish();
    EXPECT_EQ(sent.load(), 0) << "not sent";
    EXPECT_EQ(channel->queueLength(), 1u) << "nothing more was queued";
}

TEST_F(SharedChannelTest, ABlockingReceiveWaitsForAMessageAndEndsWithTheClose) {
    // Three outcomes are told apart: -2 while the receive has not returned, -1 when it returned
    // something other than an integer, otherwise the value received.
    std::atomic<int32_t> got{-2};
    // The task reads channel and got by reference when it runs, so the channel is replaced before
    // the first call and both locals outlive the task through finish.
    auto receiveOnOther = [&] {
        other->post(
            [&](WorkerWorld& world) {
                const Atom value = channel->receive(world.toplevel, true);
                got = isIntegerAtom(value) ? int32_t(atomInteger(value)) : -1;
            },
            false);
    };
    // The other worker receives here: a channel from the main worker to it.
    channel = FixedHeapRef<SharedChannel>(
        new SharedChannel(SharedChannel::nextId(), main->descriptor(), other->isolate->descriptor()));
    receiveOnOther();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(got.load(), -2) << "nothing queued yet";
    EXPECT_TRUE(channel->send(toplevel, intToAtom(7), -1));
    other->finish();
    EXPECT_EQ(got.load(), 7);

    // Reset only after finish, when no task can still be writing got.
    got = -2;
    receiveOnOther();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel->close();
    other->finish();
    EXPECT_EQ(got.load(), -1) << "undefined once the channel is closed";
}

TEST_F(SharedChannelTest, CloseWithQueuedMessagesDeliversThemAndClosesOnTheLast) {
    RecordingListener first, second;
    // addListener returns how many messages are already queued: 0 here, 3 for the second listener,
    // whose own arrivals counter is not raised for them.
    EXPECT_EQ(channel->addListener(&first), 0u);
    other->post([&](WorkerWorld& world) {
        for (int32_t value : {1, 2, 3}) EXPECT_TRUE(channel->send(world.toplevel, intToAtom(value), -1));
    });
    EXPECT_EQ(first.arrivals.load(), 3);
    EXPECT_EQ(channel->addListener(&second), 3u) << "the messages the new listener was not told of";

    // Three messages are still queued, so the state becomes kClosing and not kClosed.
    channel->close();
    EXPECT_EQ(channel->state(), SharedChannel::kClosing);
    other->post([&](WorkerWorld& world) {
        EXPECT_FALSE(channel->send(world.toplevel, intToAtom(4), -1)) << "a closing channel takes nothing";
    });
    EXPECT_EQ(receiveInteger(), 1);
    EXPECT_EQ(receiveInteger(), 2);
    EXPECT_EQ(channel->state(), SharedChannel::kClosing);
    // Removed between the two state changes, so first records kClosing but not the kClosed that
    // the next receive causes.
    channel->removeListener(&first);
    // A blocking receive does not wait when a message is queued. Taking the last one while closing
    // moves the channel to kClosed.
    EXPECT_EQ(receiveInteger(true), 3);
    EXPECT_EQ(channel->state(), SharedChannel::kClosed) << "the receive that empties it";
    EXPECT_EQ(receiveInteger(true), -1) << "a closed channel answers at once";
    channel->close();
    EXPECT_EQ(first.states, (std::vector<int32_t>{SharedChannel::kClosing}));
    EXPECT_EQ(second.states, (std::vector<int32_t>{SharedChannel::kClosing, SharedChannel::kClosed}))
        << "the remaining listener is told; a second close tells nobody";
    // The channel belongs to the fixture and outlives this local listener, so the pointer must be
    // withdrawn before the test body ends.
    channel->removeListener(&second);
}

// With nothing left to deliver, close goes straight to kClosed without passing through kClosing,
// and a later send is refused even with limit -1.
TEST_F(SharedChannelTest, CloseOfAnEmptyChannelClosesAtOnce) {
    channel->close();
    EXPECT_EQ(channel->state(), SharedChannel::kClosed);
    EXPECT_FALSE(channel->send(toplevel, intToAtom(1), -1));
    EXPECT_EQ(channel->queueLength(), 0u);
}

}  // namespace
}  // namespace Quenvar
