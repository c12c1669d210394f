/*
 * Turns the option value of a group specifier into an address record and supplies the ordering and
 * equality that sets of such records use. The length of the value alone decides the address family
 * and whether a source follows, and a value that does not fit yields null before anything is
 * allocated. A record owns a reference to its addresses and to the context set as its owner, and
 * releases them when it is destroyed.
 */
#include "net/p2p/groups/MulticastAddressOption.h"

#include <netinet/in.h>

#include <cstring>

#include "net/p2p/groups/GroupManager.h"

namespace net::p2p {

namespace {

constexpr uint32_t kPortLength = 2;

// An address of `addressLength` bytes (4 or 16) with `port`, as a new PeerAddress.
PeerAddress* addressFrom(const uint8_t* bytes, uint32_t addressLength, uint16_t port) {
    auto* address = new PeerAddress;
    if (addressLength == 4) {
        // The braces zero the fields not set here. The port arrives in host order and is swapped
        // for the socket structure.
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        std::memcpy(&v4.sin_addr, bytes, 4);
        address->setFromSocketAddress(reinterpret_cast<const sockaddr*>(&v4));
    } else {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        std::memcpy(&v6.sin6_addr, bytes, 16);
        address->setFromSocketAddress(reinterpret_cast<const sockaddr*>(&v6));
    }
    return address;
}

// Missing sorts first; two missing addresses are equal.
int compareHashes(const PeerAddress* left, const PeerAddress* right) {
    if (!left || !right) return left ? 1 : (right ? -1 : 0);
    const uint32_t l = left->hash();
    const uint32_t r = right->hash();
    // Compared rather than subtracted, since the difference of two unsigned hashes would wrap.
    return l < r ? -1 : (l > r ? 1 : 0);
}

bool sameAddress(const PeerAddress* left, const PeerAddress* right) {
    if (!left || !right) return left == right;
    return PeerAddress::equal(left, right);
}

}  // namespace

MulticastAddressOption* MulticastAddressOption::fromOptionValue(const uint8_t* value, uint32_t length) {
    uint32_t addressLength;
    switch (length) {
        case 4 + kPortLength:
        case 4 + kPortLength + 4:
            // In a 10-byte value the address is bytes 0 to 3, the port bytes 4 and 5, and the
            // source bytes 6 to 9.
            addressLength = 4;
            break;
        case 16 + kPortLength:
        case 16 + kPortLength + 16:
            addressLength = 16;
            break;
        default:
            return nullptr;
    }
    // High byte first: 0x13 0x88 gives 5000.
    const uint16_t port = uint16_t(value[addressLength] << 8 | value[addressLength + 1]);
    if (port < kLowestPort) return nullptr;
    auto* option = new MulticastAddressOption;
    option->m_address = addressFrom(value, addressLength, port);
    // A 6-byte value is not longer than 4 + 2 and has no source; a 10-byte one is, and its source
    // starts at byte 6.
    if (length > addressLength + kPortLength)
        option->m_source = addressFrom(value + addressLength + kPortLength, addressLength, 0);
    return option;
}

MulticastAddressOption::~MulticastAddressOption() {
    release(m_address);
    release(m_source);
    release(m_owner);
}

void MulticastAddressOption::setOwner(GroupContext* owner) {
    // Retained before the old owner is released, so setting the same owner again cannot destroy
    // it.
    retain(owner);
    release(m_owner);
    m_owner = owner;
}

bool MulticastAddressOption::less(const void* left, const void* right) {
    auto* l = static_cast<const MulticastAddressOption*>(left);
    auto* r = static_cast<const MulticastAddressOption*>(right);
    const int byAddress = compareHashes(l->m_address, r->m_address);
    if (byAddress) return byAddress < 0;
    return compareHashes(l->m_source, r->m_source) < 0;
}

// Compares the addresses themselves, not their hashes. Two different addresses with the same hash
// are therefore neither less than one another nor equal.
bool MulticastAddressOption::equal(const void* left, const void* right) {
    auto* l = static_cast<const MulticastAddressOption*>(left);
    auto* r = static_cast<const MulticastAddressOption*>(right);
    return sameAddress(l->m_address, r->m_address) && sameAddress(l->m_source, r->m_source);
}

}  // namespace net::p2p
