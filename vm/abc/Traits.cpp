#include "vm/abc/Traits.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "base/memory/GC.h"
#include "base/vmpi/RandomBlock.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/TraitEncoding.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/TraitsMetadata.h"
#include "vm/core/AtomHashtable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QCache.h"
#include "vm/core/String.h"
#include "vm/core/StringBuffer.h"
#include "vm/core/VerboseOptions.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr uint8_t kProtectedNamespaceFlag = 0x08;

// The initializer of a type whose slots need values but that declares none: max stack
// 2, one local, scope depths 1 and 1, one code byte (returnvoid), no handlers, no traits.
constexpr uint8_t kSyntheticInitializerBody[] = {0x02, 0x01, 0x01, 0x01, 0x01, 0x47, 0x00, 0x00};

uint32_t align8(uint32_t offset) {
    return (offset + 7) & ~uint32_t(7);
}

bool isNarrowSlot(SlotStorageKind kind) {
    return kind == kSlotInt || kind == kSlotUint || kind == kSlotBoolean;
}

bool verboseTraits(const AvmCore* core) {
    return core->verboseFlags & kVerboseTraits;
}

// One trait of a type's definition, as the block holds it.
struct TraitEntry {
    Multiname name;
    // The namespace the trait's binding goes under.
    Namespace* ns = nullptr;
    uint8_t kind = 0;
    uint8_t attributes = 0;
    uint32_t slotId = 0;
    uint32_t typeIndex = 0;
    uint32_t valueIndex = 0;
    uint8_t valueKind = 0;
    // The method index of a method-like trait, the class index of a class trait.
    uint32_t index = 0;
    const uint8_t* metadataPosition = nullptr;

    bool isSlotLike() const { return kind == kSlotTrait || kind == kConstTrait || kind == kClassTrait; }
};

// Reads the traits of one type's definition, in block order. The block was checked when
// it was parsed, so only name lookups can fail here, through the toplevel given.
class TraitCursor {
public:
    TraitCursor(const Traits* type, Toplevel* toplevel) : m_pool(type->pool()), m_toplevel(toplevel) {
        const uint8_t* position = type->definitionPosition();
        if (!m_pool || !position) return;
        switch (type->role()) {
            case Traits::kInstanceRole:
            case Traits::kInterfaceRole: {
                PoolObject::readU30(position);  // name
                PoolObject::readU30(position);  // base name
                const uint8_t flags = *position++;
                if (flags & kProtectedNamespaceFlag) PoolObject::readU30(position);
                for (uint32_t i = 0, n = PoolObject::readU30(position); i < n; ++i)
                    PoolObject::readU30(position);
                PoolObject::readU30(position);  // instance initializer
                break;
            }
            case Traits::kClassRole:
            case Traits::kScriptRole:
                PoolObject::readU30(position);  // initializer
                break;
            case Traits::kActivationRole:
                break;
            default:
                return;
        }
        m_count = PoolObject::readU30(position);
        m_position = position;
    }

    uint32_t count() const { return m_count; }

    bool next(TraitEntry& entry) {
        if (m_read == m_count) return false;
        ++m_read;
        AvmCore* core = m_pool->core;
        entry = TraitEntry();
        m_pool->qualifiedNameAt(PoolObject::readU30(m_position), entry.name, m_toplevel);
        const uint8_t tag = *m_position++;
        entry.kind = tag & kTraitKindMask;
        entry.attributes = tag & kTraitAttributeMask;
        switch (entry.kind) {
            case kSlotTrait:
            case kConstTrait:
                entry.slotId = PoolObject::readU30(m_position);
                entry.typeIndex = PoolObject::readU30(m_position);
                entry.valueIndex = PoolObject::readU30(m_position);
                if (entry.valueIndex) entry.valueKind = *m_position++;
                break;
            case kClassTrait:
                entry.slotId = PoolObject::readU30(m_position);
                entry.index = PoolObject::readU30(m_position);
                break;
            default:
                PoolObject::readU30(m_position);  // dispatch id, ignored
                entry.index = PoolObject::readU30(m_position);
                break;
        }
        if (entry.attributes & kMetadataAttribute) {
            entry.metadataPosition = m_position;
            for (uint32_t i = 0, n = PoolObject::readU30(m_position); i < n; ++i)
                PoolObject::readU30(m_position);
        }
        // Definitions go under one namespace: the definition namespace of the name's set
        // when it has several members, else of its one namespace.
        NamespaceSet* set = entry.name.getNamespaceSet();
        if (set && set->count() >= 2) {
            entry.ns = core->getDefinitionNamespace(set);
        } else {
            Namespace* single = entry.name.getNamespace();
            if (single != m_lastNamespace) {
                m_lastNamespace = single;
                m_lastDefinition = core->getDefinitionNamespace(NamespaceSet::createSingle(core->gc, single));
            }
            entry.ns = m_lastDefinition;
        }
        return true;
    }

private:
    PoolObject* m_pool;
    Toplevel* m_toplevel;
    const uint8_t* m_position = nullptr;
    uint32_t m_count = 0;
    uint32_t m_read = 0;
    Namespace* m_lastNamespace = nullptr;
    Namespace* m_lastDefinition = nullptr;
};

}  // namespace

// The secondary supertypes of a type: a null-terminated array, never changed once made.
class Traits::SupertypeList final : public Zunder::GCTraceableObject {
public:
    // Room for `capacity` types; unused places stay null.
    static SupertypeList* create(Zunder::GC* gc, uint32_t capacity) {
        // Nothing to destroy: the entries are plain barriered words.
        void* memory =
            gc->allocExtra(sizeof(SupertypeList), sizeof(Zunder::GCMember<Traits>) * (size_t(capacity) + 1),
                           Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCExactlyTraced);
        return ::new (memory) SupertypeList(capacity);
    }

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        for (uint32_t i = 0; i < m_count; ++i) gc->traceObjectPointer(types()[i]);
        return false;
    }

    bool contains(const Traits* type) const {
        for (uint32_t i = 0; i < m_count; ++i)
            if (types()[i] == type) return true;
        return false;
    }
    Traits* first() const { return m_count ? types()[0].get() : nullptr; }
    uint32_t count() const { return m_count; }
    Traits* at(uint32_t index) const { return types()[index]; }
    void append(Traits* type) {
        assert(m_count < m_capacity);
        types()[m_count++] = type;
    }
    void appendAll(const SupertypeList* other) {
        for (uint32_t i = 0; other && i < other->count(); ++i) append(other->at(i));
    }

private:
    explicit SupertypeList(uint32_t capacity) : m_capacity(capacity) {
        for (uint32_t i = 0; i <= capacity; ++i) ::new (&types()[i]) Zunder::GCMember<Traits>();
    }
    Zunder::GCMember<Traits>* types() { return reinterpret_cast<Zunder::GCMember<Traits>*>(this + 1); }
    const Zunder::GCMember<Traits>* types() const {
        return reinterpret_cast<const Zunder::GCMember<Traits>*>(this + 1);
    }

    uint32_t m_capacity;
    uint32_t m_count = 0;
    // gcTrace names every entry; the entries follow the object.
};

// ----- construction

