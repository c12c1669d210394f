// A NetStream's direct connections over the peer transport (NetStreamObject.h): the
// script VM's side of the lists the shared logic works on (DirectPeerStreams.h), the
// reliability and sample access a publisher hands on, and what the transport knows of
// the stream's far end.
//
// A publisher's peerStreams and the connection's unconnected peer streams are script
// Arrays that keep the streams alive.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "api/net/NetCallbacks.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamLink.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ScriptCommandValues.h"
#include "api/net/ScriptNetConnection.h"
#include "media/stream/NetStreamCore.h"
#include "media/stream/StreamMessage.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "storage/file/ScriptObjectHold.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

using coreplayer::NetStreamCore;

}  // namespace

// Null covers two cases, no connection at all and a connection object of another class, so callers
// test the result before they use it.
NetConnectionObject* NetStreamObject::connectionObject() const {
    return dynamic_cast<NetConnectionObject*>(m_connection.get());
}

// Without a link, or with a link that has no script connection, the answer is an empty list, so
// callers can loop over it unguarded.
std::vector<NetStreamObject*> NetStreamObject::connectionStreams() const {
    ScriptNetConnection* connection = m_link ? m_link->scriptConnection() : nullptr;
    return connection ? connection->streamObjects() : std::vector<NetStreamObject*>{};
}

ScriptObject* NetStreamObject::get_peerStreams() {
    // Each read builds a new Array from the current subscribers, so a script that edits the result
    // leaves m_peerStreams as it was. With no subscribers the script gets an empty Array, not
    // null.
    ArrayObject* copy =
        static_cast<ArrayClass*>(toplevel()->builtinClass(Toplevel::kArrayClass))->newArray(0);
    for (NetStreamObject* subscriber : subscriberObjects()) {
        const Atom entry = subscriber->toAtom();
        copy->push(&entry, 1);
    }
    return copy;
}

// Takes a snapshot of the script Array as typed pointers. Entries that are not NetStreamObjects
// are skipped, and a list not created yet gives an empty result. Since callers loop over the copy,
// a change to m_peerStreams during their loop does not shift their positions. The pointers hold
// nothing alive themselves; the Array does that.
std::vector<NetStreamObject*> NetStreamObject::subscriberObjects() {
    std::vector<NetStreamObject*> subscribers;
    auto* list = static_cast<ArrayObject*>(m_peerStreams.get());
    for (uint32_t i = 0; list && i < list->getLength(); ++i)
        if (auto* stream = dynamic_cast<NetStreamObject*>(atomObject(list->getUintProperty(i))))
            subscribers.push_back(stream);
    return subscribers;
}

// Widens the connection's streams to the PeerStreamSide interface, the type the shared list logic
// takes. Like connectionStreams, it is empty without a connection.
std::vector<PeerStreamSide*> NetStreamObject::connectionSides() const {
    std::vector<PeerStreamSide*> sides;
    for (NetStreamObject* stream : connectionStreams()) sides.push_back(stream);
    return sides;
}

std::vector<PeerStreamSide*> NetStreamObject::listedSubscribers() {
    std::vector<PeerStreamSide*> sides;
    for (NetStreamObject* stream : subscriberObjects()) sides.push_back(stream);
    return sides;
}

// Appends without looking for an earlier entry: listing one stream twice gives two entries, and
// unlistSubscriber takes out one per call.
void NetStreamObject::listSubscriber(PeerStreamSide& subscriber) {
    auto* stream = dynamic_cast<NetStreamObject*>(&subscriber);
    if (!stream) return;
    // The Array is made on the first subscriber, which is why the other methods here accept a null
    // m_peerStreams.
    if (!m_peerStreams)
        m_peerStreams =
            static_cast<ArrayClass*>(toplevel()->builtinClass(Toplevel::kArrayClass))->newArray(0);
    const Atom entry = stream->toAtom();
    static_cast<ArrayObject*>(m_peerStreams.get())->push(&entry, 1);
}

// Tells whether an entry was removed. A side of another class, a missing list and a stream that is
// not listed all answer false.
bool NetStreamObject::unlistSubscriber(PeerStreamSide& subscriber) {
    auto* stream = dynamic_cast<NetStreamObject*>(&subscriber);
    auto* list = static_cast<ArrayObject*>(m_peerStreams.get());
    for (uint32_t i = 0; stream && list && i < list->getLength(); ++i) {
        // Atoms made from the same object compare equal, so this is a test of identity. The return
        // straight after removeAt matters, because removal shifts the later entries and i would
        // then skip one.
        if (list->getUintProperty(i) != stream->toAtom()) continue;
        list->removeAt(int32_t(i));
        return true;
    }
    return false;
}

// Does nothing when the side is not a NetStreamObject or there is no peer-capable connection
// object to keep it.
void NetStreamObject::addUnconnected(PeerStreamSide& stream) {
    NetConnectionObject* connection = connectionObject();
    if (auto* object = dynamic_cast<NetStreamObject*>(&stream); object && connection)
        connection->addUnconnectedPeerStream(object);
}

bool NetStreamObject::removeUnconnected(PeerStreamSide& stream) {
    NetConnectionObject* connection = connectionObject();
    auto* object = dynamic_cast<NetStreamObject*>(&stream);
    return object && connection && connection->removeUnconnectedPeerStream(object);
}

// The caller owns the returned root, and the stream stays reachable for the collector until that
// root is destroyed.
std::unique_ptr<Zunder::GCRoot> NetStreamObject::holdAlive() {
    return std::make_unique<storage::ScriptObjectHold>(this);
}

