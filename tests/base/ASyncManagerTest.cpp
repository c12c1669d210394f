/*
 * Drives the registry of asynchronous network operations through creation, cancelling, posting,
 * deletion and player shutdown, using fakes that record what is done to them. An operation joins
 * the registry when constructed and can be deleted by removeFinished() or a shutdown once it is
 * both idle and cancelled. Pointers can therefore go stale, so tests copy an id first and ask the
 * journal afterwards. A queued message is tied to its operation by id, so it finds nothing once
 * that operation is gone. Time comes from a stepping clock, which lets a shutdown that waits a
 * minute finish at once, and two tests add real threads to exercise the locking.
 */
#include "base/net/ASyncManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include "base/net/ASyncIterator.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncClient.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncNotifyTarget.h"
#include "base/net/NetworkASyncOwnerObject.h"
#include "base/vmpi/ClockSource.h"
#include "tests/base/FakeAsyncPlayer.h"
#include "tests/support/TestTime.h"

namespace Zunder {
namespace {

// Virtual time that moves only when somebody sleeps on it, by exactly the time slept,
// so a shutdown's wait runs at once and its steps can be counted.
class SteppingClock final : public ClockSource {
public:
    int64_t wallMicros() override { return 1'700'000'000'000'000 + int64_t(m_now.load() / 1000); }
    uint64_t monotonicNanos() override { return m_now.load(); }
    // The hook runs before the time moves and on the sleeping thread, so it sees the state at the
    // start of the pause.
    void sleepFor(uint64_t nanos) override {
        ++sleeps;
        if (onSleep) onSleep();
        m_now += nanos;
    }
    // Nothing can signal this wait: it uses up its full time at once and reports a timeout. The
    // mutex stays locked meanwhile, unlike in a real condition wait.
    TimedWaitResult timedWait(pthread_cond_t*, pthread_mutex_t*, uint64_t nanos) override {
        m_now += nanos;
        return TimedWaitResult::kTimedOut;
    }
    uint64_t nowMillis() const { return m_now.load() / kMillisecond; }

    // A plain int, unlike the time itself, so sleeps may be counted from one thread at a time.
    int sleeps = 0;
    std::function<void()> onSleep;

private:
    std::atomic<uint64_t> m_now{0};
};

// A client whose behaviour the test decides: stays is the answer query() gives, and close() counts
// its calls, so closing twice would be noticed.
class FakeClient final : public NetworkASyncClient {
public:
    explicit FakeClient(const void* ownerObject) : m_ownerObject(ownerObject) {}
    const void* owner() const override { return m_ownerObject; }
    bool query() override { return stays; }
    void close() override {
        ++closes;
        if (onClose) onClose();
    }

    bool stays = true;
    int closes = 0;
    std::function<void()> onClose;

private:
    const void* m_ownerObject;
};

// Stands in for the object that owns an operation. With no client attached, client() returns null,
// which the registry has to allow for.
class FakeStream final : public NetworkASyncOwnerObject {
public:
    explicit FakeStream(FakeClient* attached = nullptr) : m_client(attached) {}
    void close() override { ++closes; }
    NetworkASyncClient* client() override { return m_client; }

    int closes = 0;

private:
    FakeClient* m_client;
};

class FakeSocket final : public NetworkASyncNotifyTarget {
public:
    // Keeps the changes in order with both arguments, so a test can tell no change from one
    // change.
    void setState(int32_t state, uint32_t flags) override { states.emplace_back(state, flags); }
    std::vector<std::pair<int32_t, uint32_t>> states;
};

// Ids of the operations the registry has deleted, and the order of cancellations.
struct Journal {
    // Ids and not pointers, because the operation has been freed by the time a test asks about it.
    std::set<int64_t> deleted;
    std::vector<int64_t> cancelled;
};

// An operation that does no work of its own: the test switches it between busy and idle by hand. A
// journal passed in must outlive it, since the destructor writes there.
class TestOperation final : public NetworkASync {
public:
    TestOperation(ASyncManager& registry, NetworkASyncPlayer* player, Journal* journal = nullptr)
        : NetworkASync(registry, player), m_journal(journal) {}
    ~TestOperation() override {
        if (m_journal) m_journal->deleted.insert(id());
    }

