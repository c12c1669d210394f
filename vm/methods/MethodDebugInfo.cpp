#include "vm/methods/MethodDebugInfo.h"

#include <algorithm>
#include <new>

#include "base/memory/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace Quenvar {

MethodDebugInfo* MethodDebugInfo::create(AvmCore* core, int32_t localCount, int32_t codeSize,
                                         int32_t scopeCount) {
    // At least one register slot, so the record always has one name to read.
    const uint32_t slots = uint32_t(std::max(localCount, 1));
    void* memory = core->gc->allocExtra(
        sizeof(MethodDebugInfo), sizeof(Zunder::RCMember<String>) * size_t(slots),
        Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    return ::new (memory) MethodDebugInfo(core, localCount, codeSize, scopeCount, slots);
}

MethodDebugInfo::MethodDebugInfo(AvmCore* core, int32_t localCount, int32_t codeSize, int32_t scopeCount,
                                 uint32_t slots)
    : m_core(core),
      m_codeSize(codeSize),
      m_localCount(localCount),
      m_scopeCount(scopeCount),
      m_nameSlots(slots) {
    for (uint32_t i = 0; i < slots; ++i) ::new (&names()[i]) Zunder::RCMember<String>(core->emptyString);
}

MethodDebugInfo::~MethodDebugInfo() {
    for (uint32_t i = 0; i < m_nameSlots; ++i) names()[i].~RCMember<String>();
}

bool MethodDebugInfo::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_block);
    for (uint32_t i = 0; i < m_nameSlots; ++i) gc->traceObjectPointer(names()[i]);
    return false;
}

void MethodDebugInfo::updateSourceLines(int32_t line, int32_t offset) {
    if (m_firstSourceLine == 0 || line < m_firstSourceLine) m_firstSourceLine = line;
    if (m_offsetOfFirstLine == 0 || offset < m_offsetOfFirstLine) m_offsetOfFirstLine = offset;
    if (m_lastSourceLine == 0 || line > m_lastSourceLine) m_lastSourceLine = line;
}

void MethodDebugInfo::setRegName(int32_t index, String* name) {
    if (index < 0 || index >= m_localCount || !name) return;
    if (names()[index].get() != m_core->emptyString) return;
    names()[index] = m_core->internString(name);
}

String* MethodDebugInfo::regName(int32_t index) const {
    if (index < 0 || index >= m_localCount) return m_core->emptyString;
    return names()[index];
}

}  // namespace Quenvar
