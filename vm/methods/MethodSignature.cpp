/*
 * Allocates a signature as one block, the object followed by its type cells and then its default
 * atoms, and keeps both tails initialized, traced and released. A builder fills in the counts and
 * types first and calls summarizeArguments() last, since it derives its results from them.
 */
#include "vm/methods/MethodSignature.h"

#include <new>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

MethodSignature* MethodSignature::create(Zunder::GC* gc, uint32_t paramCount, uint32_t defaultCapacity) {
    // With 2 parameters and room for 1 default this adds 3 type cells, as index 0 is the receiver,
    // and 1 atom.
    const size_t extra =
        sizeof(Zunder::GCMember<Traits>) * (size_t(paramCount) + 1) + sizeof(Atom) * size_t(defaultCapacity);
    // The constructor does not touch the defaults, so they depend on the zeroed memory;
    // finalization is what runs the destructor that releases their atoms.
    void* memory = gc->allocExtra(
        sizeof(MethodSignature), extra,
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    return ::new (memory) MethodSignature(paramCount, defaultCapacity);
}

MethodSignature::MethodSignature(uint32_t paramCount, uint32_t defaultCapacity)
    : param_count(paramCount), m_typeCount(paramCount + 1), m_defaultCapacity(defaultCapacity) {
    for (uint32_t i = 0; i < m_typeCount; ++i) ::new (&paramTypes()[i]) Zunder::GCMember<Traits>();
}

MethodSignature::~MethodSignature() {
    AvmCore::releaseAtomRegion(defaults(), m_defaultCapacity);
}

void MethodSignature::setDefaultValue(uint32_t index, Atom value) {
    AvmCore::atomWriteBarrier(Zunder::GC::gcOf(this), this, &defaults()[index], value);
}

void MethodSignature::summarizeArguments() {
    max_argument_count = m_allowExtraArgs ? uint32_t(INT32_MAX) : param_count;
    uint32_t mask = 0;
    bool everyCoerced = false;
    for (uint32_t i = 1; i <= param_count; ++i) {
        const uint32_t kind = builtinKindOf(paramTraits(i));
        if (kind == kBuiltinTypeNone) continue;
        // Two int parameters give the mask 6, bits 1 and 2. An int at position 32 has no bit, so
        // it takes the other branch.
        if (kind == kBuiltinTypeInt && i < 32)
            mask |= uint32_t(1) << i;
        else
            everyCoerced = true;
    }
    int_parameter_mask = mask;
    m_everyArgumentCoerced = everyCoerced;
}

bool MethodSignature::returnsNumber() const {
    return builtinKindOf(m_returnType) == kBuiltinTypeNumber;
}

bool MethodSignature::gcTrace(Zunder::GC* gc, size_t cursor) {
    QCachedItem::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_returnType);
    for (uint32_t i = 0; i < m_typeCount; ++i) gc->traceObjectPointer(paramTypes()[i]);
    for (uint32_t i = 0; i < m_defaultCapacity; ++i) gc->traceAtom(defaults()[i]);
    return false;
}

}  // namespace Quenvar