Traits* Traits::allocate(AvmCore* core, PoolObject* pool, Traits* base, uint16_t instanceSize,
                         uint16_t slotOffset, const uint8_t* definitionPosition, Role role) {
    void* memory = core->gc->alloc(sizeof(Traits), Zunder::kGCZero | Zunder::kGCContainsPointers |
                                                       Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    return ::new (memory) Traits(core, pool, base, instanceSize, slotOffset, definitionPosition, role);
}

// A type of a parsed block. Its declared interfaces are read from its definition, so
// the supertype lists are complete before anyone asks a subtype question.
Traits* Traits::create(PoolObject* pool, Traits* base, uint16_t instanceSize, uint16_t slotOffset,
                       const uint8_t* definitionPosition, Role role) {
    Traits* type = allocate(pool->core, pool, base, instanceSize, slotOffset, definitionPosition, role);
    const uint32_t declared = type->declaredInterfaceCount();
    if (declared == 0) {
        type->setUpSupertypes(nullptr, 0);
        return type;
    }
    // The interfaces are kept in the type's own secondary list once it is made; until
    // then a collected block holds them.
    auto* interfaces = static_cast<Traits**>(
        pool->core->gc->alloc(sizeof(Traits*) * declared, Zunder::kGCZero | Zunder::kGCContainsPointers));
    const uint32_t count = type->readInterfaces(interfaces, declared);
    type->setUpSupertypes(interfaces, count);
    pool->core->gc->free(interfaces);
    return type;
}

// A type with no block (a native helper type or a test's), its interfaces given.
Traits* Traits::create(AvmCore* core, Traits* base, uint16_t instanceSize, uint16_t slotOffset, Role role,
                       std::initializer_list<Traits*> interfaces) {
    Traits* type = allocate(core, nullptr, base, instanceSize, slotOffset, nullptr, role);
    type->setUpSupertypes(interfaces.begin(), uint32_t(interfaces.size()));
    return type;
}

// The type of a catch block's scope object: final, with one slot named after the
// caught variable, and resolved at once.
Traits* Traits::createCatchType(Toplevel* toplevel, PoolObject* pool, ScopeTypeChain* scope,
                                const uint8_t* definitionPosition, String* name, Namespace* ns) {
    Traits* type = allocate(pool->core, pool, nullptr, 32, 32, definitionPosition, kCatchRole);
    type->setUpSupertypes(nullptr, 0);
    type->setFlag(kFinal, true);
    type->setName(ns, name);
    type->m_declaringScope = scope;
    type->resolve(toplevel);
    return type;
}

// An instantiation of a parameterized type: the template's sizes and dynamism, its own
// name and the parameter type.
Traits* Traits::createVectorType(Traits* templateType, String* name, Namespace* ns, Traits* base,
                                 Traits* parameter) {
    Traits* type = allocate(templateType->m_core, templateType->m_pool, base, templateType->m_instanceSize,
                            templateType->m_slotOffset, nullptr, kRtRole);
    type->setUpSupertypes(nullptr, 0);
    type->setFlag(kDynamic, templateType->isDynamic());
    type->setName(ns, name);
    type->m_paramTraits = parameter;
    return type;
}

Traits::Traits(AvmCore* core, PoolObject* pool, Traits* base, uint16_t instanceSize, uint16_t slotOffset,
               const uint8_t* definitionPosition, Role role)
    : m_core(core),
      m_base(base),
      m_pool(pool),
      m_definitionPosition(definitionPosition),
      m_bindingsRef(core->gc->emptyWeakRef()),
      m_metadataRef(core->gc->emptyWeakRef()),
      m_instanceSize(instanceSize),
      m_slotOffset(slotOffset),
      m_totalSize(instanceSize),
      m_role(role) {
    m_supertypes.negative = kNegativeMark;
}

Traits::~Traits() = default;

// An instance or interface definition holds its name, its base's name, a flags byte,
// the protected namespace when the flags say so, then the interface count.
uint32_t Traits::declaredInterfaceCount() const {
    if (!hasBlock() || (role() != kInstanceRole && role() != kInterfaceRole)) return 0;
    const uint8_t* position = m_definitionPosition;
    PoolObject::readU30(position);
    PoolObject::readU30(position);
    if (*position++ & kProtectedNamespaceFlag) PoolObject::readU30(position);
    return PoolObject::readU30(position);
}

uint32_t Traits::readInterfaces(Traits** interfaces, uint32_t capacity) const {
    const uint8_t* position = m_definitionPosition;
    PoolObject::readU30(position);
    PoolObject::readU30(position);
    if (*position++ & kProtectedNamespaceFlag) PoolObject::readU30(position);
    const uint32_t count = std::min(capacity, PoolObject::readU30(position));
    uint32_t found = 0;
    // The parser checked every interface name before the type was made.
    for (uint32_t i = 0; i < count; ++i)
        if (Traits* declared = m_pool->typeFromName(PoolObject::readU30(position), nullptr, false))
            interfaces[found++] = declared;
    return found;
}

// Fills the supertype caches. The primary list copies the base's chain and adds this
// type while there is room; a type past the last primary place sits in the cache
// position and reaches its deeper bases through the secondary list. The secondary list
// is shared with the base unless this type adds interfaces, or the base is one of the
// deep ones the list must name.
void Traits::setUpSupertypes(Traits* const* interfaces, uint32_t interfaceCount) {
    Traits* base = m_base;
    if (base) {
        for (int i = 0; i < kPrimarySupertypeCount; ++i)
            m_supertypes.primary[i] = base->m_supertypes.primary[i];
        const uint8_t last = primaryPosition(kPrimarySupertypeCount - 1);
        if (base->m_supertypeOffset != kCachePosition && base->m_supertypeOffset < last) {
            m_supertypeOffset = uint8_t(base->m_supertypeOffset + sizeof(void*));
            m_supertypes.primary[(m_supertypeOffset - primaryPosition(0)) / sizeof(void*)] = this;
        }
    } else if (!isInterface()) {
        m_supertypeOffset = primaryPosition(0);
        m_supertypes.primary[0] = this;
    }

    SupertypeList* baseList = base ? base->m_secondary.get() : nullptr;
    const bool baseInCache = base && base->m_supertypeOffset == kCachePosition;
    Zunder::GC* gc = m_core->gc;

    if ((role() == kInstanceRole || isInterface()) && interfaceCount != 0) {
        setFlag(kHasInterfaces, true);
        uint32_t capacity = (baseList ? baseList->count() : 0) + 1;
        for (uint32_t i = 0; i < interfaceCount; ++i)
            capacity += 1 + (interfaces[i]->m_secondary ? interfaces[i]->m_secondary->count() : 0);
        SupertypeList* list = SupertypeList::create(gc, capacity);
        list->appendAll(baseList);
        auto add = [&](Traits* candidate) {
            if (list->contains(candidate)) return;
            if (base && base->subtypeOf(candidate)) return;
            list->append(candidate);
        };
        for (uint32_t i = 0; i < interfaceCount; ++i) {
            Traits* declared = interfaces[i];
            add(declared);
            for (uint32_t j = 0; declared->m_secondary && j < declared->m_secondary->count(); ++j)
                add(declared->m_secondary->at(j));
        }
        if (baseInCache && (!baseList || baseList->first() != base) && !list->contains(base))
            list->append(base);
        m_secondary = list;
        return;
    }
    if (baseInCache && (!baseList || baseList->first() != base)) {
        SupertypeList* list = SupertypeList::create(gc, (baseList ? baseList->count() : 0) + 1);
        list->append(base);
        list->appendAll(baseList);
        base->m_secondary = list;
        m_secondary = list;
        return;
    }
    m_secondary = baseList;
}

uint32_t Traits::secondarySupertypeCount() const {
    return m_secondary ? m_secondary->count() : 0;
}

Traits* Traits::secondarySupertype(uint32_t index) const {
    return m_secondary->at(index);
}

// The slow subtype question, asked when the primary list cannot answer; the answer is
// kept in the one-entry positive or negative cache.
bool Traits::checkSecondarySubtype(Traits* supertype) {
    // A type is its own subtype even when no list names it (a deepest type, an interface).
    if (supertype == this || (m_secondary && m_secondary->contains(supertype))) {
        m_supertypes.positive = supertype;
        return true;
    }
    m_supertypes.negative = reinterpret_cast<uintptr_t>(supertype) ^ kNegativeMark;
    return false;
}

// Whether a receiver of one builtin kind may stand for a receiver of the other in an
// override: the same kind, two of Null, Object and void, or two known kinds neither of
// which is held as a value (Boolean, int, Number, Object, uint, void).
bool Traits::builtinKindsCompatible(uint8_t a, uint8_t b) {
    if (a == b) return true;
    auto isNullish = [](uint8_t kind) {
        return kind == kBuiltinTypeNull || kind == kBuiltinTypeObject || kind == kBuiltinTypeVoid;
    };
    if (isNullish(a) && isNullish(b)) return true;
    // Values of these kinds are held in their own representations.
    auto isValueKind = [](uint8_t kind) {
        return kind == kBuiltinTypeBoolean || kind == kBuiltinTypeInt || kind == kBuiltinTypeNumber ||
               kind == kBuiltinTypeObject || kind == kBuiltinTypeUint || kind == kBuiltinTypeVoid;
    };
    return a != kBuiltinTypeNone && b != kBuiltinTypeNone && !isValueKind(a) && !isValueKind(b);
}

void Traits::setName(Namespace* ns, String* name) {
    m_namespace = ns;
    m_name = name;
    m_displayName = nullptr;
}

void Traits::setProtectedNamespace(Namespace* ns) {
    m_protectedNamespace = ns;
}

const char* Traits::roleName(Role role) {
    static const char* const names[] = {"instance",   "class",     "script", "catch",
                                        "activation", "singleton", "rt",     "interface"};
    return role < std::size(names) ? names[role] : "?";
}

bool Traits::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_base);
    gc->traceObjectPointer(m_paramTraits);
    gc->traceObjectPointer(m_supertypes.positive);
    for (const auto& primary : m_supertypes.primary) gc->traceObjectPointer(primary);
    gc->traceObjectPointer(m_secondary);
    gc->traceObjectPointer(m_pool);
    gc->traceObjectPointer(m_instanceTraits);
    gc->traceObjectPointer(m_namespace);
    gc->traceObjectPointer(m_name);
    gc->traceObjectPointer(m_protectedNamespace);
    gc->traceObjectPointer(m_init);
    gc->traceObjectPointer(m_slotBitmapWords);
    gc->traceObjectPointer(m_bindingsRef);
    gc->traceObjectPointer(m_metadataRef);
    gc->traceObjectPointer(m_fixedBindings);
    gc->traceObjectPointer(m_declaringScope);
    gc->traceObjectPointer(m_displayName);
    return false;
}

