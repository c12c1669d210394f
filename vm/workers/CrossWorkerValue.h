#pragma once
// A value in a form that another worker can read: it lives on the fixed heap, outside
// every collector, and is owned by the table or message that holds it. Deleting it
// releases whatever it refers to. The kinds (booleans, numbers, references to shared
// objects, serialized bytes) derive from it; each makes the value anew in the reading
// worker, as often as it is read.

#include <cstddef>

#include "base/memory/FixedMalloc.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class Toplevel;

class CrossWorkerValue {
public:
    CrossWorkerValue() = default;
    virtual ~CrossWorkerValue() = default;
    CrossWorkerValue(const CrossWorkerValue&) = delete;
    CrossWorkerValue& operator=(const CrossWorkerValue&) = delete;

    // The value in the worker of `toplevel`.
    virtual Atom toAtom(Toplevel* toplevel) = 0;
    // A second holder of the same value, for a reader that must make its object after
    // letting go of the lock that guards this one: it runs no script and shares the
    // fixed-heap parts, which no reading changes.
    virtual CrossWorkerValue* clone() const = 0;

    static void* operator new(size_t size) { return Zunder::fixedMalloc(size); }
    static void operator delete(void* block) { Zunder::fixedFree(block); }
};

}  // namespace Quenvar
