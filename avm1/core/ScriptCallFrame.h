#pragma once
// The records of a call to a legacy script function: the function's body (where its
// action bytes lie in its movie's data, its parameters and register use), the scope
// chain it was defined in and runs with, and the frame a call builds for the
// interpreter (activation object, scope chain, `this`, target timeline). The body is
// queued as an action record whose extra object is the frame; the queued record holds
// a position in the movie data, never a pointer to its bytes.
//
// All are collected objects of the player's collector with barriered members.

#include <cstdint>
#include <vector>

#include "base/containers/SharedDataPosition.h"
#include "base/legacy/RCScriptAtom.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"

namespace coreplayer {
class ScriptThread;
}

namespace avm1 {

class ScriptObject;
class ScriptObjectHandle;

// One link of a scope chain, innermost first: an object (counted) and the links after it.
class ScopeChainLink : public Zunder::GCTraceableObject {
public:
    // Finalized, so that the counted reference on the object goes with the link.
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced | Zunder::kGCFinalize;
    static ScopeChainLink* create(Zunder::GC* gc, ScriptObject* object, ScopeChainLink* next);

    Zunder::RCMember<ScriptObject> object;
    Zunder::GCMember<ScopeChainLink> next;

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override;
    // gcTrace names object and next.
};

// DefineFunction2's flags word.
enum ScriptFunctionFlag : uint16_t {
    kPreloadThis = 0x0001,
    kSuppressThis = 0x0002,
    kPreloadArguments = 0x0004,
    kSuppressArguments = 0x0008,
    kPreloadSuper = 0x0010,
    kSuppressSuper = 0x0020,
    kPreloadRoot = 0x0040,
    kPreloadParent = 0x0080,
    kPreloadGlobal = 0x0100,
};

// What a script function object carries as its native object.
class ScriptFunctionBody : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced | Zunder::kGCFinalize;

    // The action bytes: `length` bytes at `code` in the defining movie's data.
    Zunder::HeldDataPosition code;
    int32_t fileOffset = 0;
    uint32_t length = 0;
    // The version of the defining movie; DefineFunction2's register count and flags.
    uint8_t swfVersion = 0;
    bool isFunction2 = false;
    uint8_t registerCount = 0;
    uint16_t flags = 0;
    // Parameter names (an array object of names) and, per parameter, its register (0: a
    // local of the activation).
    Zunder::RCMember<ScriptObject> parameterNames;
    std::vector<uint8_t> parameterRegisters;
    Zunder::GCMember<coreplayer::ScriptThread> definingTimeline;
    Zunder::GCMember<ScopeChainLink> definingScope;

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override;
    // gcTrace names parameterNames, definingTimeline and definingScope.
};

// The frame one call of a script function runs with.
class ScriptCallFrame : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced | Zunder::kGCFinalize;

    Zunder::RCMember<ScriptObject> activation;
    Zunder::RCMember<ScriptObject> function;
    Zunder::GCMember<ScopeChainLink> scope;
    Zunder::GCMember<coreplayer::ScriptThread> target;
    RCScriptAtom thisValue;
    // DefineFunction2's registers as the elements of an array object (element r is
    // register r); null for other functions.
    Zunder::RCMember<ScriptObject> registers;
    bool constructing = false;

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override;
    // gcTrace names activation, function, scope, target, thisValue and registers.
};

// A call held while the player's scripts are held, run later by `runDeferredCalls`.
// The player keeps it as a root only while it is queued.
class DeferredCall : public Zunder::GCTraceableObject {
public:
    static constexpr uint32_t kAllocFlags =
        Zunder::kGCContainsPointers | Zunder::kGCZero | Zunder::kGCExactlyTraced | Zunder::kGCFinalize;

    int32_t kind = 0;
    bool done = false;
    bool isConstructor = false;
    Zunder::GCMember<ScriptObjectHandle> target;
    Zunder::GCMember<ScriptObjectHandle> clip;
    Zunder::GCMember<ScriptObjectHandle> explicitFunction;
    RCScriptAtom name;
    // The arguments, the first argument as element 0.
    Zunder::RCMember<ScriptObject> arguments;
    uint32_t argc = 0;

    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override;
    // gcTrace names target, clip, explicitFunction, name and arguments.
};

}  // namespace avm1
