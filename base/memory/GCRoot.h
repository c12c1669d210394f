#pragma once
// Attachments of outside code to a collector.
//
// A GCRoot is memory outside the collected heap that the collector scans: normal roots
// in every root pass, stack-like roots only in the final scan of a cycle (they have no
// barriers), exactly traced roots through their gcTrace. A GCCallback hears about
// sweeps and reaps. A GCEnterScope enters a collector for the lifetime of the scope;
// the thread must have a heap entry frame.

#include <cstddef>
#include <cstdint>

#include "base/memory/AbortUnwindObject.h"

namespace Zunder {

class GC;
struct GCRootSnapshot;

class GCRoot {
public:
    static constexpr uint64_t kStackLike = 1;
    static constexpr uint64_t kExactlyTraced = 2;

    // A root over [start, start + size).
    GCRoot(GC* gc, const void* start, size_t size, bool stackLike = false, bool exact = false);
    // A root over the FixedMalloc block that holds this object.
    explicit GCRoot(GC* gc, bool exact = false);
    virtual ~GCRoot();
    GCRoot(const GCRoot&) = delete;
    GCRoot& operator=(const GCRoot&) = delete;

    virtual bool gcTrace(GC* /*gc*/, size_t /*cursor*/) { return false; }

    // Replaces the range, cancelling any part of the old one still queued for scanning.
    void set(const void* start, size_t size);
    GC* gc() const { return m_gc; }
    const void* start() const { return m_start; }
    size_t size() const { return size_t(m_sizeWord & ~uint64_t(3)); }
    bool isStackLike() const { return m_sizeWord & kStackLike; }
    bool isExactlyTraced() const { return m_sizeWord & kExactlyTraced; }

    // Detaches the root from its collector (used when the collector goes first).
    void destroy();

private:
    friend class GC;
    void attach();

    GC* m_gc;
    GCRoot* m_next = nullptr;
    GCRoot* m_previous = nullptr;
    const void* m_start;
    uint64_t m_sizeWord;
    uintptr_t* m_pendingItem = nullptr;    // the root's end marker on the mark stack
    GCRootSnapshot* m_snapshot = nullptr;  // the words marking took, for a large root
};

class GCCallback {
public:
    explicit GCCallback(GC* gc);
    virtual ~GCCallback();
    GCCallback(const GCCallback&) = delete;
    GCCallback& operator=(const GCCallback&) = delete;

    virtual void presweep() {}
    virtual void postsweep() {}
    virtual void prereap() {}
    virtual void postreap() {}
    virtual void prereapObject(void* /*object*/) {}

    GC* gc() const { return m_gc; }
    void destroy();

private:
    friend class GC;
    GC* m_gc;
    GCCallback* m_next = nullptr;
    GCCallback* m_previous = nullptr;
};

class GCEnterScope : public AbortUnwindObject {
public:
    enum Mode { kWait = 0, kTryOnly = 1 };

    explicit GCEnterScope(GC* gc, Mode mode = kWait);
    ~GCEnterScope() override;
    GCEnterScope(const GCEnterScope&) = delete;
    GCEnterScope& operator=(const GCEnterScope&) = delete;

    bool isActive() const { return m_gc != nullptr; }
    void unwind() override;

private:
    friend class GC;
    GC* m_gc = nullptr;
    GC* m_previous = nullptr;
};

}  // namespace Zunder

#include "base/memory/GC.h"

namespace Zunder {

// System memory whose words are references that the collector scans at the end of a
// cycle and that a reap's pinning scan tests.
struct GC::RCRootBlock {
    RCRootBlock(GC* gc, void* start, size_t size)
        : root(gc, start, size, true, false), start(start), size(size) {}

    GCRoot root;
    RCRootBlock* previous = nullptr;
    RCRootBlock* next = nullptr;
    void* start;
    size_t size;
};

template <class Visit>
void GC::forEachCallback(Visit&& visit) {
    for (GCCallback* callback = m_callbacks; callback;) {
        GCCallback* next = callback->m_next;
        visit(callback);
        callback = next;
    }
}

template <class Visit>
void GC::forEachRCRootBlock(Visit&& visit) {
    for (RCRootBlock* block = m_rcRootBlocks; block; block = block->next) visit(block->start, block->size);
}

}  // namespace Zunder
