/*
 * Checks that the clipboard functions keep copying and pasting apart: text given to the setters is
 * not offered back, and taking text only empties the holder passed in. A holder frees its own
 * text, so the tests fill it from the system allocator.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/memory/SystemAlloc.h"
#include "base/platform/PlatformClipboard.h"

namespace Zunder {
namespace {

char* systemText(const char* text) {
    auto* copy = static_cast<char*>(systemAlloc(std::strlen(text) + 1, 0));
    std::strcpy(copy, text);
    return copy;
}

TEST(PlatformClipboard, CopiedTextNeverReachesThePasteSide) {
    EXPECT_FALSE(clipboardHasText());
    EXPECT_EQ(clipboardGetText(), nullptr);
    // Length 5 stops short of the six letters, and 10 runs past them and their terminator; neither
    // leaves anything to paste.
    clipboardSetText("copied", 5);
    clipboardSetText("copied", 10);
    clipboardSetScriptText("copied \xC3\xA9");
    EXPECT_FALSE(clipboardHasText());
    EXPECT_EQ(clipboardGetText(), nullptr);
    clipboardClear();
    EXPECT_FALSE(clipboardHasText());
}

TEST(PlatformClipboard, TakeTextFreesWhatTheHolderKeptAndClearsIt) {
    ClipboardTextHolder holder;
    holder.text = systemText("pasted before");
    EXPECT_EQ(clipboardTakeText(holder), nullptr);
    EXPECT_EQ(holder.text, nullptr);
    EXPECT_EQ(clipboardTakeText(holder), nullptr) << "an empty holder";
    EXPECT_EQ(holder.text, nullptr);
}

TEST(PlatformClipboard, TheHolderFreesItsTextWhenItDies) {
    // The sanitizer build reports the text as leaked if the holder keeps it.
    ClipboardTextHolder holder;
    holder.text = systemText("kept until the end");
}

}  // namespace
}  // namespace Zunder
