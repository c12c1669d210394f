// The platform's text clipboard under the script Clipboard: text on the clipboard's own
// pasteboard, the general clipboard's access checks, and data handlers.

#include <gtest/gtest.h>

#include "base/platform/PlatformTimer.h"
#include "base/vmpi/ClockSource.h"
#include "host/uikit/UIPasteboard.h"
#include "ios/shell/view/CTClipboard.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ClipboardWorld.h"
#include "tests/api/ContentOfVersion.h"

namespace Quenvar {
namespace {

using host::UIPasteboard;

// Uses the platform's own component factory, so the clipboards made here are backed by
// ios::CTClipboard. pasteboardOf depends on that choice.
class ClipboardTextTest : public ClipboardWorld<ios::CTComponentFactory> {
protected:
    void SetUp() override {
        // The virtual clock goes in before the base SetUp builds the player, so that time read
        // while the world is built already comes from it.
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        ClipboardWorld::SetUp();
        // The general pasteboard is reached through a static accessor and outlives a single
        // clipboard, so each test begins by giving it a known text. A later check for "the user's
        // text" then shows that nothing was written there.
        UIPasteboard::generalPasteboard()->setString("the user's text");
    }
    void TearDown() override {
        // The reverse of SetUp: the world goes down while the virtual clock is still in force, and
        // the clock source is released after it.
        ClipboardWorld::TearDown();
        m_clockScope.reset();
    }
    static UIPasteboard* pasteboardOf(Atom clipboard) {
        // Unchecked cast, valid because the fixture's factory makes this implementation. With
        // another factory it would read the wrong type.
        return static_cast<ios::CTClipboard*>(objectOf(clipboard)->impl())->pasteboard();
    }
    Atom handler(const char* name) {
        // Makes a new DataHandlers object for each call and reads the named method from it as a
        // function value, which can be passed to setDataHandler.
        return get(keep(construct(definition("DataHandlers", "test.clipboard"))), name);
    }

    // Clock units in one millisecond, so the virtual clock counts nanoseconds.
    static constexpr uint64_t kMillisecond = 1'000'000;
    Zunder::VirtualClock clock;
    // Declared after the clock, so it is destroyed first and never outlives the clock it was
    // given.
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

TEST_F(ClipboardTextTest, TextGoesToThePrivateClipboardsOwnPasteboard) {
    const Atom clipboard = newClipboard();
    EXPECT_TRUE(formatsOf(clipboard).empty());
    EXPECT_TRUE(setData(clipboard, text("hesk:text"), text("copied")));
    EXPECT_EQ(textOf(getData(clipboard, "hesk:text")), "copied");
    EXPECT_EQ(formatsOf(clipboard), std::vector<std::string>{"hesk:text"});
    EXPECT_EQ(pasteboardOf(clipboard)->string(), "copied");
    // Checks the pasteboard's identity as well as its text, since equal text alone would not prove
    // that the two are separate.
    EXPECT_NE(pasteboardOf(clipboard), UIPasteboard::generalPasteboard());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "the user's text");
}

TEST_F(ClipboardTextTest, ClearingAPrivateClipboardLeavesTheGeneralPasteboard) {
    const Atom clipboard = newClipboard();
    setData(clipboard, text("hesk:text"), text("mine"));
    call(clipboard, "clear");
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "the user's text");
    // After a clear the pasteboard holds an empty string, not an absent one. A clipboard that was
    // never written has no string value at all, as the data handler test checks.
    EXPECT_EQ(pasteboardOf(clipboard)->string(), "");
    // A clear must keep the clipboard on its own pasteboard; if it fell back to the general one,
    // the text set further down would overwrite the user's.
    EXPECT_NE(pasteboardOf(clipboard), UIPasteboard::generalPasteboard());
    // The empty string left on the pasteboard reads as null from script, so clearing does not look
    // like stored empty text.
    EXPECT_EQ(getData(clipboard, "hesk:text"), kNullObjectAtom);
    // Later text still goes to the clipboard's own pasteboard.
    setData(clipboard, text("hesk:text"), text("again"));
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "the user's text");
}

