/*
 * Dispatches calls made through interfaces: a method's identity picks one of a VTable's slots, and
 * the slot leads to the class's implementation. A slot starts null or with a resolver stub; the
 * first call through it computes the content from the class's own interfaces, or else from the
 * nearest base that has an answer. A lone method is stored as its environment, several as a table
 * sorted by identity and searched on each call. Tables store method indexes, not environments, so
 * subclasses share a base's table and still reach their overrides.
 */
#include "vm/exec/InterfaceDispatch.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/memory/GC.h"
#include "base/vmpi/RandomBlock.h"
#include "vm/abc/Binding.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/ErrorId.h"
#include "vm/core/NameBindingTable.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr uint32_t kStubAllocFlags =
    Zunder::kGCZero | Zunder::kGCContainsPointers | Zunder::kGCFinalize | Zunder::kGCExactlyTraced;

// Tokuda's gaps: the k-th is the ceiling of (9^k - 4^k) / (5 * 4^(k-1)).
constexpr uint32_t kTokudaGaps[] = {
    1,       4,       9,        20,       46,        103,       233,       525,        1182,
    2660,    5985,    13467,    30301,    68178,     153401,    345152,    776591,     1747331,
    3931496, 8845866, 19903198, 44782196, 100759940, 226709866, 510097200, 1147718700,
};

// A receiver whose class does not implement the method called: only unverified code
// gets here, and it must not reach another method.
[[noreturn]] void throwNotImplemented(VTable* vtable) {
    Toplevel* toplevel = vtable ? vtable->toplevel() : nullptr;
    // Without a toplevel there is nothing to raise the error through, and callers rely on this
    // function not returning.
    if (!toplevel) Zunder::immediateStop();
    toplevel->throwVerifyError(ErrorId::CorruptAbc);
}

// Null and the resolver both count as unresolved; a table or a method environment is a finished
// answer.
bool isUnresolved(Zunder::GCTraceableObject* content) {
    if (!content) return true;
    InterfaceDispatchStub* stub = InterfaceDispatchStub::asStub(content);
    return stub && stub->isResolver();
}

// The environment at `index` of `vtable`, or an error when there is none.
MethodEnv* methodEnvOrThrow(VTable* vtable, uint64_t index, VTable* errorVTable) {
    // The check uses the full 64-bit index, before the narrowing below: 4294967296 would otherwise
    // become index 0 and pass.
    if (index >= vtable->methodCount()) throwNotImplemented(errorVTable);
    MethodEnv* env = vtable->methodEnv(uint32_t(index));
    if (!env) throwNotImplemented(errorVTable);
    return env;
}

// Decides which function type the entry must be called through. The signature is read only once
// the method is resolved.
bool returnsNumber(MethodEnv* env) {
    MethodInfo* method = env->method();
    if (!method->isResolved()) return false;
    MethodSignature* signature = method->getMethodSignature();
    Traits* type = signature ? signature->returnTraits() : nullptr;
    return type && type->builtinType() == kBuiltinTypeNumber;
}

// Adds the entry of interface method `index` of `interfaceBindings` when it falls into
// the slot and the class binds its name to a method index.
void addEntry(AvmCore* core, TraitsBindings* interfaceBindings, uint32_t index, Binding classBinding,
              uint32_t classOffset, int slot, uint32_t classMethodCount,
              std::vector<InterfaceEntry>& entries) {
    if (index >= interfaceBindings->methodCount()) return;
    MethodInfo* method = interfaceBindings->method(index);
    if (!method) return;
    // The slot is tested before the class binding, so methods of other slots are dropped early; a
    // full pass over the interfaces serves one slot only.
    const uint64_t identity = interfaceMethodIdentity(core, method);
    if (interfaceSlotOf(identity) != slot) return;
    if (classBinding == kNoBinding || classBinding == kAmbiguousBinding) return;
    if (!isMethodBinding(classBinding) && !isAccessorBinding(classBinding)) return;
    // The offset is 1 for a setter, which sits right after its getter index: a class accessor
    // bound at 12 gives 12 for the getter and 13 for the setter.
    const uint32_t classIndex = bindingIndex(classBinding) + classOffset;
    if (classIndex >= classMethodCount) return;
    entries.push_back({identity, classIndex});
}

// The VTables strictly below `top` down to `vtable` take the slot from their bases,
// the one right below `top` first.
void inheritDown(VTable* vtable, VTable* top, int slot) {
    // Recursion reaches the class nearest `top` first, because each copy reads the slot of the
    // direct base. With A above B above C and `top` A, B copies from A, then C from B. `top` must
    // be a proper ancestor of `vtable`, or the walk runs off the chain.
    if (vtable->base() != top) inheritDown(vtable->base(), top, slot);
    inheritInterfaceSlot(vtable, slot);
}

}  // namespace

