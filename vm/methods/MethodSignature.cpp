#include "vm/methods/MethodSignature.h"

#include <new>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

MethodSignature* MethodSignature::create(Zunder::GC* gc, uint32_t paramCount, uint32_t defaultCapacity) {
    const size_t extra =
        sizeof(Zunder::GCMember<Traits>) * (size_t(paramCount) + 1) + sizeof(Atom) * size_t(defaultCapacity);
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