// ----- derived data

TraitsBindings* Traits::rebuildTraitsBindings() {
    return buildBindings(nullptr, isResolved());
}

TraitsMetadata* Traits::getTraitsMetadata() {
    if (auto* metadata = static_cast<TraitsMetadata*>(m_metadataRef->get())) return metadata;
    return buildMetadata();
}

void Traits::checkBindings(Toplevel* toplevel) {
    buildBindings(toplevel, false);
}

void Traits::setTraitsBindings(TraitsBindings* bindings) {
    assert(!hasBlock() && "a type with a block builds its own bindings");
    assert(!bindings || bindings->owner() == this);
    m_fixedBindings = bindings;
}

// Lays out a type without a block from bindings set earlier; the asserts check that
// every slot lies inside the object.
void Traits::setInstanceLayout(uint32_t totalSize, uint32_t dynamicTableOffset) {
    assert(!hasBlock() && "a type with a block lays itself out");
    assert(totalSize >= m_instanceSize);
    assert(dynamicTableOffset == 0 || dynamicTableOffset + 16 <= totalSize);
    m_totalSize = totalSize;
    m_dynamicTableOffset = dynamicTableOffset;
    TraitsBindings* bindings = getTraitsBindings();
    for (uint32_t i = 0; i < bindings->slotCount(); ++i) {
        [[maybe_unused]] const TraitsBindings::SlotEntry& slot = bindings->slot(i);
        assert(slot.offset() + (isNarrowSlot(slot.kind()) ? 4 : 8) <= totalSize &&
               "slots lie inside the object");
    }
    buildSlotTracingBitmap(bindings);
    setFlag(kResolved, true);
}

// ----- building the bindings

namespace {

// The override rule: which new kinds a base binding allows, and which of them must say
// "override". Bit 0 method, bit 1 getter, bit 2 setter; by base kind.
constexpr uint8_t kOverridesAllowed[8] = {7, 1, 0, 0, 0, 6, 6, 6};
constexpr uint8_t kOverridesNeedingTheAttribute[8] = {0, 1, 0, 0, 0, 2, 4, 6};

// Whether an interface member whose binding is `wanted` may be bound to `candidate`:
// a method to a method, an accessor to an accessor.
bool implementsInterfaceMember(Binding wanted, Binding candidate) {
    if (candidate == kNoBinding || candidate == kAmbiguousBinding) return false;
    return isMethodBinding(wanted) ? isMethodBinding(candidate) : isAccessorBinding(candidate);
}

// Where the next slot of each storage kind goes: the narrow slots (4 bytes) from the
// start, then the pointer and atom slots, then the doubles, each of the last two groups
// 8-aligned when it has slots. The ends are those of the counted slots, so a layout
// that strays from the count is seen.
struct SlotPlaces {
    SlotPlaces(uint32_t start, uint32_t narrowCount, uint32_t pointerCount, uint32_t doubleCount)
        : narrowAt(start), narrowEnd(start + 4 * narrowCount) {
        pointerAt = narrowEnd;
        if (pointerCount) pointerAt = align8(pointerAt);
        pointerEnd = pointerAt + 8 * pointerCount;
        doubleAt = pointerEnd;
        if (doubleCount) doubleAt = align8(doubleAt);
        doubleEnd = doubleAt + 8 * doubleCount;
    }

    uint32_t take(SlotStorageKind kind) {
        uint32_t& place = isNarrowSlot(kind) ? narrowAt : kind == kSlotDouble ? doubleAt : pointerAt;
        const uint32_t offset = place;
        place += isNarrowSlot(kind) ? 4 : 8;
        return offset;
    }
    bool filledAsCounted() const {
        return narrowAt == narrowEnd && pointerAt == pointerEnd && doubleAt == doubleEnd;
    }

    uint32_t narrowAt;
    uint32_t narrowEnd;
    uint32_t pointerAt;
    uint32_t pointerEnd;
    uint32_t doubleAt;
    uint32_t doubleEnd;
};

}  // namespace

