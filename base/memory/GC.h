#pragma once
// One garbage collector and its heap of collected objects.
//
// Marking colours every object white (unmarked), grey (queued: on the mark stack or
// the barrier stack, not yet traced) or black (marked: traced). Marking is incremental:
// it runs in slices between which the program keeps storing pointers. The invariant is
// that a black object never points at a white one. The collector keeps it
// (keepsInvariant) from the start of marking to the end of the final scan, except after
// a mark-stack overflow has dropped grey work: then it is suspended until the recovery
// has traced every black object again. Every store of a collected pointer into a
// collected object goes through a write barrier that turns a black container grey
// again, so a slice may stop anywhere: after a barriered store the container is grey or
// white. Once the budget runs out, finishing slices take up all the barriers' work, so
// that the final scan finds little of it. The final slice rescans the stack-like roots
// and the thread's stack, which have no barriers. While sweeping the invariant is not
// kept and a black container stays black: nothing will be traced again.
//
// Every object on the mark stack is grey (apart from the black filler of cancelled
// work): a white object turns grey as it is pushed, and a black one turns grey again
// only through the barrier, which pushes it once. A cycle's phases follow one order,
// Idle, Marking, FinalScan, Sweeping and Idle again (enterPhase); a collector being
// destroyed sweeps from any phase, an out-of-memory abort returns to Idle from any
// phase, and a whole collection asked for while a greedy cycle that marked from the
// stacks at its start is marking drops that marking (dropMarking) and starts from
// Idle. The marking barrier runs only while marking; the finalizers run only while
// sweeping, and an object allocated meanwhile where they are still to run is born
// black. A sweep that allocation brings on runs its finalizers and frees in slices after
// its pause, with the program running between them (betweenSweepSlices); a cycle
// starts only once the sweep has ended.
//
// Roots are traced first; objects are traced exactly (gcTrace) or conservatively
// (every aligned word that points into one of this collector's objects). Objects found
// dead have their finalizers run, blocks with no survivor go back at once, and other
// blocks are swept lazily by their allocators. Reference-counted objects also die
// earlier, in reaps of the zero-count table.
//
// Only the thread that entered the collector allocates, marks, sweeps or runs barriers.

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory/GCAlloc.h"
#include "base/memory/GCCardTables.h"
#include "base/memory/GCMarkStack.h"
#include "base/memory/GCMemoryObserver.h"
#include "base/memory/GCObject.h"
#include "base/memory/GCPolicyManager.h"
#include "base/memory/MemorySampler.h"
#include "base/memory/OOMListener.h"
#include "base/memory/PageMap.h"
#include "base/memory/PointerHashtable.h"
#include "base/memory/PrefetchQueue.h"
#include "base/memory/ZeroCountTable.h"
#include "base/vmpi/SpinLock.h"

namespace Zunder {

// The phases of a collection cycle. Marking runs in slices with the program running
// between them; the final scan is the last slice, which rescans the stack-like roots
// and the thread's stack; sweeping runs the finalizers and frees the dead. Between
// cycles the collector is idle. The write barriers act while marking and in the final
// scan; while sweeping nothing is traced again, so a black container stays black.
enum class GCPhase : uint8_t { Idle, Marking, FinalScan, Sweeping };

// The phase a cycle enters after `phase`.
constexpr GCPhase phaseAfter(GCPhase phase) {
    switch (phase) {
        case GCPhase::Idle:
            return GCPhase::Marking;
        case GCPhase::Marking:
            return GCPhase::FinalScan;
        case GCPhase::FinalScan:
            return GCPhase::Sweeping;
        case GCPhase::Sweeping:
            return GCPhase::Idle;
    }
    return GCPhase::Idle;
}

class GCCallback;
template <class T>
class GCMember;
template <class T>
class RCMember;
template <class T>
class WeakMember;
class GCEnterScope;
class GCHeap;
class GCRoot;
struct GCRootSnapshot;
class GCWeakRef;
class RCObject;
class Telemetry;

// A collector's configuration. With ZUNDER_GC_STRESS set in the environment, the
// default is the stress configuration: collection work at every allocation and freed
// memory filled with a pattern (the page heap then also sweeps eagerly); with the
// value "reap", every allocation also reaps the zero-count table.
//
// Greedy marking runs in small slices, one per allocation, each marking about a
// thirty-second of the heap but looking at no more than a few hundred pointers, so the
// program runs between slices with grey and white objects about and the barriers are
// what keeps the mark right, and the work an allocation does stays bounded however
// large the heap. A greedy cycle starts from the stack and the stack-like roots too, so
// an object only they hold is traced in slices rather than by every final scan; a
// cycle ends at the first allocation that finds the mark stack empty. With
// ZUNDER_GC_VERIFY set, the default turns the marking verifier on.
struct GCConfig {
    enum Mode : uint32_t { kDisabled = 1, kGreedy = 2, kIncremental = 3, kNonIncremental = 4 };

