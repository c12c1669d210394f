#pragma once
// The heap profiler's view of a collector, held by the collector while one is attached.
// It visits objects' contents: an object hands it the lists of atoms and the storage
// blocks it owns. An object whose contents were asked for while it was still being
// constructed (when the storage did not exist yet) is handed to the observer again once
// its construction ends, so that nothing it owns is missed.
//
// The slot belongs to its collector and is read and written only by threads that have
// entered that collector.

#include <cstddef>
#include <cstdint>

namespace Zunder {

class GCMemoryObserver {
public:
    virtual ~GCMemoryObserver() = default;

    // An object whose visit came too early, after its construction.
    virtual void objectConstructed(const void* object) = 0;
    // A list of atoms an object holds, in place.
    virtual void visitAtoms(const uintptr_t* atoms, uint32_t count) = 0;
    // A block of memory an object owns outside its own allocation.
    virtual void visitBlock(const void* block, size_t bytes) = 0;

protected:
    GCMemoryObserver() = default;
};

}  // namespace Zunder
