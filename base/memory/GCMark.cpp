// Marking and sweeping: the collection cycle of a collector.
//
// Mark-stack items: an untagged word is an object to trace. A group of words whose top
// word is (kind << 2) | 2 is a piece of work; its other words carry tag bit 1 so that
// no word of a group passes for an object:
//   kind 1: cursor, object           an exactly traced large object to continue
//   kind 2: origin, size, address    the rest of a thread stack (interior pointers)
//   kind 3: origin, size, address    the rest of a large object scanned conservatively
//   kind 4: root, size, address      the rest of a large root range
//   kind 6: large object             the end of a large object scanned in parts

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCRoot.h"
#include "base/memory/GCWeakRef.h"
#include "base/memory/PrefetchQueue.h"
#include "base/memory/RCObject.h"
#include "base/memory/ScannedWord.h"
#include "base/memory/SystemAlloc.h"
#include "base/memory/VMPIMemory.h"
#include "base/telemetry/TelemetrySpan.h"
#include "base/vmpi/AtomWord.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

namespace {

enum ItemKind : uintptr_t {
    kContinueExact = 1,
    kStackRange = 2,
    kLargeObjectRange = 3,
    kRootRange = 4,
    kLargeObjectEnd = 6,
};

constexpr size_t kScanChunk = 1968;

// A conservative word names the object whose item holds it when it points at the
// object's start or at the word after it, or anywhere inside when interior pointers
// count.
bool namesObject(uintptr_t aligned, uintptr_t start, bool interior) {
    return interior || aligned == start || aligned == start + 8;
}

// The final scan reads a conservative root of at least this size in the order of the
// pages its words name, in pieces of at most this many words, each word's bucket
// covering at least 2^shift bytes of the page map's range, in at most this many buckets.
constexpr size_t kPageOrderedRootBytes = 64 * 1024;
constexpr size_t kPageOrderedPieceWords = 128 * 1024;
constexpr uint32_t kPageOrderedBucketShift = 16;
constexpr size_t kPageOrderedBuckets = 4096;
// The start of marking reads a conservative root of at least kPageOrderedRootBytes and
// at most this size into a copy in page order, which the slices then read.
constexpr size_t kPageOrderedCopyMostBytes = 1024 * 1024;

// The buckets of a page-ordered reading: a word's offset in the page map's range,
// shifted right by `shift`, is its bucket; no buckets when the map is empty.
struct PageBuckets {
    explicit PageBuckets(const PageMap& map) : lowest(map.lowest()) {
        if (map.highestEnd() <= lowest) return;
        span = map.highestEnd() - lowest;
        while ((span >> shift) >= kPageOrderedBuckets) ++shift;
        count = (span >> shift) + 1;
    }
    uintptr_t lowest;
    uintptr_t span = 0;
    uint32_t shift = kPageOrderedBucketShift;
    size_t count = 0;

    // Counts the words of [from, to) that lie in the range by bucket, into `starts`
    // (count + 1 entries, zero), and turns the counts into each bucket's first place:
    // bucket b's words go from starts[b] to starts[b + 1]. The number counted.
    size_t countInto(uintptr_t from, uintptr_t to, uint32_t* starts) const {
        for (uintptr_t word = from; word + 8 <= to; word += 8) {
            const uintptr_t offset = scannedWord(word) - lowest;
            if (offset < span) ++starts[(offset >> shift) + 1];
        }
        for (size_t bucket = 1; bucket <= count; ++bucket) starts[bucket] += starts[bucket - 1];
        return starts[count];
    }
};

// Pages of freed marked objects, one bit a page in each generation, folded onto this
// many bits: a page that shares another's bit costs only a word taken again.
constexpr size_t kFreedPageBits = size_t(1) << 16;
constexpr size_t kFreedPageWords = kFreedPageBits / 64;

// Ranges up to this size are scanned word by word without the prefetch queues.
constexpr size_t kDirectScanBytes = 128;
// A direct scan follows a chain of small objects through their last pointers in place
// for at most this many links.
constexpr uint32_t kLinksFollowedInPlace = 32;
// A conservative scan asks for this much of a white object it is about to trace.
constexpr size_t kPrefetchedObjectBytes = 256;

// A mark slice traces batches of at most 100 items between reads of its clock. One item
// may be a part of 250 pointers or a scan chunk of 246 words, so a batch also ends once
// it has looked at this many pointers: a slice then overruns its deadline by about one
// such batch, not by a hundred large parts.
constexpr uint32_t kSliceBatchItems = 100;
constexpr uint64_t kSliceBatchPointers = 1024;
// Far from its deadline a slice reads its clock after this many batches at most.
constexpr uint64_t kMostBatchesBetweenClockReadings = 16;

// A greedy slice marks this share of the heap in use at the cycle's start, and at
// least the floor, but looks at no more than kGreedySliceMostPointers pointers (a
// large object's parts mark few bytes for their work, or none): the work an allocation
// does stays bounded however large the heap. A program that keeps storing into marked
// objects could keep a greedy mark going for ever, so a cycle ends after a bounded
// number of slices; a larger heap needs more slices of bounded work, so the bound grows
// with the words in use at the cycle's start.
constexpr uint64_t kGreedySlicesPerCycle = 32;
constexpr uint64_t kGreedySliceFloorBytes = 4096;
constexpr uint64_t kGreedySliceMostPointers = 256;
constexpr uint32_t kGreedyMostSlicesPerCycle = 4 * kGreedySlicesPerCycle;

// Between slices the barriers' work waits, up to nine segments of it, and the final
// scan would take all that is waiting, however large the heap. So once the major
// budget runs out, marking first ends in finishing slices: slices that take up all of
// the barriers' work, each followed by a short stretch of the program, this share of
// a minor budget, until one leaves no work. The final scan then takes only what that
// stretch stored. A program that stores faster than a slice can trace still ends its
// cycle after a bounded number of them; barrier work of at most a segment goes to the
// final scan as it is.
constexpr uint32_t kMostFinishingSlices = 4;
constexpr int32_t kFinishingStretchShare = 8;
constexpr uint32_t kBarrierItemsLeftToTheFinalScan = GCMarkStack::kItemsPerSegment;
// Passes over the roots that keep snapshots (below) run in the slices of this last share
// of a cycle's major budget, one at most every kSnapshotPassEveryShare of it, and in its
// finishing slices: each pass compares the whole root, so they come only where the
// final scan is near, and each finds what the program wrote since the last. Each word a
// pass takes may keep an object the program drops before the final scan, so earlier or
// more passes cost marking time: over an 8 MB root written at every allocation, passes
// from the last quarter, every 32nd, left a final scan no shorter and took more slices.
constexpr double kSnapshotPassesInLastShare = 16;
constexpr double kSnapshotPassEveryShare = 64;

// A sweep in slices reads its clock every few blocks; a greedy one walks a few blocks
// per allocation, so that the program runs between almost every part of the sweep.
constexpr uint32_t kSweepBlocksBetweenClockReadings = 16;
constexpr uint32_t kGreedySweepBlocks = 8;
// Between the slices of a sweep the program may allocate this share of the heap in use.
constexpr uint64_t kSweepSliceShare = 256;
constexpr uint64_t kSweepSliceLeastBytes = 64 * 1024;

uintptr_t tagWord(uintptr_t value) {
    return value | 1;
}
uintptr_t tagCount(uintptr_t value) {
    return (value << 2) | 1;
}
uintptr_t untagWord(uintptr_t word) {
    return word & ~uintptr_t(3);
}
uintptr_t untagCount(uintptr_t word) {
    return word >> 2;
}
uintptr_t kindWord(ItemKind kind) {
    return (uintptr_t(kind) << 2) | 2;
}

// Freed while the marker held it (cleared, first word included), or not constructed yet.
bool isDestroyed(const void* object) {
    return (GC::stateOf(object) & kGCFreedExplicitly) || *static_cast<void* const*>(object) == nullptr;
}

double millisecondsSince(uint64_t start) {
    return double(vmpiPerformanceCounter() - start) * 1000.0 / double(vmpiPerformanceFrequency());
}

}  // namespace

// ---------------------------------------------------------------------------------
// Cycle

// A whole collection now: reaps the zero-count table, finishes the mark (starting it
// first when idle), sweeps, and finishes the lazy sweep, so every dead object is gone
// on return. Does nothing while the collector is already collecting, running a sweep's
// work or reaping: a collection cannot nest in one. Between the slices of a sweep it
// ends that sweep first.
void GC::collect(bool scanStack, bool cycleEnd) {
    if (m_disabled || m_collecting || m_zct.isReaping()) return;
    // The program may ask between the slices of a sweep: the sweep ends first.
    if (isSweeping()) return;
    TelemetrySpan span(telemetry, ".gc.Collect");
    if (sweepUnderWay()) sweepSlice(true);
    m_zct.reap(scanStack);
    // A greedy cycle under way marked from the stack at its start; a whole collection
    // starts from white, so that what only that stack held dies now.
    if (m_phase == GCPhase::Marking && m_stacksMarkedAtStart) dropMarking();
    if (m_phase == GCPhase::Idle) startIncrementalMark(false);
    finishIncrementalMark(scanStack, cycleEnd);
    finishLazySweep();
    m_policy.collectionRequested = false;
}

// The work an allocation owes once its budget runs out. A non-incremental collector
// collects at once. An incremental one starts a cycle, runs one mark slice until the
// policy's budget (greedy: the mark stack) says marking is done, then its finishing
// slices (not greedy) and the final scan. Greedy with reaps on, it reaps first.
void GC::collectionWork() {
    if (m_disabled) return;
    TelemetrySpan span(telemetry, ".gc.CollectionWork");
    if (!m_incremental) {
        collect(true, true);
        return;
    }
    if (m_greedy && m_reapAtEveryAllocation && m_referenceCounting) m_zct.reap(true);
    if (m_collecting || m_zct.isReaping()) return;
    if (sweepUnderWay()) {
        if (betweenSweepSlices()) sweepSlice();
        return;
    }
    if (m_phase == GCPhase::Idle)
        startIncrementalMark(m_greedy);
    else if (m_greedy ? !greedyMarkDone() : !m_policy.majorBudgetExhausted())
        incrementalMark();
    else if (finishingSliceDue())
        finishingMarkSlice();
    else
        finishIncrementalMark(true, true, true);
}

// Collects when more than `fraction` of the heap is in use; the fraction is held to
// [0.25, 1], so no caller can make every call collect.
void GC::maybeCollect(double fraction) {
    if (m_policy.usedFraction() > std::clamp(fraction, 0.25, 1.0)) collect(true, false);
}

// Sweeps every block still waiting for its lazy sweep; the quick lists go back to their
// blocks first, so the blocks' free lists are whole.
void GC::finishLazySweep() {
    TelemetrySpan span(telemetry, ".gc.Sweep");
    flushAllQuickLists();
    for (GCAlloc* allocator : m_allocators) allocator->finishLazySweep();
}

void GC::flushAllQuickLists() {
    for (GCAlloc* allocator : m_allocators) allocator->flushQuickList();
}

