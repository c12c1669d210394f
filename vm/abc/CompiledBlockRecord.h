#pragma once
// A bytecode block compiled ahead of time and linked into the program: its ABC bytes
// (kept for their pools, signatures and traits), one compiled function per method
// index (null where the method is native or has no compiled code), and the records it
// depends on. The generator writes one per block. Records are shared by every core and
// never change; which pool a core made from a record is the core's own business
// (`AvmCore::poolForRecord`).
//
// A movie carries no bytecode: its script block is a 24-byte stub, a version word of 0
// and the 20-byte identifier of a record.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Quenvar {

// The initializer of a compiled method's activation object: the method-environment
// index (-1 for none) and the compiled initializer (null for none).
struct ActivationEntry {
    int32_t methodEnvIndex;
    int32_t unused;
    const void* initializer;
};

struct CompiledBlockRecord {
    static constexpr size_t kIdentifierLength = 20;
    static constexpr size_t kStubLength = 4 + kIdentifierLength;

    uint8_t identifier[kIdentifierLength];
    uint32_t zero;
    const uint8_t* abc;
    uint64_t abcLength;
    // Per-method debug records; none in this program.
    const void* debugRecords;
    // Indexed by method index.
    const void* const* methodTable;
    uint64_t methodCount;
    const int32_t* methodValues;
    // Indexed by method index: the invoker that calls a compiled method's function with
    // its arguments unpacked (a `CompiledInvoker`, or a `CompiledDoubleInvoker` for
    // Number results), null where the method table's entry is null.
    const void* const* invokers;
    uint64_t reserved0;
    const ActivationEntry* activationEntries;
    const CompiledBlockRecord* const* dependencies;
    uint64_t dependencyCount;
    uint64_t reserved1[4];
};

static_assert(offsetof(CompiledBlockRecord, methodValues) == 0x40);
static_assert(offsetof(CompiledBlockRecord, activationEntries) == 0x58);
static_assert(offsetof(CompiledBlockRecord, reserved1) == 0x70);

// The activation entries of a block whose methods have no activation initializers.
template <size_t Count>
constexpr std::array<ActivationEntry, Count> noActivationEntries() {
    std::array<ActivationEntry, Count> entries{};
    for (ActivationEntry& entry : entries) entry = {-1, 0, nullptr};
    return entries;
}

// One row of a block's native-class table: the procedure that makes the class object,
// the class index, the class object's and instances' native sizes and where their slots
// start, and three flag bytes (the class type's bit 5, the instance type's bits 7 and
// 8). A table ends with a row whose class index is -1.
struct NativeClassEntry {
    const void* creator;
    int32_t classIndex;
    uint16_t classSize;
    uint16_t classSlotOffset;
    uint16_t instanceSize;
    uint16_t instanceSlotOffset;
    uint8_t classFlag;
    uint8_t instanceFlag7;
    uint8_t instanceFlag8;
    uint8_t zero;
};
static_assert(sizeof(NativeClassEntry) == 24);

}  // namespace Quenvar
