#pragma once
// One registration of a listener function. How the entry holds its function is its
// kind: a `StrongFunction` holds a function that is no bound method; a `BoundMethod`
// holds a method closure, in its weak form when the listener was added with a weak
// reference, so that the entry never keeps the closure's receiver alive; a
// `WeakFunction` holds only a weak reference to a function that is no bound method.
// The live function is what a call runs: null once a weak entry's function or a weak
// closure's receiver is collected, and such a dead entry is never called again.
//
// Two registrations are one listener when both are bound methods of one method and one
// receiver (two closures read apart from one object count once), and otherwise when
// their live functions are the same object.

#include <cstdint>

#include "base/memory/GC.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class MethodClosure;

enum class ListenerKind : uint8_t { StrongFunction = 1, BoundMethod = 2, WeakFunction = 7 };

class ListenerEntry final : public Zunder::GCTraceableObject {
public:
    // `function` is a function object.
    static ListenerEntry* create(Zunder::GC* gc, ScriptObject* function, bool useWeakReference);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    ListenerKind kind() const { return m_kind; }
    // The function a call runs; null once the entry is dead.
    ScriptObject* liveFunction() const;
    bool isDead() const { return liveFunction() == nullptr; }
    // Whether `listener`, a function given to add or remove, is this entry's listener.
    bool matches(ScriptObject* listener) const;

private:
    ListenerEntry(ListenerKind kind, ScriptObject* function);
    MethodClosure* boundMethod() const;

    const ListenerKind m_kind;
    Zunder::RCMember<ScriptObject> m_function;        // StrongFunction and BoundMethod
    Zunder::WeakMember<ScriptObject> m_weakFunction;  // WeakFunction
    // gcTrace names m_function and m_weakFunction.
};

}  // namespace Quenvar
