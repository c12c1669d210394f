#include "base/memory/GCRoot.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/memory/FixedMalloc.h"
#include "base/memory/GCHeap.h"
#include "base/memory/HeapEntryFrame.h"
#include "base/memory/SystemAlloc.h"
#include "base/memory/VMPIMemory.h"
#include "base/vmpi/VMPI.h"

namespace Zunder {

// ---------------------------------------------------------------------------------
// Roots

GCRoot::GCRoot(GC* gc, const void* start, size_t size, bool stackLike, bool exact)
    : m_gc(gc),
      m_start(start),
      m_sizeWord(uint64_t(size) | (stackLike ? kStackLike : 0) | (exact ? kExactlyTraced : 0)) {
    attach();
}

// A root object allocated from FixedMalloc covers its own block, found from its
// address; elsewhere it covers nothing until set.
GCRoot::GCRoot(GC* gc, bool exact) : m_gc(gc), m_start(nullptr), m_sizeWord(exact ? kExactlyTraced : 0) {
    const void* start = nullptr;
    size_t size = 0;
    if (FixedMalloc* allocator = FixedMalloc::instance();
        allocator && allocator->findBeginningAndSize(this, start, size)) {
        m_start = start;
        m_sizeWord |= uint64_t(size);
    }
    attach();
}

void GCRoot::attach() {
    if (m_gc) m_gc->addRoot(this);
}

GCRoot::~GCRoot() {
    destroy();
    if (FixedMalloc* allocator = FixedMalloc::instance()) allocator->clearRootObject(this);
}

// Detaches the root: a range of it still queued for scanning is cancelled first, since
// the memory may go once the root does. The flag bits of the size word stay.
void GCRoot::destroy() {
    if (!m_gc) return;
    m_gc->cancelPendingRootItem(this);
    m_gc->dropRootSnapshot(this);
    m_start = nullptr;
    m_sizeWord &= 3;
    m_gc->removeRoot(this);
    m_gc = nullptr;
}

void GCRoot::set(const void* start, size_t size) {
    if (m_gc) {
        m_gc->cancelPendingRootItem(this);
        m_gc->dropRootSnapshot(this);
    }
    m_start = start;
    m_sizeWord = uint64_t(size) | (m_sizeWord & 3);
}

void GC::addRoot(GCRoot* root) {
    SpinLockGuard guard(m_rootsLock);
    root->m_previous = nullptr;
    root->m_next = m_roots;
    if (m_roots) m_roots->m_previous = root;
    m_roots = root;
}

void GC::removeRoot(GCRoot* root) {
    SpinLockGuard guard(m_rootsLock);
    if (root->m_previous)
        root->m_previous->m_next = root->m_next;
    else if (m_roots == root)
        m_roots = root->m_next;
    if (root->m_next) root->m_next->m_previous = root->m_previous;
    root->m_next = root->m_previous = nullptr;
}

// A counting root block: system memory whose words count as references during a reap.
// Its record sits apart and the word before the memory points at it.
void* GC::allocRCRoot(size_t size) {
    if (size > 0xFFFFFFF6) GCHeap::signalObjectTooLarge();
    auto* memory = static_cast<char*>(systemAlloc(size + 8, kSystemAllocZero));
    void* record = systemAlloc(sizeof(RCRootBlock), kSystemAllocZero);
    auto* block = new (record) RCRootBlock(this, memory + 8, size);
    *reinterpret_cast<RCRootBlock**>(memory) = block;
    linkRCRootBlock(block);
    return memory + 8;
}

void GC::linkRCRootBlock(RCRootBlock* block) {
    block->next = m_rcRootBlocks;
    if (m_rcRootBlocks) m_rcRootBlocks->previous = block;
    m_rcRootBlocks = block;
}

void GC::unlinkRCRootBlock(RCRootBlock* block) {
    if (block->previous)
        block->previous->next = block->next;
    else
        m_rcRootBlocks = block->next;
    if (block->next) block->next->previous = block->previous;
}

void GC::freeRCRoot(void* memory) {
    char* start = static_cast<char*>(memory) - 8;
    RCRootBlock* block = *reinterpret_cast<RCRootBlock**>(start);
    unlinkRCRootBlock(block);
    block->~RCRootBlock();
    systemFree(block);
    systemFree(start);
}

// ---------------------------------------------------------------------------------
// Scratch memory

struct GC::ScratchSegment {
    char* start;
    char* end;
    char* savedTop;  // the top when this segment was pushed
    ScratchSegment* previous;
};

void GC::pushScratchSegment(size_t size) {
    auto* segment = static_cast<ScratchSegment*>(systemAlloc(sizeof(ScratchSegment), kSystemAllocZero));
    segment->start = static_cast<char*>(allocRCRoot(size));
    segment->end = segment->start + size;
    segment->savedTop = m_scratchTop;
    segment->previous = m_scratchSegment;
    m_scratchSegment = segment;
    m_scratchTop = segment->start;
}

// Takes scratch memory from the top segment, or a new segment when it does not fit;
// the marker remembers the top, so its release gives everything after it back.
void* GC::pushScratch(size_t size, ScratchMarker& marker) {
    marker.m_gc = this;
    marker.m_savedTop = m_scratchTop;
    if (size >= (uint64_t(1) << 32)) GCHeap::signalObjectTooLarge();
    size = (size + 7) & ~size_t(7);
    if (!m_scratchSegment || size_t(m_scratchSegment->end - m_scratchTop) < size) {
        pushScratchSegment(std::max<size_t>(size, 1000));
    }
    char* memory = m_scratchTop;
    m_scratchTop += size;
    return memory;
}

// Frees the segments above the one holding `savedTop` and clears the words between it
// and the top.
void GC::popScratchTo(char* savedTop) {
    while (ScratchSegment* segment = m_scratchSegment) {
        if (savedTop >= segment->start && savedTop <= segment->end) {
            // Words left behind would keep their objects alive: scratch is a root.
            if (m_scratchTop > savedTop) std::memset(savedTop, 0, size_t(m_scratchTop - savedTop));
            m_scratchTop = savedTop;
            return;
        }
        m_scratchSegment = segment->previous;
        m_scratchTop = segment->savedTop;
        freeRCRoot(segment->start);
        systemFree(segment);
    }
}

void GC::ScratchMarker::release() {
    if (GC* gc = m_gc) {
        m_gc = nullptr;
        gc->popScratchTo(m_savedTop);
    }
}

// ---------------------------------------------------------------------------------
// Callbacks

GCCallback::GCCallback(GC* gc) : m_gc(gc) {
    if (gc) gc->addCallback(this);
}

GCCallback::~GCCallback() {
    destroy();
}

void GCCallback::destroy() {
    if (m_gc) m_gc->removeCallback(this);
    m_gc = nullptr;
}

void GC::addCallback(GCCallback* callback) {
    callback->m_previous = nullptr;
    callback->m_next = m_callbacks;
    if (m_callbacks) m_callbacks->m_previous = callback;
    m_callbacks = callback;
}

void GC::removeCallback(GCCallback* callback) {
    if (callback->m_previous)
        callback->m_previous->m_next = callback->m_next;
    else if (m_callbacks == callback)
        m_callbacks = callback->m_next;
    if (callback->m_next) callback->m_next->m_previous = callback->m_previous;
    callback->m_next = callback->m_previous = nullptr;
}

// ---------------------------------------------------------------------------------
// Entering

// Enters the collector unless the thread is outside an entry frame or in this
// collector already; with kTryOnly it gives up instead of waiting for another thread.
GCEnterScope::GCEnterScope(GC* gc, Mode mode) {
    if (!gc) return;
    HeapEntryFrame* frame = HeapEntryFrame::current();
    if (!frame || frame->currentGC() == gc) return;
    GC* previous = frame->currentGC();
    if (gc->enter(this, true, mode == kTryOnly)) {
        m_gc = gc;
        m_previous = previous;
    }
}

GCEnterScope::~GCEnterScope() {
    if (GC* gc = m_gc) {
        m_gc = nullptr;
        gc->leave(true, m_previous);
    }
}

// An out-of-memory abort unwinds the scope: the cycle under way is dropped and the
// collector left without the work that entering and leaving do.
void GCEnterScope::unwind() {
    if (GC* gc = m_gc) {
        m_gc = nullptr;
        gc->abortCollection();
        gc->leave(false, m_previous);
    }
}

// Entries nest on one thread; the first takes the collector's lock, registers the
// scope to unwind on an abort and, with `doWork`, does the pending work.
bool GC::enter(GCEnterScope* scope, bool doWork, bool tryOnly) {
    HeapEntryFrame* frame = HeapEntryFrame::current();
    if (!ownedByCurrentThread()) {
        if (tryOnly) {
            if (!m_lock.tryLock()) return false;
        } else {
            m_lock.lock();
        }
    }
    frame->setCurrentGC(this);
    const uint32_t levels = m_enterCount.load(std::memory_order_relaxed) + 1;
    m_enterCount.store(levels, std::memory_order_relaxed);
    if (levels == 1) {
        frame->addAbortUnwindObject(scope);
        m_firstScope = scope;
        m_owningThread = SpinLock::currentThreadToken();
        if (doWork) enterLeaveWork();
    }
    return true;
}

// The last leave does the pending work, releases the lock and forgets the owner.
void GC::leave(bool doWork, GC* previous) {
    HeapEntryFrame* frame = HeapEntryFrame::current();
    if (m_enterCount.load(std::memory_order_relaxed) == 1) {
        if (doWork) enterLeaveWork();
        if (frame && m_firstScope) frame->removeAbortUnwindObject(m_firstScope);
    }
    if (frame) frame->setCurrentGC(previous);
    const uint32_t remaining = m_enterCount.load(std::memory_order_relaxed) - 1;
    m_enterCount.store(remaining, std::memory_order_relaxed);
    if (remaining == 0) {
        m_owningThread = 0;
        m_firstScope = nullptr;
        m_lowestStackPointer = 0;
        m_lock.unlock();
    }
}

// The entering or leaving thread may still hold objects on its stack.
void GC::enterLeaveWork() {
    if (m_destroying) return;
    if (m_policy.collectionRequested)
        collect(true, true);
    else
        m_zct.reap(true);
}

namespace {
struct StackRootCall {
    GC* gc;
    void (*function)(void*);
    void* argument;
};
}  // namespace

// Leaves every level of entry so that another thread may use the collector while
// `function` runs, with this thread's stack (registers spilled) held by a counting root
// block, and enters the same levels again after.
void GC::runWithStackRoot(void (*function)(void*), void* argument) {
    StackRootCall call{this, function, argument};
    vmpiCallWithSavedRegisters(
        [](void* stackTop, void* context, void* /*registers*/) {
            auto* call = static_cast<StackRootCall*>(context);
            GC* gc = call->gc;
            const uintptr_t top = reinterpret_cast<uintptr_t>(stackTop);
            RCRootBlock block(gc, stackTop, vmpiStackBase() - top);
            gc->linkRCRootBlock(&block);

            HeapEntryFrame* frame = HeapEntryFrame::current();
            GCEnterScope* scope = gc->m_firstScope;
            GC* previous = frame->currentGC() == gc ? nullptr : frame->currentGC();
            // Leave every level without pending work, so another thread may enter.
            const uint32_t levels = gc->m_enterCount.load(std::memory_order_relaxed);
            for (uint32_t i = 0; i < levels; ++i) gc->leave(false, previous);
            call->function(call->argument);
            for (uint32_t i = 0; i < levels; ++i) gc->enter(scope, false, false);

            gc->unlinkRCRootBlock(&block);
        },
        &call);
}

}  // namespace Zunder
