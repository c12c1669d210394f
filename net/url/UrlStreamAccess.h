#pragma once
// The access decisions a URL transfer waits on, as the player's security makes them. A
// decision on a redirect's target is given at once; a policy check answers later, on
// the player's thread, through its completion, which finds its transfer again by the
// operation id and does nothing when the transfer has gone.
//
// `defaultAccess` is what the player decides before its access rules are installed:
// web targets ("http://", "https://", "ftp://", "rtmp://") may replace a requested URL,
// no other target may, and every policy check allows at once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace coreplayer {
struct SecurityContext;
}

namespace net {

class URLStream;

// What a transfer asks the policy check for (the security side turns it into its own
// check of the requester and target).
struct StreamPolicyRequest {
    std::string url;
    coreplayer::SecurityContext* context = nullptr;
    // The transfer the verdict is for.
    int64_t operationId = 0;
    // A redirect's target, with the names of the custom headers it would carry.
    bool redirect = false;
    std::vector<std::string> headerNames;
    // The requester's context uses its exact domain.
    bool exact = false;
};

class UrlStreamAccess {
public:
    using Verdict = std::function<void(bool allowed)>;

    virtual ~UrlStreamAccess() = default;
    // Whether `target` may replace the URL `stream` requested.
    virtual bool mayRedirect(const URLStream& stream, const std::string& target) = 0;
    virtual void startPolicyCheck(const StreamPolicyRequest& check, Verdict verdict) = 0;

    static UrlStreamAccess& defaultAccess();
};

}  // namespace net
