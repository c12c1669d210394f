#include "base/text/UnicodeCase.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text/TextEncoding.h"

namespace Zunder {
namespace {

TEST(UnicodeCase, MapsByTableRangesPairsAndExceptions) {
    struct Case {
        char16_t unit, upper, lower;
    };
    const Case cases[] = {
        {u'a', u'A', u'a'},       {u'Z', u'Z', u'z'},       {0xE9, 0xC9, 0xE9},
        {0xC9, 0xC9, 0xE9},       {0xF7, 0xF7, 0xF7},       {0xD7, 0xD7, 0xD7},
        {0xB5, 0xB5, 0xB5},       {0xDF, 0xDF, 0xDF},       {0xFF, 0x178, 0xFF},
        {0x178, 0x178, 0xFF},     {0x3C2, 0x3A2, 0x3C2},    {0x3B1, 0x391, 0x3B1},
        {0x391, 0x391, 0x3B1},    {0x101, 0x100, 0x101},    {0x100, 0x100, 0x101},
        {0x13A, 0x139, 0x13A},    {0x221, 0x221, 0x221},    {0x131, 0x49, 0x131},
        {0x17F, 0x53, 0x17F},     {0x1FF3, 0x1FFC, 0x1FF3}, {0x130, 0x130, 0x69},
        {0x2126, 0x2126, 0x3C9},  {0x212B, 0x212B, 0xE5},   {0x450, 0x400, 0x450},
        {0x400, 0x400, 0x450},    {0xFF41, 0xFF21, 0xFF41}, {0x24D0, 0x24B6, 0x24D0},
        {0x1F00, 0x1F08, 0x1F00}, {0x10A0, 0x10A0, 0x10D0}, {0x10D0, 0x10D0, 0x10D0},
        {0x4E00, 0x4E00, 0x4E00}, {0xD800, 0xD800, 0xD800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int(unicharToUpper(c.unit)), int(c.upper)) << std::hex << int(c.unit);
        EXPECT_EQ(int(unicharToLower(c.unit)), int(c.lower)) << std::hex << int(c.unit);
    }
}

// The units on which a locale's case tables and the engine's own mapping part ways: the
// UTF-16 helpers give what the script string gives, on every machine.
TEST(UnicodeCase, TheUtf16HelpersMapTheUnitsALocaleWouldMapOtherwise) {
    struct Case {
        char16_t unit, upper, lower;
    };
    const Case cases[] = {
        {0x00B5, 0x00B5, 0x00B5},  // micro sign: no upper case of a single unit
        {0x0130, 0x0130, 0x0069},  // capital I with dot: lower case i
        {0x0131, 0x0049, 0x0131},  // dotless i: upper case I
        {0x017F, 0x0053, 0x017F},  // long s: upper case S
        {0x1E9E, 0x1E9E, 0x00DF},  // capital sharp s: lower case sharp s
        {0x00DF, 0x00DF, 0x00DF},  // sharp s: no upper case of a single unit
        {0xD800, 0xD800, 0xD800},  // surrogates map to themselves
        {0xDBFF, 0xDBFF, 0xDBFF}, {0xDC00, 0xDC00, 0xDC00}, {0xDFFF, 0xDFFF, 0xDFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int(unicharToUpper(c.unit)), int(c.upper)) << std::hex << int(c.unit);
        EXPECT_EQ(int(unicharToLower(c.unit)), int(c.lower)) << std::hex << int(c.unit);
        char16_t upper[] = {u'a', c.unit, 0};
        char16_t lower[] = {u'A', c.unit, 0};
        utf16ToUpperInPlace(upper);
        utf16ToLowerInPlace(lower);
        EXPECT_EQ(std::u16string(upper), (std::u16string{u'A', c.upper})) << std::hex << int(c.unit);
        EXPECT_EQ(std::u16string(lower), (std::u16string{u'a', c.lower})) << std::hex << int(c.unit);
        const char16_t unit[] = {c.unit, 0};
        const char16_t lowerUnit[] = {c.lower, 0};
        EXPECT_EQ(utf16CompareNoCaseN(unit, lowerUnit, 1), 0) << std::hex << int(c.unit);
    }
}

}  // namespace
}  // namespace Zunder
