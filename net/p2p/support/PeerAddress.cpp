/*
 * Keeps one socket address in a union whose sa_family says which member is live. The accessors
 * switch on that family and answer an unset address with length 0, null bytes and port 0, so
 * callers must test for it before they use the bytes. setFamily() prepares the union for another
 * family, and readWire() builds on it before it fills in bytes and port. The port stays in network
 * byte order inside the union; port() and setPort() convert it.
 */
#include "net/p2p/support/PeerAddress.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace net::p2p {

namespace {
namespace address_text {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

}  // namespace address_text
}  // namespace

PeerAddress::PeerAddress() {
    // An all-zero union reads as family none, since AF_UNSPEC is 0.
    std::memset(&m_address, 0, sizeof m_address);
}

bool PeerAddress::copyFrom(const PeerAddress* other) {
    if (!other || other->family() == kFamilyNone) return false;
    std::memcpy(&m_address, &other->m_address, sizeof m_address);
    return true;
}

bool PeerAddress::setFromSocketAddress(const sockaddr* address) {
    if (!address) return false;
    if (address->sa_family == AF_INET) {
        // The whole union is cleared first because an IPv4 socket address covers only its
        // beginning and would leave the tail of an earlier IPv6 address behind.
        std::memset(&m_address, 0, sizeof m_address);
        std::memcpy(&m_address.v4, address, sizeof(sockaddr_in));
        return true;
    }
    if (address->sa_family == AF_INET6) {
        std::memset(&m_address, 0, sizeof m_address);
        std::memcpy(&m_address.v6, address, sizeof(sockaddr_in6));
        return true;
    }
    return false;
}

bool PeerAddress::getSocketAddress(sockaddr* output, socklen_t& length) const {
    // On entry length is the room in output, on success the bytes written. Family none needs 0
    // bytes and fails here as well; a failure changes neither output nor length.
    uint32_t needed = socketAddressLength();
    if (!needed || !output || length < needed) return false;
    std::memcpy(output, &m_address, needed);
    length = needed;
    return true;
}

uint32_t PeerAddress::socketAddressLength() const {
    switch (family()) {
        case AF_INET:
            return sizeof(sockaddr_in);
        case AF_INET6:
            return sizeof(sockaddr_in6);
        default:
            return 0;
    }
}

uint32_t PeerAddress::addressLength() const {
    switch (family()) {
        case AF_INET:
            return 4;
        case AF_INET6:
            return 16;
        default:
            return 0;
    }
}

const uint8_t* PeerAddress::addressBytes() const {
    switch (family()) {
        case AF_INET:
            return reinterpret_cast<const uint8_t*>(&m_address.v4.sin_addr);
        case AF_INET6:
            return m_address.v6.sin6_addr.s6_addr;
        default:
            return nullptr;
    }
}

uint16_t PeerAddress::port() const {
    switch (family()) {
        case AF_INET:
            return ntohs(m_address.v4.sin_port);
        case AF_INET6:
            return ntohs(m_address.v6.sin6_port);
        default:
            return 0;
    }
}

bool PeerAddress::setPort(uint16_t port) {
    switch (family()) {
        case AF_INET:
            m_address.v4.sin_port = htons(port);
            return true;
        case AF_INET6:
            m_address.v6.sin6_port = htons(port);
            return true;
        default:
            return false;
    }
}

bool PeerAddress::canConvert(int to) const {
    int from = family();
    if (to != AF_INET && to != AF_INET6) return false;
    if (from == to || (from == AF_INET && to == AF_INET6)) return true;
    // Only a mapped IPv6 address fits back into four bytes. Family none also gets this far and
    // fails, which setFamily() relies on when it is to keep the address.
    return from == AF_INET6 &&
           std::memcmp(m_address.v6.sin6_addr.s6_addr, address_text::kMappedPrefix, 12) == 0;
}

bool PeerAddress::setFamily(int to, bool keepAddress) {
    // Returns before anything is cleared, so bytes and port stay as they are when the family
    // already matches.
    if (to == family()) return true;
    if (to != AF_INET && to != AF_INET6) return false;
    if (keepAddress && !canConvert(to)) return false;
    // The bytes are collected outside the union because the memset below wipes the place they come
    // from. After canConvert() the old family is known: IPv4 when going to IPv6, mapped IPv6 when
    // going to IPv4. For example, 1 2 3 4 becomes ten zero bytes, ff ff, 1 2 3 4, and the way back
    // takes bytes 12 to 15.
    uint8_t address[16] = {};
    if (keepAddress) {
        if (to == AF_INET6) {
            std::memcpy(address, address_text::kMappedPrefix, 12);
            std::memcpy(address + 12, addressBytes(), 4);
        } else {
            std::memcpy(address, m_address.v6.sin6_addr.s6_addr + 12, 4);
        }
    }
    // The port must be read before the memset and set after the new family is in place, since
    // port() and setPort() both pick the field by family. Coming from family none it is 0.
    uint16_t keptPort = port();
    std::memset(&m_address, 0, sizeof m_address);
    m_address.base.sa_family = static_cast<sa_family_t>(to);
    setPort(keptPort);
    std::memcpy(const_cast<uint8_t*>(addressBytes()), address, addressLength());
    return true;
}

