#pragma once
// The connection of a script Socket: a socket connection that keeps the bytes received
// for the script to read, and tells its Socket what happens while attached. It keeps the
// Socket alive meanwhile; detached, it tells nothing more and is cancelled. A
// SecureSocket's connection runs TLS over the TCP connection, and tells its socket the
// result code of each connect that ends. The connection works for the movie whose code
// made the Socket: when a deep unload stops that movie, the registry closes it quietly.

#include <cstdint>
#include <memory>
#include <string>

#include "base/net/NetworkASyncNotifyTarget.h"
#include "net/sockets/SecureSocketConnection.h"
#include "net/sockets/SocketByteBuffer.h"
#include "storage/file/ScriptObjectHold.h"

namespace Quenvar {

class SocketObject;

class ScriptSocketConnection final : public net::SecureSocketConnection {
public:
    // Plain TCP.
    ScriptSocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                           int32_t swfVersion, SocketObject& socket);
    // TLS, offered to an application of root version `rootSwfVersion`.
    ScriptSocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                           int32_t swfVersion, int32_t rootSwfVersion, SocketObject& socket);
    // Adopts a descriptor a server socket accepted, connected from the start.
    ScriptSocketConnection(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                           int32_t swfVersion, SocketObject& socket, int fd);
    ~ScriptSocketConnection() override;

    void onConnect(bool failed) override;
    void onData(bool isError, const uint8_t* data, uint32_t length) override;
    void onClose() override;
    void onSendProgress(uint32_t pending, uint32_t sent) override;
    bool acceptsInput() const override;

    // Lets go of the Socket (telling it), then closes without events and cancels; nothing
    // may touch the connection after that.
    void detach();
    SocketObject* socket() const { return m_socket; }
    // The registry tells the connection that the movie whose code made its Socket goes.
    Zunder::NetworkASyncNotifyTarget* getNotifyTarget() override { return &m_movieGone; }

    net::SocketByteBuffer receiveBuffer;
    bool failureQueried = false;
    bool securityFailure = false;

private:
    // The closed state ends the connection as `detach` does: no event reaches the Socket.
    class MovieGone final : public Zunder::NetworkASyncNotifyTarget {
    public:
        explicit MovieGone(ScriptSocketConnection& connection) : m_connection(connection) {}
        void setState(int32_t state, uint32_t flags) override;

    private:
        ScriptSocketConnection& m_connection;
    };

    // Binds the connection to the movie of the Socket's creating code.
    void bindToSocketMovie();

    SocketObject* m_socket;
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
    // The Socket is hearing of a close this connection is making (a failed connect, the
    // peer's close), which cancels once the report returns.
    bool m_reportingClose = false;
    MovieGone m_movieGone{*this};
};

}  // namespace Quenvar