    void setBusy(bool busy) { setIdle(!busy); }

    void onCancel() override {
        ++cancels;
        if (m_journal) m_journal->cancelled.push_back(id());
    }
    void stop() override { ++stops; }
    // The step is recorded before the hook is called, so the hook finds the current step already
    // counted in steps.
    void shutdownStep(int32_t remainingMillis, int32_t budgetMillis) override {
        steps.push_back(remainingMillis);
        budget = budgetMillis;
        if (onStep) onStep(*this);
    }
    NetworkASyncOwnerObject* getOwnerObject() override { return owner; }
    NetworkASyncNotifyTarget* getNotifyTarget() override { return target; }

    std::atomic<int> cancels{0};
    int stops = 0;
    std::vector<int32_t> steps;
    int32_t budget = 0;
    std::function<void(TestOperation&)> onStep;
    NetworkASyncOwnerObject* owner = nullptr;
    NetworkASyncNotifyTarget* target = nullptr;

private:
    Journal* m_journal;
};

// Messages are created and deleted on several threads in some tests, so both counts are atomic.
struct MessageCounts {
    std::atomic<int> handled{0};
    std::atomic<int> deleted{0};
};

// A handled message raises both counts in the end, and one dropped undelivered raises just the
// second, so comparing them tells what became of the messages. The counts must outlive them.
class CountedMessage final : public NetworkASyncMessageImpl {
public:
    explicit CountedMessage(MessageCounts& counts) : m_counts(counts) {}
    ~CountedMessage() override { ++m_counts.deleted; }
    void handle(NetworkASync*) override { ++m_counts.handled; }

private:
    MessageCounts& m_counts;
};

// Whether another thread could take the registry's lock just now.
bool lockIsFreeForOthers(ASyncManager& registry) {
    // The attempt is made from a new thread because a recursive mutex would let its present holder
    // in again. Joining before the return makes the result ready to read.
    bool free = false;
    std::thread([&] {
        if (pthread_mutex_trylock(registry.lock()->nativeMutex()) == 0) {
            free = true;
            pthread_mutex_unlock(registry.lock()->nativeMutex());
        }
    }).join();
    return free;
}

class ASyncManagerTest : public ::testing::Test {
protected:
    // Runs while the fixture's members still exist, so operations are deleted before the players
    // they refer to.
    void TearDown() override { finishEverything(); }

    TestOperation* make(NetworkASyncPlayer* player) { return new TestOperation(registry, player, &journal); }
    bool deleted(int64_t id) const { return journal.deleted.count(id) != 0; }
    // Finished means idle and cancelled together. Cancelling comes last, since from then on a
    // removal pass on another thread may delete the operation.
    void makeFinished(TestOperation* operation) {
        operation->setBusy(false);
        operation->cancel();
    }
    // Lets the registry delete what is left while the players still exist.
    void finishEverything() {
        // The list is gathered first and acted on afterwards: the iterator holds the registry's
        // lock until its scope ends, and the cancelling is done with the lock free.
        std::vector<TestOperation*> left;
        {
            ASyncIterator operations(registry, nullptr);
            while (NetworkASync* operation = operations.next())
                left.push_back(static_cast<TestOperation*>(operation));
        }
        for (TestOperation* operation : left) makeFinished(operation);
        // Null as the filter takes in the operations of both players and those of none.
        registry.removeFinished(nullptr);
    }