// Opens a cycle: earlier sweeps are finished, the greedy slice size and slice count are
// taken from the heap in use, and an incremental collector marks the roots (not the
// stack-like ones, which the final scan takes) and runs a first slice. With
// `stacksInSlices` the stack-like roots are marked and what the stack names turns grey
// too: what only they hold (an object being built, what a test keeps) is then traced
// in the slices, where it would otherwise be traced whole by every final scan, however
// few allocations apart greedy cycles are. The final scan still scans them all.
void GC::startIncrementalMark(bool stacksInSlices) {
    m_policy.signal(GCPolicyManager::kStartIncrementalMark);
    m_sliceCountAtMarkStart = m_markSlices;
    m_finishingSlices = 0;
    m_markCaughtUp = false;
    m_stackCleaned = false;
    enterPhase(GCPhase::Marking);
    finishLazySweep();
    const uint64_t bytesInUse = getBytesInUse();
    m_greedySliceBytes = std::max(kGreedySliceFloorBytes, bytesInUse / kGreedySlicesPerCycle);
    m_greedyMostSlices = uint32_t(std::clamp<uint64_t>(4 * (bytesInUse / 8) / kGreedySliceMostPointers,
                                                       kGreedyMostSlicesPerCycle, UINT32_MAX));
    if (m_freedPages) std::memset(m_freedPages, 0, 2 * kFreedPageWords * sizeof(uint64_t));
    m_freedInGeneration[0] = m_freedInGeneration[1] = 0;
    m_snapshotPassRunning = m_snapshotPassFinishing = false;
    m_remainingMajorAtLastPass = std::numeric_limits<double>::infinity();
    if (m_incremental) {
        TelemetrySpan span(telemetry, ".gc.Mark");
        m_copyingRootsInPageOrder = true;
        markAllRoots(false, false);
        m_copyingRootsInPageOrder = false;
        m_stacksMarkedAtStart = stacksInSlices;
        if (stacksInSlices) {
            markAllRoots(false, true);
            greyStackReferents();
        }
    }
    m_policy.signal(GCPolicyManager::kEndStartIncrementalMark);
    if (m_incremental) incrementalMark();
}

// The mark stack is empty (the barriers' work is left to the final scan), or the cycle
// has had its slices.
bool GC::greedyMarkDone() const {
    return m_markStack.isEmpty() || m_markSlices - m_sliceCountAtMarkStart >= m_greedyMostSlices;
}

// Between slices the barriers' work waits for the final scan unless it has grown to
// nine segments; then a full segment moves to the mark stack, so it stays small.
bool GC::moveBarrierSegmentIfFull() {
    return m_barrierStack.segmentCount() >= 9 && m_markStack.takeFullSegment(m_barrierStack);
}

// The major budget has run out: a finishing slice comes first while grey objects or
// more than a segment of barrier work wait, no finishing slice has yet left none, and
// the cycle has had fewer than its most. Not after an overflow: the final scan's
// recovery traces every marked object again anyway.
bool GC::finishingSliceDue() const {
    return !m_greedy && !m_markCaughtUp && !m_markStackOverflow && m_finishingSlices < kMostFinishingSlices &&
           (!m_markStack.isEmpty() || m_barrierStack.count() > kBarrierItemsLeftToTheFinalScan ||
            m_rootSnapshots);
}

void GC::finishingMarkSlice() {
    ++m_finishingSlices;
    incrementalMark(true);
    m_markCaughtUp = m_markStack.isEmpty() && m_barrierStack.isEmpty();
    m_policy.shortenMinorBudget(kFinishingStretchShare);
}

// One mark slice: traces grey objects until the slice's time (greedy: its share of
// bytes) is used up or no work is left. The collection counter is raised meanwhile, so
// an allocation made by a tracer does no collection work of its own.
void GC::incrementalMark(bool takeAllBarrierWork) {
    assert(m_phase == GCPhase::Marking && "mark slices run only before the final scan");
    const uint32_t sliceMilliseconds =
        m_fixedMarkSlices ? GCConfig::kFixedSliceMilliseconds : m_policy.sliceMilliseconds();
    TelemetrySpan span(telemetry, ".gc.Mark");
    const auto takeBarrierWork = [&] {
        if (m_greedy || takeAllBarrierWork)
            flushBarrierWork();
        else
            moveBarrierSegmentIfFull();
    };
    // Out of other work a slice near the cycle's end passes over the snapshot roots
    // once, when the program has allocated a share of the budget since the last pass
    // began, and a finishing slice always; not a greedy one, whose cycle ends when its
    // mark stack runs dry.
    const double remainingMajor = m_policy.remainingMajorBudget();
    const double majorBudget = m_policy.majorBudget();
    const bool passes = !m_greedy && m_rootSnapshots &&
                        (takeAllBarrierWork || (remainingMajor <= majorBudget / kSnapshotPassesInLastShare &&
                                                m_remainingMajorAtLastPass - remainingMajor >=
                                                    majorBudget / kSnapshotPassEveryShare));
    if (m_markStack.isEmpty()) {
        takeBarrierWork();
        if (m_markStack.isEmpty() && !passes) {
            m_policy.signal(GCPolicyManager::kStartMarkSlice);
            if (m_verifyMarking) verifyMarking("the end of a mark slice", false);
            m_policy.signal(GCPolicyManager::kEndMarkSlice);
            return;
        }
    }
    // The flag is down again for the slice's count and its report, as the slice's work ends.
    std::optional<CollectingScope> collecting(std::in_place, this, CollectingScope::kOutermost);
    m_policy.signal(GCPolicyManager::kStartMarkSlice);
    const uint64_t start = vmpiPerformanceCounter();
    const uint64_t deadline = start + uint64_t(sliceMilliseconds) * vmpiPerformanceFrequency() / 1000;
    const uint64_t markedBefore = m_policy.objectsMarked();
    const uint64_t bytesBefore = m_policy.bytesMarked();
    if (m_greedy) {
        // A greedy slice ends after its share of bytes or its pointers, not on a clock,
        // and takes up the barriers' work as soon as the mark stack runs dry.
        const uint64_t visitedAtStart = m_pointersVisited;
        do {
            if (m_markStack.isEmpty()) {
                flushBarrierWork();
                if (m_markStack.isEmpty()) break;
            }
            markItems(std::min<uint32_t>(m_markStack.count(), 8),
                      kGreedySliceMostPointers - (m_pointersVisited - visitedAtStart));
        } while (m_policy.bytesMarked() - bytesBefore < m_greedySliceBytes &&
                 m_pointersVisited - visitedAtStart < kGreedySliceMostPointers);
    } else {
        // The clock is read after a run of batches only as long as half the time left
        // allows at the slice's pace so far: after every batch near the deadline, after
        // a few far from it, so that a slow clock does not eat the slice. A run that
        // leaves the mark stack empty takes up a full barrier segment, if there is one.
        const uint64_t visitedAtStart = m_pointersVisited;
        uint64_t batches = 1;
        // A pass under way when the slice began is done when the stack runs dry; the
        // next one waits for the next slice, so that the program writes between them.
        // A finishing slice starts one then all the same unless a finishing slice began
        // the pass under way: marking is caught up only when such a pass has ended, so the
        // final scan finds only what the program stored since the last finishing slices.
        bool passedInSlice = m_snapshotPassRunning && (!takeAllBarrierWork || m_snapshotPassFinishing);
        for (;;) {
            if (m_markStack.isEmpty()) {
                takeBarrierWork();
                if (m_markStack.isEmpty()) {
                    m_snapshotPassRunning = false;
                    if (!passes || passedInSlice) break;
                    passedInSlice = m_snapshotPassRunning = startRootSnapshotPass();
                    m_snapshotPassFinishing = takeAllBarrierWork;
                    m_remainingMajorAtLastPass = remainingMajor;
                    if (m_markStack.isEmpty()) continue;
                }
            }
            markItems(std::min<uint32_t>(m_markStack.count(), kSliceBatchItems) * uint32_t(batches),
                      kSliceBatchPointers * batches);
            const uint64_t now = vmpiPerformanceCounter();
            if (now >= deadline) break;
            const double pointersPerTick =
                double(m_pointersVisited - visitedAtStart) / double(std::max<uint64_t>(1, now - start));
            const double pointersThatFit = pointersPerTick * double(deadline - now) / 2;
            batches = std::clamp<uint64_t>(uint64_t(pointersThatFit / double(kSliceBatchPointers)), 1,
                                           kMostBatchesBetweenClockReadings);
        }
    }
    if (m_verifyMarking) verifyMarking("the end of a mark slice", false);
    m_policy.signal(GCPolicyManager::kEndMarkSlice);
    collecting.reset();
    ++m_markSlices;

    if (m_heap->config().collectionStats) {
        const double milliseconds = millisecondsSince(start);
        const uint64_t kilobytes = (m_policy.bytesMarked() - bytesBefore) / 1024;
        log("[mem] mark(%d) %d objects (%d kb %d mb/s) in %.2f millis (%.4f s)\n",
            int(m_markSlices - m_sliceCountAtMarkStart), int(m_policy.objectsMarked() - markedBefore),
            int(kilobytes), int(milliseconds > 0 ? double(kilobytes) / milliseconds : 0), milliseconds,
            millisecondsSince(m_creationTime) / 1000.0);
    }
}

// Drains the mark stack, re-tracing from the marked objects after every overflow.
void GC::drainWithOverflowHandling() {
    drainMarkStack();
    while (m_markStackOverflow) {
        m_markStackOverflow = false;
        handleMarkStackOverflow();
        flushBarrierWork();
        drainMarkStack();
    }
}

// The final scan, then the sweep. The grey objects are traced out, the barriers' work
// taken up and the roots marked again; then the stack-like roots and the stack, which
// have no barriers, are scanned until a round passes without a mark-stack overflow.
// The final scan's phase starts before the grey objects are traced out: that tracing is
// marking the program waits for, so the policy times it, and the marking rate does not
// count its bytes without its time.
void GC::finishIncrementalMark(bool scanStack, bool cycleEnd, bool sweepInSlices) {
    if (m_zct.isReaping()) return;
    {
        TelemetrySpan span(telemetry, ".gc.Mark");
        m_policy.signal(GCPolicyManager::kStartFinalRootAndStackScan);
        // The roots are read whole below: the rest of a reading begun at the start of
        // marking goes, not to be read twice.
        {
            SpinLockGuard guard(m_rootsLock);
            for (GCRoot* root = m_roots; root; root = root->m_next) cancelPendingRootItem(root);
        }
        freeRootCopies();
        drainWithOverflowHandling();

        m_markEndTime = vmpiPerformanceCounter();
        if (m_verifyMarking) verifyMarking("the final scan", false);
        enterPhase(GCPhase::FinalScan);
        flushBarrierWork();
        markAllRoots(false, false);

        // Stack-like roots and the stack have no barriers: they are scanned here, last.
        // An overflow loses work found through them, so they are scanned again after one.
        uint64_t overflowsBefore;
        do {
            overflowsBefore = m_overflowCount;
            markAllRoots(false, true);
            if (scanStack) pushStackScan();
            drainWithOverflowHandling();
        } while (m_overflowCount != overflowsBefore);

        for (GCRoot* root = m_roots; root; root = root->m_next) root->m_pendingItem = nullptr;
        retireRootSnapshots();
        m_markStack.clear();
        m_barrierStack.clear();
        m_cards.releaseAll();
        m_zct.freeSpareBlocks();
    }
    m_policy.signal(GCPolicyManager::kEndFinalRootAndStackScan);
    m_policy.signal(GCPolicyManager::kStartFinalizeAndSweep);
    m_sweepEndEvent =
        cycleEnd ? GCPolicyManager::kEndFinalizeAndSweepCycleEnd : GCPolicyManager::kEndFinalizeAndSweep;
    sweep(sweepInSlices);
}

