#include "api/system/WorkerObject.h"

#include <memory>

#include "api/system/MessageChannelClass.h"
#include "api/system/MessageChannelObject.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"
#include "vm/workers/Aggregate.h"
#include "vm/workers/CrossWorkerValue.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {

WorkerObject::WorkerObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

bool WorkerObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_byteCode);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void WorkerObject::bind(Isolate* isolate) {
    m_isolate = isolate;
    toplevel()->getOrAddSharedObject(isolate, this);
}

Aggregate* WorkerObject::currentAggregate() {
    if (Isolate* calling = core()->boundIsolate()) return calling->aggregate();
    return m_isolate ? m_isolate->aggregate() : nullptr;
}

int32_t WorkerObject::descriptorOf(WorkerObject* worker) const {
    return worker->m_isolate ? worker->m_isolate->descriptor() : 0;
}

MessageChannelObject* WorkerObject::createMessageChannel(WorkerObject* receiver) {
    if (!receiver) toplevel()->throwNullArgumentError("receiver");
    return MessageChannelClass::of(toplevel())->newChannel(descriptorOf(this), descriptorOf(receiver));
}

bool WorkerObject::get_isPrimordial() {
    return m_isolate && m_isolate->isPrimordial();
}

// The movie's bytes are copied into the isolate's one code block (a Worker without a
// movie starts with none); a thread that cannot start leaves the worker failed, which
// its state reports as terminated.
void WorkerObject::start() {
    if (!m_isolate) return;
    Aggregate* aggregate = m_isolate->aggregate();
    if (aggregate->getState(*m_isolate) != IsolateState::kNew)
        toplevel()->throwIllegalOperationError(ErrorId::WorkerAlreadyStarted);
    Isolate* calling = core()->boundIsolate();
    if (m_isolate->parentDescriptor() != (calling ? calling->descriptor() : 0))
        toplevel()->throwIllegalOperationError(ErrorId::StartOnlyByParent);
    if (m_isolate->hasFailed()) toplevel()->throwIllegalOperationError(ErrorId::StartOfFailedWorker);
    if (auto* movie = static_cast<ByteArrayObject*>(m_byteCode.get())) {
        ByteArray& bytes = movie->byteArray();
        m_isolate->setCode(bytes.readableArray(), int32_t(bytes.length()));
    }
    m_byteCode = nullptr;
    aggregate->startIsolate(*m_isolate);
}

bool WorkerObject::terminate() {
    if (!m_isolate) return false;
    if (m_isolate->isPrimordial())
        toplevel()->throwIllegalOperationError(ErrorId::TerminateOfPrimordialWorker);
    return currentAggregate()->requestIsolateExit(m_isolate->descriptor(), core(), toplevel());
}

void WorkerObject::internalSetSharedProperty(String* key, Atom value) {
    if (!m_isolate) return;
    if (!key) toplevel()->throwNullArgumentError("key");
    Utf8StringHolder name(key);
    m_isolate->setSharedProperty(std::string_view(name.data, size_t(name.length)),
                                 m_isolate->makeCrossWorkerValue(toplevel(), value));
}

// The value is copied under the isolate's lock and made into this worker's object after
// it: making it may run script (a class's defining script, readExternal), which must not
// run under a lock that other workers take.
Atom WorkerObject::internalGetSharedProperty(String* key) {
    if (!m_isolate) return kUndefinedAtom;
    if (!key) toplevel()->throwNullArgumentError("key");
    Utf8StringHolder name(key);
    std::unique_ptr<CrossWorkerValue> copy(m_isolate->getSharedProperty(
        std::string_view(name.data, size_t(name.length)),
        [](CrossWorkerValue* value) { return value ? value->clone() : nullptr; }));
    return copy ? copy->toAtom(toplevel()) : kUndefinedAtom;
}

// The states script sees: a worker between its start and its first script is still
// new, one asked to stop still running, and every final state but the plain one is
// terminated.
String* WorkerObject::internalGetState() {
    IsolateState state = IsolateState::kAborted;
    if (m_isolate) {
        state = m_isolate->aggregate()->getState(*m_isolate);
        if (state == IsolateState::kCanStart || state == IsolateState::kStarting) state = IsolateState::kNew;
        if (state == IsolateState::kFinishing) state = IsolateState::kRunning;
        if (isFinalIsolateState(state)) state = IsolateState::kTerminated;
    }
    return core()->internStringLatin1(isolateStateName(state));
}

// A "workerState" listener that is added makes the watched worker post its changes to
// the calling one; the map entry (kept while the toplevel lives) is where the notice
// finds this Worker.
void WorkerObject::internalAddEventListener(String* type, ScriptObject* listener, bool useCapture,
                                            int32_t priority, bool useWeakReference) {
    if (!addListener(type, listener, useCapture, priority, useWeakReference)) return;
    if (core()->internString(type) != core()->internStringLatin1("workerState")) return;
    Aggregate* aggregate = currentAggregate();
    Isolate* listening = core()->boundIsolate();
    if (!aggregate || !listening || !m_isolate) return;
    FixedHeapRef<Isolate> target = aggregate->lookupIsolate(m_isolate->descriptor());
    if (!target) return;
    toplevel()->getOrAddSharedObject(target.get(), this);
    target->addStateListener(listening->descriptor());
}

void WorkerObject::internalRemoveEventListener(String* type, ScriptObject* listener, bool useCapture) {
    if (!removeListener(type, listener, useCapture)) return;
    if (core()->internString(type) != core()->internStringLatin1("workerState")) return;
    Aggregate* aggregate = currentAggregate();
    Isolate* listening = core()->boundIsolate();
    if (!aggregate || !listening || !m_isolate) return;
    if (FixedHeapRef<Isolate> target = aggregate->lookupIsolate(m_isolate->descriptor()))
        target->removeStateListener(listening->descriptor());
}

void WorkerObject::handleStateNotice(Toplevel* toplevel, Isolate* target) {
    auto* worker = static_cast<WorkerObject*>(toplevel->getSharedObject(target));
    if (worker) worker->dispatchPlainEvent(toplevel->core()->internStringLatin1("workerState"));
}

}  // namespace Quenvar
