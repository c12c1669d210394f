#include "vm/abc/PropertySiteCache.h"

#include <algorithm>
#include <new>

#include "base/memory/GC.h"
#include "vm/abc/ResolvedNameTable.h"
#include "vm/abc/VTable.h"

namespace Quenvar {

void PropertySite::fill(VTable* type, Atom key, uint32_t tableOffset) {
    m_type = type;
    m_key = key;
    m_tableOffset = tableOffset;
}

PropertySiteCache* PropertySiteCache::create(Zunder::GC* gc, const ResolvedNameTable* names) {
    void* memory = gc->allocExtra(sizeof(PropertySiteCache), sizeof(PropertySite) * size_t(names->count()),
                                  Zunder::kGCTracedFinalized);
    return ::new (memory) PropertySiteCache(names);
}

PropertySiteCache::PropertySiteCache(const ResolvedNameTable* names) : m_count(names->count()) {
    for (uint32_t i = 0; i < m_count; ++i) {
        PropertySite* record = ::new (site(i)) PropertySite();
        record->m_name = &names->at(i);
    }
}

PropertySiteCache::~PropertySiteCache() {
    for (uint32_t i = 0; i < m_count; ++i) site(i)->~PropertySite();
}

bool PropertySiteCache::gcTrace(Zunder::GC* gc, size_t cursor) {
    const size_t start = size_t(kTraceChunk) * cursor;
    if (start >= m_count) return false;
    const size_t end = std::min<size_t>(start + kTraceChunk, m_count);
    for (size_t i = start; i < end; ++i) gc->traceObjectPointer(sites()[i].m_type);
    return end < m_count;
}

}  // namespace Quenvar
