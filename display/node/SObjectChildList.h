#pragma once
// The index list of a display object's children for script access: a collected
// holder of one growable list of the children in depth order, made on the first
// rebuild and emptied and refilled by each later one. A sweep may finalize the list's
// block before its holder: the list then leaves its block to the collector.

#include <new>

#include "base/memory/GC.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"

namespace coreplayer {

struct SObject;

class SObjectChildList final : public Zunder::GCTraceableObject {
public:
    static SObjectChildList* create(Zunder::GC* gc) {
        return ::new (gc->alloc(sizeof(SObjectChildList), kAllocFlags)) SObjectChildList(gc);
    }
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        children.gcTrace(gc);
        return false;
    }

    Zunder::CollectedOwnerList<Zunder::GCList<SObject>> children;
    // gcTrace names children.

private:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;
    explicit SObjectChildList(Zunder::GC* gc) : children(gc, 2) {}
};

}  // namespace coreplayer
