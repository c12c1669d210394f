#pragma once
// The native half of a NetConnection, over its connection core (ScriptNetConnection).
//
// `connect(null)` makes a connection to no server, connected at once; a URL of a media
// server ("rtmp:", "rtmpt:", "rtmps:") starts a transport and is connected once the
// server accepts; any other URL names an HTTP remoting gateway: the connection posts its
// calls there and is never connected. An empty URL fails at once. Each outcome reaches
// the listeners as a NetStatusEvent "netStatus": "NetConnection.Connect.Success" (level
// "status"), "NetConnection.Connect.Failed" ("error") and, when a connected connection
// ends, "NetConnection.Connect.Closed" ("status"). A connect while connected ends the
// old connection first, with its Closed event; a connect that fails at once raises
// IOError 2129 after its Failed event. When the movie whose code made the object is
// unloaded and stopped, the connection closes as its own close would.
//
// The server's calls go to `client` (the object itself unless set); a call of the
// script with a Responder hears its answer there; a remoting connection's headers
// (addHeader) go with each batch. The transport's getters (connectedProxyType, usingTLS,
// protocol, nearID, farID, nearNonce, farNonce) and unconnectedPeerStreams need a
// connected object; the peer ids and nonces are those of an "rtmfp" connection's control
// session, and empty for every other connection.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "vm/core/Atom.h"

namespace coreplayer {
class ScriptPlayer;
struct ScriptPlayerHandle;
struct SecurityContext;
}  // namespace coreplayer

namespace net {
struct NetStatus;
class RemotingChannel;
class URLStreamCallback;
}  // namespace net

namespace Quenvar {

template <class Owner>
class RemotingStreamLoaderOf;
class NetConnectionObject;
using RemotingStreamLoader = RemotingStreamLoaderOf<NetConnectionObject>;
class ScriptNetConnection;
class String;

class NetConnectionObject : public EventDispatcherObject {
public:
    NetConnectionObject(VTable* vtable, ScriptObject* delegate);
    ~NetConnectionObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // The core, null before the first connect.
    ScriptNetConnection* connectionCore() const { return m_core.get(); }
    // Connected, or waiting for its server's answer.
    bool hasConnectionCore() const;

    // ----- natives
    void connect(String* command, const Atom* rest, uint32_t restCount);
    void close();
    void call(String* command, ScriptObject* responder, const Atom* rest, uint32_t restCount);
    bool get_connected() const;
    String* get_uri();
    Atom get_client();
    // TypeError 2004 for anything but an object; the object itself is kept as null.
    void set_client(Atom object);
    uint32_t get_objectEncoding() const { return m_objectEncoding; }
    // ArgumentError 2008 for an encoding other than 0 or 3, ReferenceError 1074 while
    // connected.
    void set_objectEncoding(uint32_t version);
    String* get_proxyType();
    // TypeError 2007 for null.
    void set_proxyType(String* type);
    // ArgumentError 2126 unless connected.
    String* get_connectedProxyType();
    bool get_usingTLS();
    String* get_protocol();
    String* get_nearID() { return peerSessionText(kNearId); }
    String* get_farID() { return peerSessionText(kFarId); }
    String* get_nearNonce() { return peerSessionText(kNearNonce); }
    String* get_farNonce() { return peerSessionText(kFarNonce); }
    // 8 until set; any uint is kept, as the legacy integer it becomes.
    uint32_t get_maxPeerConnections() const { return uint32_t(m_maxPeerConnections); }
    void set_maxPeerConnections(uint32_t count) { m_maxPeerConnections = int32_t(count); }
    // ArgumentError 2126 unless connected; a new Array of the peer streams not yet bound.
    ScriptObject* get_unconnectedPeerStreams();
    // ----- the subscriber streams of direct-connections publishers that play from none
    // (main thread); the list keeps them alive.
    void addUnconnectedPeerStream(ScriptObject* stream);
    // False when it was not listed; the first entry goes.
    bool removeUnconnectedPeerStream(ScriptObject* stream);
    // A header of every later remoting batch; a null value is sent as such. Only a
    // remoting connection that still takes calls keeps it.
    void addHeader(String* operation, bool mustUnderstand, Atom param);
    // Stored as given (the script setter refuses a negative value).
    void _SetHTTPIdleTimeout(double value) { m_httpIdleTimeout = value; }
    double get_httpIdleTimeout() const { return m_httpIdleTimeout; }

