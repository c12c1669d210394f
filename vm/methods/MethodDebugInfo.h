#pragma once
// What the debugger knows of one method: the debug record of its block, the range of source lines
// its code covers, its code size and the names of its registers. Register names start
// as the core's empty string; the first name given to a register stays.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace Quenvar {

class AvmCore;
class AbcDebugInfo;
class String;

class MethodDebugInfo final : public Zunder::GCTraceableObject {
public:
    static MethodDebugInfo* create(AvmCore* core, int32_t localCount, int32_t codeSize, int32_t scopeCount);
    ~MethodDebugInfo() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    AbcDebugInfo* block() const { return m_block; }
    void setBlock(AbcDebugInfo* block) { m_block = block; }
    int32_t firstSourceLine() const { return m_firstSourceLine; }
    int32_t lastSourceLine() const { return m_lastSourceLine; }
    int32_t offsetOfFirstLine() const { return m_offsetOfFirstLine; }
    int32_t codeSize() const { return m_codeSize; }
    int32_t localCount() const { return m_localCount; }
    int32_t scopeCount() const { return m_scopeCount; }

    // The first line (and the offset of the first line) move down, the last line up,
    // from an unset 0 to whatever comes.
    void updateSourceLines(int32_t line, int32_t offset);
    // Stores the interned name only in range and only over the empty name.
    void setRegName(int32_t index, String* name);
    // The empty string out of range.
    String* regName(int32_t index) const;

private:
    MethodDebugInfo(AvmCore* core, int32_t localCount, int32_t codeSize, int32_t scopeCount, uint32_t slots);
    Zunder::RCMember<String>* names() { return reinterpret_cast<Zunder::RCMember<String>*>(this + 1); }
    const Zunder::RCMember<String>* names() const {
        return reinterpret_cast<const Zunder::RCMember<String>*>(this + 1);
    }

    AvmCore* m_core;
    Zunder::GCMember<AbcDebugInfo> m_block;
    int32_t m_firstSourceLine = 0;
    int32_t m_lastSourceLine = 0;
    int32_t m_offsetOfFirstLine = 0;
    int32_t m_codeSize;
    int32_t m_localCount;
    int32_t m_scopeCount;
    uint32_t m_nameSlots;
    // gcTrace names m_block and every register name; the names follow the object.
};

}  // namespace Quenvar
