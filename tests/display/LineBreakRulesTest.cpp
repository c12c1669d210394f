// Where a classic text line may break between two code units, under each of the three
// rules: the rule of newer movies, the legacy rule and the double-byte rule on a system
// of a double-byte code page.

#include <gtest/gtest.h>

#include <cstdint>

#include "host/corefoundation/CFString.h"
#include "text/classic/LineBreakRules.h"

namespace coreplayer {
namespace {

class SystemEncoding {
public:
    explicit SystemEncoding(host::CFStringEncoding encoding) : m_saved(host::CFStringGetSystemEncoding()) {
        host::CFStringSetSystemEncoding(encoding);
    }
    ~SystemEncoding() { host::CFStringSetSystemEncoding(m_saved); }

private:
    host::CFStringEncoding m_saved;
};

constexpr char16_t kIdeograph = 0x4E00;
constexpr char16_t kShiftJisIdeograph = 0x889F;

TEST(LineBreakRulesTest, EachRuleAllowsTheBreaksOfItsTables) {
    struct Case {
        char16_t prev, next;
        bool line, legacy, doubleByte;
    };
    const Case cases[] = {
        {u'c', u' ', true, true, false},
        {u' ', u'd', true, true, true},
        {u'a', u'b', false, false, false},
        {u'a', u'-', false, true, false},
        {u'-', u'b', true, true, true},
        {u'a', 0, false, false, false},
        {u'$', u'5', false, false, false},
        // The narrow range ends at 0x4FF; 0x500 starts the wide units.
        {u'a', 0x04FF, false, false, true},
        {u'a', 0x0500, true, true, true},
        {u'a', 0x1E00, false, false, true},
        {kIdeograph, 0x3002, false, false, true},
        {0x3002, kIdeograph, true, true, true},
        {0x0028, kIdeograph, false, false, false},
        {0xFFE5, u'5', false, false, true},
        {u'5', 0xFF05, false, false, true},
        {u'5', 0xFFE0, false, false, true},
        {kIdeograph, 0xFF9F, false, false, true},
        {kIdeograph, 0x17DA, false, false, true},
        {kIdeograph, 0x17DB, true, true, true},
        {0x20AF, kIdeograph, true, true, true},
        // A surrogate pair: only the newer rule keeps it whole.
        {0xD83D, 0xDE00, false, true, true},
        {0xDE00, 0xD83D, true, true, true},
        // Shift-JIS codes: an opening bracket, a full stop, a wave dash before a digit, a
        // unit sign after one, the ends of the half-width range that may not begin a line.
        {0x8175, kShiftJisIdeograph, true, true, false},
        {kShiftJisIdeograph, 0x8142, true, true, false},
        {kShiftJisIdeograph, 0x814C, true, true, true},
        {0x8160, u'5', true, true, false},
        {0x8160, u'x', true, true, true},
        {u'5', 0x87A0, true, true, false},
        {u'x', 0x87A0, true, true, true},
        {kShiftJisIdeograph, 0xA3, true, true, false},
        {kShiftJisIdeograph, 0xB0, true, true, false},
        {kShiftJisIdeograph, 0xB1, true, true, true},
        {kShiftJisIdeograph, kShiftJisIdeograph, true, true, true},
    };
    const SystemEncoding japanese(host::kCFStringEncodingMacJapanese);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << int(c.prev) << " 0x" << int(c.next));
        EXPECT_EQ(canBreakLine(c.prev, c.next, 1, true), c.line);
        EXPECT_EQ(canBreakLineLegacy(c.prev, c.next, 1, true), c.legacy);
        EXPECT_EQ(canBreakDoubleByte(c.prev, c.next, true), c.doubleByte);
        // A font without a language takes the double-byte rule in both forms.
        EXPECT_EQ(canBreakLine(c.prev, c.next, 0, true), c.doubleByte);
        EXPECT_EQ(canBreakLineLegacy(c.prev, c.next, 0, true), c.doubleByte);
    }
}

TEST(LineBreakRulesTest, TheDoubleByteRuleNeedsADoubleByteCodePageAndFormat) {
    struct Case {
        host::CFStringEncoding encoding;
        bool doubleByteSystem;
        bool doubleByte;
    };
    const Case cases[] = {
        {host::kCFStringEncodingMacRoman, false, true},      {4, false, true},
        {host::kCFStringEncodingMacJapanese, true, false},   {host::kCFStringEncodingMacJapanese, true, true},
        {host::kCFStringEncodingMacChineseTrad, true, true}, {host::kCFStringEncodingMacKorean, true, true},
        {host::kCFStringEncodingMacChineseSimp, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " double-byte " << c.doubleByte);
        const SystemEncoding encoding(c.encoding);
        EXPECT_EQ(systemUsesDoubleByteCodePage(), c.doubleByteSystem);
        const bool tablesApply = c.doubleByteSystem && c.doubleByte;
        // Without the tables only a space or a hyphen before the break allows it.
        EXPECT_EQ(canBreakLine(kShiftJisIdeograph, kShiftJisIdeograph, 0, c.doubleByte), tablesApply);
        EXPECT_EQ(canBreakDoubleByte(0x8175, u' ', c.doubleByte), false);
        EXPECT_EQ(canBreakDoubleByte(u' ', 0x8142, c.doubleByte), !tablesApply);
        EXPECT_EQ(canBreakDoubleByte(u'-', kShiftJisIdeograph, c.doubleByte), true);
    }
}

TEST(LineBreakRulesTest, TheDefaultSystemCodePageIsSingleByte) {
    EXPECT_FALSE(systemUsesDoubleByteCodePage());
}

}  // namespace
}  // namespace coreplayer
