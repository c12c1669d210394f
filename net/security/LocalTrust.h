#pragma once
// What the process knows about trusting local content, as the derivation of a local
// content's sandbox reads it (net/security/SecurityContextTable.h); the process globals
// hold it.

#include <cstdint>

namespace net {

// Whether local content is held to its local sandboxes: enforced from the process's
// set-up on; once a local content's sandbox was derived from it (`used`), `locked`
// against any later change.
struct LocalSecurityEnforcement {
    bool enforced = false, used = false, locked = false;
};

class LocalTrust {
public:
    virtual ~LocalTrust() = default;
    virtual LocalSecurityEnforcement& getLocalSecurityEnforcement() = 0;
    // 3 (local-trusted) when the file path lies under a trusted path, else 0.
    virtual int32_t getLocalPathTrust(const char* path) const = 0;
    // The local trust content before SWF version 8 from a local file gets: 3 trusts it,
    // 2 never asks the user, 0 when none is set.
    virtual uint32_t getLegacyLocalTrust() const = 0;
};

}  // namespace net
