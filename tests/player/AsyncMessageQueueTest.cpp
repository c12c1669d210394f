/*
 * These tests check a player's queue of messages from asynchronous operations: posting, delivery
 * within a time budget, and purging. An operation posts a message to a player, whose queue holds
 * it until deliver hands it to the callback together with its operation. The queue owns what it is
 * given and deletes it whether it is handled, purged or left over. A journal outside the queues
 * records handled tags and counts deletions, so both loss and double deletion show. Time comes
 * from a virtual clock that moves only when a handler advances it.
 */
#include "player/view/AsyncMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/net/ASyncIterator.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"
#include "base/vmpi/ClockSource.h"
#include "tests/support/TestTime.h"

using namespace coreplayer;
using Zunder::ASyncManager;
using Zunder::NetworkASync;
using Zunder::NetworkASyncMessageImpl;

namespace {

// A player whose thread is the test's: it delivers when the test says, and counts the
// wake-ups it was asked for.
class QueuePlayer final : public Zunder::NetworkASyncPlayer {
public:
    // The first callback handles a message and returns whether delivery may go on; the second is
    // the wake-up request, which is only counted here.
    explicit QueuePlayer(ASyncManager& registry)
        : queue(registry, *this,
                {[this](NetworkASyncMessageImpl& message, NetworkASync& operation) {
                     // The flag is read after handling, so the message in hand is finished before
                     // delivery ends.
                     message.handle(&operation);
                     return !shutdownOnDelivery;
                 },
                 [this] { ++wakes; }}) {}

    void postAsyncMessage(NetworkASyncMessageImpl* message) override { queue.post(message); }
    void purgeAsyncMessages() override { queue.purge(); }
    bool isClosing() const override { return false; }
    bool resourceLimitHit() const override { return false; }
    // Reads the installed clock source, so the player's timer follows the virtual clock in the
    // fixture.
    uint32_t getTimer() override { return uint32_t(Zunder::clockSource().monotonicNanos() / kMillisecond); }

    AsyncMessageQueue queue;
    // Atomic because the racing test posts from two other threads, and a post may ask for a
    // wake-up.
    std::atomic<int> wakes{0};
    bool shutdownOnDelivery = false;
};

struct Journal {
    // A plain vector is enough, since messages are handled only on the thread that calls deliver.
    std::vector<int> handled;
    std::atomic<int> deleted{0};
};

class TaggedMessage final : public NetworkASyncMessageImpl {
public:
    TaggedMessage(Journal& journal, int tag, std::function<void()> onHandle = {})
        : m_journal(journal), m_tag(tag), m_onHandle(std::move(onHandle)) {}
    ~TaggedMessage() override { ++m_journal.deleted; }
    void handle(NetworkASync*) override {
        // Noted before the extra action runs, so a handler that throws is still on record and
        // entries made inside it come after its own tag.
        m_journal.handled.push_back(m_tag);
        if (m_onHandle) m_onHandle();
    }

private:
    Journal& m_journal;
    int m_tag;
    std::function<void()> m_onHandle;
};

class AsyncMessageQueueTest : public ::testing::Test {
protected:
    // Tests create operations with new and do not delete them; this clears up what is left while
    // the registry and the players still exist. The operations are gathered first and the
    // iterator's scope is closed before the first cancel, so the registry is not being walked
    // while it changes.
    ~AsyncMessageQueueTest() override {
        std::vector<NetworkASync*> left;
        {
            Zunder::ASyncIterator operations(registry, nullptr);
            while (NetworkASync* operation = operations.next()) left.push_back(operation);
        }
        for (NetworkASync* operation : left) operation->cancel();
        registry.removeFinished(nullptr);
    }

    // The owner is the player the operation belongs to. It need not be the player whose queue
    // receives the messages, and the purge and budget tests rely on that difference.
    NetworkASync* operationOf(QueuePlayer* owner) { return new NetworkASync(registry, owner); }
    // Posts the way operations do: through the registry, under its lock.
    void post(NetworkASync* operation, int tag, QueuePlayer& to, std::function<void()> onHandle = {}) {
        operation->postMessage(new TaggedMessage(journal, tag, std::move(onHandle)), &to);
    }