    GCConfig();

    uint32_t collectionThreshold = 256;  // pages
    bool referenceCounting = true;
    static constexpr uint32_t kFixedSliceMilliseconds = 1;
    bool fixedMarkSlices = false;  // slices of kFixedSliceMilliseconds
    Mode mode = kIncremental;
    bool poisonFreedMemory = false;
    // Reaps at every allocation (with the stack pinning) while the collector is greedy,
    // so an object whose count misses a reference dies while that reference is used.
    bool reapAtEveryAllocation = false;
    // For tests and debugging: at the end of every mark slice, before the final scan and
    // before the sweep, walks what the roots reach and stops the process with a report
    // when a marked object there names an unmarked one or, before the sweep, a root does.
    bool verifyMarking = false;
};

class GC : public OOMListener {
public:
    static constexpr size_t kLargestSmallObject = GCAlloc::kLargestSize;
    static constexpr uint32_t kAllocatorCount = GCAlloc::kSizeClassCount * 5;

    GC(GCHeap* heap, const GCConfig& config);
    ~GC() override;
    GC(const GC&) = delete;
    GC& operator=(const GC&) = delete;

    // Allocation.
    void* alloc(size_t size, uint32_t flags, int partition = 0);
    void* allocExtra(size_t size, size_t extra, uint32_t flags, int partition = 0);
    void free(void* object);
    // An allocator frees an object the marker has already marked, while marking: its
    // memory may hold a new object before the final scan.
    void noteMarkedObjectFreed(const void* object);
    // An explicit free writes the object's block header (both of its cache lines) and its
    // state byte. A run of frees asks for them ahead in two steps: the header from the
    // address alone, then, once the header has come, the state byte it locates.
    static void prefetchHeaderForFree(const void* object) {
        const char* header = reinterpret_cast<const char*>(headerOfPage(object));
        __builtin_prefetch(header, 1);
        __builtin_prefetch(header + 64, 1);
    }
    static void prefetchStateForFree(const void* object) { __builtin_prefetch(&stateOf(object), 1); }
    // The collector that owns a collected object.
    static GC* gcOf(const void* object) { return headerOfPage(object)->gc; }
    // The start of the object containing `address` (any address of its memory with
    // `allowInterior`), or null when the address is not in one of this collector's objects.
    void* findObjectStart(const void* address, bool allowInterior = true);
    static uint8_t& stateOf(const void* object) { return headerOfPage(object)->stateOf(object); }
    static size_t sizeOf(const void* object) { return headerOfPage(object)->size; }
    void getUsage(size_t& asked, size_t& allocated) const;
    uint64_t getBytesInUse() const;

    // Collection.
    void collect(bool scanStack = true, bool cycleEnd = true);
    // Ends a sweep that waits between its slices: what its marking found dead is
    // finalized and freed now, for an owner whose objects' finalizers need it whole.
    void finishSweep();
    void collectionWork();
    void maybeCollect(double fraction);
    void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) override;