// Ends the cycle. Before-sweep callbacks run and may mark; then weak references to the
// dead are cleared and every allocator's finalize walk begins. That much is one pause:
// nothing the program can see may change meanwhile. The finalizers, the mark epoch's
// flip and the freeing of blocks with no survivor follow, in slices with the program
// running between them when `inSlices`: the phase stays Sweeping until the end, so what
// the program allocates in a block still to be finalized is born black, its frees never
// go to a quick list, and no marking starts. Blocks with some survivors are left to the
// lazy sweep.
void GC::sweep(bool inSlices) {
    if (m_heap->config().collectionStats) log("[mem] sweep-start\n");
    TelemetrySpan span(telemetry, ".gc.Sweep");
    flushAllQuickLists();
    m_sweepWorkRunning = true;
    enterPhase(GCPhase::Sweeping);
    m_zct.enterSweepMode();
    m_sweepPagesBefore = m_heap->usedPages();
    m_sweepLargePages = 0;
    {
        // Weak-reference reads mark while the callbacks run, also when one throws.
        struct BeforeSweepCallbacks {
            explicit BeforeSweepCallbacks(GC* gc) : gc(gc) {
                gc->m_presweepRunning = true;
                GCWeakRef::beforeSweepCallbacksBegin();
            }
            ~BeforeSweepCallbacks() {
                GCWeakRef::beforeSweepCallbacksEnd();
                gc->m_presweepRunning = false;
            }
            GC* gc;
        } running(this);
        forEachCallback([](GCCallback* callback) { callback->presweep(); });
    }
    // Before-sweep callbacks and weak-reference reads may have marked objects.
    drainWithOverflowHandling();
    if (m_verifyMarking && !m_destroying) verifyMarking("the sweep", true);

    processWeakRefs();
    for (GCAlloc* allocator : m_allocators) allocator->beginFinalize();
    m_sweepAllocator = 0;
    m_largeFinalized = false;
    m_sweepInSlices = inSlices && !m_destroying && m_sweepEndEvent != 0;
    if (!m_sweepInSlices) {
        doSweepWork(UINT64_MAX, UINT32_MAX);
        endSweep();
        return;
    }
    m_sweepWorkRunning = false;
    // Between slices the table reaps as it does outside a sweep.
    m_zct.leaveSweepMode();
    m_policy.signal(GCPolicyManager::kEndSweepSlice);
    // The program allocates about a 256th of the heap between slices, so a sweep that
    // takes a few dozen slices ends long before the next cycle's budget does.
    m_sweepSliceBudget =
        int32_t(std::clamp<uint64_t>(getBytesInUse() / kSweepSliceShare, kSweepSliceLeastBytes, INT32_MAX));
    m_allocatedWhileSweeping = 0;
    if (!m_greedy) m_policy.remainingMinorBudget = m_sweepSliceBudget;
}

// The sweep's work in order: every allocator's finalize walk, the large objects'
// finalize, then the frees of what died whole, once no finalizer is left to read it.
// The clock is read every few blocks.
bool GC::doSweepWork(uint64_t deadline, uint32_t blocks) {
    uint32_t sinceClock = 0;
    const auto goOn = [&](uint32_t done) {
        if (blocks <= done) return false;
        blocks -= done;
        sinceClock += done;
        if (sinceClock < kSweepBlocksBetweenClockReadings || deadline == UINT64_MAX) return true;
        sinceClock = 0;
        return vmpiPerformanceCounter() < deadline;
    };
    while (m_sweepAllocator < kAllocatorCount) {
        uint32_t step = std::min(blocks, kSweepBlocksBetweenClockReadings);
        const uint32_t asked = step;
        if (m_allocators[m_sweepAllocator]->finalizeBlocks(step)) ++m_sweepAllocator;
        if (!goOn(asked - step)) return false;
    }
    if (!m_largeFinalized) {
        m_largeAlloc->finalize();
        m_largeFinalized = true;
        if (!goOn(1)) return false;
    }
    while (GCBlock* block = m_emptyBlocks) {
        m_emptyBlocks = block->nextFree;
        block->nextFree = nullptr;
        static_cast<GCAlloc*>(block->allocator)->sweepAndFreeEmptyBlock(block);
        if (!goOn(1)) return !m_emptyBlocks && !m_deadLargeBlocks;
    }
    while (GCLargeBlock* block = m_deadLargeBlocks) {
        m_deadLargeBlocks = block->next;
        if (m_memorySampler) m_memorySampler->recordDeallocation(block->object(), block->size);
        // A block of a region of its own is unmapped as it is freed: its size is read first.
        const size_t pages = block->pages();
        m_sweepLargePages += pages;
        freeBlock(block, pages);
        if (!goOn(uint32_t(std::min<size_t>(pages, kSweepBlocksBetweenClockReadings))))
            return !m_deadLargeBlocks;
    }
    return true;
}

// A slice of a sweep under way, run when the program has allocated the bytes it may
// between slices; the slice that finishes the work ends the sweep. `toTheEnd` runs the
// whole rest at once, for a whole collection or the collector's end.
void GC::finishSweep() {
    if (betweenSweepSlices() && !m_collecting) sweepSlice(true);
}

void GC::sweepSlice(bool toTheEnd) {
    TelemetrySpan span(telemetry, ".gc.Sweep");
    if (!m_greedy) m_allocatedWhileSweeping += int64_t(m_sweepSliceBudget) - m_policy.remainingMinorBudget;
    m_policy.signal(GCPolicyManager::kStartSweepSlice);
    // The walks find every free item on its block's list, and a block with none in use
    // is given back only with none of its items held by an allocator.
    flushAllQuickLists();
    m_sweepWorkRunning = true;
    m_zct.enterSweepMode();
    const bool bounded = !toTheEnd;
    const uint64_t deadline = bounded && !m_greedy
                                  ? vmpiPerformanceCounter() + uint64_t(m_policy.sweepSliceMilliseconds()) *
                                                                   vmpiPerformanceFrequency() / 1000
                                  : UINT64_MAX;
    if (doSweepWork(deadline, bounded && m_greedy ? kGreedySweepBlocks : UINT32_MAX)) {
        endSweep();
        return;
    }
    m_sweepWorkRunning = false;
    m_zct.leaveSweepMode();
    m_policy.signal(GCPolicyManager::kEndSweepSlice);
    if (!m_greedy) m_policy.remainingMinorBudget = m_sweepSliceBudget;
}

// The epoch flips, so that every block is finalized again by the next cycle; the
// collector is idle again, the after-sweep callbacks run and the policy sets the next
// cycle's budgets, charged with what the program allocated between the sweep's slices.
void GC::endSweep() {
    m_epochBit ^= 1;
    for (GCAlloc* allocator : m_allocators) allocator->sweepEnded();
    if (m_heap->config().eagerSweep) finishLazySweep();
    m_heap->decommitAfterSweep();

    enterPhase(GCPhase::Idle);
    const bool sliced = m_sweepInSlices;
    m_sweepInSlices = m_sweepWorkRunning = false;
    m_zct.leaveSweepMode();
    // Counted once the sweep has ended: a count that moved says every finalizer has run.
    ++m_sweeps;
    forEachCallback([](GCCallback* callback) { callback->postsweep(); });
    const uint64_t pagesAfter = m_heap->usedPages();
    const uint64_t reclaimedPages =
        (m_sweepPagesBefore > pagesAfter ? m_sweepPagesBefore - pagesAfter : 0) + m_sweepLargePages;
    if (m_heap->config().collectionStats) {
        log("[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %.2f millis (%.4f s)\n", int(m_sweeps),
            int(reclaimedPages), int(reclaimedPages * kPageSize / 1024), millisecondsSince(m_markEndTime),
            millisecondsSince(m_creationTime) / 1000.0);
    }
    if (const uint32_t event = std::exchange(m_sweepEndEvent, 0)) {
        m_policy.signal(GCPolicyManager::Event(event));
        if (sliced && !m_greedy)
            m_policy.remainingMinorBudget = int32_t(std::max<int64_t>(
                INT32_MIN, int64_t(m_policy.remainingMinorBudget) - m_allocatedWhileSweeping));
    }
}

bool GC::diedInThisSweep(const void* object) {
    GCBlockHeader* header = headerOfPage(object);
    if (isBlack(header->stateOf(object))) return false;
    if (isLargeBlock(header)) return !m_largeFinalized;
    const auto* block = static_cast<const GCBlock*>(header);
    return block->epochBit != m_epochBit || (block->flags & (GCBlock::kNeedsSweep | GCBlock::kAwaitsFree));
}

// An abort cuts a sweep short: what was found dead whole is freed, and every block the
// walks did not reach takes the epoch of those they did, so that after the flip the next
// cycle finalizes them all; what died there is finalized then.
void GC::abandonSweep() {
    flushAllQuickLists();
    for (GCAlloc* allocator : m_allocators) {
        for (GCBlock* block = allocator->m_finalizeNext; block; block = block->next)
            block->epochBit = uint8_t(m_epochBit);
        allocator->m_finalizeNext = allocator->m_finalizeBack = nullptr;
        allocator->sweepEnded();
    }
    m_sweepAllocator = kAllocatorCount;
    m_largeFinalized = true;
    doSweepWork(UINT64_MAX, UINT32_MAX);
    m_epochBit ^= 1;
    m_sweepInSlices = m_sweepWorkRunning = false;
    m_sweepEndEvent = 0;
}

void GC::clearAllMarks() {
    for (GCAlloc* allocator : m_allocators) allocator->clearMarks();
    m_largeAlloc->clearMarks();
}

// After an out-of-memory abort the cycle cannot go on: queued work and every mark are
// dropped and the collector is idle, so the next cycle starts from white. The abort
// comes here before it unwinds: the collecting scopes it unwinds then lower the
// collecting flag.
void GC::abortCollection() {
    m_policy.clearCurrentEvent();
    m_zct.abortReset();
    m_tracedChildren = PrefetchQueue();
    m_deferTracedChildren = false;
    if (m_phase != GCPhase::Idle) {
        if (sweepUnderWay()) abandonSweep();
        dropMarking();
    }
}

// Queued work and every mark are dropped: the collector is idle, and the next cycle
// starts from white.
void GC::dropMarking() {
    for (GCRoot* root = m_roots; root; root = root->m_next) root->m_pendingItem = nullptr;
    m_markStack.clear();
    freeRootCopies();
    retireRootSnapshots();
    m_barrierStack.clear();
    m_cards.releaseAll();
    clearAllMarks();
    m_markStackOverflow = false;
    m_stacksMarkedAtStart = false;
    m_phase = GCPhase::Idle;
}

// ---------------------------------------------------------------------------------
// Root snapshots

