// Filter lists as place records carry them: every filter kind read from its record, an
// unknown id read as a record of its own, cut records, and the list's copy and comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "render/soft/filters/FilterList.h"
#include "tests/player/MovieTestPlayer.h"

using namespace movietest;
using namespace render;

namespace {

// Scales to 16.16 fixed point, so 0.5 becomes 0x8000. The cast goes through int32_t so that a
// negative value keeps its two's complement bits; the magnitude must stay below 32768.
Bytes fixed(double value) {
    return u32(static_cast<uint32_t>(static_cast<int32_t>(value * 65536)));
}

// Writes the float's own bit pattern with no scaling, so 1.0f goes out as 0x3F800000. The memcpy
// reads the bits without breaking the aliasing rules.
Bytes single(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return u32(bits);
}

// Reads a filter list from the bytes; `overrun` tells whether the reader ran out.
void readList(FilterList& list, Bytes bytes, bool& overrun) {
    // The parser works on the by-value parameter, which lives until this function returns. The
    // flag is taken out before the detach.
    SParser parser;
    parser.attach(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    list.readFromSwf(parser);
    overrun = parser.overrun;
    parser.detach();
}

// The cast is unchecked, so pass only filters of the shadow family; the cases below use it for
// drop shadow, glow and bevel.
const ShadowFamilyRecord& shadow(const BitmapFilter& filter) {
    return static_cast<const DropShadowFilter&>(filter).record;
}

}  // namespace

TEST(FilterList, EveryKindIsReadFromItsRecord) {
    Bytes rgba = bytes({0x10, 0x20, 0x30, 0x80});  // ARGB 0x80102030
    // One colour more than the sixteen a gradient keeps. Colour i has red i and ratio i * 10, so
    // any slot read from the wrong offset shows up in its value.
    Bytes seventeenColors;
    for (int i = 0; i < 17; ++i) seventeenColors = concat({seventeenColors, bytes({i, 0, 0, 255})});
    Bytes seventeenRatios;
    for (int i = 0; i < 17; ++i) seventeenRatios.push_back(static_cast<uint8_t>(i * 10));
    Bytes matrix;
    for (int i = 0; i < 20; ++i) matrix = concat({matrix, single(i * 0.5f)});
    struct Case {
        const char* name;
        Bytes record;
        int32_t type;
        std::function<void(const BitmapFilter&)> check;
    };
    // Each record starts with its id byte, followed by the fields in the order they are read. The
    // check casts to the concrete class, so it has to agree with the type named in the same case.
    const Case cases[] = {
        {"blur", concat({bytes({1}), fixed(5), fixed(300), bytes({3 << 3})}), BitmapFilter::kBlur,
         [](const BitmapFilter& f) {
             const auto& blur = static_cast<const BlurFilter&>(f);
             EXPECT_EQ(blur.blurX, 5.0);
             EXPECT_EQ(blur.blurY, 255.0);  // limited above
             EXPECT_EQ(blur.quality, 3);
         }},
        {"drop shadow",
         concat({bytes({0}), rgba, fixed(2), fixed(3), fixed(0.5), fixed(4), u16(0x0200), bytes({0xA2})}),
         BitmapFilter::kDropShadow,
         [](const BitmapFilter& f) {
             // The last byte 0xA2 is 1010 0010: inner is the top bit, knockout the next one
             // (clear), compositeSource the third, and the low bits give quality 2. The strength
             // stays the raw 16-bit number.
             const ShadowFamilyRecord& r = shadow(f);
             EXPECT_EQ(r.color, 0x80102030u);
             EXPECT_EQ(r.blurY, 3.0);
             EXPECT_EQ(r.angle, 0.5);
             EXPECT_EQ(r.distance, 4.0);
             EXPECT_EQ(r.strength, 0x200);
             EXPECT_EQ(r.inner, 1);
             EXPECT_EQ(r.knockout, 0);
             EXPECT_EQ(r.compositeSource, 1);
             EXPECT_EQ(r.quality, 2);
         }},
        {"glow", concat({bytes({2}), rgba, fixed(6), fixed(6), u16(0x0180), bytes({0x41})}),
         BitmapFilter::kGlow,
         [](const BitmapFilter& f) {
             // 0x41 is 0100 0001, so knockout is set, compositeSource is clear and the quality is
             // 1. A glow record has no angle or distance, which leaves the distance at 0.
             const ShadowFamilyRecord& r = shadow(f);
             EXPECT_EQ(r.strength, 0x180);
             EXPECT_EQ(r.knockout, 1);
             EXPECT_EQ(r.compositeSource, 0);
             EXPECT_EQ(r.quality, 1);
             EXPECT_EQ(r.distance, 0.0);
         }},
        {"bevel",
         concat({bytes({3}), rgba, bytes({0, 0, 0, 255}), fixed(4), fixed(4), fixed(1), fixed(2), u16(0x100),
                 bytes({0x33})}),
         BitmapFilter::kBevel,
         [](const BitmapFilter& f) {
             // 0x33 is 0011 0011. Here bit 0x10 is onTop, so the quality is only the low four
             // bits, 3; taken with five bits, as for the drop shadow, it would come out as 19.
             const ShadowFamilyRecord& r = shadow(f);
             EXPECT_EQ(r.color2, 0xFF000000u);
             EXPECT_EQ(r.bevel, 1);
             EXPECT_EQ(r.onTop, 1);
             EXPECT_EQ(r.compositeSource, 1);
             EXPECT_EQ(r.quality, 3);
         }},
        {"gradient glow of 17 colours",
         concat({bytes({4, 17}), seventeenColors, seventeenRatios, fixed(4), fixed(4), fixed(0), fixed(0),
                 u16(0x100), bytes({0x21})}),
         BitmapFilter::kGradientGlow,
         [](const BitmapFilter& f) {
             // The count is limited to 16, yet the seventeenth colour must still be consumed. If
             // its four bytes were left in place, the ratios would start early and ratios[15]
             // would be 110 instead of 150.
             const auto& gradient = static_cast<const GradientFilter&>(f);
             EXPECT_EQ(gradient.count, 16);
             EXPECT_EQ(gradient.colors[15], 0xFF0F0000u);
             EXPECT_EQ(gradient.ratios[15], 150);
             EXPECT_EQ(gradient.record.compositeSource, 1);
             EXPECT_EQ(gradient.record.quality, 1);
         }},
        {"gradient bevel",
         concat({bytes({7, 1}), rgba, bytes({0}), fixed(4), fixed(4), fixed(0), fixed(0), u16(0x100),
                 bytes({0x11})}),
         BitmapFilter::kGradientBevel,
         [](const BitmapFilter& f) { EXPECT_EQ(static_cast<const GradientFilter&>(f).record.onTop, 1); }},
        {"convolution",
         concat({bytes({5, 2, 1}), single(2), single(0.5f), single(1), single(-1), rgba, bytes({2})}),
         BitmapFilter::kConvolution,
         [](const BitmapFilter& f) {
             // The two size bytes make a kernel of 2 by 1, so after the first two floats, the
             // first being the divisor, exactly two cells follow. The last byte 2 sets clamp and
             // leaves the preserveAlpha bit clear.
             const auto& c = static_cast<const ConvolutionFilter&>(f);
             EXPECT_EQ(c.matrix, (std::vector<float>{1, -1}));
             EXPECT_EQ(c.divisor, 2.0f);
             EXPECT_EQ(c.color, 0x80102030u);
             EXPECT_EQ(c.preserveAlpha, 0);
             EXPECT_EQ(c.clamp, 1);
         }},
        {"colour matrix", concat({bytes({6}), matrix}), BitmapFilter::kColorMatrix,
         [](const BitmapFilter& f) { EXPECT_EQ(static_cast<const ColorMatrixFilter&>(f).matrix[19], 9.5f); }},
    };
    for (const Case& c : cases) {
        FilterList list;
        // Starts at the value the test rejects, so only the assignment in readList can make it
        // pass.
        bool overrun = true;
        readList(list, concat({bytes({1}), c.record}), overrun);
        EXPECT_FALSE(overrun) << c.name;
        // Must stop the test on failure, since the lines below dereference the head.
        ASSERT_EQ(list.count, 1) << c.name;
        EXPECT_EQ(list.head->getFilterType(), c.type) << c.name;
        c.check(*list.head);
    }
}

// An id above the last record kind is a record of one byte: the byte after it is the
// next record's id, so a count of two whose first id is 9 reads the second from the
// byte that follows.
TEST(FilterList, AnIdAboveTheLastKindIsARecordOfItsOwn) {
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t count;
        bool overrun;
    };
    // The blurY of 3 differs from the blurX of 2, so a record read from a shifted position does
    // not pass for this one.
    const Bytes blurRecord = concat({bytes({1}), fixed(2), fixed(3), bytes({1 << 3})});
    // Running out of bytes between records ends the list without an overrun: a count of 5 followed
    // by one blur gives one filter and a false flag. A count of 0 leaves the blur behind it
    // unread.
    const Case cases[] = {
        {"9 then a blur", concat({bytes({2, 9}), blurRecord}), 1, false},
        {"blur then 9 then nothing more", concat({bytes({3}), blurRecord, bytes({9})}), 1, false},
        {"two unknown ids", bytes({2, 8, 200}), 0, false},
        {"count above the records present", concat({bytes({5}), blurRecord}), 1, false},
        {"count 0", concat({bytes({0}), blurRecord}), 0, false},
    };
    for (const Case& c : cases) {
        FilterList list;
        bool overrun = !c.overrun;
        readList(list, c.bytes, overrun);
        EXPECT_EQ(overrun, c.overrun) << c.name;
        EXPECT_EQ(list.count, c.count) << c.name;
        if (c.count == 1) {
            EXPECT_EQ(list.head->getFilterType(), BitmapFilter::kBlur) << c.name;
            EXPECT_EQ(static_cast<const BlurFilter&>(*list.head).blurY, 3.0) << c.name;
        }
    }
}

