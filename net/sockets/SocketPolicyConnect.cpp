/*
 * Puts the access check between a socket request and its connect. connectAfterPolicyCheck fills a
 * check whose target comes from socketPolicyTarget, attaches a callback and hands it to the
 * decider. The callback later finds the connection by id and starts it by address or by host name,
 * or reports that it was refused or could not start.
 */
#include "net/sockets/SocketPolicyConnect.h"

#include "base/net/ASyncManager.h"
#include "net/sockets/SocketConnection.h"
#include "net/url/IPAddress.h"

namespace net {

SocketPolicyTarget socketPolicyTarget(const std::string& host, int32_t port, bool secure) {
    std::string policyHost = host;
    IPAddress literal;
    // "::1" and "[::1]" both parse, so they share one policy URL, while the target text keeps the
    // spelling given.
    if (literal.parse(host, IPAddress::Brackets::NotAllowed) ||
        literal.parse(host, IPAddress::Brackets::Required))
        policyHost = literal.toString();
    const std::string portText = std::to_string(port);
    return {std::string(secure ? "tlssocket://" : "xmlsocket://") + policyHost + ":" + portText,
            host + ":" + portText};
}

void connectAfterPolicyCheck(SocketConnection& connection, Zunder::ASyncManager& registry,
                             const SocketConnectRequest& request, const SocketCheckDecider& decide,
                             std::function<void()> refused, std::function<void()> failedToStart) {
    auto check = std::make_unique<UrlPolicyCheck>();
    check->requesterUrl = request.requesterUrl;
    check->requesterSandbox = request.requesterSandbox;
    check->targetUrl = socketPolicyTarget(request.host, request.port, request.secure).policyUrl;
    check->wantsData = true;
    check->requiresTls = request.secure;
    check->addressState = request.retry ? UrlPolicyCheck::kResolving : UrlPolicyCheck::kNoAddress;
    check->settledAddress = std::make_shared<UrlPolicyCheck::SettledAddress>();
    const int64_t id = connection.id();
    // The verdict may come after this call returns, so the callback copies the request's values
    // and holds an id instead of the connection. It does keep a reference to the registry, which
    // must outlive the check.
    check->callback = [&registry, id, host = request.host, port = request.port, tried = request.triedAddress,
                       settled = check->settledAddress, refused = std::move(refused),
                       failedToStart = std::move(failedToStart)](bool allowed) {
        // Only a live connection: `findById` answers none once it is cancelled.
        auto* live = dynamic_cast<SocketConnection*>(registry.findById(id));
        if (!live) return;
        if (!allowed) {
            if (refused) refused();
            return;
        }
        bool started;
        if (settled->address) {
            const SocketAddress target = settled->address->toSocketAddress(uint16_t(port));
            if (tried.isValid() && tried.equalsIgnoringPort(target)) {
                if (failedToStart) failedToStart();
                return;
            }
            live->connectMode = settled->addressState;
            live->targetAddress = target;
            started = live->connectToAddress(target, host, port);
        } else {
            live->connectMode = SocketConnection::kModeByHostName;
            // Clears an address an earlier attempt may have left.
            live->targetAddress.invalidate();
            started = live->connect(host, port);
        }
        // Covers a connect that was turned down at once; one that fails later is reported by the
        // connection's onConnect.
        if (!started && failedToStart) failedToStart();
    };
    decide(std::move(check));
}

}  // namespace net