// A polynomial hash that wraps modulo 2^32. Family none has length 0, so the loop never touches
// its null bytes. It covers the same fields that equal() compares, so equal addresses hash alike.
uint32_t PeerAddress::hash() const {
    uint32_t h = static_cast<uint32_t>(family());
    h = h * 65587 + port();
    const uint8_t* bytes = addressBytes();
    for (uint32_t i = 0; i < addressLength(); ++i) h = h * 65587 + bytes[i];
    return h;
}

bool PeerAddress::equalTo(const PeerAddress* other) const {
    return equal(this, other);
}

bool PeerAddress::equal(const PeerAddress* left, const PeerAddress* right) {
    // Null and family none count as the same missing address: two missing ones are equal, a
    // missing and a present one are not. An IPv4 address and its mapped IPv6 form differ by
    // family.
    bool leftMissing = !left || left->family() == kFamilyNone;
    bool rightMissing = !right || right->family() == kFamilyNone;
    if (leftMissing || rightMissing) return leftMissing == rightMissing;
    return left->family() == right->family() && left->port() == right->port() &&
           std::memcmp(left->addressBytes(), right->addressBytes(), left->addressLength()) == 0;
}

// The caller provides the room, 7 or 19 bytes, as no size is passed in. For IPv4 with port 8080
// (0x1f90), bytes 5 and 6 become 0x1f and 0x90. The 7 zero bytes written for family none read back
// as IPv4 with zero address, port and origin.
uint32_t PeerAddress::writeWire(uint8_t* output) const {
    uint32_t length = addressLength();
    if (!length) {
        std::memset(output, 0, kWireLength4);
        return kWireLength4;
    }
    output[0] = static_cast<uint8_t>((family() == AF_INET6 ? 0x80 : 0) | (m_origin & 3));
    std::memcpy(output + 1, addressBytes(), length);
    uint16_t value = port();
    output[1 + length] = static_cast<uint8_t>(value >> 8);
    output[2 + length] = static_cast<uint8_t>(value);
    return length + 3;
}

uint32_t PeerAddress::readWire(const uint8_t* bytes, const uint8_t* limit) {
    if (!bytes) return 0;
    // A limit at or before bytes counts as nothing available. The size checks come before the
    // first change, so short input leaves the address as it was.
    uint32_t available = limit ? (limit > bytes ? static_cast<uint32_t>(limit - bytes) : 0) : kWireLength6;
    if (!available) return 0;
    bool v6 = bytes[0] & 0x80;
    uint32_t needed = v6 ? kWireLength6 : kWireLength4;
    if (available < needed) return 0;
    // setFamily() may keep the old bytes when the family is unchanged, so address and port are
    // both overwritten below.
    setFamily(v6 ? AF_INET6 : AF_INET, false);
    uint32_t length = addressLength();
    std::memcpy(const_cast<uint8_t*>(addressBytes()), bytes + 1, length);
    setPort(static_cast<uint16_t>((bytes[1 + length] << 8) | bytes[2 + length]));
    m_origin = bytes[0] & 3;
    return needed;
}

// The address as the C library writes it (dotted decimal; for IPv6 lower-case groups
// without leading zeros, the first longest run of two or more zero groups as "::" and
// the dotted tail of mapped and compatible addresses), then, unless left out, the port.
uint32_t PeerAddress::toText(char* output, uint32_t flags) const {
    const bool withPort = !(flags & kTextWithoutPort);
    const bool v6 = family() == AF_INET6;
    if (family() != AF_INET && !v6) {
        output[0] = 0;
        return 0;
    }
    uint32_t length = 0;
    if (v6 && withPort) output[length++] = '[';
    if (!inet_ntop(family(), addressBytes(), output + length, kTextCapacity - length)) {
        output[0] = 0;
        return 0;
    }
    // inet_ntop ended its text with a NUL; the bracket and the port overwrite that NUL, and the
    // end is marked again below. IPv6 loopback with port 80 gives "[::1]:80", length 8.
    length += uint32_t(std::strlen(output + length));
    if (v6 && withPort) output[length++] = ']';
    if (withPort)
        length += uint32_t(std::snprintf(output + length, kTextCapacity - length, ":%u", unsigned(port())));
    output[length] = 0;
    return length;
}

HandleList* addressListFromSocketAddresses(const sockaddr* const* addresses, uint32_t count) {
    if (!addresses && count) return nullptr;
    HandleList* list = new HandleList(retainCounted, releaseCounted);
    for (uint32_t i = 0; i < count; ++i) {
        PeerAddress* address = new PeerAddress();
        if (addresses[i] && address->setFromSocketAddress(addresses[i])) list->append(address);
        // The list took its own reference on append, so this drops the creator's; an address that
        // was not appended is destroyed here.
        release(address);
    }
    return list;
}

}  // namespace net::p2p
