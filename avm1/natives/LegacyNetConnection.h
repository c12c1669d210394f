#pragma once
// The connection core of a legacy NetConnection: the face is the legacy object a script
// holds (kind kNetConnectionFaceKind, this core as its native data, deleted with the
// face). A media-server URL opens a link through a factory (net/MediaServerLink.h); the
// core is live while it waits for the server's answer and while it is connected, and
// remote shared objects speak over it with AMF0 values (message type 19).
//
// The server's shared-object messages go to the player's remote objects; when the link
// ends or the core is closed, the objects bound to it are detached first. The link's
// outcome reaches the face: its "isConnected" member follows the connection, and its
// "onStatus" hears "NetConnection.Connect.Success", "NetConnection.Connect.Failed" and
// "NetConnection.Connect.Closed".

#include <cstdint>
#include <memory>
#include <string>

#include "net/MediaServerLink.h"
#include "net/SharedObjectConnection.h"

namespace coreplayer {
class CorePlayer;
}

namespace avm1 {

class ScriptObject;

class LegacyNetConnection final : public net::SharedObjectConnection, public net::MediaServerLinkOwner {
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

    // Ends the old link, then opens one to the server of `url`; false when no link could
    // be opened (no factory, or the factory refused).
    bool connect(const std::string& url, const net::MediaServerLinkFactory& factory);
    // A connection without a server: connected at once ("NetConnection.Connect.Success").
    void connectWithoutServer();
    void close();
    // Sets the face's "isConnected" and, outside a status handler of this face, calls its
    // "onStatus" with the code and level.
    void setConnectedMember(bool connected);
    void dispatchStatus(const char* code, const char* level);
    bool inStatusDispatch() const { return m_inStatusDispatch; }
    bool isConnected() const { return m_connected; }
    // Connected, or waiting for its server's answer.
    bool hasConnectionCore() const { return m_connected || m_link; }

    // ----- net::SharedObjectConnection
    std::string url() const override { return m_url; }
    uint32_t objectEncoding() const override { return 0; }
    uint32_t playerTime() const override;
    void sendMessage(net::SharedObjectMessageType type, std::vector<uint8_t> body, uint32_t time) override;
    void reportUnhandledStatus(const std::string& code, const std::string& level) override;

    // ----- net::MediaServerLinkOwner
    void onLinkConnected(bool accepted) override;
    void onLinkMessage(net::SharedObjectMessageType type, const uint8_t* body, size_t length) override;
    void onLinkClosed() override;

private:
    void endConnection(bool linkEnded);

    coreplayer::CorePlayer* const m_player;
    ScriptObject* const m_face;  // owns this core
    std::unique_ptr<net::MediaServerLink> m_link;
    std::string m_url;
    bool m_connected = false;
    bool m_inStatusDispatch = false;
};

}  // namespace avm1
