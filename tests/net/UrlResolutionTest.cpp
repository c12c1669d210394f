/*
 * Checks how a URL text is split, resolved against a base and classified by kind, and which host
 * and port are read from it. A URL is parsed on construction, alone or with a pointer to an
 * already parsed base, and then only queried. Two views of host and port are kept apart: one
 * follows the text up to the first colon, even inside user information, and the other names the
 * server that is really reached. Security decisions rely on the second, so the tables list both
 * for the same awkward inputs.
 */
#include "net/url/UrlResolution.h"

#include <gtest/gtest.h>

namespace {

using net::UrlResolution;

// A relative reference replaces what follows the last slash of the base path. An empty one keeps
// the whole base with its query, and "?v=3" exchanges only the query.
TEST(UrlResolution, RelativeReferencesResolveAgainstTheBase) {
    struct Case {
        const char* reference;
        const char* base;
        const char* resolved;
    };
    // Surplus parent steps stop at the root: from /content/, three of them still give /past.png.
    // The encoded "%2E%2E" is an ordinary name and does not climb. A base with a host but no path
    // gains a slash before the reference. A reference with its own scheme ignores the base; its
    // scheme is put in lower case and its dot segments are removed, but the capitals of its host
    // stay.
    for (auto [reference, base, resolved] : {
             Case{"img/a.png?x=1", "app:/content/main.swf", "app:/content/img/a.png?x=1"},
             {"/top.png", "app:/content/main.swf", "app:/top.png"},
             {"../up.png", "app:/content/deep/main.swf", "app:/content/up.png"},
             {"../../../past.png", "app:/content/main.swf", "app:/past.png"},
             {"./same.png", "app-storage:/saves/slot", "app-storage:/saves/same.png"},
             {"", "app:/content/main.swf?v=2", "app:/content/main.swf?v=2"},
             {"?v=3", "app:/content/main.swf?v=2", "app:/content/main.swf?v=3"},
             {"#part", "http://host.example/a/b", "http://host.example/a/b#part"},
             {"//other.example/x", "http://host.example/a/b", "http://other.example/x"},
             {"c", "http://host.example", "http://host.example/c"},
             {"HTTP://Host.example/a/./b/../c", "app:/content/main.swf", "http://Host.example/a/c"},
             {"%2E%2E/kept", "app:/content/main.swf", "app:/content/%2E%2E/kept"},
         }) {
        // The base is parsed into its own variable because the constructor takes its address.
        UrlResolution baseUrl(base);
        EXPECT_EQ(UrlResolution(reference, &baseUrl).url(), resolved) << reference << " on " << base;
    }
}

// The parts come without their delimiters: no "//" before the authority, no "?" or "#" before
// query and fragment. The path keeps its leading slash, and the scheme is returned in lower case.
TEST(UrlResolution, PartsOfAnAbsoluteUrl) {
    UrlResolution url("App-Storage://store/saves/a.dat?slot=1#top");
    EXPECT_EQ(url.scheme(), "app-storage");
    EXPECT_TRUE(url.hasAuthority());
    EXPECT_EQ(url.authority(), "store");
    EXPECT_EQ(url.path(), "/saves/a.dat");
    EXPECT_EQ(url.query(), "slot=1");
    EXPECT_EQ(url.fragment(), "top");
}

// With nothing to resolve against, the text comes back unchanged, and isAbsolute() tells the
// caller that it is not a complete address.
TEST(UrlResolution, RelativeReferenceWithoutBaseStaysRelative) {
    UrlResolution url("img/a.png");
    EXPECT_FALSE(url.isAbsolute());
    EXPECT_EQ(url.url(), "img/a.png");
}

// What kind of location a URL names and which host and port it reaches.
TEST(UrlResolution, KindHostAndPortsOfEachKindOfUrl) {
    using K = UrlResolution::Kind;
    struct Case {
        const char* text;
        K kind;
        const char* host;
        const char* serverHost;
        const char* resourcePath;
        int32_t port, explicitPort;
    };
    for (const Case& c : {
             Case{"app:/a.swf", K::KindApp, "", "", "a.swf", -1, 80},
             {"app://localhost/d/a.swf", K::KindApp, "", "", "d/a.swf", -1, 80},
             {"app://other/a.swf", K::KindApp, "", "", "other/a.swf", -1, 80},
             {"app-storage:/saves/slot.dat", K::KindAppStorage, "", "", "saves/slot.dat", -1, 80},
             {"https://h:8443/x?y", K::KindWeb, "h", "h", "/x?y", 8443, 8443},
             {"https://h/x", K::KindWeb, "h", "h", "/x", 443, -1},
             {"http://h/x", K::KindWeb, "h", "h", "/x", 80, -1},
             {"ftp://h/f", K::KindFtp, "h", "h", "/f", 80, -1},
             {"rtmp://h/app", K::KindStreaming, "h", "", "/app", -1, -1},
             {"rtmp://h:1935/app", K::KindStreaming, "h", "", "/app", 1935, -1},
             {"blob:https%3a//h/x", K::KindWeb, "h", "h", "/x", 443, -1},
             {"http%3a//h", K::KindLocal, "", "", "http%3a//h", 80, 80},
             {"feed:jar:http://h/x", K::KindWeb, "h", "h", "/x", 80, -1},
             {"ad://h/x", K::KindAd, "h", "", "/x", -1, 80},
             // The user name of an authority with user information is its `host`; only
             // `serverHost` and `explicitPort` name the server.
             {"http://u:p@h/", K::KindWeb, "u", "h", "p@h/", 0, -1},
             {"http://u@h:8080/", K::KindWeb, "u@h", "h", "/", 8080, 8080},
             {"http://[::1]:x@127.0.0.1/", K::KindWeb, "[::1]", "127.0.0.1", "x@127.0.0.1/", 0, -1},
             {"http://h/a@b", K::KindWeb, "h", "h", "/a@b", 80, -1},
             {"http://[0:0::1]:81/", K::KindWeb, "[::1]", "[::1]", "/", 81, 81},
             {"http://[::1/x", K::KindWeb, "", "", "[::1/x", 80, -1},
             {"file:///Macintosh%20HD/Users/a.swf", K::KindLocal, "", "", "Macintosh HD:Users:a.swf", 80, 80},
             {"file:///C|/dir/a.swf", K::KindLocal, "", "", "C:dir:a.swf", 80, 80},
             {"file:///a%zz/b", K::KindLocal, "", "", "a", 80, 80},
             {"\\\\a.b\\share\\x.swf", K::KindRemoteShare, "a.b", "", "\\share\\x.swf", 80, 80},
             {"\\\\192.168.0.9\\x.swf", K::KindLocal, "", "", "\\\\192.168.0.9\\x.swf", 80, 80},
             {"\\\\plainhost\\x.swf", K::KindLocal, "", "", "\\\\plainhost\\x.swf", 80, 80},
             {"mailto:a@b", K::KindLocal, "", "", "mailto:a@b", 80, 80},
         }) {
        const UrlResolution url(c.text);
        EXPECT_EQ(url.kind(), c.kind) << c.text;
        EXPECT_EQ(url.host(), c.host) << c.text;
        EXPECT_EQ(url.serverHost(), c.serverHost) << c.text;
        EXPECT_EQ(url.resourcePath(), c.resourcePath) << c.text;
        EXPECT_EQ(url.port(), c.port) << c.text;
        EXPECT_EQ(url.explicitPort(), c.explicitPort) << c.text;
    }
}

// The host and port the security checks go by: the server's, never the user information.
TEST(UrlResolution, SecurityChecksGoByTheServerHostAndPort) {
    struct Case {
        const char* text;
        const char* host;
        int32_t port;
    };
    for (const Case& c : {
             Case{"http://[::1]:x@127.0.0.1/", "127.0.0.1", 80},
             {"http://u:p@h/", "h", 80},
             {"https://u:p@h/", "h", 443},
             {"http://u:25@h:8080/", "h", 8080},
             {"ftp://h/", "h", 21},
             {"rtmp://h:1935/a", "h", 1935},
             {"app:/a.swf", "", -1},
         }) {
        const UrlResolution url(c.text);
        EXPECT_EQ(url.getHost(), c.host) << c.text;
        EXPECT_EQ(url.serverPort(), c.port) << c.text;
    }
}

TEST(UrlResolution, WhichUrlsAreHierarchical) {
    struct Case {
        const char* text;
        bool hierarchical;
    };
    for (const Case& c : {
             Case{"http://h/a", true},
             {"http:///x", true},
             {"file:///a/b", true},
             {"C:\\dir\\a.swf", true},
             {"\\\\10.0.0.1\\a", true},
             {"app:/d/m.swf", false},
             {"app://localhost/d/m.swf", false},
             {"img/a.png", false},
         })
        EXPECT_EQ(UrlResolution(c.text).isHierarchical(), c.hierarchical) << c.text;
}

// A relative reference takes the kind of the URL it resolves against.
TEST(UrlResolution, ResolvedReferenceHasItsBasesKind) {
    // The reference replaces "slot", and like other app-storage paths the result has no leading
    // slash: "saves/other.dat".
    const UrlResolution base("app-storage:/saves/slot");
    const UrlResolution resolved("other.dat", &base);
    EXPECT_EQ(resolved.kind(), UrlResolution::KindAppStorage);
    EXPECT_EQ(resolved.resourcePath(), "saves/other.dat");
    // The same text without a base counts as local, so its kind really came from the base.
    EXPECT_EQ(UrlResolution("other.dat").kind(), UrlResolution::KindLocal);
}

}  // namespace
