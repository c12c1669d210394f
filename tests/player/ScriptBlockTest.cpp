/*
 * Small movies are built tag by tag, streamed into a player whose VM binding records each request
 * as a string, and judged by the order of those strings. The helpers make the script tags and wrap
 * them in a script-3 file, so a test only lists tags in file order. Streaming a movie already
 * shows its first frame, and tests call advance for later ones, which append to the same record.
 * The last tests read player and movie fields instead, for tags that set scenes, debugger state or
 * script limits.
 */
#include <gtest/gtest.h>

#include "tests/player/MovieTestPlayer.h"

using namespace movietest;

namespace {

// A compiled-script reference: a zero version word, then the identifier, whose first
// byte the recording binding reports.
Bytes reference(uint8_t marker) {
    // The four leading zero bytes are the version word, so index 4 is the first identifier byte:
    // reference(3) is recorded as "block 3". The other bytes stay zero.
    Bytes block(24, 0);
    block[4] = marker;
    return block;
}

// Bit 0 of the flags shows in the record: doAbc2(1, 2) gives "block 2 defer", while flags of 0
// give "run". Tag 72 below has neither flags nor name and is recorded as "run".
Bytes doAbc2(uint32_t flags, uint8_t marker) {
    return tag(82, concat({u32(flags), str("block"), reference(marker)}));
}

Bytes doAbc(uint8_t marker) {
    return tag(72, reference(marker));
}

Bytes symbolClass(std::initializer_list<std::pair<uint16_t, const char*>> entries) {
    Bytes body = u16(static_cast<uint32_t>(entries.size()));
    for (auto [id, name] : entries) body = concat({body, u16(id), str(name)});
    return tag(76, body);
}

// The frame count goes into the header as given and is not counted from the tags, so a test that
// depends on it must pass its own.
Bytes blockScript3Movie(const Bytes& tags, uint16_t frames = 2) {
    MovieOptions options;
    options.version = 13;
    options.frameCount = frames;
    return movieFile(concat({fileAttributesTag(0x08), tags}), options);
}

using Calls = std::vector<std::string>;

}  // namespace

TEST(ScriptBlocks, AFramesBlocksGoToTheVmInFileOrderBeforeItsClassesAreBound) {
    LoadedMovie loaded;
    // Tag 87 defines character 5 with no data, which gives Gem a character to bind to. Id 0 means
    // the movie itself and is recorded as -1.
    loaded.feed(blockScript3Movie(
        concat({doAbc2(0, 1), tag(87, concat({u16(5), u32(0)})), doAbc2(1, 2), doAbc(3),
                symbolClass({{5, "Gem"}, {0, "Main"}}), showFrame(), doAbc(4), showFrame(), endTag()})));
    // One "run" covers all three blocks and comes after both bindings; the root is asked for only
    // after that.
    Calls firstFrame{"block 1 run",  "block 2 defer", "block 3 run", "bind 5 Gem",
                     "bind -1 Main", "run",           "construct 0", "frame script 0"};
    EXPECT_EQ(loaded.vm.calls, firstFrame);
    loaded.advance(1);
    Calls bothFrames = firstFrame;
    bothFrames.insert(bothFrames.end(), {"block 4 run", "run", "construct 0", "frame script 0"});
    EXPECT_EQ(loaded.vm.calls, bothFrames);
}

TEST(ScriptBlocks, AReplayedFrameHandsNothingAgain) {
    LoadedMovie loaded;
    loaded.feed(blockScript3Movie(
        concat({doAbc2(0, 1), symbolClass({{0, "Main"}}), showFrame(), showFrame(), endTag()})));
    loaded.advance(2);  // frame 1, then the end and the loop back to frame 0
    EXPECT_EQ(loaded.movie.currentFrame, 0);
    // How often the run and root calls repeat over the loop is left open here; only the block and
    // the binding must occur exactly once.
    for (const std::string& call : loaded.vm.calls)
        EXPECT_TRUE(call == "run" || call == "block 1 run" || call == "bind -1 Main" ||
                    call == "construct 0" || call == "frame script 0")
            << call;
    EXPECT_EQ(std::count(loaded.vm.calls.begin(), loaded.vm.calls.end(), "block 1 run"), 1);
    EXPECT_EQ(std::count(loaded.vm.calls.begin(), loaded.vm.calls.end(), "bind -1 Main"), 1);
}

TEST(ScriptBlocks, OrdinaryBytecodeIsNeverHandedOver) {
    LoadedMovie loaded;
    // The first block starts with a nonzero word where reference() writes zeros, so it is dropped.
    // The second has no bytes after its name and is recorded with the marker -1.
    loaded.feed(
        blockScript3Movie(concat({tag(82, concat({u32(0), str("x"), bytes({0x10, 0, 0x2E, 0, 9, 9})})),
                                  tag(82, concat({u32(0), str("empty")})), showFrame(), endTag()})));
    // Only the empty block is handed over.
    EXPECT_EQ(loaded.vm.calls, (Calls{"block -1 run", "run", "construct 0", "frame script 0"}));
}

TEST(ScriptBlocks, AClassThatCannotBeBoundKeepsThePendingScriptsFromRunning) {
    LoadedMovie loaded;
    loaded.vm.refusedClass = "Broken";
    loaded.feed(blockScript3Movie(
        concat({doAbc(1), symbolClass({{0, "Broken"}, {0, "Main"}}), showFrame(), endTag()})));
    // Main is still bound after Broken is refused, but "run" is absent. The root's construction
    // and frame script are asked for all the same.
    EXPECT_EQ(loaded.vm.calls,
              (Calls{"block 1 run", "bind -1 Broken", "bind -1 Main", "construct 0", "frame script 0"}));
}