// One run of buildBindings. A catch type binds its one slot; any other type starts from
// its base's names and walks its traits twice: the first pass binds every name and
// counts the slots by storage kind, the second fills the bindings made from those
// counts with the methods and, with layout, the slot types and offsets. Checks run with
// a toplevel; without one the type was checked before, and a state the checks would
// have refused stops the process.
class Traits::BindingsBuilder {
public:
    BindingsBuilder(Traits* type, Toplevel* toplevel, bool withLayout)
        : m_type(type),
          m_core(type->m_core),
          m_gc(m_core->gc),
          m_pool(type->m_pool),
          m_toplevel(toplevel),
          m_withLayout(withLayout),
          m_verbose(verboseTraits(m_core)) {}

    TraitsBindings* build() {
        if (m_verbose) traceStart();
        takeBase();
        TraitsBindings* bindings = m_type->role() == kCatchRole ? bindCatchSlot() : bindDeclaredTraits();
        finish(bindings);
        return bindings;
    }

private:
    [[noreturn]] void fault(int errorId, String* a1 = nullptr, String* a2 = nullptr) const {
        if (!m_toplevel) Zunder::immediateStop();
        m_toplevel->throwVerifyError(errorId, a1, a2);
    }

    void traceStart() const {
        m_core->console.writeCString("Generate TraitsBindings for ");
        m_type->print(m_core->console);
        m_core->console.writeCString("\n");
    }

    // The base's bindings, this type's names table and where its slots start.
    void takeBase() {
        Traits* base = m_type->m_base;
        m_baseBindings = base ? base->getTraitsBindings() : nullptr;
        m_baseSlotCount = m_baseBindings ? m_baseBindings->slotCount() : 0;
        m_baseMethodCount = m_baseBindings ? m_baseBindings->methodCount() : 0;
        m_baseAreaSize = m_baseBindings ? m_baseBindings->slotAreaSize() : 0;
        m_baseProtected = base ? base->m_protectedNamespace.get() : nullptr;
        const uint8_t capacityLog2 = m_type->m_bindingCapacityLog2;
        m_names = NameBindingTable::create(m_gc, capacityLog2 ? uint32_t(1) << capacityLog2 : 2);
        m_start = m_type->m_slotOffset;
        if (!m_start && base)
            m_start = base->m_dynamicTableOffset ? base->m_dynamicTableOffset : base->m_totalSize;
        if (!m_start) m_start = m_type->m_instanceSize;
    }

    TraitsBindings* bindCatchSlot() {
        const uint8_t* position = m_type->m_definitionPosition;
        Traits* slotType = m_pool->typeFromName(PoolObject::readU30(position), m_toplevel, false);
        m_names->add(m_type->m_name, m_type->m_namespace, makeBinding(kBindVar, 0));
        TraitsBindings* bindings = TraitsBindings::create(m_gc, m_type, nullptr, 1, 0, m_names);
        const SlotStorageKind kind = slotStorageKindOf(slotType);
        bindings->setSlot(0, slotType, m_withLayout ? m_start : 0, kind);
        bindings->setSlotAreaSize(isNarrowSlot(kind) ? 4 : 8);
        return bindings;
    }

    TraitsBindings* bindDeclaredTraits() {
        addBaseProtectedNames();
        m_useSlotIds = slotIdsHold();
        m_slotCount = m_baseSlotCount;
        m_methodCount = m_baseMethodCount;
        bindTraits();
        bindInterfaceMembers();
        TraitsBindings* bindings =
            TraitsBindings::create(m_gc, m_type, m_baseBindings, m_slotCount, m_methodCount, m_names);
        fillBindings(bindings);
        return bindings;
    }

    // Protected members of the base are visible under this type's protected namespace.
    void addBaseProtectedNames() {
        if (!m_baseProtected || !m_type->m_protectedNamespace || !m_baseBindings->names()) return;
        NameBindingTable* baseNames = m_baseBindings->names();
        for (uint32_t i = baseNames->nextIndex(0); i != 0; i = baseNames->nextIndex(i))
            if (baseNames->namespaceAt(i) == m_baseProtected)
                m_names->add(baseNames->nameAt(i), m_type->m_protectedNamespace, baseNames->valueAt(i));
    }

    // Slot ids of the block hold only while every base with slots shares this pool.
    bool slotIdsHold() const {
        for (const TraitsBindings* level = m_baseBindings; level; level = level->base()) {
            const uint32_t below = level->base() ? level->base()->slotCount() : 0;
            if (level->slotCount() > below && level->owner()->m_pool != m_pool) return false;
        }
        return true;
    }

    // The first pass: each trait's slot index or binding, in block order.
    void bindTraits() {
        TraitCursor cursor(m_type, m_toplevel);
        m_traitCount = cursor.count();
        m_traitResults.reserve(m_traitCount);
        TraitEntry trait;
        while (cursor.next(trait)) {
            switch (trait.kind) {
                case kSlotTrait:
                case kConstTrait:
                case kClassTrait:
                    bindSlot(trait);
                    break;
                case kMethodTrait:
                    bindMethod(trait);
                    break;
                case kGetterTrait:
                case kSetterTrait:
                    bindAccessor(trait);
                    break;
                default:
                    fault(ErrorId::CorruptAbc);
            }
        }
    }

    Traits* slotTypeOf(const TraitEntry& trait) const {
        return trait.kind == kClassTrait ? m_pool->classTraits.get(trait.index)
                                         : m_pool->typeFromName(trait.typeIndex, m_toplevel, false);
    }

    void bindSlot(const TraitEntry& trait) {
        String* name = trait.name.getName();
        const uint32_t index = m_useSlotIds && trait.slotId ? trait.slotId - 1 : m_slotCount;
        if (m_toplevel) {
            if (m_useSlotIds && trait.slotId > m_traitCount) fault(ErrorId::CorruptAbc);
            if (index < m_baseSlotCount)
                fault(ErrorId::IllegalOverride, name, m_core->traitsToErrorString(m_type->m_base));
            if (m_names->get(name, trait.ns) != kNoBinding) fault(ErrorId::CorruptAbc);
            if (m_type->isInterface())
                fault(ErrorId::CanOnlyContainMethods, m_core->traitsToErrorString(m_type));
        } else if (index > m_traitCount + m_baseSlotCount) {
            Zunder::immediateStop();
        }
        m_slotCount = std::max(m_slotCount, index + 1);
        m_names->add(name, trait.ns, makeBinding(trait.kind == kSlotTrait ? kBindVar : kBindConst, index));
        if (m_withLayout) {
            const SlotStorageKind kind = slotStorageKindOf(slotTypeOf(trait));
            if (isNarrowSlot(kind))
                ++m_narrowCount;
            else if (kind == kSlotDouble)
                ++m_doubleCount;
        }
        m_traitResults.push_back(index);
    }

    void bindMethod(const TraitEntry& trait) {
        const Binding overridden = overriddenBinding(trait);
        Binding binding = kNoBinding;
        if (overridden == kNoBinding) {
            binding = makeBinding(kBindMethod, m_methodCount++);
        } else if (isMethodBinding(overridden)) {
            binding = overridden;
        } else {
            fault(ErrorId::CorruptAbc);
        }
        m_names->add(trait.name.getName(), trait.ns, binding);
        m_traitResults.push_back(binding);
    }

