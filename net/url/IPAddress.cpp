/*
 * Turns address literals into sixteen raw bytes with a family tag and back into one fixed text,
 * and applies this to the host part of URLs. Text comes in through parse and system addresses
 * through fromSocketAddress; both clear the object first and set the family once the bytes are
 * whole, and the range tests and toString go by that tag. For URLs, parseHostPort cuts the host
 * out with its brackets still on, parse checks it and toString writes the replacement.
 */
#include "net/url/IPAddress.h"

#include <netinet/in.h>

#include <algorithm>
#include <cctype>

#include "base/text/ByteString.h"
#include "net/sockets/SocketAddress.h"
#include "net/url/UrlText.h"

namespace net {

namespace {

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Four decimal groups of at most 255 separated by '.', nothing after the fourth. Leading
// zeros are read as decimal.
bool parseIPv4(std::string_view text, uint8_t* out) {
    size_t at = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        size_t start = at;
        unsigned value = 0;
        while (at < text.size() && isDecimalDigit(text[at])) {
            value = value * 10 + unsigned(text[at] - '0');
            // Checked after every digit, so a long run of digits is refused before `value` could
            // overflow; "010" passes and reads as 10.
            if (value > 255) return false;
            ++at;
        }
        if (at == start) return false;
        // Groups are written as they are read, so a failure further on leaves `out` partly filled
        // and the caller has to clear it.
        out[group] = uint8_t(value);
    }
    return at == text.size();
}

std::string dotted(const uint8_t* bytes) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i) text += '.';
        text += std::to_string(bytes[i]);
    }
    return text;
}

}  // namespace

void IPAddress::clear() {
    m_bytes.fill(0);
    m_family = NoAddress;
}

// Entries are read left to right: a group of one to four hex digits ending at ':' or the
// end, a "::" (first, or right after a group's ':'), or an IPv4 form that runs to the end.
// Groups and "::" count two bytes, the IPv4 form four; "::" stands for the zero bytes that
// fill the address to sixteen.
bool IPAddress::parseIPv6(std::string_view text) {
    // Bytes before the "::" gather in `head`, those after it in `tail`, because the length of the
    // gap is known only at the end. "fe80::1" gives head fe 80 and tail 00 01, which land at the
    // two ends of the address with twelve zero bytes between them.
    std::array<uint8_t, 16> head{}, tail{};
    size_t headBytes = 0, tailBytes = 0;
    bool seenDoubleColon = false;
    int entries = 0;
    size_t at = 0;
    auto put = [&](uint8_t byte) {
        if (seenDoubleColon)
            tail[tailBytes++] = byte;
        else
            head[headBytes++] = byte;
    };
    // A "::" counts as two bytes even though it stores none, so it has to stand for at least one
    // group. This total is tested before each put, which also keeps the writes inside the two
    // arrays.
    auto counted = [&] { return headBytes + tailBytes + (seenDoubleColon ? 2 : 0); };

    if (text.starts_with("::")) {
        seenDoubleColon = true;
        ++entries;
        at = 2;
    }
    while (at < text.size()) {
        // The "::" is an entry as well: "1:2:3:4:5:6:7::" has eight entries and counts 14 + 2 = 16
        // bytes, just within both limits.
        if (++entries > 8) return false;
        size_t groupEnd = std::min(text.find(':', at), text.size());
        std::string_view group = text.substr(at, groupEnd - at);
        if (group.find('.') != group.npos) {
            // The IPv4 form: never the first entry, and it runs to the end of the text.
            uint8_t quad[4];
            if (entries == 1 || counted() + 4 > 16 || !parseIPv4(text.substr(at), quad)) return false;
            for (uint8_t byte : quad) put(byte);
            break;
        }
        // An empty group is a ':' where digits were due, as in ":1" or ":::". Four hex digits at
        // most keep the value within the two bytes stored below.
        if (group.empty() || group.size() > 4) return false;
        unsigned value = 0;
        for (char c : group) {
            int digit = Zunder::hexDigitValue(c);
            if (digit < 0) return false;
            value = value * 16 + unsigned(digit);
        }
        at = groupEnd;
        if (counted() + 2 > 16) return false;
        put(uint8_t(value >> 8));
        put(uint8_t(value));
        if (at == text.size()) break;
        if (text[at] != ':') return false;
        ++at;
        if (at < text.size() && text[at] == ':') {
            // A second "::" is refused, since the zero bytes could then be shared out between the
            // two gaps in more than one way.
            if (seenDoubleColon || ++entries > 8) return false;
            seenDoubleColon = true;
            if (counted() > 16) return false;
            ++at;
        } else if (at == text.size()) {
            return false;  // a lone ':' at the end introduces nothing
        }
    }
    if (entries == 0) return false;
    // Without a "::" nothing fills a gap, so the groups must make up the full sixteen bytes:
    // "1:2:3" stops here.
    if (!seenDoubleColon && counted() != 16) return false;
    if (counted() > 16) return false;
    m_bytes.fill(0);
    std::copy_n(head.begin(), headBytes, m_bytes.begin());
    std::copy_n(tail.begin(), tailBytes, m_bytes.end() - tailBytes);
    m_family = IPv6;
    return true;
}

