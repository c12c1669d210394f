// The pasteboard stand-in: text and other items, the string types, and the lifetime of
// uniquely named pasteboards.

#include <gtest/gtest.h>

#include "host/uikit/UIPasteboard.h"

namespace {

using host::UIPasteboard;

TEST(UIPasteboard, TextIsReadBackAndReportedAsAStringType) {
    // A new pasteboard starts empty and is this test's own, so what other tests copied does not
    // show here. The pointer is not used again once the name is removed on the last line.
    UIPasteboard* pasteboard = UIPasteboard::pasteboardWithUniqueName();
    EXPECT_FALSE(pasteboard->string().has_value());
    EXPECT_FALSE(pasteboard->containsPasteboardTypes(UIPasteboard::typeListString()));
    // The last letter is two bytes in UTF-8, and both must come back unchanged.
    pasteboard->setString("caf\xc3\xa9");
    EXPECT_EQ(pasteboard->string(), "caf\xc3\xa9");
    EXPECT_TRUE(pasteboard->containsPasteboardTypes(UIPasteboard::typeListString()));
    EXPECT_EQ(pasteboard->numberOfItems(), 1);
    UIPasteboard::removePasteboardWithName(pasteboard->name());
}

TEST(UIPasteboard, AnImageOnlyItemHasNoString) {
    UIPasteboard* pasteboard = UIPasteboard::pasteboardWithUniqueName();
    pasteboard->setString("old");
    // setItems replaces the whole content: the old string goes with it, and asking for the string
    // gives no value instead of an empty one.
    pasteboard->setItems({{{UIPasteboard::kTypePNG, "\x89PNG"}}});
    EXPECT_FALSE(pasteboard->string().has_value());
    EXPECT_FALSE(pasteboard->containsPasteboardTypes(UIPasteboard::typeListString()));
    EXPECT_TRUE(pasteboard->containsPasteboardTypes({UIPasteboard::kTypePNG}));
    UIPasteboard::removePasteboardWithName(pasteboard->name());
}

TEST(UIPasteboard, UniquePasteboardsAreSeparateAndLiveUntilRemoved) {
    // Counted relative to the start, since other tests in the process may have pasteboards open.
    const size_t before = UIPasteboard::uniquePasteboardCount();
    UIPasteboard* first = UIPasteboard::pasteboardWithUniqueName();
    UIPasteboard* second = UIPasteboard::pasteboardWithUniqueName();
    EXPECT_NE(first->name(), second->name());
    EXPECT_NE(first->name(), UIPasteboard::generalPasteboard()->name());
    first->setString("one");
    EXPECT_FALSE(second->string().has_value());
    EXPECT_EQ(UIPasteboard::uniquePasteboardCount(), before + 2);
    UIPasteboard::removePasteboardWithName(first->name());
    UIPasteboard::removePasteboardWithName(second->name());
    EXPECT_EQ(UIPasteboard::uniquePasteboardCount(), before);
}

TEST(UIPasteboard, TheGeneralPasteboardIsOneAndCannotBeRemoved) {
    UIPasteboard* general = UIPasteboard::generalPasteboard();
    EXPECT_EQ(general, UIPasteboard::generalPasteboard());
    general->setString("kept");
    // Removing the general pasteboard by name leaves it in place. The check fetches it again, so a
    // replacement by an empty one would be caught too.
    UIPasteboard::removePasteboardWithName(general->name());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "kept");
}

}  // namespace