    // A getter and a setter of one name share one binding: the second half found joins
    // the first.
    void bindAccessor(const TraitEntry& trait) {
        String* name = trait.name.getName();
        const Binding own = m_names->get(name, trait.ns);
        Binding found = overriddenBinding(trait);
        if (own != kNoBinding) {
            if (!isAccessorBinding(own)) fault(ErrorId::CorruptAbc);
            found = own;
        }
        const BindingKind half = trait.kind == kGetterTrait ? kBindGetter : kBindSetter;
        Binding binding = kNoBinding;
        if (found == kNoBinding) {
            // An accessor takes two method indices even when only one half exists.
            binding = makeBinding(half, m_methodCount);
            m_methodCount += 2;
        } else if (isAccessorBinding(found)) {
            binding = found | half;
        } else {
            fault(ErrorId::CorruptAbc);
        }
        m_names->add(name, trait.ns, binding);
        m_traitResults.push_back(binding);
    }

    // The base's binding a method-like trait overrides, checked against the override
    // rule and against final methods when there is a toplevel.
    Binding overriddenBinding(const TraitEntry& trait) {
        Binding found = kNoBinding;
        if (m_baseBindings) {
            Namespace* lookup =
                (trait.ns == m_type->m_protectedNamespace && m_baseProtected) ? m_baseProtected : trait.ns;
            found = m_baseBindings->findBinding(trait.name.getName(), lookup);
        }
        if (!m_toplevel) return found;
        const uint8_t newKind = trait.kind == kMethodTrait ? 1 : trait.kind == kGetterTrait ? 2 : 4;
        const BindingKind baseKind = bindingKind(found);
        const bool saysOverride = trait.attributes & kOverrideAttribute;
        if (!(kOverridesAllowed[baseKind] & newKind) ||
            saysOverride != bool(kOverridesNeedingTheAttribute[baseKind] & newKind)) {
            if (m_verbose) {
                m_core->console.writeCString("illegal override in ");
                m_type->print(m_core->console);
                m_core->console.writeCString(": ").writeString(trait.name.getName()).writeCString("\n");
            }
            fault(ErrorId::IllegalOverride, trait.name.getName(), m_core->traitsToErrorString(m_type));
        }
        if (isMethodBinding(found) && trait.kind == kMethodTrait)
            refuseFinalOverride(trait, bindingIndex(found));
        if (isAccessorBinding(found) && trait.kind == kGetterTrait && hasGetter(found))
            refuseFinalOverride(trait, bindingIndex(found));
        if (isAccessorBinding(found) && trait.kind == kSetterTrait && hasSetter(found))
            refuseFinalOverride(trait, bindingIndex(found) + 1);
        return found;
    }

    // A final method keeps its place in every subclass.
    void refuseFinalOverride(const TraitEntry& trait, uint32_t index) {
        MethodInfo* overridden = index < m_baseMethodCount ? m_baseBindings->method(index) : nullptr;
        if (!overridden || !overridden->hasFlag(MethodInfo::kFinal)) return;
        if (m_verbose) {
            m_core->console.writeCString("illegal override of final ").writeMethod(overridden);
            m_core->console.writeCString(" in ");
            m_type->print(m_core->console);
            m_core->console.writeCString("\n");
        }
        fault(ErrorId::IllegalOverride, trait.name.getName(), m_core->traitsToErrorString(m_type));
    }

    // Interface members the base implements under the public name are bound under the
    // interface's namespace too. A builtin block's class declares its members with their
    // own version marks beside the interfaces it implements, so they implement them
    // whatever version the block was parsed at: its public names are looked up at the
    // latest version.
    void bindInterfaceMembers() {
        if (m_type->isInterface() || !(m_type->m_flags & kHasInterfaces) || !m_type->m_secondary) return;
        const ApiVersion parsedAt = !m_pool             ? ApiVersion(0)
                                    : m_pool->isBuiltin ? ApiVersion(AvmCore::kLatestApiVersion)
                                                        : m_pool->apiVersion;
        Namespace* publicNs =
            m_core->getVersionedNamespace(m_core->publicNamespace, m_core->rankOf(parsedAt));
        Traits* base = m_type->m_base;
        for (uint32_t i = 0; i < m_type->m_secondary->count(); ++i) {
            Traits* interface = m_type->m_secondary->at(i);
            if (!interface->isInterface() || (base && base->subtypeOf(interface))) continue;
            NameBindingTable* interfaceNames = interface->getTraitsBindings()->names();
            if (!interfaceNames) continue;
            for (uint32_t e = interfaceNames->nextIndex(0); e != 0; e = interfaceNames->nextIndex(e))
                bindInterfaceMember(interfaceNames->nameAt(e), interfaceNames->namespaceAt(e),
                                    interfaceNames->valueAt(e), publicNs);
        }
    }

    void bindInterfaceMember(String* name, Namespace* ns, Binding wanted, Namespace* publicNs) {
        if (implementsInterfaceMember(wanted, bindingOf(name, ns))) return;
        const Binding implementation = bindingOf(name, publicNs);
        if (implementsInterfaceMember(wanted, implementation)) m_names->add(name, ns, implementation);
    }

    // This type's binding of a name, else its base's.
    Binding bindingOf(String* name, Namespace* ns) const {
        const Binding own = m_names->get(name, ns);
        if (own == kNoBinding && m_baseBindings) return m_baseBindings->findBinding(name, ns);
        return own;
    }

    // The second pass: methods and slot types, and with layout the slot offsets, in
    // trait order.
    void fillBindings(TraitsBindings* bindings) {
        const uint32_t ownSlots = m_slotCount - m_baseSlotCount;
        SlotPlaces places(m_start, m_narrowCount, ownSlots - m_narrowCount - m_doubleCount, m_doubleCount);
        std::vector<bool> placed(m_withLayout ? ownSlots : 0);
        TraitCursor again(m_type, m_toplevel);
        TraitEntry trait;
        for (uint32_t t = 0; again.next(trait); ++t) {
            if (!trait.isSlotLike())
                setTraitMethod(bindings, trait, Binding(m_traitResults[t]));
            else if (m_withLayout)
                // Slot types are looked up only for the layout: before it, a slot may name
                // a class the block defines later.
                placeSlot(bindings, trait, uint32_t(m_traitResults[t]), places, placed);
        }
        if (!m_withLayout) return;
        placeUndeclaredSlots(bindings, places, placed);
        const uint32_t end = places.doubleAt;
        if (end < m_start || !places.filledAsCounted()) fault(ErrorId::CorruptAbc);
        bindings->setSlotAreaSize(m_baseAreaSize + (ownSlots ? end - m_start : 0));
    }

    void setTraitMethod(TraitsBindings* bindings, const TraitEntry& trait, Binding binding) const {
        MethodInfo* method =
            trait.index < m_pool->methods.length() ? m_pool->methods.get(trait.index) : nullptr;
        uint32_t index = bindingIndex(binding);
        if (trait.kind == kSetterTrait) ++index;
        if (index < m_methodCount) bindings->setMethod(index, method);
    }

    void placeSlot(TraitsBindings* bindings, const TraitEntry& trait, uint32_t index, SlotPlaces& places,
                   std::vector<bool>& placed) const {
        Traits* slotType = slotTypeOf(trait);
        const SlotStorageKind kind = slotStorageKindOf(slotType);
        if (index < m_baseSlotCount || index >= m_slotCount || placed[index - m_baseSlotCount])
            fault(ErrorId::CorruptAbc);
        placed[index - m_baseSlotCount] = true;
        bindings->setSlot(index, slotType, places.take(kind), kind);
    }

