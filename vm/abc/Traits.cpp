#include "abc/Traits.h"

#include <cassert>
#include <cstring>
#include <iterator>
#include <new>

#include "abc/TraitsBindings.h"
#include "core/AtomHashtable.h"
#include "core/AvmCore.h"
#include "core/Multiname.h"
#include "core/Namespace.h"
#include "core/PrintWriter.h"
#include "core/String.h"
#include "memory/GC.h"
#include "runtime/ScriptObject.h"

namespace Quenvar {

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

Traits* Traits::create(AvmCore* core, Traits* base, uint16_t instanceSize, uint16_t slotOffset, Role role,
                       std::initializer_list<Traits*> interfaces) {
    void* memory = core->gc->alloc(sizeof(Traits), Zunder::kGCZero | Zunder::kGCContainsPointers |
                                                       Zunder::kGCFinalize | Zunder::kGCExactlyTraced);
    auto* type = ::new (memory) Traits(core, base, instanceSize, slotOffset, role);
    type->setUpSupertypes(interfaces);
    return type;
}

Traits::Traits(AvmCore* core, Traits* base, uint16_t instanceSize, uint16_t slotOffset, Role role)
    : m_core(core),
      m_base(base),
      m_instanceSize(instanceSize),
      m_slotOffset(slotOffset),
      m_totalSize(instanceSize),
      m_role(role) {
    m_supertypes.negative = kNegativeMark;
}

Traits::~Traits() = default;

void Traits::setUpSupertypes(std::initializer_list<Traits*> interfaces) {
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

    if ((role() == kInstanceRole || isInterface()) && interfaces.size() != 0) {
        setFlag(kHasInterfaces, true);
        uint32_t capacity = (baseList ? baseList->count() : 0) + 1;
        for (Traits* declared : interfaces)
            capacity += 1 + (declared->m_secondary ? declared->m_secondary->count() : 0);
        SupertypeList* list = SupertypeList::create(gc, capacity);
        list->appendAll(baseList);
        auto add = [&](Traits* candidate) {
            if (list->contains(candidate)) return;
            if (base && base->subtypeOf(candidate)) return;
            list->append(candidate);
        };
        for (Traits* declared : interfaces) {
            add(declared);
            for (uint32_t i = 0; declared->m_secondary && i < declared->m_secondary->count(); ++i)
                add(declared->m_secondary->at(i));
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

bool Traits::checkSecondarySubtype(Traits* supertype) {
    // A type is its own subtype even when no list names it (a deepest type, an interface).
    if (supertype == this || (m_secondary && m_secondary->contains(supertype))) {
        m_supertypes.positive = supertype;
        return true;
    }
    m_supertypes.negative = reinterpret_cast<uintptr_t>(supertype) ^ kNegativeMark;
    return false;
}

void Traits::setName(Namespace* ns, String* name) {
    m_namespace = ns;
    m_name = name;
}

void Traits::setInstanceLayout(uint32_t totalSize, uint32_t dynamicTableOffset) {
    assert(totalSize >= m_instanceSize);
    assert(dynamicTableOffset == 0 || dynamicTableOffset + (isDictionary() ? 8 : 16) <= totalSize);
    m_totalSize = totalSize;
    m_dynamicTableOffset = dynamicTableOffset;
}

const char* Traits::roleName(Role role) {
    static const char* const names[] = {"instance",   "class",     "script", "catch",
                                        "activation", "singleton", "rt",     "interface"};
    return role < std::size(names) ? names[role] : "?";
}

bool Traits::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_base);
    gc->traceObjectPointer(m_supertypes.positive);
    for (const auto& primary : m_supertypes.primary) gc->traceObjectPointer(primary);
    gc->traceObjectPointer(m_secondary);
    gc->traceObjectPointer(m_instanceTraits);
    gc->traceObjectPointer(m_namespace);
    gc->traceObjectPointer(m_name);
    gc->traceObjectPointer(m_bindings);
    return false;
}

// Slots inside the native part belong to the native class, which traces and releases
// them as its own fields; the type handles the ones after it.
template <class Visit>
void Traits::forEachPointerSlot(ScriptObject* object, Visit&& visit) const {
    const TraitsBindings* bindings = m_bindings;
    if (!bindings) return;
    char* base = reinterpret_cast<char*>(object);
    for (uint32_t i = 0, n = bindings->slotCount(); i < n; ++i) {
        const TraitsBindings::SlotEntry& entry = bindings->slot(i);
        if (entry.holdsPointer() && entry.offset() >= m_instanceSize)
            visit(base + entry.offset(), entry.kind());
    }
}

void Traits::traceSlots(Zunder::GC* gc, ScriptObject* object) const {
    forEachPointerSlot(object, [gc](char* word, SlotStorageKind kind) {
        if (kind == kSlotAtom)
            gc->traceAtom(*reinterpret_cast<Atom*>(word));
        else
            gc->traceObjectPointer(*reinterpret_cast<void**>(word));
    });
}

void Traits::destroyInstance(ScriptObject* object) const {
    forEachPointerSlot(object, [](char* word, SlotStorageKind kind) {
        if (kind == kSlotAtom)
            AvmCore::atomWriteBarrierClear(reinterpret_cast<Atom*>(word));
        else
            Zunder::GC::clearRCSlot(word);
    });
    // A separate table is an object of its own that dies with its last reference.
    if (m_dynamicTableOffset && !isDictionary())
        reinterpret_cast<AtomHashtable*>(reinterpret_cast<char*>(object) + m_dynamicTableOffset)->destroy();
    if (m_totalSize > sizeof(ScriptObject))
        std::memset(reinterpret_cast<char*>(object) + sizeof(ScriptObject), 0,
                    m_totalSize - sizeof(ScriptObject));
}

void Traits::print(PrintWriter& writer) const {
    if (!m_name) {
        writer.writeCString("Traits@").writeHex(reinterpret_cast<uintptr_t>(this));
        return;
    }
    Multiname::printQualified(writer, m_namespace, m_name, false, false);
    writer.writeCString(", type:").writeCString(roleName(role()));
}

}  // namespace Quenvar
