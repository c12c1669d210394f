#pragma once
// One loaded bytecode block bound to a domain environment and a code context. So far
// it carries the pool and the code context, through which running code is tied to the
// security domain and compatibility switches of the content that loaded it.

#include "memory/GCMember.h"
#include "abc/PoolObject.h"
#include "runtime/CodeContext.h"

namespace Quenvar {

class AbcEnv : public Zunder::GCTraceableObject {
public:
    AbcEnv(PoolObject* pool, CodeContext* codeContext) : m_pool(pool), m_codeContext(codeContext) {}

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(m_pool);
        gc->traceObjectPointer(m_codeContext);
        return false;
    }

    PoolObject* pool() const { return m_pool; }
    CodeContext* codeContext() const { return m_codeContext; }

private:
    Zunder::GCMember<PoolObject> m_pool;
    Zunder::GCMember<CodeContext> m_codeContext;
};

}  // namespace Quenvar