    // A slot index no trait declared holds an untyped value, after the pointer slots.
    void placeUndeclaredSlots(TraitsBindings* bindings, SlotPlaces& places,
                              const std::vector<bool>& placed) const {
        for (uint32_t i = 0; i < placed.size(); ++i) {
            if (placed[i]) continue;
            if (m_verbose) {
                m_core->console.writeCString("WARNING: slot ")
                    .writeUint(m_baseSlotCount + i)
                    .writeCString(" on ");
                m_type->print(m_core->console);
                m_core->console.writeCString(" not defined by compiler.  Using *\n");
            }
            bindings->setSlot(m_baseSlotCount + i, nullptr, places.pointerAt, kSlotAtom);
            places.pointerAt += 8;
        }
    }

    // The area rounded to whole words, the table's size kept for the next build, and the
    // bindings held weakly by the type and strongly by the core's cache.
    void finish(TraitsBindings* bindings) {
        bindings->setSlotAreaSize(align8(bindings->slotAreaSize()));
        if (m_withLayout) bindings->setLaidOut();
        uint8_t log2 = 1;
        while ((uint32_t(1) << log2) < m_names->capacity()) ++log2;
        m_type->m_bindingCapacityLog2 = log2;
        if (m_verbose) traceBindings();
        m_type->m_bindingsRef = m_gc->getWeakRef(bindings);
        if (m_core->bindingsCache) m_core->bindingsCache->add(bindings);
    }

    void traceBindings() const {
        PrintWriter& console = m_core->console;
        m_type->print(console);
        console.writeCString(" bindings\n");
        for (uint32_t i = m_names->nextIndex(0); i != 0; i = m_names->nextIndex(i)) {
            console.writeString(m_names->nameAt(i)).writeCString(":").writeHex(m_names->valueAt(i));
            console.writeCString("\n");
        }
        m_type->print(console);
        console.writeCString(" end bindings \n");
    }

    Traits* const m_type;
    AvmCore* const m_core;
    Zunder::GC* const m_gc;
    PoolObject* const m_pool;
    Toplevel* const m_toplevel;
    const bool m_withLayout;
    const bool m_verbose;

    TraitsBindings* m_baseBindings = nullptr;
    uint32_t m_baseSlotCount = 0;
    uint32_t m_baseMethodCount = 0;
    uint32_t m_baseAreaSize = 0;
    Namespace* m_baseProtected = nullptr;
    NameBindingTable* m_names = nullptr;
    uint32_t m_start = 0;

    bool m_useSlotIds = true;
    uint32_t m_traitCount = 0;
    uint32_t m_slotCount = 0;
    uint32_t m_methodCount = 0;
    uint32_t m_narrowCount = 0;
    uint32_t m_doubleCount = 0;
    // Per trait in block order: its slot index or its binding. Plain words only.
    std::vector<uint64_t> m_traitResults;
};

TraitsBindings* Traits::buildBindings(Toplevel* toplevel, bool withLayout) {
    return BindingsBuilder(this, toplevel, withLayout).build();
}

// Where the metadata of each slot and method is, found by walking the traits again and
// looking their names up in the bindings. Like the bindings, it is held weakly and kept
// alive by the core's cache.
TraitsMetadata* Traits::buildMetadata() {
    AvmCore* core = m_core;
    if (verboseTraits(core)) {
        core->console.writeCString("Generate TraitsMetadata for ");
        print(core->console);
        core->console.writeCString("\n");
    }
    TraitsMetadata* baseMetadata = m_base ? m_base->getTraitsMetadata() : nullptr;
    TraitsBindings* bindings = getTraitsBindings();
    TraitsMetadata* metadata = TraitsMetadata::create(core->gc, baseMetadata, m_pool, m_metadataPosition,
                                                      bindings->slotCount(), bindings->methodCount());
    if (role() != kCatchRole) {
        TraitCursor cursor(this, nullptr);
        TraitEntry trait;
        while (cursor.next(trait)) {
            if (!trait.metadataPosition) continue;
            const Binding binding = bindings->names()->get(trait.name.getName(), trait.ns);
            if (trait.isSlotLike()) {
                if (isSlotBinding(binding))
                    metadata->setSlotMetadataPos(bindingIndex(binding), trait.metadataPosition);
            } else if (binding != kNoBinding && !isSlotBinding(binding)) {
                const uint32_t index = bindingIndex(binding) + (trait.kind == kSetterTrait ? 1 : 0);
                if (index < bindings->methodCount())
                    metadata->setMethodMetadataPos(index, trait.metadataPosition);
            }
        }
    }
    m_metadataRef = core->gc->getWeakRef(metadata);
    if (core->metadataCache) core->metadataCache->add(metadata);
    return metadata;
}

// ----- resolving

// Resolves every supertype first, so the base's bindings and layout are final when
// this type builds its own.
void Traits::resolve(Toplevel* toplevel) {
    if (isResolved()) return;
    for (const auto& primary : m_supertypes.primary) {
        Traits* type = primary;
        if (type && type != this && !type->isResolved()) type->resolve(toplevel);
    }
    for (uint32_t i = 0; m_secondary && i < m_secondary->count(); ++i) {
        Traits* type = m_secondary->at(i);
        if (type != this && !type->isResolved()) type->resolve(toplevel);
    }
    if (!isResolved()) resolveSelf(toplevel);
}

// Builds the bindings with layout and places the dynamic table after the slots of a
// dynamic type, or of a type other than XML and XMLList whose base below Object has a
// table; then resolves the method signatures, checks overrides and interfaces and
// builds the slot bitmap the collector reads.
void Traits::resolveSelf(Toplevel* toplevel) {
    AvmCore* core = m_core;
    TraitsBindings* bindings = buildBindings(toplevel, true);
    synthesizeInitializerIfNeeded(toplevel, bindings);

    uint32_t total = computeTotalSize(bindings);
    const bool baseHasTable = m_base && m_base->m_base && m_base->m_dynamicTableOffset;
    const bool isXml = m_builtinType == kBuiltinTypeXML || m_builtinType == kBuiltinTypeXMLList;
    if (isDynamic() || (baseHasTable && !isXml)) {
        m_dynamicTableOffset = align8(total);
        total = m_dynamicTableOffset + 16;
    }
    m_totalSize = total;

    for (uint32_t i = 0; i < bindings->methodCount(); ++i)
        if (MethodInfo* method = bindings->method(i)) method->resolveSignature(toplevel);
    if (m_init) m_init->resolveSignature(toplevel);

    checkOverridesAndInterfaces(toplevel, bindings);
    buildSlotTracingBitmap(bindings);
    setFlag(kResolved, true);
    if (verboseTraits(core)) {
        core->console.writeCString("Resolved ");
        print(core->console);
        core->console.writeCString("\n");
    }
}