TEST(FilterList, AParserThatRanOutReadsNothing) {
    Bytes data = concat({bytes({1, 1}), fixed(2), fixed(3), bytes({1 << 3})});
    SParser parser;
    parser.attach(data.data(), 0, static_cast<int32_t>(data.size()));
    // The data is valid and holds one blur, so the flag set beforehand is the only reason for
    // reading nothing.
    parser.overrun = 1;
    FilterList list;
    EXPECT_EQ(list.readFromSwf(parser), 0);
    EXPECT_EQ(list.count, 0);
    // With the flag cleared again, the position alone is wrong, four bytes past the end. The list
    // has to notice that and raise the flag itself.
    parser.overrun = 0;
    parser.pos = static_cast<int32_t>(data.size()) + 4;
    list.readFromSwf(parser);
    EXPECT_TRUE(parser.overrun) << "a position past the data";
    EXPECT_EQ(list.count, 0);
    parser.detach();
}

TEST(FilterList, ACutRecordSetsTheOverrunAndKeepsWhatWasRead) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each record ends inside its own fields, unlike the lists above that end between records. The
    // 3 by 3 kernel gets one cell of nine after its two leading floats; 255 by 255 would need
    // 65025 floats, 260100 bytes, where 12 are present.
    for (const Case& c :
         {Case{"cut kernel", concat({bytes({1, 5, 3, 3}), single(1), single(0), single(1)})},
          Case{"cut matrix", concat({bytes({1, 6}), single(1), single(2)})},
          Case{"kernel of 255 by 255 in 20 bytes", concat({bytes({1, 5, 255, 255}), Bytes(12, 0)})}}) {
        FilterList list;
        bool overrun = false;
        readList(list, c.bytes, overrun);
        EXPECT_TRUE(overrun) << c.name;
        // The filter that was cut stays in the list, holding whatever was read before the data
        // ended.
        ASSERT_EQ(list.count, 1) << c.name;
        if (list.head->getFilterType() == BitmapFilter::kConvolution) {
            const auto& kernel = static_cast<const ConvolutionFilter&>(*list.head);
            // The flag byte lies beyond the cut, so both flags must read as 0.
            EXPECT_EQ(kernel.preserveAlpha, 0) << c.name;
            EXPECT_EQ(kernel.clamp, 0) << c.name;
        } else {
            const auto& m = static_cast<const ColorMatrixFilter&>(*list.head);
            // The second float is the last one present; the cells after it are 0.
            EXPECT_EQ(m.matrix[1], 2.0f);
            EXPECT_EQ(m.matrix[2], 0.0f);
        }
    }
}

