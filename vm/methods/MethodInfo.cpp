#include "methods/MethodInfo.h"

#include "abc/PoolObject.h"
#include "core/AvmCore.h"
#include "core/String.h"
#include "runtime/ExceptionHandlerTable.h"

namespace Quenvar {

MethodInfo::MethodInfo(PoolObject* pool, int32_t methodId, uint64_t flags)
    : m_pool(pool), m_methodId(methodId), m_flags(flags) {}

MethodInfo::~MethodInfo() = default;

bool MethodInfo::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_pool);
    gc->traceObjectPointer(m_exceptions);
    gc->traceObjectPointer(m_methodName);
    return false;
}

String* MethodInfo::getMethodName(AvmCore* core) {
    if (m_methodName) return m_methodName;
    return core->concatStrings(core->newConstantStringLatin1("MethodInfo-"), core->uintToString(uint32_t(m_methodId)));
}

}  // namespace Quenvar
