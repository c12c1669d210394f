/*
 * Pins the exact bytes that AbcBytes appends for integers, doubles and counted strings. The tables
 * pair a value with its encoding, and the helpers u32 and s32 encode into a fresh buffer, so one
 * case can't lean on another's output. The bounded u30 form is also checked for what a refused
 * value leaves behind.
 */
#include "tools/abc/AbcBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using abcgen::AbcBytes;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes u32(uint32_t value) {
    AbcBytes out;
    out.appendU32(value);
    return out.bytes();
}

Bytes s32(int32_t value) {
    AbcBytes out;
    out.appendS32(value);
    return out.bytes();
}

}  // namespace

TEST(AbcBytes, UnsignedEncodingsAtGroupBoundaries) {
    struct Case {
        uint32_t value;
        Bytes bytes;
    };
    // Each byte carries seven bits, lowest group first, and its high bit says that another byte
    // follows. So 0x7F fits one byte, while 0x80 becomes 0x80 (low bits zero, more to come) and
    // 0x01.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {0x7F, {0x7F}},
        {0x80, {0x80, 0x01}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x80, 0x80, 0x01}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x80, 0x80, 0x80, 0x01}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x80, 0x80, 0x80, 0x80, 0x01}},
        {0x3FFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
        {0x40000000, {0x80, 0x80, 0x80, 0x80, 0x04}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(u32(c.value), c.bytes) << std::hex << c.value;
        EXPECT_EQ(AbcBytes::encodedLength(c.value), c.bytes.size()) << std::hex << c.value;
    }
}

TEST(AbcBytes, SignedValuesAreTheir32BitPattern) {
    struct Case {
        int32_t value;
        Bytes bytes;
    };
    // Negative values are not shortened: -64 is 0xFFFFFFC0 and takes five bytes. 64 stays the
    // single byte 0x40, with no extra byte to mark it as positive.
    const Case cases[] = {
        {0, {0x00}},
        {63, {0x3F}},
        {64, {0x40}},
        {-1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {-64, {0xC0, 0xFF, 0xFF, 0xFF, 0x0F}},
        {std::numeric_limits<int32_t>::max(), {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
        {std::numeric_limits<int32_t>::min(), {0x80, 0x80, 0x80, 0x80, 0x08}},
    };
    for (const Case& c : cases) EXPECT_EQ(s32(c.value), c.bytes) << c.value;
}

TEST(AbcBytes, U30RefusesValuesFromTwoToTheThirty) {
    AbcBytes out;
    out.appendU30(0x3FFFFFFF);
    EXPECT_EQ(out.bytes(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x03}));
    EXPECT_THROW(out.appendU30(0x40000000), std::invalid_argument);
    // The refused value must leave nothing behind, so the size is still that of the first.
    EXPECT_EQ(out.size(), 5u);
}

TEST(AbcBytes, DoublesAreLittleEndianIeee) {
    struct Case {
        double value;
        Bytes bytes;
    };
    const Case cases[] = {
        {1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {-2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}},
        {-0.0, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {-INFINITY, {0, 0, 0, 0, 0, 0, 0xF0, 0xFF}},
        {std::numeric_limits<double>::max(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0x7F}},
    };
    for (const Case& c : cases) {
        AbcBytes out;
        out.appendD64(c.value);
        EXPECT_EQ(out.bytes(), c.bytes) << c.value;
    }
}

TEST(AbcBytes, CountedBytesKeepUtf8AsItIs) {
    AbcBytes out;
    out.appendCountedBytes("\xC3\xA9t\xC3\xA9");
    // The prefix counts bytes, not characters: 2 + 1 + 2 = 5.
    EXPECT_EQ(out.bytes(), (Bytes{0x05, 0xC3, 0xA9, 't', 0xC3, 0xA9}));
}