    Zunder::VirtualClock clock;
    // Must be declared after the clock it installs, so that it is destroyed first and never leaves
    // a dead clock in place.
    Zunder::ScopedClockSource useClock{clock};
    Journal journal;  // outlives the queues, which delete what is left
    ASyncManager registry;
    QueuePlayer player{registry};
    QueuePlayer otherPlayer{registry};
};

TEST_F(AsyncMessageQueueTest, DeliversEachMessageOnceInPostedOrder) {
    NetworkASync* operation = operationOf(&player);
    for (int tag = 1; tag <= 3; ++tag) post(operation, tag, player);
    player.queue.deliver(3600000);
    // A second delivery must find nothing: the counts below would rise if a handled message had
    // stayed queued.
    player.queue.deliver(3600000);
    EXPECT_EQ(journal.handled, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(journal.deleted, 3);
    EXPECT_TRUE(player.queue.empty());
}

TEST_F(AsyncMessageQueueTest, OnlyAPostToAnEmptyQueueOfALiveOperationWakesThePlayer) {
    NetworkASync* operation = operationOf(&player);
    post(operation, 1, player);
    post(operation, 2, player);
    EXPECT_EQ(player.wakes, 1);
    player.queue.deliver(3600000);
    // The delivery emptied the queue, so this post counts as a first one again and brings the
    // second wake-up.
    post(operation, 3, player);
    EXPECT_EQ(player.wakes, 2);

    // A message whose operation has gone is queued but wakes nothing, and is deleted
    // without being handled.
    player.queue.deliver(3600000);
    // Posted straight to the queue under an id that belongs to no operation, as if its operation
    // had ended before delivery.
    auto* orphan = new TaggedMessage(journal, 4);
    orphan->id = 999;
    player.queue.post(orphan);
    EXPECT_EQ(player.wakes, 2);
    player.queue.deliver(3600000);
    EXPECT_EQ(journal.handled, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(journal.deleted, 4);
}

TEST_F(AsyncMessageQueueTest, BudgetIsCheckedBeforeEachMessage) {
    struct Case {
        int32_t budget;
        uint64_t millisPerMessage;
        // False gives the operation to another player while its messages still go to this one's
        // queue, which separates having messages left from having an operation of one's own.
        bool ownerHasOperation;
        int delivered;
        int wakesForTheRest;
    };
    // Time spent is compared with the budget before a message is taken. With 10 ms and 5 ms each,
    // the fourth check sees 15 and stops after three; with a budget of 0 the second check sees 5
    // and stops after one.
    const Case cases[] = {
        {-1, 0, true, 0, 1},       // a negative budget delivers nothing and asks for later
        {0, 5, true, 1, 1},        // a budget that is not negative delivers one
        {10, 5, true, 3, 1},       // 0, 5 and 10 ms spent are within 10 ms
        {3600000, 5, true, 4, 0},  // an emptied queue asks for nothing
        {-1, 0, false, 0, 0},      // without an operation of the player nothing asks for later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "budget " << c.budget << ", " << c.millisPerMessage << " ms each");
        // Fresh objects keep a case's undelivered messages out of the next one. The journal comes
        // first because the queue deletes its leftovers when it is destroyed, and their
        // destructors still count there.
        Journal caseJournal;
        ASyncManager caseRegistry;
        QueuePlayer owner{caseRegistry};
        QueuePlayer poster{caseRegistry};
        auto* operation = new NetworkASync(caseRegistry, c.ownerHasOperation ? &owner : &poster);
        for (int tag = 1; tag <= 4; ++tag) {
            operation->postMessage(
                new TaggedMessage(caseJournal, tag,
                                  [&] { clock.advance(c.millisPerMessage * kMillisecond); }),
                &owner);
        }
        // Posting to the empty queue may already have caused a wake-up, so only the difference is
        // put down to deliver.
        const int wakesAfterPosting = owner.wakes;
        owner.queue.deliver(c.budget);
        EXPECT_EQ(int(caseJournal.handled.size()), c.delivered);
        EXPECT_EQ(owner.wakes - wakesAfterPosting, c.wakesForTheRest);
        EXPECT_EQ(owner.queue.empty(), c.delivered == 4);
        EXPECT_FALSE(owner.queue.processing());
        operation->cancel();
        caseRegistry.removeFinished(nullptr);
    }
}

// If the inner call delivered, tag 2 would be recorded before -1. It returns without effect
// because processing is already set, and the outer delivery then carries on with tag 2.
TEST_F(AsyncMessageQueueTest, DeliveryFromInsideAHandlerDeliversNothing) {
    NetworkASync* operation = operationOf(&player);
    bool processingInHandler = false;
    post(operation, 1, player, [&] {
        processingInHandler = player.queue.processing();
        player.queue.deliver(3600000);
        journal.handled.push_back(-1);
    });
    post(operation, 2, player);
    player.queue.deliver(3600000);
    EXPECT_TRUE(processingInHandler);
    EXPECT_EQ(journal.handled, (std::vector<int>{1, -1, 2}));
}

TEST_F(AsyncMessageQueueTest, PendingShutdownEndsTheDelivery) {
    NetworkASync* operation = operationOf(&player);
    post(operation, 1, player);
    post(operation, 2, player);
    // Makes the callback return false after the first message. That message is still deleted, and
    // the second stays queued.
    player.shutdownOnDelivery = true;
    player.queue.deliver(3600000);
    EXPECT_EQ(journal.handled, (std::vector<int>{1}));
    EXPECT_EQ(journal.deleted, 1);
    EXPECT_FALSE(player.queue.processing());
    EXPECT_FALSE(player.queue.empty());
}

TEST_F(AsyncMessageQueueTest, HandlerExceptionDeletesItsMessageAndEndsProcessing) {
    NetworkASync* operation = operationOf(&player);
    post(operation, 1, player, [] { throw std::runtime_error("handler"); });
    post(operation, 2, player);
    // The exception passes through deliver to the caller, yet the processing mark must be cleared
    // on the way out; if it stayed set, the delivery below would be taken for a nested one and do
    // nothing.
    EXPECT_THROW(player.queue.deliver(3600000), std::runtime_error);
    EXPECT_EQ(journal.deleted, 1);
    EXPECT_FALSE(player.queue.processing());
    player.queue.deliver(3600000);
    EXPECT_EQ(journal.handled, (std::vector<int>{1, 2}));
}

TEST_F(AsyncMessageQueueTest, PurgeKeepsOnlyMessagesOfAnotherPlayersUnfinishedOperations) {
    NetworkASync* own = operationOf(&player);
    NetworkASync* others = operationOf(&otherPlayer);
    NetworkASync* othersFinished = operationOf(&otherPlayer);
    post(own, 1, player);
    post(others, 2, player);
    post(othersFinished, 3, player);
    post(others, 4, player);
    othersFinished->cancel();  // idle and cancelled: finished
    auto* orphan = new TaggedMessage(journal, 5);
    orphan->id = 999;
    player.queue.post(orphan);

    // Deletes tag 1 as the player's own, tag 3 because its operation is finished, and tag 5
    // because it has no operation. Tags 2 and 4 belong to another player's live operation and keep
    // their order.
    player.purgeAsyncMessages();
    EXPECT_EQ(journal.deleted, 3);
    EXPECT_FALSE(player.queue.processing());
    player.queue.deliver(3600000);
    EXPECT_EQ(journal.handled, (std::vector<int>{2, 4}));
}

// Network threads may still post while the player purges at shutdown: every message is
// either kept or deleted exactly once, and the kept ones stay in order.
TEST_F(AsyncMessageQueueTest, PurgeRacingPostsLosesNoMessage) {
    constexpr int kPostsPerThread = 2000;
    NetworkASync* own = operationOf(&player);
    NetworkASync* others = operationOf(&otherPlayer);
    std::atomic<int> postersDone{0};
    auto poster = [&](NetworkASync* operation, int firstTag) {
        for (int i = 0; i < kPostsPerThread; ++i) {
            operation->postMessage(new TaggedMessage(journal, firstTag + i), &player);
        }
        ++postersDone;
    };
    std::thread ownPoster(poster, own, 0);
    // The tag ranges lie far apart, 0 to 1999 and 100000 to 101999, so a handled tag tells which
    // operation posted it.
    std::thread othersPoster(poster, others, 100000);
    int purges = 0;
    // The second condition guarantees one purge in the loop even if both threads finish before it
    // is first tested.
    while (postersDone.load() < 2 || purges == 0) {
        player.purgeAsyncMessages();
        ++purges;
    }
    ownPoster.join();
    othersPoster.join();
    // Own messages posted after the loop's last purge may still be queued; with both threads
    // joined, this removes them for good.
    player.purgeAsyncMessages();

    player.queue.deliver(3600000);
    // The 2000 own messages are deleted by purges and the other 2000 after delivery, which makes
    // 4000. A lost message would lower the count and a double deletion would raise it.
    EXPECT_EQ(journal.deleted, 2 * kPostsPerThread);
    ASSERT_EQ(int(journal.handled.size()), kPostsPerThread);
    for (int i = 0; i < kPostsPerThread; ++i) EXPECT_EQ(journal.handled[i], 100000 + i);
}

}  // namespace
