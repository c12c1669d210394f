// Message channels between two workers on two threads, seen through their script
// handles: values sent as messages, arrivals and state changes as events on the
// owning worker's thread, the errors of the wrong side and of a closed channel, and
// the handles of a worker that neither sends nor receives.

#include <deque>
#include <mutex>
#include <utility>

#include "api/system/MessageChannelClass.h"
#include "api/system/MessageChannelObject.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "vm/core/ErrorId.h"
#include "vm/workers/SharedChannel.h"

namespace Quenvar {
namespace {

// The notices a channel posted to one worker, handled when that worker's thread asks.
class NoticeBox {
public:
    void post(SharedChannel* channel, bool arrival) {
        std::lock_guard<std::mutex> locker(m_lock);
        m_notices.emplace_back(FixedHeapRef<SharedChannel>(channel), arrival);
    }
    int32_t count(bool arrivals) {
        std::lock_guard<std::mutex> locker(m_lock);
        int32_t found = 0;
        for (auto& notice : m_notices) found += notice.second == arrivals ? 1 : 0;
        return found;
    }
    // On the owning worker's thread: every notice so far goes to its handler.
    void deliver(Toplevel* toplevel) {
        std::deque<std::pair<FixedHeapRef<SharedChannel>, bool>> notices;
        {
            std::lock_guard<std::mutex> locker(m_lock);
            notices.swap(m_notices);
        }
        for (auto& [channel, arrival] : notices) {
            if (arrival)
                MessageChannelObject::handleArrivalNotice(toplevel, channel.get());
            else
                MessageChannelObject::handleStateNotice(toplevel, channel.get());
        }
    }

private:
    std::mutex m_lock;
    std::deque<std::pair<FixedHeapRef<SharedChannel>, bool>> m_notices;
};

void installChannelHooks(TestIsolate& isolate, NoticeBox& box) {
    isolate.sharedKinds = [](Toplevel*, Atom value) { return MessageChannelClass::transferOf(value); };
    isolate.channelNotice = [&box](SharedChannel* channel, bool arrival) { box.post(channel, arrival); };
}

class MessageChannelTest : public TwoWorkerWorldsTest {
protected:
    void SetUp() override {
        TwoWorkerWorldsTest::SetUp();
        installChannelHooks(static_cast<TestIsolate&>(*main), mainNotices);
        installChannelHooks(static_cast<TestIsolate&>(*other->isolate), otherNotices);
        loadApiLibrary(*this);
        other->post([](WorkerWorld& world) { loadApiLibrary(world); });
    }

    // A new channel made in this world from the worker of `sender` to that of
    // `receiver`, and handed to the other worker as its shared property "channel".
    Atom newChannel(Isolate& sender, Isolate& receiver) {
        MessageChannelObject* made =
            MessageChannelClass::of(toplevel)->newChannel(sender.descriptor(), receiver.descriptor());
        const Atom handle = keep(made->toAtom());
        share("channel", handle);
        return handle;
    }
    static Atom otherHandle(WorkerWorld& world, Isolate& isolate) { return read(world, isolate, "channel"); }
    static void listen(WorkerWorld& world, Atom handle, const char* type, const char* name) {
        Listeners listeners(world);
        world.call(handle, "addEventListener", {world.text(type), listeners.listener(name)});
    }
    std::string state(Atom handle) { return textOf(get(handle, "state")); }

    // Handles of the shared channel in this worker, made and dropped: unless this worker
    // sends or receives on it, they are kept in no map, so the collector may take them.
    [[gnu::noinline]] void holdAndDropHandles(int count, FixedHeapRef<SharedChannel>& channel) {
        for (int i = 0; i < count; ++i) {
            const Atom value = main->getSharedProperty(
                "channel", [&](CrossWorkerValue* shared) { return shared->toAtom(toplevel); });
            auto* handle = static_cast<MessageChannelObject*>(atomObject(value));
            if (!channel) channel = handle->channel();
            EXPECT_FALSE(handle->isSender() || handle->isReceiver());
        }
    }

