// A NetStream's direct connections over the peer transport (NetStreamObject.h): a
// direct-connections publisher, the subscriber streams its connection makes for the
// peers that play from it, and the commands those peers send.
//
// A subscriber stream sits in exactly one of two lists: its publisher's peerStreams while
// it plays the name that publisher publishes, else the connection's unconnected peer
// streams. Both lists are script Arrays that keep the streams alive; the publisher's core
// lists the same subscribers' taps, which its copies go through.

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

// A stored name as texts show it: without its leading "/", "NULL" when there is none.
std::string shownName(const std::string& name) {
    return name.empty() ? std::string("NULL") : name.substr(1);
}

std::string withLeadingSlash(const std::string& name) {
    return name.starts_with("/") ? name : "/" + name;
}

bool isWholeNumber(const std::optional<double>& value, double expected) {
    return value && *value == expected;
}

}  // namespace

NetConnectionObject* NetStreamObject::connectionObject() const {
    return dynamic_cast<NetConnectionObject*>(m_connection.get());
}

std::vector<NetStreamObject*> NetStreamObject::connectionStreams() const {
    ScriptNetConnection* connection = m_link ? m_link->scriptConnection() : nullptr;
    return connection ? connection->streamObjects() : std::vector<NetStreamObject*>{};
}

ScriptObject* NetStreamObject::get_peerStreams() {
    ArrayObject* copy =
        static_cast<ArrayClass*>(toplevel()->builtinClass(Toplevel::kArrayClass))->newArray(0);
    for (NetStreamObject* subscriber : subscriberObjects()) {
        const Atom entry = subscriber->toAtom();
        copy->push(&entry, 1);
    }
    return copy;
}

std::vector<NetStreamObject*> NetStreamObject::subscriberObjects() {
    std::vector<NetStreamObject*> subscribers;
    auto* list = static_cast<ArrayObject*>(m_peerStreams.get());
    for (uint32_t i = 0; list && i < list->getLength(); ++i)
        if (auto* stream = dynamic_cast<NetStreamObject*>(atomObject(list->getUintProperty(i))))
            subscribers.push_back(stream);
    return subscribers;
}

bool NetStreamObject::hasSubscriber(NetStreamObject& subscriber) {
    const std::vector<NetStreamObject*> subscribers = subscriberObjects();
    return std::find(subscribers.begin(), subscribers.end(), &subscriber) != subscribers.end();
}

void NetStreamObject::linkSubscriber(NetStreamObject& subscriber) {
    if (!m_core || !subscriber.m_core) return;
    subscriber.detachPeerSubscriber();
    if (!m_peerStreams)
        m_peerStreams =
            static_cast<ArrayClass*>(toplevel()->builtinClass(Toplevel::kArrayClass))->newArray(0);
    const Atom entry = subscriber.toAtom();
    static_cast<ArrayObject*>(m_peerStreams.get())->push(&entry, 1);
    m_core->peer().addSubscriber(subscriber.m_core->peer().tap());
    m_core->setPeerReliability(coreplayer::PeerStreamRecord::kAllReliability);
    // What the subscriber is told it may copy is the publisher's.
    subscriber.m_core->setAudioSampleAccess(m_core->audioSampleAccess());
    subscriber.m_core->setVideoSampleAccess(m_core->videoSampleAccess());
    NetConnectionObject* connection = connectionObject();
    // The subscriber's time leaves out the time it waited without a publisher.
    if (connection && connection->removeUnconnectedPeerStream(&subscriber)) {
        coreplayer::PeerStreamRecord& record = subscriber.m_core->peer();
        record.setTimeBase(record.timeBase() + m_core->streamClockSeconds() - record.unconnectedSince());
    }
}

bool NetStreamObject::unlinkSubscriber(NetStreamObject& subscriber) {
    auto* list = static_cast<ArrayObject*>(m_peerStreams.get());
    bool found = false;
    for (uint32_t i = 0; list && i < list->getLength() && !found; ++i) {
        if (list->getUintProperty(i) != subscriber.toAtom()) continue;
        list->removeAt(int32_t(i));
        found = true;
    }
    if (!found) return false;
    if (m_core && subscriber.m_core) {
        m_core->peer().removeSubscriber(subscriber.m_core->peer().tap());
        subscriber.m_core->peer().setUnconnectedSince(m_core->streamClockSeconds());
    }
    if (NetConnectionObject* connection = connectionObject())
        connection->addUnconnectedPeerStream(&subscriber);
    return true;
}

void NetStreamObject::detachPeerSubscriber() {
    for (NetStreamObject* publisher : connectionStreams()) {
        if (!publisher->m_core->peer().directPublisher() || !publisher->unlinkSubscriber(*this)) continue;
        if (m_core) m_core->peer().setSubscribedName({});
        return;
    }
}

bool NetStreamObject::askOnPeerConnect(NetStreamObject& subscriber) {
    storage::ScriptObjectHold hold(&subscriber);
    const Atom argument = subscriber.toAtom();
    Atom answer = kUndefinedAtom;
    ScriptObject* client = m_client ? m_client.get() : this;
    if (!callClientFunction(*this, client, "onPeerConnect", &argument, 1, &answer, true)) return true;
    return !isBooleanAtom(answer) || answer == kTrueAtom;
}

