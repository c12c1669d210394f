/*
 * Tables of input and expected text pin down functions that resolve, normalize, compare and escape
 * URLs held as plain strings. A loop passes one row at a time to the function under test and
 * streams the input into the failure message, so a failing row can be told from its neighbours.
 * The rows share no state and may be reordered or extended freely. Results come back as return
 * values, except that normalizeDotSegments returns whether it accepted the URL and writes the text
 * through a reference.
 */
#include "net/url/UrlText.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlText, RelativeReferencesResolveAgainstTheirBase) {
    struct Case {
        const char* base;
        const char* relative;
        // True cuts the base after its last slash before joining, so x.swf is replaced. False
        // keeps the whole base as a directory and adds a slash only if it has none at its end:
        // "app:/d/m.swf" gains one, "app:/d/" does not. Either way the base loses its query first.
        bool byDirectory;
        const char* resolved;
    };
    for (auto c : {
             Case{"http://h/a/b/x.swf", "../c.swf", true, "http://h/a/c.swf"},
             {"http://h/a/b/x.swf", "../../../c.swf", true, "http://h/c.swf"},
             {"http://h/a/b/x.swf", "/c.swf", true, "http://h/c.swf"},
             {"http://h/a/b/x.swf", "//k/c.swf", true, "http://k/c.swf"},
             {"http://h/a/b/x.swf", "?q", true, "http://h/a/b/?q"},
             {"http://h/a/b/x.swf", "https://k/", true, "https://k/"},
             {"http://h/a/b/x.swf?v=1", "c.swf", true, "http://h/a/b/c.swf"},
             {"http://h/a/b/x.swf", "./c.swf", true, "http://h/a/b/./c.swf"},  // "./" is not interpreted
             {"http://h", "c.swf", true, "http://h/c.swf"},
             {"app:/d/m.swf", "c.swf", false, "app:/d/m.swf/c.swf"},
             {"app:/d/m.swf?x", "c.swf", false, "app:/d/m.swf/c.swf"},
             {"app:/d/", "c.swf", false, "app:/d/c.swf"},
             {"app:/d/m.swf", "/c.swf", false, "/c.swf"},         // no authority: the root is the start
             {"file:///a/b.swf", "//k/c", true, "file:////k/c"},  // file bases keep their root
             {"http://h/a/b.swf", "\\\\server\\x", true, "http:\\\\server\\x"},
             {"file:///a/b.swf", "\\\\server\\x", true, "\\\\server\\x"},
             {"http://h/a/b.swf", "c:d", true, "c:d"},
             {"http://h/a/b.swf", "d/c:d", true, "http://h/a/d/c:d"},  // a ':' after a '/' is a path
             {"", "c.swf", true, "c.swf"},
         })
        EXPECT_EQ(net::resolveRelativeUrl(c.base, c.relative, c.byDirectory), c.resolved)
            << c.relative << " on " << c.base;
}

