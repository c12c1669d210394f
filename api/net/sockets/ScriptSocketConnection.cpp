/*
 * Passes what happens on a network connection to the SocketObject it serves, for as long as
 * m_socket is set. Every constructor takes a hold on the Socket and binds the connection to the
 * Socket's movie. The link ends in detach or in the destructor, both of which clear m_socket
 * before telling the Socket, so a callback arriving during or after that finds null and does
 * nothing. Since the Socket's code may detach the connection from inside a report,
 * m_reportingClose marks the reports during which detach must leave the cancelling to the close
 * under way.
 */
#include "api/net/sockets/ScriptSocketConnection.h"

#include "api/net/sockets/SocketObject.h"
#include "net/security/UrlPolicyCheck.h"

namespace Quenvar {

ScriptSocketConnection::ScriptSocketConnection(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player, int32_t swfVersion,
                                               SocketObject& socket)
    : SecureSocketConnection(registry, player, swfVersion, Plain{}),
      m_socket(&socket),
      m_hold(std::make_unique<storage::ScriptObjectHold>(&socket)) {
    bindToSocketMovie();
}

ScriptSocketConnection::ScriptSocketConnection(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player, int32_t swfVersion,
                                               int32_t rootSwfVersion, SocketObject& socket)
    : SecureSocketConnection(registry, player, swfVersion, rootSwfVersion),
      m_socket(&socket),
      m_hold(std::make_unique<storage::ScriptObjectHold>(&socket)) {
    bindToSocketMovie();
}

ScriptSocketConnection::ScriptSocketConnection(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player, int32_t swfVersion,
                                               SocketObject& socket, int fd)
    : SecureSocketConnection(registry, player, swfVersion, Plain{}, fd),
      m_socket(&socket),
      m_hold(std::make_unique<storage::ScriptObjectHold>(&socket)) {
    bindToSocketMovie();
}

// Called from the constructor bodies because it reads m_socket, which is set only after the base
// class is constructed.
void ScriptSocketConnection::bindToSocketMovie() {
    setScriptPlayer(m_socket->creationMovie());
}

void ScriptSocketConnection::MovieGone::setState(int32_t state, uint32_t /*flags*/) {
    // Other states are ignored. Nothing may follow the detach, since this target is a member of
    // the connection that it cancels.
    if (state == kClosedState) m_connection.detach();
}

ScriptSocketConnection::~ScriptSocketConnection() {
    if (SocketObject* socket = m_socket) {
        m_socket = nullptr;
        socket->connectionGone(this, securityFailure);
    }
}

// The registry may delete a cancelled connection at once (another thread's sweep), so
// the close that cancels comes last. A report of the close that the connection is making
// itself is followed by that close, which cancels.
void ScriptSocketConnection::detach() {
    // The Socket is told while m_hold still keeps it alive; the hold is released only afterwards.
    SocketObject* socket = m_socket;
    m_socket = nullptr;
    if (socket) socket->connectionGone(this, securityFailure);
    receiveBuffer.reset();
    m_hold.reset();
    if (m_reportingClose) return;
    if (state() != Closed)
        setState(Closed, true);
    else
        close(), cancel();
}

void ScriptSocketConnection::onConnect(bool failed) {
    if (!m_socket) return;
    m_socket->connectEnded(connectionResult());
    // The Socket may have detached while hearing the result, so m_socket is read again.
    if (!m_socket) return;
    if (!failed) {
        m_socket->connectionConnected();
        return;
    }
    // With the flag set, a detach inside the reports below stops before cancelling, so this object
    // still exists when the flag is cleared.
    m_reportingClose = true;
    if (connectMode == net::UrlPolicyCheck::kFromTargetDomain) {
        // The host's known address refused: the Socket starts over by name, which lets go of
        // this connection (the close under way cancels it).
        SocketObject* socket = m_socket;
        // Starting over detaches this connection and drops m_hold, so a second hold keeps the
        // Socket alive until connectTo returns.
        storage::ScriptObjectHold keep(socket);
        socket->connectTo(host(), port(), true, targetAddress);
        m_reportingClose = false;
        return;
    }
    m_socket->connectionFailed();
    m_reportingClose = false;
}

void ScriptSocketConnection::onData(bool isError, const uint8_t* data, uint32_t length) {
    // m_reportingClose is not set here, so a detach from inside either call runs through to the
    // cancel. That call must stay the last step.
    if (!m_socket) return;
    if (isError)
        m_socket->connectionFailed();
    else
        m_socket->connectionData(data, length);
}

void ScriptSocketConnection::onClose() {
    if (!m_socket) return;
    m_reportingClose = true;
    m_socket->connectionClosed();
    m_reportingClose = false;
}

void ScriptSocketConnection::onSendProgress(uint32_t pending, uint32_t sent) {
    if (m_socket) m_socket->connectionSendProgress(pending, sent);
}

bool ScriptSocketConnection::acceptsInput() const {
    // Input stops once the unread bytes reach the bound: one byte below it still accepts, exactly
    // at it does not.
    return receiveBuffer.available() < SocketObject::kReceiveBound;
}

}  // namespace Quenvar