// ----- the stub

InterfaceDispatchStub::InterfaceDispatchStub(InterfaceStubEntry entry, VTable* owner, uint32_t count)
    : entry(entry), m_owner(owner), m_count(count) {}

// A resolver has no rows; its entry function is what marks it as a resolver.
InterfaceDispatchStub* InterfaceDispatchStub::createResolver(VTable* owner) {
    Zunder::GC* gc = owner->core()->gc;
    void* memory = gc->alloc(sizeof(InterfaceDispatchStub), kStubAllocFlags);
    return ::new (memory) InterfaceDispatchStub(&resolveAndDispatchInterface, owner, 0);
}

// The rows share the stub's allocation. They start zeroed and must be filled and sorted before the
// table is put into a slot.
InterfaceDispatchStub* InterfaceDispatchStub::createTable(VTable* owner, uint32_t count) {
    Zunder::GC* gc = owner->core()->gc;
    void* memory = gc->allocExtra(sizeof(InterfaceDispatchStub), sizeof(InterfaceTableEntry) * size_t(count),
                                  kStubAllocFlags);
    return ::new (memory) InterfaceDispatchStub(&dispatchInterfaceTable, owner, count);
}

bool InterfaceDispatchStub::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    // Only the owner is traced: the rows hold plain numbers, and an identity made from a method's
    // address is not reported as a reference.
    gc->traceObjectPointer(m_owner);
    return false;
}

InterfaceDispatchStub* InterfaceDispatchStub::asStub(Zunder::GCTraceableObject* content) {
    // A slot holds either a stub or a method environment, and this cast tells them apart. It
    // yields null for an environment and for a null slot.
    return dynamic_cast<InterfaceDispatchStub*>(content);
}

bool InterfaceDispatchStub::isResolver() const {
    return entry == &resolveAndDispatchInterface;
}

// A binary search that needs ascending identities. With rows 16, 40 and 72, asking for 40 finds
// the second row; asking for 50 lands on 72, which differs, and gives -1. The signed 64-bit result
// leaves room for -1 beside every 32-bit index.
int64_t InterfaceDispatchStub::findMethodIndex(uint64_t identity) const {
    const InterfaceTableEntry* first = entries();
    const InterfaceTableEntry* last = first + m_count;
    const InterfaceTableEntry* found =
        std::lower_bound(first, last, identity,
                         [](const InterfaceTableEntry& e, uint64_t wanted) { return e.identity < wanted; });
    // Verified code never asks for a method the table lacks; anything else must not
    // read past the table or reach a neighbour's method.
    if (found == last || found->identity != identity) return -1;
    return int64_t(found->methodIndex);
}

// ----- identities and calls

uint64_t interfaceMethodIdentity(AvmCore* core, const MethodInfo* method) {
    // In this mode all methods share identity 0, so the identity no longer tells them apart.
    if (core->verifyOnly) return 0;
    return uint64_t(reinterpret_cast<uintptr_t>(method));
}

uint64_t callMethodEnvWord(MethodEnv* env, int32_t argc, const uint64_t* block) {
    if (returnsNumber(env)) {
        // A double may be returned in a different register than an integer, so the entry is called
        // through its double type and the bits are then copied unchanged: 1.0 becomes
        // 0x3FF0000000000000.
        const double result =
            MethodInfo::castEntry<MethodInfo::UnboxedDoubleEntry>(env->entry)(env, argc, block);
        uint64_t bits;
        std::memcpy(&bits, &result, sizeof bits);
        return bits;
    }
    return env->entry(env, argc, block);
}

void fillInterfaceSlots(VTable* vtable) {
    // One resolver serves all slots, since the slot is worked out again from the identity at call
    // time. Every slot is overwritten, so an answer already stored would have to be computed
    // again.
    InterfaceDispatchStub* resolver = InterfaceDispatchStub::createResolver(vtable);
    for (int slot = 0; slot < VTable::kInterfaceDispatchSlots; ++slot)
        vtable->setInterfaceDispatchSlot(slot, resolver);
}

uint64_t resolveAndDispatchInterface(InterfaceDispatchStub* stub, int32_t argc, const uint64_t* block,
                                     uint64_t identity) {
    // This runs on the first call through a slot; later calls find the stored answer. The result
    // is never a resolver, so the table call below cannot come back here.
    Zunder::GCTraceableObject* target = resolveInterfaceSlot(stub, identity);
    if (InterfaceDispatchStub* table = InterfaceDispatchStub::asStub(target))
        return table->entry(table, argc, block, identity);
    return callMethodEnvWord(static_cast<MethodEnv*>(target), argc, block);
}

