/*
 * Checks a pool of worker threads that run drawing and pixel jobs for a caller. The caller
 * acquires idle workers, starts one job on each and waits for each; only that wait makes a worker
 * available again, so a test that skips it keeps the worker taken. A job is passed as a kind
 * number and an untyped block pointer, and the two have to match. The fixture sets the processor
 * count from which the pool takes its size, and keeps a heap alive for as long as the workers run.
 * Gates, meetings and a virtual clock fix the moments at which threads overlap.
 */
#include "base/jobs/BackgroundThreadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/jobs/BackgroundJobTargets.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/platform/PlatformProcessor.h"
#include "base/vmpi/ClockSource.h"
#include "tests/base/ThreadTestSupport.h"

namespace Zunder {
namespace {

// A job block that implements every kind's interface and records which one ran, and
// on which thread. `ranOn` is written before the worker drops `busy`, so a caller
// whose `waitForJob` returned may read it.
struct BandRecordingJob final : RowBandRenderJob,
                                FilterBandPassJob,
                                ColorTransformBandJob,
                                PixelCopyBandJob,
                                FrameConversionJob,
                                TextureTileRowJob,
                                TextureUnpackBytesJob,
                                TextureUnpackWordsJob,
                                BlockCompressionJob {
    // Stays 0 when no operation ran, which is what the tests expect for a kind that has none.
    // `runs` is counted separately, so that a job run twice shows.
    std::atomic<int32_t> kindRun{0};
    std::atomic<int32_t> runs{0};
    std::thread::id ranOn;

    void record(int32_t kind) {
        ranOn = std::this_thread::get_id();
        kindRun.store(kind);
        runs.fetch_add(1);
    }
    void renderRowBand() override { record(kBackgroundJobRenderRows); }
    void runFilterBand() override { record(kBackgroundJobFilterBand); }
    void transformBand() override { record(kBackgroundJobColorTransformBand); }
    void copyBand() override { record(kBackgroundJobPixelCopyBand); }
    void convertFrame() override { record(kBackgroundJobFrameConversion); }
    void decodeTileRow() override { record(kBackgroundJobTextureTileRow); }
    void unpackBytes() override { record(kBackgroundJobTextureUnpackBytes); }
    void unpackWords() override { record(kBackgroundJobTextureUnpackWords); }
    void compressBand() override { record(kBackgroundJobBlockCompression); }

    // The block as the worker expects it for `kind`: the interface of that kind.
    void* blockFor(int32_t kind) {
        // Each base class is a separate part of this object with its own address. Turning `this`
        // straight into `void*` would give the worker the wrong interface for most kinds, so the
        // cast to the right base comes first.
        switch (kind) {
            case kBackgroundJobRenderRows:
                return static_cast<RowBandRenderJob*>(this);
            case kBackgroundJobFilterBand:
                return static_cast<FilterBandPassJob*>(this);
            case kBackgroundJobColorTransformBand:
                return static_cast<ColorTransformBandJob*>(this);
            case kBackgroundJobPixelCopyBand:
                return static_cast<PixelCopyBandJob*>(this);
            case kBackgroundJobFrameConversion:
                return static_cast<FrameConversionJob*>(this);
            case kBackgroundJobTextureTileRow:
                return static_cast<TextureTileRowJob*>(this);
            case kBackgroundJobTextureUnpackBytes:
                return static_cast<TextureUnpackBytesJob*>(this);
            case kBackgroundJobTextureUnpackWords:
                return static_cast<TextureUnpackWordsJob*>(this);
            case kBackgroundJobBlockCompression:
                return static_cast<BlockCompressionJob*>(this);
            // A kind without an operation still gets a valid block, although nothing is expected
            // to be called on it.
            default:
                return static_cast<RowBandRenderJob*>(this);
        }
    }
};

// Holds jobs until as many have arrived as expected, so a test sees that they ran at
// the same time on different threads. Gives up after a few seconds instead of hanging
// when they do not.
class Meeting {
public:
    explicit Meeting(int expected) : m_expected(expected) {}
    bool arriveAndWait() {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        // The wait gives up the mutex, which lets the others arrive. The condition is tested
        // before sleeping, so the last to arrive returns at once; the result is false if the time
        // runs out with someone still absent.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_arrived >= m_expected; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    const int m_expected;
};

// One row band of a shared piece of work: meets the other bands, then fills its rows.
struct BandJob final : RowBandRenderJob {
    // Null for the caller's own band, which then paints without meeting anyone.
    Meeting* meeting = nullptr;
    std::vector<int>* rows = nullptr;
    // The band covers `first` up to but not including `end`.
    int first = 0, end = 0;
    bool met = false;
    std::thread::id ranOn;

