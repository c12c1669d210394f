#pragma once
// An IP multicast address of a group specifier: the group address with its port, and
// optionally the one source the group listens to (same family, port 0). The option value
// is the address bytes (4 or 16), the big-endian port (1024 or above), then the source's
// bytes: 6, 10, 18 or 34 bytes in all. A record keeps two handles of the layers that use
// it, both -1 until set: its place in the group manager's socket list and the interface
// id the multicast socket host answered; and, while it is listed, the group context that
// listens to it (retained until the record leaves the list).
//
// Sets of these records order them by the address's hash, then the source's, a missing
// address first; two records are equal when both addresses are (missing equals missing).

#include <cstdint>

#include "net/p2p/support/PeerAddress.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class GroupContext;

class MulticastAddressOption final : public RefCounted {
public:
    static constexpr uint16_t kLowestPort = 1024;

    // A new record from an option value, or null when the value has none of the four
    // lengths or its port is below kLowestPort.
    static MulticastAddressOption* fromOptionValue(const uint8_t* value, uint32_t length);

    ~MulticastAddressOption() override;

    PeerAddress* address() const { return m_address; }
    // Null when the option names no source.
    PeerAddress* source() const { return m_source; }

    GroupContext* owner() const { return m_owner; }
    void setOwner(GroupContext* owner);

    int32_t socketListHandle = -1;
    int32_t interfaceId = -1;

    // The comparators of a SortedSet of records.
    static bool less(const void* left, const void* right);
    static bool equal(const void* left, const void* right);

private:
    MulticastAddressOption() = default;

    PeerAddress* m_address = nullptr;
    PeerAddress* m_source = nullptr;
    GroupContext* m_owner = nullptr;
};

}  // namespace net::p2p
