#pragma once
// The native half of a NetConnection: the connection remote shared objects speak over.
//
// `connect(null)` makes a connection to no server, connected at once; a URL of a media
// server ("rtmp:", "rtmpt:", "rtmps:") opens a link through the class's factory and is
// connected once the server accepts; an empty URL, a server link that cannot be opened
// and a server that refuses fail. Any other URL names an HTTP gateway: the connection
// keeps it and is never connected. Each outcome reaches the listeners as a
// NetStatusEvent "netStatus": "NetConnection.Connect.Success" (level "status"),
// "NetConnection.Connect.Failed" ("error") and, when a connected connection ends,
// "NetConnection.Connect.Closed" ("status"). A connect while connected ends the old
// connection first, with its Closed event.
//
// Messages of the server for shared objects go to the player's remote objects; when the
// link ends, or the connection is closed or collected, the objects bound to it are
// detached first, so no object keeps a connection that is gone.

#include <cstdint>
#include <memory>
#include <string>

#include "api/events/EventDispatcherObject.h"
#include "net/MediaServerLink.h"
#include "net/SharedObjectConnection.h"
#include "vm/core/Atom.h"

namespace storage {
class RemoteSharedObjectRegistry;
}

namespace Quenvar {

class String;

class NetConnectionObject : public EventDispatcherObject,
                            public net::SharedObjectConnection,
                            public net::MediaServerLinkOwner {
public:
    NetConnectionObject(VTable* vtable, ScriptObject* delegate);
    ~NetConnectionObject() override;

    // A connection that can carry shared-object messages: connected to a server.
    bool hasServerLink() const { return m_link != nullptr; }
    // Connected, or waiting for its server's answer.
    bool hasConnectionCore() const { return m_connected || m_link; }

    // ----- natives
    void connect(String* command, const Atom* rest, uint32_t restCount);
    void close();
    bool get_connected() const { return m_connected; }
    String* get_uri();
    uint32_t get_objectEncoding() const { return m_objectEncoding; }
    // ArgumentError 2008 for an encoding other than 0 or 3.
    void set_objectEncoding(uint32_t version);

    // ----- net::SharedObjectConnection
    std::string url() const override { return m_uri; }
    uint32_t objectEncoding() const override { return m_objectEncoding; }
    uint32_t playerTime() const override;
    void sendMessage(net::SharedObjectMessageType type, std::vector<uint8_t> body, uint32_t time) override;
    void reportUnhandledStatus(const std::string& code, const std::string& level) override;

    // ----- net::MediaServerLinkOwner
    void onLinkConnected(bool accepted) override;
    void onLinkMessage(net::SharedObjectMessageType type, const uint8_t* body, size_t length) override;
    void onLinkClosed() override;

private:
    void dispatchStatus(const char* code, const char* level);
    storage::RemoteSharedObjectRegistry* remoteObjects() const;
    // Detaches the player's remote objects and drops the link, closing it unless it ended
    // itself; true when the connection was connected.
    bool endConnection(bool linkEnded);

    std::unique_ptr<net::MediaServerLink> m_link;
    std::string m_uri;
    bool m_hasUri = false;
    bool m_connected = false;
    uint32_t m_objectEncoding;
};

}  // namespace Quenvar
