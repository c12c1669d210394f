#include "vm/workers/SharedChannel.h"

#include <algorithm>
#include <memory>

#include "base/vmpi/SafepointManager.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"
#include "vm/workers/ChannelListener.h"
#include "vm/workers/CrossWorkerValue.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {

namespace {

std::atomic<uint32_t> channelCounter{0};

}  // namespace

SharedChannel::SharedChannel(uint32_t id, int32_t senderDescriptor, int32_t receiverDescriptor)
    : m_id(id), m_senderDescriptor(senderDescriptor), m_receiverDescriptor(receiverDescriptor) {}

uint32_t SharedChannel::nextId() {
    return channelCounter.fetch_add(1) + 1;
}

// The value is copied before the lock is taken, since writing it may run script code
// (getters, an object's own writing method); the copy is dropped when the send does not
// happen. A core outside every worker has nothing to wait with and sends nothing.
bool SharedChannel::send(Toplevel* toplevel, Atom value, int32_t queueLimit) {
    Isolate* isolate = toplevel->core()->boundIsolate();
    if (!isolate) return false;
    std::unique_ptr<CrossWorkerValue> copy(isolate->makeCrossWorkerValue(toplevel, value));

    InterruptibleWait wait(m_monitor, *isolate);
    if (queueLimit >= 1 && !waitWhileMoreThan(wait, uint32_t(queueLimit - 1))) return false;
    if (!isOpen()) return false;
    m_queue.push(copy.release());
    tellMessageArrived();
    wait.notifyAll();
    if (queueLimit == 0) return waitWhileMoreThan(wait, 0);
    return true;
}

// The message leaves the queue under the lock; it is made into the receiving worker's
// value after the lock is let go, since reading it may run script code (constructors,
// an object's own reading method). A blocking receive waits until a message is there,
// so a wake-up meant for a sender never ends it empty-handed.
Atom SharedChannel::receive(Toplevel* toplevel, bool blockUntilReceived) {
    Isolate* isolate = toplevel->core()->boundIsolate();
    if (!isolate) return kUndefinedAtom;
    std::unique_ptr<CrossWorkerValue> message;
    {
        InterruptibleWait wait(m_monitor, *isolate);
        if (m_queue.isEmpty() && !blockUntilReceived) return kUndefinedAtom;
        while (m_queue.isEmpty() && isOpen()) {
            wait.wait(-1);
            if (wait.interrupted()) return kUndefinedAtom;
        }
        CrossWorkerValue* value = nullptr;
        if (!m_queue.pop(value)) return kUndefinedAtom;
        message.reset(value);
        if (m_state == kClosing && m_queue.isEmpty()) {
            m_state = kClosed;
            tellStateChanged();
        }
        wait.notifyAll();  // a blocked sender tests its limit again
    }
    return message ? message->toAtom(toplevel) : kUndefinedAtom;  // undefined travels as no value
}

void SharedChannel::close() {
    {
        Zunder::SafepointAwareLocker locker(m_monitor.monitor().mutex());
        if (m_state == kOpen) {
            m_state = m_queue.isEmpty() ? kClosed : kClosing;
            tellStateChanged();
        }
    }
    m_monitor.notifyAll();
}

// Waits while more than `count` messages are queued on an open channel; false when the
// channel stopped being open or the worker was interrupted. With the monitor held
// through `wait`.
bool SharedChannel::waitWhileMoreThan(InterruptibleWait& wait, uint32_t count) {
    while (m_queue.length() > count && isOpen()) {
        wait.wait(-1);
        if (wait.interrupted()) return false;
    }
    return isOpen();
}

SharedChannel::State SharedChannel::state() {
    Zunder::SafepointAwareLocker locker(m_monitor.monitor().mutex());
    return m_state;
}

uint32_t SharedChannel::queueLength() {
    Zunder::SafepointAwareLocker locker(m_monitor.monitor().mutex());
    return m_queue.length();
}

uint32_t SharedChannel::addListener(ChannelListener* listener) {
    Zunder::SafepointAwareLocker locker(m_monitor.monitor().mutex());
    m_listeners.push_back(listener);
    return m_queue.length();
}

void SharedChannel::removeListener(ChannelListener* listener) {
    Zunder::SafepointAwareLocker locker(m_monitor.monitor().mutex());
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end()) m_listeners.erase(found);
}

void SharedChannel::tellStateChanged() {
    for (size_t i = m_listeners.size(); i-- > 0;) m_listeners[i]->stateChanged(m_state);
}

void SharedChannel::tellMessageArrived() {
    for (size_t i = m_listeners.size(); i-- > 0;) m_listeners[i]->messageArrived();
}

}  // namespace Quenvar
