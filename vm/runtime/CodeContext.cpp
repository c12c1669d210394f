#include "vm/runtime/CodeContext.h"

#include "vm/runtime/DomainEnv.h"

namespace Quenvar {

bool CodeContext::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_domainEnv);
    gc->traceObjectPointer(m_compatibility);
    return false;
}

}  // namespace Quenvar
