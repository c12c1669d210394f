/*
 * Checks the parsing, classification and canonical text of IP literals, and the functions that
 * find or rewrite a host inside a URL. Literals go through canonical(), which folds a failed parse
 * into "-", so that one table covers good and bad input in both bracket modes. The classification
 * test parses first and then asks the predicates. The URL tests pass in strings and compare what
 * comes back, including that a refused URL is left as it was.
 */
#include "net/url/IPAddress.h"

#include <gtest/gtest.h>

namespace {

using net::IPAddress;
using Brackets = IPAddress::Brackets;

// The canonical text of a literal, or "-" when it does not parse.
std::string canonical(std::string_view text, Brackets brackets) {
    IPAddress address;
    bool parsed = address.parse(text, brackets);
    // The result and the family must agree: a literal that fails to parse leaves a fresh address
    // at NoAddress.
    EXPECT_EQ(parsed, address.family() != IPAddress::NoAddress) << text;
    return parsed ? address.toString() : "-";
}

TEST(IPAddress, LiteralsParseToOneCanonicalText) {
    struct Case {
        const char* text;
        const char* withoutBrackets;
        const char* withBrackets;
    };
    for (auto [text, without, with] : {
             Case{"1.2.3.4", "1.2.3.4", "1.2.3.4"},
             {"001.002.003.010", "1.2.3.10", "1.2.3.10"},
             {"1.2.3", "-", "-"},
             {"1.2.3.4.5", "-", "-"},
             {"256.1.1.1", "-", "-"},
             {"1..2.3", "-", "-"},
             {"[1.2.3.4]", "-", "-"},
             {"::1", "[::1]", "-"},
             {"[::1]", "-", "[::1]"},
             {"::", "[::]", "-"},
             {"[0:0:0:0:0:0:0:1]", "-", "[::1]"},
             {"::ffff:1.2.3.4", "[::ffff:1.2.3.4]", "-"},
             {"::1.2.3.4", "[::1.2.3.4]", "-"},
             {"2001:db8::1", "[2001:db8:0:0:0:0:0:1]", "-"},
             {"2001:DB8:0:0:8:800:200C:417A", "[2001:db8:0:0:8:800:200c:417a]", "-"},
             {"fe80::", "[fe80:0:0:0:0:0:0:0]", "-"},
             {"1:2:3:4:5:6:7::", "[1:2:3:4:5:6:7:0]", "-"},
             {"::2:3:4:5:6:7:8", "[0:2:3:4:5:6:7:8]", "-"},
             {"1:2:3:4:5:6:1.2.3.4", "[1:2:3:4:5:6:102:304]", "-"},
             {"1:2:3:4:5:6:7:8::", "-", "-"},      // a ninth entry
             {"1::2::3", "-", "-"},                // two "::"
             {"1:2:3:4:5:6:7", "-", "-"},          // short without "::"
             {"1:2:3:4:5:6:7:8:9", "-", "-"},      // long
             {"12345::1", "-", "-"},               // a fifth digit
             {"1:2:3:4:5:6:7:8:", "-", "-"},       // a lone ':' at the end
             {":1:2:3:4:5:6:7", "-", "-"},         // a lone ':' at the start
             {"1.2.3.4::", "-", "-"},              // the IPv4 form first
             {"::1.2.3.4:5", "-", "-"},            // something after the IPv4 form
             {"1:2:3:4:5:6:7:1.2.3.4", "-", "-"},  // past sixteen bytes
             {"g::1", "-", "-"},
             {"[::1", "-", "-"},
             {"", "-", "-"},
         }) {
        EXPECT_EQ(canonical(text, Brackets::NotAllowed), without) << text;
        EXPECT_EQ(canonical(text, Brackets::Required), with) << text;
    }
}

TEST(IPAddress, ClassifiesLoopbackPrivateAndLinkLocalAddresses) {
    struct Case {
        const char* text;
        bool loopback, unspecified, compatible, linkLocal, isPrivate;
    };
    for (auto c : {
             Case{"127.0.0.1", true, false, false, false, false},
             {"127.0.0.2", false, false, false, false, false},
             {"0.0.0.0", false, true, false, false, false},
             {"10.200.1.1", false, false, false, false, true},
             {"172.16.0.0", false, false, false, false, true},
             {"172.31.255.255", false, false, false, false, true},
             {"172.32.0.0", false, false, false, false, false},
             {"192.168.0.9", false, false, false, false, true},
             {"192.169.0.9", false, false, false, false, false},
             {"169.254.3.4", false, false, false, true, true},
             {"::1", true, false, false, false, false},
             {"::", false, true, false, false, false},
             {"::1.2.3.4", false, false, true, false, false},
             {"fe80::1", false, false, false, true, true},
             {"febf::1", false, false, false, true, true},
             {"fec0::1", false, false, false, false, true},
             {"fe7f::1", false, false, false, false, false},
             {"2001:db8::1", false, false, false, false, false},
         }) {
        IPAddress address;
        ASSERT_TRUE(address.parse(c.text, Brackets::NotAllowed)) << c.text;
        EXPECT_EQ(address.isLoopback(), c.loopback) << c.text;
        EXPECT_EQ(address.isUnspecified(), c.unspecified) << c.text;
        EXPECT_EQ(address.isIPv4Compatible(), c.compatible) << c.text;
        EXPECT_EQ(address.isLinkLocal(), c.linkLocal) << c.text;
        EXPECT_EQ(address.isPrivate(), c.isPrivate) << c.text;
    }
    // An address that was never parsed belongs to none of these classes and has empty text.
    IPAddress none;
    EXPECT_FALSE(none.isLoopback() || none.isUnspecified() || none.isPrivate());
    EXPECT_EQ(none.toString(), "");
}

TEST(IPAddress, HostAndPortAreReadFromTheStartOfAnAuthority) {
    struct Case {
        const char* authority;
        const char* host;
        int32_t port;
        const char* rest;  // nullptr: no position
    };
    for (auto c : {
             // A port of -1 means there was no colon, and 0 that a colon had no digits after it.
             // For "u:p@h/x" the host is therefore "u", the port 0, and the rest begins at "p". A
             // number too large for the type is held at INT32_MAX instead of wrapping.
             Case{"h:8080/x", "h", 8080, "/x"},
             {"h:/x", "h", 0, "/x"},
             {"h/x", "h", -1, "/x"},
             {"h?q#f/x", "h?q#f", -1, "/x"},
             {"h", "h", -1, ""},
             {"[::1]:443/a", "[::1]", 443, "/a"},
             {"[::1]/a", "[::1]", -1, "/a"},
             {"[::1/x", "", -1, nullptr},
             {"u:p@h/x", "u", 0, "p@h/x"},
             {"h:99999999999/x", "h", INT32_MAX, "/x"},
         }) {
        // Stale values, so that a row passes only when the call overwrites both.
        std::string host = "stale";
        int32_t port = 7;
        size_t end = net::parseHostPort(c.authority, host, port);
        if (!c.rest) {
            EXPECT_EQ(end, std::string_view::npos) << c.authority;
            continue;
        }
        ASSERT_NE(end, std::string_view::npos) << c.authority;
        EXPECT_EQ(host, c.host) << c.authority;
        EXPECT_EQ(port, c.port) << c.authority;
        // The result is an offset into the authority; for "h" it is 1, the length, and the rest is
        // empty.
        EXPECT_EQ(std::string_view(c.authority).substr(end), c.rest) << c.authority;
    }
}

TEST(IPAddress, UrlsWithAnIpHostAreRewrittenInCanonicalForm) {
    struct Case {
        const char* url;
        const char* rewritten;  // nullptr: left as it is
    };
    for (auto c : {
             // A rewrite drops leading spaces, lowers the scheme and normalises the port digits
             // (0080 becomes 80), but keeps an out-of-range port such as 99999 and the text after
             // it. Names, malformed brackets and the rtmp scheme are left alone.
             Case{"http://[0:0:0:0:0:0:0:1]:80/a", "http://[::1]:80/a"},
             {"  HTTPS://010.0.0.1/a", "https://10.0.0.1/a"},
             {"ftp://[2001:db8::1]/f", "ftp://[2001:db8:0:0:0:0:0:1]/f"},
             {"xmlsocket://127.0.0.1:99999/x", "xmlsocket://127.0.0.1:99999/x"},
             {"http://[0::1]:99999evil.test/x", "http://[::1]:99999evil.test/x"},  // the host stays the host
             {"http://127.0.0.1:0080/x", "http://127.0.0.1:80/x"},
             {"http://localhost/a", nullptr},
             {"http://[::1/a", nullptr},
             {"http://::1/a", nullptr},  // an IPv6 host needs its brackets
             {"rtmp://127.0.0.1/a", nullptr},
         }) {
        std::string url = c.url;
        EXPECT_EQ(net::canonicalizeIpHost(url), c.rewritten != nullptr) << c.url;
        EXPECT_EQ(url, c.rewritten ? c.rewritten : c.url);
    }
    // A literal is made canonical on the way into the URL; "::1" without brackets and plain names
    // are copied unchanged.
    EXPECT_EQ(net::bracketHostUrl("10.0.0.01"), "http://10.0.0.1");
    EXPECT_EQ(net::bracketHostUrl("[::0:1]"), "http://[::1]");
    EXPECT_EQ(net::bracketHostUrl("::1"), "http://::1");
    EXPECT_EQ(net::bracketHostUrl("example.test"), "http://example.test");
    EXPECT_TRUE(net::hasUnbracketedColon("a:b"));
    EXPECT_FALSE(net::hasUnbracketedColon("[a:b]"));
    EXPECT_FALSE(net::hasUnbracketedColon("ab"));
}

}  // namespace