    // Used by exact tracers.
    void traceObjectPointer(const void* object);
    template <class T>
    void traceObjectPointer(const GCMember<T>& member) {
        traceObjectPointer(static_cast<const void*>(member.get()));
    }
    template <class T>
    void traceObjectPointer(const RCMember<T>& member) {
        traceObjectPointer(static_cast<const void*>(member.get()));
    }
    // Keeps the member's weak reference, not its referent.
    template <class T>
    void traceObjectPointer(const WeakMember<T>& member) {
        traceObjectPointer(static_cast<const void*>(member.m_ref.get()));
    }
    void traceAtom(uintptr_t atom);
    void pushWork(const void* object);

    // Write barriers. The slot forms take the collector from the value's page and the
    // container from the slot's address; a slot outside the heap has no container.
    static void writeBarrier(GC* gc, const void* container, void* slot, const void* value);
    static void writeBarrierSlot(void* slot, const void* value) {
        if (reinterpret_cast<uintptr_t>(value) >= 8 && gcOf(value)->isMarking())
            markingSlotBarrier(slot, value);
        *static_cast<const void**>(slot) = value;
    }
    // The marking part of the slot barriers, for a value whose collector is marking.
    static void markingSlotBarrier(void* slot, const void* value);
    static void writeBarrierRC(GC* gc, const void* container, void* slot, RCObject* value);
    static void writeBarrierRCSlot(void* slot, RCObject* value);
    static void clearRCSlot(void* slot);
    void writeBarrierOnContaining(const void* address);
    // Turns a marked container grey again (kept marked while sweeping), to be traced
    // again whole.
    void barrierRequeue(const void* container);
    void movePointers(void* container, size_t destinationOffset, size_t sourceOffset, size_t words,
                      bool zeroVacated);
    void reversePointers(void* container, size_t byteOffset, size_t words);

    // Weak references.
    GCWeakRef* getWeakRef(const void* object);
    void clearWeakRef(const void* object, bool allowShrink = true);
    GCWeakRef* emptyWeakRef() const { return m_emptyWeakRef; }

    // Memory held outside the heap on behalf of collected objects.
    void noteExternalAllocation(size_t bytes, int kind);
    void noteExternalDeallocation(size_t bytes, int kind);
    uint64_t externalMemory(int kind) const { return m_externalMemory[kind]; }

    // Entering: a collector is used by one thread at a time.
    bool enter(GCEnterScope* scope, bool doWork, bool tryOnly);
    void leave(bool doWork, GC* previous);
    // Calls function(argument) with the calling thread's stack covered by a root and
    // the collector left, so that another thread may use it meanwhile.
    void runWithStackRoot(void (*function)(void*), void* argument);

    // Reference-counting root blocks: system memory whose words count as references.
    void* allocRCRoot(size_t size);
    void freeRCRoot(void* memory);

    // Scratch memory: a stack of segments over reference-counting root blocks, taken
    // and given back in stack order through markers.
    class ScratchMarker {
    public:
        ScratchMarker() = default;
        ~ScratchMarker() {
            if (m_gc) release();
        }
        ScratchMarker(const ScratchMarker&) = delete;
        ScratchMarker& operator=(const ScratchMarker&) = delete;
        void release();

    private:
        friend class GC;
        GC* m_gc = nullptr;
        char* m_savedTop = nullptr;
    };
    void pushScratchSegment(size_t size);
    void* pushScratch(size_t size, ScratchMarker& marker);
    void popScratchTo(char* savedTop);
    // Where the next scratch block would start; saved and restored by exception frames.
    char* scratchTop() const { return m_scratchTop; }

