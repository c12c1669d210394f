#include "api/events/ListenerEntry.h"

#include "vm/runtime/MethodClosure.h"

namespace Quenvar {

namespace {

ListenerKind kindFor(ScriptObject* function, bool useWeakReference) {
    if (function->asMethodClosure()) return ListenerKind::BoundMethod;
    return useWeakReference ? ListenerKind::WeakFunction : ListenerKind::StrongFunction;
}

}  // namespace

ListenerEntry* ListenerEntry::create(Zunder::GC* gc, ScriptObject* function, bool useWeakReference) {
    const ListenerKind kind = kindFor(function, useWeakReference);
    if (kind == ListenerKind::BoundMethod && useWeakReference)
        function = function->asMethodClosure()->weaken();
    return new (gc) ListenerEntry(kind, function);
}

ListenerEntry::ListenerEntry(ListenerKind kind, ScriptObject* function) : m_kind(kind) {
    if (kind == ListenerKind::WeakFunction)
        m_weakFunction = function;
    else
        m_function = function;
}

bool ListenerEntry::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_function);
    gc->traceObjectPointer(m_weakFunction);
    return false;
}

MethodClosure* ListenerEntry::boundMethod() const {
    return m_kind == ListenerKind::BoundMethod ? m_function->asMethodClosure() : nullptr;
}

ScriptObject* ListenerEntry::liveFunction() const {
    switch (m_kind) {
        case ListenerKind::StrongFunction:
            return m_function.get();
        case ListenerKind::BoundMethod:
            return boundMethod()->isReceiverAlive() ? m_function.get() : nullptr;
        case ListenerKind::WeakFunction:
            return m_weakFunction.get();
    }
    return nullptr;
}

bool ListenerEntry::matches(ScriptObject* listener) const {
    if (MethodClosure* closure = boundMethod()) {
        MethodClosure* other = listener->asMethodClosure();
        return other ? closure->equals(other) : false;
    }
    ScriptObject* function = liveFunction();
    return function && function == listener;
}

}  // namespace Quenvar