TEST(FilterList, ACopyClonesEveryFilterAndComparesEqual) {
    FilterList list;
    bool overrun = true;
    readList(list,
             concat({bytes({2, 1}), fixed(5), fixed(5), bytes({1 << 3}), bytes({2, 255, 0, 0, 255}), fixed(6),
                     fixed(6), u16(0x200), bytes({0x21})}),
             overrun);
    ASSERT_EQ(list.count, 2);
    FilterList copy;
    FilterList::copy(copy, list);
    EXPECT_EQ(copy.count, 2);
    // Different heads show that the copy owns nodes of its own instead of sharing those of the
    // source.
    EXPECT_NE(copy.head, list.head);
    // The backward link has to lead to the copy's own first filter, not into the source list.
    EXPECT_EQ(copy.tail->previousFilter, copy.head);
    EXPECT_TRUE(FilterList::equals(copy, list));
    // The glow was read second, so it is the tail. Changing its strength from 0x200 to 0x300 in
    // the copy alone shows that the comparison looks at field values, not just at kinds and
    // counts.
    static_cast<GlowFilter*>(copy.tail)->record.strength = 0x300;
    EXPECT_FALSE(FilterList::equals(copy, list));
    copy.clear();
    EXPECT_EQ(copy.head, nullptr);
    // An empty list differs from one with two filters, and clearing the copy must leave the source
    // as it was.
    EXPECT_FALSE(FilterList::equals(copy, list));
}

// The same filters in another order make another list.
TEST(FilterList, OrderMatters) {
    FilterList list;
    bool overrun = true;
    const Bytes blur = concat({bytes({1}), fixed(5), fixed(5), bytes({1 << 3})});
    const Bytes glow = concat({bytes({2, 255, 0, 0, 255}), fixed(6), fixed(6), u16(0x200), bytes({0x21})});
    readList(list, concat({bytes({2}), blur, glow}), overrun);
    FilterList reversed;
    readList(reversed, concat({bytes({2}), glow, blur}), overrun);
    // Both lists must hold two filters first; otherwise a short read could make them unequal and
    // hide what the order does.
    ASSERT_EQ(list.count, 2);
    ASSERT_EQ(reversed.count, 2);
    EXPECT_FALSE(FilterList::equals(list, reversed));
    EXPECT_TRUE(FilterList::equals(list, list));
}
