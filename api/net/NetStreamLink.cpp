/*
 * Carries one stream's traffic between its core and its connection, from bind through
 * streamCreated to unbind. Messages sent before the id arrives wait in m_held and leave stamped
 * with it; received commands wait in m_commands for takeCommands, and unbind releases what was not
 * taken. Published media goes another way: the transport pulls it from the core's queue through a
 * shared tap. m_connection is replaced or cleared under m_connectionLock because other threads
 * read it, while main-thread code reads it without the lock.
 */
#include "api/net/NetStreamLink.h"

#include <algorithm>
#include <utility>

#include "api/net/NetStreamObject.h"
#include "api/net/ScriptNetConnection.h"
#include "media/stream/NetStreamCore.h"
#include "net/p2p/engine/RtmfpConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

NetStreamLink::NetStreamLink(NetStreamLinkHost& connection) : m_connection(&connection) {}

ScriptNetConnection* NetStreamLink::scriptConnection() const {
    return dynamic_cast<ScriptNetConnection*>(m_connection);
}

NetStreamLink::~NetStreamLink() {
    unbind();
}

// The core is set before the link goes on the list, since the receive thread can find the link
// from then on. A second bind only replaces core and owner; without a connection m_bound stays
// false and unbind has nothing to undo.
void NetStreamLink::bind(coreplayer::NetStreamCore* core, NetStreamObject* owner) {
    m_core = core;
    m_owner = owner ? std::make_unique<Zunder::GCWeakHold>(owner->core()->gc, owner) : nullptr;
    if (m_connection && !m_bound) m_connection->addStream(this);
    m_bound = m_connection != nullptr;
}

NetStreamObject* NetStreamLink::owner() const {
    return m_owner ? static_cast<NetStreamObject*>(m_owner->get()) : nullptr;
}

// The order matters: the publish sources and the peer flows go while the connection can still be
// asked for its transport, and the link leaves the list before the commands are drained, so the
// receive thread can add none behind the swap. Clearing m_bound first makes a second call, such as
// the destructor's, do nothing.
void NetStreamLink::unbind() {
    if (!m_bound) return;
    m_bound = false;
    // A receive thread waiting for room in the play buffer holds the stream-list lock:
    // it is let go first.
    if (m_core) m_core->buffer().stopWaiting();
    closePublishSources();
    if (net::p2p::RtmfpConnection* peer = peerTransport(); peer && m_created) peer->removeStream(m_streamId);
    if (m_connection) m_connection->removeStream(this);
    std::deque<std::unique_ptr<net::RtmpMessage>> commands;
    {
        // Only the swap happens under this lock; releaseReceived takes m_connectionLock, and the
        // two are thus not nested.
        std::lock_guard guard(m_commandsLock);
        commands.swap(m_commands);
    }
    for (const auto& message : commands) releaseReceived(*message);
}

// A repeated answer is ignored. The id is adopted before m_created is set, because m_created is
// what lets the other methods use m_streamId.
void NetStreamLink::streamCreated(uint32_t streamId) {
    if (m_created || !m_connection) return;
    m_connection->adoptStreamId(*this, streamId);
    m_created = true;
    // On the peer transport the stream's messages go on flows of their own.
    if (net::p2p::RtmfpConnection* peer = peerTransport()) {
        net::p2p::RtmfpConnection::StreamSettings settings;
        settings.farPeerId = m_farPeerId;
        settings.audioReliable = m_audioReliable;
        settings.videoReliable = m_videoReliable;
        settings.dataReliable = m_dataReliable;
        peer->addStream(streamId, std::move(settings));
        // Whether the group was joined is read back from the stream's state after addStream; the
        // status event names the stream by its id.
        if (net::p2p::RtmfpConnection::isGroupSpecifier(m_farPeerId) && !peer->streamState(streamId).grouped)
            if (auto* connection = dynamic_cast<net::NetConnectionCore*>(m_connection))
                connection->queueStatusEvent("NetStream.Connect.Failed", "error", int32_t(streamId));
    }
    if (m_core) m_core->registerStreamId(streamId);
    openPublishSources();
    std::vector<net::RtmpMessage> held;
    held.swap(m_held);
    for (net::RtmpMessage& message : held) {
        // The set-buffer-length event names the stream in its payload: it is made anew.
        if (message.type == net::rtmp::kUserControl) continue;
        message.streamId = streamId;
        m_connection->sendStreamMessage(std::move(message));
    }
    // The server hears the buffer time the script gave before the stream had its id.
    if (!m_core || m_core->bufferTime() == 0) return;
    constexpr uint16_t kSetBufferLength = 3;
    const uint32_t ms = m_core->bufferTime();
    // Two bytes of event type, then id and milliseconds as four bytes each, high byte first:
    // stream 1 with 3000 ms gives 00 03, 00 00 00 01, 00 00 0B B8.
    std::vector<uint8_t> payload = {0, kSetBufferLength};
    for (uint32_t value : {streamId, ms})
        for (int shift = 24; shift >= 0; shift -= 8) payload.push_back(uint8_t(value >> shift));
    m_connection->sendStreamMessage(
        net::RtmpMessage::make(net::rtmp::kUserControl, 0, playerTimeMs(), std::move(payload)));
}