    NoticeBox mainNotices;
    NoticeBox otherNotices;
};

using Calls = std::vector<std::string>;

TEST_F(MessageChannelTest, MessagesArriveAsEventsOnTheReceiversThreadAndCarryTheirValues) {
    const Atom channel = newChannel(*main, *other->isolate);
    other->post([&](WorkerWorld& world) {
        listen(world, otherHandle(world, *other->isolate), "channelMessage", "a");
    });
    call(channel, "send", {intToAtom(7)});
    call(channel, "send", {text("two")});
    call(channel, "send", {kNullObjectAtom});
    EXPECT_EQ(get(channel, "messageAvailable"), kTrueAtom);
    EXPECT_TRUE(Listeners::calls().empty()) << "the sender's thread dispatches nothing";
    other->post([&](WorkerWorld& world) {
        otherNotices.deliver(world.toplevel);
        EXPECT_EQ(Listeners::calls(), (Calls{"a", "a", "a"}));
        EXPECT_EQ(Listeners::types(), (Calls{"channelMessage", "channelMessage", "channelMessage"}));
        const Atom handle = otherHandle(world, *other->isolate);
        EXPECT_EQ(world.call(handle, "receive"), intToAtom(7));
        EXPECT_EQ(world.textOf(world.call(handle, "receive")), "two");
        EXPECT_EQ(world.call(handle, "receive"), kNullObjectAtom);
        EXPECT_EQ(world.call(handle, "receive"), kUndefinedAtom) << "nothing queued, not blocking";
        EXPECT_EQ(world.get(handle, "messageAvailable"), kFalseAtom);
    });
}

// The handle of a channel that travels to its receiver and back is the one it left as.
TEST_F(MessageChannelTest, AChannelThatTravelsToAWorkerAndBackArrivesAsItsOwnHandle) {
    const Atom channel = newChannel(*main, *other->isolate);
    other->post([&](WorkerWorld& world) {
        const Atom handle = otherHandle(world, *other->isolate);
        EXPECT_EQ(otherHandle(world, *other->isolate), handle);
        main->setSharedProperty("back", other->isolate->makeCrossWorkerValue(world.toplevel, handle));
    });
    EXPECT_EQ(read(*this, *main, "back"), channel);
}

TEST_F(MessageChannelTest, ArrivalsBeforeAListenerAreAnnouncedOneEventEachWhenItIsAdded) {
    const Atom channel = newChannel(*main, *other->isolate);
    call(channel, "send", {intToAtom(1)});
    other->post([&](WorkerWorld& world) { otherHandle(world, *other->isolate); });
    call(channel, "send", {intToAtom(2)});
    call(channel, "send", {intToAtom(3)});
    other->post([&](WorkerWorld& world) {
        otherNotices.deliver(world.toplevel);
        EXPECT_TRUE(Listeners::calls().empty());
        listen(world, otherHandle(world, *other->isolate), "channelMessage", "a");
        EXPECT_EQ(Listeners::calls(), (Calls{"a", "a", "a"})) << "one queued before the handle, two after";
    });
}

// Whichever side closes, the other side's "channelState" listener hears of it on its
// own thread, once.
TEST_F(MessageChannelTest, EitherSideClosesTheChannelAndTheOtherHearsOfIt) {
    for (const bool senderCloses : {true, false}) {
        Listeners::calls().clear();
        const Atom channel = newChannel(*main, *other->isolate);
        if (senderCloses) {
            other->post([&](WorkerWorld& world) {
                listen(world, otherHandle(world, *other->isolate), "channelState", "b");
            });
            call(channel, "close");
            other->post([&](WorkerWorld& world) {
                otherNotices.deliver(world.toplevel);
                otherNotices.deliver(world.toplevel);
                EXPECT_EQ(Listeners::calls(), (Calls{"b"}));
                EXPECT_EQ(world.textOf(world.get(otherHandle(world, *other->isolate), "state")), "closed");
            });
        } else {
            listen(*this, channel, "channelState", "b");
            other->post(
                [&](WorkerWorld& world) { world.call(otherHandle(world, *other->isolate), "close"); });
            mainNotices.deliver(toplevel);
            EXPECT_EQ(Listeners::calls(), (Calls{"b"}));
        }
        EXPECT_EQ(state(channel), "closed") << senderCloses;
    }
}

TEST_F(MessageChannelTest, AClosingChannelDeliversWhatIsQueuedAndThenIsClosed) {
    const Atom channel = newChannel(*main, *other->isolate);
    other->post([&](WorkerWorld& world) { otherHandle(world, *other->isolate); });
    for (int i = 1; i <= 3; ++i) call(channel, "send", {intToAtom(i)});
    call(channel, "close");
    EXPECT_EQ(state(channel), "closing");
    EXPECT_EQ(otherNotices.count(true), 3);
    EXPECT_EQ(otherNotices.count(false), 0) << "nobody listens for the state";
    other->post([&](WorkerWorld& world) {
        const Atom handle = otherHandle(world, *other->isolate);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(world.call(handle, "receive"), intToAtom(i));
        EXPECT_EQ(world.textOf(world.get(handle, "state")), "closed");
        EXPECT_EQ(world.raised([&] { world.call(handle, "receive"); }).errorId, ErrorId::ChannelClosed);
    });
}

TEST_F(MessageChannelTest, TheWrongSideAndAClosedChannelRaiseTheirErrors) {
    const Atom channel = newChannel(*main, *other->isolate);
    EXPECT_EQ(raised([&] { call(channel, "receive"); }).errorId, ErrorId::ChannelNotReceiver);
    other->post([&](WorkerWorld& world) {
        const Atom handle = otherHandle(world, *other->isolate);
        const Raised error = world.raised([&] { world.call(handle, "send", {intToAtom(1)}); });
        EXPECT_EQ(error.errorId, ErrorId::ChannelNotSender);
        EXPECT_EQ(error.classId, Toplevel::kArgumentErrorClass);
        world.call(handle, "close");
        const Raised closed = world.raised([&] { world.call(handle, "receive", {kTrueAtom}); });
        EXPECT_EQ(closed.errorId, ErrorId::ChannelClosed);
        EXPECT_EQ(closed.classId, Toplevel::kIOErrorClass);
    });
    EXPECT_EQ(raised([&] { call(channel, "send", {intToAtom(1)}); }).errorId, ErrorId::ChannelClosed);
    EXPECT_EQ(textOf(call(channel, "toString")), "[object MessageChannel]");
}

// A worker that only held the channel and lost its handles leaves the channel open for
// the two that use it.
TEST_F(MessageChannelTest, ABystandersCollectedHandlesLeaveTheChannelOpen) {
    other->post([&](WorkerWorld& world) {
        MessageChannelObject* made =
            MessageChannelClass::of(world.toplevel)
                ->newChannel(other->isolate->descriptor(), other->isolate->descriptor());
        world.keep(made->toAtom());
        main->setSharedProperty("channel",
                                other->isolate->makeCrossWorkerValue(world.toplevel, made->toAtom()));
    });
    constexpr int kHandles = 16;
    FixedHeapRef<SharedChannel> channel;
    holdAndDropHandles(kHandles, channel);
    ASSERT_TRUE(channel);
    for (int i = 0; i < 3; ++i) gc->collect();
    // Held by the sender's and receiver's handle, the shared property and this test; the
    // stack scan is conservative, so a stray word may still hold a bystander's handle.
    constexpr int32_t kHeldBesideTheBystanders = 3;
    EXPECT_LT(channel->refCount(), kHeldBesideTheBystanders + kHandles / 2);
    EXPECT_EQ(channel->state(), SharedChannel::kOpen);
    other->post([&](WorkerWorld& world) {
        const Atom handle = world.keep(world.toplevel->getSharedObject(channel.get())->toAtom());
        world.call(handle, "send", {intToAtom(5)});
        EXPECT_EQ(world.call(handle, "receive"), intToAtom(5));
    });
}

}  // namespace
}  // namespace Quenvar
