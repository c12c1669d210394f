#pragma once
// The access decisions a URL transfer waits on, as the player's security makes them. A
// decision on a redirect's target is given at once; a policy check answers later, on
// the player's thread, through its completion, which finds its transfer again by the
// operation id and does nothing when the transfer has gone.
//
// Only a web target ("http://", "https://", "ftp://", "rtmp://") is ever asked about; no
// other target replaces a requested URL. Of the refusals, only one waits: a target the
// requester may reach but whose custom headers would go to another origin is decided by
// a policy check of those headers; every other refusal ends the transfer.
//
// `defaultAccess` is what the player decides before its access rules are installed:
// every web target may replace a requested URL and every policy check allows at once.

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
    // A check of the custom headers the transfer would carry there (a redirect's, or a
    // request's before it opens) rather than of the data it reads.
    bool redirect = false;
    std::vector<std::string> headerNames;
};

class UrlStreamAccess {
public:
    using Verdict = std::function<void(bool allowed)>;
    enum class RedirectAnswer { Allowed, Refused, NeedsHeaderCheck };

    virtual ~UrlStreamAccess() = default;
    // Whether the web target `target` may replace the URL `stream` requested.
    virtual RedirectAnswer mayRedirect(const URLStream& stream, const std::string& target) = 0;
    virtual void startPolicyCheck(const StreamPolicyRequest& check, Verdict verdict) = 0;

    static UrlStreamAccess& defaultAccess();
};

}  // namespace net
