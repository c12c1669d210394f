#pragma once
// The rare parts of a legacy object, kept apart so that plain objects carry one
// pointer for all of them: the native peer or method index, the native function and
// finalizer of a function object or native instance, the accessor and watch table,
// the bound-variable name of a wrapper and the AMF reference index.
//
// Objects share the player's default record until their first change to any field,
// which gives them a fresh record with the defaults below (never a copy of another
// object's record). The shared record is never written.

#include <cstdint>

#include "base/legacy/RCScriptAtom.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace avm1 {

class HeapScriptNameHashTable;
class SharedObjectParent;
class ScriptObjectHandle;
class ScriptObject;
struct NativeCallInfo;

using NativeHandler = void (*)(NativeCallInfo& call);
// Frees an object's native peer. `object` is null when the object's record goes first
// in a sweep.
using NativeFinalizer = void (*)(ScriptObject* object, uint64_t nativeData);

class AuxiliaryData : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced;

    ~AuxiliaryData() override;

    Zunder::GCMember<HeapScriptNameHashTable> accessorTable;
    RCScriptAtom boundName;
    Zunder::GCMember<ScriptObjectHandle> handle;
    Zunder::GCMember<ScriptObjectHandle> pathHandle;  // for holders outside the script world
    // The native peer or the method index of a native function; or, in its place, a
    // collected object the record keeps alive (a String object's text).
    uint64_t nativeData = 0;
    Zunder::GCMember<Zunder::GCTraceableObject> nativeObject;
    int32_t amfIndex = -1;
    char* registeredId = nullptr;  // systemAlloc'd copy, freed with the record
    NativeHandler nativeHandler = nullptr;
    NativeFinalizer nativeFinalizer = nullptr;
    // One entry per member of a parent that refers to the object.
    Zunder::GCMember<SharedObjectParent> parents;
    // Above 0 while the object is being linked as a parent: a cycle stops there.
    uint16_t linkDepth = 0;

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(accessorTable);
        gc->traceObjectPointer(parents);
        boundName.trace(gc);
        gc->traceObjectPointer(handle);
        gc->traceObjectPointer(pathHandle);
        gc->traceObjectPointer(nativeObject);
        return false;
    }
};

// A getter/setter pair and a watch on one member name. `depth` counts the watch calls
// in progress; `busy` marks one in progress for code below SWF 7.
class ScriptAccessor : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced;

    RCScriptAtom watchHandler;
    RCScriptAtom watchData;
    RCScriptAtom getter;
    RCScriptAtom setter;
    uint8_t depth = 0;
    uint8_t busy = 0;

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        watchHandler.trace(gc);
        watchData.trace(gc);
        getter.trace(gc);
        setter.trace(gc);
        return false;
    }
};

}  // namespace avm1