    // Members are destroyed in reverse order, so the order here matters: the players go first,
    // then the registry, then the journal that operations write to when deleted, and the clock
    // last.
    SteppingClock clock;
    ScopedClockSource useClock{clock};
    Journal journal;
    ASyncManager registry;
    FakeAsyncPlayer playerA{registry};
    FakeAsyncPlayer playerB{registry};
};

TEST_F(ASyncManagerTest, IdsStartAtOneAndRiseByOneAcrossPlayers) {
    const std::vector<NetworkASyncPlayer*> players{&playerA, &playerB, nullptr, &playerA};
    std::vector<int64_t> ids;
    for (NetworkASyncPlayer* player : players) ids.push_back(make(player)->id());
    // The third operation has no player and still takes a number, so the registry keeps one
    // sequence for all.
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(ASyncManagerTest, IteratorWalksNewestFirstAndFiltersByPlayer) {
    TestOperation* first = make(&playerA);
    TestOperation* second = make(&playerB);
    TestOperation* third = make(&playerA);
    auto walk = [&](NetworkASyncPlayer* player) {
        std::vector<NetworkASync*> seen;
        ASyncIterator operations(registry, player);
        // An iterator holds the lock from its construction, before the first call of next().
        EXPECT_FALSE(lockIsFreeForOthers(registry));
        while (NetworkASync* operation = operations.next()) seen.push_back(operation);
        return seen;
    };
    EXPECT_EQ(walk(nullptr), (std::vector<NetworkASync*>{third, second, first}));
    EXPECT_EQ(walk(&playerA), (std::vector<NetworkASync*>{third, first}));
    EXPECT_TRUE(lockIsFreeForOthers(registry));
}

TEST_F(ASyncManagerTest, LookupsByIdSeparateLiveAndCancelledOperations) {
    TestOperation* live = make(&playerA);
    TestOperation* cancelled = make(&playerA);
    // Cancelling alone keeps the operation registered and just moves it from one lookup to the
    // other.
    cancelled->cancel();
    EXPECT_EQ(registry.findById(live->id()), live);
    EXPECT_EQ(registry.findCancelledById(live->id()), nullptr);
    EXPECT_EQ(registry.findById(cancelled->id()), nullptr);
    EXPECT_EQ(registry.findCancelledById(cancelled->id()), cancelled);
    EXPECT_EQ(registry.findById(999), nullptr);
    EXPECT_EQ(registry.findCancelledById(999), nullptr);
}

TEST_F(ASyncManagerTest, RemoveFinishedDeletesOnlyWhatTheFilterAllows) {
    enum class Owner { kA, kB, kNone };
    enum class State { kFinished, kCancelledButBusy, kIdleNotCancelled };
    struct Case {
        Owner owner;
        State state;
        bool filterAll;  // removeFinished(null) instead of removeFinished(A)
        bool deletedAfter;
    };
    // Two conditions must both hold. The operation must be idle and cancelled, so one that is only
    // cancelled or only idle stays even when the filter is null. And its player must fit: a walk
    // for A takes A's operations and those of no player, but leaves B's.
    const Case cases[] = {
        {Owner::kA, State::kFinished, false, true},
        {Owner::kB, State::kFinished, false, false},
        {Owner::kNone, State::kFinished, false, true},
        {Owner::kB, State::kFinished, true, true},
        {Owner::kA, State::kCancelledButBusy, false, false},
        {Owner::kA, State::kCancelledButBusy, true, false},
        {Owner::kA, State::kIdleNotCancelled, true, false},
        {Owner::kNone, State::kIdleNotCancelled, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.owner) << " " << int(c.state) << " " << c.filterAll);
        NetworkASyncPlayer* player = c.owner == Owner::kA   ? &playerA
                                     : c.owner == Owner::kB ? &playerB
                                                            : nullptr;
        TestOperation* operation = make(player);
        // Copied now, as the operation may be gone after the removal.
        const int64_t id = operation->id();
        if (c.state == State::kFinished) makeFinished(operation);
        if (c.state == State::kCancelledButBusy) {
            operation->setBusy(true);
            operation->cancel();
        }
        registry.removeFinished(c.filterAll ? nullptr : &playerA);
        EXPECT_EQ(deleted(id), c.deletedAfter);
        finishEverything();
    }
}

TEST_F(ASyncManagerTest, RemoveFinishedClosesOwnersOfKeptOperationsOfAClosingPlayer) {
    struct Case {
        bool closing;
        bool limitHit;
        bool ownersClosed;
    };
    // Either flag alone is enough for the owners to be closed, and with neither set they are left
    // open.
    for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.closing << c.limitHit);
        playerB.closing = c.closing;
        playerB.limitHit = c.limitHit;
        FakeStream liveStream, finishedStream, otherStream;
        TestOperation* live = make(&playerB);
        live->owner = &liveStream;
        // Finished, but kept: it belongs to B and the walk is for A.
        TestOperation* finished = make(&playerB);
        finished->owner = &finishedStream;
        makeFinished(finished);
        // This operation is live too, but its owner stays open because A is not closing.
        TestOperation* ofA = make(&playerA);
        ofA->owner = &otherStream;
        registry.removeFinished(&playerA);
        EXPECT_EQ(liveStream.closes, c.ownersClosed ? 1 : 0);
        EXPECT_EQ(finishedStream.closes, c.ownersClosed ? 1 : 0);
        EXPECT_EQ(otherStream.closes, 0);
        // The streams are local to the loop body and the operations point to them, so the
        // operations have to go first.
        finishEverything();
    }
}

TEST_F(ASyncManagerTest, MessageOfADeletedOperationFindsNothingWhenDelivered) {
    MessageCounts counts;
    TestOperation* operation = make(&playerA);
    const int64_t id = operation->id();
    operation->postMessage(new CountedMessage(counts));
    ASSERT_EQ(playerA.queuedMessages(), 1u);
    makeFinished(operation);
    registry.removeFinished(&playerA);
    ASSERT_TRUE(deleted(id));
    // The new operation may well land in the old one's memory, but it gets an id of its own, so a
    // lookup by id can't hand it the old message.
    TestOperation* successor = make(&playerA);
    EXPECT_NE(successor->id(), id);
    EXPECT_EQ(playerA.deliverMessages(), 0);
    EXPECT_EQ(counts.handled, 0);
    EXPECT_EQ(counts.deleted, 1);
}

TEST_F(ASyncManagerTest, PostingQueuesWithTheIdOrDeletesForACancelledOrDetachedOperation) {
    MessageCounts counts;
    TestOperation* operation = make(&playerA);
    operation->postMessage(new CountedMessage(counts));
    // A player given here takes the place of the operation's own as the receiver.
    operation->postMessage(new CountedMessage(counts), &playerB);
    EXPECT_EQ(playerA.queuedMessages(), 1u);
    EXPECT_EQ(playerB.queuedMessages(), 1u);
    EXPECT_EQ(playerA.deliverMessages() + playerB.deliverMessages(), 2);

    TestOperation* ofNoPlayer = make(nullptr);
    ofNoPlayer->postMessage(new CountedMessage(counts));
    // Two were deleted after delivery, and the third at once, since there is no player to queue it
    // for.
    EXPECT_EQ(counts.deleted, 3);

    operation->cancel();
    operation->postMessage(new CountedMessage(counts));
    operation->postMessage(new CountedMessage(counts), &playerB);
    // Three before and two now: naming a player does not help once the operation is cancelled.
    EXPECT_EQ(counts.deleted, 5);
    EXPECT_EQ(playerA.queuedMessages() + playerB.queuedMessages(), 0u);
}

TEST_F(ASyncManagerTest, PostIfAliveLeavesTheMessageWithTheCallerWhenTheIdIsGone) {
    MessageCounts counts;
    TestOperation* operation = make(&playerA);
    CountedMessage* message = new CountedMessage(counts);
    // With null for the player, the message goes to the queue of the operation's own player. True
    // means the message has been taken over, so the caller must not touch it again.
    EXPECT_TRUE(NetworkASync::postMessageIfAlive(registry, message, nullptr, operation->id()));
    EXPECT_EQ(playerA.queuedMessages(), 1u);
    EXPECT_EQ(playerA.deliverMessages(), 1);

    operation->cancel();
    message = new CountedMessage(counts);
    EXPECT_FALSE(NetworkASync::postMessageIfAlive(registry, message, nullptr, operation->id()));
    EXPECT_FALSE(NetworkASync::postMessageIfAlive(registry, message, nullptr, 12345));
    // The one deletion is that of the delivered message. The refused one is still whole after two
    // attempts and belongs to this test, which has to free it.
    EXPECT_EQ(counts.deleted, 1);
    delete message;
}

TEST_F(ASyncManagerTest, CancelAllCancelsEveryOperationNewestFirst) {
    const int64_t first = make(&playerA)->id();
    const int64_t second = make(nullptr)->id();
    const int64_t third = make(&playerB)->id();
    registry.cancelAll();
    EXPECT_EQ(journal.cancelled, (std::vector<int64_t>{third, second, first}));
}

TEST_F(ASyncManagerTest, OperationDeletedDirectlyLeavesTheList) {
    TestOperation* kept = make(&playerA);
    TestOperation* dropped = make(&playerA);
    const int64_t id = dropped->id();
    delete dropped;
    EXPECT_EQ(registry.findById(id), nullptr);
    EXPECT_EQ(registry.findById(kept->id()), kept);
    // Walks the list once more, which would run into freed memory if the deleted operation were
    // still linked.
    registry.removeFinished(nullptr);
}

TEST_F(ASyncManagerTest, ShutdownWithIdleOperationsCancelsAndDeletesThemWithoutWaiting) {
    MessageCounts counts;
    FakeClient client(nullptr);
    FakeStream stream(&client);
    TestOperation* withClient = make(&playerA);
    withClient->owner = &stream;
    const int64_t withClientId = withClient->id();
    const int64_t plainId = make(&playerA)->id();
    TestOperation* ofB = make(&playerB);
    withClient->postMessage(new CountedMessage(counts));
    ofB->postMessage(new CountedMessage(counts), &playerA);  // survives A's purge

    registry.shutdownPlayer(&playerA);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(playerA.purges, 1);
    EXPECT_EQ(client.closes, 1);
    EXPECT_TRUE(deleted(withClientId));
    EXPECT_TRUE(deleted(plainId));
    EXPECT_FALSE(deleted(ofB->id()));
    EXPECT_EQ(ofB->cancels, 0);
    EXPECT_EQ(ofB->stops, 0);
    EXPECT_EQ(counts.deleted, 1);
    // B's operation is still live, so its message stays in A's queue, while the message deleted
    // above belonged to an operation of A.
    EXPECT_EQ(playerA.queuedMessages(), 1u);
}

TEST_F(ASyncManagerTest, ShutdownStepsAFreshBusyOperationOnceThenDetachesIt) {
    TestOperation* busy = make(&playerA);
    busy->setBusy(true);
    bool lockHeldDuringStep = false;
    busy->onStep = [&](TestOperation&) { lockHeldDuringStep = !lockIsFreeForOthers(registry); };
    bool lockFreeDuringPause = false;
    clock.onSleep = [&] { lockFreeDuringPause = lockIsFreeForOthers(registry); };

    registry.shutdownPlayer(&playerA);
    EXPECT_EQ(busy->stops, 1);
    EXPECT_EQ(busy->cancels, 1);
    EXPECT_EQ(busy->player(), nullptr);
    // One step with the whole budget left. The operation is then cancelled and detached, so the
    // next pass no longer finds it among the player's operations, busy or not.
    EXPECT_EQ(busy->steps, (std::vector<int32_t>{ASyncManager::kShutdownBudgetMillis}));
    EXPECT_EQ(busy->budget, ASyncManager::kShutdownBudgetMillis);
    EXPECT_EQ(clock.sleeps, 1);  // the second pass met nothing of the player
    EXPECT_TRUE(lockHeldDuringStep);
    EXPECT_TRUE(lockFreeDuringPause);
    EXPECT_FALSE(deleted(busy->id()));

    // Detached, it is any player's to delete once idle.
    const int64_t id = busy->id();
    busy->setBusy(false);
    registry.removeFinished(&playerB);
    EXPECT_TRUE(deleted(id));
}

TEST_F(ASyncManagerTest, ShutdownStepsAnEarlierCancelledBusyOperationEveryPauseUntilIdle) {
    TestOperation* busy = make(&playerA);
    busy->setBusy(true);
    // Cancelled before the shutdown begins, which is why it stays attached and is stepped on each
    // pass, unlike the fresh one in the test before.
    busy->cancel();
    const int64_t id = busy->id();
    std::vector<int32_t> steps;
    busy->onStep = [&steps](TestOperation& operation) {
        // Copied out at each step, because the operation and its own list are deleted before
        // shutdownPlayer() returns.
        steps = operation.steps;
        if (operation.steps.size() == 4) operation.setBusy(false);
    };
    registry.shutdownPlayer(&playerA);
    // A pause lasts 20 ms, so the time left falls from 60000 to 59940 over four steps. The fourth
    // step is followed by a pause as well, which makes four sleeps.
    EXPECT_EQ(steps, (std::vector<int32_t>{60000, 59980, 59960, 59940}));
    EXPECT_EQ(clock.sleeps, 4);
    EXPECT_TRUE(deleted(id));
}

TEST_F(ASyncManagerTest, ShutdownGivesUpOnABusyOperationAfterItsBudget) {
    TestOperation* stuck = make(&playerA);
    stuck->setBusy(true);
    stuck->cancel();
    const uint64_t start = clock.nowMillis();
    registry.shutdownPlayer(&playerA);
    EXPECT_GE(clock.nowMillis() - start, uint64_t(ASyncManager::kShutdownBudgetMillis));
    // A budget of 60000 ms in pauses of 20 gives 3000 steps, and the last one starts with 20 left.
    ASSERT_EQ(stuck->steps.size(), 3000u);
    EXPECT_EQ(stuck->steps.back(), 20);
    // Still busy, so still registered, but it no longer refers to the player.
    EXPECT_FALSE(deleted(stuck->id()));
    EXPECT_EQ(stuck->player(), nullptr);
}

TEST_F(ASyncManagerTest, ShutdownWhileOtherThreadsPostByIdQueuesNothingAfterwards) {
    MessageCounts counts;
    std::vector<int64_t> ids;
    for (int i = 0; i < 8; ++i) {
        TestOperation* operation = make(&playerA);
        operation->setBusy(true);
        // Turning idle in the first step lets the shutdown delete the operation, where a busy one
        // would stay registered.
        operation->onStep = [](TestOperation& self) { self.setBusy(false); };
        ids.push_back(operation->id());
    }
    std::atomic<bool> done{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t) {
        posters.emplace_back([&] {
            while (!done.load()) {
                for (int64_t id : ids) {
                    auto* message = new CountedMessage(counts);
                    // A refused message still belongs to this thread and would leak if it were not
                    // deleted here.
                    if (!NetworkASync::postMessageIfAlive(registry, message, nullptr, id)) delete message;
                }
                std::this_thread::yield();
            }
        });
    }
    registry.shutdownPlayer(&playerA);
    // Whatever the count is now, it must not grow from here on, although the posters keep trying.
    const size_t queuedAfterShutdown = playerA.queuedMessages();
    // A real pause, not one on the stepping clock, which gives the posters time to try ids that
    // are already gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    done = true;
    for (std::thread& poster : posters) poster.join();
    EXPECT_EQ(playerA.queuedMessages(), queuedAfterShutdown);
    for (int64_t id : ids) EXPECT_TRUE(deleted(id));
    playerA.deliverMessages();
    // The operations are deleted, so a message that was still queued finds no receiver.
    EXPECT_EQ(counts.handled, 0);
}

TEST_F(ASyncManagerTest, OperationsFinishedFromOtherThreadsAreDeletedOnceWithUniqueIds) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 100;
    MessageCounts counts;
    // Sized up front and not grown later, so the references the workers hold stay valid.
    std::vector<std::vector<TestOperation*>> batches(kThreads);
    std::set<int64_t> ids;
    for (auto& batch : batches) {
        for (int i = 0; i < kPerThread; ++i) {
            // No journal is passed: these operations are cancelled on four threads at once, and
            // the journal has no lock of its own.
            TestOperation* operation = new TestOperation(registry, &playerA);
            operation->setBusy(true);
            ids.insert(operation->id());
            batch.push_back(operation);
        }
    }
    EXPECT_EQ(ids.size(), size_t(kThreads * kPerThread));
    std::atomic<int> working{kThreads};
    std::vector<std::thread> workers;
    for (auto& batch : batches) {
        workers.emplace_back([&counts, &batch, &working] {
            for (TestOperation* operation : batch) {
                // The order matters. A message posted after the cancel would be dropped at once
                // instead of queued, and going idle after it would mean touching an operation that
                // another thread might have deleted.
                operation->postMessage(new CountedMessage(counts));
                operation->setBusy(false);
                operation->cancel();  // the operation may be gone from here on
            }
            --working;
        });
    }
    while (working.load() > 0) registry.removeFinished(&playerA);
    for (std::thread& worker : workers) worker.join();
    // Takes the operations that finished after the last pass of the loop above.
    registry.removeFinished(&playerA);
    for (int64_t id : ids) EXPECT_EQ(registry.findCancelledById(id), nullptr) << id;
    EXPECT_EQ(playerA.deliverMessages(), 0);
    // All 400 messages are deleted exactly once. The check comes after the delivery because that
    // empties the queue.
    EXPECT_EQ(counts.deleted, kThreads * kPerThread);
}