// Publishing a name takes every waiting subscriber of that name the publisher's script
// accepts; another publisher of the same name on the connection stops. Unpublishing
// sends the subscribers to the unconnected list with an "UnpublishNotify".
void NetStreamObject::publishToPeers(bool publish, const coreplayer::CommandValue* name) {
    if (!m_core) return;
    storage::ScriptObjectHold hold(this);
    coreplayer::PeerStreamRecord& record = m_core->peer();
    const std::string oldName = record.publishedName();
    const std::string oldDescription = shownName(oldName) + " is now unpublished.";
    if (!publish) {
        bool told = false;
        for (NetStreamObject* stream : connectionStreams()) {
            if (!stream->m_core->peer().subscriber() || stream->m_core->peer().subscribedName() != oldName ||
                oldName.empty())
                continue;
            unlinkSubscriber(*stream);
            stream->m_core->sendOnStatus("status", "NetStream.Play.UnpublishNotify", oldDescription);
            told = true;
        }
        if (told && m_core) m_core->sendOnStatus("status", "NetStream.Play.UnpublishNotify", oldDescription);
        record.setPublishedName({});
        m_core->notifyStatus("NetStream.Unpublish.Success", "status", oldDescription);
        return;
    }
    if (!name || name->text.empty()) {
        m_core->notifyStatus("NetStream.Publish.BadName", "error");
        return;
    }
    const std::string fullName = withLeadingSlash(name->text);
    const std::string description = shownName(fullName) + " is now published.";
    for (NetStreamObject* other : connectionStreams()) {
        NetStreamCore* core = other->m_core.get();
        if (other == this || !core->peer().directPublisher() || core->playState() == NetStreamCore::kIdle ||
            core->peer().publishedName() != fullName)
            continue;
        storage::ScriptObjectHold otherHold(other);
        other->unpublishFromPeers();
        if (other->m_core) other->m_core->close(false);
    }
    if (!m_core) return;
    if (!oldName.empty()) m_core->notifyStatus("NetStream.Unpublish.Success", "status", oldDescription);
    if (!m_core) return;
    record.setPublishedName(fullName);
    for (NetStreamObject* subscriber : subscriberObjects()) {
        subscriber->m_core->sendOnStatus("status", "NetStream.Play.UnpublishNotify", oldDescription);
        unlinkSubscriber(*subscriber);
    }
    bool accepted = false;
    for (NetStreamObject* stream : connectionStreams()) {
        if (!stream->m_core->peer().subscriber() || stream->m_core->peer().subscribedName() != fullName)
            continue;
        storage::ScriptObjectHold streamHold(stream);
        if (!askOnPeerConnect(*stream)) {
            if (stream->m_core) stream->m_core->sendOnStatus("error", "NetStream.Play.Failed");
            continue;
        }
        if (!m_core || !stream->m_core) continue;
        linkSubscriber(*stream);
        stream->m_core->sendStreamBegin();
        stream->m_core->sendOnStatus("status", "NetStream.Play.PublishNotify", description);
        accepted = true;
    }
    if (!m_core) return;
    if (accepted) m_core->sendOnStatus("status", "NetStream.Play.PublishNotify", description);
    m_core->notifyStatus("NetStream.Publish.Start", "status", description);
}

// Closing or disposing a publisher: its subscribers and itself tell the peers, and the
// subscribers wait unconnected for another publisher of their name.
void NetStreamObject::unpublishFromPeers() {
    if (!m_core) return;
    coreplayer::PeerStreamRecord& record = m_core->peer();
    if (record.publishedName().empty()) return;
    const std::string description = shownName(record.publishedName()) + " is now unpublished.";
    m_core->sendOnStatus("status", "NetStream.Play.UnpublishNotify", description);
    record.setPublishedName({});
    for (NetStreamObject* subscriber : subscriberObjects()) unlinkSubscriber(*subscriber);
    m_core->notifyStatus("NetStream.Unpublish.Success", "status", description);
}

// ----- the script's settings of a peer stream

void NetStreamObject::setReliability(uint32_t mask, bool reliable) {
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
    NetConnectionObject* connection = connectionObject();
    if (!connection || !connection->get_connected())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
    NetStreamCore& stream = requireCore();
    ScriptNetConnection* connectionCore = connection->connectionCore();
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
    NetConnectionObject* connection = connectionObject();
    if (!connection || !connection->get_connected())
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::NetConnectionNotConnected);
    ScriptNetConnection* connectionCore = connection->connectionCore();
    net::NetConnectionIO* transport = connectionCore ? connectionCore->transport() : nullptr;
    net::p2p::RtmfpConnection* peers = transport ? transport->rtmfp() : nullptr;
    if (!peers || !m_link) return nullptr;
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
    if (text.empty()) return nullptr;
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// ----- what the peer of a subscriber stream sends