    // State.
    GCPhase phase() const { return m_phase; }
    // Marking includes the final scan: the barriers act in both.
    bool isMarking() const { return m_phase == GCPhase::Marking || m_phase == GCPhase::FinalScan; }
    // The sweep's work is running (its pause or one of its slices): finalizers may run,
    // and what dies in the sweep may already be destroyed.
    bool isSweeping() const { return m_phase == GCPhase::Sweeping && m_sweepWorkRunning; }
    // A sweep is under way: running, or waiting between its slices while the program runs
    // (betweenSweepSlices). Until it ends, what the program allocates where a finalize is
    // still to come is born black, and no cycle starts.
    bool sweepUnderWay() const { return m_phase == GCPhase::Sweeping; }
    bool betweenSweepSlices() const { return sweepUnderWay() && !m_sweepWorkRunning; }
    // No black object points at a white one: marking, with no grey work lost.
    bool keepsInvariant() const { return isMarking() && !m_markStackOverflow; }
    bool isCollecting() const { return m_collecting != 0; }
    bool isDestroying() const { return m_destroying; }
    bool isGreedy() const { return m_greedy; }
    bool reapsAtEveryAllocation() const { return m_greedy && m_reapAtEveryAllocation; }
    // Turns the greedy mode of an incremental collector on or off from here on, so a
    // test can build its fixture at normal speed and run only its body under stress.
    void setGreedy(bool greedy);
    // Turns the reaps at every greedy allocation on or off, for a test that needs them.
    void setReapAtEveryAllocation(bool reap) { m_reapAtEveryAllocation = reap; }
    bool poisonsFreedMemory() const { return m_poisonFreedMemory; }
    bool isIncremental() const { return m_incremental; }
    bool referenceCountingEnabled() const { return m_referenceCounting; }
    bool beforeSweepCallbacksRunning() const { return m_presweepRunning; }
    uint32_t epochBit() const { return m_epochBit; }
    GCHeap* heap() const { return m_heap; }
    GCPolicyManager& policy() { return m_policy; }
    ZeroCountTable& zct() { return m_zct; }
    PageMap& pageMap() { return m_pageMap; }
    uint32_t sweepCount() const { return m_sweeps; }
    // Pointers looked at by tracers and words read by conservative scans, since creation:
    // the collector's marking work.
    uint64_t pointersVisited() const { return m_pointersVisited; }
    bool ownedByCurrentThread() const;
    // Some thread is inside the collector (an entry scope of it is open). Any thread may
    // ask; the answer is a hint that may be stale by the time it is used.
    bool isEntered() const { return m_enterCount.load(std::memory_order_relaxed) > 0; }

    // The collector's telemetry, which receives its spans; null when none is attached.
    Telemetry* telemetry = nullptr;

    // The memory sampler attached to this collector, or null.
    MemorySampler* memorySampler() const { return m_memorySampler; }
    void setMemorySampler(MemorySampler* sampler) {
        if (!m_memorySampler && sampler)
            g_attachedMemorySamplers.fetch_add(1, std::memory_order_relaxed);
        else if (m_memorySampler && !sampler)
            g_attachedMemorySamplers.fetch_sub(1, std::memory_order_relaxed);
        m_memorySampler = sampler;
    }
    // The heap profiler's observer attached to this collector, or null.
    GCMemoryObserver* memoryObserver() const { return m_memoryObserver; }
    void setMemoryObserver(GCMemoryObserver* observer) { m_memoryObserver = observer; }
    // The VM instance running on this collector, recorded by it (opaque here).
    void* core() const { return m_core; }
    void setCore(void* core) { m_core = core; }

    void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // For the allocators.
    void* allocBlock(size_t pages, PageKind kind, bool zero, bool canFail);
    void freeBlock(void* block, size_t pages);
    uint8_t* allocBits(int sizeClass);
    void freeBits(uint8_t* bits, int sizeClass);
    void chargeQuickListBudget(size_t bytes);
    bool tryChargeQuickListBudget(size_t bytes) {
        if (m_quickListBudget <= bytes) return false;
        m_quickListBudget -= uint32_t(bytes);
        return true;
    }
    void giveBackQuickListBudget(size_t bytes) { m_quickListBudget += uint32_t(bytes); }
    void addEmptyBlock(GCBlock* block);
    void addDeadLargeBlock(GCLargeBlock* block);
    void clearObject(void* object);

    // For the roots and callbacks.
    void addRoot(GCRoot* root);
    void removeRoot(GCRoot* root);
    void addCallback(GCCallback* callback);
    void removeCallback(GCCallback* callback);
    void cancelPendingRootItem(GCRoot* root);
    // The root's range goes or changes: the words marking took from it no longer tell
    // what the final scan may skip.
    void dropRootSnapshot(GCRoot* root);
    template <class Visit>
    void forEachCallback(Visit&& visit);
    template <class Visit>
    void forEachRCRootBlock(Visit&& visit);

