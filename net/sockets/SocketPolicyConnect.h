#pragma once
// The access check a content socket passes before it connects. The check's target is the
// socket URL "xmlsocket://host:port" ("tlssocket://" for a TLS socket, whose policy file
// must come over TLS), with an IP literal host in its canonical form (IPv6 in brackets);
// the target text shown in messages is the host as given, ":" and the port.
//
// The verdict comes later, on the main thread, and finds the connection again by its
// operation id: when the connection has gone or been cancelled meanwhile, nothing
// happens. Allowed, the connection connects by host name; refused, it never touches the
// network and the refusal is reported instead.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/security/UrlPolicyCheck.h"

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
};

// Starts the check for `connection`; `refused` runs (on the main thread) when the check
// refuses a connection that is still live, `failedToStart` when the connect could not
// start after an allowed check.
void connectAfterPolicyCheck(SocketConnection& connection, Zunder::ASyncManager& registry,
                             const SocketConnectRequest& request, const SocketCheckDecider& decide,
                             std::function<void()> refused, std::function<void()> failedToStart = nullptr);

}  // namespace net