    // The movie whose code made the object (null once it is gone, or outside any code):
    // its unload closes the connection.
    coreplayer::ScriptPlayer* creatorMovie() const;

    // ----- what the core tells the object
    // A netStatus event built from the status; false when nobody heard it or a listener
    // raised (reported as uncaught).
    bool dispatchStatus(const net::NetStatus& status);
    // A netStatus event with `info` as its info object (nothing for a value that is no object).
    bool dispatchStatusInfo(Atom info);
    // A netStatus event of one of its groups: {code, level, group}, or of one of its
    // streams: {code, level, stream}.
    bool dispatchGroupStatus(const std::string& code, const std::string& level, ScriptObject& group);
    bool dispatchStreamStatus(const std::string& code, const std::string& level, ScriptObject& stream);
    // Calls the client's function of that name (the object itself when the client lacks
    // "close"); false when there is none. A function that raises is told as asyncError
    // 2095. The function's answer goes to `result`.
    bool invokeClientCallback(const std::string& name, const Atom* arguments, uint32_t count, Atom* result);
    // The "uri" the object reads becomes null.
    void clearUri() { m_uri.reset(); }
    std::optional<std::string> proxyType() const { return m_proxyType; }

    // ----- HTTP remoting: each batch posted through a loader of its own
    // False when the player made no stream for the request.
    bool postRemoting(net::RemotingChannel& channel, const std::string& gatewayUrl,
                      std::vector<uint8_t> body);
    // The answers of batches sent before stay unheard.
    void cancelRemoting();
    void remotingAnswered(net::RemotingChannel* channel, const std::vector<uint8_t>& answer);
    void remotingFailed(net::RemotingChannel* channel, std::optional<int32_t> httpStatus);
    // A policy check refused the gateway: a SecurityErrorEvent.
    void remotingRefused(int32_t errorId, const std::string& callerUrl, const std::string& url);
    void loaderGone(const net::URLStreamCallback* loader);

private:
    bool invokeOn(ScriptObject* target, const std::string& name, const Atom* arguments, uint32_t count,
                  Atom* result);
    // The core, made on first use.
    ScriptNetConnection& madeCore();
    void requireConnected();
    enum PeerSessionText { kNearId, kFarId, kNearNonce, kFarNonce };
    // Empty without a peer-to-peer transport.
    String* peerSessionText(PeerSessionText which);
    coreplayer::SecurityContext* callerSecurityContext();
    std::optional<std::string> checkedConnectUrl(String* command, const std::string& text,
                                                 coreplayer::SecurityContext* caller);
    std::optional<std::string> hostPageUrl();
    String* textOrNull(const char* text);

    std::unique_ptr<ScriptNetConnection> m_core;
    coreplayer::ScriptPlayerHandle* m_creatorMovie = nullptr;
    // The content that connected: its URL checks cover the remoting requests.
    coreplayer::SecurityContext* m_securityContext = nullptr;
    std::vector<RemotingStreamLoader*> m_remotingLoaders;
    std::optional<std::string> m_uri;
    std::optional<std::string> m_proxyType;
    uint32_t m_objectEncoding;
    int32_t m_maxPeerConnections = 8;
    double m_httpIdleTimeout = 0;
    Zunder::RCMember<ScriptObject> m_client;
    // An Array, made on first use.
    Zunder::RCMember<ScriptObject> m_unconnectedPeerStreams;
    // gcTrace names m_client and m_unconnectedPeerStreams.
};

}  // namespace Quenvar
