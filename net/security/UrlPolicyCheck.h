#pragma once
// One pending decision whether content may reach a URL beyond its own domain: read its
// data, send it headers, or open a socket to it. Whoever decides calls the callback once,
// with the verdict, on the main thread; a check dropped at shutdown, or left undecided
// by a synchronous evaluation, never calls it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/url/IPAddress.h"

namespace net {

struct UrlPolicyCheck {
    // Where a socket check's `address` came from.
    enum AddressState : uint32_t {
        kNoAddress = 0,
        // A connect tried again after the address it was given failed: the host's known
        // address is not taken again; only a policy socket this check waits on gives one.
        kResolving = 1,
        // The address the host was reached at before, by an earlier policy socket.
        kFromTargetDomain = 2,
        // The address this check's policy socket reached, or the host's own literal: no
        // other address is to be had by trying again.
        kFromPolicySocket = 3,
    };
    // What a socket check settled on, for the connect its callback starts (the check itself
    // is gone by then).
    struct SettledAddress {
        std::optional<IPAddress> address;
        uint32_t addressState = kNoAddress;
    };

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
    uint32_t addressState = kNoAddress;
    // When set, takes `address` and `addressState` just before the callback runs.
    std::shared_ptr<SettledAddress> settledAddress;
    std::function<void(bool allowed)> callback;
    // Answered now or never: a check a file still loading would decide is dropped undecided.
    bool synchronous = false;

    bool firstEvaluation = true;

    // Hands the address over to `settledAddress`; the verdict's callback comes next.
    void settle() {
        if (settledAddress) *settledAddress = {address, addressState};
    }
};

}  // namespace net
