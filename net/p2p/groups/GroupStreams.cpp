// The multicast streams of a group context and its handles: streams are known by the
// name their publisher gave; a handle publishes one stream, or plays the streams of one
// name, attaching to a stream on that stream's next message.

#include <string>

#include "net/p2p/RecvFlow.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/SendFlow.h"
#include "net/p2p/groups/GroupManager.h"
#include "net/p2p/groups/GroupServerChannel.h"
#include "net/p2p/groups/MulticastAnnouncer.h"
#include "net/p2p/groups/MulticastPublisher.h"
#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/groups/ServerStreamRecord.h"
#include "net/p2p/support/Timer.h"

namespace net::p2p {

namespace {

// Names are byte buffers with a length, while the listener callbacks take a C string. The copy
// supplies the terminator and stays readable after the map entry or the stream has gone. A zero
// byte inside a name would end it early for the listener.
std::string streamNameText(const DataBuffer& name) {
    return std::string(reinterpret_cast<const char*>(name.bytes()), name.length());
}

// The list retains what is appended and releases what is removed. The caller owns the one
// reference returned, which is why each caller wraps it in Adopted.
HandleList* newStreamList() {
    return new HandleList(retainCounted, releaseCounted);
}

bool isStreamName(const DataBuffer* a, const DataBuffer& b) {
    return a && equalByBufferBytes(a, &b);
}

}  // namespace

// The find keeps a handle in the list at most once, so one message cannot attach it twice.
void GroupContext::addWaiting(GroupHandle* handle) {
    if (!isClosing() && m_waiting.find(handle) <= 0) m_waiting.append(handle);
}

// A stream of a name while multicast is on; a new name is told to every handle.
void GroupContext::onStreamPublished(MulticastStream* stream) {
    if (!(m_flags & kMulticast) || !stream->hasName() || isClosing()) {
        stream->close();
        return;
    }
    // The callbacks below may close the stream, so it is held until the method returns.
    Adopted<MulticastStream> keep(retain(stream));
    auto* streams = static_cast<HandleList*>(m_streamsByName.get(&stream->name()));
    // Taken before the list is made, because it decides at the end whether handles are told. A
    // second stream under a known name joins the list silently.
    const bool newName = !streams;
    if (newName) {
        Adopted<HandleList> made(newStreamList());
        // The key is a copy of the name bytes, so the map does not share the stream's own buffer.
        Adopted<DataBuffer> key(new DataBuffer(stream->name().bytes(), stream->name().length()));
        if (!m_streamsByName.set(key.get(), made.get())) {
            stream->close();
            return;
        }
        streams = made.get();
    }
    // A stream told twice stops here, before the counter, so m_learnedStreams counts it once and
    // the single decrement in onStreamGone matches.
    if (streams->find(stream) > 0) return;
    Adopted<HandleList> audience(newStreamList());
    // The audience entry is what onStreamMessage and onStreamGone take as proof that a stream is
    // registered, so a stream that cannot get one is taken off the name list and closed.
    if (streams->append(stream) < 0 || !m_audiences.set(stream, audience.get())) {
        streams->remove(streams->find(stream));
        stream->close();
        return;
    }
    stream->setContext(audience.get());
    ++m_learnedStreams;
    // A stream that has already ended or closed is still registered, but its name is not told to
    // the handles.
    if (!newName || (stream->flags() & (MulticastStream::kEnded | MulticastStream::kClosed))) return;
    const std::string name = streamNameText(stream->name());
    forEachOpenHandle([&](GroupHandle* handle) {
        // markConnected runs first and may change the handle, so the open state is checked again
        // before its listener is used.
        if (markConnected(handle) || !handle->isOpen()) return;
        handle->listener()->onStreamPublished(handle, handle->listenerContext(), name.c_str());
    });
}

void GroupContext::replayStreamNames(GroupHandle* handle) {
    // The names are copied out first because a listener may publish or drop streams while the walk
    // runs. The list's references keep each key readable even when the map has let go of it, and
    // the loop condition stops as soon as a callback closes the handle.
    HandleList names(retainCounted, releaseCounted);
    m_streamsByName.forEach(
        [](RefCounted* key, RefCounted*, void* list) {
            static_cast<HandleList*>(list)->append(key);
            return true;
        },
        &names);
    for (int32_t h = names.next(0); h > 0 && handle->isOpen() && handle->listener(); h = names.next(h)) {
        const std::string name = streamNameText(*static_cast<DataBuffer*>(names.objectAt(h)));
        handle->listener()->onStreamPublished(handle, handle->listenerContext(), name.c_str());
    }
}

// Waiting handles of the stream's name attach first; every attached handle then hears
// the message, after a reset when its stream changed, and waits again when the stream
// stays silent for its window and some.
void GroupContext::onStreamMessage(MulticastStream* stream, const uint8_t* bytes, uint32_t length,
                                   uint64_t first, uint32_t count) {
    // The server record counts the delivery before the audience is looked up, so a message counts
    // there even when no audience is found.
    if (ServerStreamRecord* record = m_serverChannel->recordOf(stream))
        record->onDelivered(first, count, length);
    auto* audience = static_cast<HandleList*>(m_audiences.get(stream));
    if (!audience) return;
    // A listener may end the stream, and onStreamGone then removes the audience from the map.
    // These two references keep both usable until the last handle has been served.
    Adopted<MulticastStream> keep(retain(stream));
    Adopted<HandleList> heldAudience(retain(audience));
    // The walk runs over a copy because attaching a handle takes it out of m_waiting.
    HandleList waiting(retainCounted, releaseCounted);
    waiting.appendAll(m_waiting);
    for (int32_t h = waiting.next(0); h > 0; h = waiting.next(h)) {
        auto* handle = static_cast<GroupHandle*>(waiting.objectAt(h));
        // Handles waiting for another name, or with none requested, stay in the waiting list
        // untouched.
        if (!isStreamName(handle->requestedName(), stream->name())) continue;
        m_waiting.remove(m_waiting.find(handle));
        // attachTo sets the changed flag, which makes the loop below send this handle a reset
        // ahead of its first message.
        handle->attachTo(stream);
        if (audience->find(handle) <= 0) audience->append(handle);
    }
    // A second copy, now of the audience with the new handles in it, since callbacks may detach
    // handles or add them while the loop runs.
    HandleList listeners(retainCounted, releaseCounted);
    listeners.appendAll(*audience);
    // The delay is longer than the stream's window, and each message delivered to a handle starts
    // it again, so it runs out only after a silence of the window plus kResetSlack.
    const uint32_t resetDelay = stream->windowDuration() + kResetSlack;
    for (int32_t h = listeners.next(0); h > 0; h = listeners.next(h)) {
        auto* handle = static_cast<GroupHandle*>(listeners.objectAt(h));
        // An earlier handle's callback may have closed this one or moved it to another stream,
        // while the copied list still names it.
        if (!handle->isOpen() || handle->playingStream() != stream || !handle->listener()) continue;
        // Taking the flag clears it, so the reset comes once per attachment: the first message
        // gives onStreamReset and then onStreamMessage, the second gives onStreamMessage alone.
        if (handle->takeStreamChanged())
            handle->listener()->onStreamReset(handle, handle->listenerContext(), length, first, count);
        // The reset callback may close the handle or make it play something else, so both
        // conditions are tested again here, and once more before the timer is armed.
        if (handle->isOpen() && handle->playingStream() == stream)
            handle->listener()->onStreamMessage(handle, handle->listenerContext(), bytes, length, first,
                                                count);
        if (handle->isOpen() && handle->playingStream() == stream) handle->armStreamReset(resetDelay);
    }
}

void GroupContext::onFragmentAccepted(MulticastStream* stream, uint64_t fragment) {
    auto* audience = static_cast<HandleList*>(m_audiences.get(stream));
    if (!audience) return;
    // Listeners may change the audience, hence the copy. This path leaves the reset timer alone,
    // so fragments that never complete a message do not keep a handle attached.
    HandleList listeners(retainCounted, releaseCounted);
    listeners.appendAll(*audience);
    for (int32_t h = listeners.next(0); h > 0; h = listeners.next(h)) {
        auto* handle = static_cast<GroupHandle*>(listeners.objectAt(h));
        if (handle->isOpen() && handle->listener() && handle->playingStream() == stream)
            handle->listener()->onStreamNotice(handle, handle->listenerContext(), fragment);
    }
}

void GroupContext::onFragmentWanted(MulticastStream* stream, uint64_t fragment) {
    if (!isClosing()) m_serverChannel->requestFragment(stream, fragment);
}

void GroupContext::detachHandle(GroupHandle* handle, bool backToWaiting) {
    // The lists may hold the last references to the handle, so it is kept until the end.
    Adopted<GroupHandle> keep(retain(handle));
    // The audience is found through the playing stream, so this must come before detachStream
    // clears it. The handle may be in neither list, so remove has to accept what find returns for
    // an absent entry.
    if (MulticastStream* playing = handle->playingStream())
        if (auto* audience = static_cast<HandleList*>(m_audiences.get(playing)))
            audience->remove(audience->find(handle));
    m_waiting.remove(m_waiting.find(handle));
    handle->detachStream();
    // play passes false because it sets a new name itself. The reset timer passes true, and the
    // handle then waits for the same name, which attaching does not clear.
    if (backToWaiting && handle->isOpen() && handle->requestedName()) addWaiting(handle);
}

// The stream ended or the context closes: its handles wait again, and a name with no
// stream left is unpublished.
void GroupContext::onStreamGone(MulticastStream* stream, bool) {
    Adopted<MulticastStream> keep(retain(stream));
    m_serverChannel->dropRecord(stream);
    m_announcer->dropReception(stream);
    auto* audience = static_cast<HandleList*>(m_audiences.get(stream));
    // Without an audience the stream was never registered or has already gone, so a repeated call
    // ends here and neither lowers the counter twice nor tells listeners twice.
    if (!audience) return;
    Adopted<HandleList> heldAudience(retain(audience));
    if (m_learnedStreams) --m_learnedStreams;
    m_audiences.remove(stream);
    stream->setContext(nullptr);
    while (audience->count()) {
        // Retained before removeFirst, which gives up the list's own reference.
        Adopted<GroupHandle> handle(retain(static_cast<GroupHandle*>(audience->first())));
        audience->removeFirst();
        // A handle that has since moved to another stream only leaves this list and keeps what it
        // plays.
        if (handle->playingStream() == stream) {
            handle->detachStream();
            if (handle->isOpen() && handle->requestedName()) addWaiting(handle.get());
        }
    }
    auto* streams = static_cast<HandleList*>(m_streamsByName.get(&stream->name()));
    if (!streams) return;
    streams->remove(streams->find(stream));
    // The name stays published while another stream carries it. With two streams of one name, the
    // first to go leaves a count of 1 and returns here; the second leaves 0 and the name is
    // unpublished. Handles put back to waiting attach to a remaining stream on its next message.
    if (streams->count()) return;
    const std::string name = streamNameText(stream->name());
    m_streamsByName.remove(&stream->name());
    if (isClosing()) return;
    forEachOpenHandle([&](GroupHandle* handle) {
        handle->listener()->onStreamUnpublished(handle, handle->listenerContext(), name.c_str());
    });
}

void GroupContext::closeStreams() {
    // onStreamGone removes entries from m_audiences, so the streams are collected first and the
    // map is not changed while it is being walked. The list also keeps each stream alive until its
    // turn.
    HandleList streams(retainCounted, releaseCounted);
    m_audiences.forEach(
        [](RefCounted* key, RefCounted*, void* list) {
            static_cast<HandleList*>(list)->append(key);
            return true;
        },
        &streams);
    for (int32_t h = streams.next(0); h > 0; h = streams.next(h))
        onStreamGone(static_cast<MulticastStream*>(streams.objectAt(h)), false);
    m_audiences.clear();
    m_streamsByName.clear();
}

// Publishing needs the right to and a name; the stream's name value is the name's bytes.
bool GroupHandle::publish(const char* name) {
    // A handle publishes or plays, not both. Both are ended before the checks, so a refused
    // publish still leaves the handle doing neither.
    stopPublishing();
    play(nullptr);
    if (!(m_flags & kPublishingAllowed) || !isOpen() || !name || !*name) return false;
    DataBuffer value;
    value.init(name, uint32_t(std::char_traits<char>::length(name)), DataBuffer::kGrowable);
    MulticastPublisher* publisher = peerGroup()->publishStream(value);
    if (!publisher) return false;
    // This reference belongs to the handle until stopPublishing releases it.
    m_publishing = retain(publisher);
    publisher->setIdleTimeout(kPublishedIdleTimeout);
    publisher->setHeartbeat(kPublishedHeartbeat, true);
    // The settings go in before announce, so the publisher already carries this handle's values
    // when it is announced.
    applySettings(publisher);
    publisher->announce();
    return true;
}

void GroupHandle::stopPublishing() {
    MulticastPublisher* publisher = m_publishing;
    if (!publisher) return;
    // Cleared before unpublish, so a call that comes back here meanwhile finds nothing to stop and
    // the reference is released once.
    m_publishing = nullptr;
    publisher->unpublish();
    release(publisher);
}

bool GroupHandle::writeStream(const uint8_t* bytes, uint32_t length) {
    return m_publishing && m_publishing->writeMessage(bytes, length);
}

bool GroupHandle::play(const char* name) {
    // Leaving the lists may drop the last other reference, and members are still written
    // afterwards.
    Adopted<GroupHandle> keep(retain(this));
    stopPublishing();
    cancelStreamReset();
    m_context->detachHandle(this, false);
    m_flags |= kStreamChanged;
    m_hasRequestedName = false;
    m_requestedName.setLength(0);
    // A null name is the way to stop playing: everything above has been undone by now and the
    // result is false.
    if (!(m_context->flags() & GroupContext::kMulticast) || !name || !isOpen()) return false;
    m_requestedName.append(name, uint32_t(std::char_traits<char>::length(name)));
    m_hasRequestedName = true;
    if (m_context->isClosing()) return false;
    // True means only that the handle waits. No stream of that name need exist yet, and
    // onStreamMessage does the attaching.
    m_context->addWaiting(this);
    return true;
}

void GroupHandle::attachTo(MulticastStream* stream) {
    MulticastStream* old = m_playing;
    // The new stream is retained before the old one is released, so attaching again to the same
    // stream cannot destroy it in between.
    m_playing = retain(stream);
    release(old);
    m_flags |= kStreamChanged;
    // From here the handle's settings are those of the stream it plays, replacing values set
    // earlier.
    copySettingsFrom(stream);
}

void GroupHandle::detachStream() {
    cancelStreamReset();
    MulticastStream* old = m_playing;
    // The member is cleared before the release, which may destroy the stream. The changed flag is
    // set only when there was a stream to leave.
    m_playing = nullptr;
    release(old);
    if (old) m_flags |= kStreamChanged;
}

bool GroupHandle::takeStreamChanged() {
    const bool changed = m_flags & kStreamChanged;
    m_flags &= ~kStreamChanged;
    return changed;
}

void GroupHandle::armStreamReset(uint32_t delay) {
    // Dropping the old timer first leaves at most one pending per handle. The timer carries this
    // as a bare context pointer, so detachStream and play cancel it.
    dropTimer(m_resetTimer);
    m_resetTimer = peerGroup()->instance().setTimer(delay, 0, onStreamReset, this, false);
}

void GroupHandle::cancelStreamReset() {
    dropTimer(m_resetTimer);
}

void GroupHandle::onStreamReset(CallbackTimer*, uint64_t, void* context) {
    auto* handle = static_cast<GroupHandle*>(context);
    // Held because detachHandle takes the handle off lists that may own it. Afterwards the handle
    // waits, and the next message of any stream with its name attaches it again.
    Adopted<GroupHandle> keep(retain(handle));
    dropTimer(handle->m_resetTimer);
    handle->m_context->detachHandle(handle, true);
}

// The counterpart of copySettingsFrom: a setting added to one belongs in the other too, or a
// playing handle would report a value its stream does not use.
void GroupHandle::applySettings(MulticastStream* stream) const {
    stream->setPushLimit(m_settings[kPushNeighborLimit]);
    stream->setWindowDuration(m_settings[kWindowDuration]);
    stream->setRelayMargin(m_settings[kRelayMarginDuration]);
    stream->setAvailabilityPeriod(m_settings[kAvailabilityUpdatePeriod]);
    stream->setFetchPeriod(m_settings[kFetchPeriod]);
    stream->setAvailabilityToAll(m_settings[kAvailabilitySendToAll] != 0);
}

void GroupHandle::copySettingsFrom(const MulticastStream* stream) {
    m_settings[kPushNeighborLimit] = stream->pushLimit();
    m_settings[kWindowDuration] = stream->windowDuration();
    m_settings[kRelayMarginDuration] = stream->relayMargin();
    m_settings[kAvailabilityUpdatePeriod] = stream->availabilityPeriod();
    m_settings[kFetchPeriod] = stream->fetchPeriod();
    m_settings[kAvailabilitySendToAll] = stream->availabilityToAll() ? 1 : 0;
}

// Rates and counters of the active stream, with what its server record and its IP
// multicast reception record add.
bool GroupHandle::multicastInfo(double out[kMulticastInfoCount]) const {
    // publish and play each end the other, so at most one of these two is normally set.
    const MulticastStream* stream = m_publishing ? m_publishing : m_playing;
    if (!stream) return false;
    // Zeroed first, so the server and IP multicast values read 0 when the stream has no such
    // record.
    for (uint32_t i = 0; i < kMulticastInfoCount; ++i) out[i] = 0;
    stream->rates(out);
    const MulticastStreamCounters& c = stream->counters();
    const uint64_t counters[] = {c.bytesPushedToPeers,      c.fragmentsPushedToPeers,
                                 c.bytesRequestedByPeers,   c.fragmentsRequestedByPeers,
                                 c.bytesPushedFromPeers,    c.fragmentsPushedFromPeers,
                                 c.bytesRequestedFromPeers, c.fragmentsRequestedFromPeers};
    // The array order is the slot order: bytesPushedToPeers goes to out[4] and
    // fragmentsRequestedFromPeers, at index 7, to out[11]. Reordering either side would mislabel
    // the counters.
    for (uint32_t i = 0; i < 8; ++i) out[4 + i] = double(counters[i]);
    if (const ServerStreamRecord* record = m_context->serverChannel()->recordOf(stream)) {
        const double sent = record->controlFlow() ? record->controlFlow()->rate() : 0;
        const double received = record->dataFlow()->rate();
        out[kSendControlToServer] = sent;
        out[kReceiveDataFromServer] = received;
        // Added to the total that rates has written, while the separate server slot holds the part
        // alone: a total of 1000 with 250 from the server becomes 1250. The IP multicast rate
        // below is added the same way.
        out[kSendControlRate] += sent;
        out[kReceiveDataRate] += received;
        out[kBytesFromServer] = double(record->bytesFromServer());
        out[kFragmentsFromServer] = double(record->fragmentsFromServer());
    }
    if (const IpMulticastReception* reception = m_context->announcer()->receptionOf(stream)) {
        const double rate = reception->rate(peerGroup()->instance().now());
        out[kReceiveDataFromIpMulticast] = rate;
        out[kReceiveDataRate] += rate;
        out[kBytesFromIpMulticast] = double(reception->bytes());
        out[kFragmentsFromIpMulticast] = double(reception->fragments());
    }
    return true;
}

}  // namespace net::p2p
