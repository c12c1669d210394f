#pragma once
// The native half of a ServerSocket: a listener bound to a numeric local address (host
// names are refused) whose accept thread hands each connection to the main thread, where
// it becomes a connected Socket made under the creator's code and is announced by a
// ServerSocketConnectEvent "connect".
//
// New, bound, listening, then closed for good: a closed ServerSocket is never bound
// again. A listening ServerSocket stays alive until it closes. `close` by the script
// dispatches nothing; a listener that ends while this
// object still owns it dispatches "close" once.

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "net/sockets/ServerSocketListener.h"
#include "storage/file/ScriptObjectHold.h"

namespace Quenvar {

class ServerSocketObject : public EventDispatcherObject, private net::ServerSocketListener::Owner {
public:
    ServerSocketObject(VTable* vtable, ScriptObject* delegate);
    ~ServerSocketObject() override;

    // SecurityError 3205 unless the caller is application or runtime content.
    void requireApplicationCaller();

    // ----- natives
    String* get_localAddress();
    int32_t get_localPort();
    void internalBind(int32_t localPort, String* localAddress);
    void internalClose();
    void internalListen(int32_t backlog);
    bool internalListening() { return m_listening; }
    bool internalBound() { return m_bound; }

private:
    void onAccepted(int fd) override;
    void onListenerEnded() override;
    // Lets the listener go; "close" when `announce` and the event is armed.
    void releaseListener(bool announce);

    net::ServerSocketListener* m_listener = nullptr;
    bool m_listening = false;
    bool m_bound = false;
    bool m_closed = false;
    bool m_closeEventArmed = true;
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
};

}  // namespace Quenvar
