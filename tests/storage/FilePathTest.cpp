// The path rules of the device's files: strict UTF-8 (overlong forms, surrogates, NULs
// and truncated sequences refused, never decoded into "." or "/"), percent-escapes,
// normal paths, components that keep inside a root, and the real location of a path
// whose links lead out of its root.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/file/FilePath.h"

namespace storage {
namespace {

// C0 AF carries the payload bits 00000 and 101111, together 0x2F: a lenient decoder would turn it
// into a slash after the search for separators had passed it by.
TEST(FilePath, WellFormedUtf8IsTheShortestFormWithoutSurrogatesOrNuls) {
    // The bytes are held as std::string because the last row has a NUL inside it; a C string would
    // end there and test only the letter a.
    struct Case {
        std::string bytes;
        bool wellFormed;
    };
    for (const auto& [bytes, wellFormed] : {
             Case{"plain/text", true},
             {"\xC3\xA9", true},               // U+00E9
             {"\xE2\x82\xAC", true},           // U+20AC
             {"\xF0\x9F\x98\x80", true},       // U+1F600
             {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
             {"\xC0\xAF", false},              // "/" in two bytes
             {"\xC0\xAE", false},              // "." in two bytes
             {"\xC1\xBF", false},              // overlong ASCII
             {"\xE0\x80\xAF", false},          // "/" in three bytes
             {"\xF0\x80\x80\xAF", false},      // "/" in four bytes
             {"\xED\xA0\x80", false},          // a surrogate
             {"\xF4\x90\x80\x80", false},      // above U+10FFFF
             {"\xF5\x80\x80\x80", false},      // no such lead
             {"\xC3", false},                  // truncated
             {"\xE2\x82", false},              // truncated
             {"\x80", false},                  // a lone continuation
             {std::string("a\0b", 3), false},  // a NUL
         })
        EXPECT_EQ(FilePath::isWellFormedUtf8(bytes), wellFormed) << testing::PrintToString(bytes);
}

// A surrogate pair has to be joined before it is encoded: U+1F600 arrives as the two units D83D
// DE00 and leaves as one four-byte sequence, not as two three-byte ones.
TEST(FilePath, Utf16TextBecomesUtf8UnlessASurrogateIsUnpairedOrANulIsThere) {
    EXPECT_EQ(FilePath::utf8Of(u"/a\u00E9"), std::optional<std::string>("/a\xC3\xA9"));
    EXPECT_EQ(FilePath::utf8Of(u"\U0001F600"), std::optional<std::string>("\xF0\x9F\x98\x80"));
    // The z ends its hex escape; a letter from a to f would be read as one more digit of it.
    for (const std::u16string& text : {std::u16string(u"a\xD800"), std::u16string(u"\xDC00z"),
                                       std::u16string(u"\xD800\xD800"), std::u16string(u"a\0b", 3)})
        EXPECT_FALSE(FilePath::utf8Of(text)) << text.size();
}

// The UTF-8 check applies to the decoded bytes, so %C0%AF is refused though each escape is valid
// by itself. Decoded dots stay: /%2e%2E/x gives /../x, so splitting into components has to come
// after decoding.
TEST(FilePath, PercentEscapesDecodeOnlyToWellFormedText) {
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    };
    for (const auto& [text, decoded] : {
             Case{"/a%20b", std::string("/a b")},
             {"/%2e%2E/x", std::string("/../x")},
             {"/%C3%A9", std::string("/\xC3\xA9")},
             {"/%C0%AF", std::nullopt},
             {"/%C0%AE%C0%AE/etc", std::nullopt},
             {"/%E0%80%AF", std::nullopt},
             {"/%ED%A0%80", std::nullopt},
             {"/%00", std::nullopt},
             {"/%", std::nullopt},
             {"/%4", std::nullopt},
             {"/%zz", std::nullopt},
         })
        EXPECT_EQ(FilePath::percentDecoded(text), decoded) << text;
    // The flag decides about the slash: true keeps it as a separator, false escapes it so that a/b
    // can stand as a single component.
    EXPECT_EQ(FilePath::percentEncoded("/d/a b\xC3\xA9", true), "/d/a%20b%C3%A9");
    EXPECT_EQ(FilePath::percentEncoded("a/b", false), "a%2Fb");
}

// A .. at the top has nothing to remove and is dropped, so /../../x ends as /x.
// componentsInsideRoot refuses that kind of path instead.
TEST(FilePath, AbsolutePathsBecomeNormal) {
    struct Case {
        const char* path;
        const char* normal;
    };
    for (const auto& [path, normal] : {Case{"/", "/"},
                                       {"//a//b/", "/a/b"},
                                       {"/a/./b", "/a/b"},
                                       {"/a/../b", "/b"},
                                       {"/../../x", "/x"},
                                       {"/a/b/..", "/a"}})
        EXPECT_EQ(FilePath::normalized(path), normal) << path;
}

// The climb is judged at each step and not by the end result: in /a/../../x the first .. removes
// a, the second finds nothing left, and the path is refused although x follows.
TEST(FilePath, ComponentsUnderARootMayNotClimbAboveIt) {
    using Components = std::vector<std::string>;
    struct Case {
        const char* relative;
        std::optional<Components> components;
    };
    for (const auto& [relative, components] : {
             Case{"/", Components{}},
             {"/a/b.txt", Components{"a", "b.txt"}},
             {"/a/../b", Components{"b"}},
             {"/./a//b/", Components{"a", "b"}},
             {"/..", std::nullopt},
             {"/../x", std::nullopt},
             {"/a/../../x", std::nullopt},
         })
        EXPECT_EQ(FilePath::componentsInsideRoot(relative), components) << relative;
    EXPECT_EQ(FilePath::joined("/root", {"a", "b"}), "/root/a/b");
    EXPECT_EQ(FilePath::joined("/root", {}), "/root");
    EXPECT_EQ(FilePath::relativeTo("/root/a", "/root"), std::optional<std::string>("a"));
    EXPECT_EQ(FilePath::relativeTo("/root", "/root"), std::optional<std::string>(""));
    // A root matches whole components only: /rooted/a starts with the text /root but is not below
    // it.
    EXPECT_EQ(FilePath::relativeTo("/rooted/a", "/root"), std::nullopt);
}

// Builds a fresh tree for each test: a root with a real directory and three links, two of which
// lead to a sibling directory.
class RealLocationTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/file-realpath-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        root = base + "/root";
        std::filesystem::create_directories(root + "/inside");
        std::filesystem::create_directories(base + "/outside");
        std::filesystem::create_symlink(base + "/outside", root + "/escape");
        std::filesystem::create_symlink(root + "/inside", root + "/within");
        // The target is never created, so this link dangles; its location can be judged only from
        // where it points.
        std::filesystem::create_symlink(base + "/outside/new.txt", root + "/nowhere");
    }
    void TearDown() override { std::filesystem::remove_all(base); }
    std::string base, root;
};

TEST_F(RealLocationTest, LinksThatLeaveTheRootAreOutsideIt) {
    struct Case {
        std::string path;
        bool inside;
    };
    for (const auto& [path, inside] : {
             Case{root, true},
             {root + "/inside", true},
             {root + "/inside/missing/deeper.txt", true},
             {root + "/within/file.txt", true},
             {root + "/escape", false},
             {root + "/escape/missing.txt", false},
             {root + "/nowhere", false},
             {base + "/outside", false},
         })
        EXPECT_EQ(FilePath::realLocationInside(path, root), inside) << path;
    EXPECT_FALSE(FilePath::realLocationInside(root + "/inside", base + "/no-such-root"));
}

}  // namespace
}  // namespace storage