    // Resets the collector to idle after an out-of-memory abort.
    void abortCollection();

private:
    friend class GCAlloc;
    friend class GCLargeAlloc;
    friend class GCEnterScope;
    friend class ZeroCountTable;

    void* allocLarge(size_t size, uint32_t flags);

    // Raises the collecting flag (`isCollecting`) for its lifetime and lowers it on the
    // way out, also when an exception unwinds the scope (an out-of-memory abort, a tracer
    // that throws). While the flag is raised an allocation does no collection work of its
    // own and no collection starts, so a tracer may allocate. A mark slice, a root pass,
    // the stack's greying and an overflow's recovery open theirs as the outermost: they
    // start from collection work, which the raised flag holds off, so none runs inside
    // another. The verifier may also check inside a mark slice.
    class CollectingScope {
    public:
        enum Nesting : bool { kOutermost, kMayNest };
        CollectingScope(GC* gc, Nesting nesting) : m_gc(gc) {
            assert((nesting == kMayNest || gc->m_collecting == 0) &&
                   "this work of the collector never runs inside other collecting work");
            ++gc->m_collecting;
        }
        ~CollectingScope() {
            assert(m_gc->m_collecting > 0 && "every collecting scope lowers the flag it raised");
            --m_gc->m_collecting;
        }
        CollectingScope(const CollectingScope&) = delete;
        CollectingScope& operator=(const CollectingScope&) = delete;

    private:
        GC* m_gc;
    };

    // Marking.
    // With `stacksInSlices`, what the stack and the stack-like roots name is traced in
    // the slices too.
    void startIncrementalMark(bool stacksInSlices);
    // With `takeAllBarrierWork` the slice takes up the barriers' work whenever the mark
    // stack runs dry, not only segments past the ninth (a finishing slice).
    void incrementalMark(bool takeAllBarrierWork = false);
    // With `sweepInSlices` the sweep's finalizers and frees run in slices after the
    // final scan's pause (sweepSlice); otherwise the whole sweep runs in it.
    void finishIncrementalMark(bool scanStack, bool cycleEnd, bool sweepInSlices = false);
    bool greedyMarkDone() const;
    bool finishingSliceDue() const;
    void finishingMarkSlice();
    void markAllRoots(bool drain, bool stackLike);
    void scanRoot(GCRoot* root);
    void drainMarkStack();
    void drainWithOverflowHandling();
    void noteOverflow();
    void markItems(uint32_t count, uint64_t mostPointers = UINT64_MAX);
    void markItem(void* object);
    bool traceDirtyCards(GCLargeBlock* block, GCTraceableObject* object);
    // The marking part of a store into `slot` of `container`: a black container turns
    // grey; a large one remembers the card stored into, while grey, too.
    void markingBarrier(const void* container, const void* slot);
    void barrierRequeueSlot(const void* container, const void* slot);
    // A store the barrier cannot place (a caller's own store, pointers moved): a grey
    // large container is traced whole.
    void dropPendingCards(const void* container);
    void rearrangeBarrier(void* container);
    void markTracedChild(const void* object);
    void markDeferredChildren();
    void processItem(uintptr_t item);
    void scanRange(const void* address, size_t size, uintptr_t kind, const void* origin, bool interior);
    template <class ForEachWord>
    void markWordsThroughQueues(bool interior, ForEachWord&& forEachWord);
    // From the root's aligned word `firstWord` on.
    bool scanRootInPageOrder(GCRoot* root, size_t firstWord = 0);
    // The words of large conservative roots as marking last took them (GCMark.cpp).
    GCRootSnapshot* activateRootSnapshot(GCRoot* root);
    bool snapshotHolds(const GCRootSnapshot* snapshot, const GCRoot* root) const;
    void resetRootSnapshot(GCRootSnapshot* snapshot, const GCRoot* root);
    void retireRootSnapshots();
    bool snapshotCovers(const GCRootSnapshot* snapshot, const void* address, size_t size) const;
    void takeChangedWords(GCRootSnapshot* snapshot, size_t first, size_t count);
    bool startRootSnapshotPass();
    bool freedSinceTaken(uintptr_t value) const;
    const uintptr_t* copyRootInPageOrder(GCRoot* root, size_t& copied);
    void freeRootCopies();
    void scanWordsDirectly(uintptr_t at, uintptr_t end, bool interior, uintptr_t knownPage = 0);
    // Inline in scanRange (memory/GCMark.cpp).
    inline void markConservative(void* target);
    void* conservativeTarget(uintptr_t value, bool interior, PageKind& kind);
    // Inline in scanRange and conservativeTarget (memory/GCMark.cpp).
    inline void* conservativeTargetInRange(uintptr_t value, bool interior, PageKind& kind);
    template <class Visit>
    void forEachMarkedPointerObject(Visit&& visit);

