#pragma once
// One loaded bytecode block bound to a domain environment and a code context: the
// method environments of the block's methods in that domain, and the cache of the
// global objects that compiled code's finddef found for each of the block's names, so
// a repeated finddef of one name is a single load, and the records of compiled code's
// property sites for the same names (made on first use). Running code reaches through the
// code context the security domain and compatibility switches of its content.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/abc/PoolObject.h"
#include "vm/runtime/CodeContext.h"

namespace Quenvar {

class AvmCore;
class CodeContext;
class DomainEnv;
class MethodEnv;
class PoolObject;
class PropertySiteCache;
class ScriptObject;

class AbcEnv final : public Zunder::GCTraceableObject {
public:
    // One global object per multiname index of the pool; null until found. Each slot
    // counts its global: a cached global may be one whose script let go of it (its
    // initializer threw after the global was found).
    class DefinitionCache final : public Zunder::GCTraceableObject {
    public:
        static constexpr uint32_t kTraceChunk = 250;
        static DefinitionCache* create(Zunder::GC* gc, uint32_t count);
        ~DefinitionCache() override;
        bool gcTrace(Zunder::GC* gc, size_t cursor) override;

        uint32_t count() const { return m_count; }
        ScriptObject* get(uint32_t index) const { return slots()[index]; }
        void set(uint32_t index, ScriptObject* object);

    private:
        explicit DefinitionCache(uint32_t count);
        Zunder::RCMember<ScriptObject>* slots() {
            return reinterpret_cast<Zunder::RCMember<ScriptObject>*>(this + 1);
        }
        const Zunder::RCMember<ScriptObject>* slots() const {
            return reinterpret_cast<const Zunder::RCMember<ScriptObject>*>(this + 1);
        }

        uint32_t m_count;
        // gcTrace names every slot, 250 per step; the slots follow the object.
    };

    // The code context may be null (no content owns the code); the domain environment
    // is then null too. Makes sure the pool's table of resolved names exists.
    static AbcEnv* create(Zunder::GC* gc, PoolObject* pool, CodeContext* codeContext);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    PoolObject* pool() const { return m_pool; }
    DomainEnv* domainEnv() const { return m_domainEnv; }
    CodeContext* codeContext() const { return m_codeContext; }
    AvmCore* core() const { return m_core; }
    // One 64-bit counter per method; null without a debugger.
    uint64_t* invocationCounts() const { return m_invocationCounts; }
    DefinitionCache* definitionCache() const { return m_definitionCache; }
    // One record per multiname index of the pool, made on the first call.
    PropertySiteCache* propertySites();

    uint32_t methodCount() const { return m_methodCount; }
    // The index is below the method count.
    MethodEnv* methodEnv(uint32_t methodIndex) const { return methodEnvs()[methodIndex]; }
    void setMethodEnv(uint32_t methodIndex, MethodEnv* env) { methodEnvs()[methodIndex] = env; }

private:
    AbcEnv(PoolObject* pool, CodeContext* codeContext, uint32_t methodCount);
    Zunder::GCMember<MethodEnv>* methodEnvs() {
        return reinterpret_cast<Zunder::GCMember<MethodEnv>*>(this + 1);
    }
    const Zunder::GCMember<MethodEnv>* methodEnvs() const {
        return reinterpret_cast<const Zunder::GCMember<MethodEnv>*>(this + 1);
    }

    Zunder::GCMember<PoolObject> m_pool;
    Zunder::GCMember<DomainEnv> m_domainEnv;
    Zunder::GCMember<CodeContext> m_codeContext;
    Zunder::GCMember<uint64_t> m_invocationCounts;
    AvmCore* m_core;
    Zunder::GCMember<DefinitionCache> m_definitionCache;
    Zunder::GCMember<PropertySiteCache> m_propertySites;
    uint32_t m_methodCount;
    // gcTrace names m_pool, m_domainEnv, m_codeContext, m_invocationCounts,
    // m_definitionCache, m_propertySites and every method environment; those follow
    // the object.
};

}  // namespace Quenvar