TEST(ScriptBlocks, AnUncaughtScriptErrorNeitherStallsNorRepeatsTheTimeline) {
    LoadedMovie loaded;
    loaded.vm.throwOnRun = true;
    loaded.feed(blockScript3Movie(concat({doAbc(1), showFrame(), doAbc(2), showFrame(), endTag()})));
    EXPECT_EQ(loaded.movie.currentFrame, 0);
    // A position of -1 means no block is left waiting, so the failed run is not tried again when
    // the timeline moves on.
    EXPECT_EQ(loaded.movie.pendingAbcPos, -1);
    loaded.advance(1);
    EXPECT_EQ(loaded.movie.currentFrame, 1);
    EXPECT_EQ(loaded.vm.calls, (Calls{"block 1 run", "run", "uncaught", "construct 0", "frame script 0",
                                      "block 2 run", "run", "uncaught", "construct 0", "frame script 0"}));
}

TEST(ScriptBlocks, LegacyMoviesAndMoviesThatIgnoreTheirBlocksHandNothing) {
    {
        LoadedMovie legacy;
        legacy.feed(movieFile(concat({doAbc(1), showFrame(), endTag()})));
        EXPECT_TRUE(legacy.vm.calls.empty());
    }
    {
        LoadedMovie loaded;
        ScriptPlayer& child = *ScriptPlayer::create(&loaded.player);  // no loader, level 0, not the root
        Bytes file = blockScript3Movie(concat({doAbc(1), showFrame(), endTag()}));
        // The child is not the movie that LoadedMovie feeds, so its stream and its seek to the
        // first frame are driven by hand.
        child.onStreamData(file.data(), static_cast<int32_t>(file.size()));
        child.onStreamComplete();
        child.seekFrame(0, false);
        EXPECT_TRUE(child.ignoresScriptBlocks());
        EXPECT_TRUE(loaded.vm.calls.empty());
        // Setting the loader alone flips the answer, so it follows the movie's present state and
        // is not fixed at load.
        child.hasLoader = true;
        EXPECT_FALSE(child.ignoresScriptBlocks());
    }
}

TEST(ScriptBlocks, SceneDataGivesScenesWithTheirFrameCountsAndLabels) {
    // Two scenes start at frames 0 and 3, then one label sits at frame 4. With 6 frames in the
    // header the scenes get 3 - 0 = 3 and 6 - 3 = 3 frames, although the file shows only one.
    Bytes scenes =
        tag(86, concat({bytes({2, 0}), str("Intro"), bytes({3}), str("Main"), bytes({1, 4}), str("end")}));
    LoadedMovie loaded;
    loaded.feed(blockScript3Movie(concat({scenes, showFrame(), endTag()}), 6));
    ASSERT_NE(loaded.movie.sceneInfo, nullptr);
    const auto& info = *loaded.movie.sceneInfo;
    ASSERT_EQ(info.scenes.size(), 2u);
    EXPECT_EQ(info.scenes[0].name, "Intro");
    EXPECT_EQ(info.scenes[0].frameCount, 3u);
    EXPECT_EQ(info.scenes[1].frameCount, 3u);
    ASSERT_EQ(info.labels.size(), 1u);
    EXPECT_EQ(info.labels[0].frameNumber, 4u);
    EXPECT_EQ(info.labels[0].name, "end");
    EXPECT_FALSE(loaded.player.resourceLimitHit);

    LoadedMovie tooMany;
    // The count claims 127 scenes, but the bytes after it hold just one, at offset 0 and named
    // "a".
    tooMany.feed(blockScript3Movie(concat({tag(86, bytes({0x7F, 0, 'a', 0})), showFrame(), endTag()})));
    EXPECT_TRUE(tooMany.player.resourceLimitHit);
}

TEST(ScriptBlocks, ContentNeverTurnsTheDebuggerOn) {
    Bytes debugger = tag(64, concat({u16(0), str("secret")}));
    LoadedMovie loaded;
    loaded.feed(blockScript3Movie(concat({debugger, tag(63, Bytes(16, 0xAB)), showFrame(), endTag()})));
    EXPECT_FALSE(loaded.player.debuggerEnabled);
    EXPECT_EQ(loaded.player.debuggerFirstKind, CorePlayer::DebuggerMovieKind::Script3);
    EXPECT_EQ(loaded.player.debuggerMode, 1);
    // Index 15 is the last byte of the 16-byte identifier, so this also shows that it was copied
    // to its end.
    EXPECT_EQ(loaded.movie.debugId[15], 0xAB);
}

TEST(ScriptBlocks, ScriptLimitsSetTheRecursionDepthAndTimeout) {
    LoadedMovie loaded;
    loaded.feed(blockScript3Movie(concat({tag(65, concat({u16(300), u16(20)})), showFrame(), endTag()})));
    EXPECT_EQ(loaded.player.maxScriptDepth, 300);
    // The tag gives seconds and the player keeps milliseconds: 20 becomes 20000.
    EXPECT_EQ(loaded.player.scriptTimeoutMs, 20000);
    LoadedMovie shortTag;
    // A tag that ends after the depth still sets the depth, and the timeout keeps its default.
    shortTag.feed(blockScript3Movie(concat({tag(65, u16(300)), showFrame(), endTag()})));
    EXPECT_EQ(shortTag.player.maxScriptDepth, 300);
    EXPECT_EQ(shortTag.player.scriptTimeoutMs, CorePlayer::kDefaultScriptTimeoutMs);
    EXPECT_FALSE(shortTag.player.resourceLimitHit);
}