// The instance size, plus, when the native part is the base's, the slot area added
// since the last base with a native part of another size; never short of the end of a
// slot. Parameterized and singleton types keep the instance size.
uint32_t Traits::computeTotalSize(const TraitsBindings* bindings) const {
    switch (role()) {
        case kInstanceRole:
        case kClassRole:
        case kScriptRole:
        case kCatchRole:
        case kActivationRole:
        case kInterfaceRole:
            break;
        default:
            return m_instanceSize;
    }
    const TraitsBindings* baseBindings = bindings->base();
    uint32_t total = m_instanceSize;
    // A native class's own slots lie inside its native part.
    if (!m_base || m_base->m_instanceSize == m_instanceSize) {
        const TraitsBindings* stop = baseBindings;
        while (stop && stop->owner()->m_instanceSize == m_instanceSize) stop = stop->base();
        total += bindings->slotAreaSize() - (stop ? stop->slotAreaSize() : 0);
    }
    // The rule above holds every slot of a sound type; the slots must never lie past the
    // object whatever the block says.
    for (uint32_t i = baseBindings ? baseBindings->slotCount() : 0; i < bindings->slotCount(); ++i) {
        const auto& slot = bindings->slot(i);
        total = std::max(total, slot.offset() + (isNarrowSlot(slot.kind()) ? 4u : 8u));
    }
    return total;
}

// A type whose block declares no initializer still needs one when a slot's declared
// value differs from the zero the allocation leaves: any atom slot (zero is no atom),
// a nonzero number or a Number -0, true, or a pointer slot's value that is not null.
void Traits::synthesizeInitializerIfNeeded(Toplevel* toplevel, TraitsBindings* bindings) {
    if (m_init || role() == kCatchRole || !hasBlock()) return;
    bool needsValues = false;
    TraitCursor cursor(this, toplevel);
    TraitEntry trait;
    while (!needsValues && cursor.next(trait)) {
        if (trait.kind != kSlotTrait && trait.kind != kConstTrait) continue;
        const Binding binding = bindings->names()->get(trait.name.getName(), trait.ns);
        Traits* slotType = isSlotBinding(binding) ? bindings->slotType(bindingIndex(binding)) : nullptr;
        const Atom value = m_pool->defaultValueOf(toplevel, trait.valueIndex, trait.valueKind, slotType);
        switch (slotStorageKindOf(slotType)) {
            case kSlotAtom:
                needsValues = true;
                break;
            case kSlotBoolean:
                needsValues = value != kFalseAtom;
                break;
            case kSlotInt:
            case kSlotUint:
                needsValues = m_core->toNumber(value) != 0;
                break;
            case kSlotDouble: {
                const double number = m_core->toNumber(value);
                needsValues = number != 0 || std::signbit(number);
                break;
            }
            default:
                needsValues = !isNullAtom(value);
                break;
        }
    }
    if (!needsValues) return;
    auto* initializer = new (m_core->gc) MethodInfo(this);
    initializer->setBodyPos(kSyntheticInitializerBody);
    m_init = initializer;
}

void Traits::illegalOverride(Toplevel* toplevel) {
    if (!toplevel) Zunder::immediateStop();
    toplevel->throwVerifyError(ErrorId::IllegalOverride, m_name, m_core->traitsToErrorString(this));
}

// Every override must keep its base method's signature, and every interface member must
// be bound here to a method or accessor of a compatible signature; anything else is an
// illegal override.
void Traits::checkOverridesAndInterfaces(Toplevel* toplevel, TraitsBindings* bindings) {
    const TraitsBindings* baseBindings = bindings->base();
    const uint32_t baseMethodCount = baseBindings ? baseBindings->methodCount() : 0;
    for (uint32_t i = 0; i < baseMethodCount; ++i) {
        MethodInfo* virt = baseBindings->method(i);
        MethodInfo* over = bindings->method(i);
        if (virt && over && virt != over && !checkSignatureCompatible(virt, over)) illegalOverride(toplevel);
    }
    if (isInterface() || !(m_flags & kHasInterfaces) || !m_secondary) return;
    for (uint32_t i = 0; i < m_secondary->count(); ++i) {
        Traits* interface = m_secondary->at(i);
        if (!interface->isInterface() || (m_base && m_base->subtypeOf(interface))) continue;
        TraitsBindings* interfaceBindings = interface->getTraitsBindings();
        NameBindingTable* interfaceNames = interfaceBindings->names();
        if (!interfaceNames) continue;
        for (uint32_t e = interfaceNames->nextIndex(0); e != 0; e = interfaceNames->nextIndex(e)) {
            const Binding wanted = interfaceNames->valueAt(e);
            const Binding have =
                bindings->findBinding(interfaceNames->nameAt(e), interfaceNames->namespaceAt(e));
            if (have == kNoBinding || have == kAmbiguousBinding) illegalOverride(toplevel);
            auto matches = [&](uint32_t wantedIndex, uint32_t haveIndex) {
                MethodInfo* virt = wantedIndex < interfaceBindings->methodCount()
                                       ? interfaceBindings->method(wantedIndex)
                                       : nullptr;
                MethodInfo* over =
                    haveIndex < bindings->methodCount() ? bindings->method(haveIndex) : nullptr;
                if (!virt) return true;
                return over && checkSignatureCompatible(virt, over);
            };
            bool ok;
            if (isMethodBinding(wanted)) {
                ok = isMethodBinding(have) && matches(bindingIndex(wanted), bindingIndex(have));
            } else {
                ok = isAccessorBinding(have);
                if (ok && hasGetter(wanted))
                    ok = hasGetter(have) && matches(bindingIndex(wanted), bindingIndex(have));
                if (ok && hasSetter(wanted))
                    ok = hasSetter(have) && matches(bindingIndex(wanted) + 1, bindingIndex(have) + 1);
            }
            if (!ok) illegalOverride(toplevel);
        }
    }
}

// Return and parameter types must be the same, except the receiver, which may be a
// subtype. An override whose receiver is of a pointer kind where the base's is Object
// is allowed and gets the binding flag, which passes on to its own overrides. Each
// mismatch is written to the console.
bool Traits::checkSignatureCompatible(MethodInfo* virt, MethodInfo* over) {
    PrintWriter& console = m_core->console;
    MethodSignature* virtSignature = virt->getMethodSignature();
    MethodSignature* overSignature = over->getMethodSignature();
    auto describe = [&](const char* label, Traits* type, MethodInfo* method) {
        console.writeCString(label);
        console.writeTraits(type).writeCString(" ").writeMethod(method).writeCString("\n");
    };
    if (virtSignature->returnTraits() != overSignature->returnTraits()) {
        console.writeCString("return types dont match\n");
        describe("   virt ", virtSignature->returnTraits(), virt);
        describe("   over ", overSignature->returnTraits(), over);
        return false;
    }
    if (virtSignature->paramCount() != overSignature->paramCount() ||
        virtSignature->optionalCount() != overSignature->optionalCount()) {
        console.writeCString("param count mismatch\n");
        console.writeCString("   virt params=").writeUint(virtSignature->paramCount());
        console.writeCString(" optional=").writeUint(virtSignature->optionalCount()).writeCString(" ");
        console.writeMethod(virt).writeCString("\n");
        console.writeCString("   over params=").writeUint(overSignature->paramCount());
        console.writeCString(" optional=").writeUint(overSignature->optionalCount()).writeCString(" ");
        console.writeMethod(over).writeCString("\n");
        return false;
    }
    Traits* virtReceiver = virtSignature->paramTraits(0);
    Traits* overReceiver = overSignature->paramTraits(0);
    const uint8_t virtKind = virtReceiver ? virtReceiver->builtinType() : uint8_t(kBuiltinTypeNone);
    const uint8_t overKind = overReceiver ? overReceiver->builtinType() : uint8_t(kBuiltinTypeNone);
    if (!(overReceiver && overReceiver->subtypeOf(virtReceiver) &&
          builtinKindsCompatible(virtKind, overKind))) {
        const bool overIsValueKind = overKind == kBuiltinTypeBoolean || overKind == kBuiltinTypeInt ||
                                     overKind == kBuiltinTypeNumber || overKind == kBuiltinTypeObject ||
                                     overKind == kBuiltinTypeUint || overKind == kBuiltinTypeVoid;
        if (!overIsValueKind && virtKind == kBuiltinTypeObject) {
            over->setFlag(MethodInfo::kBindingFlag);
        } else {
            console.writeCString("param 0 incompatible\n");
            describe("   virt ", virtReceiver, virt);
            describe("   over ", overReceiver, over);
            return false;
        }
    }
    for (uint32_t i = 1; i <= virtSignature->paramCount(); ++i) {
        if (virtSignature->paramTraits(i) != overSignature->paramTraits(i)) {
            console.writeCString("param ").writeUint(i).writeCString(" incompatible\n");
            describe("   virt ", virtSignature->paramTraits(i), virt);
            describe("   over ", overSignature->paramTraits(i), over);
            return false;
        }
    }
    if (virt->hasFlag(MethodInfo::kBindingFlag)) over->setFlag(MethodInfo::kBindingFlag);
    return true;
}

