#pragma once
// The connection core of a legacy NetConnection: the face is the legacy object a script
// holds (kind kNetConnectionFaceKind, this core as its native data, deleted with the
// face). A media-server URL starts a transport (net/rtmp/NetConnectionIO.h) and the
// player's frame step runs the connection from then on: the server's answer to the
// connect, its calls and statuses, its shared-object messages for the player's remote
// objects, and the loss of the transport.
//
// Any other URL names an HTTP remoting gateway: each frame's calls (and the headers set by
// addHeader) go there as one packet, through the player's stream behind the policy
// checks, and the answer reaches the responders and the face's methods; such a
// connection is never connected.
//
// The face's "isConnected" member follows the connection, and its "onStatus" hears every
// status; an error status without an "onStatus" goes to `_global.System.onStatus`.
// Values travel as AMF0 written and read by the legacy runtime's coders.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/net/NetStreamLink.h"
#include "base/memory/GCRoot.h"
#include "net/SharedObjectConnection.h"
#include "net/rtmp/NetConnectionCore.h"

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace net {
class URLStreamCallback;
}

namespace Quenvar {
template <class Owner>
class RemotingStreamLoaderOf;
}

namespace avm1 {

class LegacyNetStream;
class ScriptObject;
struct ScriptAtom;

class LegacyNetConnection final : public net::NetConnectionCore,
                                  public net::SharedObjectConnection,
                                  public Quenvar::NetStreamLinkHost {
    friend class LegacyRemotingDelivery;

public:
    LegacyNetConnection(coreplayer::CorePlayer* player, ScriptObject* face)
        : m_player(player), m_face(face) {}
    ~LegacyNetConnection() override;
    LegacyNetConnection(const LegacyNetConnection&) = delete;
    LegacyNetConnection& operator=(const LegacyNetConnection&) = delete;

    // Makes a plain object, or a constructed NetConnection without a core, a face with a
    // new core; null for any other object.
    static LegacyNetConnection* attach(coreplayer::CorePlayer* player, ScriptObject* face);
    // The core of a face, null for an object of another kind.
    static LegacyNetConnection* ofFace(const ScriptObject* face);

    // Starts a transport to the media server of `url`, the completed form of the connect
    // URL `text` (which the connect command names as given); false when it refused to
    // start. The server's answer arrives in a later frame. An "rtmfp:" URL runs on the
    // peer transport; "rtmfp:" alone has no server, and the transport tells its success.
    bool connect(const std::string& text, const std::string& url);
    bool connect(const std::string& url) { return connect(url, url); }
    // A connection without a server: connected at once ("NetConnection.Connect.Success").
    void connectWithoutServer();
    // A remoting connection to the gateway `url`, whose requests the content `caller` makes.
    void connectRemoting(const std::string& url, coreplayer::SecurityContext* caller);
    // The transport stops, the remote objects bound here are detached and
    // "isConnected" turns false. A remoting connection first sends what it collected and
    // tells an empty status; its sent batches still hear their answers.
    void close(bool closeBatches = true);
    // A header of the collecting remoting batch and those after it; an undefined value
    // removes it. Nothing without a batch that takes calls.
    void addHeader(const std::string& name, bool mustUnderstand, ScriptAtom value);
    bool isRemotingConnection() const { return isRemoting(); }

    // ----- what a remoting batch's transfer tells
    void remotingAnswered(net::RemotingChannel* channel, const std::vector<uint8_t>& answer);
    void remotingFailed(net::RemotingChannel* channel, std::optional<int32_t> httpStatus);
    // A policy check refused the gateway: "NetConnection.Call.Prohibited".
    void remotingRefused(int32_t errorId, const std::string& callerUrl, const std::string& url);
    void loaderGone(const net::URLStreamCallback* loader);
    // Sets the face's "isConnected" member.
    void setConnectedMember(bool connected) override;
    // Outside a status handler of this face, calls its "onStatus" with the code and level.
    void dispatchStatus(const char* code, const char* level);
    // Sends `method` with the arguments; `responder` (an object or null) hears the answer.
    void callServer(const std::string& method, ScriptObject* responder, const ScriptAtom* arguments,
                    uint32_t count);
    // The values one after another in AMF0; false when writing raised.
    bool encodeValues(const ScriptAtom* values, uint32_t count, std::vector<uint8_t>& out);
    bool hasConnectionCore() const { return isConnected() || transport(); }

    // ----- the connection's streams (Quenvar::NetStreamLinkHost)
    void addStream(Quenvar::NetStreamLink* stream) override;
    void removeStream(Quenvar::NetStreamLink* stream) override;
    void adoptStreamId(Quenvar::NetStreamLink& stream, uint32_t streamId) override;
    void sendStreamMessage(net::RtmpMessage message) override;
    void releaseStreamMessage(const net::RtmpMessage& message) override;
    const char* streamUri() const override { return isNull() || m_url.empty() ? "null" : m_url.c_str(); }
    // Off the player's list (the player closed) there is no clock to read.
    uint32_t streamClockMs() const override { return listed() ? playerTimeMs() : 0; }
    // A stream's error that none of its handlers took goes to the face's "onStatus".
    bool deliverStreamError(const char* code, const char* level, const char* description) override;
    uint32_t streamServerCapabilities() const override { return serverCapabilities(); }
    net::NetConnectionIO* streamTransport() override { return transport(); }
    void wakeStreamSender() override {
        if (transport()) transport()->wake();
    }
    // Asks the server for the stream's message stream; its answer reaches the stream.
    void createStream(Quenvar::NetStreamLink& stream);
    // The values of a stream's command or data message, and one of them as a script value.
    static std::unique_ptr<net::CommandValues> decodeStreamMessage(coreplayer::CorePlayer* player,
                                                                   const net::RtmpMessage& message);
    static ScriptAtom streamValueAt(const net::CommandValues& values, size_t index);
    // Calls the receiver's method `name` with the values from `first` on; false when it has
    // none. What the method left on the script stack, AMF0-encoded, goes to `result`.
    static bool callObjectMethod(coreplayer::CorePlayer* player, ScriptObject* receiver,
                                 const std::string& name, const net::CommandValues& values, size_t first,
                                 std::vector<uint8_t>& result);

    // ----- the connection's streams of the peer transport (main thread)
    bool onPeerTransport() const;
    // A stream that plays from a peer, or stands for one, numbers itself: the ids count
    // up from far above those servers give, so the two never meet.
    static constexpr uint32_t kFirstPeerStreamId = 0x400000;
    uint32_t nextPeerStreamId() { return m_nextPeerStreamId++; }
    // The connection's legacy streams that have a core, in list order.
    std::vector<LegacyNetStream*> legacyStreams() const;
    // The subscriber streams that play from none of the connection's publishers, each
    // kept alive while it is listed.
    void addUnconnectedPeerStream(LegacyNetStream& stream);
    bool removeUnconnectedPeerStream(LegacyNetStream& stream);

    // ----- net::SharedObjectConnection
    std::string url() const override { return m_url; }
    uint32_t objectEncoding() const override { return 0; }
    uint32_t playerTime() const override { return playerTimeMs(); }
    void sendMessage(net::SharedObjectMessageType type, std::vector<uint8_t> body, uint32_t time) override;
    void reportUnhandledStatus(const std::string& code, const std::string& level) override;

private:
    // ----- net::NetConnectionCore
    bool scriptObjectAlive() const override { return m_player && m_face; }
    std::optional<bool> connectedMember() const override;
    bool deliverStatus(const net::NetStatus& status, bool wantResult) override;
    void deliverStatusValue(const net::CommandValues& values, size_t index) override;
    bool callMethodByPath(const std::string& name, const net::CommandValues& values, size_t first,
                          std::vector<uint8_t>& result) override;
    bool callResponder(net::CallResponder& responder, bool isResult, const net::CommandValues& values,
                       size_t index) override;
    std::unique_ptr<net::CommandValues> decodeCommand(const uint8_t* bytes, size_t length,
                                                      size_t limit) override;
    uint32_t playerTimeMs() const override;
    using NetConnectionCore::sendMessage;
    void onSharedObjectMessage(uint8_t type, const uint8_t* body, size_t length) override;
    void flushRemotingBatch() override;
    bool routeStreamMessage(std::unique_ptr<net::RtmpMessage>& message) override;
    void onStreamControl(uint16_t event, uint32_t streamId, const uint8_t* payload, size_t size) override;
    void processStreams() override;
    void onTransportRetired() override;
    // Below the face's "maxPeerConnections" (8 when it holds no number) the peer gets a
    // subscriber stream of its own, which waits among the unconnected peer streams for
    // the peer's "play"; the face hears "NetStream.Connect.Success" with the stream.
    void onPeerRequest(uint32_t pendingId, net::p2p::RtmfpConnection& transport) override;
    // A status of one of the connection's streams: the connection's (info.stream is the
    // stream's face) or the stream's own "NetStream.MulticastStream.Reset".
    void deliverObjectRecord(net::NetStatusEventRecord& record) override;
    // The face's "onStatus" with {code, level, stream}.
    void deliverStreamStatus(const std::string& code, const std::string& level, ScriptObject* stream);
    Quenvar::NetStreamLink* streamOf(uint32_t streamId) const;
    static std::unique_ptr<net::CommandValues> decodeValues(coreplayer::CorePlayer* player,
                                                            const uint8_t* bytes, size_t length,
                                                            size_t limit);

    bool postRemoting(net::RemotingChannel& channel, std::vector<uint8_t> body);
    void cancelRemoting();
    // Writes the values (arrays strict) as one strict array (`asList`) or the one value.
    bool encodeRemoting(const ScriptAtom* values, uint32_t count, bool asList, std::vector<uint8_t>& out);

    // Calls "onStatus" of the face with the info; an unhandled error goes to
    // `_global.System.onStatus`.
    // `heard` tells whether a handler was called.
    bool deliverInfo(ScriptAtom info, bool isError, bool* heard = nullptr);
    // Detaches the remote objects and takes the connection off the player's list; with
    // `dropChannels` it also stops and lets go of the transport, and the remoting batches
    // go, answered or not (without, the pending calls stay for their answers).
    void endConnection(bool dropChannels = true);

    coreplayer::CorePlayer* const m_player;
    ScriptObject* const m_face;  // owns this core
    std::string m_url;
    // The content that connected to the gateway: its URL checks cover the batches.
    coreplayer::SecurityContext* m_securityContext = nullptr;
    std::vector<Quenvar::RemotingStreamLoaderOf<LegacyNetConnection>*> m_remotingLoaders;
    // The streams, and the transport their threads release received messages to.
    mutable std::mutex m_streamsLock;
    std::vector<Quenvar::NetStreamLink*> m_streams;
    std::mutex m_releaseLock;
    net::NetConnectionIO* m_releaseTransport = nullptr;
    uint32_t m_nextPeerStreamId = kFirstPeerStreamId;
    struct HeldStream {
        LegacyNetStream* stream;
        std::unique_ptr<Zunder::GCRoot> hold;
    };
    std::vector<HeldStream> m_unconnectedPeerStreams;
};

}  // namespace avm1