// A large conservative root is read in the slices, and the program goes on writing it
// without a barrier, so the final scan must take every word written since. A snapshot
// holds each word of the root as marking last took it: the final scan compares the
// root with it and takes only the words that differ, and passes over the root in the
// slices near the cycle's end (when a slice finds no other work) keep the snapshot
// close to the root, so that the words left for the pause are those written since the
// last pass.
//
// A word equal to its snapshot may still lead where the final scan must look:
// - a word marking rejected (it named no object, or a free one) may name an object
//   made since: such a word is recorded as a value it does not hold, so every pass and
//   the final scan take it again;
// - the object a taken word named may have been freed explicitly since, and a new
//   object made in its memory: such frees are remembered by page (noteMarkedObjectFreed)
//   and a word naming such a page is taken again;
// - a word outside the page map's range when taken may name a page added since: a
//   word near the range is recorded as a value it does not hold too, and a range grown
//   past that nearness makes the snapshot useless, as does a mark-stack overflow, which
//   may have left a taken word's object white.
// The final scan then reads such a root whole, as it reads a root without a snapshot,
// and so it does the part of a root the slices have not read yet.
struct GCRootSnapshot {
    const void* start;  // the range of the root it was made for
    size_t size;
    uintptr_t firstWord;  // the first aligned word of the range
    size_t words;
    // Around the page map's range when last reset: a word outside the range but inside
    // this window when taken may name a page added since, and is taken at every pass.
    uintptr_t windowStart;
    uintptr_t windowEnd;
    uint64_t overflowCount;
    size_t filled;  // the words [0, filled) have been taken since the last reset
    // Marking uses it; between cycles it waits for the next one, so that its memory is
    // neither given back in the final scan's pause nor faulted in again by the slices.
    bool active;
    uintptr_t taken[1];
};

namespace {

// Roots of at least this size keep a snapshot while marking.
constexpr size_t kSnapshotRootBytes = kPageOrderedRootBytes;
constexpr size_t kChunkWords = kScanChunk / 8;
// The page map's range may grow this far either way while a snapshot holds; no page
// lies below the second.
constexpr uintptr_t kSnapshotWindowBytes = uintptr_t(1) << 32;
constexpr uintptr_t kLowestPageAddress = 1 << 16;

size_t freedPageBit(uintptr_t value) {
    return (value / kPageSize) & (kFreedPageBits - 1);
}

// The first word of [from, to) where the root differs from its snapshot, or `to`; four
// words at a time.
__attribute__((no_sanitize("address", "thread"))) size_t firstDifferentWord(const uintptr_t* root,
                                                                            const uintptr_t* taken,
                                                                            size_t from, size_t to) {
    for (; from + 4 <= to; from += 4) {
        if ((root[from] ^ taken[from]) | (root[from + 1] ^ taken[from + 1]) |
            (root[from + 2] ^ taken[from + 2]) | (root[from + 3] ^ taken[from + 3]))
            break;
    }
    while (from < to && root[from] == taken[from]) ++from;
    return from;
}

// The root's words equal to its snapshot's. The sanitizers' copies of the library
// compare would check the root's words, which may lie between two objects or be written
// by other threads meanwhile, as the scan allows (ScannedWord.h).
__attribute__((no_sanitize("address", "thread"))) bool sameWords(const uintptr_t* root,
                                                                 const uintptr_t* taken, size_t words) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return firstDifferentWord(root, taken, 0, words) == words;
#else
    return std::memcmp(root, taken, words * sizeof(uintptr_t)) == 0;
#endif
}

}  // namespace