uint64_t dispatchInterfaceTable(InterfaceDispatchStub* stub, int32_t argc, const uint64_t* block,
                                uint64_t identity) {
    // The first word of the block is the receiver as a raw pointer, so the block must hold at
    // least that word.
    auto* receiver = reinterpret_cast<ScriptObject*>(static_cast<uintptr_t>(block[0]));
    if (!receiver) {
        // With a null receiver there is no VTable to ask, so the error comes from the toplevel of
        // the table's owner.
        Toplevel* toplevel = stub->owner()->toplevel();
        if (!toplevel) Zunder::immediateStop();
        toplevel->throwTypeError(ErrorId::NullObjectReference);
    }
    const int64_t index = stub->findMethodIndex(identity);
    if (index < 0) throwNotImplemented(receiver->vtable());
    // The index is applied to the receiver's VTable, not the owner's: the table may be inherited,
    // and the receiver may override the method.
    MethodEnv* env = methodEnvOrThrow(receiver->vtable(), uint64_t(index), receiver->vtable());
    return callMethodEnvWord(env, argc, block);
}

uint64_t callInterfaceSlot(VTable* vtable, uint64_t identity, int32_t argc, const uint64_t* block) {
    const int slot = interfaceSlotOf(identity);
    Zunder::GCTraceableObject* content = vtable->interfaceDispatchSlot(slot);
    // Slots are filled on demand here, so a VTable that was never given a resolver still
    // dispatches.
    if (!content) {
        fillInterfaceSlots(vtable);
        content = vtable->interfaceDispatchSlot(slot);
    }
    if (InterfaceDispatchStub* stub = InterfaceDispatchStub::asStub(content))
        return stub->entry(stub, argc, block, identity);
    return callMethodEnvWord(static_cast<MethodEnv*>(content), argc, block);
}

// ----- computing a slot

Zunder::GCTraceableObject* resolveInterfaceSlot(InterfaceDispatchStub* resolver, uint64_t identity) {
    // The resolver found in a slot belongs to that same VTable, because only resolved contents are
    // copied to subclasses; its owner is therefore the class to resolve for.
    VTable* vtable = resolver->owner();
    const int slot = interfaceSlotOf(identity);
    // The resolver serves all 7 slots; a slot resolved before keeps what it got.
    if (vtable->interfaceDispatchSlot(slot) == resolver && !buildInterfaceSlot(vtable, slot))
        buildInterfaceSlotFromBases(vtable, slot);
    // Read again, since the builders report their answer by writing the slot. If it is still
    // unresolved, neither the class nor a base supplied a method.
    Zunder::GCTraceableObject* content = vtable->interfaceDispatchSlot(slot);
    if (isUnresolved(content)) throwNotImplemented(vtable);
    return content;
}

