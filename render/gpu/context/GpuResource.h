#pragma once
// The registration node of an object that holds GL names for one display context. Each
// node is in at most one list, and `owner` names that list (null when in none); a node
// in no list has null `next` and `prev`. Registering costs the three pointers and no
// allocation: the list is intrusive, doubly linked, newest at the head.

#include <cstdint>

namespace render {

class GpuResourceList;

class GpuResource {
public:
    // Registers at the head of `owner`'s list when one is given.
    explicit GpuResource(GpuResourceList* owner);
    virtual ~GpuResource();
    GpuResource(const GpuResource&) = delete;
    GpuResource& operator=(const GpuResource&) = delete;

    // Deletes the GL objects now; the GL context is still current.
    virtual void release() = 0;
    // The GL context was (re)created: forget or rebuild the GL objects; false when
    // rebuilding failed.
    virtual bool restore() = 0;
    virtual uint64_t gpuByteSize() { return 0; }

    GpuResourceList* getOwner() const { return owner; }

private:
    friend class GpuResourceList;

    GpuResource* next = nullptr;
    GpuResource* prev = nullptr;
    GpuResourceList* owner = nullptr;
};

}  // namespace render
