#pragma once
// The owner side of GPU resources: the display context keeps every resource created for
// it here, to release all GL objects when its GL context goes and restore them when a
// new one comes up. `head` and `tail` are both null or both set; `head->prev` and
// `tail->next` are null; every node between them has this list as its `owner`.
//
// A walk (`releaseAll`, `restoreAll`) may meet resources that leave the list from
// inside their own call, themselves or others (a texture that frees its render
// target): each walk in progress has a cursor, the next node it visits, and `detach`
// moves every cursor past a node that leaves, so no walk reads a node that has gone,
// nested walks included. A node attached during a walk lands at the head, behind the
// cursors, and is not visited.

#include <cstdint>
#include <vector>

#include "render/gpu/context/GpuResource.h"

namespace render {

class GpuResourceList {
public:
    GpuResourceList() = default;
    // Orphans the remaining nodes (they are not deleted).
    virtual ~GpuResourceList();
    GpuResourceList(const GpuResourceList&) = delete;
    GpuResourceList& operator=(const GpuResourceList&) = delete;

    // Links a node that is in no list at the head; a node already here stays in place.
    void attach(GpuResource* node);
    // Unlinks a node of this list and clears its links; nothing for a node of another.
    void detach(GpuResource* node);

    // `release` on every node, head to tail.
    virtual void releaseAll();
    // `restore` head to tail, stopping at the first that fails; true for an empty list.
    virtual bool restoreAll();
    virtual uint64_t totalGpuBytes();

    bool isEmpty() const { return head == nullptr; }
    GpuResource* first() const { return head; }

protected:
    // The plain walks, for owners whose overrides of the walks do more around them.
    void releaseEachResource();
    bool restoreEachResource();

private:
    bool keepsEndsConsistent() const { return (head == nullptr) == (tail == nullptr); }

    GpuResource* head = nullptr;
    GpuResource* tail = nullptr;
    class WalkScope;

    // The cursor of each walk in progress, the outermost first.
    std::vector<GpuResource*> walkCursors;
};

}  // namespace render