TEST(UrlText, DotSegmentsAndTraversal) {
    struct Normalized {
        const char* url;
        const char* normalized;  // nullptr: refused
    };
    for (auto [url, normalized] : {
             Normalized{"http://h/a/../b", "http://h/b"},
             {"http://h/a/%2E%2e/b?x/../y", "http://h/b?x/../y"},
             {"http://h/a/.../b", "http://h/a/.../b"},
             {"http://h/../b", nullptr},
             {"http://h/a/../../b", nullptr},
             {"h/a/../b", nullptr},
         }) {
        // The old content must be replaced, not appended to; an accepted URL would otherwise come
        // out with "stale" in front.
        std::string out = "stale";
        EXPECT_EQ(net::normalizeDotSegments(url, out), normalized != nullptr) << url;
        // After a refusal only the return value is checked, so callers should not count on what
        // the string then holds.
        if (normalized) {
            EXPECT_EQ(out, normalized) << url;
        }
    }
    std::string many = "http://h";
    for (int i = 0; i < 100; ++i) many += "/a";
    std::string out;
    EXPECT_FALSE(net::normalizeDotSegments(many, out));
    // Drops the last "/a". A hundred segments are refused and ninety-nine accepted, which fixes
    // the limit from both sides.
    many.erase(many.size() - 2);
    EXPECT_TRUE(net::normalizeDotSegments(many, out));

    // Only the escapes of '.' and '/' are decoded, in either letter case; %41 stays as it is.
    EXPECT_EQ(net::decodeDotAndSlashEscapes("a%2E%2fb%2F%2e%41"), "a./b/.%41");

    struct Traversal {
        const char* path;
        // Strict reports a ".." segment wherever it stands before the query. Otherwise the depth
        // counts: "a/b/../c" goes 1, 2, 1 and passes, while "a/../c" falls back to 0 and is
        // reported. A "." segment adds no depth, but "..." does.
        bool strict, climbs;
    };
    for (auto c : {
             Traversal{"a/%2e%2e/b", true, true},
             {"a/b/../c", true, true},
             {"a/b?/../c", true, false},
             {"a/..?x", true, true},
             {"a/b/../c", false, false},
             {"../c", false, true},
             {"a/../c", false, true},
             {"a/b/../../c", false, true},
             {"a\\%u002E%C0%aE\\c", false, true},
             {"a%2fb%5C..%2F..", false, true},
             {"a/./../c", false, true},
             {"a/.../../c", false, false},
             {"a/..b/c", true, false},
             {"a/b/c", true, false},
         })
        EXPECT_EQ(net::hasParentTraversal(c.path, c.strict), c.climbs)
            << c.path << (c.strict ? " strict" : "");
}

TEST(UrlText, ComparisonKeysFoldSchemesAndSeparators) {
    struct Case {
        // Query and fragment are dropped and repeated separators collapse, while the host keeps
        // its letter case. Backslashes turn into slashes for file URLs only, and the leading pair
        // of a "\\host" path survives.
        const char* url;
        const char* key;
    };
    for (auto [url, key] : {
             Case{"HTTP://Host//a///B?q#f", "http://Host/a/B"},
             {"http://h/a%2F%2fb%5cc", "http://h/a/b\\c"},
             {"FILE:////server\\share\\x", "file:////server/share/x"},
             {"File:///C:/a", "file:///C:/a"},
             {"C:\\\\dir\\x#f", "C:\\dir\\x"},
             {"\\\\host\\\\x", "\\\\host\\x"},
             {"relative//path", "relative/path"},
         })
        EXPECT_EQ(net::urlComparisonKey(url), key) << url;
}

TEST(UrlText, RequestTextAndReferrers) {
    // The blanks at both ends are trimmed before escaping, so only the inner spaces become %20.
    EXPECT_EQ(net::escapeUrlForRequest(" \t http://h/a b c.swf \r\n"), "http://h/a%20b%20c.swf");
    EXPECT_EQ(net::escapeUrlForRequest(" \t "), "");
    EXPECT_TRUE(net::hasNonAsciiBeforeQuery("http://h/\xC3\xA9"));
    EXPECT_FALSE(net::hasNonAsciiBeforeQuery("http://h/?\xC3\xA9"));

    struct Case {
        const char* request;
        const char* referrer;
        // An https referrer is withheld from a plain http request, where it would travel
        // unencrypted, and a file referrer is withheld as well. Schemes are compared without
        // regard to case.
        bool disclosed;
    };
    for (auto c : {
             Case{"https://a/x", "https://b/y", true},
             {"HTTPS://a/x", "Https://b/y", true},
             {"http://a/x", "https://b/y", false},
             {"http://a/x", "http://b/y", true},
             {"https://a/x", "http://b/y", true},
             {"http://a/x", "app:/m.swf", true},
             {"http://a/x", "app-storage:/m.swf", true},
             {"http://a/x", "file:///m.swf", false},
         })
        EXPECT_EQ(net::mayDiscloseReferrer(c.request, c.referrer), c.disclosed)
            << c.request << " from " << c.referrer;
}

}  // namespace
