#pragma once
// The description of one method of a loaded block, of a synthetic initializer, or of a
// native method: where it lies in its block, how it is entered, its flags and its
// printable name.
//
// Flags: the low byte is the method flag byte of the bytecode format; the rest are the
// VM's own, up to bit 39.

#include <cstdint>

#include "core/String.h"
#include "memory/GCMember.h"

namespace Quenvar {

class AvmCore;
class ExceptionHandlerTable;
class PoolObject;

class MethodInfo : public Zunder::GCTraceableObject {
public:
    enum Flag : uint64_t {
        kNeedArguments = 0x01,
        kNeedActivation = 0x02,
        kNeedRest = 0x04,
        kHasOptional = 0x08,
        kIgnoreRest = 0x10,
        kNative = 0x20,
        kSetDxns = 0x40,
        kHasParamNames = 0x80,
        kIsGetter = 0x100,
        kIsSetter = 0x200,
        kOverride = 0x400,
        kBuiltin = 0x800,
        kCompiledAheadOfTime = uint64_t(1) << 33,
    };

    MethodInfo(PoolObject* pool, int32_t methodId, uint64_t flags);
    ~MethodInfo() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    PoolObject* pool() const { return m_pool; }
    int32_t methodId() const { return m_methodId; }
    uint64_t flags() const { return m_flags; }
    bool isNative() const { return m_flags & kNative; }
    bool isBuiltin() const { return m_flags & kBuiltin; }
    bool isCompiledAheadOfTime() const { return m_flags & kCompiledAheadOfTime; }

    // The handler table of a bytecode method, built by the verifier; null before.
    ExceptionHandlerTable* exceptions() const { return m_exceptions; }
    void setExceptions(ExceptionHandlerTable* table) { m_exceptions = table; }

    // The printable name: the name given to the method, else "MethodInfo-" and its id.
    String* getMethodName(AvmCore* core);
    void setMethodName(String* name) { m_methodName = name; }

private:
    Zunder::GCMember<PoolObject> m_pool;
    int32_t m_methodId;
    uint64_t m_flags;
    Zunder::GCMember<ExceptionHandlerTable> m_exceptions;
    Zunder::RCMember<String> m_methodName;
    // gcTrace names the pool, the handler table and the name.
};

}  // namespace Quenvar