// Lets the publisher's script turn a subscriber down. Refusal takes an explicit Boolean false: a
// handler that returns undefined, null or 0 accepts, and so does a call that callClientFunction
// reports as not made.
bool NetStreamObject::askOnPeerConnect(PeerStreamSide& subscriber) {
    auto* stream = dynamic_cast<NetStreamObject*>(&subscriber);
    if (!stream) return true;
    // The handler is script and may drop other references to the subscriber or allocate, so the
    // hold keeps it from being collected during the call.
    storage::ScriptObjectHold hold(stream);
    const Atom argument = stream->toAtom();
    Atom answer = kUndefinedAtom;
    // Without a client object set by the script, the handler is looked up on the stream itself.
    ScriptObject* client = m_client ? m_client.get() : this;
    if (!callClientFunction(*this, client, "onPeerConnect", &argument, 1, &answer, true)) return true;
    return !isBooleanAtom(answer) || answer == kTrueAtom;
}

void NetStreamObject::publishToPeers(bool publish, const coreplayer::CommandValue* name) {
    DirectPeerStreams::publish(*this, publish, name);
}

// ----- the script's settings of a peer stream

void NetStreamObject::setReliability(uint32_t mask, bool reliable) {
    // requireCore comes first, so a stream that fails it leaves the record untouched. The new
    // value is then stored before applyReliability runs, since the core works from the record. A
    // mask that is neither audio nor video is taken as data.
    NetStreamCore& stream = requireCore();
    coreplayer::PeerStreamRecord& record = stream.peer();
    if (mask == coreplayer::PeerStreamRecord::kAudioReliability)
        record.setAudioReliable(reliable ? 1 : 0);
    else if (mask == coreplayer::PeerStreamRecord::kVideoReliability)
        record.setVideoReliable(reliable);
    else
        record.setDataReliable(reliable);
    stream.applyReliability();
    stream.setPeerReliability(mask);
    record.markSetByScript(mask);
}

void NetStreamObject::set_audioReliable(bool reliable) {
    setReliability(coreplayer::PeerStreamRecord::kAudioReliability, reliable);
}

void NetStreamObject::set_videoReliable(bool reliable) {
    setReliability(coreplayer::PeerStreamRecord::kVideoReliability, reliable);
}

void NetStreamObject::set_dataReliable(bool reliable) {
    setReliability(coreplayer::PeerStreamRecord::kDataReliability, reliable);
}

// Sample access is a publisher's, on a connected peer transport.
NetStreamCore& NetStreamObject::sampleAccessCore() {
    // Gate for the four sample access accessors, so reading a property can throw just as setting
    // it can. The connection is tested before the stream's core, which gives an unconnected stream
    // the connection error whatever its play state. The code below relies on throwArgumentError
    // not returning, as it dereferences connection.
    NetConnectionObject* connection = connectionObject();
    if (!connection || !connection->get_connected())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
    NetStreamCore& stream = requireCore();
    ScriptNetConnection* connectionCore = connection->connectionCore();
    // A missing connection core, transport or peer transport each ends as a null peers, and so as
    // the same NetStreamInvalid error as a stream that is not publishing.
    net::NetConnectionIO* transport = connectionCore ? connectionCore->transport() : nullptr;
    net::p2p::RtmfpConnection* peers = transport ? transport->rtmfp() : nullptr;
    if (!peers || peers->state() != net::p2p::RtmfpConnection::kConnected ||
        stream.playState() != NetStreamCore::kPublishing)
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetStreamInvalid);
    return stream;
}

bool NetStreamObject::get_audioSampleAccess() {
    return sampleAccessCore().audioSampleAccess();
}

void NetStreamObject::set_audioSampleAccess(bool allowed) {
    sampleAccessCore().setAudioSampleAccess(allowed);
}

bool NetStreamObject::get_videoSampleAccess() {
    return sampleAccessCore().videoSampleAccess();
}

void NetStreamObject::set_videoSampleAccess(bool allowed) {
    sampleAccessCore().setVideoSampleAccess(allowed);
}

// A stream on the peer transport has its far peer's id from its flows once a peer
// plays from it, else the publisher's id it was made with; a group stream's specifier
// names no peer.
String* NetStreamObject::peerSessionText(StreamSessionText which) {
    // Being unconnected is an error here, while a connection without a peer transport, or a stream
    // without a link, gives the script null.
    NetConnectionObject* connection = connectionObject();
    if (!connection || !connection->get_connected())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
    ScriptNetConnection* connectionCore = connection->connectionCore();
    net::NetConnectionIO* transport = connectionCore ? connectionCore->transport() : nullptr;
    net::p2p::RtmfpConnection* peers = transport ? transport->rtmfp() : nullptr;
    if (!peers || !m_link) return nullptr;
    // Stream id 0 means there is no stream to ask the transport about, so an empty state stands
    // in. The far id can then still come from the link, for example on a player that has not been
    // given an id; the nonces have no such fallback and come out null.
    const net::p2p::RtmfpConnection::StreamState state = m_link->streamId()
                                                             ? peers->streamState(m_link->streamId())
                                                             : net::p2p::RtmfpConnection::StreamState{};
    std::string text;
    switch (which) {
        case kStreamFarId:
            text = state.farId;
            if (text.empty() && !net::p2p::RtmfpConnection::isGroupSpecifier(m_link->farPeerId()))
                text = m_link->farPeerId();
            break;
        case kStreamNearNonce:
            text = state.nearNonce;
            break;
        case kStreamFarNonce:
            text = state.farNonce;
            break;
    }
    // An unknown value reaches the script as null, not as an empty string. This also covers a
    // group stream whose flows have given no far id.
    if (text.empty()) return nullptr;
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

}  // namespace Quenvar