    // The marking verifier.
    void verifyMarking(const char* point, bool beforeSweep);
    void verifyTraced(const void* target);
    [[noreturn]] void reportVerifierFault(const void* target);
    void handleMarkStackOverflow();
    void flushBarrierWork();
    bool moveBarrierSegmentIfFull();
    void pushStackScan();
    void greyStackReferents();
    void finishLazySweep();
    void flushAllQuickLists();
    // The sweep's pause: callbacks, weak references and the start of every allocator's
    // finalize walk. The walks, the large objects' finalize and the frees follow in
    // sweep work: all of it at once, or in slices while the program runs between them.
    void sweep(bool inSlices = false);
    // Sweep work until `deadline` (a performance-counter value) or until `blocks` blocks
    // have been walked; answers whether the sweep has ended.
    bool doSweepWork(uint64_t deadline, uint32_t blocks);
    // One slice of a sweep that runs in slices, or with `toTheEnd` the whole rest of one.
    void sweepSlice(bool toTheEnd = false);
    void endSweep();
    // While sweeping: the object died in the marking that the sweep ends, and its block or
    // large object is still to be freed. A white object is live once its block's finalize
    // has cleared the marks of a block where all survived, or made it since.
    bool diedInThisSweep(const void* object);
    void abandonSweep();
    // Moves the cycle on to its next phase.
    void enterPhase(GCPhase next) {
        assert((next == phaseAfter(m_phase) || (m_destroying && next == GCPhase::Sweeping)) &&
               "a cycle goes from idle to marking, the final scan, the sweep and idle again");
        m_phase = next;
    }
    void processWeakRefs();
    void clearAllMarks();
    void dropMarking();
    void enterLeaveWork();
    bool pushGrey(const void* object);

    // Configuration.
    bool m_greedy;
    bool m_reapAtEveryAllocation;
    bool m_disabled;
    bool m_incremental;
    bool m_referenceCounting;
    bool m_fixedMarkSlices;
    bool m_poisonFreedMemory;
    bool m_verifyMarking;

    GCHeap* m_heap;
    GCPolicyManager m_policy;
    uint64_t m_creationTime;
    uint32_t m_markSlices = 0;
    uint32_t m_sliceCountAtMarkStart = 0;
    uint64_t m_greedySliceBytes = 0;
    uint32_t m_greedyMostSlices = 0;     // the slices a greedy cycle may have
    bool m_stacksMarkedAtStart = false;  // the cycle under way marked from the stacks at its start
    uint32_t m_finishingSlices = 0;      // slices run since this cycle's major budget ran out
    bool m_markCaughtUp = false;         // a finishing slice left no grey object and no barrier work
    uint32_t m_sweeps = 0;
    uint64_t m_markEndTime = 0;
    GCWeakRef* m_emptyWeakRef = nullptr;
    uint64_t m_externalMemory[2] = {0, 0};

