#pragma once
// A socket address as the peer protocol carries it: the platform's IPv4 or IPv6 socket
// address plus an origin tag (0 to 3, where the address was learnt). Its wire form is a
// flags byte (bit 7 IPv6, bits 0-1 the origin), the address bytes and the big-endian
// port: 7 bytes for IPv4, 19 for IPv6.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "net/p2p/support/HandleList.h"
#include "net/p2p/support/RefCounted.h"

namespace net::p2p {

class PeerAddress : public RefCounted {
public:
    static constexpr int kFamilyNone = AF_UNSPEC;
    static constexpr uint32_t kWireLength4 = 7;
    static constexpr uint32_t kWireLength6 = 19;
    // Room `toText` needs: "[" 45 characters "]:" 5 digits and the NUL.
    static constexpr uint32_t kTextCapacity = 56;
    // `toText` flag: no port, and no brackets round an IPv6 address.
    static constexpr uint32_t kTextWithoutPort = 1;

    PeerAddress();

    int family() const { return m_address.base.sa_family; }
    uint32_t origin() const { return m_origin; }
    void setOrigin(uint32_t origin) { m_origin = origin & 3; }

    // Fails for a null or family-less other; the origin stays this address's own.
    bool copyFrom(const PeerAddress* other);
    // Takes an IPv4 or IPv6 socket address, its length from its family; any other
    // family fails and leaves the address as it was.
    bool setFromSocketAddress(const sockaddr* address);
    // Fails for family none or an output shorter than the family's socket address.
    bool getSocketAddress(sockaddr* output, socklen_t& length) const;
    uint32_t socketAddressLength() const;
    uint32_t addressLength() const;
    const uint8_t* addressBytes() const;

    uint16_t port() const;
    bool setPort(uint16_t port);
    // IPv4 becomes the IPv4-mapped IPv6 address; a mapped IPv6 address its last four
    // bytes. Without `keepAddress` the address bytes become zero. The port stays.
    bool setFamily(int family, bool keepAddress);
    bool canConvert(int family) const;

    // Family, port and address bytes; flow label, scope and origin take no part.
    uint32_t hash() const;
    bool equalTo(const PeerAddress* other) const;
    static bool equal(const PeerAddress* left, const PeerAddress* right);

    // Gives 7 or 19; family none writes 7 zero bytes.
    uint32_t writeWire(uint8_t* output) const;
    // A null limit means 19 bytes are there. Gives 7 or 19, or 0 when fewer bytes are
    // there than the flags byte asks for.
    uint32_t readWire(const uint8_t* bytes, const uint8_t* limit);

    // Writes a NUL-terminated text into kTextCapacity bytes and gives its length, 0 for
    // family none.
    uint32_t toText(char* output, uint32_t flags = 0) const;

private:
    union {
        sockaddr base;
        sockaddr_in v4;
        sockaddr_in6 v6;
    } m_address;
    uint32_t m_origin = 0;
};

// A list (retaining its elements) of the IPv4 and IPv6 addresses among `addresses`;
// null entries and other families are skipped. Null when `addresses` is null and
// `count` is not 0.
HandleList* addressListFromSocketAddresses(const sockaddr* const* addresses, uint32_t count);

}  // namespace net::p2p
