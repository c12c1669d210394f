#pragma once
// Whether a received message may call its receiver. The receiver decides first through
// its "allowDomain" (or, for an insecure sender reaching a secure receiver of exact
// domains, "allowInsecureDomain") method, called with the sender's host; without such a
// method the sandboxes and domains decide. Two pairings of the local-with-file sandbox
// with remote content are reported as violations.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/localconnection/LocalConnectionHeader.h"

namespace net {

// The receiving object's security context as the check reads it.
struct LocalConnectionReceiver {
    bool usesExactDomains = true;
    std::string url;
    int32_t swfVersion = 0;
    int32_t sandboxType = 0;
};

struct LocalConnectionViolation {
    bool report = false;
    std::string firstText;
    std::string secondText;
    bool receiverIsLocalWithFile = false;  // false when the sender is the local-with-file party
    int32_t firstSwfVersion = 0;
    int32_t secondSwfVersion = 0;
};

struct LocalConnectionAccessHooks {
    // Calls the receiver's method of that name with the host; nullopt when it has none,
    // else its answer as a boolean.
    std::function<std::optional<bool>(const char* method, const std::string& host)> askReceiver;
    // The receiver's own LocalConnection domain, exact or inexact.
    std::function<std::string(bool exact)> receiverDomain;
    // The inexact domain of a host.
    std::function<std::string(const std::string& host)> inexactDomainOfHost;
};

// Whether `url` begins with "https:" after leading white space, in any case.
bool isHttpsUrlText(const std::string& url);

// `receiver` is null for an object without a security context.
bool checkLocalConnectionAccess(const LocalConnectionHeader& header, const LocalConnectionReceiver* receiver,
                                const LocalConnectionAccessHooks& hooks, LocalConnectionViolation& violation);

}  // namespace net
