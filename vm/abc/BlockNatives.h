#pragma once
// What the parser is given for one block: the block's bytes, its compiled-script record
// and, for the libraries that have native methods and classes, their table rows by
// method and class index. A block named by a movie's stub, or loaded as a dependency,
// declares no natives: both counts are 0 and any method flagged native is refused.

#include <cstdint>
#include <vector>

#include "vm/abc/CompiledBlockRecord.h"
#include "vm/abc/NativeMethodEntry.h"

namespace Quenvar {

class AvmCore;

// What a generated library block provides for loading it: its record, the package URIs
// it versions, its native tables and the counts they are indexed by.
struct LibraryBlock {
    const CompiledBlockRecord* record;
    const char* const* versionedURIs;
    const NativeMethodEntry* nativeMethods;
    const NativeClassEntry* nativeClasses;
    uint32_t methodCount;
    uint32_t classCount;
};

class BlockNatives {
public:
    // `versionedURIs` (ended by a null entry, may be null) are added to the core's set
    // of versioned URIs.
    BlockNatives(AvmCore* core, const char* const* versionedURIs, const CompiledBlockRecord* record,
                 uint32_t methodCount, uint32_t classCount);
    // The natives of a library block, its tables filled.
    BlockNatives(AvmCore* core, const LibraryBlock& block);
    BlockNatives(const BlockNatives&) = delete;
    BlockNatives& operator=(const BlockNatives&) = delete;

    // Walk a table to its end row and store each row at its index; rows outside the
    // declared counts are a fault of the generated tables and stop the process.
    void fillMethods(const NativeMethodEntry* rows);
    void fillClasses(const NativeClassEntry* rows);

    const NativeMethodEntry* methodEntry(uint32_t methodIndex) const {
        return methodIndex < m_methodCount ? m_methods[methodIndex] : nullptr;
    }
    const NativeClassEntry* classEntry(uint32_t classIndex) const {
        return classIndex < m_classCount ? m_classes[classIndex] : nullptr;
    }
    // The compiled function of method `methodIndex`, or null when the record has none.
    const void* compiledCode(uint32_t methodIndex) const;
    // The record's per-method value is positive.
    bool positiveValue(uint32_t methodIndex) const;

    AvmCore* core() const { return m_core; }
    const CompiledBlockRecord* record() const { return m_record; }
    const uint8_t* abc() const { return m_record ? m_record->abc : nullptr; }
    uint64_t abcLength() const { return m_record ? m_record->abcLength : 0; }
    uint32_t methodCount() const { return m_methodCount; }
    uint32_t classCount() const { return m_classCount; }
    bool declaresNatives() const { return m_methodCount != 0 || m_classCount != 0; }

private:
    AvmCore* m_core;
    const CompiledBlockRecord* m_record;
    uint32_t m_methodCount;
    uint32_t m_classCount;
    // Rows live in static tables of the program, so plain pointers hold them.
    std::vector<const NativeMethodEntry*> m_methods;
    std::vector<const NativeClassEntry*> m_classes;
};

}  // namespace Quenvar
