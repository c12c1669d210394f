/*
 * Sets up a class's traits record with no property names yet, and reports its references to the
 * collector.
 */
#include "vm/builtins/amf/Amf3TraitsInfo.h"

#include "base/memory/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

Amf3TraitsInfo::Amf3TraitsInfo(Zunder::GC* gc, String* aliasName, bool isDynamic, bool isExternalizable)
    : m_propertyNames(gc), m_isDynamic(isDynamic), m_isExternalizable(isExternalizable) {
    m_aliasName = aliasName;
}

bool Amf3TraitsInfo::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    // A collected member added later must be traced here too, or its target could be freed while
    // still in use.
    gc->traceObjectPointer(m_aliasName);
    gc->traceObjectPointer(m_classObject);
    m_propertyNames.gcTrace(gc);
    return false;
}

}  // namespace Quenvar
