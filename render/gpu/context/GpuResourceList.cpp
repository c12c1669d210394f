/*
 * Keeps the intrusive list of GPU resources and runs the release and restore walks over it. Each
 * walk pushes a cursor on a stack held by the list, takes its nodes through that cursor and pops
 * it on leaving the scope; unlinking a node edits the same stack along with the links.
 */
#include "render/gpu/context/GpuResourceList.h"

#include <cassert>
#include <cstddef>

namespace render {

// A cursor is addressed by its depth: a nested walk may grow the cursor stack.
class GpuResourceList::WalkScope {
public:
    explicit WalkScope(GpuResourceList& list) : m_list(list), m_depth(list.walkCursors.size()) {
        list.walkCursors.push_back(list.head);
    }
    ~WalkScope() { m_list.walkCursors.pop_back(); }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    // The node to visit now; the cursor moves on before the node's call.
    GpuResource* take() {
        GpuResource*& cursor = m_list.walkCursors[m_depth];
        GpuResource* node = cursor;
        if (node) cursor = node->next;
        return node;
    }

private:
    GpuResourceList& m_list;
    size_t m_depth;
};

GpuResourceList::~GpuResourceList() {
    // `detach` moves `head` on at each turn, which ends the loop. A node destroyed later finds no
    // owner and does not reach back into this list.
    while (head) {
        assert(head->owner == this);
        detach(head);
    }
}

void GpuResourceList::attach(GpuResource* node) {
    if (node->owner == this) return;
    assert(node->owner == nullptr && node->next == nullptr && node->prev == nullptr);
    node->next = head;
    node->prev = nullptr;
    if (head)
        head->prev = node;
    else
        tail = node;
    head = node;
    node->owner = this;
    assert(keepsEndsConsistent());
}

void GpuResourceList::detach(GpuResource* node) {
    if (node->owner != this) return;
    // In a list A, B, C, while A's `release` runs the cursor is B; detaching B there moves the
    // cursor to C. This has to come before B's links are cleared.
    for (GpuResource*& cursor : walkCursors)
        if (cursor == node) cursor = node->next;
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    node->next = node->prev = nullptr;
    node->owner = nullptr;
    assert(keepsEndsConsistent());
}

void GpuResourceList::releaseAll() {
    releaseEachResource();
}

bool GpuResourceList::restoreAll() {
    return restoreEachResource();
}

void GpuResourceList::releaseEachResource() {
    WalkScope walk(*this);
    while (GpuResource* node = walk.take()) node->release();
}

bool GpuResourceList::restoreEachResource() {
    WalkScope walk(*this);
    while (GpuResource* node = walk.take())
        if (!node->restore()) return false;
    return true;
}

uint64_t GpuResourceList::totalGpuBytes() {
    uint64_t total = 0;
    // This walk has no cursor, so a `gpuByteSize` override must not detach the node it is called
    // on.
    for (GpuResource* node = head; node; node = node->next) total += node->gpuByteSize();
    return total;
}

}  // namespace render
