#pragma once
// What joins one NetStream to the NetConnection it plays over (a script VM connection,
// or a legacy one: `NetStreamLinkHost`): the face of the connection its stream core
// sends and releases through (`StreamConnection`), and the connection's record of the
// stream, which the connection's network thread routes the stream's received messages
// by.
//
// Until the server has answered "createStream" the stream has no message stream id:
// what it sends is held here and goes out, with the id, once the answer is in.
//
// On an "rtmfp" transport the stream has flows of its own from its id on, until it
// leaves the connection; a group stream (its far peer id a group specifier) is instead a
// member of that group, and the connection hears "NetStream.Connect.Failed" with the
// stream when it could not join.
//
// The stream's publish queue is pulled by the transport's send loop through two chunk
// streams of its own, audio before video, from the answer on. The send loop reaches the
// queue through a tap the link closes before the core can go.
//
// Threads: the routing runs on the connection's receive thread under the connection's
// stream-list lock; the stream core's release comes from its own threads; everything
// else runs on the main thread. The connection may go before the stream (both are
// collected objects): it then tells the link, and from then on nothing is sent.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/memory/GCWeakHold.h"
#include "media/stream/StreamConnection.h"
#include "net/rtmp/RtmpMessage.h"

namespace coreplayer {
class NetStreamCore;
class PublishQueue;
}  // namespace coreplayer

namespace net {
class NetConnectionIO;
namespace p2p {
class RtmfpConnection;
}
}  // namespace net

namespace Quenvar {

class NetStreamLink;
class NetStreamObject;
class PeerStreamSide;
class ScriptNetConnection;

// The connection side of a link: its stream list, its transport and its status.
class NetStreamLinkHost {
public:
    virtual ~NetStreamLinkHost() = default;
    // On the list the receive thread routes by (main thread); a stream leaves it before
    // it goes.
    virtual void addStream(NetStreamLink* stream) = 0;
    virtual void removeStream(NetStreamLink* stream) = 0;
    // The stream's id, set (`NetStreamLink::setStreamId`) under the stream-list lock so
    // the receive thread sees it.
    virtual void adoptStreamId(NetStreamLink& stream, uint32_t streamId) = 0;
    // A stream's message for the server; nothing without a transport.
    virtual void sendStreamMessage(net::RtmpMessage message) = 0;
    // Any thread: a received stream message the stream is done with.
    virtual void releaseStreamMessage(const net::RtmpMessage& message) = 0;
    // The URI the streams report: the connection's URL, "null" without a server.
    virtual const char* streamUri() const = 0;
    virtual uint32_t streamClockMs() const = 0;
    // A stream's error that none of its handlers took.
    virtual bool deliverStreamError(const char* code, const char* level, const char* description) = 0;
    // The capability bits of the server's connect answer.
    virtual uint32_t streamServerCapabilities() const = 0;
    // The transport that pulls a publishing stream's queue; null without one.
    virtual net::NetConnectionIO* streamTransport() = 0;
    // Something waits in a stream's publish queue: the transport pulls again.
    virtual void wakeStreamSender() = 0;
};

class NetStreamLink final : public coreplayer::StreamConnection {
public:
    explicit NetStreamLink(NetStreamLinkHost& connection);
    ~NetStreamLink() override;
    NetStreamLink(const NetStreamLink&) = delete;
    NetStreamLink& operator=(const NetStreamLink&) = delete;

    // The stream is on the connection's list from here on; its received messages reach
    // `core` once the stream has its id.
    void bind(coreplayer::NetStreamCore* core, NetStreamObject* owner);
    // Off the connection's list: no received message reaches the core after this returns.
    void unbind();
    coreplayer::NetStreamCore* core() const { return m_core; }
    // Null once the script stream died, also before its destructor has run.
    NetStreamObject* owner() const;
    // The script VM connection the stream plays over, null for any other.
    ScriptNetConnection* scriptConnection() const;
    // The connection the stream plays over (main thread), null once it is gone.
    NetStreamLinkHost* host() const { return m_connection; }
    // The stream as the direct connections see it, for a stream that has no script VM
    // owner (DirectPeerStreams.h); it unbinds before it goes.
    void setPeerSide(PeerStreamSide* side) { m_peerSide = side; }
    PeerStreamSide* peerSide() const { return m_peerSide; }
    // What the frame step does for a stream that has no script VM owner.
    void setFrameStep(std::function<void()> step) { m_frameStep = std::move(step); }
    void runFrameStep() const {
        if (m_frameStep) m_frameStep();
    }

