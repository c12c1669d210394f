#include "vm/debugger/DebugRecords.h"

#include <cstdlib>
#include <cstring>

#include "base/memory/GC.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/methods/MethodInfo.h"

namespace Quenvar {

// ----- LineBitSet

LineBitSet::~LineBitSet() {
    std::free(m_heap);
}

void LineBitSet::set(int32_t line) {
    if (line < 0) return;
    const int32_t word = line / 64;
    if (word >= m_capacity) {
        int32_t capacity = m_capacity;
        while (capacity <= word) capacity *= 2;
        auto* grown = static_cast<uint64_t*>(std::calloc(size_t(capacity), sizeof(uint64_t)));
        if (!grown) std::abort();
        std::memcpy(grown, words(), sizeof(uint64_t) * size_t(m_capacity));
        std::free(m_heap);
        m_heap = grown;
        m_capacity = capacity;
    }
    words()[word] |= uint64_t(1) << (line % 64);
}

void LineBitSet::clear(int32_t line) {
    if (line < 0 || line / 64 >= m_capacity) return;
    words()[line / 64] &= ~(uint64_t(1) << (line % 64));
}

void LineBitSet::clearAll() {
    std::memset(words(), 0, sizeof(uint64_t) * size_t(m_capacity));
}

bool LineBitSet::test(int32_t line) const {
    if (line < 0 || line / 64 >= m_capacity) return false;
    return (words()[line / 64] >> (line % 64)) & 1;
}

// ----- SourceFileInfo

SourceFileInfo::SourceFileInfo(AvmCore* core, String* name) : m_name(name), m_functions(core->gc, 128) {}

SourceFileInfo::~SourceFileInfo() {
    if (!Zunder::GC::gcOf(this)->isSweeping()) m_functions.~GCList();
}

bool SourceFileInfo::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_name);
    m_functions.gcTrace(gc);
    return false;
}

void SourceFileInfo::addLine(int32_t line, MethodInfo* method, int32_t offset) {
    if (m_functions.indexOf(method) == Zunder::kListNotFound) m_functions.add(method);
    method->updateSourceLines(line, offset);
    m_codeLines.set(line);
}

bool SourceFileInfo::setBreakpoint(int32_t line) {
    if (!m_codeLines.test(line)) return false;
    m_breakpoints.set(line);
    return true;
}

bool SourceFileInfo::clearBreakpoint(int32_t line) {
    if (!m_breakpoints.test(line)) return false;
    m_breakpoints.clear(line);
    return true;
}

// ----- AbcDebugInfo

AbcDebugInfo::AbcDebugInfo(AvmCore* core, PoolObject* pool, uint32_t size)
    : m_pool(pool), m_sources(core->gc, 128), m_size(size) {}

AbcDebugInfo::~AbcDebugInfo() {
    if (!Zunder::GC::gcOf(this)->isSweeping()) m_sources.~GCList();
}

bool AbcDebugInfo::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_pool);
    m_sources.gcTrace(gc);
    return false;
}

SourceFileInfo* AbcDebugInfo::findSourceFile(const String* name) const {
    if (!name) return nullptr;
    for (uint32_t i = 0; i < m_sources.length(); ++i)
        if (SourceFileInfo* file = m_sources.get(i); String::equalsStrings(file->name(), name)) return file;
    return nullptr;
}

}  // namespace Quenvar