bool IPAddress::parse(std::string_view text, Brackets brackets) {
    clear();
    if (text.empty()) return false;
    bool bracketed = text.size() >= 2 && text.front() == '[' && text.back() == ']';
    if (brackets == Brackets::Required ? bracketed : text.find_first_of("[]") == text.npos) {
        if (parseIPv6(bracketed ? text.substr(1, text.size() - 2) : text)) return true;
        clear();
    }
    if (parseIPv4(text, m_bytes.data())) {
        m_family = IPv4;
        return true;
    }
    // parseIPv4 may have written some groups already: "1.2.x" leaves 1 and 2 in the bytes, and
    // operator== compares bytes as well as family.
    clear();
    return false;
}

SocketAddress IPAddress::toSocketAddress(uint16_t port) const {
    SocketAddress target;
    if (m_family == IPv4) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        // Both sides hold network byte order, so the bytes are copied as they are, without
        // swapping.
        std::copy_n(m_bytes.begin(), 4, reinterpret_cast<uint8_t*>(&in.sin_addr));
        target.set(reinterpret_cast<const sockaddr*>(&in), sizeof in);
    } else if (m_family == IPv6) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        std::copy_n(m_bytes.begin(), 16, reinterpret_cast<uint8_t*>(&in6.sin6_addr));
        target.set(reinterpret_cast<const sockaddr*>(&in6), sizeof in6);
    }
    if (target.isValid()) target.setPort(port);
    return target;
}

bool IPAddress::fromSocketAddress(const SocketAddress& address) {
    clear();
    if (!address.isValid()) return false;
    if (address.family() == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address.system());
        // An IPv4-mapped address from an IPv6 socket stays in the IPv6 family here, so it does not
        // compare equal to the plain IPv4 address.
        std::copy_n(reinterpret_cast<const uint8_t*>(&in6->sin6_addr), 16, m_bytes.begin());
        m_family = IPv6;
        return true;
    }
    if (address.family() == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address.system());
        std::copy_n(reinterpret_cast<const uint8_t*>(&in->sin_addr), 4, m_bytes.begin());
        m_family = IPv4;
        return true;
    }
    return false;
}

bool IPAddress::isLoopback() const {
    if (m_family == IPv4) return m_bytes[0] == 127 && m_bytes[1] == 0 && m_bytes[2] == 0 && m_bytes[3] == 1;
    if (m_family != IPv6) return false;
    return std::all_of(m_bytes.begin(), m_bytes.end() - 1, [](uint8_t b) { return b == 0; }) &&
           m_bytes[15] == 1;
}

bool IPAddress::isUnspecified() const {
    if (m_family == NoAddress) return false;
    size_t length = m_family == IPv4 ? 4 : 16;
    return std::all_of(m_bytes.begin(), m_bytes.begin() + length, [](uint8_t b) { return b == 0; });
}

bool IPAddress::isIPv4Compatible() const {
    return m_family == IPv6 &&
           std::all_of(m_bytes.begin(), m_bytes.begin() + 12, [](uint8_t b) { return b == 0; }) &&
           !isLoopback() && !isUnspecified();
}

bool IPAddress::isLinkLocal() const {
    if (m_family == IPv4) return m_bytes[0] == 169 && m_bytes[1] == 254;
    // The mask keeps the top two bits of the second byte, so fe80 to febf match.
    return m_family == IPv6 && m_bytes[0] == 0xFE && (m_bytes[1] & 0xC0) == 0x80;
}

bool IPAddress::isPrivate() const {
    if (isLinkLocal()) return true;
    if (m_family == IPv4)
        return m_bytes[0] == 10 || (m_bytes[0] == 172 && (m_bytes[1] & 0xF0) == 16) ||
               (m_bytes[0] == 192 && m_bytes[1] == 168);
    return m_family == IPv6 && m_bytes[0] == 0xFE && m_bytes[1] >= 0xC0;
}

