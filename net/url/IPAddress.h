#pragma once
// An IPv4 or IPv6 address written as a literal in a URL, a policy file or a socket target.
// The bytes are in network order; an IPv4 address fills the first four. Parsing is strict
// (four decimal groups of at most 255; IPv6 groups of one to four hex digits, one "::" at
// most, an embedded IPv4 form only at the end) and a failed parse leaves the cleared value,
// so a value is either a whole address or none. The canonical text of an IPv6 address is
// bracketed and compresses only the unspecified, loopback, mapped and compatible forms, so
// two spellings of one address give one text: the security checks compare hosts by it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

class SocketAddress;

class IPAddress {
public:
    enum Family : uint32_t { IPv4 = 1, IPv6 = 2, NoAddress = 3 };
    // Whether an IPv6 literal must be written in brackets (and then must be) or may not be.
    enum class Brackets { NotAllowed = 0, Required = 1 };

    void clear();
    bool parse(std::string_view text, Brackets brackets);
    // The address of an IPv4 or IPv6 socket address; false (cleared) for any other.
    bool fromSocketAddress(const SocketAddress& address);
    // The socket address of this address and `port`; invalid for no address.
    SocketAddress toSocketAddress(uint16_t port) const;

    Family family() const { return m_family; }
    const std::array<uint8_t, 16>& bytes() const { return m_bytes; }

    bool operator==(const IPAddress& other) const = default;
    // 127.0.0.1 and ::1 exactly, not the whole of 127.0.0.0/8.
    bool isLoopback() const;
    bool isUnspecified() const;
    bool isIPv4Compatible() const;
    bool isLinkLocal() const;
    // Link-local, 10/8, 172.16/12, 192.168/16, or the IPv6 site-local fec0::/10.
    bool isPrivate() const;

    // Dotted decimal, or the bracketed IPv6 form; empty for no address.
    std::string toString() const;

private:
    bool parseIPv6(std::string_view text);

    std::array<uint8_t, 16> m_bytes{};
    Family m_family = NoAddress;
};

// Reads a host and an optional ":port" from the start of an authority. `host` keeps an IPv6
// literal's brackets; `port` is -1 when none is written and 0 for a ':' without digits.
// Returns the offset after them, or npos for a '[' that is never closed. A host ends at the
// first '/' or ':' (a '?' or '#' does not end it).
size_t parseHostPort(std::string_view authority, std::string& host, int32_t& port);

// Whether `text` has a ':' with no '[' anywhere before it.
bool hasUnbracketedColon(std::string_view text);

// Rewrites an "http://", "https://", "ftp://" or "xmlsocket://" URL whose host is an IP literal
// with the literal's canonical text; false (and `url` unchanged) for any other URL.
bool canonicalizeIpHost(std::string& url);

// "http://" and `host`, in canonical form when it is an IP literal.
std::string bracketHostUrl(std::string_view host);

}  // namespace net