net::p2p::RtmfpConnection* NetStreamLink::peerTransport() const {
    net::NetConnectionIO* transport = m_connection ? m_connection->streamTransport() : nullptr;
    return transport ? transport->rtmfp() : nullptr;
}

// An existing tap means the sources are already open, so a second call cannot add another pair to
// the transport.
void NetStreamLink::openPublishSources() {
    net::NetConnectionIO* transport = m_connection ? m_connection->streamTransport() : nullptr;
    if (!m_core || !transport || m_publishTap) return;
    m_publishTap = std::make_shared<PublishTap>();
    m_publishTap->queue = &m_core->publishQueue();
    m_publishTransport = transport;
    const std::pair<uint32_t, uint32_t> sources[] = {
        {coreplayer::PublishQueue::kAudio, kPublishedAudioWeight},
        {coreplayer::PublishQueue::kVideo, kPublishedVideoWeight}};
    for (const auto& [kind, weight] : sources) {
        // A lambda captures a copy of the binding: not every compiler captures bindings.
        auto source = [tap = m_publishTap, index = kind]() -> std::unique_ptr<net::RtmpMessage> {
            // The source shares ownership of the tap, so this lock stays valid even if the
            // transport calls after the link is gone. It is held through the whole pull, which
            // keeps the queue alive meanwhile.
            std::lock_guard guard(tap->lock);
            return tap->queue ? tap->queue->pull(index) : nullptr;
        };
        m_publishChunkStreams.push_back(transport->addStream(std::move(source), weight));
    }
}

void NetStreamLink::closePublishSources() {
    if (!m_publishTap) return;
    {
        // Waits for a pull in progress; later pulls find no queue and return null, so the core may
        // then be destroyed.
        std::lock_guard guard(m_publishTap->lock);
        m_publishTap->queue = nullptr;
    }
    m_publishTap.reset();
    net::NetConnectionIO* transport = m_connection ? m_connection->streamTransport() : nullptr;
    // Chunk stream ids mean something only on the transport that gave them out; on a newer one the
    // same number could belong to another stream.
    if (transport && transport == m_publishTransport)
        for (uint32_t id : m_publishChunkStreams) transport->closeStream(id);
    m_publishTransport = nullptr;
    m_publishChunkStreams.clear();
}

// unbind comes first because it needs the old connection to leave its list and release its
// commands. Id and m_created are reset before the new list gets the link: a stale id could match
// another stream's messages there, and with m_created still true streamCreated would ignore the
// new answer.
void NetStreamLink::moveTo(NetStreamLinkHost& connection) {
    unbind();
    {
        std::lock_guard guard(m_connectionLock);
        m_connection = &connection;
        m_held.clear();
    }
    m_created = false;
    m_streamId = 0;
    connection.addStream(this);
    m_bound = true;
}

// The sources are closed while m_connection still leads to the transport. With m_bound false a
// later unbind returns at once and does not call into the deleted connection.
void NetStreamLink::connectionGone() {
    closePublishSources();
    m_bound = false;
    std::lock_guard guard(m_connectionLock);
    m_connection = nullptr;
    m_held.clear();
}

// What exceeds the limit stays queued in order: with five commands and a limit of three, the next
// call gets the fourth and fifth.
std::vector<std::unique_ptr<net::RtmpMessage>> NetStreamLink::takeCommands(size_t limit) {
    std::vector<std::unique_ptr<net::RtmpMessage>> taken;
    std::lock_guard guard(m_commandsLock);
    while (!m_commands.empty() && taken.size() < limit) {
        taken.push_back(std::move(m_commands.front()));
        m_commands.pop_front();
    }
    return taken;
}

void NetStreamLink::queueCommand(std::unique_ptr<net::RtmpMessage> message) {
    std::lock_guard guard(m_commandsLock);
    m_commands.push_back(std::move(message));
}