std::string IPAddress::toString() const {
    if (m_family == IPv4) return dotted(m_bytes.data());
    if (m_family != IPv6) return {};
    auto zeros = [this](size_t count) {
        return std::all_of(m_bytes.begin(), m_bytes.begin() + count, [](uint8_t b) { return b == 0; });
    };
    std::string text = "[";
    if (isUnspecified()) {
        text += "::";
    } else if (isLoopback()) {
        text += "::1";
    } else if (zeros(10) && m_bytes[10] == 0xFF && m_bytes[11] == 0xFF) {
        text += "::ffff:" + dotted(&m_bytes[12]);
    } else if (isIPv4Compatible()) {
        text += "::" + dotted(&m_bytes[12]);
    } else {
        static const char kHex[] = "0123456789abcdef";
        for (int group = 0; group < 8; ++group) {
            if (group) text += ':';
            // Two bytes form one group, high byte first. Zero digits are skipped until one has
            // been written, and the last digit is written regardless, so 0x0db8 gives "db8" and 0
            // gives "0". Runs of zero groups are spelled out here: fe80::1 becomes
            // "[fe80:0:0:0:0:0:0:1]".
            unsigned value = unsigned(m_bytes[2 * group]) << 8 | m_bytes[2 * group + 1];
            bool started = false;
            for (int shift = 12; shift >= 0; shift -= 4) {
                unsigned digit = (value >> shift) & 0xF;
                if (digit || started || shift == 0) {
                    text += kHex[digit];
                    started = true;
                }
            }
        }
    }
    return text + "]";
}

size_t parseHostPort(std::string_view authority, std::string& host, int32_t& port) {
    host.clear();
    port = -1;
    size_t at = 0;
    if (authority.starts_with('[')) {
        // The search for the host's end begins at the ']', so the colons of an IPv6 literal are
        // not taken for the port's. "[::1]:8080/x" gives host "[::1]", port 8080 and offset 10.
        at = authority.find(']');
        if (at == authority.npos) return authority.npos;
    }
    // The explicit length 3 keeps the NUL in the set, so a NUL ends the host too.
    at = std::min(authority.find_first_of(std::string_view("\0/:", 3), at), authority.size());
    host.assign(authority.substr(0, at));
    if (at == authority.size() || authority[at] != ':') return at;
    ++at;
    port = 0;
    // No range check: a port past any real one is kept, held at the largest value.
    while (at < authority.size() && isDecimalDigit(authority[at])) {
        // 214748363 is the largest value that can take one more digit without overflow, reaching
        // at most 2147483639. Once held at INT32_MAX the port stays there while the remaining
        // digits are still consumed.
        port = port > (INT32_MAX - 9) / 10 ? INT32_MAX : port * 10 + (authority[at] - '0');
        ++at;
    }
    return at;
}

bool hasUnbracketedColon(std::string_view text) {
    size_t colon = text.find(':');
    return colon != text.npos && text.substr(0, colon).find('[') == text.npos;
}

bool canonicalizeIpHost(std::string& url) {
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "ftp://", "xmlsocket://"};
    std::string_view text = url;
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    for (std::string_view scheme : kSchemes) {
        if (!startsWithAsciiNoCase(text.substr(start), scheme)) continue;
        std::string_view authority = text.substr(start + scheme.size());
        std::string host;
        int32_t port;
        size_t end = parseHostPort(authority, host, port);
        if (end == authority.npos) return false;
        IPAddress address;
        if (!address.parse(host, IPAddress::Brackets::Required)) return false;
        std::string rewritten(scheme);
        rewritten += address.toString();
        // A port past any real one keeps its text: dropped, the characters after it would
        // join the host and the URL would name another one.
        if (port >= 0 && port <= 65535)
            rewritten += ":" + std::to_string(port);
        else if (port >= 0)
            rewritten += authority.substr(host.size(), end - host.size());
        rewritten += authority.substr(end);
        // `text` and `authority` are views into `url`, so it is replaced only after the last read
        // from them.
        url = std::move(rewritten);
        return true;
    }
    return false;
}

std::string bracketHostUrl(std::string_view host) {
    std::string url = "http://";
    IPAddress address;
    if (!hasUnbracketedColon(host) && (address.parse(host, IPAddress::Brackets::NotAllowed) ||
                                       address.parse(host, IPAddress::Brackets::Required)))
        return url + address.toString();
    return url.append(host);
}

}  // namespace net