std::vector<InterfaceEntry> collectInterfaceEntries(VTable* vtable, int slot) {
    std::vector<InterfaceEntry> entries;
    Traits* type = vtable->traits();
    if (!(type->flags() & Traits::kHasInterfaces) || type->secondarySupertypeCount() == 0) return entries;
    AvmCore* core = type->core();
    TraitsBindings* own = type->getTraitsBindings();
    if (!own) return entries;
    // Taking the smaller count keeps each collected index valid in both the VTable and the
    // bindings.
    const uint32_t methodCount = std::min(vtable->methodCount(), own->methodCount());
    for (uint32_t i = 0; i < type->secondarySupertypeCount(); ++i) {
        Traits* interface = type->secondarySupertype(i);
        if (!interface || !interface->isInterface()) continue;
        TraitsBindings* interfaceBindings = interface->getTraitsBindings();
        NameBindingTable* names = interfaceBindings ? interfaceBindings->names() : nullptr;
        if (!names) continue;
        // Index 0 both starts the walk and signals its end.
        for (uint32_t e = names->nextIndex(0); e != 0; e = names->nextIndex(e)) {
            const Binding wanted = names->valueAt(e);
            const BindingKind kind = bindingKind(wanted);
            if (kind != kBindMethod && kind != kBindGetter && kind != kBindSetter &&
                kind != kBindGetterSetter)
                continue;
            // The class is searched by name and namespace together, so a method with the same name
            // in another namespace does not count as the implementation.
            const Binding have = own->findBinding(names->nameAt(e), names->namespaceAt(e));
            // A getter and setter pair adds up to two entries. An interface pair bound at 5 has
            // its getter at 5 and its setter at 6, each with its own identity, so the two may fall
            // into different slots.
            if (kind == kBindMethod || kind == kBindGetter || kind == kBindGetterSetter)
                addEntry(core, interfaceBindings, bindingIndex(wanted), have, 0, slot, methodCount, entries);
            if (kind == kBindSetter || kind == kBindGetterSetter)
                addEntry(core, interfaceBindings, bindingIndex(wanted) + 1, have, 1, slot, methodCount,
                         entries);
        }
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

bool buildInterfaceSlot(VTable* vtable, int slot) {
    const std::vector<InterfaceEntry> entries = collectInterfaceEntries(vtable, slot);
    // False leaves the slot untouched, which tells the caller to try the bases.
    if (entries.empty()) return false;
    if (entries.size() == 1) {
        // A single entry needs no table: its environment goes straight into the slot and calls
        // skip the search.
        MethodEnv* env = vtable->methodEnv(entries[0].methodIndex);
        if (!env) return false;
        vtable->setInterfaceDispatchSlot(slot, env);
        return true;
    }
    InterfaceDispatchStub* table = InterfaceDispatchStub::createTable(vtable, uint32_t(entries.size()));
    InterfaceTableEntry* rows = table->entries();
    for (size_t i = 0; i < entries.size(); ++i) rows[i] = {entries[i].identity, entries[i].methodIndex};
    // Sorting comes before publishing, because a lookup in an unsorted table could miss a method
    // that is there.
    sortInterfaceTable(rows, table->count());
    vtable->setInterfaceDispatchSlot(slot, table);
    return true;
}

void buildInterfaceSlotFromBases(VTable* vtable, int slot) {
    VTable* top = vtable->base();
    // The walk stops at the first base that is resolved already or can be built now. The classes
    // passed on the way are unresolved, so the copy down overwrites no finished answer.
    while (top && isUnresolved(top->interfaceDispatchSlot(slot))) {
        if (buildInterfaceSlot(top, slot)) break;
        top = top->base();
    }
    // No base implements an interface method of this slot: the slot stays unresolved
    // and the call is refused.
    if (!top) return;
    inheritDown(vtable, top, slot);
}

void inheritInterfaceSlot(VTable* vtable, int slot) {
    VTable* base = vtable->base();
    Zunder::GCTraceableObject* content = base->interfaceDispatchSlot(slot);
    // A table is shared as it stands, but an environment belongs to the base class and must be
    // exchanged for the subclass's own. Its index is found by comparing pointers: if the base
    // holds it at 5, the subclass's environment at 5 is taken.
    if (!InterfaceDispatchStub::asStub(content)) {
        const uint32_t count = std::min(base->methodCount(), vtable->methodCount());
        for (uint32_t i = 0; i < base->methodCount(); ++i) {
            if (base->methodEnv(i) != content) continue;
            // The subclass's environment at that index: its override, or the base's own.
            if (i < count && vtable->methodEnv(i)) content = vtable->methodEnv(i);
            break;
        }
    }
    vtable->setInterfaceDispatchSlot(slot, content);
}

void sortInterfaceTable(InterfaceTableEntry* entries, uint32_t count) {
    // Shell sort in place. The loop counts the gaps below `count`: for 10 rows these are 1, 4 and
    // 9, so the passes run with 9, 4, then 1. For 0 or 1 rows there is no pass.
    int gapIndex = 0;
    while (gapIndex < int(std::size(kTokudaGaps)) && kTokudaGaps[gapIndex] < count) ++gapIndex;
    for (int g = gapIndex - 1; g >= 0; --g) {
        const uint32_t gap = kTokudaGaps[g];
        for (uint32_t i = gap; i < count; ++i) {
            const InterfaceTableEntry moving = entries[i];
            uint32_t j = i;
            // Testing `j >= gap` first keeps the unsigned subtraction from wrapping. The last
            // pass, with gap 1, is a plain insertion sort and leaves the rows fully ordered.
            while (j >= gap && entries[j - gap].identity > moving.identity) {
                entries[j] = entries[j - gap];
                j -= gap;
            }
            entries[j] = moving;
        }
    }
}

// Finds the same target as a call through the slot but returns the environment without calling it.
// It may resolve and fill slots on the way.
MethodEnv* findInterfaceTarget(Zunder::GCTraceableObject* content, VTable* vtable, MethodInfo* method) {
    const uint64_t identity = interfaceMethodIdentity(vtable->core(), method);
    if (!content) {
        fillInterfaceSlots(vtable);
        content = vtable->interfaceDispatchSlot(interfaceSlotOf(identity));
    }
    InterfaceDispatchStub* stub = InterfaceDispatchStub::asStub(content);
    if (stub && stub->isResolver()) {
        content = resolveInterfaceSlot(stub, identity);
        stub = InterfaceDispatchStub::asStub(content);
    }
    if (stub) {
        const int64_t index = stub->findMethodIndex(identity);
        if (index < 0) throwNotImplemented(vtable);
        // As in a call, the index from a possibly inherited table is looked up in the VTable
        // passed in, so overrides are honoured.
        return methodEnvOrThrow(vtable, uint64_t(index), vtable);
    }
    return static_cast<MethodEnv*>(content);
}

}  // namespace Quenvar