    void renderRowBand() override {
        ranOn = std::this_thread::get_id();
        if (meeting) met = meeting->arriveAndWait();
        // A little late, so a wait that returned early would find rows unfilled.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Adds instead of assigning, so a missed row stays 0 and a row painted twice becomes 2.
        // The bands do not overlap, so the shared vector needs no lock.
        for (int row = first; row < end; ++row) (*rows)[row] += 1;
    }
};

// Takes the heap down on the worker's thread: the abort unwinds the worker loop.
struct AbortingJob final : RowBandRenderJob {
    void renderRowBand() override { GCHeap::instance()->abortOutOfMemory(); }
};

// A job that runs until the test lets it finish.
struct HeldJob final : RowBandRenderJob {
    Gate started, released;
    std::atomic<bool> finished{false};

    void renderRowBand() override {
        // Once `started` is open, the worker is known to be inside the job; `finished` is set only
        // after the test has let it go.
        started.open();
        released.waitUntilOpen();
        finished.store(true);
    }
};

// The workers run their loop inside a heap entry frame, so every pool needs a heap.
class BackgroundPool : public ::testing::Test {
protected:
    void SetUp() override { GCHeap::init(GCHeapConfig()); }
    void TearDown() override {
        // The pool goes first, because its workers are still inside the heap until their threads
        // end.
        pool.reset();
        GCHeap::destroy();
        setPlatformProcessorCount(0);
    }

    BackgroundThreadManager& makePool(uint32_t processors) {
        // Must come before the pool is built, since the number of workers is settled at
        // construction. Tests that build several pools reset `pool` between them; otherwise the
        // old workers would still exist while the new pool is constructed.
        setPlatformProcessorCount(processors);
        pool = std::make_unique<BackgroundThreadManager>(acquisitionLock);
        return *pool;
    }

    // Gives an acquired worker a job without work and waits for it, so it is idle again.
    static void release(BackgroundThread* worker) {
        // Acquiring alone already takes a worker, and there is no call here that hands one back
        // unused. An empty job followed by a wait does it.
        worker->startJob(kBackgroundJobNothing, nullptr);
        EXPECT_TRUE(worker->waitForJob());
    }