bool NetStreamObject::onPeerCommand(const std::string& name, const ScriptCommandValues& values) {
    coreplayer::PeerStreamRecord& record = m_core->peer();
    const Atom argument = values.at(3);
    if (name == "receiveAudio") {
        if (!isBooleanAtom(argument)) return true;
        const bool receive = argument == kTrueAtom;
        const bool stopped = record.receiveAudio() && !receive;
        record.setReceiveAudio(receive);
        // What the peer was playing ends with an empty audio message.
        if (stopped && !onNullConnection())
            m_core->sendMessage(coreplayer::StreamQueue::kAudio,
                                net::RtmpMessage::make(coreplayer::StreamMessageType::kAudio,
                                                       m_core->streamId(), m_core->playerTimeMs(), {}),
                                true);
        return true;
    }
    if (name == "receiveVideo") {
        if (isBooleanAtom(argument)) record.setReceiveVideo(argument == kTrueAtom);
        return true;
    }
    if (name == "closeStream") {
        detachPeerSubscriber();
        return true;
    }
    if (name == "pause" || name == "pauseRaw") {
        onPeerPause(argument);
        return true;
    }
    if (name == "play") {
        onPeerPlay(values);
        return true;
    }
    return false;
}

void NetStreamObject::onPeerPause(Atom value) {
    coreplayer::PeerStreamRecord& record = m_core->peer();
    if (isBooleanAtom(value))
        record.setPaused(value == kTrueAtom);
    else if (isUndefinedAtom(value))
        record.setPaused(!record.paused());
    const std::string shown = shownName(record.subscribedName());
    if (record.paused()) {
        m_core->sendOnStatus("status", "NetStream.Pause.Notify", "Pausing " + shown);
        return;
    }
    m_core->sendOnStatus("status", "NetStream.Unpause.Notify", "Unpausing " + shown);
    m_core->sendOnStatus("status", "NetStream.Play.Start", "Started playing " + shown);
}

// The peer's play: [3] the name (false stops), [4] start, only -1 or -2, [5] length,
// only -1. A name no publisher of the connection has waits for one to publish it.
void NetStreamObject::onPeerPlay(const ScriptCommandValues& values) {
    const size_t count = values.size();
    const bool startValid =
        count <= 4 || isWholeNumber(values.number(4), -1) || isWholeNumber(values.number(4), -2);
    const bool lengthValid = count <= 5 || isWholeNumber(values.number(5), -1);
    if (count < 4 || count > 7 || !startValid || !lengthValid) {
        m_core->sendOnStatus("error", "NetConnection.Call.BadValue");
        return;
    }
    const Atom name = values.at(3);
    const std::optional<std::string> text = values.text(3);
    if (name == kFalseAtom || (text && (text->empty() || *text == "/"))) {
        stopPeerPlay();
        return;
    }
    coreplayer::PeerStreamRecord& record = m_core->peer();
    if (text) record.setSubscribedName(withLeadingSlash(*text));
    storage::ScriptObjectHold hold(this);
    for (NetStreamObject* publisher : connectionStreams()) {
        NetStreamCore* core = publisher->m_core.get();
        if (!core->peer().directPublisher()) continue;
        // The subscriber's time starts at its publisher's.
        const double now = core->streamClockSeconds();
        record.setTimeBase(now);
        record.setUnconnectedSince(now);
        if (core->peer().publishedName().empty() || core->peer().publishedName() != record.subscribedName())
            continue;
        storage::ScriptObjectHold publisherHold(publisher);
        if (!publisher->askOnPeerConnect(*this)) {
            if (m_core) m_core->sendOnStatus("error", "NetStream.Play.Failed");
            continue;
        }
        if (!m_core || !publisher->m_core) return;
        publisher->linkSubscriber(*this);
        m_core->sendStreamBegin();
        const std::string shown = shownName(record.subscribedName());
        m_core->sendOnStatus("status", "NetStream.Play.Reset", "Playing and resetting " + shown);
        publisher->m_core->notifyStatus("NetStream.Play.Reset", "status", "Playing and resetting " + shown);
        if (!m_core || !publisher->m_core) return;
        m_core->sendOnStatus("status", "NetStream.Play.Start", "Started playing " + shown);
        publisher->m_core->notifyStatus("NetStream.Play.Start", "status", "Started playing " + shown);
        return;
    }
}

void NetStreamObject::stopPeerPlay() {
    storage::ScriptObjectHold hold(this);
    for (NetStreamObject* publisher : connectionStreams()) {
        if (!publisher->m_core->peer().directPublisher() || !publisher->hasSubscriber(*this)) continue;
        storage::ScriptObjectHold publisherHold(publisher);
        const std::string description =
            "Stopped playing " + shownName(publisher->m_core->peer().publishedName());
        m_core->peer().setSubscribedName({});
        publisher->unlinkSubscriber(*this);
        m_core->notifyStatus("NetStream.Play.Stop", "status", description);
        if (publisher->m_core) publisher->m_core->notifyStatus("NetStream.Play.Stop", "status", description);
        return;
    }
}

}  // namespace Quenvar
