#include <gtest/gtest.h>

#include "gen/NameMangler.h"

namespace abcgen::decl {
namespace {

TEST(NameMangler, MakesScriptNamesSafeCppNames) {
    struct Case {
        const char* name;
        const char* cpp;
    };
    const Case cases[] = {
        {"delete", "delete_"},
        {"namespace", "namespace_"},
        {"default", "default_"},
        {"union", "union_"},
        {"int", "int_"},
        {"Vector$double", "Vector_double"},
        {"a.b:C/get x", "a_b_C_get_x"},
        {"__AS3__.vec", "AS3_vec"},
        {"_CTTouchInfo", "CTTouchInfo"},
        {"a__b", "a_b"},
        {"_private", "_private"},
        {"", "empty"},
        {"1.0", "n1_0"},
        {"Object$", "Object_"},
        {"uint", "uint"},
    };
    for (const Case& c : cases) EXPECT_EQ(mangleName(c.name), c.cpp) << c.name;
}

TEST(NameMangler, StripsOnlyApiVersionMarks) {
    int version = 0;
    EXPECT_EQ(stripVersionMark("test.gen" + versionMark(660), version), "test.gen");
    EXPECT_EQ(version, 660);
    EXPECT_EQ(stripVersionMark(versionMark(728), version), "");
    EXPECT_EQ(version, 728);
    EXPECT_EQ(versionMark(660), "\xEE\x8A\x94");  // U+E294
    // U+E293 lies below the marks and stays.
    EXPECT_EQ(stripVersionMark("x\xEE\x8A\x93", version), "x\xEE\x8A\x93");
    EXPECT_EQ(version, -1);
    EXPECT_EQ(stripVersionMark("plain", version), "plain");
    EXPECT_EQ(version, -1);
}

}  // namespace
}  // namespace abcgen::decl
