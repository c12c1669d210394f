#include "abc/VTable.h"

#include "abc/Traits.h"
#include "memory/GC.h"
#include "runtime/ScriptObject.h"
#include "runtime/Toplevel.h"

namespace Quenvar {

namespace {
constexpr int kCorruptAbcError = 1107;
}

VTable::VTable(Traits* traits, VTable* base, Toplevel* toplevel)
    : createInstanceProc(base ? base->createInstanceProc : &createInstanceWithoutProcedure),
      m_toplevel(toplevel),
      m_base(base),
      m_traits(traits) {}

AvmCore* VTable::core() const {
    return m_traits->core();
}

bool VTable::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_toplevel);
    gc->traceObjectPointer(m_base);
    gc->traceObjectPointer(m_traits);
    return false;
}

ScriptObject* VTable::createInstanceWithoutProcedure(ScriptObject* classObject) {
    classObject->toplevel()->throwTypeError(kCorruptAbcError);
}

}  // namespace Quenvar
