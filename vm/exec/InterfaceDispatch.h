#pragma once
// Calls of interface methods. The caller knows the interface method, not where the
// receiver's class keeps its implementation, so every VTable has 7 interface slots and
// an interface method goes to slot (identity mod 7), its identity being the address of
// its MethodInfo (0 for every method on a core that only verifies).
//
// When a VTable is linked all 7 slots get one shared resolver. The first call through a
// slot replaces the resolver, for good, by the implementing method environment when
// only one interface method of the class falls into that slot, or else by a table of
// (identity, method index) pairs sorted by identity that dispatches through the
// receiver's own VTable. A class whose own type adds no interfaces takes the slot of its
// base, with its own overrides in place of the base's environments; a table is shared
// as it is, since it dispatches by index.
//
// Every object in a slot holds its entry in its second word: a method environment's
// `entry`, or a stub's entry, which also takes the identity. Called from C++ the slot is
// entered through `callInterfaceSlot`; `findInterfaceTarget` answers the environment to
// call instead, for callers that call it themselves.
//
// A call whose receiver does not implement the interface method (which verified code
// never makes) raises VerifyError 1107 instead of reaching another method.

#include <cstdint>
#include <vector>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/abc/VTable.h"

namespace Quenvar {

class AvmCore;
class MethodEnv;
class MethodInfo;

class InterfaceDispatchStub;

// The entry of a stub. Its result is the callee's 64-bit result word; a Number result
// is the bits of its double.
using InterfaceStubEntry = uint64_t (*)(InterfaceDispatchStub* stub, int32_t argc, const uint64_t* block,
                                        uint64_t identity);

struct InterfaceTableEntry {
    uint64_t identity;
    uint64_t methodIndex;
};

// The resolver of a VTable's slots (the table is `owner`, `count` is 0), or a table of
// `count` entries sorted by identity ascending (`owner` is the VTable that built it,
// through whose toplevel its errors are raised).
class InterfaceDispatchStub final : public Zunder::GCTraceableObject {
public:
    static InterfaceDispatchStub* createResolver(VTable* owner);
    // A table of `count` entries, all zero; the caller fills and sorts them.
    static InterfaceDispatchStub* createTable(VTable* owner, uint32_t count);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // A resolver or a table: any other slot content is a method environment.
    static InterfaceDispatchStub* asStub(Zunder::GCTraceableObject* content);

    bool isResolver() const;
    bool isTable() const { return !isResolver(); }
    VTable* owner() const { return m_owner; }
    uint32_t count() const { return m_count; }
    InterfaceTableEntry* entries() { return reinterpret_cast<InterfaceTableEntry*>(this + 1); }
    const InterfaceTableEntry* entries() const {
        return reinterpret_cast<const InterfaceTableEntry*>(this + 1);
    }
    // The method index of the first entry whose identity is not below `identity`, when
    // that entry has this identity; -1 otherwise.
    int64_t findMethodIndex(uint64_t identity) const;

    // Must stay the second word: compiled code calls through it.
    InterfaceStubEntry entry;

private:
    InterfaceDispatchStub(InterfaceStubEntry entry, VTable* owner, uint32_t count);

    Zunder::GCMember<VTable> m_owner;
    uint32_t m_count;
    // gcTrace names m_owner; the entries follow the object and hold no pointers.
};

// An entry found while a slot is computed: an interface method of the slot and the
// method index of its implementation in the class.
struct InterfaceEntry {
    uint64_t identity;
    uint32_t methodIndex;
};

// The identity of an interface method: its address, 0 on a core that only verifies.
uint64_t interfaceMethodIdentity(AvmCore* core, const MethodInfo* method);
inline int interfaceSlotOf(uint64_t identity) {
    return int(identity % uint64_t(VTable::kInterfaceDispatchSlots));
}

// Gives the 7 slots of a newly linked VTable one new resolver.
void fillInterfaceSlots(VTable* vtable);

// The two stub entries.
uint64_t resolveAndDispatchInterface(InterfaceDispatchStub* stub, int32_t argc, const uint64_t* block,
                                     uint64_t identity);
uint64_t dispatchInterfaceTable(InterfaceDispatchStub* stub, int32_t argc, const uint64_t* block,
                                uint64_t identity);

// Computes the slot of `identity` of the resolver's VTable (and of the bases it inherits
// it from) and answers its new content.
Zunder::GCTraceableObject* resolveInterfaceSlot(InterfaceDispatchStub* resolver, uint64_t identity);
// Fills the slot from the VTable's own type; false when that type adds no interface
// method to the slot.
bool buildInterfaceSlot(VTable* vtable, int slot);
// The interface methods of the type's secondary supertypes that fall into the slot, with
// the method index of their implementation, the last found first.
std::vector<InterfaceEntry> collectInterfaceEntries(VTable* vtable, int slot);
// Fills the slot from the nearest base that can (or has already), then each VTable on
// the way down takes it from its base.
void buildInterfaceSlotFromBases(VTable* vtable, int slot);
void inheritInterfaceSlot(VTable* vtable, int slot);
// Sorts by identity ascending (Shell sort over Tokuda's gaps).
void sortInterfaceTable(InterfaceTableEntry* entries, uint32_t count);

// The environment that implements `method` for instances of `vtable`, resolving the
// slot first when it still holds the resolver (or when the table was never linked).
MethodEnv* findInterfaceTarget(Zunder::GCTraceableObject* content, VTable* vtable, MethodInfo* method);
// Calls interface method `identity` through the receiver's slot; block[0] is the
// receiver, whose VTable is `vtable`. The result as the stub entries answer it.
uint64_t callInterfaceSlot(VTable* vtable, uint64_t identity, int32_t argc, const uint64_t* block);
// Calls `env` through its unboxed entry; a Number result comes back as its bits.
uint64_t callMethodEnvWord(MethodEnv* env, int32_t argc, const uint64_t* block);

}  // namespace Quenvar