TEST_F(ClipboardTextTest, ClearDataEmptiesTheTextOnlyForTheTextFormat) {
    struct Case {
        const char* format;
        const char* left;
    };
    // The last two near misses show that the format is matched by its beginning: "hesk:textual"
    // starts with "hesk:text" and empties the text, while the shorter "hesk:te" does not and
    // leaves "kept".
    for (const Case& row : {Case{"hesk:text", ""},
                            {"hesk:html", "kept"},
                            {"hesk:te", "kept"},
                            {"custom", "kept"},
                            {"hesk:textual", ""}}) {
        // A new clipboard per row, so an earlier row's clear cannot affect the next result.
        const Atom clipboard = newClipboard();
        setData(clipboard, text("hesk:text"), text("kept"));
        call(clipboard, "clearData", {text(row.format)});
        EXPECT_EQ(pasteboardOf(clipboard)->string(), row.left) << row.format;
    }
}

TEST_F(ClipboardTextTest, APasteboardHoldingOnlyAnImageHasNoFormatsAndNoText) {
    const Atom clipboard = newClipboard();
    // Written straight to the pasteboard and not through script, because the content must be an
    // item whose sole type is PNG.
    pasteboardOf(clipboard)->setItems({{{UIPasteboard::kTypePNG, "\x89PNG"}}});
    EXPECT_TRUE(formatsOf(clipboard).empty());
    // hasFormat returns a Boolean, which textOf turns into the word "false" for the comparison.
    EXPECT_EQ(textOf(call(atomObject(clipboard)->toAtom(), "hasFormat", {text("hesk:text")})), "false");
    EXPECT_EQ(getData(clipboard, "hesk:text"), kNullObjectAtom);
}

TEST_F(ClipboardTextTest, OtherFormatsReadEmptyAndKeepNothing) {
    const Atom clipboard = newClipboard();
    for (const char* format : {"hesk:html", "hesk:url", "custom"}) {
        // setData answers true although nothing is kept, so its result says that the call was
        // accepted, not that the data can be read back.
        EXPECT_TRUE(setData(clipboard, text(format), text("value"))) << format;
        EXPECT_EQ(getData(clipboard, format), kNullObjectAtom) << format;
    }
    EXPECT_TRUE(formatsOf(clipboard).empty());
}

TEST_F(ClipboardTextTest, TheGeneralClipboardUsesTheGeneralPasteboardAndLeavesNoPrivateOne) {
    // Counted before the general clipboard is first fetched, so that a private pasteboard made and
    // left behind while it is set up would raise the number.
    const size_t before = UIPasteboard::uniquePasteboardCount();
    const Atom general = generalClipboard();
    // Both reads must give the same object: the general clipboard is made once and then shared.
    EXPECT_EQ(general, generalClipboard());
    EXPECT_EQ(pasteboardOf(general), UIPasteboard::generalPasteboard());
    EXPECT_EQ(UIPasteboard::uniquePasteboardCount(), before);
    EXPECT_TRUE(objectOf(general)->get_supportsFilePromise() == false);
}

TEST_F(ClipboardTextTest, TheGeneralClipboardIsReadOnlyInsideAPasteHandler) {
    const Atom general = generalClipboard();
    // No paste deadline has been set at this point, so the read is refused with a SecurityError.
    const Raised outside = raised([&] { getData(general, "hesk:text"); });
    EXPECT_EQ(outside.errorId, coreplayer::PlayerErrorId::ClipboardReadOutsidePaste) << outside.message;
    EXPECT_EQ(outside.classId, int(abcblock::Api::imports::Builtin::SecurityError::classIndex));

    // Opens the read window by hand, as of the current timer value: the deadline is now plus
    // kPasteReadWindowMs.
    player->pasteDeadline = int64_t(Zunder::platformTimerMillis()) + ClipboardObject::kPasteReadWindowMs;
    EXPECT_EQ(textOf(getData(general, "hesk:text")), "the user's text");
    // One millisecond before the deadline the read still works. The next step makes the time equal
    // to the deadline, and the read is refused, so the deadline itself is already outside the
    // window.
    clock.advance((ClipboardObject::kPasteReadWindowMs - 1) * kMillisecond);
    EXPECT_EQ(textOf(getData(general, "hesk:text")), "the user's text");
    clock.advance(1 * kMillisecond);
    EXPECT_EQ(raised([&] { getData(general, "hesk:text"); }).errorId,
              coreplayer::PlayerErrorId::ClipboardReadOutsidePaste);
}

TEST_F(ClipboardTextTest, UntrustedContentCannotWriteTheGeneralClipboard) {
    const Atom general = generalClipboard();
    const Raised error = raised([&] { setData(general, text("hesk:text"), text("planted")); });
    EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::ClipboardWriteWithoutInteraction) << error.message;
    EXPECT_EQ(error.classId, int(abcblock::Api::imports::Builtin::SecurityError::classIndex));
    // clear counts as a write and meets the same check as setData.
    EXPECT_EQ(raised([&] { call(general, "clear"); }).errorId,
              coreplayer::PlayerErrorId::ClipboardWriteWithoutInteraction);
    // The refusals must come before the pasteboard is touched, so the text from SetUp is still
    // there.
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "the user's text");
}

