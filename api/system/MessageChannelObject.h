#pragma once
// One worker's handle on a message channel. Each worker that holds the channel has its
// own handle; the sender's and the receiver's are entered in their toplevel's
// shared-object map, so a channel that travels to its sender or receiver and back
// arrives as the very handle it left as, and the notices the channel posts to that
// worker find it there. A worker that is neither (a bystander that was handed the
// channel) may hold a handle, but sends and receives nothing and gets no events.
//
// The channel tells the handle's listener of arrivals and state changes on the thread
// that changed it; the listener only posts a notice to the owning worker's thread,
// where the handle dispatches "channelMessage" and "channelState" events. Arrivals
// while no "channelMessage" listener is registered are counted, and announced one event
// each when one is.
//
// When the collector destroys the sender's or the receiver's handle, the channel is
// closed; a bystander's handle takes only its own listener off the channel.

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "vm/workers/FixedHeapRef.h"
#include "vm/workers/SharedChannel.h"

namespace Quenvar {

class String;
class Toplevel;

class MessageChannelObject : public EventDispatcherObject {
public:
    MessageChannelObject(VTable* vtable, ScriptObject* delegate);
    ~MessageChannelObject() override;

    // Makes this the worker's handle of `channel`: whether the worker sends or receives,
    // the map entry for either, the listener, and the messages queued before it existed.
    void bind(SharedChannel* channel);
    SharedChannel* channel() const { return m_channel.get(); }
    bool isSender() const { return m_isSender; }
    bool isReceiver() const { return m_isReceiver; }

    // ----- natives
    // ArgumentError 3736 unless this worker sends; IOError 3738 when the channel is not
    // open before the send or after a send that did not go out.
    void send(Atom arg, int32_t queueLimit);
    bool get_messageAvailable();
    // ArgumentError 3737 unless this worker receives; IOError 3738 on a closed channel,
    // and after a blocking receive that got nothing from a channel closed meanwhile.
    Atom receive(bool blockUntilReceived);
    void close();
    String* get_state();
    void internalAddEventListener(String* type, ScriptObject* listener, bool useCapture, int32_t priority,
                                  bool useWeakReference);
    void internalRemoveEventListener(String* type, ScriptObject* listener, bool useCapture);

    // ----- the handlers of the notices, on the owning worker's thread
    // Dispatches "channelState" when the state differs from the one last reported.
    static void handleStateNotice(Toplevel* toplevel, SharedChannel* channel);
    // Dispatches "channelMessage", or counts the arrival while nobody listens for it.
    static void handleArrivalNotice(Toplevel* toplevel, SharedChannel* channel);

private:
    class Listener;

    // The closed error, unless the calling worker is a background worker on its way out.
    void throwClosed();
    void dispatchPendingMessages();
    // The handle the toplevel's map holds for the channel, or null.
    static MessageChannelObject* handleIn(Toplevel* toplevel, SharedChannel* channel);

    FixedHeapRef<SharedChannel> m_channel;
    std::unique_ptr<Listener> m_listener;
    int32_t m_lastState = SharedChannel::kOpen;
    int32_t m_pendingMessages = 0;
    bool m_isSender = false;
    bool m_isReceiver = false;
    bool m_hasMessageListener = false;
};

}  // namespace Quenvar