// ----- slot tracing

// One bit per 4-byte word after the native part that holds a pointer or atom slot, with
// two tag bits in front; fewer than 62 words fit inline in the type, more take a
// collected block.
void Traits::buildSlotTracingBitmap(const TraitsBindings* bindings) {
    m_slotBitmap = 0;
    m_slotBitmapWords = nullptr;
    // Slots inside the native part belong to the native class, which traces and releases
    // them as its own fields; the bitmap covers the words after it.
    uint32_t words = 0;
    bool any = false;
    for (uint32_t i = 0; i < bindings->slotCount(); ++i) {
        const auto& slot = bindings->slot(i);
        if (!slot.holdsPointer() || slot.offset() < m_instanceSize) continue;
        words = std::max(words, (slot.offset() - m_instanceSize) / 4 + 1);
        any = true;
    }
    if (!any) {
        m_slotBitmap = kInlineBitmapTag;
        return;
    }
    const uint32_t bits = 2 + words;
    uint64_t* block = nullptr;
    if (bits < 64) {
        m_slotBitmap = kInlineBitmapTag | kBitmapHasSlots;
    } else {
        const size_t blockWords = (size_t(bits) + 64) / 64;
        block = static_cast<uint64_t*>(m_core->gc->alloc(sizeof(uint64_t) * blockWords, Zunder::kGCZero));
        block[0] = kBitmapHasSlots;
    }
    for (uint32_t i = 0; i < bindings->slotCount(); ++i) {
        const auto& slot = bindings->slot(i);
        if (!slot.holdsPointer() || slot.offset() < m_instanceSize) continue;
        const uint32_t bit = 2 + (slot.offset() - m_instanceSize) / 4;
        if (block)
            block[bit / 64] |= uint64_t(1) << (bit % 64);
        else
            m_slotBitmap |= uint64_t(1) << bit;
    }
    m_slotBitmapWords = block;
}

// How many words the bitmap can describe, inline or in its block.
uint32_t Traits::slotBitmapWordCount() const {
    if (m_slotBitmapWords)
        return uint32_t(Zunder::GC::sizeOf(m_slotBitmapWords.get()) / sizeof(uint64_t)) * 64 - 2;
    return m_slotBitmap & kBitmapHasSlots ? 62 : 0;
}

bool Traits::slotWordMarked(uint32_t word) const {
    const uint32_t bit = 2 + word;
    if (const uint64_t* block = m_slotBitmapWords) return (block[bit / 64] >> (bit % 64)) & 1;
    return bit < 64 && ((m_slotBitmap >> bit) & 1);
}

template <class Visit>
void Traits::forEachMarkedSlot(ScriptObject* object, Visit&& visit) const {
    const bool any =
        m_slotBitmapWords ? (m_slotBitmapWords.get()[0] & kBitmapHasSlots) : (m_slotBitmap & kBitmapHasSlots);
    if (!any) return;
    char* slots = reinterpret_cast<char*>(object) + m_instanceSize;
    const uint32_t limit = std::min(slotBitmapWordCount(), (m_totalSize - m_instanceSize) / 4);
    for (uint32_t word = 0; word < limit; ++word)
        if (slotWordMarked(word)) visit(reinterpret_cast<uintptr_t*>(slots + 4 * word));
}

// The collector's view of an instance's slots, by the bitmap.
void Traits::traceSlots(Zunder::GC* gc, ScriptObject* object) const {
    forEachMarkedSlot(object, [gc](uintptr_t* word) {
        // Pointer slots hold plain pointers (tag 0), atom slots tagged atoms.
        if (atomKind(*word) == kAtomTagNone)
            gc->traceObjectPointer(reinterpret_cast<const void*>(*word));
        else
            gc->traceAtom(*word);
    });
}

// Releases what an instance's slots and table count, then zeroes everything after the
// ScriptObject part.
void Traits::destroyInstance(ScriptObject* object) const {
    forEachMarkedSlot(object, [](uintptr_t* word) {
        if (atomKind(*word) == kAtomTagNone)
            Zunder::GC::clearRCSlot(word);
        else
            AvmCore::atomWriteBarrierClear(reinterpret_cast<Atom*>(word));
    });
    // A separate table is an object of its own that dies with its last reference.
    if (m_dynamicTableOffset && !isDictionary())
        reinterpret_cast<AtomHashtable*>(reinterpret_cast<char*>(object) + m_dynamicTableOffset)->destroy();
    if (m_totalSize > sizeof(ScriptObject))
        std::memset(reinterpret_cast<char*>(object) + sizeof(ScriptObject), 0,
                    m_totalSize - sizeof(ScriptObject));
}

// ----- names

// The name error texts use: qualified by a namespace URI unless it is public, without
// the "$" a class type's name ends in. Made once.
String* Traits::displayName() {
    if (m_displayName) return m_displayName;
    if (!m_name) return nullptr;
    StringBuffer buffer(m_core);
    if (m_namespace && !m_namespace->isPublic() && m_namespace->getURI())
        buffer.writeString(m_namespace->getURI()).writeCString("::");
    buffer.writeString(m_name);
    uint32_t length = buffer.length();
    if (length && buffer.c_str()[length - 1] == '$') --length;
    m_displayName = m_core->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.c_str()), int32_t(length));
    return m_displayName;
}

// The pool index of this type's namespace, -1 when the pool has none equal to it.
int32_t Traits::protectedNamespaceIndex() const {
    if (!m_pool || !m_namespace) return -1;
    for (uint32_t i = 1; i < m_pool->namespaceCount; ++i)
        if (m_pool->namespaceAt(i) == m_namespace) return int32_t(i);
    return -1;
}

void Traits::print(PrintWriter& writer) const {
    if (!m_name) {
        writer.writeCString("Traits@").writeHex(reinterpret_cast<uintptr_t>(this));
        return;
    }
    Multiname::printQualified(writer, m_namespace, m_name, false, false);
    writer.writeCString(", type:").writeCString(roleName(role()));
    if (m_pool && m_pool->domain)
        writer.writeCString(",domain:@").writeHex(reinterpret_cast<uintptr_t>(m_pool->domain.get()));
}

}  // namespace Quenvar