    SpinLock m_lock;
    uint64_t m_owningThread = 0;
    // Written only by the thread holding `m_lock` (plain relaxed loads and stores, no
    // read-modify-write); atomic so that `isEntered` may read it from any thread.
    std::atomic<uint32_t> m_enterCount{0};
    GCEnterScope* m_firstScope = nullptr;
    uintptr_t m_lowestStackPointer = 0;
    bool m_stackCleaned = true;

    uint8_t* m_bitsFreeLists[GCAlloc::kSizeClassCount] = {};
    char* m_bitsPage = nullptr;
    char* m_bitsPageEnd = nullptr;
    void* m_bitsPages = nullptr;  // pages carved into bits arrays, linked through their first word

    PointerHashtable m_weakRefs;

    bool m_destroying = false;
    GCPhase m_phase = GCPhase::Idle;
    bool m_presweepRunning = false;
    uint32_t m_collecting = 0;

    GCMarkStack m_markStack;
    GCMarkStack m_barrierStack;
    bool m_markStackOverflow = false;
    uint64_t m_overflowCount = 0;
    uint32_t m_markRecursion = 20;
    // Pointers looked at by tracers and words read by conservative scans: the work a
    // mark slice's batch has done, whatever the size of its items.
    uint64_t m_pointersVisited = 0;
    // While markItems runs, the objects exact tracers name wait here while their page
    // headers are fetched; the queue is empty whenever markItems is not running, so
    // every other caller of traceObjectPointer sees its colours at once.
    PrefetchQueue m_tracedChildren;
    GCCardTables m_cards;
    bool m_deferTracedChildren = false;

    // While the verifier runs, tracing checks instead of marking.
    struct VerifierState {
        bool active = false;
        bool beforeSweep = false;
        const char* point = nullptr;
        const void* source = nullptr;  // the object or root being walked
        bool sourceIsRoot = false;
        bool checksSource = false;  // what the source names is checked, not only walked
        // What the walk has reached (kGCReachedByVerifier), in the order it is walked.
        std::vector<const void*> reached;
    };
    VerifierState m_verifier;

    PageMap m_pageMap;
    GCAlloc* m_allocators[kAllocatorCount] = {};
    GCAlloc* m_allocatorsByKind[8][GCAlloc::kSizeClassCount] = {};
    GCLargeAlloc* m_largeAlloc = nullptr;

    uint32_t m_epochBit = 1;
    // The sweep under way: the allocator whose finalize walk is next, whether the large
    // objects are finalized, and what its end needs.
    bool m_sweepInSlices = false;
    bool m_sweepWorkRunning = false;
    uint32_t m_sweepAllocator = 0;
    bool m_largeFinalized = false;
    uint32_t m_sweepEndEvent = 0;  // the policy event that ends the sweep, or 0
    uint64_t m_sweepPagesBefore = 0;
    uint64_t m_sweepLargePages = 0;
    // Bytes the program may allocate between slices, and what it allocated since the
    // sweep began; the next cycle's budget is charged with it when the sweep ends.
    int32_t m_sweepSliceBudget = 0;
    int64_t m_allocatedWhileSweeping = 0;
    GCBlock* m_emptyBlocks = nullptr;
    GCLargeBlock* m_deadLargeBlocks = nullptr;
    uint32_t m_quickListBudget = 0x1E0000;
    uint32_t m_quickListIndex = 0;

    SpinLock m_rootsLock;
    GCRoot* m_roots = nullptr;
    GCCallback* m_callbacks = nullptr;
    struct RCRootBlock;
    void linkRCRootBlock(RCRootBlock* block);
    void unlinkRCRootBlock(RCRootBlock* block);
    RCRootBlock* m_rcRootBlocks = nullptr;
    struct ScratchSegment;
    ScratchSegment* m_scratchSegment = nullptr;
    char* m_scratchTop = nullptr;
    // The copies of roots in page order the slices read (copyRootInPageOrder), linked
    // through their first words, and whether markAllRoots makes them.
    uintptr_t* m_rootCopies = nullptr;
    bool m_copyingRootsInPageOrder = false;
    // Large conservative roots keep, while marking, the words last taken from them, so
    // that the final scan takes only the words that changed since (GCMark.cpp). Marked
    // objects freed while marking are remembered by page in two generations: since the
    // current pass over the snapshots began, and during the pass before it. The count is
    // of the snapshots in use in this cycle's marking.
    uint32_t m_rootSnapshots = 0;
    uint64_t* m_freedPages = nullptr;
    uint64_t m_freedInGeneration[2] = {};
    uint32_t m_currentFreedGeneration = 0;
    bool m_snapshotPassRunning = false;
    bool m_snapshotPassFinishing = false;  // the pass under way began in a finishing slice
    double m_remainingMajorAtLastPass = 0;

