/*
 * Checks the key that CorePlayer derives from a URL: the host without scheme, user info, port or
 * path, or the superdomain of that host when the second argument is false. An app: or file: URL is
 * its own key, whole. A second table checks which schemes count as web schemes, and the two sets
 * differ: xmlsocket is keyed by host yet is no web scheme.
 */
#include <gtest/gtest.h>

#include "player/core/CorePlayer.h"

namespace {

using coreplayer::CorePlayer;

TEST(OriginKey, WebUrlsAreKeyedByTheirHostAndOldContentBySuperdomain) {
    struct Case {
        const char* url;
        const char* exact;
        const char* superdomain;
    };
    for (auto c : {
             // The superdomain drops the first label, but a two-label name, a numeric address or a
             // host with a percent escape stays whole. A trailing dot is kept and adds no label.
             Case{"http://a.example.test/x.swf", "a.example.test", "example.test"},
             {"https://b.example.test:8443/y", "b.example.test", "example.test"},
             {"HTTP://user:pw@a.example.test/x", "a.example.test", "example.test"},
             {"http://example.test/x", "example.test", "example.test"},
             {"http://a.example.test./x", "a.example.test.", "example.test."},
             {"http://example.test./x", "example.test.", "example.test."},
             {"http://a.b%2e.test/x", "a.b%2e.test", "a.b%2e.test"},
             {"ftp://010.0.0.1/f", "10.0.0.1", "10.0.0.1"},
             {"rtmp://[0::1]:1935/app", "[::1]", "[::1]"},
             {"xmlsocket://a.example.test:5000", "a.example.test", "example.test"},
             {"app:/content/main.swf", "app:/content/main.swf", "app:/content/main.swf"},
             {"file:///tmp/a.swf", "file:///tmp/a.swf", "file:///tmp/a.swf"},
         }) {
        EXPECT_EQ(CorePlayer::getPolicyFileUrl(c.url, true), c.exact) << c.url;
        EXPECT_EQ(CorePlayer::getPolicyFileUrl(c.url, false), c.superdomain) << c.url;
    }
    // Case is ignored, but the whole scheme must match from the first character: rtmpt does not
    // pass as rtmp, nor does a leading space.
    for (auto [url, web] : {std::pair{"Rtmp://h/a", true},
                            {"ftp://h", true},
                            {"rtmpt://h/a", false},
                            {"xmlsocket://h:1", false},
                            {" http://h", false}})
        EXPECT_EQ(CorePlayer::isWebSchemeUrl(url), web) << url;
}

}  // namespace