    // Declared before the pool, so it is destroyed after the pool that was built with it.
    SpinLock acquisitionLock;
    std::unique_ptr<BackgroundThreadManager> pool;
};

TEST_F(BackgroundPool, WorkersFollowTheProcessorCountUpToSixteen) {
    struct Case {
        uint32_t processors;
        bool disabled;
        int32_t workerCount;
        int32_t workers;
    };
    // One processor reports a worker count of 1 yet has no worker at all, which is why the table
    // lists the two numbers separately. With 24 processors both stop at 16.
    for (auto [processors, disabled, workerCount, workers] : {Case{1, true, 1, 0},
                                                              {2, false, 2, 2},
                                                              {4, false, 4, 4},
                                                              {16, false, 16, 16},
                                                              {24, false, 16, 16}}) {
        BackgroundThreadManager& manager = makePool(processors);
        EXPECT_EQ(manager.disabled(), disabled) << processors;
        EXPECT_EQ(manager.workerCount(), workerCount) << processors;
        for (int32_t index = 0; index < BackgroundThreadManager::kMaxWorkers; ++index) {
            EXPECT_EQ(manager.worker(index) != nullptr, index < workers) << processors << " worker " << index;
            if (manager.worker(index)) {
                EXPECT_TRUE(manager.worker(index)->isRunning()) << processors;
            }
        }
        // With no output array the call only counts, and a request for 32 is cut down to the
        // workers that exist.
        EXPECT_EQ(manager.acquireThreads(32, nullptr, true), workers) << processors;
        pool.reset();
    }
}

TEST_F(BackgroundPool, OneProcessorLeavesAllTheWorkToTheCaller) {
    BackgroundThreadManager& manager = makePool(1);
    BackgroundThread* workers[16] = {};
    EXPECT_EQ(manager.acquireThreads(15, workers, false), 0);
    // Allowing the last worker changes nothing when there is none, and the array is left as it
    // was.
    EXPECT_EQ(manager.acquireThreads(15, workers, true), 0);
    EXPECT_EQ(workers[0], nullptr);
}

TEST_F(BackgroundPool, TheLastWorkerIsHeldBackUnlessAllAreAllowed) {
    BackgroundThreadManager& manager = makePool(2);
    BackgroundThread* workers[5] = {};
    // Five are wanted and two exist, but one is held back, so only worker 0 is given.
    ASSERT_EQ(manager.acquireThreads(5, workers, false), 1);
    EXPECT_EQ(workers[0], manager.worker(0));
    // Worker 0 has to be idle again first. Otherwise the next request would find only worker 1 and
    // return 1 instead of 2.
    release(workers[0]);
    ASSERT_EQ(manager.acquireThreads(5, workers, true), 2);
    EXPECT_EQ(workers[1], manager.worker(1));
    release(workers[0]);
    release(workers[1]);
}

TEST_F(BackgroundPool, CountingMarksNothingAndNothingIsWantedForZeroOrLess) {
    BackgroundThreadManager& manager = makePool(4);
    struct Case {
        int32_t wanted;
        bool useAll;
        int32_t answer;
    };
    // With four workers, a request for 10 yields 4 - 1 = 3 while the last one is held back and 4
    // when it is not. The row for 3 appears twice because a count that marked workers would give a
    // smaller answer the second time.
    for (auto [wanted, useAll, answer] : {Case{0, true, 0},
                                          {-1, true, 0},
                                          {3, false, 3},
                                          {3, false, 3},
                                          {10, false, 3},
                                          {10, true, 4},
                                          {2, true, 2}}) {
        EXPECT_EQ(manager.acquireThreads(wanted, nullptr, useAll), answer) << wanted << " " << useAll;
    }
    for (int32_t index = 0; index < 4; ++index) {
        EXPECT_TRUE(manager.worker(index)->isAvailable());
        EXPECT_FALSE(manager.worker(index)->isBusy());
    }
}

TEST_F(BackgroundPool, AskingForMoreWorkersThanAreIdleGivesTheIdleOnes) {
    BackgroundThreadManager& manager = makePool(4);
    BackgroundThread* first[3] = {};
    BackgroundThread* second[3] = {};
    ASSERT_EQ(manager.acquireThreads(3, first, true), 3);
    for (int32_t index = 0; index < 3; ++index) {
        EXPECT_EQ(first[index], manager.worker(index));
        EXPECT_TRUE(first[index]->isBusy());
        EXPECT_FALSE(first[index]->isAvailable());
    }
    // Workers 0 to 2 are taken, so of three wanted only worker 3 is left. A short answer is
    // normal, and callers have to use the returned count.
    ASSERT_EQ(manager.acquireThreads(3, second, true), 1);
    EXPECT_EQ(second[0], manager.worker(3));
    EXPECT_EQ(manager.acquireThreads(1, nullptr, true), 0);

    for (BackgroundThread* worker : first) release(worker);
    BackgroundThread* third[4] = {};
    // Worker 3 is still held through `second`, so four wanted give three. The last slot of `third`
    // stays null, hence the test before each release below.
    ASSERT_EQ(manager.acquireThreads(4, third, true), 3);
    for (int32_t index = 0; index < 3; ++index) EXPECT_EQ(third[index], manager.worker(index));
    for (BackgroundThread* worker : third)
        if (worker) release(worker);
    release(second[0]);
}

TEST_F(BackgroundPool, EachKindRunsItsOperationOnTheWorker) {
    BackgroundThreadManager& manager = makePool(4);
    struct Case {
        int32_t kind;
        int32_t expected;
    };
    // Written as plain numbers, so a changed constant shows up as a failure. Kinds 5, 0, 11 and -1
    // run nothing, yet their wait must still succeed and free the worker.
    for (auto [kind, expected] : {Case{1, 1},
                                  {2, 2},
                                  {3, 3},
                                  {4, 4},
                                  {5, 0},
                                  {6, 6},
                                  {7, 7},
                                  {8, 8},
                                  {9, 9},
                                  {10, 10},
                                  {0, 0},
                                  {11, 0},
                                  {-1, 0}}) {
        BandRecordingJob job;
        // Acquired and waited for anew in each pass; a pass that left its worker taken would leave
        // fewer for the next.
        BackgroundThread* worker = nullptr;
        ASSERT_EQ(manager.acquireThreads(1, &worker, false), 1);
        worker->startJob(kind, job.blockFor(kind));
        EXPECT_TRUE(worker->waitForJob()) << kind;
        EXPECT_EQ(job.kindRun.load(), expected) << kind;
        EXPECT_EQ(job.runs.load(), expected ? 1 : 0) << kind;
        if (expected) {
            // The operation must have run on the worker and not inside `startJob` on the calling
            // thread.
            EXPECT_NE(job.ranOn, std::this_thread::get_id()) << kind;
        }
        EXPECT_TRUE(worker->isAvailable());
        EXPECT_FALSE(worker->isBusy());
    }
}

TEST_F(BackgroundPool, WaitOnAFinishedJobReturnsAndFreesTheWorker) {
    BackgroundThreadManager& manager = makePool(2);
    BandRecordingJob job;
    BackgroundThread* worker = nullptr;
    ASSERT_EQ(manager.acquireThreads(1, &worker, true), 1);
    worker->startJob(kBackgroundJobRenderRows, job.blockFor(kBackgroundJobRenderRows));
    while (worker->isBusy()) std::this_thread::yield();
    // A finished job ends the busy state but does not make the worker available. Until the wait,
    // only the other of the two workers can be acquired.
    EXPECT_FALSE(worker->isAvailable());
    EXPECT_EQ(manager.acquireThreads(2, nullptr, true), 1);
    // The job ended before this call, so the wait has to notice that and must not block for a
    // signal still to come.
    EXPECT_TRUE(worker->waitForJob());
    EXPECT_TRUE(worker->isAvailable());
    EXPECT_EQ(manager.acquireThreads(2, nullptr, true), 2);
    // A second job on the same worker is waited for as well, not answered by the
    // first job's completion.
    ASSERT_EQ(manager.acquireThreads(1, &worker, true), 1);
    worker->startJob(kBackgroundJobRenderRows, job.blockFor(kBackgroundJobRenderRows));
    EXPECT_TRUE(worker->waitForJob());
    // One object serves both jobs, so a second wait that returned too early could still see 1.
    EXPECT_EQ(job.runs.load(), 2);
}

// The caller protocol as the renderer follows it: the workers take one band each at
// the same time, the caller paints the last band and then waits for each worker.
void paintRowsInBands(BackgroundThreadManager& manager, std::vector<int>& rows, bool useAll,
                      std::set<std::thread::id>& painters, bool& allMet) {
    BackgroundThread* workers[BackgroundThreadManager::kMaxWorkers] = {};
    // At most 15 workers, which with the caller makes 16 bands. The count may be 0; the caller
    // then paints everything.
    const int32_t count = manager.acquireThreads(15, workers, useAll);
    // The caller's band is counted too. For 240 rows and 3 workers, 240 / 4 = 60: the workers take
    // rows 0 to 179 and the caller starts at 180. If the division leaves a remainder, it falls to
    // the caller, whose band runs to the last row.
    const int band = int(rows.size()) / (count + 1);
    Meeting meeting(count);
    // Sized once and never grown, because the workers are given the addresses of its elements.
    std::vector<BandJob> jobs(static_cast<size_t>(count));
    for (int32_t index = 0; index < count; ++index) {
        BandJob& job = jobs[size_t(index)];
        job.meeting = &meeting;
        job.rows = &rows;
        job.first = index * band;
        job.end = job.first + band;
        // The worker gets an untyped pointer and reads it as this interface, so the cast has to
        // come before the conversion to `void*`.
        workers[index]->startJob(kBackgroundJobRenderRows, static_cast<RowBandRenderJob*>(&job));
    }
    BandJob own;
    own.rows = &rows;
    own.first = count * band;
    own.end = int(rows.size());
    // Painted before the first wait, so that the caller works alongside the workers.
    own.renderRowBand();
    painters.insert(own.ranOn);
    // With no workers the loop below does not run, so this stays true and a single processor
    // passes as well.
    allMet = true;
    for (int32_t index = 0; index < count; ++index) {
        BandJob& job = jobs[size_t(index)];
        EXPECT_TRUE(workers[index]->waitForJob());
        // Looks only at the band whose wait has just returned; later bands may still be in
        // progress.
        for (int row = job.first; row < job.end; ++row) ASSERT_EQ(rows[size_t(row)], 1) << "row " << row;
        painters.insert(job.ranOn);
        allMet = allMet && job.met;
    }
}

TEST_F(BackgroundPool, BandsRunAtOnceOnTheWorkersAndEveryWaitEndsAfterItsBand) {
    struct Case {
        uint32_t processors;
        bool useAll;
        size_t painters;
    };
    // The last number is the workers plus the caller. Four processors give 3 + 1 = 4 painters with
    // one worker held back and 4 + 1 = 5 without; sixteen give 15 + 1 = 16.
    for (auto [processors, useAll, painterCount] :
         {Case{1, false, 1}, {1, true, 1}, {4, false, 4}, {4, true, 5}, {16, false, 16}}) {
        BackgroundThreadManager& manager = makePool(processors);
        // Later rounds use the same pool, so they succeed only if every worker was freed by its
        // wait.
        for (int round = 0; round < 3; ++round) {
            std::vector<int> rows(240, 0);
            std::set<std::thread::id> painters;
            bool allMet = false;
            paintRowsInBands(manager, rows, useAll, painters, allMet);
            EXPECT_TRUE(allMet) << processors;
            EXPECT_EQ(painters.size(), painterCount) << processors << " " << useAll;
            EXPECT_TRUE(painters.count(std::this_thread::get_id())) << processors;
            for (size_t row = 0; row < rows.size(); ++row)
                ASSERT_EQ(rows[row], 1) << processors << " row " << row;
        }
        pool.reset();
    }
}

TEST_F(BackgroundPool, AWorkerWhoseThreadStoppedFailsItsWaitAndIsNotHandedOutAgain) {
    BackgroundThreadManager& manager = makePool(4);
    // Every worker runs a job first: a thread that starts only after the abort is
    // refused entry to the heap and stops as well.
    {
        BackgroundThread* all[4] = {};
        ASSERT_EQ(manager.acquireThreads(4, all, true), 4);
        BandRecordingJob jobs[4];
        for (int index = 0; index < 4; ++index)
            all[index]->startJob(kBackgroundJobRenderRows, jobs[index].blockFor(kBackgroundJobRenderRows));
        for (int index = 0; index < 4; ++index) {
            EXPECT_TRUE(all[index]->waitForJob());
            EXPECT_EQ(jobs[index].runs.load(), 1);
        }
    }
    AbortingJob job;
    BackgroundThread* worker = nullptr;
    ASSERT_EQ(manager.acquireThreads(1, &worker, true), 1);
    worker->startJob(kBackgroundJobRenderRows, static_cast<RowBandRenderJob*>(&job));
    // The thread left its loop in the middle of the job, so the wait must end with false instead
    // of blocking for a completion that cannot come.
    EXPECT_FALSE(worker->waitForJob());
    EXPECT_FALSE(worker->isRunning());
    // Available does not mean usable: the stopped worker reads as idle, so acquiring also has to
    // skip workers that are not running. That is why the next request for four yields three.
    EXPECT_TRUE(worker->isAvailable());

    BackgroundThread* workers[4] = {};
    ASSERT_EQ(manager.acquireThreads(4, workers, true), 3);
    for (BackgroundThread* taken : workers) {
        if (!taken) continue;
        EXPECT_NE(taken, worker);
        // The abort stops only the thread it happened on. The other workers are already inside the
        // heap and still complete a job.
        release(taken);
    }
}

TEST_F(BackgroundPool, ShutdownFreesAWorkerOnlyAfterItsLastJobEvenPastTheExitWait) {
    // Installed before the pool is built and removed only after it is gone, so the whole shutdown
    // is timed by this clock.
    VirtualClock clock;
    ScopedClockSource useClock(clock);
    BackgroundThreadManager& manager = makePool(2);
    HeldJob job;
    BackgroundThread* worker = nullptr;
    ASSERT_EQ(manager.acquireThreads(1, &worker, true), 1);
    worker->startJob(kBackgroundJobRenderRows, static_cast<RowBandRenderJob*>(&job));
    job.started.waitUntilOpen();

    std::atomic<bool> destroyed{false};
    // The reset blocks until the job ends, and the job ends only when this thread opens the gate,
    // so it cannot be called from here.
    std::thread destroyer([&] {
        pool.reset();
        destroyed.store(true);
    });
    // The only waits on this clock are the shutdown's exit waits. Ten seconds pass,
    // several times the 2000 ms that one exit wait allows.
    clock.waitForSleepers(1);
    for (int step = 0; step < 50 && !destroyed.load(); ++step) {
        clock.advance(200'000'000u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The exit waits have run out several times over, but the worker is still inside its job, so
    // the pool may not be gone yet.
    EXPECT_FALSE(destroyed.load());
    EXPECT_FALSE(job.finished.load());

    job.released.open();
    while (!destroyed.load()) {
        // Time has to keep moving after the gate opens, as the shutdown may still be sleeping on
        // this clock and would otherwise never return.
        clock.advance(20'000'000u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    destroyer.join();
    EXPECT_TRUE(job.finished.load());
}

TEST_F(BackgroundPool, PoolsComeAndGoWhileJobsRun) {
    for (int round = 0; round < 20; ++round) {
        BackgroundThreadManager& manager = makePool(round % 2 ? 4 : 16);
        // Jobs started and never waited for: destruction stops each worker only after
        // its thread has finished the job.
        BackgroundThread* workers[BackgroundThreadManager::kMaxWorkers] = {};
        const int32_t count = manager.acquireThreads(16, workers, true);
        std::vector<BandRecordingJob> jobs(static_cast<size_t>(count));
        for (int32_t index = 0; index < count; ++index)
            workers[index]->startJob(kBackgroundJobRenderRows,
                                     jobs[size_t(index)].blockFor(kBackgroundJobRenderRows));
        // The pool goes while `jobs` still exists, since its threads may be using those blocks
        // until they end.
        pool.reset();
        // Nobody waited for the jobs, so the check does not insist that each one ran, only that
        // none ran twice.
        for (BandRecordingJob& job : jobs) EXPECT_LE(job.runs.load(), 1);
    }
}

}  // namespace
}  // namespace Zunder
