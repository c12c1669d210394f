#pragma once
// Who asked for a load: the requester's security context (of the player's context table,
// which keeps it for the player's life; null when none is known) and the kind of
// request. The loader that starts the load takes it over.

#include <cstdint>

namespace coreplayer {

struct SecurityContext;

struct RequestOrigin {
    // A load the player itself starts (the root movie's).
    static constexpr int32_t kPlayerRequest = 2;
    // A legacy data load: scripting URLs refused, the final URL's data read checked by
    // the policy files.
    static constexpr int32_t kDataRequest = 4;

    SecurityContext* context = nullptr;
    int32_t kind = kPlayerRequest;
};

}  // namespace coreplayer
