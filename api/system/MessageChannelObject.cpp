#include "api/system/MessageChannelObject.h"

#include <atomic>

#include "base/telemetry/TelemetrySpan.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"
#include "vm/workers/ChannelListener.h"
#include "vm/workers/Isolate.h"

namespace Quenvar {

// What the channel tells a handle, turned into notices to the worker that owns it. It
// runs on the thread that changed the channel, under the channel's lock, and so only
// posts; it posts nothing once the worker's core has gone or its isolate is
// interrupted or on its way out.
class MessageChannelObject::Listener final : public ChannelListener {
public:
    Listener(Isolate* owner, SharedChannel* channel) : m_owner(owner), m_channel(channel) {}

    void stateChanged(int32_t /*state*/) override {
        if (hasStateListener.load() && ownerTakesNotices()) m_owner->postChannelState(m_channel);
    }
    void messageArrived() override {
        if (ownerTakesNotices()) m_owner->postChannelMessage(m_channel);
    }

    // Written on the owning worker's thread, read on the changing one.
    std::atomic<bool> hasStateListener{false};

private:
    bool ownerTakesNotices() {
        Isolate* owner = m_owner.get();
        return owner && owner->core() && !owner->isInterrupted() && !owner->isFinishing();
    }

    FixedHeapRef<Isolate> m_owner;
    SharedChannel* const m_channel;  // outlives the listener, which the handle removes first
};

MessageChannelObject::MessageChannelObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

// Only the sender's and the receiver's handles close the channel: a bystander worker
// that drops the channel it was handed leaves it open for the two that use it.
MessageChannelObject::~MessageChannelObject() {
    SharedChannel* channel = m_channel.get();
    if (!channel) return;
    if (m_listener) channel->removeListener(m_listener.get());
    m_listener.reset();
    if (m_isSender || m_isReceiver) channel->close();
}

void MessageChannelObject::bind(SharedChannel* channel) {
    Isolate* isolate = core()->boundIsolate();
    const int32_t descriptor = isolate ? isolate->descriptor() : 0;
    m_channel = channel;
    m_isSender = channel->senderDescriptor() == descriptor;
    m_isReceiver = channel->receiverDescriptor() == descriptor;
    if ((m_isSender || m_isReceiver) && isolate) toplevel()->getOrAddSharedObject(channel, this);
    m_listener = std::make_unique<Listener>(isolate, channel);
    m_pendingMessages = int32_t(channel->addListener(m_listener.get()));
}

void MessageChannelObject::throwClosed() {
    Isolate* isolate = core()->boundIsolate();
    if (isolate && !isolate->isPrimordial() && isolate->isFinishing()) return;
    toplevel()->throwIOError(ErrorId::ChannelClosed);
}

void MessageChannelObject::send(Atom arg, int32_t queueLimit) {
    Zunder::TelemetrySpan span(core()->gc->telemetry, ".player.message.send");
    if (!m_isSender) toplevel()->throwArgumentError(ErrorId::ChannelNotSender);
    SharedChannel* channel = m_channel.get();
    if (channel->state() != SharedChannel::kOpen) return throwClosed();
    if (!channel->send(toplevel(), arg, queueLimit) && channel->state() != SharedChannel::kOpen)
        throwClosed();
}

bool MessageChannelObject::get_messageAvailable() {
    return m_channel && m_channel->messageAvailable();
}

// A closing channel still delivers what is queued; the receive that empties it makes
// it closed.
Atom MessageChannelObject::receive(bool blockUntilReceived) {
    Zunder::TelemetrySpan span(core()->gc->telemetry, ".player.message.receive");
    if (!m_isReceiver) toplevel()->throwArgumentError(ErrorId::ChannelNotReceiver);
    SharedChannel* channel = m_channel.get();
    if (channel->state() == SharedChannel::kClosed) {
        throwClosed();
        return kUndefinedAtom;
    }
    const Atom result = channel->receive(toplevel(), blockUntilReceived);
    if (result == kUndefinedAtom && blockUntilReceived && channel->state() == SharedChannel::kClosed)
        throwClosed();
    return result;
}

void MessageChannelObject::close() {
    if (SharedChannel* channel = m_channel.get()) channel->close();
}

String* MessageChannelObject::get_state() {
    if (!m_channel) return nullptr;
    switch (m_channel->state()) {
        case SharedChannel::kOpen:
            return core()->internStringLatin1("open");
        case SharedChannel::kClosing:
            return core()->internStringLatin1("closing");
        case SharedChannel::kClosed:
            return core()->internStringLatin1("closed");
    }
    return nullptr;
}

// The flags follow the registrations that succeed; any removal of a listener of a type
// clears its flag, also while other listeners of the type remain.
void MessageChannelObject::internalAddEventListener(String* type, ScriptObject* listener, bool useCapture,
                                                    int32_t priority, bool useWeakReference) {
    const bool added = addListener(type, listener, useCapture, priority, useWeakReference);
    String* interned = core()->internString(type);
    if (added && m_listener && interned == core()->internStringLatin1("channelState"))
        m_listener->hasStateListener.store(true);
    if (added && interned == core()->internStringLatin1("channelMessage")) m_hasMessageListener = true;
    if (m_hasMessageListener && m_pendingMessages >= 1) dispatchPendingMessages();
}

void MessageChannelObject::internalRemoveEventListener(String* type, ScriptObject* listener,
                                                       bool useCapture) {
    if (!removeListener(type, listener, useCapture)) return;
    String* interned = core()->internString(type);
    if (m_listener && interned == core()->internStringLatin1("channelState"))
        m_listener->hasStateListener.store(false);
    if (interned == core()->internStringLatin1("channelMessage")) m_hasMessageListener = false;
}

void MessageChannelObject::dispatchPendingMessages() {
    const int32_t pending = m_pendingMessages;
    m_pendingMessages = 0;
    String* type = core()->internStringLatin1("channelMessage");
    for (int32_t i = 0; i < pending; ++i) dispatchPlainEvent(type);
}

MessageChannelObject* MessageChannelObject::handleIn(Toplevel* toplevel, SharedChannel* channel) {
    return static_cast<MessageChannelObject*>(toplevel->getSharedObject(channel));
}

void MessageChannelObject::handleStateNotice(Toplevel* toplevel, SharedChannel* channel) {
    MessageChannelObject* handle = handleIn(toplevel, channel);
    if (!handle) return;
    const int32_t state = channel->state();
    if (state == handle->m_lastState) return;
    handle->m_lastState = state;
    handle->dispatchPlainEvent(toplevel->core()->internStringLatin1("channelState"));
}

void MessageChannelObject::handleArrivalNotice(Toplevel* toplevel, SharedChannel* channel) {
    MessageChannelObject* handle = handleIn(toplevel, channel);
    if (!handle) return;
    if (!handle->m_hasMessageListener) {
        ++handle->m_pendingMessages;
        return;
    }
    handle->m_pendingMessages = 0;
    handle->dispatchPlainEvent(toplevel->core()->internStringLatin1("channelMessage"));
}

}  // namespace Quenvar
