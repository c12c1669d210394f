#pragma once
// Who asked for a transfer, kept with its stream while the transfer is in flight: the
// requester's security context (owned by the player's context table, which keeps it for
// the player's life) and the kind of check the final URL goes through.
//
// Check kinds: 1, a policy check of the final URL; 2, the player's own requests (a
// scripting URL is refused, a local file is refused to remote content); 3, the legacy
// sound requests (as 2 without the scripting test); 4, the scripting test of 2 and the
// policy check of 1. Any other kind checks nothing.

#include <cstdint>

namespace coreplayer {
struct SecurityContext;
}

namespace net {

struct UrlStreamSecurity {
    coreplayer::SecurityContext* context = nullptr;
    uint32_t checkKind = 0;

    bool refusesScriptingUrls() const { return checkKind == 2 || checkKind == 4; }
    bool checksLocalAccess() const { return checkKind == 2 || checkKind == 3; }
    bool checksPolicy() const { return checkKind == 1 || checkKind == 4; }
};

}  // namespace net