    // ----- what the connection does (main thread)
    // The server's answer to "createStream": the core takes the id and the held messages
    // go out with it.
    void streamCreated(uint32_t streamId);
    // The publisher's peer id (64 hex digits) a stream plays from over the peer
    // transport; before its id.
    void setFarPeerId(std::string peerId) { m_farPeerId = std::move(peerId); }
    const std::string& farPeerId() const { return m_farPeerId; }
    // The stream goes to `connection`: it leaves the old one's list, and what it had
    // queued, held or had pulled there stays behind; on the new one it waits for its
    // message stream id, with which its publish queue gets sources on the new transport.
    void moveTo(NetStreamLinkHost& connection);
    // The connection is being deleted.
    void connectionGone();
    // The stream's command messages the receive thread queued, oldest first, at most
    // `limit`.
    std::vector<std::unique_ptr<net::RtmpMessage>> takeCommands(size_t limit);

    // ----- the receive thread, under the connection's stream-list lock
    uint32_t streamId() const { return m_streamId; }
    void setStreamId(uint32_t streamId) { m_streamId = streamId; }
    void queueCommand(std::unique_ptr<net::RtmpMessage> message);

    // ----- coreplayer::StreamConnection
    uint32_t playerTimeMs() const override;
    void sendStreamMessage(uint32_t queue, net::RtmpMessage message) override;
    void sendConnectionMessage(net::RtmpMessage message) override;
    void wakeSender() override;
    uint32_t addPendingCall(const coreplayer::CommandValue& responder) override;
    void releaseReceived(const net::RtmpMessage& message) override;
    const char* uri() const override;
    bool deliverStreamError(const char* code, const char* level, const char* description) override;
    uint32_t serverCapabilities() const override;
    void applyReliability(uint32_t audio, bool video, bool data) override;
    bool canTakeMore(uint32_t queue) const override;
    bool publishToGroup(const std::string& name) override;
    void unpublishFromGroup() override;
    bool playFromGroup(const std::string* name) override;

    // ----- a group stream's multicast settings and statistics (main thread); without a
    // membership a setting reads 0 and the statistics are not there.
    void setMulticastSetting(uint32_t setting, double value);
    double multicastSetting(uint32_t setting) const;
    bool multicastInfo(double out[19]) const;

    // The weights of the publish queue's chunk streams: audio goes far ahead of video.
    static constexpr uint32_t kPublishedAudioWeight = 100;
    static constexpr uint32_t kPublishedVideoWeight = 1;

private:
    // The send loop's way to the publish queue; empty once the link let go.
    struct PublishTap {
        std::mutex lock;
        coreplayer::PublishQueue* queue = nullptr;
    };
    void openPublishSources();
    void closePublishSources();
    // The peer-to-peer side of the connection's transport, null for any other.
    net::p2p::RtmfpConnection* peerTransport() const;
    // Guards the connection for the core's threads, which release through it.
    mutable std::mutex m_connectionLock;
    NetStreamLinkHost* m_connection;
    std::function<void()> m_frameStep;
    PeerStreamSide* m_peerSide = nullptr;
    coreplayer::NetStreamCore* m_core = nullptr;
    std::unique_ptr<Zunder::GCWeakHold> m_owner;
    bool m_bound = false;
    // Written on the main thread under the connection's stream-list lock.
    uint32_t m_streamId = 0;
    bool m_created = false;
    std::string m_farPeerId;
    // The reliability the stream's flows take when they are made.
    uint32_t m_audioReliable = 2;
    bool m_videoReliable = true;
    bool m_dataReliable = true;
    std::vector<net::RtmpMessage> m_held;
    std::shared_ptr<PublishTap> m_publishTap;
    // The transport that pulls them: a reconnected connection's new one never had them.
    net::NetConnectionIO* m_publishTransport = nullptr;
    std::vector<uint32_t> m_publishChunkStreams;
    std::mutex m_commandsLock;
    std::deque<std::unique_ptr<net::RtmpMessage>> m_commands;
};

}  // namespace Quenvar
