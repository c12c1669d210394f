#pragma once
// What the debugger records of the loaded bytecode blocks: one `AbcDebugInfo` per block,
// one `SourceFileInfo` per source file named in it, with the lines that carry code and
// the lines with breakpoints. The records are made by the debugger's scan of a block
// (`VMDebugger::processAbc`) and live as long as the debugger that lists them.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"

namespace Quenvar {

class AvmCore;
class MethodInfo;
class PoolObject;
class String;

// A growable set of line numbers: four inline words, then a heap array that doubles
// until it holds the highest line set. Tests and clears beyond it report "not set".
class LineBitSet {
public:
    static constexpr int32_t kInlineWords = 4;

    LineBitSet() = default;
    ~LineBitSet();
    LineBitSet(const LineBitSet&) = delete;
    LineBitSet& operator=(const LineBitSet&) = delete;

    void set(int32_t line);
    void clear(int32_t line);
    void clearAll();
    bool test(int32_t line) const;
    int32_t capacityWords() const { return m_capacity; }

private:
    uint64_t* words() { return m_capacity <= kInlineWords ? m_inline : m_heap; }
    const uint64_t* words() const { return m_capacity <= kInlineWords ? m_inline : m_heap; }

    int32_t m_capacity = kInlineWords;
    uint64_t m_inline[kInlineWords] = {};
    uint64_t* m_heap = nullptr;
};

// One source file of a block: its name, the methods that have lines in it (in the order
// they were first seen), the lines that carry code and those with breakpoints.
class SourceFileInfo final : public Zunder::GCTraceableObject {
public:
    SourceFileInfo(AvmCore* core, String* name);
    ~SourceFileInfo() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    String* name() const { return m_name; }
    uint32_t functionCount() const { return m_functions.length(); }
    MethodInfo* functionAt(uint32_t index) const { return m_functions.get(index); }

    // A line instruction of `method` at byte `offset` of its block.
    void addLine(int32_t line, MethodInfo* method, int32_t offset);
    bool hasCode(int32_t line) const { return m_codeLines.test(line); }
    // Only on a line that carries code; true when it was set.
    bool setBreakpoint(int32_t line);
    // True only when it was set.
    bool clearBreakpoint(int32_t line);
    bool hasBreakpoint(int32_t line) const { return m_breakpoints.test(line); }
    void clearAllBreakpoints() { m_breakpoints.clearAll(); }

private:
    Zunder::RCMember<String> m_name;
    union {
        Zunder::GCList<MethodInfo> m_functions;
    };
    LineBitSet m_codeLines;
    LineBitSet m_breakpoints;
};

// One registered block: its pool, its size in bytes and its source files by name.
class AbcDebugInfo final : public Zunder::GCTraceableObject {
public:
    AbcDebugInfo(AvmCore* core, PoolObject* pool, uint32_t size);
    ~AbcDebugInfo() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    PoolObject* pool() const { return m_pool; }
    uint32_t size() const { return m_size; }
    uint32_t sourceCount() const { return m_sources.length(); }
    SourceFileInfo* sourceAt(uint32_t index) const { return m_sources.get(index); }
    void addSourceFile(SourceFileInfo* file) { m_sources.add(file); }
    // The file of that name, or null.
    SourceFileInfo* findSourceFile(const String* name) const;

private:
    Zunder::GCMember<PoolObject> m_pool;
    union {
        Zunder::GCList<SourceFileInfo> m_sources;
    };
    uint32_t m_size;
};

}  // namespace Quenvar
