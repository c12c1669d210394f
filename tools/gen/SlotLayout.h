#pragma once

// Where the VM puts each slot of a type, worked out the way it lays out a type
// when it resolves it, so that native code can reach slots by offset.
//
// A type's own slots form three areas in trait order: the 32-bit slots (int,
// uint, Boolean), then the pointer and atom slots from the next multiple of 8,
// then the doubles from the next multiple of 8. The areas start at the type's
// slot start: inside the native part for a native class with slots of its own
// (where its C++ class embeds the generated slot storage), else right after the
// base (at its dynamic table when it has one, else at its end); class objects
// start at 48, global objects and activations at 32.
//
// Offsets above a native part depend on C++ layouts the generator cannot see,
// so a position is a C++ expression over `sizeof` or `offsetof` of the native
// class plus a number. Every such class is a multiple of 8 in size and embeds
// its slot storage at a multiple of 8 (the generated code asserts both), which
// is what lets the alignment steps act on the number alone.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/gen/BlockModel.h"

namespace abcgen::decl {

// The VM's storage kinds, numbered as it numbers them.
enum class SlotKind : uint8_t {
    Atom = 0,
    String = 1,
    Namespace = 2,
    Object = 3,
    Int = 4,
    UInt = 5,
    Boolean = 6,
    Double = 7
};

const char* slotKindName(SlotKind kind);
bool isNarrow(SlotKind kind);
SlotKind slotKindOf(const SlotInfo& slot);

// A byte position: `symbol` (a C++ constant expression, empty for none) plus `add`.
struct Position {
    std::string symbol;
    uint32_t add = 0;

    bool isNumber() const { return symbol.empty(); }
    bool operator==(const Position&) const = default;
    std::string text() const;
};

struct SlotPlace {
    const SlotInfo* slot = nullptr;
    SlotKind kind = SlotKind::Atom;
    uint32_t fromStart = 0;  // offset from the type's slot start
    Position offset;
};

struct SideLayout {
    Position size;          // the native part: what the instances' or class object's row says
    Position start;         // where the own slots start
    Position total;         // the object's size with its slots and dynamic table
    Position dynamicTable;  // valid when hasDynamicTable
    bool hasDynamicTable = false;
    uint32_t areaSize = 0;         // the slot area including the bases', a multiple of 8
    std::string nativeClass;       // the C++ class that embeds the own slots, or empty
    std::vector<SlotPlace> slots;  // own slots in trait order
};

// The native class named on one side of a type (`instance` or `cls`), qualified,
// or empty; `hasRow` says whether the block gives that side a native size.
struct NativeSide {
    std::string cls;
    bool hasRow = false;
};

// Computes layouts for the sides of one block's types. `nativeOf` tells, for a
// type and a side, which native class its row names (the record writer knows
// which files are pending).
class SlotLayouts {
public:
    using NativeLookup = NativeSide (*)(const TypeInfo& type, bool statics, const void* context);
    SlotLayouts(NativeLookup nativeOf, const void* context) : m_nativeOf(nativeOf), m_context(context) {}

    const SideLayout& instance(const TypeInfo& type);
    const SideLayout& statics(const TypeInfo& type);
    // Global objects and activations: plain, starting at 32.
    SideLayout plain(const Traits& traits, uint32_t start) const;

private:
    void place(const Traits& traits, SideLayout& layout) const;

    NativeLookup m_nativeOf;
    const void* m_context;
    // Maps keep their entries in place, so a layout may hold on to its base's.
    std::map<const TypeInfo*, SideLayout> m_instances;
    std::map<const TypeInfo*, SideLayout> m_statics;
};

// The value of `key` in the type's `native` metadata, or empty.
std::string nativeMetadata(const TypeInfo& type, const std::string& key);

// A lookup that takes every native class named in the declarations as having a
// native part: offsets it finds numbers are numbers whatever files are pending, so
// the constants header can hold them.
NativeSide declaredNativeSide(const TypeInfo& type, bool statics, const void* context);

// The name of the member through which a native class embeds its slot storage.
inline constexpr const char* kSlotStorageMember = "m_slots";

}  // namespace abcgen::decl