TEST_F(ASyncManagerTest, CloseOperationsOfClosesClientsOfTheObjectAndSocketsOfTheMovie) {
    // Just the addresses of these matter, as identities to compare.
    int loader = 0, otherLoader = 0, movie = 0;
    FakeClient loaderClient(&loader), otherClient(&otherLoader), movieStreamClient(&otherLoader);
    FakeStream loaderStream(&loaderClient), otherStream(&otherClient), movieStream(&movieStreamClient);
    FakeSocket socket, otherSocket;
    make(&playerA)->owner = &loaderStream;
    make(&playerA)->owner = &otherStream;
    TestOperation* movieUrl = make(&playerA);
    movieUrl->owner = &movieStream;
    // The client's owner is otherLoader, so the script player is the one thing that ties this
    // operation to the movie.
    movieUrl->setScriptPlayer(&movie);
    TestOperation* movieSocket = make(&playerA);
    movieSocket->target = &socket;
    movieSocket->setScriptPlayer(&movie);
    make(&playerA)->target = &otherSocket;  // works for no movie
    bool lockFreeWhileClosing = false;
    loaderClient.onClose = [&] { lockFreeWhileClosing = lockIsFreeForOthers(registry); };

    registry.closeOperationsOf(&loader, false);
    EXPECT_EQ(loaderClient.closes, 1);
    // The client is closed with the lock free, so a close that waits for another thread using the
    // registry can't block it.
    EXPECT_TRUE(lockFreeWhileClosing);
    EXPECT_EQ(otherClient.closes + movieStreamClient.closes, 0);

    // The movie owns no client, so without the flag nothing that works for it is touched.
    registry.closeOperationsOf(&movie, false);
    EXPECT_EQ(movieStreamClient.closes, 0);
    EXPECT_TRUE(socket.states.empty());

    // True also matches by script player: the stream's client is closed, and the socket is told
    // state 0 with flags 0.
    registry.closeOperationsOf(&movie, true);
    EXPECT_EQ(movieStreamClient.closes, 1);
    EXPECT_EQ(socket.states, (std::vector<std::pair<int32_t, uint32_t>>{{0, 0u}}));
    EXPECT_EQ(otherClient.closes, 0);

    // Null must not match operations that have no script player, such as the one with otherSocket.
    registry.closeOperationsOf(nullptr, true);
    EXPECT_TRUE(otherSocket.states.empty());
    EXPECT_EQ(socket.states.size(), 1u);
}

TEST_F(ASyncManagerTest, CheckClientsClosesTheClientsOfThePlayerThatDoNotStay) {
    FakeClient staying(nullptr), leaving(nullptr), leavingOfB(nullptr);
    leaving.stays = false;
    leavingOfB.stays = false;
    // The last stream has no client, so the check must pass over it instead of calling through
    // null.
    FakeStream stayingStream(&staying), leavingStream(&leaving), streamOfB(&leavingOfB), withoutClient;
    make(&playerA)->owner = &stayingStream;
    make(&playerA)->owner = &leavingStream;
    make(&playerA)->owner = &withoutClient;
    make(&playerB)->owner = &streamOfB;
    registry.checkClients(&playerA);
    EXPECT_EQ(staying.closes, 0);
    EXPECT_EQ(leaving.closes, 1);
    // B's client does not want to stay either, but the check was made for A.
    EXPECT_EQ(leavingOfB.closes, 0);
}

}  // namespace
}  // namespace Zunder
