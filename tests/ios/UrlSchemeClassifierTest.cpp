/*
 * Checks how a scheme's text is mapped to its kind, first over a table of spellings and then for a
 * null pointer. The text is the bare scheme without its colon, and whatever is not a known scheme
 * in full gets the unknown kind instead of an error.
 */
#include "ios/views/UrlSchemeClassifier.h"

#include <gtest/gtest.h>

namespace ios {
namespace {

TEST(UrlSchemeClassifier, SchemesMatchByWholeLengthIgnoringCase) {
    struct Case {
        const char* scheme;
        uint32_t kind;
    };
    // The first row alone names Case: the list takes its element type from it, so that row must
    // keep the name if the rows are reordered.
    for (auto [scheme, kind] : {Case{"http", kUrlSchemeHttp},
                                {"HTTPS", kUrlSchemeHttps},
                                {"File", kUrlSchemeFile},
                                {"data", kUrlSchemeData},
                                {"JavaScript", kUrlSchemeJavascript},
                                {"about", kUrlSchemeAbout},
                                {"tel", kUrlSchemeTel},
                                {"SMS", kUrlSchemeSms},
                                {"app", kUrlSchemeApp},
                                {"App-Storage", kUrlSchemeAppStorage},
                                // A prefix never matches the longer scheme, nor a longer text a shorter one.
                                {"htt", kUrlSchemeUnknown},
                                {"http:", kUrlSchemeUnknown},
                                {"https ", kUrlSchemeUnknown},
                                {"app-", kUrlSchemeUnknown},
                                {"", kUrlSchemeUnknown},
                                {"ftp", kUrlSchemeUnknown},
                                // Only ASCII letters fold: '_' is not '-' and bytes above 0x7F stay.
                                {"app_storage", kUrlSchemeUnknown},
                                {"h\xC3\xA4tp", kUrlSchemeUnknown}})
        EXPECT_EQ(classifyUrlScheme(scheme), kind) << scheme;
}

// A null pointer is accepted and gets the same answer as the empty text in the table.
TEST(UrlSchemeClassifier, NullIsUnknown) {
    EXPECT_EQ(classifyUrlScheme(nullptr), kUrlSchemeUnknown);
}

}  // namespace
}  // namespace ios
