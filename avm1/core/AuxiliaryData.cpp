#include "avm1/core/AuxiliaryData.h"

#include "base/memory/SystemAlloc.h"

namespace avm1 {

// A sweep may destroy the record before its object, which then finds no record to run
// its native finalizer from (a player's heap going away takes both): the record runs it,
// with no object.
AuxiliaryData::~AuxiliaryData() {
    if (NativeFinalizer finalizer = nativeFinalizer) {
        nativeFinalizer = nullptr;
        finalizer(nullptr, nativeData);
    }
    Zunder::systemFree(registeredId);
}

}  // namespace avm1
