#pragma once
// The dispatch table of a type, which every script object points to: one method
// environment per method index of the type's bindings, the type itself, the toplevel
// it belongs to, the base VTable and the procedure that creates instances. Calls
// through a method or accessor binding index the method slots directly.
//
// A table is made unlinked and linked once (`resolve`); its method slots do not change
// after that. A method the base's bindings hold at the same index shares the base's
// environment, so a subclass pays a new environment only for what it overrides or adds.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"

namespace Quenvar {

class AvmCore;
class MethodEnv;
class MethodInfo;
class ScopeChain;
class ScriptObject;
class String;
class Toplevel;
class Traits;

class VTable final : public Zunder::GCTraceableObject {
public:
    // Makes a new, not yet initialised instance for the class object given.
    using CreateInstanceProc = ScriptObject* (*)(ScriptObject* classObject);
    static constexpr int kInterfaceDispatchSlots = 7;

    // A table with one empty method slot per method index of the type's bindings. The
    // creation procedure is the base's, or without a base one that raises TypeError 1107.
    static VTable* create(Traits* traits, VTable* base, Toplevel* toplevel);

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    Toplevel* toplevel() const { return m_toplevel; }
    VTable* base() const { return m_base; }
    Traits* traits() const { return m_traits; }
    AvmCore* core() const;
    // The environment of the type's initializer, or null.
    MethodEnv* init() const { return m_init; }
    void setInit(MethodEnv* env) { m_init = env; }
    // On a class's table: the table of its instances.
    VTable* ivtable() const { return m_ivtable; }
    void setIvtable(VTable* vtable) { m_ivtable = vtable; }
    bool isLinked() const { return m_linked; }

    uint32_t methodCount() const { return m_methodCount; }
    MethodEnv* methodEnv(uint32_t index) const { return methods()[index]; }
    // What a call of an interface method through slot `index` (identity mod 7) reaches:
    // null before the table is linked, then the shared resolver, then for good a method
    // environment or a table dispatching by identity. Every such object holds its entry
    // in its second word.
    Zunder::GCTraceableObject* interfaceDispatchSlot(int index) const { return m_interfaceDispatch[index]; }
    void setInterfaceDispatchSlot(int index, Zunder::GCTraceableObject* content) {
        m_interfaceDispatch[index] = content;
    }

    CreateInstanceProc createInstanceProc;

    // Links the table once: resolves the type in this table's toplevel, makes the
    // initializer's environment and one environment per method index, then lets the
    // execution manager fill the interface dispatch slots.
    void resolve(ScopeChain* scope);

    // A new environment of `method` over `scope`, registered in the scope's block
    // environment at the method's index unless that place is taken.
    static MethodEnv* makeMethodEnv(VTable* vtable, MethodInfo* method, ScopeChain* scope);

    // This allocation, the size of each method the base does not share at the same
    // index, and the instance table's size.
    size_t bytesUsed() const;

    // On the generic Vector class's table: the class table of Vector.<parameter>, whose
    // instance table is set. `instanceName` is the instance type's name.
    VTable* newParameterizedVTable(Traits* parameter, String* instanceName);

    // For the type's initializer and each method trait whose method needs an
    // activation: prepares that activation.
    static void prepareActivations(Traits* type);
    // Gives the activation type of a method that needs one its scope type chain (the
    // declaring type's chain extended by the activation type).
    static void prepareActivation(MethodInfo* method);

    // The index of `value` in a list of 64-bit words sorted in ascending order, or the
    // complement of where it would be inserted. The list's length is read through its
    // checked header.
    template <class WordList>
    static int32_t findSortedWord(const WordList& list, uint64_t value) {
        int32_t low = 0;
        int32_t high = int32_t(list.length()) - 1;
        while (low <= high) {
            const int32_t middle = low + (high - low) / 2;
            const uint64_t word = uint64_t(list.get(uint32_t(middle)));
            if (word == value) return middle;
            if (word < value)
                low = middle + 1;
            else
                high = middle - 1;
        }
        return ~low;
    }

    // For classes whose instances cannot be made: TypeError 1107.
    static ScriptObject* createInstanceWithoutProcedure(ScriptObject* classObject);

private:
    VTable(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t methodCount);
    Zunder::GCMember<MethodEnv>* methods() {
        return reinterpret_cast<Zunder::GCMember<MethodEnv>*>(this + 1);
    }
    const Zunder::GCMember<MethodEnv>* methods() const {
        return reinterpret_cast<const Zunder::GCMember<MethodEnv>*>(this + 1);
    }

    Zunder::GCMember<Toplevel> m_toplevel;
    Zunder::GCMember<MethodEnv> m_init;
    Zunder::GCMember<VTable> m_base;
    Zunder::GCMember<VTable> m_ivtable;
    Zunder::GCMember<Traits> m_traits;
    uint8_t m_linked = 0;
    uint32_t m_methodCount;
    Zunder::GCMember<Zunder::GCTraceableObject> m_interfaceDispatch[kInterfaceDispatchSlots];
    // gcTrace names m_toplevel, m_init, m_base, m_ivtable, m_traits, the interface
    // dispatch slots and every method slot; the method slots follow the object.
};

}  // namespace Quenvar