uint32_t NetStreamLink::playerTimeMs() const {
    std::lock_guard guard(m_connectionLock);
    return m_connection ? m_connection->streamClockMs() : 0;
}

// Once the id is in, a message goes out as the caller built it; only held messages are stamped, in
// streamCreated. Without a connection the message is dropped.
void NetStreamLink::sendStreamMessage(uint32_t, net::RtmpMessage message) {
    if (!m_connection) return;
    if (!m_created) {
        m_held.push_back(std::move(message));
        return;
    }
    m_connection->sendStreamMessage(std::move(message));
}

// The microphone's capture thread wakes the sender: the connection is read under its lock.
void NetStreamLink::wakeSender() {
    std::lock_guard guard(m_connectionLock);
    if (m_connection) m_connection->wakeStreamSender();
}

// Not held back for the stream id, unlike sendStreamMessage.
void NetStreamLink::sendConnectionMessage(net::RtmpMessage message) {
    if (m_connection) m_connection->sendStreamMessage(std::move(message));
}

// Responders of stream commands are not kept: their answers are not waited for.
uint32_t NetStreamLink::addPendingCall(const coreplayer::CommandValue&) {
    return 0;
}

void NetStreamLink::releaseReceived(const net::RtmpMessage& message) {
    std::lock_guard guard(m_connectionLock);
    if (m_connection) m_connection->releaseStreamMessage(message);
}

// The values are stored first, so that those given before the id reach the flows through the
// settings in streamCreated; later ones also change the existing flows.
void NetStreamLink::applyReliability(uint32_t audio, bool video, bool data) {
    m_audioReliable = audio;
    m_videoReliable = video;
    m_dataReliable = data;
    if (!m_created) return;
    if (net::p2p::RtmfpConnection* peer = peerTransport())
        peer->setStreamReliability(m_streamId, audio, video, data);
}

// Asked from the capture threads too.
bool NetStreamLink::canTakeMore(uint32_t queue) const {
    // peerTransport reads m_connection without locking, so the lock has to be taken here. Before
    // the id the answer is yes, as messages are then merely held.
    std::lock_guard guard(m_connectionLock);
    if (!m_created) return true;
    net::p2p::RtmfpConnection* peer = peerTransport();
    return !peer || peer->streamFlowHasRoom(m_streamId, queue);
}

// Without a connection this is the text "null", not a null pointer.
const char* NetStreamLink::uri() const {
    return m_connection ? m_connection->streamUri() : "null";
}

bool NetStreamLink::deliverStreamError(const char* code, const char* level, const char* description) {
    return m_connection && m_connection->deliverStreamError(code, level, description);
}

// False also when the stream has no id yet: the name is not remembered, so the call has to come
// after streamCreated.
bool NetStreamLink::publishToGroup(const std::string& name) {
    net::p2p::RtmfpConnection* peer = peerTransport();
    return peer && m_created && peer->publishToGroup(m_streamId, name);
}

void NetStreamLink::unpublishFromGroup() {
    if (net::p2p::RtmfpConnection* peer = peerTransport(); peer && m_created)
        peer->unpublishFromGroup(m_streamId);
}

bool NetStreamLink::playFromGroup(const std::string* name) {
    net::p2p::RtmfpConnection* peer = peerTransport();
    return peer && m_created && peer->playFromGroup(m_streamId, name);
}

void NetStreamLink::setMulticastSetting(uint32_t setting, double value) {
    if (net::p2p::RtmfpConnection* peer = peerTransport(); peer && m_created)
        peer->setMulticastSetting(m_streamId, setting, value);
}

double NetStreamLink::multicastSetting(uint32_t setting) const {
    net::p2p::RtmfpConnection* peer = peerTransport();
    return peer && m_created ? peer->multicastSetting(m_streamId, setting) : 0;
}

// The output is cleared before any test, so it holds zeros even when there is no peer transport or
// no id; the caller must provide room for 19 values.
bool NetStreamLink::multicastInfo(double out[19]) const {
    std::fill(out, out + 19, 0.0);
    net::p2p::RtmfpConnection* peer = peerTransport();
    return peer && m_created && peer->multicastInfo(m_streamId, out);
}

// With the connection gone this reads as a server without any capability bits.
uint32_t NetStreamLink::serverCapabilities() const {
    std::lock_guard guard(m_connectionLock);
    return m_connection ? m_connection->streamServerCapabilities() : 0;
}

}  // namespace Quenvar
