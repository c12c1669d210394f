// The multicast streams of a peer group: published under a fresh random id, or
// subscribed from a metadata record, and kept by stream id.

#include "net/p2p/CryptoAdapter.h"
#include "net/p2p/FlowSignatureCodec.h"
#include "net/p2p/RtmfpInstance.h"
#include "net/p2p/groups/GroupNeighbor.h"
#include "net/p2p/groups/MulticastPublisher.h"
#include "net/p2p/groups/MulticastSubscriber.h"
#include "net/p2p/groups/PeerGroup.h"

namespace net::p2p {

namespace {

// The streams of a map, retained, so that one may leave the map while it is told.
void snapshotStreams(const SortedMap& streams, HandleList& out) {
    streams.forEach(
        [](RefCounted*, RefCounted* value, void* list) {
            static_cast<HandleList*>(list)->append(value);
            return true;
        },
        &out);
}

}  // namespace

void PeerGroupCallbacks::onStreamAnnounced(PeerGroup*, void*, MulticastStream* stream) {
    stream->close();
}

bool PeerGroup::setStreamSignatureCodec(const FlowSignatureCodec* codec) {
    if (!codec) return false;
    m_streamCodec = codec;
    return true;
}

MulticastStream* PeerGroup::findStream(const uint8_t* streamId, uint32_t length) const {
    DataBuffer key(streamId, length);
    return static_cast<MulticastStream*>(m_streams.get(&key));
}

MulticastSubscriber* PeerGroup::findSubscriber(const uint8_t* streamId, uint32_t length) const {
    MulticastStream* stream = findStream(streamId, length);
    return stream ? stream->asSubscriber() : nullptr;
}

void PeerGroup::removeStream(MulticastStream* stream) {
    const DataBuffer& id = stream->streamId();
    if (id.length() && findStream(id.bytes(), id.length()) == stream) m_streams.remove(&id);
}

// The name value goes into the metadata as the codec writes it; the id is drawn again
// while it is taken.
MulticastPublisher* PeerGroup::publishStream(const DataBuffer& nameValue) {
    if (m_closed || !m_streamCodec || m_streams.count() >= kMaxStreams) return nullptr;
    DataBuffer encoded;
    encoded.init(nullptr, 0, DataBuffer::kGrowable);
    if (!m_streamCodec->encodeSignature(&nameValue, encoded)) return nullptr;
    Adopted<MulticastPublisher> publisher(new MulticastPublisher(*this));
    if (encoded.length()) publisher->addAuthorization(encoded.bytes(), encoded.length());
    publisher->setNameValue(nameValue);
    uint8_t id[MulticastStream::kStreamIdLength];
    do {
        if (!m_instance.adapter().randomBytes(id, sizeof id)) {
            publisher->close();
            return nullptr;
        }
    } while (findStream(id, sizeof id));
    Adopted<DataBuffer> key(new DataBuffer(id, sizeof id));
    if (!publisher->setStreamId(id, sizeof id) || !m_streams.set(key.get(), publisher.get())) {
        publisher->close();
        return nullptr;
    }
    return publisher.get();
}

// A record naming a known stream gives that stream when it subscribes; a new stream is
// announced to the owner, which may refuse (close) it, and otherwise starts.
MulticastSubscriber* PeerGroup::subscribe(const uint8_t* metadata, uint32_t length) {
    if (m_closed) return nullptr;
    Adopted<MulticastSubscriber> subscriber(new MulticastSubscriber(*this));
    if (!subscriber->parseMetadata(metadata, length)) {
        subscriber->close();
        return nullptr;
    }
    const DataBuffer& id = subscriber->streamId();
    if (MulticastStream* known = findStream(id.bytes(), id.length())) {
        subscriber->close();
        return known->asSubscriber();
    }
    Adopted<DataBuffer> key(new DataBuffer(id.bytes(), id.length()));
    if (m_streams.count() >= kMaxStreams || !m_streams.set(key.get(), subscriber.get())) {
        subscriber->close();
        return nullptr;
    }
    subscriber->startIdleTimer();
    m_callbacks->onStreamAnnounced(this, m_context, subscriber.get());
    if (subscriber->isClosed()) return nullptr;
    subscriber->start(subscriber->context(), MulticastSubscriber::kInOrder);
    return subscriber->isClosed() ? nullptr : subscriber.get();
}

MulticastStream* PeerGroup::streamForRequest(const uint8_t* metadata, uint32_t length) {
    Adopted<MulticastSubscriber> probe(new MulticastSubscriber(*this));
    const bool parsed = probe->parseMetadata(metadata, length);
    MulticastStream* known =
        parsed ? findStream(probe->streamId().bytes(), probe->streamId().length()) : nullptr;
    probe->close();
    if (!parsed) return nullptr;
    return known ? known : subscribe(metadata, length);
}

void PeerGroup::closeStreams() {
    HandleList streams(retainCounted, releaseCounted);
    snapshotStreams(m_streams, streams);
    for (int32_t h = streams.next(0); h > 0; h = streams.next(h))
        static_cast<MulticastStream*>(streams.objectAt(h))->close();
    m_streams.clear();
}

void PeerGroup::tellStreams(GroupNeighbor* neighbour, bool added) {
    HandleList streams(retainCounted, releaseCounted);
    snapshotStreams(m_streams, streams);
    for (int32_t h = streams.next(0); h > 0; h = streams.next(h)) {
        auto* stream = static_cast<MulticastStream*>(streams.objectAt(h));
        if (added)
            stream->onNeighbourAdded(neighbour);
        else
            stream->onNeighbourRemoved(neighbour);
    }
}

}  // namespace net::p2p
