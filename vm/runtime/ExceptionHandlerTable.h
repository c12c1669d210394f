#pragma once
// The catch regions of a bytecode method, in the order of its body: each covers the
// code offsets [from, to), jumps to `target` and catches values of `type` (null: every
// value) into a catch scope of type `scopeTraits`. The verifier allocates the table for
// its count and fills the records.

#include <cstdint>

#include "base/memory/GCMember.h"

namespace Quenvar {

class Traits;

struct ExceptionHandler {
    Zunder::GCMember<Traits> type;
    Zunder::GCMember<Traits> scopeTraits;
    int32_t target;
    int32_t from;
    int32_t to;
};

class ExceptionHandlerTable : public Zunder::GCTraceableObject {
public:
    static ExceptionHandlerTable* create(Zunder::GC* gc, uint32_t count) {
        const size_t extra = count > 1 ? (count - 1) * sizeof(ExceptionHandler) : 0;
        void* memory = gc->alloc(
            sizeof(ExceptionHandlerTable) + extra,
            Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
        return new (memory) ExceptionHandlerTable(count);
    }

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        for (uint32_t i = 0; i < m_count; ++i) {
            gc->traceObjectPointer(static_cast<const void*>(m_handlers[i].type.get()));
            gc->traceObjectPointer(static_cast<const void*>(m_handlers[i].scopeTraits.get()));
        }
        return false;
    }

    uint32_t count() const { return m_count; }
    const ExceptionHandler& handler(uint32_t index) const { return m_handlers[index]; }
    void setHandler(uint32_t index, Traits* type, Traits* scopeTraits, int32_t from, int32_t to,
                    int32_t target) {
        ExceptionHandler& entry = m_handlers[index];
        entry.type = type;
        entry.scopeTraits = scopeTraits;
        entry.from = from;
        entry.to = to;
        entry.target = target;
    }

private:
    explicit ExceptionHandlerTable(uint32_t count) : m_count(count) {}
    static void* operator new(size_t, void* memory) { return memory; }

    uint32_t m_count;
    ExceptionHandler m_handlers[1];
    // gcTrace names each handler's type and scopeTraits; the handlers follow the object.
};

}  // namespace Quenvar
