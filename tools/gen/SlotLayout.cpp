/*
 * Turns a type's declared slots into byte positions, each a number or a C++ constant expression
 * plus a number. Control enters through plain(), statics() or instance(), which choose where the
 * slots start and then hand over to place() for the arithmetic shared by all three. An instance
 * layout builds on its base's, so instance() recurses up the base chain before it computes
 * anything. Instance and static results are cached by the type's address, so a type must stay
 * where it is while the layouts are in use.
 */
#include "tools/gen/SlotLayout.h"

#include <algorithm>

#include "tools/gen/DeclError.h"

namespace abcgen::decl {

namespace {

constexpr uint32_t kPlainInstanceSize = 32;
constexpr uint32_t kPlainClassSize = 48;
constexpr uint32_t kDynamicTableSize = 16;

// Rounds up to a multiple of 8: 12 becomes 16, and 16 stays 16.
uint32_t align8(uint32_t value) {
    return (value + 7) & ~uint32_t(7);
}

Position plus(Position p, uint32_t n) {
    p.add += n;
    return p;
}

// Rounds the number alone, so sizeof(X) + 12 becomes sizeof(X) + 16. This is right only while the
// symbol itself stands for a multiple of 8.
Position aligned(Position p) {
    p.add = align8(p.add);
    return p;
}

// The larger of two positions. A native class's embedded slots end inside it, so its
// size is never below a position inside its slot storage.
Position larger(const Position& a, const Position& b) {
    // With one symbol on both sides the numbers decide. Different symbols can't be compared here,
    // so unless one side is known to embed the other, the choice is left to the C++ compiler as a
    // std::max expression, which then serves as the symbol of the result.
    if (a.symbol == b.symbol) return a.add >= b.add ? a : b;
    auto embeds = [](const Position& size, const Position& inside) {
        const std::string prefix = "sizeof(";
        if (size.symbol.rfind(prefix, 0) != 0 || inside.symbol.rfind("offsetof(", 0) != 0) return false;
        const std::string cls = size.symbol.substr(prefix.size(), size.symbol.size() - prefix.size() - 1);
        return inside.symbol == "offsetof(" + cls + ", " + kSlotStorageMember + ")";
    };
    if (embeds(a, b)) return a;
    if (embeds(b, a)) return b;
    return {"std::max<uint32_t>(" + a.text() + ", " + b.text() + ")", 0};
}

// Gives the name only for a type of the top-level package, so a class called String in some
// package is not taken for the builtin. The static empty string lets callers bind the result to a
// reference.
const std::string& builtinNameOf(const TypeInfo* t) {
    static const std::string none;
    return t && t->package.empty() ? t->name : none;
}

}  // namespace

std::string nativeMetadata(const TypeInfo& type, const std::string& key) {
    if (!type.decl) return {};
    for (const MetadataDecl& m : type.decl->annotations.metadata) {
        if (m.name != "native") continue;
        for (const auto& [k, v] : m.items)
            if (k == key) return v;
    }
    return {};
}

// The instance side counts only when both `cls` and `instance` are named, while the static side
// needs `cls` alone.
NativeSide declaredNativeSide(const TypeInfo& type, bool statics, const void*) {
    const std::string cls = nativeMetadata(type, "cls");
    const std::string instance = nativeMetadata(type, "instance");
    if (cls.empty() || (!statics && instance.empty())) return {};
    return {statics ? cls : instance, true};
}

std::string Position::text() const {
    if (symbol.empty()) return std::to_string(add);
    return add ? symbol + " + " + std::to_string(add) : symbol;
}

// The names stand in the order of the SlotKind values, which index them directly.
const char* slotKindName(SlotKind kind) {
    static const char* const names[] = {"Atom", "String", "Namespace", "Object",
                                        "Int",  "UInt",   "Boolean",   "Double"};
    return names[uint8_t(kind)];
}

bool isNarrow(SlotKind kind) {
    return kind == SlotKind::Int || kind == SlotKind::UInt || kind == SlotKind::Boolean;
}

SlotKind slotKindOf(const SlotInfo& slot) {
    if (slot.isClass) return SlotKind::Object;
    switch (slot.type.kind) {
        case TypeRef::Kind::Any:
        case TypeRef::Kind::Void:
            return SlotKind::Atom;
        case TypeRef::Kind::Vector:
            return SlotKind::Object;
        case TypeRef::Kind::Class:
            break;
    }
    const std::string& name = builtinNameOf(slot.type.type);
    // A slot typed Object can hold primitive values as well, so it is stored as an atom and not as
    // an object pointer.
    if (name == "Object") return SlotKind::Atom;
    if (name == "String") return SlotKind::String;
    if (name == "Namespace") return SlotKind::Namespace;
    if (name == "int") return SlotKind::Int;
    if (name == "uint") return SlotKind::UInt;
    if (name == "Boolean") return SlotKind::Boolean;
    if (name == "Number") return SlotKind::Double;
    return SlotKind::Object;
}

// The three areas of a type's own slots from its start; the layout's start must be set.
void SlotLayouts::place(const Traits& traits, SideLayout& layout) const {
    // The first pass counts the slots of each area to find where the areas begin, and the second
    // hands out places. For int, String, Boolean, Number, the narrow slots go to 0 and 4, the
    // String to 8 and the Number to 16, which makes an area of 24 bytes.
    uint32_t narrow = 0, pointers = 0, doubles = 0;
    for (const SlotInfo& s : traits.slots) {
        const SlotKind kind = slotKindOf(s);
        isNarrow(kind) ? ++narrow : kind == SlotKind::Double ? ++doubles : ++pointers;
    }
    uint32_t narrowAt = 0;
    uint32_t pointerAt = 4 * narrow;
    if (pointers) pointerAt = align8(pointerAt);
    uint32_t doubleAt = pointerAt + 8 * pointers;
    if (doubles) doubleAt = align8(doubleAt);
    for (const SlotInfo& s : traits.slots) {
        const SlotKind kind = slotKindOf(s);
        // `at` refers to the cursor of the slot's own area, so the advance below moves only that
        // area on.
        uint32_t& at = isNarrow(kind) ? narrowAt : kind == SlotKind::Double ? doubleAt : pointerAt;
        layout.slots.push_back({&s, kind, at, plus(layout.start, at)});
        at += isNarrow(kind) ? 4 : 8;
    }
    // After the loop doubleAt is the end of the last area used, even without doubles. The size is
    // added to what the caller put in areaSize, the bases' share, and rounded so that a single int
    // takes 8 bytes.
    layout.areaSize += traits.slots.empty() ? 0 : doubleAt;
    layout.areaSize = align8(layout.areaSize);
}

SideLayout SlotLayouts::plain(const Traits& traits, uint32_t start) const {
    SideLayout layout;
    layout.size = {"", kPlainInstanceSize};
    layout.start = {"", start};
    place(traits, layout);
    return layout;
}

const SideLayout& SlotLayouts::instance(const TypeInfo& type) {
    if (auto found = m_instances.find(&type); found != m_instances.end()) return found->second;
    // The base is finished and stored before this layout begins, so the pointer stays valid
    // through the later insertions into the map.
    const SideLayout* base = type.base ? &instance(*type.base) : nullptr;
    SideLayout layout;
    const NativeSide native = m_nativeOf(type, false, m_context);
    if (native.hasRow) {
        layout.size = {"sizeof(" + native.cls + ")", 0};
    } else {
        layout.size = {"", kPlainInstanceSize};
        // A type without a native row takes over the native size of its nearest ancestor that has
        // one, and stays at the plain size when none has.
        for (const TypeInfo* up = type.base; up; up = up->base)
            if (instance(*up).size != Position{"", kPlainInstanceSize}) {
                layout.size = instance(*up).size;
                break;
            }
    }
    if (native.hasRow && !type.instance.slots.empty()) {
        // One C++ class has one slot storage member, so it can't hold the slots of both the base
        // and this type.
        if (base && base->nativeClass == native.cls)
            throw DeclError(type.decl->pos, "the instance slots of " + type.qualifiedName() +
                                                " need a C++ class of their own: " + native.cls +
                                                " holds the slots of its base");
        layout.nativeClass = native.cls;
        layout.start = {"offsetof(" + native.cls + ", " + kSlotStorageMember + ")", 0};
    } else if (base) {
        // The own slots begin where the base's dynamic table would be, as the table moves behind
        // them in the derived type.
        layout.start = base->hasDynamicTable ? base->dynamicTable : base->total;
    } else {
        layout.start = layout.size;
    }
    layout.areaSize = base ? base->areaSize : 0;
    place(type.instance, layout);

    layout.total = layout.size;
    // While the native size is shared with the base, the object grows by the slot areas added
    // since the last ancestor of another size. With plain types, a base with one int and a
    // subclass with one Number give 32 + 16 = 48.
    if (!base || base->size == layout.size) {
        const TypeInfo* stop = type.base;
        while (stop && instance(*stop).size == layout.size) stop = stop->base;
        layout.total = plus(layout.total, layout.areaSize - (stop ? instance(*stop).areaSize : 0));
    }
    for (const SlotPlace& p : layout.slots)
        layout.total = larger(layout.total, plus(p.offset, isNarrow(p.kind) ? 4 : 8));
    const std::string& name = builtinNameOf(&type);
    const bool isXml = name == "XML" || name == "XMLList";
    // The root type's table is not passed on: a direct subclass gets one only if it is dynamic
    // itself.
    const bool baseHasTable = base && type.base->base && base->hasDynamicTable;
    // Take a dynamic type under a root without slots: one int puts its table at 40 and its end at
    // 56. A subclass with another int places that at 40, its table at 48 and its end at 64.
    if (type.isDynamic || (baseHasTable && !isXml)) {
        layout.hasDynamicTable = true;
        layout.dynamicTable = aligned(layout.total);
        layout.total = plus(layout.dynamicTable, kDynamicTableSize);
    }
    return m_instances.emplace(&type, std::move(layout)).first->second;
}

// Static slots are not inherited, so the base plays no part here.
const SideLayout& SlotLayouts::statics(const TypeInfo& type) {
    if (auto found = m_statics.find(&type); found != m_statics.end()) return found->second;
    SideLayout layout;
    const NativeSide native = m_nativeOf(type, true, m_context);
    layout.size = native.hasRow ? Position{"sizeof(" + native.cls + ")", 0} : Position{"", kPlainClassSize};
    if (native.hasRow && !type.statics.slots.empty()) {
        layout.nativeClass = native.cls;
        layout.start = {"offsetof(" + native.cls + ", " + kSlotStorageMember + ")", 0};
    } else {
        layout.start = {"", kPlainClassSize};
    }
    place(type.statics, layout);
    return m_statics.emplace(&type, std::move(layout)).first->second;
}

}  // namespace abcgen::decl
