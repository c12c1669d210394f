#pragma once
// A one-way channel from a sending worker to a receiving worker, shared by every worker
// that holds it. States: open, then closing (closed with messages still queued), then
// closed (the receive that empties a closing channel), or open straight to closed; none
// leads back to open. A closing channel still delivers its messages.
//
// The monitor guards the state, the queue and the listeners; senders and receivers of
// different workers block on it, and an interrupt of a worker's isolate ends that
// worker's wait alone. No script code runs while the monitor is held: a value is copied
// into its cross-worker form before the send takes the lock, and a received value is
// made into the receiving worker's objects after the receive has let the lock go.
// Every change that a waiter may wait for wakes all waiters, and each tests its own
// condition again.
//
// A worker that holds the channel listens to it through a `ChannelListener`; the
// listeners are told of arrivals and state changes, the latest listener first.

#include <atomic>
#include <cstdint>
#include <vector>

#include "vm/core/Atom.h"
#include "vm/workers/ChannelValueQueue.h"
#include "vm/workers/FixedHeapRCObject.h"
#include "vm/workers/InterruptibleMonitor.h"

namespace Quenvar {

class ChannelListener;
class Toplevel;

class SharedChannel : public FixedHeapRCObject {
public:
    enum State : int32_t { kOpen = 0, kClosing = 1, kClosed = 2 };

    // `id` from `nextId`; a descriptor of 0 names a Worker without an isolate.
    SharedChannel(uint32_t id, int32_t senderDescriptor, int32_t receiverDescriptor);
    // The next value of the process-wide channel counter.
    static uint32_t nextId();

    uint32_t id() const { return m_id; }
    int32_t senderDescriptor() const { return m_senderDescriptor; }
    int32_t receiverDescriptor() const { return m_receiverDescriptor; }

    // Queues `value` for the receiver; true when it was sent. With `queueLimit` 1 or
    // more the sender first waits while that many messages or more are queued; with 0 it
    // waits after queueing until the receiver has taken every message; a negative limit
    // never waits. Not sent: the channel is not open, or the sender's worker was
    // interrupted while it waited (with limit 0 the value then stays queued). A value
    // that cannot be copied raises the copy's error and nothing is queued.
    bool send(Toplevel* toplevel, Atom value, int32_t queueLimit);
    // The oldest message made into the receiving worker's value; undefined when none
    // is queued (a blocking receive waits until one is, the channel stops being open or
    // the worker is interrupted).
    Atom receive(Toplevel* toplevel, bool blockUntilReceived);
    // Open becomes closed when nothing is queued, else closing.
    void close();

    State state();
    uint32_t queueLength();
    bool messageAvailable() { return queueLength() != 0; }

    // Adds a listener and answers the number of messages queued at that moment, which
    // the listener has not been told of.
    uint32_t addListener(ChannelListener* listener);
    void removeListener(ChannelListener* listener);

protected:
    ~SharedChannel() override = default;
    void destroy() override { delete this; }

private:
    // With the monitor held.
    bool isOpen() const { return m_state == kOpen; }
    bool waitWhileMoreThan(InterruptibleWait& wait, uint32_t count);
    void tellStateChanged();
    void tellMessageArrived();

    const uint32_t m_id;
    const int32_t m_senderDescriptor;
    const int32_t m_receiverDescriptor;
    InterruptibleMonitor m_monitor;
    State m_state = kOpen;
    ChannelValueQueue m_queue;
    std::vector<ChannelListener*> m_listeners;  // not owned
};

}  // namespace Quenvar