// The root's snapshot for this cycle: the one of the last cycle when the range is the
// same, else a new one. Null when no memory can be had.
GCRootSnapshot* GC::activateRootSnapshot(GCRoot* root) {
    if (GCRootSnapshot* kept = root->m_snapshot) {
        if (kept->start == root->start() && kept->size == root->size()) {
            kept->active = true;
            resetRootSnapshot(kept, root);
            ++m_rootSnapshots;
            return kept;
        }
        dropRootSnapshot(root);
    }
    if (!m_freedPages) {
        m_freedPages = static_cast<uint64_t*>(
            systemAlloc(2 * kFreedPageWords * sizeof(uint64_t), kSystemAllocMayFail | kSystemAllocZero));
        if (!m_freedPages) return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(root->start());
    const uintptr_t firstWord = (start + 7) & ~uintptr_t(7);
    const size_t words = (start + root->size() - firstWord) / 8;
    auto* snapshot = static_cast<GCRootSnapshot*>(
        systemAlloc(offsetof(GCRootSnapshot, taken) + words * sizeof(uintptr_t), kSystemAllocMayFail));
    if (!snapshot) return nullptr;
    snapshot->start = root->start();
    snapshot->size = root->size();
    snapshot->firstWord = firstWord;
    snapshot->words = words;
    snapshot->active = true;
    resetRootSnapshot(snapshot, root);
    ++m_rootSnapshots;
    root->m_snapshot = snapshot;
    return snapshot;
}

// Every word counts as changed again, under the page map's range and overflow count of
// now: the words past `filled` are not compared, only taken.
void GC::resetRootSnapshot(GCRootSnapshot* snapshot, const GCRoot* /*root*/) {
    snapshot->filled = 0;
    const uintptr_t lowest = m_pageMap.lowest();
    const uintptr_t highestEnd = std::max(lowest, m_pageMap.highestEnd());
    snapshot->windowStart = lowest > kSnapshotWindowBytes + kLowestPageAddress ? lowest - kSnapshotWindowBytes
                                                                               : kLowestPageAddress;
    snapshot->windowEnd =
        highestEnd < UINTPTR_MAX - kSnapshotWindowBytes ? highestEnd + kSnapshotWindowBytes : UINTPTR_MAX;
    snapshot->overflowCount = m_overflowCount;
}

// The snapshot still tells which of the root's words need no taking.
bool GC::snapshotHolds(const GCRootSnapshot* snapshot, const GCRoot* root) const {
    return snapshot->start == root->start() && snapshot->size == root->size() &&
           m_pageMap.lowest() >= snapshot->windowStart && m_pageMap.highestEnd() <= snapshot->windowEnd &&
           snapshot->overflowCount == m_overflowCount;
}

bool GC::snapshotCovers(const GCRootSnapshot* snapshot, const void* address, size_t size) const {
    const auto at = reinterpret_cast<uintptr_t>(address);
    const auto start = reinterpret_cast<uintptr_t>(snapshot->start);
    return at >= start && at + size <= start + snapshot->size;
}

void GC::dropRootSnapshot(GCRoot* root) {
    if (GCRootSnapshot* snapshot = root->m_snapshot) {
        root->m_snapshot = nullptr;
        if (snapshot->active) --m_rootSnapshots;
        systemFree(snapshot);
    }
}

// The cycle's marking is over: the snapshots wait for the next one.
void GC::retireRootSnapshots() {
    if (!m_rootSnapshots) return;
    for (GCRoot* root = m_roots; root; root = root->m_next) {
        if (GCRootSnapshot* snapshot = root->m_snapshot; snapshot && snapshot->active) {
            snapshot->active = false;
            --m_rootSnapshots;
        }
    }
}

void GC::noteMarkedObjectFreed(const void* object) {
    if (!m_rootSnapshots || !m_freedPages) return;
    const size_t bit = freedPageBit(reinterpret_cast<uintptr_t>(object));
    m_freedPages[m_currentFreedGeneration * kFreedPageWords + bit / 64] |= uint64_t(1) << (bit % 64);
    ++m_freedInGeneration[m_currentFreedGeneration];
}

// A marked object was freed on the page the word names, since the pass before the
// current one began.
bool GC::freedSinceTaken(uintptr_t value) const {
    const size_t bit = freedPageBit(value);
    return ((m_freedPages[bit / 64] | m_freedPages[kFreedPageWords + bit / 64]) >> (bit % 64)) & 1;
}

// Takes the words [first, first + count) of the root that differ from its snapshot, or
// that may lead to a new object although equal, and records what was taken: the word,
// or, for a word in the page map's range that names no object, a value it does not
// hold. The words of a chunk are compared first, then the pages of those taken are
// asked for, then their state bytes, so that the fetches overlap.
void GC::takeChangedWords(GCRootSnapshot* snapshot, size_t first, size_t count) {
    const uintptr_t lowest = m_pageMap.lowest();
    const uintptr_t span = m_pageMap.highestEnd() - lowest;
    // A word equal to its snapshot is looked at when a marked object was freed since the
    // pass before this one began.
    const bool freed = m_freedPages && (m_freedInGeneration[0] | m_freedInGeneration[1]);
    m_pointersVisited += count;
    const uintptr_t* root = reinterpret_cast<const uintptr_t*>(snapshot->firstWord) + first;
    uintptr_t* taken = snapshot->taken + first;
    uint32_t changed[kChunkWords];
    uintptr_t values[kChunkWords];
    void* targets[kChunkWords];
    // The words up to `filled` hold what was taken; the others are taken whatever they hold.
    const size_t compared = snapshot->filled > first ? std::min(count, snapshot->filled - first) : 0;
    for (size_t done = 0; done < count; done += kChunkWords) {
        const size_t words = std::min(kChunkWords, count - done);
        const size_t comparedHere = compared > done ? std::min(words, compared - done) : 0;
        if (!freed && comparedHere == words && sameWords(root + done, taken + done, words)) continue;
        uint32_t changes = 0;
        const size_t comparedEnd = done + comparedHere;
        for (size_t i = done; i < done + words; ++i) {
            if (!freed && i < comparedEnd) {
                i = firstDifferentWord(root, taken, i, comparedEnd);
                if (i == comparedEnd && i == done + words) break;
            }
            const uintptr_t value = scannedWord(reinterpret_cast<uintptr_t>(root + i));
            const bool inRange = value - lowest < span;
            if (i < done + comparedHere && value == taken[i] && !(freed && inRange && freedSinceTaken(value)))
                continue;
            if (!inRange) {
                taken[i] = value - snapshot->windowStart < snapshot->windowEnd - snapshot->windowStart
                               ? ~value
                               : value;
                continue;
            }
            taken[i] = value;
            __builtin_prefetch(reinterpret_cast<const void*>(pageStartOf(value)));
            changed[changes] = uint32_t(i);
            values[changes++] = value;
        }
        uint32_t found = 0;
        for (uint32_t j = 0; j < changes; ++j) {
            PageKind kind;
            void* target = conservativeTargetInRange(values[j], false, kind);
            if (!target) {
                taken[changed[j]] = ~values[j];
                continue;
            }
            __builtin_prefetch(&stateOf(target));
            targets[found] = target;
            changed[found++] = changed[j];
        }
        uint32_t white = 0;
        for (uint32_t k = 0; k < found; ++k) {
            GCBlockHeader* header = headerOfPage(targets[k]);
            const uint8_t state = header->stateOf(targets[k]);
            // A free item may be handed out before the final scan.
            if (isFreeItem(state)) {
                taken[changed[k]] = ~taken[changed[k]];
                continue;
            }
            if (!isWhite(state)) continue;
            if (header->containsPointers) {
                const auto object = reinterpret_cast<uintptr_t>(targets[k]);
                const uintptr_t end = object + std::min<size_t>(header->size, kPrefetchedObjectBytes);
                for (uintptr_t line = object; line < end; line = (line | 63) + 1)
                    __builtin_prefetch(reinterpret_cast<const void*>(line));
            }
            targets[white++] = targets[k];
        }
        for (uint32_t k = 0; k < white; ++k) markConservative(targets[k]);
    }
    if (first <= snapshot->filled) snapshot->filled = std::max(snapshot->filled, first + count);
}

// A pass over every snapshot root, its first chunk now and the rest queued. The freed
// pages of the pass before the last one are forgotten: every word has been compared
// since they were freed. False when no root has a snapshot.
bool GC::startRootSnapshotPass() {
    if (!m_rootSnapshots) return false;
    m_currentFreedGeneration ^= 1;
    std::memset(m_freedPages + m_currentFreedGeneration * kFreedPageWords, 0,
                kFreedPageWords * sizeof(uint64_t));
    m_freedInGeneration[m_currentFreedGeneration] = 0;
    SpinLockGuard guard(m_rootsLock);
    for (GCRoot* root = m_roots; root; root = root->m_next) {
        GCRootSnapshot* snapshot = root->m_snapshot;
        if (!snapshot || !snapshot->active) continue;
        cancelPendingRootItem(root);
        if (!snapshotHolds(snapshot, root)) resetRootSnapshot(snapshot, root);
        scanRange(root->start(), root->size(), kRootRange, root, false);
    }
    return true;
}

// ---------------------------------------------------------------------------------
// Roots

// Marks the exactly traced roots and the conservative roots of one kind: the stack-like
// ones (only in the final scan) or the others. With `drain` the mark stack is emptied
// after each root, as the overflow recovery needs.
void GC::markAllRoots(bool drain, bool stackLike) {
    if (!stackLike) traceObjectPointer(m_emptyWeakRef);
    SpinLockGuard guard(m_rootsLock);
    CollectingScope collecting(this, CollectingScope::kOutermost);
    for (GCRoot* root = m_roots; root; root = root->m_next) {
        if (root->isExactlyTraced()) {
            for (size_t cursor = 0; root->gcTrace(this, cursor); ++cursor) {
            }
        } else if (root->isStackLike() == stackLike && root->start()) {
            scanRoot(root);
        }
        if (drain) drainMarkStack();
    }
}

// A root's range is scanned in chunks; a rest still queued from an earlier scan is
// cancelled first, so a range is never on the mark stack twice.
void GC::scanRoot(GCRoot* root) {
    cancelPendingRootItem(root);
    if (GCRootSnapshot* snapshot = root->m_snapshot; snapshot && snapshot->active) {
        const bool holds = snapshotHolds(snapshot, root);
        if (m_phase == GCPhase::FinalScan) {
            if (holds) {
                // A first reading the slices did not finish is ended in page order.
                const size_t filled = snapshot->filled;
                takeChangedWords(snapshot, 0, filled);
                if (filled < snapshot->words && !scanRootInPageOrder(root, filled))
                    takeChangedWords(snapshot, filled, snapshot->words - filled);
                return;
            }
        } else {
            if (!holds) resetRootSnapshot(snapshot, root);
            scanRange(root->start(), root->size(), kRootRange, root, false);
            return;
        }
    } else if (m_copyingRootsInPageOrder && root->size() >= kSnapshotRootBytes &&
               activateRootSnapshot(root) && root->size() > kPageOrderedCopyMostBytes) {
        // A root too large to copy now is read in the slices from the start through its
        // snapshot; a smaller one is copied now, and the first pass over the snapshot
        // roots reads it.
        scanRange(root->start(), root->size(), kRootRange, root, false);
        return;
    }
    if (m_phase == GCPhase::FinalScan && root->size() >= kPageOrderedRootBytes && scanRootInPageOrder(root))
        return;
    if (m_copyingRootsInPageOrder && root->size() >= kPageOrderedRootBytes &&
        root->size() <= kPageOrderedCopyMostBytes) {
        size_t words = 0;
        if (const uintptr_t* copy = copyRootInPageOrder(root, words)) {
            if (words) scanRange(copy, words * sizeof(uintptr_t), kRootRange, root, false);
            return;
        }
    }
    scanRange(root->start(), root->size(), kRootRange, root, false);
}

// The start of marking reads a root of up to kPageOrderedCopyMostBytes into a copy of
// its words that lie in the page map's range, in page order (as scanRootInPageOrder
// orders them), and the slices read the copy as they would the root. Reading the root
// then is not needed for a complete mark (the final scan reads every root again), only
// for most of the marking to happen in the slices, so a word that changed between the
// counting and the placing and finds its bucket full is left out, and a place it left
// empty holds zero. The copy lives until the final scan begins (or marking is dropped),
// its rest on the mark stack remembered by the root as a rest of the root is. Null when
// no buffer can be had.
const uintptr_t* GC::copyRootInPageOrder(GCRoot* root, size_t& copied) {
    const PageBuckets buckets(m_pageMap);
    if (!buckets.count) return nullptr;
    auto* starts = static_cast<uint32_t*>(
        systemAlloc(2 * (buckets.count + 1) * sizeof(uint32_t), kSystemAllocMayFail | kSystemAllocZero));
    if (!starts) return nullptr;
    uint32_t* const places = starts + buckets.count + 1;

    const uintptr_t at = (reinterpret_cast<uintptr_t>(root->start()) + 7) & ~uintptr_t(7);
    const uintptr_t end = reinterpret_cast<uintptr_t>(root->start()) + root->size();
    const size_t inRange = buckets.countInto(at, end, starts);
    // The copy follows a link to the previous copy.
    auto* buffer = static_cast<uintptr_t*>(
        systemAlloc((inRange + 1) * sizeof(uintptr_t), kSystemAllocMayFail | kSystemAllocZero));
    if (!buffer) {
        systemFree(starts);
        return nullptr;
    }
    uintptr_t* const copy = buffer + 1;
    std::copy(starts, starts + buckets.count, places);
    for (uintptr_t word = at; word + 8 <= end; word += 8) {
        const uintptr_t value = scannedWord(word);
        const uintptr_t offset = value - buckets.lowest;
        if (offset >= buckets.span) continue;
        const size_t bucket = offset >> buckets.shift;
        if (places[bucket] < starts[bucket + 1]) copy[places[bucket]++] = value;
    }
    systemFree(starts);
    buffer[0] = reinterpret_cast<uintptr_t>(m_rootCopies);
    m_rootCopies = buffer;
    copied = inRange;
    return copy;
}

// No mark-stack item reads a copy any more (every root's rest is cancelled or done).
void GC::freeRootCopies() {
    while (uintptr_t* copy = m_rootCopies) {
        m_rootCopies = reinterpret_cast<uintptr_t*>(copy[0]);
        systemFree(copy);
    }
}

// The final scan reads a large root whole, and its words, read in the root's order,
// name pages all over the heap: the processor walks its page tables for nearly every
// word. So the root's words are first put in buckets of neighbouring pages, a counting
// sort on their offsets in the page map's range (a root of a few words per heap page
// then costs about one walk per page, not per word), and taken to their objects bucket
// by bucket. The root is read twice, to count and to place; a word that changed in
// between and finds its bucket full is taken at once. The root goes in pieces of at
// most kPageOrderedPieceWords words, through a buffer of the collector's; false, with
// nothing read, when that buffer cannot be had.
bool GC::scanRootInPageOrder(GCRoot* root, size_t firstWord) {
    const PageBuckets buckets(m_pageMap);
    if (!buckets.count) return false;

    uintptr_t at = ((reinterpret_cast<uintptr_t>(root->start()) + 7) & ~uintptr_t(7)) + firstWord * 8;
    const uintptr_t end = reinterpret_cast<uintptr_t>(root->start()) + root->size();
    const size_t words = end > at ? (end - at) / 8 : 0;
    if (!words) return true;
    const size_t pieceWords = std::min(words, kPageOrderedPieceWords);
    auto* buffer = static_cast<uintptr_t*>(systemAlloc(
        pieceWords * sizeof(uintptr_t) + 2 * (buckets.count + 1) * sizeof(uint32_t), kSystemAllocMayFail));
    if (!buffer) return false;
    auto* starts = reinterpret_cast<uint32_t*>(buffer + pieceWords);
    uint32_t* const places = starts + buckets.count + 1;
    m_pointersVisited += words;

    for (size_t piece = 0; piece < words; piece += pieceWords) {
        const uintptr_t pieceStart = at + piece * 8;
        const uintptr_t pieceEnd = pieceStart + std::min(pieceWords, words - piece) * 8;
        std::fill(starts, starts + buckets.count + 1, 0);
        buckets.countInto(pieceStart, pieceEnd, starts);
        std::copy(starts, starts + buckets.count, places);
        markWordsThroughQueues(false, [&](auto&& take) {
            for (uintptr_t word = pieceStart; word < pieceEnd; word += 8) {
                const uintptr_t value = scannedWord(word);
                const uintptr_t offset = value - buckets.lowest;
                if (offset >= buckets.span) continue;
                const size_t bucket = offset >> buckets.shift;
                if (places[bucket] < starts[bucket + 1])
                    buffer[places[bucket]++] = value;
                else
                    take(value);
            }
            for (size_t bucket = 0; bucket < buckets.count; ++bucket)
                for (uint32_t index = starts[bucket]; index < places[bucket]; ++index) take(buffer[index]);
        });
    }
    systemFree(buffer);
    return true;
}

// Overwrites the root's queued range group with dead items: the stack keeps its shape
// and the group is skipped when popped.
void GC::cancelPendingRootItem(GCRoot* root) {
    if (uintptr_t* group = root->m_pendingItem) {
        for (int i = 0; i < 4; ++i) group[i] = m_markStack.deadItem();
        root->m_pendingItem = nullptr;
    }
}

// Scans the thread's stack from a frame that holds the callee-saved registers, spilled
// by the platform call, and drains the mark stack before that frame returns.
void GC::pushStackScan() {
    vmpiCallWithSavedRegisters(
        [](void* stackTop, void* argument, void* /*registers*/) {
            auto* gc = static_cast<GC*>(argument);
            const uintptr_t top = reinterpret_cast<uintptr_t>(stackTop);
            if (!gc->m_lowestStackPointer || top < gc->m_lowestStackPointer) gc->m_lowestStackPointer = top;
            // Drained while this frame, with the spilled registers, is still live.
            gc->scanRange(stackTop, vmpiStackBase() - top, kStackRange, stackTop, true);
            gc->drainWithOverflowHandling();
        },
        this);
}

// What the thread's stack names turns grey, to be traced in the slices that follow.
void GC::greyStackReferents() {
    vmpiCallWithSavedRegisters(
        [](void* stackTop, void* argument, void* /*registers*/) {
            auto* gc = static_cast<GC*>(argument);
            char* const top = static_cast<char*>(stackTop);
            const size_t size = vmpiStackBase() - reinterpret_cast<uintptr_t>(top);
            // In chunks that scanRange takes whole: no rest of this frame's stack is queued.
            CollectingScope collecting(gc, CollectingScope::kOutermost);
            for (size_t offset = 0; offset < size; offset += kScanChunk)
                gc->scanRange(top + offset, std::min(kScanChunk, size - offset), kStackRange, top, true);
        },
        this);
}

// ---------------------------------------------------------------------------------
// Tracing

void GC::drainMarkStack() {
    while (!m_markStack.isEmpty()) markItems(UINT32_MAX);
}

// Pops and handles up to `count` items, fewer when the stack runs dry. A popped object
// waits in a short queue while its memory is fetched, and is traced a few pops later;
// groups are handled at once, since their words lie on the stack below the kind word.
// With the stack dry, the oldest queued object is traced and the stack looked at again.
// The objects the traced items name wait likewise (m_tracedChildren) and are marked
// before the stack is found dry. Both queues are empty on return, so nothing popped or
// named outlives the call. No item is popped once the handled ones have looked at
// `mostPointers` pointers.
void GC::markItems(uint32_t count, uint64_t mostPointers) {
    PrefetchQueue queue;
    uint64_t handled = 0;
    const uint64_t visitedBefore = m_pointersVisited;
    const bool deferredBefore = m_deferTracedChildren;
    m_deferTracedChildren = true;
    while (handled + queue.count() < count && m_pointersVisited - visitedBefore < mostPointers) {
        if (m_markStack.isEmpty()) {
            if (!queue.isEmpty()) {
                ++handled;
                processItem(queue.takeOldest());
            } else if (!m_tracedChildren.isEmpty()) {
                markDeferredChildren();
            } else {
                break;
            }
            continue;
        }
        const uintptr_t item = m_markStack.pop();
        if ((item & 3) != 0 || !item) {
            ++handled;
            processItem(item);
            continue;
        }
        __builtin_prefetch(reinterpret_cast<const void*>(item));
        uintptr_t oldest;
        if (queue.add(item, oldest)) {
            ++handled;
            processItem(oldest);
        }
    }
    while (!queue.isEmpty()) processItem(queue.takeOldest());
    markDeferredChildren();
    m_deferTracedChildren = deferredBefore;
}

void GC::markDeferredChildren() {
    while (!m_tracedChildren.isEmpty())
        markTracedChild(reinterpret_cast<const void*>(m_tracedChildren.takeOldest()));
}

// One popped item: an untagged word is a grey object to trace, or the black filler of a
// cancelled group; a group's kind word says what the words below it describe.
void GC::processItem(uintptr_t item) {
    if ((item & 3) == 0) {
        if (!item) return;
        void* object = reinterpret_cast<void*>(item);
        const uint8_t state = stateOf(object);
#ifdef ZUNDER_ASSERT_HEAVY
        assert(findObjectStart(object, false) == object &&
               "work names the start of one of its collector's objects");
#endif
        assert((isGrey(state) || item == m_markStack.deadItem()) && "every object on the mark stack is grey");
        if (isBlack(state) || isFreeItem(state)) return;
        markItem(object);
        return;
    }
    switch (untagCount(item)) {
        case kContinueExact: {
            void* object = reinterpret_cast<void*>(untagWord(m_markStack.pop()));
            const size_t cursor = untagCount(m_markStack.pop());
            if (isDestroyed(object)) break;
            const uintptr_t next[3] = {tagCount(cursor + 1), tagWord(reinterpret_cast<uintptr_t>(object)),
                                       kindWord(kContinueExact)};
            uintptr_t* pushed = m_markStack.push(next, 3);
            if (!pushed) noteOverflow();
            if (!reinterpret_cast<GCTraceableObject*>(object)->gcTrace(this, cursor) && pushed) {
                for (int i = 0; i < 3; ++i) pushed[i] = m_markStack.deadItem();
            }
            break;
        }
        case kStackRange:
        case kLargeObjectRange:
        case kRootRange: {
            const ItemKind kind = ItemKind(untagCount(item));
            const uintptr_t address = untagWord(m_markStack.pop());
            const size_t size = untagCount(m_markStack.pop());
            const uintptr_t origin = untagWord(m_markStack.pop());
            if (kind == kRootRange) reinterpret_cast<GCRoot*>(origin)->m_pendingItem = nullptr;
            scanRange(reinterpret_cast<void*>(address), size, kind, reinterpret_cast<void*>(origin),
                      kind == kStackRange);
            break;
        }
        case kLargeObjectEnd: {
            void* object = reinterpret_cast<void*>(untagWord(m_markStack.pop()));
            static_cast<GCLargeBlock*>(headerOfPage(object))->markFlags &=
                uint8_t(~GCLargeBlock::kBeingScanned);
            break;
        }
        default:
            break;
    }
}

// Blackens the object and traces it: word by word when it is conservative, through
// gcTrace when exact. A large exact object that traces in parts keeps its cursor on the
// mark stack, above an end item that clears its being-scanned flag.
void GC::markItem(void* object) {
    GCBlockHeader* header = headerOfPage(object);
    uint8_t& state = header->stateOf(object);
    GCLargeBlock* cardsPending = nullptr;
    if (isLargeBlock(header)) {
        auto* block = static_cast<GCLargeBlock*>(header);
        if (block->markFlags & GCLargeBlock::kCardsPending) {
            block->markFlags &= uint8_t(~GCLargeBlock::kCardsPending);
            if (isGrey(state))
                cardsPending = block;
            else
                m_cards.clear(block);
        }
    }
    state = withColour(state, kGCMark);
    if (!(state & kGCExact)) {
        m_policy.countConservative(header->size);
        if (header->size <= kDirectScanBytes) {
            m_pointersVisited += header->size / 8;
            scanWordsDirectly(reinterpret_cast<uintptr_t>(object),
                              reinterpret_cast<uintptr_t>(object) + header->size, false,
                              isLargeBlock(header) ? 0 : pageStartOf(reinterpret_cast<uintptr_t>(object)));
            return;
        }
        scanRange(object, header->size, kLargeObjectRange, object, false);
        return;
    }
    // An object whose constructor has not started yet (the allocation made while its
    // constructor's arguments are evaluated) is still all zero: there is nothing to trace,
    // and the stores its constructor makes go through barriers.
    if (isDestroyed(object)) {
        if (cardsPending) m_cards.clear(cardsPending);
        m_policy.countExact(header->size);
        return;
    }
    auto* traceable = static_cast<GCTraceableObject*>(object);
    if (cardsPending && traceDirtyCards(cardsPending, traceable)) return;
    m_policy.countExact(header->size);
    if (!traceable->gcTrace(this, 0)) return;
    if (!isLargeBlock(header)) {
        for (size_t cursor = 1; traceable->gcTrace(this, cursor); ++cursor) {
        }
        return;
    }
    auto* block = static_cast<GCLargeBlock*>(header);
    const uintptr_t end[2] = {tagWord(reinterpret_cast<uintptr_t>(object)), kindWord(kLargeObjectEnd)};
    const uintptr_t next[3] = {tagCount(1), tagWord(reinterpret_cast<uintptr_t>(object)),
                               kindWord(kContinueExact)};
    if (!m_markStack.push(end, 2)) {
        noteOverflow();
        return;
    }
    block->markFlags |= GCLargeBlock::kBeingScanned;
    if (!m_markStack.push(next, 3)) noteOverflow();
}

// A large object grey through barriers since it was last traced is traced again on its
// dirty cards only: every other slot still holds what that trace saw, since any store
// the barriers could not place made it be traced whole. False, with the cards taken,
// when its tracer cannot trace by bytes; it is then traced whole.
bool GC::traceDirtyCards(GCLargeBlock* block, GCTraceableObject* object) {
    bool traced = true;
    size_t bytes = 0;
    m_cards.takeDirtyRuns(block, [&](size_t begin, size_t end) {
        if (traced) traced = object->gcTraceBytes(this, begin, end);
        bytes += end - begin;
    });
    if (traced) m_policy.countExact(bytes);
    return traced;
}

// Reads every word of the range, the sanitizer's red zones between stack locals included.
void GC::scanRange(const void* address, size_t size, uintptr_t kind, const void* origin, bool interior) {
    // A range that starts between words is cut where a word starts, so that no word
    // straddles two parts and is read by neither.
    const size_t chunk = kScanChunk - (reinterpret_cast<uintptr_t>(address) & 7);
    if (size > chunk) {
        if (kind == kLargeObjectRange) {
            auto* block = static_cast<GCLargeBlock*>(headerOfPage(origin));
            if (!(block->markFlags & GCLargeBlock::kBeingScanned)) {
                const uintptr_t end[2] = {tagWord(reinterpret_cast<uintptr_t>(origin)),
                                          kindWord(kLargeObjectEnd)};
                if (m_markStack.push(end, 2))
                    block->markFlags |= GCLargeBlock::kBeingScanned;
                else
                    noteOverflow();
            }
        }
        const uintptr_t rest[4] = {tagWord(reinterpret_cast<uintptr_t>(origin)), tagCount(size - chunk),
                                   tagWord(reinterpret_cast<uintptr_t>(address) + chunk),
                                   kindWord(ItemKind(kind))};
        uintptr_t* pushed = m_markStack.push(rest, 4);
        if (!pushed)
            noteOverflow();
        else if (kind == kRootRange)
            static_cast<GCRoot*>(const_cast<void*>(origin))->m_pendingItem = pushed;
        size = chunk;
    }
    uintptr_t at = (reinterpret_cast<uintptr_t>(address) + 7) & ~uintptr_t(7);
    const uintptr_t end = reinterpret_cast<uintptr_t>(address) + size;
    if (kind == kRootRange) {
        GCRootSnapshot* snapshot = static_cast<const GCRoot*>(origin)->m_snapshot;
        if (snapshot && snapshot->active && snapshotCovers(snapshot, address, size)) {
            takeChangedWords(snapshot, (at - snapshot->firstWord) / 8, end > at ? (end - at) / 8 : 0);
            return;
        }
    }
    m_pointersVisited += size / 8;
    // A few words gain nothing from the queues below, whose filling and draining would
    // cost more than the fetches they overlap: each word is taken to its object at once.
    if (size <= kDirectScanBytes) {
        scanWordsDirectly(at, end, interior);
        return;
    }
    markWordsThroughQueues(interior, [&](auto&& take) {
        for (; at + 8 <= end; at += 8) take(scannedWord(at));
    });
}

// The words `forEachWord` hands to the function it is given, each taken to its object.
// Words outside the page map's range are dropped with one compare; that is the only
// range test a word takes. The others pass three prefetch queues, each waiting for a
// fetch the next step reads: the page header, then the object's state byte (a bits
// array of its own for many size classes), then, only for a white object, the object
// itself. Most words of a root read again name black objects, whose memory is never
// asked for.
template <class ForEachWord>
void GC::markWordsThroughQueues(bool interior, ForEachWord&& forEachWord) {
    const uintptr_t lowest = m_pageMap.lowest();
    const uintptr_t span = m_pageMap.highestEnd() - lowest;
    PrefetchQueue headers;
    PrefetchQueue states;
    PrefetchQueue objects;
    auto markObject = [&](uintptr_t object) { markConservative(reinterpret_cast<void*>(object)); };
    auto takeState = [&](uintptr_t object) {
        const GCBlockHeader* header = headerOfPage(reinterpret_cast<const void*>(object));
        if (!isWhite(header->bits[(object & (kPageSize - 1)) >> header->bitsShift])) return;
        // Only an object with pointers is read, and a small one is read whole at once.
        if (header->containsPointers) {
            const uintptr_t end = object + std::min<size_t>(header->size, kPrefetchedObjectBytes);
            for (uintptr_t line = object; line < end; line = (line | 63) + 1)
                __builtin_prefetch(reinterpret_cast<const void*>(line));
        }
        uintptr_t oldest;
        if (objects.add(object, oldest)) markObject(oldest);
    };
    auto takeHeader = [&](uintptr_t value) {
        PageKind pageKind;
        void* target = conservativeTargetInRange(value, interior, pageKind);
        if (!target) return;
        __builtin_prefetch(&stateOf(target));
        uintptr_t oldest;
        if (states.add(reinterpret_cast<uintptr_t>(target), oldest)) takeState(oldest);
    };
    forEachWord([&](uintptr_t value) {
        if (value - lowest >= span) return;
        __builtin_prefetch(reinterpret_cast<const void*>(pageStartOf(value)));
        uintptr_t oldest;
        if (headers.add(value, oldest)) takeHeader(oldest);
    });
    while (!headers.isEmpty()) takeHeader(headers.takeOldest());
    while (!states.isEmpty()) takeState(states.takeOldest());
    while (!objects.isEmpty()) markObject(objects.takeOldest());
}

// The aligned words [at, end) of a small range, each taken to its object at once, in
// the order of the words. The object the last of them names is handled after the loop:
// when it is a small white object scanned word by word, no larger than such a range, it
// is marked and its words are read here in its turn, as the nested call of
// markConservative would, but without the call, its stack frame and its share of the
// recursion budget. A chain of such objects each naming the next through its last
// pointer (a list, the right-hand spine of a tree) is followed in one frame for up to
// kLinksFollowedInPlace links, so the work one item does stays bounded; the budget then
// runs out only along the other pointers, and far fewer objects wait on the mark stack.
//
// Words of one object often name objects of one page (a node and the child allocated
// after it): the last small-block page a word led to is kept, and a word on that page
// takes its item from the block at once, without the page map. Marking makes and frees
// no block, so a page's kind holds for the whole scan. A small object's scan starts
// knowing its own page (`knownPage`; 0 for a range outside small blocks), where the
// object allocated after it usually lies.
void GC::scanWordsDirectly(uintptr_t at, uintptr_t end, bool interior, uintptr_t knownPage) {
    const uintptr_t lowest = m_pageMap.lowest();
    const uintptr_t span = m_pageMap.highestEnd() - lowest;
    for (uint32_t links = 0;; ++links) {
        void* last = nullptr;
        for (; at + 8 <= end; at += 8) {
            const uintptr_t value = scannedWord(at);
            if (value - lowest >= span) continue;
            void* target;
            if (pageStartOf(value) == knownPage) {
                const uintptr_t aligned = value & ~kAtomTagMask;
                target = reinterpret_cast<const GCBlock*>(knownPage)->itemContaining(
                    reinterpret_cast<void*>(aligned));
                if (!target) continue;
                if (!namesObject(aligned, reinterpret_cast<uintptr_t>(target), interior)) continue;
            } else {
                PageKind pageKind;
                target = conservativeTargetInRange(value, interior, pageKind);
                if (pageKind == PageKind::kSmallBlock) knownPage = pageStartOf(value);
                if (!target) continue;
            }
            if (last) markConservative(last);
            last = target;
        }
        if (!last) return;
        GCBlockHeader* header = headerOfPage(last);
        uint8_t& state = header->stateOf(last);
        if (links == kLinksFollowedInPlace || !isWhite(state) || !header->containsPointers ||
            isLargeBlock(header) || (state & kGCExact) || header->size > kDirectScanBytes) {
            markConservative(last);
            return;
        }
        // What markItem does for a small conservative object.
        state = withColour(state, kGCMark);
        m_policy.countConservative(header->size);
        m_pointersVisited += header->size / 8;
        at = reinterpret_cast<uintptr_t>(last);
        end = at + header->size;
        interior = false;
        knownPage = pageStartOf(at);
    }
}

// The object a conservatively scanned word names, or null.
void* GC::conservativeTarget(uintptr_t value, bool interior, PageKind& kind) {
    if (!m_pageMap.inRange(reinterpret_cast<const void*>(value))) return nullptr;
    return conservativeTargetInRange(value, interior, kind);
}

// As conservativeTarget, for a word already known to lie in the page map's range. A small
// block's item comes from its page alone.
[[gnu::always_inline]] inline void* GC::conservativeTargetInRange(uintptr_t value, bool interior,
                                                                  PageKind& kind) {
    const void* address = reinterpret_cast<const void*>(value);
    kind = m_pageMap.kindOfInRange(address);
    if (kind == PageKind::kNone) return nullptr;
    // A tagged word (an atom) names its object whatever the object's size.
    const uintptr_t aligned = value & ~kAtomTagMask;
    void* object;
    if (kind == PageKind::kSmallBlock) {
        object = static_cast<const GCBlock*>(headerOfPage(address))
                     ->itemContaining(reinterpret_cast<void*>(aligned));
    } else {
        object = findObjectStart(reinterpret_cast<void*>(aligned), true);
    }
    if (!object) return nullptr;
    if (!namesObject(aligned, reinterpret_cast<uintptr_t>(object), interior)) return nullptr;
    return object;
}

// The object a conservatively scanned word names. When white it turns black if it holds
// no pointers, is traced at once when it is small and the recursion allows, and turns
// grey otherwise.
[[gnu::always_inline]] inline void GC::markConservative(void* object) {
    GCBlockHeader* header = headerOfPage(object);
    uint8_t& state = header->stateOf(object);
    if (!isWhite(state)) return;  // free, black or grey
    if (!header->containsPointers) {
        state |= kGCMark;
        m_policy.countLeaf(header->size);
        return;
    }
    if (!isLargeBlock(header) && m_markRecursion > 0) {
        --m_markRecursion;
        // A small object scanned word by word is scanned here, as markItem would.
        if (!(state & kGCExact) && header->size <= kDirectScanBytes) {
            state = withColour(state, kGCMark);
            m_policy.countConservative(header->size);
            m_pointersVisited += header->size / 8;
            const auto start = reinterpret_cast<uintptr_t>(object);
            scanWordsDirectly(start, start + header->size, false, pageStartOf(start));
        } else {
            markItem(object);
        }
        ++m_markRecursion;
        return;
    }
    pushGrey(object);
}

// Makes the object grey on the mark stack; on overflow it stays white, and the overflow
// recovery finds it again from the black objects.
bool GC::pushGrey(const void* object) {
    uint8_t& state = stateOf(object);
    assert(isWhite(state) && "a white object turns grey as pushed, a black one only through the barrier");
    state |= kGCQueued;
    if (m_markStack.push(reinterpret_cast<uintptr_t>(object))) return true;
    state &= uint8_t(~kGCQueued);
    noteOverflow();
    return false;
}

// Work is lost: no large object's dirty cards can be trusted to hold all it still needs
// traced, so each is traced whole when its turn comes.
void GC::noteOverflow() {
    m_markStackOverflow = true;
    ++m_overflowCount;
    m_cards.dropPending();
}

// An exact tracer's pointer: a white object with pointers turns grey, one without turns
// black. Under the verifier the pointer is checked instead. Inside markItems the object
// waits in the prefetch queue while its page header is fetched.
void GC::traceObjectPointer(const void* object) {
    if (!object) return;
    if (m_verifier.active) {
        verifyTraced(object);
        return;
    }
    ++m_pointersVisited;
    if (!m_deferTracedChildren) {
        markTracedChild(object);
        return;
    }
    const auto word = reinterpret_cast<uintptr_t>(object);
    __builtin_prefetch(reinterpret_cast<const void*>(pageStartOf(word)));
    uintptr_t oldest;
    if (m_tracedChildren.add(word, oldest)) markTracedChild(reinterpret_cast<const void*>(oldest));
}

void GC::markTracedChild(const void* object) {
    GCBlockHeader* header = headerOfPage(object);
    uint8_t& state = header->stateOf(object);
    if (!isWhite(state)) return;
    if (header->containsPointers) {
        pushGrey(object);
    } else {
        state |= kGCMark;
        m_policy.countLeaf(header->size);
    }
}

void GC::traceAtom(uintptr_t atom) {
    if (isPointerAtom(atom)) traceObjectPointer(reinterpret_cast<const void*>(atom & ~kAtomTagMask));
}

// Queues an object for tracing without changing its colour.
void GC::pushWork(const void* object) {
    if (m_verifier.active) {
        verifyTraced(object);
        return;
    }
    if (!m_markStack.push(reinterpret_cast<uintptr_t>(object))) noteOverflow();
}

// Calls visit(object) for every marked (not queued) object that may hold pointers.
template <class Visit>
void GC::forEachMarkedPointerObject(Visit&& visit) {
    // The pointer, finalized-pointer and reference-counted kinds.
    for (int sizeClass = 0; sizeClass < GCAlloc::kSizeClassCount; ++sizeClass) {
        for (int kind : {1, 3, 4}) {
            GCAlloc* allocator = m_allocatorsByKind[kind][sizeClass];
            for (GCBlock* block = allocator->firstBlock(); block; block = block->next) {
                char* item = block->items;
                for (uint32_t i = 0; i < allocator->itemsPerBlock(); ++i, item += allocator->itemSize()) {
                    if (isBlack(block->stateOf(item))) visit(item);
                }
            }
        }
    }
    for (GCLargeBlock* block = m_largeAlloc->firstBlock(); block; block = block->next) {
        if (block->containsPointers && isBlack(block->state)) visit(block->object());
    }
}

// Work lost to an overflow is found again from what is marked: the roots are traced
// again and every black object with pointers is traced anew, so every white object a
// dropped item named turns grey.
void GC::handleMarkStackOverflow() {
    markAllRoots(true, false);
    CollectingScope collecting(this, CollectingScope::kOutermost);
    forEachMarkedPointerObject([&](void* object) {
        // Already marked: trace its contents again.
        markItem(object);
        drainMarkStack();
    });
}

// ---------------------------------------------------------------------------------
// Verifier

// Checks the colours the marker promises on what the roots reach: while marking, no
// marked object may name an unmarked one (a missing write barrier breaks that); before
// the sweep, nothing a root or a marked object names may be unmarked or still queued.
// Marked garbage is not checked: it may name an item freed explicitly and taken again by
// an allocation. The walk goes through objects of every colour, so a marked object under
// an unmarked one is checked too. Objects part-way scanned, and every object after a
// mark-stack overflow, are exempt while marking: their rest is still to come. The stack
// is neither a start nor checked: the collector's own frames lie on it. Root ranges are
// read like the marker reads them, red zones included.
__attribute__((no_sanitize("address"))) void GC::verifyMarking(const char* point, bool beforeSweep) {
    if (!beforeSweep && !keepsInvariant()) return;
    m_verifier.active = true;
    m_verifier.beforeSweep = beforeSweep;
    m_verifier.point = point;
    CollectingScope collecting(this, CollectingScope::kMayNest);
    auto scanWords = [&](const void* start, size_t size) {
        const auto words = reinterpret_cast<uintptr_t>(start);
        for (size_t i = 0; i < size / 8; ++i) {
            PageKind kind;
            if (const void* target = conservativeTarget(scannedWord(words + i * 8), false, kind))
                verifyTraced(target);
        }
    };
    m_verifier.sourceIsRoot = true;
    verifyTraced(m_emptyWeakRef);
    {
        SpinLockGuard guard(m_rootsLock);
        for (GCRoot* root = m_roots; root; root = root->m_next) {
            m_verifier.source = root;
            m_verifier.checksSource = beforeSweep;
            if (root->isExactlyTraced()) {
                for (size_t cursor = 0; root->gcTrace(this, cursor); ++cursor) {
                }
            } else if (root->start()) {
                scanWords(root->start(), root->size());
            }
        }
    }
    m_verifier.sourceIsRoot = false;
    for (size_t next = 0; next < m_verifier.reached.size(); ++next) {
        void* object = const_cast<void*>(m_verifier.reached[next]);
        GCBlockHeader* header = headerOfPage(object);
        const uint8_t state = header->stateOf(object);
        if (!header->containsPointers || (isDestroyed(object) && (state & kGCExact))) continue;
        m_verifier.source = object;
        m_verifier.checksSource =
            isBlack(state) && !(isLargeBlock(header) && (static_cast<GCLargeBlock*>(header)->markFlags &
                                                         GCLargeBlock::kBeingScanned));
        if (state & kGCExact) {
            auto* traceable = static_cast<GCTraceableObject*>(object);
            for (size_t cursor = 0; traceable->gcTrace(this, cursor); ++cursor) {
            }
        } else {
            // Word by word, as the marker reads a conservatively scanned object.
            scanWords(object, header->size);
        }
    }
    for (const void* object : m_verifier.reached) stateOf(object) &= uint8_t(~kGCReachedByVerifier);
    m_verifier.reached.clear();  // keeps its capacity for the next check
    m_verifier.active = m_verifier.beforeSweep = m_verifier.sourceIsRoot = m_verifier.checksSource = false;
    m_verifier.point = nullptr;
    m_verifier.source = nullptr;
}

// A pointer the verifier's walk meets: checked when its source is, and walked on from
// the first time it is met.
void GC::verifyTraced(const void* target) {
    if (!target) return;
    uint8_t& state = stateOf(target);
    if (isFreeItem(state)) return;
    if (m_verifier.checksSource && !isBlack(state) && !(isGrey(state) && !m_verifier.beforeSweep))
        reportVerifierFault(target);
    if (state & kGCReachedByVerifier) return;
    state |= kGCReachedByVerifier;
    m_verifier.reached.push_back(target);
}

void GC::reportVerifierFault(const void* target) {
    const void* source = m_verifier.source;
    const char* kind =
        m_verifier.sourceIsRoot
            ? (static_cast<const GCRoot*>(source)->isExactlyTraced() ? "exactly traced root" : "root")
        : (stateOf(source) & kGCExact) ? "marked exactly traced object"
                                       : "marked conservatively scanned object";
    const bool grey = isGrey(stateOf(target));
    std::fprintf(
        stderr, "[mem] marking verifier, at %s: %s %p (%zu bytes) names %s object %p (%u bytes)\n",
        m_verifier.point, kind, source,
        m_verifier.sourceIsRoot ? static_cast<const GCRoot*>(source)->size() : size_t(sizeOf(source)),
        grey ? "a queued" : "an unmarked", target, unsigned(sizeOf(target)));
    std::fflush(stderr);
    std::abort();
}

// Moves the barriers' work onto the mark stack.
void GC::flushBarrierWork() {
    if (!m_markStack.takeAll(m_barrierStack)) noteOverflow();
    // Whatever could not move is dropped; the overflow re-traces it from marked objects.
    if (!m_barrierStack.isEmpty()) {
        while (!m_barrierStack.isEmpty()) {
            const uintptr_t item = m_barrierStack.pop();
            if (item) stateOf(reinterpret_cast<void*>(item)) &= uint8_t(~kGCQueued);
        }
    }
}

// ---------------------------------------------------------------------------------
// Write barriers

void GC::barrierRequeue(const void* container) {
    barrierRequeueSlot(container, nullptr);
}

// The barriers' repair: a black container turns grey and is queued to be traced again,
// on the barrier stack (the mark stack when that is full). While sweeping it stays
// black. A large exactly traced container stored into at a known slot records that
// slot's card, and is traced again on its dirty cards only; not while lost work waits
// for the overflow recovery, which needs it traced whole.
void GC::barrierRequeueSlot(const void* container, const void* slot) {
    GCBlockHeader* header = headerOfPage(container);
    uint8_t& state = header->stateOf(container);
    if (isSweeping()) return;  // nothing will be traced again; it stays black
    assert(isMarking() && isBlack(state) && "only a black container is queued again, while marking");
    state ^= kGCFreeItem;  // black becomes grey
    if (isLargeBlock(header)) {
        auto* block = static_cast<GCLargeBlock*>(header);
        const bool cards = slot && (state & kGCExact) && !m_markStackOverflow &&
                           m_cards.record(block, size_t(static_cast<const char*>(slot) -
                                                        static_cast<const char*>(container)));
        if (cards)
            block->markFlags |= GCLargeBlock::kCardsPending;
        else
            block->markFlags &= uint8_t(~GCLargeBlock::kCardsPending);
    }
    if (m_barrierStack.push(reinterpret_cast<uintptr_t>(container))) return;
    if (m_markStack.push(reinterpret_cast<uintptr_t>(container))) return;
    state &= uint8_t(~kGCQueued);
    noteOverflow();
}

void GC::markingBarrier(const void* container, const void* slot) {
    assert(isMarking() && "the marking barrier acts only while marking");
#ifdef ZUNDER_ASSERT_HEAVY
    assert(findObjectStart(container, false) == container && "a barrier's container is its object's start");
#endif
    GCBlockHeader* header = headerOfPage(container);
    if (isBlack(header->stateOf(container))) {
        barrierRequeueSlot(container, slot);
        assert(!isBlack(header->stateOf(container)) && "a store while marking leaves no black container");
        return;
    }
    if (!isLargeBlock(header)) return;
    auto* block = static_cast<GCLargeBlock*>(header);
    if ((block->markFlags & GCLargeBlock::kCardsPending) &&
        !m_cards.record(block, size_t(static_cast<const char*>(slot) - static_cast<const char*>(container))))
        block->markFlags &= uint8_t(~GCLargeBlock::kCardsPending);
}

void GC::dropPendingCards(const void* container) {
    GCBlockHeader* header = headerOfPage(container);
    if (isLargeBlock(header))
        static_cast<GCLargeBlock*>(header)->markFlags &= uint8_t(~GCLargeBlock::kCardsPending);
}

// Stores a collected pointer into a collected container; while marking, a black
// container turns grey first.
void GC::writeBarrier(GC* gc, const void* container, void* slot, const void* value) {
    if (gc->isMarking()) gc->markingBarrier(container, slot);
    *static_cast<const void**>(slot) = value;
}

namespace {

// The collected object that holds `slot`, found through the collector's page map, or
// null for a slot outside the heap: such memory is a root or a stack, scanned again at
// the end of the cycle, and needs no barrier.
const void* containerOfSlot(GC* gc, const void* slot) {
    const PageKind kind = gc->pageMap().inRange(slot) ? gc->pageMap().kindOf(slot) : PageKind::kNone;
    if (kind == PageKind::kNone) return nullptr;
    if (kind == PageKind::kSmallBlock) {
        return static_cast<const GCBlock*>(headerOfPage(slot))->itemContaining(slot);
    }
    return static_cast<GCLargeBlock*>(gc->pageMap().firstPageOfLarge(slot))->object();
}

// The marking part of the slot barriers, when the value's collector is marking.
void slotBarrier(void* slot, const void* value) {
    if (reinterpret_cast<uintptr_t>(value) < 8) return;
    GC* gc = GC::gcOf(value);
    if (!gc->isMarking()) return;
    GC::markingSlotBarrier(slot, value);
}

// Stores a counted pointer: the old value is released, then the new one retained.
void storeCounted(void* slot, RCObject* value) {
    RCObject*& field = *static_cast<RCObject**>(slot);
    if (reinterpret_cast<uintptr_t>(field) > 1) releaseCountedReference(field);
    field = value;
    if (reinterpret_cast<uintptr_t>(value) > 1) value->incrementRef();
}

}  // namespace

// Finds the slot's container through the page map and turns it grey when black. Most
// stores go into a white or grey small object, which the barrier leaves as it is: that
// answer is reached here, from the slot's page alone; a large object's slot is found
// out of line, so that the common answer saves fewer registers.
void GC::markingSlotBarrier(void* slot, const void* value) {
    GC* gc = gcOf(value);
    assert(gc->isMarking() && "the marking barrier acts only while marking");
    PageMap& pageMap = gc->m_pageMap;
    if (!pageMap.inRange(slot)) return;
    const auto outsideSmallBlocks = [](GC * gc, void* slot) __attribute__((noinline)) {
        if (const void* container = containerOfSlot(gc, slot)) gc->markingBarrier(container, slot);
    };
    if (pageMap.kindOfInRange(slot) != PageKind::kSmallBlock) return outsideSmallBlocks(gc, slot);
    auto* block = static_cast<GCBlock*>(headerOfPage(slot));
    const void* container = block->itemContaining(slot);
    if (container && isBlack(block->stateOf(container))) gc->markingBarrier(container, slot);
}

// The barrier of a counted pointer field: as writeBarrier, and the counts move from the
// old referent to the new one.
void GC::writeBarrierRC(GC* gc, const void* container, void* slot, RCObject* value) {
    if (gc->isMarking()) gc->markingBarrier(container, slot);
    storeCounted(slot, value);
}

void GC::writeBarrierRCSlot(void* slot, RCObject* value) {
    slotBarrier(slot, value);
    storeCounted(slot, value);
}

void GC::clearRCSlot(void* slot) {
    storeCounted(slot, nullptr);
}

// The barrier for a store the caller made itself, at any address inside an object; the
// store may be wider than a slot, so the object is traced again whole.
void GC::writeBarrierOnContaining(const void* address) {
    if (!isMarking()) return;
    if (const void* container = findObjectStart(address, true)) {
        if (isBlack(stateOf(container)))
            barrierRequeue(container);
        else
            dropPendingCards(container);
    }
}

namespace {
// Moving pointers inside a black object can hide one from the marker only when the
// object is traced in chunks: a pointer moved from an untraced chunk into a traced one.
bool needsRearrangeBarrier(GC* gc, const void* container) {
    return gc->isMarking() && isBlack(GC::stateOf(container)) && headerOfPage(container)->containsPointers &&
           GC::sizeOf(container) > kScanChunk;
}
}  // namespace

// Pointers moved inside an object: a black chunked one is traced again whole; a grey
// one waiting on its dirty cards may have had a stored pointer moved off them, so it is
// traced whole too.
void GC::rearrangeBarrier(void* container) {
    if (needsRearrangeBarrier(this, container))
        barrierRequeue(container);
    else if (isMarking())
        dropPendingCards(container);
}

// Moves pointer words inside one object, clearing the words the move leaves behind when
// asked. No count changes: the object holds the same references.
void GC::movePointers(void* container, size_t destinationOffset, size_t sourceOffset, size_t words,
                      bool zeroVacated) {
    if (destinationOffset == sourceOffset || words == 0) return;
    rearrangeBarrier(container);
    char* base = static_cast<char*>(container);
    const size_t bytes = words * 8;
    std::memmove(base + destinationOffset, base + sourceOffset, bytes);
    if (!zeroVacated) return;
    if (destinationOffset < sourceOffset) {
        const size_t from = std::max(destinationOffset + bytes, sourceOffset);
        std::memset(base + from, 0, sourceOffset + bytes - from);
    } else {
        const size_t to = std::min(sourceOffset + bytes, destinationOffset);
        std::memset(base + sourceOffset, 0, to - sourceOffset);
    }
}

// Reverses pointer words in place inside one object; as with movePointers, no count
// changes.
void GC::reversePointers(void* container, size_t byteOffset, size_t words) {
    if (!container || words < 2) return;
    rearrangeBarrier(container);
    auto* first = reinterpret_cast<uintptr_t*>(static_cast<char*>(container) + byteOffset);
    std::reverse(first, first + words);
}

}  // namespace Zunder
