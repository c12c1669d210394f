#pragma once
// The access check a content socket passes before it connects. The check's target is the
// socket URL "xmlsocket://host:port" ("tlssocket://" for a TLS socket, whose policy file
// must come over TLS), with an IP literal host in its canonical form (IPv6 in brackets);
// the target text shown in messages is the host as given, ":" and the port.
//
// The verdict comes later, on the main thread, and finds the connection again by its
// operation id: when the connection has gone or been cancelled meanwhile, nothing
// happens. Allowed with an address the check settled on (the host's known address, or
// the one its policy socket reached), the connection connects to that address and keeps
// the check's address state as its `connectMode`; allowed without one, it connects by
// host name (mode 3). Refused, it never touches the network and the refusal is reported
// instead.
//
// A connect to the host's known address (mode 2) that fails is for its owner to try again
// with `retry`: that check takes no known address, so the connect goes by host name or to
// what a policy socket reaches now. An address the check supplies that equals the
// request's `triedAddress` (ports aside) is not tried twice: that counts as a connect that
// could not start.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/security/UrlPolicyCheck.h"
#include "net/sockets/SocketAddress.h"

namespace Zunder {
class ASyncManager;
}

namespace net {

class SocketConnection;

struct SocketPolicyTarget {
    std::string policyUrl;
    std::string targetText;
};

SocketPolicyTarget socketPolicyTarget(const std::string& host, int32_t port, bool secure);

// Who decides a check: the player hands it to its security decisions and policy files.
using SocketCheckDecider = std::function<void(std::unique_ptr<UrlPolicyCheck>)>;

struct SocketConnectRequest {
    std::string requesterUrl;
    int32_t requesterSandbox = 0;
    std::string host;
    int32_t port = 0;
    bool secure = false;
    // A connect tried again after the address it was given failed, and that address.
    bool retry = false;
    SocketAddress triedAddress;
};

// Starts the check for `connection`; `refused` runs (on the main thread) when the check
// refuses a connection that is still live, `failedToStart` when the connect could not
// start after an allowed check.
void connectAfterPolicyCheck(SocketConnection& connection, Zunder::ASyncManager& registry,
                             const SocketConnectRequest& request, const SocketCheckDecider& decide,
                             std::function<void()> refused, std::function<void()> failedToStart = nullptr);

}  // namespace net
