// The text of a range of a classic text field with its line breaks treated for the text
// getters, and the runs of cells that share their formats.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "text/classic/RichEdit.h"

namespace {

using namespace textclassic;

// The members are built in order: the player, then the movie bound to it, then the field in the
// constructor body. They are destroyed in reverse, so the field goes before the player and never
// holds a dangling movie.
struct PlainField {
    PlainField() {
        movie.swfVersion = 10;
        field = std::make_unique<RichEdit>(&movie, EditTextRecord{});
    }
    coreplayer::CorePlayer player;
    coreplayer::ScriptPlayer& movie = *coreplayer::ScriptPlayer::create(&player);
    std::unique_ptr<RichEdit> field;
};

TEST(TextExtraction, StoredCrIsLeftOutAndLfIsWrittenAsAsked) {
    PlainField f;
    // Both breaks are stored as cells of their own: a is at 0, CR at 1, LF at 2 and b at 3. The
    // ranges below count these cells.
    f.field->replaceSelection(u"a\r\nb", false, true);
    const char16_t cr = u'\r';
    struct Case {
        const char* name;
        int64_t from, to;
        const char16_t* lineFeed;
        std::u16string text;
    };
    // The end is exclusive and is cut to the text, so 2 to 100 gives LF and b. CR is dropped with
    // or without a replacement for LF.
    const Case cases[] = {
        {"LF as CR", 0, 4, &cr, u"a\rb"},           {"LF kept", 0, 4, nullptr, u"a\nb"},
        {"only the breaks", 1, 3, nullptr, u"\n"},  {"past the end", 2, 100, nullptr, u"\nb"},
        {"empty range", 2, 2, nullptr, u""},        {"inverted range", 3, 1, nullptr, u""},
        {"from past the end", 9, 12, nullptr, u""},
    };
    for (const Case& each : cases)
        EXPECT_EQ(f.field->getTextUtf16(each.from, each.to, each.lineFeed), each.text) << each.name;
}

TEST(TextExtraction, FormatRunsSplitWhereEitherFormatChanges) {
    PlainField f;
    RichEdit& field = *f.field;
    field.replaceSelection(u"aa", false, true);
    // Changing the format leaves stored cells alone and applies to text inserted afterwards.
    field.charFormat.color = 0xFF00FF00;  // a second character format
    field.replaceSelection(u"bb", false, true);
    field.paraFormat.indent = 100;  // the same character format, a second paragraph format
    field.replaceSelection(u"cc", false, true);
    using Runs = std::vector<RichEdit::FormatRun>;
    struct Case {
        const char* name;
        int64_t from, to;
        Runs runs;
    };
    // Runs are clipped to the asked range, so 1 to 5 shortens the outer two. The split at 4 comes
    // from the paragraph format alone.
    const Case cases[] = {
        {"whole", 0, 6, {{0, 2}, {2, 4}, {4, 6}}},
        {"inside", 1, 5, {{1, 2}, {2, 4}, {4, 5}}},
        {"one format", 2, 4, {{2, 4}}},
        {"empty", 3, 3, {}},
        {"inverted", 4, 1, {}},
    };
    for (const Case& each : cases) EXPECT_EQ(field.getFormatRuns(each.from, each.to), each.runs) << each.name;
}

}  // namespace
