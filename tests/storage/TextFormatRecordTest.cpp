// A text format record as built: every property undefined, the strings the core's
// empty string, and the tab stops set by any list, an empty one too.

#include <vector>

#include "storage/sharedobject/TextFormatRecord.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"

namespace storage {
namespace {

class TextFormatRecordTest : public Quenvar::BuiltinWorldTest {};

TEST_F(TextFormatRecordTest, ANewRecordHasNoPropertySetAndTheCoresEmptyStrings) {
    const TextFormatRecord record(core);
    EXPECT_EQ(record.core, core);
    EXPECT_EQ(record.setMask, 0u);
    EXPECT_EQ(record.font.get(), core->emptyString);
    EXPECT_EQ(record.url.get(), core->emptyString);
    EXPECT_EQ(record.target.get(), core->emptyString);
    EXPECT_EQ(record.tabStops, nullptr);
    EXPECT_EQ(record.tabCount, 0);
    EXPECT_EQ(record.display, TextDisplay::Block);
    EXPECT_EQ(record.align, TextAlign::Left);
    EXPECT_EQ(
        record.size | record.color | record.leading | record.blockIndent | record.bullet | record.kerning, 0);
    EXPECT_EQ(record.letterSpacing, 0.0);
}

TEST_F(TextFormatRecordTest, AnyTabStopListMarksTheTabStopsSet) {
    const int32_t stops[] = {10, 40, 90};
    const struct {
        const int32_t* positions;
        int32_t count;
        std::vector<int32_t> kept;
    } cases[] = {
        {stops, 3, {10, 40, 90}}, {stops, 1, {10}}, {stops, 0, {}}, {stops, -2, {}}, {nullptr, 3, {}},
    };
    for (const auto& c : cases) {
        TextFormatRecord record(core);
        record.setTabStops(stops, 2);  // replaced by the call under test
        record.setTabStops(c.positions, c.count);
        EXPECT_TRUE(record.isSet(kTabStopsSet));
        EXPECT_EQ(record.setMask, uint32_t(kTabStopsSet));
        ASSERT_EQ(record.tabCount, int32_t(c.kept.size()));
        EXPECT_EQ(record.tabStops == nullptr, c.kept.empty());
        for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(record.tabStops[i], c.kept[i]);
    }
}

}  // namespace
}  // namespace storage
