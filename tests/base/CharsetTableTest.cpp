/*
 * Checks the lookup between charset names and code page numbers in both directions. Several names
 * may lead to one code page, but a code page reports a single name, so going from name to number
 * and back can change the spelling. Failure is -1 for a name lookup and null for a number lookup.
 */
#include "base/text/CharsetTable.h"

#include <gtest/gtest.h>

namespace Zunder {
namespace {

// Gives each test a table of its own, created before the body runs and deleted after it.
class CharsetTableTest : public ::testing::Test {
protected:
    void SetUp() override { createCharsetTable(&table); }
    void TearDown() override { deleteCharsetTable(table); }
    CharsetTable* table = nullptr;
};

TEST_F(CharsetTableTest, NamesResolveCaseInsensitively) {
    struct Case {
        const char* name;
        int codePage;
    };
    // The whole name has to match apart from letter case: "utf8" without its hyphen and "utf-8 "
    // with a trailing space are both unknown. Spellings with other punctuation, such as
    // "Shift_JIS" and "SHIFT-JIS", are accepted as names in their own right.
    for (const Case c : {Case{"utf-8", 65001},
                         {"UTF-8", 65001},
                         {"Shift_JIS", 932},
                         {"shift_jis", 932},
                         {"SHIFT-JIS", 932},
                         {"iso-8859-1", 28591},
                         {"Latin1", 28591},
                         {"us-ascii", 20127},
                         {"ISO_646.irv:1991", 20127},
                         {"windows-1252", 1252},
                         {"x-ansi", 1252},
                         {"utf-16", 1200},
                         {"unicodeFFFE", 1201},
                         {"macintosh", 10000},
                         {"gbk", 936},
                         {"pc-multilingual-850+euro", 858},
                         {"ebcdic-latin9--euro", 20924},
                         {"x-mac-turkish", 10081},
                         {"x-iscii-te", 57005},
                         {"ibm037", 37},
                         {"big5-hkscs", 950},
                         {"utf8", -1},
                         {"", -1},
                         {"utf-8 ", -1},
                         {nullptr, -1}}) {
        EXPECT_EQ(charsetToCodePage(table, c.name), c.codePage) << (c.name ? c.name : "null");
    }
    EXPECT_EQ(charsetToCodePage(nullptr, "utf-8"), -1);
}

TEST_F(CharsetTableTest, CodePagesGiveTheirReportedName) {
    struct Case {
        int codePage;
        const char* name;
    };
    // The reported name is in lower case and need not be the common one: "utf-8" resolves to
    // 65001, but 65001 reports "unicode-1-1-utf-8".
    for (const Case c : {Case{65001, "unicode-1-1-utf-8"},
                         {10000, "macintosh"},
                         {20127, "ascii"},
                         {932, "csshiftjis"},
                         {1200, "utf-16le"},
                         {1201, "unicodefffe"},
                         {28591, "csisolatin1"},
                         {936, "windows-936"},
                         {1252, "windows-1252"},
                         {950, "x-x-big5"},
                         {51932, "cseucpkdfmtjapanese"},
                         {10081, "x-mac-turkish"}}) {
        EXPECT_STREQ(codePageToCharset(table, c.codePage), c.name) << c.codePage;
        // The reported name must itself resolve to the code page it came from.
        EXPECT_EQ(charsetToCodePage(table, c.name), c.codePage) << c.name;
    }
    EXPECT_EQ(codePageToCharset(table, 12345), nullptr);
    EXPECT_EQ(codePageToCharset(nullptr, 65001), nullptr);
}

}  // namespace
}  // namespace Zunder
