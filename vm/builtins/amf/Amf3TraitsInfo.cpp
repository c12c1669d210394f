#include "builtins/amf/Amf3TraitsInfo.h"

#include "core/AvmCore.h"
#include "core/String.h"
#include "memory/GC.h"
#include "runtime/ClassClosure.h"

namespace Quenvar {

Amf3TraitsInfo::Amf3TraitsInfo(Zunder::GC* gc, String* aliasName, bool isDynamic, bool isExternalizable)
    : m_isDynamic(isDynamic), m_isExternalizable(isExternalizable) {
    new (&m_propertyNames) Zunder::AtomList(gc);
    m_aliasName = aliasName;
}

// A sweep may have finalized the name list's block before this object: what the block
// holds is then left to the collector, as is everything when the core is gone.
Amf3TraitsInfo::~Amf3TraitsInfo() {
    Zunder::GC* gc = Zunder::GC::gcOf(this);
    if (!gc->isSweeping() && AvmCore::coreOf(gc)) m_propertyNames.~AtomList();
}

bool Amf3TraitsInfo::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_aliasName);
    gc->traceObjectPointer(m_classObject);
    m_propertyNames.gcTrace(gc);
    return false;
}

}  // namespace Quenvar
