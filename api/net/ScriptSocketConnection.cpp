/*
 * Passes the events of a script socket's connection to its SocketObject and keeps that object
 * alive through m_hold for as long as the two are joined. Each event handler checks m_socket
 * first, so once detach or the destructor has cleared it, nothing but the one connectionGone call
 * reaches the object.
 */
#include "api/net/ScriptSocketConnection.h"

#include "api/net/SocketObject.h"

namespace Quenvar {

ScriptSocketConnection::ScriptSocketConnection(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player, int32_t swfVersion,
                                               SocketObject& socket)
    : SocketConnection(registry, player, swfVersion),
      m_socket(&socket),
      m_hold(std::make_unique<storage::ScriptObjectHold>(&socket)) {}

ScriptSocketConnection::ScriptSocketConnection(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player, int32_t swfVersion,
                                               SocketObject& socket, int fd)
    : SocketConnection(registry, player, swfVersion, fd),
      m_socket(&socket),
      m_hold(std::make_unique<storage::ScriptObjectHold>(&socket)) {}

ScriptSocketConnection::~ScriptSocketConnection() {
    // Already null after detach, so destruction does not tell connectionGone a second time.
    if (SocketObject* socket = m_socket) {
        m_socket = nullptr;
        socket->connectionGone(this, securityFailure);
    }
}

void ScriptSocketConnection::detach() {
    SocketObject* socket = m_socket;
    // Cleared before the calls below: a second detach from inside connectionGone, or an event
    // raised by close, finds no object to tell.
    m_socket = nullptr;
    if (socket) socket->connectionGone(this, securityFailure);
    close();
    cancel();
    receiveBuffer.reset();
    // Released last, as nothing here keeps the object alive afterwards.
    m_hold.reset();
}

void ScriptSocketConnection::onConnect(bool failed) {
    if (!m_socket) return;
    if (failed)
        m_socket->connectionFailed();
    else
        m_socket->connectionConnected();
}

void ScriptSocketConnection::onData(bool isError, const uint8_t* data, uint32_t length) {
    if (!m_socket) return;
    if (isError)
        m_socket->connectionFailed();
    else
        m_socket->connectionData(data, length);
}

void ScriptSocketConnection::onClose() {
    if (m_socket) m_socket->connectionClosed();
}

void ScriptSocketConnection::onSendProgress(uint32_t pending, uint32_t sent) {
    if (m_socket) m_socket->connectionSendProgress(pending, sent);
}

bool ScriptSocketConnection::acceptsInput() const {
    // Exactly kReceiveBound unread bytes already refuse more.
    return receiveBuffer.available() < SocketObject::kReceiveBound;
}

}  // namespace Quenvar
