#include "vm/abc/TraitsBindings.h"

#include <cassert>
#include <new>

#include "base/memory/GC.h"
#include "vm/abc/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"

namespace Quenvar {

SlotStorageKind slotStorageKindOf(const Traits* type) {
    switch (type ? uint32_t(type->builtinType()) : uint32_t(kBuiltinTypeNone)) {
        case kBuiltinTypeNone:
        case kBuiltinTypeObject:
        case kBuiltinTypeVoid:
            return kSlotAtom;
        case kBuiltinTypeString:
            return kSlotString;
        case kBuiltinTypeNamespace:
            return kSlotNamespace;
        case kBuiltinTypeInt:
            return kSlotInt;
        case kBuiltinTypeUint:
            return kSlotUint;
        case kBuiltinTypeBoolean:
            return kSlotBoolean;
        case kBuiltinTypeNumber:
            return kSlotDouble;
        default:
            return kSlotObject;
    }
}

TraitsBindings* TraitsBindings::create(Zunder::GC* gc, Traits* owner, TraitsBindings* base,
                                       uint32_t slotCount, uint32_t methodCount, NameBindingTable* names) {
    const uint32_t inheritedSlots = base ? base->slotCount() : 0;
    const uint32_t inheritedMethods = base ? base->methodCount() : 0;
    assert(slotCount >= inheritedSlots && methodCount >= inheritedMethods &&
           "a type has at least the slots and methods of its base");
    // Nothing to destroy: the entries are plain barriered words and integers.
    void* memory =
        gc->allocExtra(sizeof(TraitsBindings),
                       sizeof(SlotEntry) * size_t(slotCount) + sizeof(MethodEntry) * size_t(methodCount),
                       Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCExactlyTraced);
    auto* bindings = ::new (memory) TraitsBindings(owner, base, names, slotCount, methodCount);
    for (uint32_t i = 0; i < inheritedSlots; ++i) {
        bindings->slots()[i].type = base->slots()[i].type;
        bindings->slots()[i].offsetAndKind = base->slots()[i].offsetAndKind;
    }
    for (uint32_t i = 0; i < inheritedMethods; ++i) bindings->setMethod(i, base->method(i));
    return bindings;
}

TraitsBindings::TraitsBindings(Traits* owner, TraitsBindings* base, NameBindingTable* names,
                               uint32_t slotCount, uint32_t methodCount)
    : m_owner(owner), m_base(base), m_names(names), m_slotCount(slotCount), m_methodCount(methodCount) {
    // Every slot starts as an atom slot of the any type at offset 0.
    for (uint32_t i = 0; i < slotCount; ++i) ::new (&slots()[i]) SlotEntry();
    for (uint32_t i = 0; i < methodCount; ++i) ::new (&methods()[i]) MethodEntry();
}

void TraitsBindings::setSlot(uint32_t index, Traits* type, uint32_t offset, SlotStorageKind kind) {
    assert(index < m_slotCount);
    assert(offset % 4 == 0);
    SlotEntry& entry = slots()[index];
    entry.type = type;
    entry.offsetAndKind = offset * 4 + kind;
}

bool TraitsBindings::gcTrace(Zunder::GC* gc, size_t cursor) {
    QCachedItem::gcTrace(gc, cursor);
    gc->traceObjectPointer(m_owner);
    gc->traceObjectPointer(m_base);
    gc->traceObjectPointer(m_names);
    for (uint32_t i = 0; i < m_slotCount; ++i) gc->traceObjectPointer(slots()[i].type);
    for (uint32_t i = 0; i < m_methodCount; ++i) gc->traceObjectPointer(methods()[i].method);
    return false;
}

Binding TraitsBindings::findBinding(const String* name, const Namespace* ns) const {
    for (const TraitsBindings* level = this; level; level = level->m_base)
        if (level->m_names)
            if (const Binding found = level->m_names->get(name, ns); found != kNoBinding) return found;
    return kNoBinding;
}

Binding TraitsBindings::findBinding(const String* name, const NamespaceSet* set) const {
    for (const TraitsBindings* level = this; level; level = level->m_base)
        if (level->m_names)
            if (const Binding found = level->m_names->getBySet(name, set)->value; found != kNoBinding)
                return found;
    return kNoBinding;
}

Binding TraitsBindings::findBindingByName(const String* name) const {
    for (const TraitsBindings* level = this; level; level = level->m_base) {
        Namespace* ns = nullptr;
        if (level->m_names)
            if (const Binding found = level->m_names->findByName(name, ns); found != kNoBinding) return found;
    }
    return kNoBinding;
}

Binding TraitsBindings::findBindingAndDeclarer(const Multiname& name, Traits*& declarer) const {
    declarer = nullptr;
    for (const TraitsBindings* level = this; level; level = level->m_base) {
        if (!level->m_names) continue;
        Namespace* foundIn = nullptr;
        const Binding found = level->m_names->getByMultiname(name, foundIn);
        if (found == kNoBinding) continue;
        declarer = level->m_owner;
        if (found == kAmbiguousBinding) return found;
        const Namespace* protectedNs = declarer->protectedNamespace();
        if (!protectedNs || foundIn != protectedNs) return found;
        // A protected member is visible under each subclass's protected namespace; the
        // type that declares it is the topmost one still binding it the same way.
        for (const TraitsBindings* above = level->m_base; above; above = above->m_base) {
            const Namespace* baseProtected = above->m_owner->protectedNamespace();
            if (!baseProtected || !above->m_names ||
                above->m_names->get(name.getName(), baseProtected) != found)
                break;
            declarer = above->m_owner;
        }
        return found;
    }
    return kNoBinding;
}

Traits* TraitsBindings::typeOfBinding(Binding binding) const {
    switch (bindingKind(binding)) {
        case kBindVar:
        case kBindConst:
            return bindingIndex(binding) < m_slotCount ? slotType(bindingIndex(binding)) : nullptr;
        case kBindGetter:
        case kBindGetterSetter: {
            if (binding == kAmbiguousBinding || bindingIndex(binding) >= m_methodCount) return nullptr;
            MethodInfo* getter = method(bindingIndex(binding));
            return getter ? getter->getMethodSignature()->returnTraits() : nullptr;
        }
        default:
            return nullptr;
    }
}

}  // namespace Quenvar