    ZeroCountTable m_zct;
    MemorySampler* m_memorySampler = nullptr;
    GCMemoryObserver* m_memoryObserver = nullptr;
    void* m_core = nullptr;
};

// The allocation fast paths: a budget subtraction, a quick-list pop, one state byte and
// the test for an attached memory sampler.

// The budget is charged here, from the collector and the size class, while the
// allocator is still being looked up.
[[gnu::always_inline]] inline void* GC::alloc(size_t size, uint32_t flags, int /*partition*/) {
    if (size > kLargestSmallObject) return allocLarge(size, flags);
    const int sizeClass = GCAlloc::sizeClassFor(size ? size : 1);
    GCAlloc* allocator = m_allocatorsByKind[(flags >> 1) & 7][sizeClass];
    if ((m_policy.remainingMinorBudget -= int32_t(GCAlloc::kSizeClasses[sizeClass])) < 0) collectionWork();
    return allocator->allocCharged(flags);
}

// The next item is asked for as this one is taken: a quick list taken from a block
// swept long ago lies out of the cache, and the next allocation would wait for it.
inline void* GCAlloc::popQuickList(uint32_t flags) {
    void* item = m_quickList;
    m_quickList = *static_cast<void**>(item);
    __builtin_prefetch(m_quickList, 1);
    if (m_gc->poisonsFreedMemory())
        __builtin_memset(item, 0, m_itemSize);
    else
        *static_cast<void**>(item) = nullptr;
    return handOut(item, flags);
}

// A fresh item was never written since its page was cleared: nothing to unlink or clear.
inline void* GCAlloc::takeFreshItem(uint32_t flags) {
    void* item = m_freshItems;
    m_freshItems += m_itemSize;
    return handOut(item, flags);
}

inline void* GCAlloc::handOut(void* item, uint32_t flags) {
    uint8_t& state = headerOfPage(item)->stateOf(item);
#ifdef ZUNDER_ASSERT_HEAVY
    // Off in measured builds: the read would make the state byte's store wait for its line.
    assert(isFreeItem(state) && "an allocator hands out only free items");
#endif
    state = uint8_t((flags & kGCNewObjectStateMask) | m_newObjectColour);
    if (MemorySampler* sampler = m_gc->m_memorySampler) sampler->recordAllocation(item, m_itemSize);
    ++m_quickListBudget;
    return item;
}

inline void* GCAlloc::alloc(uint32_t flags) {
    if ((m_gc->m_policy.remainingMinorBudget -= int32_t(m_itemSize)) < 0) m_gc->collectionWork();
    return allocCharged(flags);
}

inline void* GCAlloc::allocCharged(uint32_t flags) {
    m_bytesAllocated += m_itemSize;
    if (m_quickList) return popQuickList(flags);
    if (m_freshItems != m_freshEnd) return takeFreshItem(flags);
    return allocSlow(flags);
}

inline void* GCObject::operator new(size_t size, GC* gc, uint32_t flags) {
    return gc->alloc(size, flags & ~uint32_t(kGCFinalize | kGCReferenceCounted | kGCExactlyTraced));
}
inline void* GCFinalizedObject::operator new(size_t size, GC* gc, uint32_t flags) {
    return gc->alloc(size, flags | kGCFinalize);
}
inline void* GCTraceableObject::operator new(size_t size, GC* gc, uint32_t flags) {
    return gc->alloc(size, flags | kGCFinalize | kGCExactlyTraced | kGCContainsPointers);
}

}  // namespace Zunder
