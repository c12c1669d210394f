#pragma once
// The heap profiler's view of a collector, held by the collector while one is attached.
// It visits objects' contents: an object hands it the lists of atoms and the storage
// blocks it owns. Objects the engine names (the nodes of XML trees) report their birth
// with a name and a size and their release with a size; objects that own structures
// outside their block count them in their sizes when the observer asks for deep sizes. An object whose
// contents were asked for while it was still being constructed (when the storage did not exist yet) is handed
// to the observer again once its construction ends, so that nothing it owns is missed.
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
    // kDeepSizes when sizes are to include the structures an object owns.
    static constexpr int32_t kDeepSizes = 1;
    virtual int32_t sizeMode() const { return 0; }
    // A named object made, with its size, and one given up, with its size.
    virtual void objectAllocated(const void* /*object*/, const char* /*name*/, size_t /*bytes*/) {}
    virtual void objectFreed(const void* /*object*/, size_t /*bytes*/) {}

protected:
    GCMemoryObserver() = default;
};

}  // namespace Zunder
