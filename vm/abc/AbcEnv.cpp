/*
 * Allocates an AbcEnv and its definition cache as collector objects with their slot arrays
 * directly behind them, and tells the collector which pointers they hold. The create functions
 * reserve object and slots in one allocation, and the constructors then build the slots in place.
 * Property-site records wait for the first request and rely on the resolved names that the AbcEnv
 * constructor has the pool build.
 */
#include "vm/abc/AbcEnv.h"

#include <algorithm>
#include <new>

#include "base/memory/GC.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/PropertySiteCache.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

AbcEnv::DefinitionCache* AbcEnv::DefinitionCache::create(Zunder::GC* gc, uint32_t count) {
    void* memory =
        gc->allocExtra(sizeof(DefinitionCache), sizeof(Zunder::RCMember<ScriptObject>) * size_t(count),
                       Zunder::kGCTracedFinalized);
    return ::new (memory) DefinitionCache(count);
}

AbcEnv::DefinitionCache::DefinitionCache(uint32_t count) : m_count(count) {
    // The memory behind the object is raw, so each slot is constructed before set() can assign to
    // it.
    for (uint32_t i = 0; i < count; ++i) ::new (&slots()[i]) Zunder::RCMember<ScriptObject>();
}

AbcEnv::DefinitionCache::~DefinitionCache() {
    // These slots are not declared members, so without this loop their counts on the globals would
    // never be released.
    for (uint32_t i = 0; i < m_count; ++i) slots()[i].~RCMember();
}

void AbcEnv::DefinitionCache::set(uint32_t index, ScriptObject* object) {
    slots()[index] = object;
}

// Example: with 600 slots, cursors 0 and 1 trace 0-249 and 250-499 and return true; cursor 2
// traces 500-599 and returns false.
bool AbcEnv::DefinitionCache::gcTrace(Zunder::GC* gc, size_t cursor) {
    const size_t start = size_t(kTraceChunk) * cursor;
    if (start >= m_count) return false;
    const size_t end = std::min<size_t>(start + kTraceChunk, m_count);
    for (size_t i = start; i < end; ++i) gc->traceObjectPointer(slots()[i]);
    return end < m_count;
}

AbcEnv* AbcEnv::create(Zunder::GC* gc, PoolObject* pool, CodeContext* codeContext) {
    const uint32_t methodCount = pool->methods.length();
    // At least one slot, so the object is never smaller than its header and one entry.
    const size_t extra = sizeof(Zunder::GCMember<MethodEnv>) * std::max<size_t>(methodCount, 1);
    void* memory = gc->allocExtra(sizeof(AbcEnv), extra, Zunder::kGCTracedFinalized);
    return ::new (memory) AbcEnv(pool, codeContext, methodCount);
}

AbcEnv::AbcEnv(PoolObject* pool, CodeContext* codeContext, uint32_t methodCount)
    : m_pool(pool),
      m_domainEnv(codeContext ? codeContext->domainEnv() : nullptr),
      m_codeContext(codeContext),
      m_core(pool->core),
      m_methodCount(methodCount) {
    // With no methods one slot is still built, but m_methodCount stays 0, so gcTrace skips it.
    for (uint32_t i = 0; i < std::max<uint32_t>(methodCount, 1); ++i)
        ::new (&methodEnvs()[i]) Zunder::GCMember<MethodEnv>();
    Zunder::GC* gc = m_core->gc;
    m_definitionCache = DefinitionCache::create(gc, pool->multinameCount());
    if (m_core->debugger) {
        const size_t bytes = sizeof(uint64_t) * std::max<size_t>(methodCount, 1);
        m_invocationCounts = static_cast<uint64_t*>(gc->alloc(bytes, Zunder::kGCZero));
    }
    pool->buildResolvedNames();
}

PropertySiteCache* AbcEnv::propertySites() {
    if (!m_propertySites) m_propertySites = PropertySiteCache::create(m_core->gc, m_pool->resolvedNames());
    return m_propertySites;
}

// Finishes in one step whatever the method count; a new collector-managed field must be added here
// too.
bool AbcEnv::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_pool);
    gc->traceObjectPointer(m_domainEnv);
    gc->traceObjectPointer(m_codeContext);
    gc->traceObjectPointer(m_invocationCounts);
    gc->traceObjectPointer(m_definitionCache);
    gc->traceObjectPointer(m_propertySites);
    for (uint32_t i = 0; i < m_methodCount; ++i) gc->traceObjectPointer(methodEnvs()[i]);
    return false;
}

}  // namespace Quenvar
