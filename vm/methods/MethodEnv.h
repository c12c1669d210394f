#pragma once
// A method bound to the scope chain it runs under. So far it carries the method and the
// chain, through which running code reaches its block and its code context.

#include "memory/GCMember.h"
#include "methods/MethodInfo.h"
#include "runtime/ScopeChain.h"

namespace Quenvar {

class MethodEnv : public Zunder::GCTraceableObject {
public:
    MethodEnv(MethodInfo* method, ScopeChain* scope) : m_method(method), m_scope(scope) {}

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(m_method);
        gc->traceObjectPointer(m_scope);
        return false;
    }

    MethodInfo* method() const { return m_method; }
    ScopeChain* scope() const { return m_scope; }
    AbcEnv* abcEnv() const { return m_scope ? m_scope->abcEnv() : nullptr; }
    AvmCore* core() const { return m_method->pool()->core; }

private:
    Zunder::GCMember<MethodInfo> m_method;
    Zunder::GCMember<ScopeChain> m_scope;
};

}  // namespace Quenvar
