#pragma once
// The connection core of a script VM NetConnection: the object owns it (made at its first
// connect, deleted with it) and the core tells the object what happens. A media-server
// URL starts a transport and the player's frame step runs the connection from then on:
// the server's answer to the connect, its calls to the object's client, the answers to
// the script's calls, its shared-object messages for the player's remote objects, and the
// loss of the transport. While a transport runs the core keeps its object alive, so that
// a connection nothing refers to still hears its server.
//
// Values travel as AMF0 written and read by the script VM's coders; an object of encoding
// 3 sends its calls as type 17 commands whose arguments switch to AMF3.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/net/NetStreamLink.h"
#include "net/SharedObjectConnection.h"
#include "net/rtmp/NetConnectionCore.h"
#include "vm/core/Atom.h"

namespace coreplayer {
class CorePlayer;
}

namespace storage {
class ScriptObjectHold;
}

namespace Quenvar {

class NetConnectionObject;
class NetGroupCore;
class NetStreamLink;
class ScriptObject;
class Toplevel;

class ScriptNetConnection final : public net::NetConnectionCore,
                                  public net::SharedObjectConnection,
                                  public NetStreamLinkHost {
public:
    ScriptNetConnection(coreplayer::CorePlayer* player, NetConnectionObject& owner);
    ~ScriptNetConnection() override;
    ScriptNetConnection(const ScriptNetConnection&) = delete;
    ScriptNetConnection& operator=(const ScriptNetConnection&) = delete;

    // Starts a transport to the media server of `url`, the completed form of the `uri` the
    // script gave (protocol kind of NetConnectionIO);
    // false, after "NetConnection.Connect.Failed", when it refused to start. The server's answer arrives in a
    // later frame. The further arguments go with the connect command, as AMF0.
    bool connect(const std::string& uri, const std::string& url, int32_t protocolKind,
                 net::ConnectCommand command, const Atom* arguments, uint32_t count);
    // A connection without a server: connected at once ("NetConnection.Connect.Success").
    void connectWithoutServer();
    // An HTTP remoting connection to the gateway; never connected.
    void connectRemoting(const std::string& gatewayUrl);
    // The object's own close, and the retirement of the old connection by a new connect:
    // "NetConnection.Connect.Closed" (only when `always` or the connection was up), then
    // the remote objects bound here are detached and the transport stops.
    void close(bool always);
    // The movie that made the connection is unloaded: the first stream of the connection
    // stops as its own close stops it.
    void stopFirstStream();
    // The object is going: nothing reaches it any more.
    void detachOwner();
    NetConnectionObject* owner() const { return m_owner; }

    // The object's "isConnected": none before the first connect.
    void setConnectedMember(bool connected) override;
    bool hasConnectionCore() const { return isConnected() || transport(); }
    bool attached() const { return m_attached; }
    bool isNullConnection() const { return isNull(); }
    bool isRemotingConnection() const { return isRemoting(); }

    // A remoting batch's answer packet, or the failure of its request (`details` is the
    // connection's URL).
    void remotingAnswered(net::RemotingChannel& channel, const std::vector<uint8_t>& answer);
    void remotingFailed(net::RemotingChannel& channel, std::optional<int32_t> httpStatus,
                        const std::string& details);

    // A header of the collecting remoting batch and those after it (a script value is
    // never undefined, so a script header is replaced, never removed).
    void addHeader(const std::string& name, bool mustUnderstand, Atom value);

    // Sends `method` with the arguments; `responder` (an object, or null) hears the answer.
    void callServer(const std::string& method, ScriptObject* responder, const Atom* arguments,
                    uint32_t count);

    // ----- the connection's streams
    // On the list the receive thread routes by (main thread); a stream leaves it before
    // it goes.
    void addStream(NetStreamLink* stream) override;
    void removeStream(NetStreamLink* stream) override;
    // Asks the server for the stream's message stream; its answer reaches the link.
    void createStream(NetStreamLink& stream);
    // A stream that plays from a peer numbers itself: the ids count up from far above
    // those servers give, so the two never meet.
    static constexpr uint32_t kFirstPeerStreamId = 0x400000;
    uint32_t nextPeerStreamId() { return m_nextPeerStreamId++; }
    // While the connection makes the stream of a peer that subscribes to one of its
    // direct-connections publishers (a NetStream constructed with "LocalPublisher").
    bool makingSubscriberStream() const { return m_makingSubscriber; }
    // The script objects of the connection's streams that are alive, in list order.
    std::vector<NetStreamObject*> streamObjects() const;
    // The stream's id, taken under the stream-list lock so the receive thread sees it.
    void adoptStreamId(NetStreamLink& stream, uint32_t streamId) override;
    // A stream's message for the server; nothing without a transport.
    void sendStreamMessage(net::RtmpMessage message) override;
    // Any thread: a received stream message the stream is done with.
    void releaseStreamMessage(const net::RtmpMessage& message) override;
    // The URI the streams report: the connection's URL, "null" without a server.
    const char* streamUri() const override { return isNull() || m_url.empty() ? "null" : m_url.c_str(); }
    // Writes the values as the connection's commands carry them: AMF0, or each switched to
    // AMF3 for an object of encoding 3 (unless `amf0Only`); false when writing raised.
    bool encodeValues(const Atom* values, uint32_t count, bool amf0Only, std::vector<uint8_t>& out);
    // Any thread: the player's time while the player runs the connection, else 0 (a
    // connection off the player's list may have outlived its player).
    uint32_t streamClockMs() const override { return m_onPlayerList ? playerTimeMs() : 0; }
    // A stream's error that none of its handlers took.
    bool deliverStreamError(const char* code, const char* level, const char* description) override;
    uint32_t streamServerCapabilities() const override { return serverCapabilities(); }
    net::NetConnectionIO* streamTransport() override { return transport(); }
    void wakeStreamSender() override {
        if (transport()) transport()->wake();
    }

    // ----- the connection's groups (main thread)
    void addGroup(NetGroupCore* group);
    void removeGroup(NetGroupCore* group);

    // ----- net::SharedObjectConnection
    std::string url() const override { return m_url; }
    uint32_t objectEncoding() const override;
    uint32_t playerTime() const override { return playerTimeMs(); }
    void sendMessage(net::SharedObjectMessageType type, std::vector<uint8_t> body, uint32_t time) override;
    void reportUnhandledStatus(const std::string& code, const std::string& level) override;

    // ----- what the transport reads at its start
    net::NetConnectionOptions transportOptions() override;

private:
    // ----- net::NetConnectionCore
    bool scriptObjectAlive() const override { return m_owner && m_attached; }
    std::optional<bool> connectedMember() const override { return m_connectedMember; }
    bool deliverStatus(const net::NetStatus& status, bool wantResult) override;
    void deliverStatusValue(const net::CommandValues& values, size_t index) override;
    bool callMethodByPath(const std::string& name, const net::CommandValues& values, size_t first,
                          std::vector<uint8_t>& result) override;
    bool callResponder(net::CallResponder& responder, bool isResult, const net::CommandValues& values,
                       size_t index) override;
    std::unique_ptr<net::CommandValues> decodeCommand(const uint8_t* bytes, size_t length,
                                                      size_t limit) override;
    bool hasScriptVmObject() const override { return true; }
    void clearUriMember() override;
    void detachScriptObject() override { m_attached = false; }
    uint32_t playerTimeMs() const override;
    void onTransportRetired() override;
    void flushRemotingBatch() override;
    bool postRemoting(net::RemotingChannel& channel, std::vector<uint8_t> body);
    using NetConnectionCore::sendMessage;
    void onSharedObjectMessage(uint8_t type, const uint8_t* body, size_t length) override;
    // ----- the streams' part of the connection (receive thread, then the frame step)
    bool routeStreamMessage(std::unique_ptr<net::RtmpMessage>& message) override;
    void onStreamControl(uint16_t event, uint32_t streamId, const uint8_t* payload, size_t size) override;
    void processStreams() override;
    // Below the script's maxPeerConnections the peer gets a subscriber stream of its own,
    // which waits among the unconnected peer streams for the peer's "play"; the
    // connection tells "NetStream.Connect.Success" with the stream.
    void onPeerRequest(uint32_t pendingId, net::p2p::RtmfpConnection& transport) override;
    NetStreamLink* streamOf(uint32_t streamId) const;
    // A group's record, or a connection status naming a group, for the group's object; a
    // stream's record (or a connection status naming a stream by its message stream id)
    // for the stream's object.
    void deliverObjectRecord(net::NetStatusEventRecord& record) override;
    NetGroupCore* groupOf(int32_t id) const;
    // Every group leaves and forgets the connection, before its transport goes.
    void detachGroups();

    Toplevel* toplevel() const;
    void deliverStreamRecord(net::NetStatusEventRecord& record);
    // One value of a remoting packet: AMF0 with strict arrays, or switched to AMF3 for an
    // object of encoding 3.
    bool encodeRemotingValue(Atom value, std::vector<uint8_t>& out);
    void callGateway(const std::string& method, ScriptObject* responder, const Atom* arguments,
                     uint32_t count);
    // Detaches the remote objects, then takes the connection off the player's list; with
    // `dropChannels` it also stops and lets go of the transport, and the remoting batches
    // go, answered or not (without, the pending calls stay for their answers).
    void endConnection(bool dropChannels = true);

    coreplayer::CorePlayer* const m_player;
    NetConnectionObject* m_owner;
    // Whether the object hears this connection; a close, a loss or a failure ends it until
    // the next connect.
    bool m_attached = false;
    std::optional<bool> m_connectedMember;
    uint32_t m_savedObjectEncoding = 0;
    uint32_t m_nextPeerStreamId = kFirstPeerStreamId;
    bool m_makingSubscriber = false;
    std::string m_url;
    // The streams, and the transport their threads release received messages to.
    std::atomic<bool> m_onPlayerList{false};
    mutable std::mutex m_streamsLock;
    std::vector<NetStreamLink*> m_streams;
    std::vector<NetGroupCore*> m_groups;
    std::mutex m_releaseLock;
    net::NetConnectionIO* m_releaseTransport = nullptr;
    // Keeps the object alive while a transport may still tell it something.
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
};

}  // namespace Quenvar
