/*
 * Fixes how names from scripts become C++ identifiers, using tables of a name and its expected
 * result. Single names go through mangleName, and class names through the stricter mangleTypeName,
 * whose results must also pass isBlockName. joinNames then builds composite names from parts that
 * are already mangled or still raw. The last test covers the version mark that can end a
 * namespace's text.
 */
#include <gtest/gtest.h>

#include "tools/gen/NameMangler.h"

namespace abcgen::decl {
namespace {

TEST(NameMangler, MakesScriptNamesSafeCppNames) {
    struct Case {
        const char* name;
        const char* cpp;
    };
    // Several rules meet here. Characters that C++ does not allow turn into underscores, and a run
    // of underscores shrinks to one, so "a.b:C/get x" gives a_b_C_get_x. An underscore before a
    // capital is dropped, because C++ reserves such names, but _private may keep its own. Keywords
    // and names that system headers define as macros, such as errno, get an underscore at the end.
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
        {"BIG_ENDIAN", "BIG_ENDIAN_"},
        {"LITTLE_ENDIAN", "LITTLE_ENDIAN_"},
        {"errno", "errno_"},
    };
    for (const Case& c : cases) EXPECT_EQ(mangleName(c.name), c.cpp) << c.name;
}

// A class's C++ name is a namespace beside the generated files' own names, and a
// block of one class is named the same way, so each must be a C++ name that
// no generated name hides.
TEST(NameMangler, GameClassNamesBecomeTypeAndBlockNames) {
    struct Case {
        const char* qualifiedName;
        const char* cpp;
    };
    // script3 and invoke12 change but scripts and thunk do not: the names to avoid are those with
    // a number at the end, as generated functions have. The keyword test is made on the whole
    // result, so game.delete needs no extra underscore.
    const Case cases[] = {
        {"res_base", "res_base"},
        {"torpedo_seq_372", "torpedo_seq_372"},
        {"Glimmerhop_fla.cloud_52", "Glimmerhop_fla_cloud_52"},
        {"Torpedo_sweep.wav", "Torpedo_sweep_wav"},
        {"Zureruza.Web", "Zureruza_Web"},
        {"Font01", "Font01"},
        {"levelpic01", "levelpic01"},
        {"record", "record_"},
        {"code", "code_"},
        {"abcBytes", "abcBytes_"},
        {"methodTable", "methodTable_"},
        {"nativeMethods", "nativeMethods_"},
        {"NativeArgs", "NativeArgs_"},
        {"script3", "script3_"},
        {"invoke12", "invoke12_"},
        {"scripts", "scripts"},
        {"thunk", "thunk"},
        {"uint32_t", "uint32_t_"},
        {"Quenvar", "Quenvar_"},
        {"game.delete", "game_delete"},
        {"delete", "delete_"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mangleTypeName(c.qualifiedName), c.cpp) << c.qualifiedName;
        // The mangled form has to pass, not the script's name: delete itself is refused as a block
        // name, delete_ is not.
        EXPECT_TRUE(isBlockName(mangleTypeName(c.qualifiedName))) << c.qualifiedName;
    }
    // Members live in namespaces of their own: only the names generated code uses
    // unqualified there are changed.
    EXPECT_EQ(mangleName("record"), "record");
    EXPECT_EQ(mangleName("uint32_t"), "uint32_t_");
}

TEST(NameMangler, BlockNamesAreTheirOwnMangledForm) {
    struct Case {
        const char* name;
        bool valid;
    };
    // A name is valid when mangling would leave it as it is. a__b would become a_b and _Cap would
    // become Cap, so both are refused, while record_ already has its final form.
    const Case cases[] = {
        {"Tiny", true},    {"res_base", true},  {"Glimmerhop_fla_cloud_52", true},
        {"record_", true}, {"a__b", false},     {"_Cap", false},
        {"9lives", false}, {"delete", false},   {"Glimmerhop_fla.cloud_52", false},
        {"", false},       {"uint32_t", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isBlockName(c.name), c.valid) << c.name;
}

TEST(NameMangler, JoinedNamesNeverHoldADoubleUnderscore) {
    struct Case {
        const char* left;
        const char* right;
        const char* joined;
    };
    // Underscores that meet at the joint become one, so int_ and cinit give int_cinit. When the
    // right part began with an underscore, one is added at the end instead. That keeps AS3 with
    // indexOf apart from AS3 with _indexOf.
    const Case cases[] = {
        {"int_", "cinit", "int_cinit"},
        {"private", "_join", "private_join_"},
        {"AS3", "indexOf", "AS3_indexOf"},
        {"AS3", "_indexOf", "AS3_indexOf_"},
        {"get", "__y", "get_y_"},
        {"Array_statics", "private_join_", "Array_statics_private_join_"},
        {"record_", "instance", "record_instance"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinNames(c.left, c.right), c.joined) << c.left << " " << c.right;
}

TEST(NameMangler, StripsOnlyApiVersionMarks) {
    // Filled by each call: the version of the mark that was removed, or -1 when there was none.
    int version = 0;
    EXPECT_EQ(stripVersionMark("test.gen" + versionMark(660), version), "test.gen");
    EXPECT_EQ(version, 660);
    EXPECT_EQ(stripVersionMark(versionMark(728), version), "");
    EXPECT_EQ(version, 728);
    // 660 is 0x294, and U+E294 is U+E000 plus that number, written as three bytes of UTF-8.
    EXPECT_EQ(versionMark(660), "\xEE\x8A\x94");  // U+E294
    // U+E293 lies below the marks and stays.
    EXPECT_EQ(stripVersionMark("x\xEE\x8A\x93", version), "x\xEE\x8A\x93");
    // The call overwrites the 728 left by the earlier one, so a caller never reads a stale
    // version.
    EXPECT_EQ(version, -1);
    EXPECT_EQ(stripVersionMark("plain", version), "plain");
    EXPECT_EQ(version, -1);
}

}  // namespace
}  // namespace abcgen::decl
