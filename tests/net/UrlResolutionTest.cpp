#include "net/url/UrlResolution.h"

#include <gtest/gtest.h>

namespace {

using net::UrlResolution;

TEST(UrlResolution, RelativeReferencesResolveAgainstTheBase) {
    struct Case {
        const char* reference;
        const char* base;
        const char* resolved;
    };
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
        UrlResolution baseUrl(base);
        EXPECT_EQ(UrlResolution(reference, &baseUrl).url(), resolved) << reference << " on " << base;
    }
}

TEST(UrlResolution, PartsOfAnAbsoluteUrl) {
    UrlResolution url("App-Storage://store/saves/a.dat?slot=1#top");
    EXPECT_EQ(url.scheme(), "app-storage");
    EXPECT_TRUE(url.hasAuthority());
    EXPECT_EQ(url.authority(), "store");
    EXPECT_EQ(url.path(), "/saves/a.dat");
    EXPECT_EQ(url.query(), "slot=1");
    EXPECT_EQ(url.fragment(), "top");
}

TEST(UrlResolution, RelativeReferenceWithoutBaseStaysRelative) {
    UrlResolution url("img/a.png");
    EXPECT_FALSE(url.isAbsolute());
    EXPECT_EQ(url.url(), "img/a.png");
}

}  // namespace
