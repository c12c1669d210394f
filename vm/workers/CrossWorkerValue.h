#pragma once
// A value in a form that another worker can read: it lives on the fixed heap, outside
// every collector, and is owned by the table or message that holds it. Deleting it
// releases whatever it refers to. The kinds (booleans, numbers, references to shared
// objects, serialized bytes) derive from it.

#include <cstddef>

#include "memory/FixedMalloc.h"

namespace Quenvar {

class CrossWorkerValue {
public:
    CrossWorkerValue() = default;
    virtual ~CrossWorkerValue() = default;
    CrossWorkerValue(const CrossWorkerValue&) = delete;
    CrossWorkerValue& operator=(const CrossWorkerValue&) = delete;

    static void* operator new(size_t size) { return Zunder::fixedMalloc(size); }
    static void operator delete(void* block) { Zunder::fixedFree(block); }
};

}  // namespace Quenvar
