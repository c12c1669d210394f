#pragma once
// The client's listening socket on loopback, with the player's settings pointed at it.

#include <netdb.h>
#include <sys/socket.h>

#include "devtools/debugger/PlayerDebugger.h"
#include "net/sockets/ListenSocket.h"
#include "net/sockets/SocketResolve.h"

namespace debuggertest {

struct ClientListener {
    // False when no loopback port could be had.
    bool open(coreplayer::DebuggerSettings& settings) {
        const addrinfo* entry =
            addresses.resolve("127.0.0.1", "0", AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (!entry || !listener.bind(*entry) || !listener.listen(4)) return false;
        settings.machine = "127.0.0.1";
        settings.connectPort = listener.localPort();
        return true;
    }

    net::AddrInfoList addresses;
    net::ListenSocket listener;
};

}  // namespace debuggertest
