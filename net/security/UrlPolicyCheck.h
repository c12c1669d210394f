#pragma once
// One pending decision whether content may reach a URL beyond its own domain: read its
// data, send it headers, or open a socket to it. Whoever decides calls the callback once,
// with the verdict, on the main thread; a check dropped at shutdown, or left undecided
// by a synchronous evaluation, never calls it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/url/IPAddress.h"

namespace net {

struct UrlPolicyCheck {
    std::string requesterUrl;
    int32_t requesterSandbox = 0;
    std::string targetUrl;
    bool wantsData = true;
    bool wantsHeaders = false;
    std::vector<std::string> headerNames;
    // No console messages for the outcome.
    bool silent = false;
    // A socket check only a "tlssocket://" policy file may grant.
    bool requiresTls = false;
    // A socket check's target address, once known: files fetched from another address of
    // the host do not govern it.
    std::optional<IPAddress> address;
    std::function<void(bool allowed)> callback;
    // Answered now or never: a check a file still loading would decide is dropped undecided.
    bool synchronous = false;

    bool firstEvaluation = true;
};

}  // namespace net
