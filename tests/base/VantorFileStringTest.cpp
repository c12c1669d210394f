/*
 * Checks a path string that can be filled and read as UTF-8, UTF-16 or native text. Paths are
 * built, extended, split and copied, then read back, often through another form than the one they
 * were set in. Each test makes its own strings, so no state carries over.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text/VantorFileString.h"

namespace Zunder {
namespace {

TEST(VantorFileString, DefaultPathIsEmptyWithAZeroUtf16Unit) {
    VantorFileString path;
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(path.isUtf8Mode());
    ASSERT_NE(path.utf16(), nullptr);
    EXPECT_EQ(path.utf16()[0], 0);
}

TEST(VantorFileString, AppendComponentAddsOneSeparator) {
    struct Case {
        const char* base;
        const char* expected;
    };
    // An empty base still gets the separator and gives "/b", while "a/" already ends in one and
    // gets no second.
    for (auto [base, expected] : {Case{"a", "a/b"}, {"a/", "a/b"}, {"", "/b"}}) {
        VantorFileString path(base);
        path.appendComponent("b");
        EXPECT_STREQ(path.utf8(), expected) << base;
    }
    VantorFileString path("dir");
    // A zero character is refused. The second '/' is refused because the text already ends in one,
    // so "dir/" stays as it is.
    EXPECT_FALSE(path.appendCharIfMissing(0));
    EXPECT_TRUE(path.appendCharIfMissing('/'));
    EXPECT_FALSE(path.appendCharIfMissing('/'));
    EXPECT_STREQ(path.utf8(), "dir/");
}

TEST(VantorFileString, SplitLastComponent) {
    struct Case {
        const char* path;
        bool split;
        const char* left;
        const char* last;
    };
    // The cut is at the last '/', which neither half keeps. Without a '/' the call returns false
    // and leaves the path alone, yet still copies the whole text to the output.
    for (auto [text, split, left, last] : {Case{"dir/sub/file", true, "dir/sub", "file"},
                                           {"file", false, "file", "file"},
                                           {"/file", true, "", "file"},
                                           {"dir/", true, "dir", ""}}) {
        VantorFileString path(text);
        VantorFileString out;
        EXPECT_EQ(path.splitLastComponent(&out), split) << text;
        EXPECT_STREQ(path.utf8(), left) << text;
        EXPECT_STREQ(out.utf8(), last) << text;
    }
}

TEST(VantorFileString, FormsAreDerivedFromTheAuthoritativeOne) {
    VantorFileString path("caf\xC3\xA9/x");
    const char16_t* units = path.utf16();
    EXPECT_EQ(std::u16string(units), u"caf\u00e9/x");
    VantorFileString fromUnits;
    fromUnits.assignUtf16(u"caf\u00e9/x");
    EXPECT_TRUE(fromUnits.equals(path));

    VantorFileString native;
    native.setNativeMode();
    native.assignInMode("plain/name");
    EXPECT_FALSE(native.isUtf8Mode());
    EXPECT_STREQ(native.utf8(), "plain/name");
    native.appendComponent("more");
    EXPECT_FALSE(native.isUtf8Mode()) << "appending keeps native mode";
    EXPECT_STREQ(native.native(), "plain/name/more");
}

TEST(VantorFileString, CopiesOwnTheirEmptyBuffer) {
    VantorFileString empty;
    VantorFileString copy(empty);
    EXPECT_TRUE(copy.equals(empty));
    copy.appendComponent("x");
    EXPECT_STREQ(copy.utf8(), "/x");
    EXPECT_TRUE(empty.isEmpty());
    VantorFileString assigned;
    assigned = copy;
    // Self-assignment must not release the buffer before reading from it.
    assigned = assigned;
    EXPECT_STREQ(assigned.utf8(), "/x");
}

}  // namespace
}  // namespace Zunder
