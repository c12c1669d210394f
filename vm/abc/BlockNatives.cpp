/*
 * Spreads the rows of a block's native tables into arrays indexed by method and class, so that
 * later lookups need no search. The constructor sizes both arrays from the declared counts before
 * any row is stored, and the fill functions check each row against those counts. Compiled code is
 * looked up apart from this, in the record and by the record's own method count.
 */
#include "vm/abc/BlockNatives.h"

#include "base/vmpi/RandomBlock.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

namespace {
// Declared counts at or above this are a fault of the generated tables.
constexpr uint32_t kCountLimit = uint32_t(1) << 29;
}  // namespace

BlockNatives::BlockNatives(AvmCore* core, const char* const* versionedURIs, const CompiledBlockRecord* record,
                           uint32_t methodCount, uint32_t classCount)
    : m_core(core), m_record(record), m_methodCount(methodCount), m_classCount(classCount) {
    if (methodCount >= kCountLimit || classCount >= kCountLimit) Zunder::immediateStop();
    // Indexes without a row stay null; a count of 0 still gets one element, which the accessors'
    // count checks never reach.
    m_methods.assign(methodCount ? methodCount : 1, nullptr);
    m_classes.assign(classCount ? classCount : 1, nullptr);
    if (versionedURIs) core->addVersionedURIs(versionedURIs);
}

BlockNatives::BlockNatives(AvmCore* core, const LibraryBlock& block)
    : BlockNatives(core, block.versionedURIs, block.record, block.methodCount, block.classCount) {
    if (block.nativeMethods) fillMethods(block.nativeMethods);
    if (block.nativeClasses) fillClasses(block.nativeClasses);
}

void BlockNatives::fillMethods(const NativeMethodEntry* rows) {
    for (const NativeMethodEntry* row = rows; row->methodIndex != -1; ++row) {
        // As unsigned, a negative index other than the ending -1 also fails here: -2 becomes
        // 4294967294.
        if (uint32_t(row->methodIndex) >= m_methodCount) Zunder::immediateStop();
        m_methods[row->methodIndex] = row;
    }
}

void BlockNatives::fillClasses(const NativeClassEntry* rows) {
    for (const NativeClassEntry* row = rows; row->classIndex != -1; ++row) {
        if (uint32_t(row->classIndex) >= m_classCount) Zunder::immediateStop();
        m_classes[row->classIndex] = row;
    }
}

const void* BlockNatives::compiledCode(uint32_t methodIndex) const {
    if (!m_record || methodIndex >= m_record->methodCount) return nullptr;
    return m_record->methodTable[methodIndex];
}

// False as well when there is no record or the record carries no value table.
bool BlockNatives::positiveValue(uint32_t methodIndex) const {
    return m_record && methodIndex < m_record->methodCount && m_record->methodValues &&
           m_record->methodValues[methodIndex] > 0;
}

}  // namespace Quenvar