TEST_F(ClipboardTextTest, TheSandboxDecidesWhoReadsAndWritesTheGeneralClipboardOutsideAPaste) {
    struct Case {
        int32_t sandbox;
        bool reads;
        bool writes;
    };
    using coreplayer::SecurityContext;
    const Atom general = generalClipboard();
    // Reading is stricter than writing: local trusted content may write but not read, application
    // content may do both and remote content neither. No paste deadline is set in this test, so
    // the sandbox alone decides.
    for (const Case& row : {Case{SecurityContext::kApplication, true, true},
                            {SecurityContext::kLocalTrusted, false, true},
                            {SecurityContext::kRemote, false, false}}) {
        // The sandbox number is part of the URL, so the rows do not ask for a context under one
        // shared address.
        SecurityContext* context = player->securityContexts.getContextInSandbox(
            "file:///content/sandbox-" + std::to_string(row.sandbox) + ".swf", 30, true, row.sandbox);
        asContentOf(*this, player.get(), 30, context, [&] {
            // attempt records a thrown error instead of letting it out, so a refused read does not
            // keep the write from being tried.
            const Outcome read = attempt([&] { return getData(general, "hesk:text"); });
            EXPECT_EQ(!read.threw, row.reads) << row.sandbox << " " << read.error.message;
            const Outcome write = attempt([&] {
                return call(general, "setData", {text("hesk:text"), text("w")});
            });
            EXPECT_EQ(!write.threw, row.writes) << row.sandbox << " " << write.error.message;
            return 0;
        });
    }
}

TEST_F(ClipboardTextTest, AHandlerGivesTheTextWhenItIsRead) {
    const Atom clipboard = newClipboard();
    EXPECT_EQ(call(clipboard, "setDataHandler", {text("hesk:text"), handler("madeText")}), kTrueAtom);
    // Registering a handler runs nothing: the pasteboard still has no string. The read below runs
    // the handler, and its result "made" is then stored on the pasteboard too.
    EXPECT_FALSE(pasteboardOf(clipboard)->string().has_value());
    EXPECT_EQ(textOf(getData(clipboard, "hesk:text")), "made");
    EXPECT_EQ(pasteboardOf(clipboard)->string(), "made");
}

TEST_F(ClipboardTextTest, AHandlerThatThrowsDoesNotStopTheRead) {
    const Atom clipboard = newClipboard();
    setData(clipboard, text("hesk:text"), text("already there"));
    // The text is stored before the handler is registered, so there is something to fall back on.
    // The handler's error does not reach the reader, who gets the earlier text.
    call(clipboard, "setDataHandler", {text("hesk:text"), handler("failing")});
    EXPECT_EQ(textOf(getData(clipboard, "hesk:text")), "already there");
}

TEST_F(ClipboardTextTest, AWorkerHasNoClipboards) {
    TestIsolate& primordial = fixture.newIsolate();
    // The second isolate is passed as the primordial one, so the test's own core runs as a worker.
    bindToWorker(fixture, &primordial);
    const Atom general = generalClipboard();
    // The two ways to a clipboard fail differently: the generalClipboard property quietly gives
    // null, while the constructor throws. Both are tried while the worker binding is in force.
    const Raised error = raised([&] { newClipboard(); });
    unbind();
    EXPECT_EQ(general, kNullObjectAtom);
    EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::NotAvailableInThisContext) << error.message;
}

TEST_F(ClipboardTextTest, APlayerThatAnotherPlayerMadeHasNoClipboards) {
    coreplayer::CorePlayer* const ownRoot = player->rootPlayer;
    auto otherRoot = std::make_unique<coreplayer::CorePlayer>(core->gc);
    // The player now has a root other than itself, which is how a player made by another one looks
    // to the clipboard code.
    player->rootPlayer = otherRoot.get();
    const Atom general = generalClipboard();
    const Raised error = raised([&] { newClipboard(); });
    // Must be restored before the function ends: otherRoot is destroyed there, and the player
    // would keep a dangling pointer into TearDown.
    player->rootPlayer = ownRoot;
    EXPECT_EQ(general, kNullObjectAtom);
    EXPECT_EQ(error.errorId, coreplayer::PlayerErrorId::NotAvailableInThisContext) << error.message;
}

}  // namespace
}  // namespace Quenvar
