// Movie clips moved by script over real timelines: a clip's node gets a timeline over a
// few frames of FrameLabel and ShowFrame tags, with scene records where a case needs
// them, and the player's core runs the queued step the gotos and frame scripts use.

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/display/FrameLabelObject.h"
#include "api/display/MovieClipObject.h"
#include "base/vmpi/SafepointManager.h"
#include "display/node/SObject.h"
#include "display/swf/SceneInfo.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/TracingPlayer.h"
#include "tests/player/MovieBytes.h"
#include "vm/core/ErrorId.h"
#include "vm/workers/Aggregate.h"

namespace Quenvar {
namespace {

using coreplayer::SceneInfo;
using coreplayer::ScriptThread;
using coreplayer::SObject;

struct Label {
    int32_t frame;  // 0-based
    const char* name;
};

class MovieClipTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        scripts = keep(construct(definition("FrameScripts", "test.display")));
        calls().clear();
        ListenerLog::ofThisThread().clip = 0;
    }
    void TearDown() override {
        ListenerLog::ofThisThread().clip = 0;
        listeners.reset();
        player->releaseAvmCore();
        player.reset();
        WorkerWorldTest::TearDown();
    }
    // The player uses the world's core, which the world deletes.
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<TracingPlayer>(collector);
        // The legacy flags live on the node's legacy clip object, made in this collector.
        player->attachCollector(collector);
        auto* playerCore = new coreplayer::PlayerAvmCore(player.get());
        player->setAvmCore(playerCore);
        return playerCore;
    }
    coreplayer::PlayerAvmCore* playerCore() { return static_cast<coreplayer::PlayerAvmCore*>(core); }

    // A new MovieClip whose timeline has `frames` frames with `labels`, standing on its
    // first frame, in content of `version`.
    Atom clipWithFrames(int32_t frames, std::vector<Label> labels = {}, int32_t version = 10,
                        bool loops = true) {
        movietest::Bytes tags;
        for (int32_t frame = 0; frame < frames; ++frame) {
            for (const Label& label : labels)
                if (label.frame == frame)
                    append(tags, movietest::tag(coreplayer::TagCode::FrameLabel, movietest::str(label.name)));
            append(tags, movietest::tag(coreplayer::TagCode::ShowFrame));
        }
        append(tags, movietest::tag(coreplayer::TagCode::End));
        m_tagData.push_back(std::make_unique<movietest::Bytes>(std::move(tags)));
        movietest::Bytes& data = *m_tagData.back();

        const Atom clip = keep(construct(definition("MovieClip", "vantor.display")));
        ScriptThread* thread = timelineOf(clip);
        thread->parser.attach(data.data(), 0, int32_t(data.size()));
        thread->frameDataStart = 0;
        thread->bytesAvailable = int32_t(data.size());
        thread->frameCount = frames;
        thread->currentFrame = -1;
        if (!loops) thread->flags &= uint16_t(~ScriptThread::kLoop);
        coreplayer::ScriptPlayer* movie = thread->movie;
        movie->frameHeaderKnown = true;
        movie->isAS3 = true;
        movie->swfVersion = version;
        thread->seekFrame(0, false);
        return clip;
    }
    static void append(movietest::Bytes& out, const movietest::Bytes& part) {
        out.insert(out.end(), part.begin(), part.end());
    }
    static ScriptThread* timelineOf(Atom clip) {
        return static_cast<MovieClipObject*>(atomObject(clip))->sobject()->timeline.get();
    }
    // Scenes of (name, first frame, frame count) and labels of (0-based frame, name).
    static void giveScenes(Atom clip, std::vector<SceneInfo::Scene> scenes,
                           std::vector<SceneInfo::Label> labels) {
        auto info = std::make_unique<SceneInfo>();
        info->scenes = std::move(scenes);
        info->labels = std::move(labels);
        timelineOf(clip)->sceneInfo = std::move(info);
    }
    int32_t intOf(Atom value) { return core->toInt32(value); }
    int32_t currentFrame(Atom clip) { return intOf(get(clip, "currentFrame")); }
    Atom script(const char* name) { return keep(get(scripts, name)); }
    void actOn(Atom clip) { ListenerLog::ofThisThread().clip = clip; }
    static std::vector<std::string>& calls() { return Listeners::calls(); }
    Atom number(double value) { return core->doubleToAtom(value); }

    std::unique_ptr<Listeners> listeners;
    std::unique_ptr<TracingPlayer> player;
    Atom scripts = 0;

private:
    std::vector<std::unique_ptr<movietest::Bytes>> m_tagData;
};

// Frame numbers count from 1; a digit string with white space is a number, anything
// else (3.5 as a Number or a String too) a label. The seek bounds every number.
TEST_F(MovieClipTest, AGotoTakesFrameNumbersDigitStringsAndLabels) {
    struct Case {
        const char* what;
        Atom frame;
        int32_t expected;  // the frame reached, or the error raised
        bool raises = false;
    };
    const Atom clip = clipWithFrames(10, {{2, "two"}, {6, "3.5"}});
    const Case cases[] = {
        {"the number 3", intToAtom(3), 3},
        {"the string 4 with spaces", text(" 4 \t"), 4},
        {"a signed digit string", text("+5"), 5},
        {"the string 3.5", text("3.5"), 7},
        {"the number 3.5", number(3.5), 7},
        {"a label", text("two"), 3},
        {"frame 0 of a timeline without scenes", intToAtom(0), 1},
        {"a negative frame", intToAtom(-4), 1},
        {"a frame past the end", intToAtom(99), 10},
        {"a hexadecimal string is a label", text("0x3"), 2109, true},
        {"a missing label", text("none"), 2109, true},
        {"a label of another case", text("TWO"), 2109, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        call(clip, "gotoAndStop", {intToAtom(6)});
        if (c.raises) {
            EXPECT_EQ(raised([&] { call(clip, "gotoAndStop", {c.frame}); }).errorId, c.expected);
            EXPECT_EQ(currentFrame(clip), 6);
        } else {
            call(clip, "gotoAndStop", {c.frame});
            EXPECT_EQ(currentFrame(clip), c.expected);
        }
    }
    EXPECT_EQ(raised([&] { call(clip, "gotoAndStop", {intToAtom(1), text("Scene 1")}); }).errorId, 2108);
}

// Scene A holds frames 0-3 and scene B frames 4-9; scripts count frames per scene.
TEST_F(MovieClipTest, ScenesGiveTheBaseOfFrameNumbersAndTheReachOfLabels) {
    const Atom clip = clipWithFrames(10);
    giveScenes(clip, {{0, "A", 4}, {4, "B", 6}}, {{1, "a1"}, {6, "b1"}});
    struct Case {
        const char* what;
        std::vector<Atom> arguments;
        int32_t timelineFrame;  // 0-based, or -1 when the goto raises
        int32_t errorId = 0;
    };
    const Case cases[] = {
        {"frame 1 of the current scene", {intToAtom(1)}, 4},
        {"frame 1 of the first scene by name", {intToAtom(1), text("A")}, 0},
        {"frame 0 in a later scene is the last of the one before", {intToAtom(0)}, 3},
        {"a label of the current scene", {text("b1")}, 6},
        {"a label of another scene", {text("a1")}, -1, 2109},
        {"a label of a named scene", {text("a1"), text("A")}, 1},
        {"a scene no record names", {intToAtom(1), text("C")}, -1, 2108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        call(clip, "gotoAndStop", {intToAtom(2), text("B")});
        ASSERT_EQ(timelineOf(clip)->currentFrame, 5);
        if (c.errorId) {
            EXPECT_EQ(raised([&] { call(clip, "gotoAndStop", c.arguments); }).errorId, c.errorId);
        } else {
            call(clip, "gotoAndStop", c.arguments);
            EXPECT_EQ(timelineOf(clip)->currentFrame, c.timelineFrame);
        }
    }

    call(clip, "gotoAndStop", {intToAtom(3), text("B")});
    EXPECT_EQ(currentFrame(clip), 3);
    EXPECT_EQ(textOf(get(get(clip, "currentScene"), "name")), "B");
    EXPECT_EQ(textOf(get(clip, "currentLabel")), "b1");
    const Atom labels = get(clip, "currentLabels");
    ASSERT_EQ(intOf(get(labels, "length")), 1);
    const Atom label = get(labels, "0");
    EXPECT_EQ(textOf(get(label, "name")), "b1");
    EXPECT_EQ(intOf(get(label, "frame")), 3);
    EXPECT_NE(get(clip, "currentScene"), get(clip, "currentScene")) << "a new Scene on every read";
    const Atom scenes = get(clip, "scenes");
    ASSERT_EQ(intOf(get(scenes, "length")), 2);
    EXPECT_EQ(textOf(get(get(scenes, "0"), "name")), "A");
    EXPECT_EQ(intOf(get(get(scenes, "1"), "numFrames")), 6);

    call(clip, "prevScene");
    EXPECT_EQ(timelineOf(clip)->currentFrame, 0);
    call(clip, "prevScene");
    EXPECT_EQ(timelineOf(clip)->currentFrame, 0);
    EXPECT_EQ(textOf(get(clip, "currentLabel")), "null");
    call(clip, "nextScene");
    EXPECT_EQ(timelineOf(clip)->currentFrame, 4);
    call(clip, "nextScene");
    EXPECT_EQ(timelineOf(clip)->currentFrame, 4);
    EXPECT_EQ(get(clip, "isPlaying"), kTrueAtom);
    EXPECT_EQ(textOf(get(clip, "currentLabel")), "a1") << "a label of an earlier scene counts";
}

// Without scene records the timeline is one unnamed scene holding every label.
TEST_F(MovieClipTest, ATimelineWithoutScenesIsOneSceneOfItsFrameLabelTags) {
    const Atom clip = clipWithFrames(6, {{1, "one"}, {4, "four"}});
    const Atom scene = get(clip, "currentScene");
    EXPECT_EQ(textOf(get(scene, "name")), "");
    EXPECT_EQ(intOf(get(scene, "numFrames")), 6);
    const Atom labels = get(scene, "labels");
    ASSERT_EQ(intOf(get(labels, "length")), 2);
    EXPECT_EQ(textOf(get(get(labels, "1"), "name")), "four");
    EXPECT_EQ(intOf(get(get(labels, "1"), "frame")), 5);
    EXPECT_EQ(intOf(get(get(clip, "scenes"), "length")), 1);

    EXPECT_EQ(textOf(get(clip, "currentLabel")), "null");
    call(clip, "gotoAndStop", {intToAtom(3)});
    EXPECT_EQ(textOf(get(clip, "currentLabel")), "one");
    EXPECT_EQ(textOf(get(clip, "currentFrameLabel")), "null");
    call(clip, "prevFrame");
    EXPECT_EQ(textOf(get(clip, "currentFrameLabel")), "one");
    call(clip, "prevFrame");
    call(clip, "prevFrame");
    EXPECT_EQ(currentFrame(clip), 1) << "prevFrame on frame 1 stays";
    call(clip, "nextFrame");
    EXPECT_EQ(currentFrame(clip), 2);
    EXPECT_EQ(intOf(get(clip, "framesLoaded")), 6);
}

// Playing on from the last frame: a looping timeline stays there, one that does not
// loop restarts at frame 1.
TEST_F(MovieClipTest, GotoAndPlayToTheLastFrameRestartsOnlyATimelineThatDoesNotLoop) {
    for (bool loops : {true, false}) {
        SCOPED_TRACE(loops ? "looping" : "not looping");
        const Atom clip = clipWithFrames(5, {}, 10, loops);
        call(clip, "gotoAndPlay", {intToAtom(5)});
        EXPECT_EQ(currentFrame(clip), loops ? 5 : 1);
        EXPECT_EQ(get(clip, "isPlaying"), kTrueAtom);
        EXPECT_TRUE(timelineOf(clip)->isPlaying());
    }
}

TEST_F(MovieClipTest, IsPlayingFollowsPlayAndStopOfAClipOfTwoFramesOrMore) {
    const Atom clip = clipWithFrames(4);
    EXPECT_EQ(get(clip, "isPlaying"), kFalseAtom);
    call(clip, "play");
    EXPECT_EQ(get(clip, "isPlaying"), kTrueAtom);
    call(clip, "gotoAndStop", {intToAtom(3)});
    EXPECT_EQ(get(clip, "isPlaying"), kTrueAtom) << "until stop is called";
    EXPECT_FALSE(timelineOf(clip)->isPlaying());
    call(clip, "stop");
    EXPECT_EQ(get(clip, "isPlaying"), kFalseAtom);

    const Atom single = clipWithFrames(1);
    call(single, "play");
    EXPECT_EQ(get(single, "isPlaying"), kFalseAtom);
}

TEST_F(MovieClipTest, AClipWithoutATimelineAnswersNothingAndHasNoLabels) {
    const Atom clip = keep(construct(definition("MovieClip", "vantor.display")));
    static_cast<MovieClipObject*>(atomObject(clip))->sobject()->setTimeline(nullptr);
    EXPECT_EQ(intOf(get(clip, "currentFrame")), 0);
    EXPECT_EQ(intOf(get(clip, "totalFrames")), 0);
    EXPECT_EQ(intOf(get(clip, "framesLoaded")), 0);
    EXPECT_EQ(get(clip, "currentScene"), kNullObjectAtom);
    EXPECT_EQ(get(clip, "scenes"), kNullObjectAtom);
    EXPECT_EQ(textOf(get(clip, "currentLabel")), "null");
    call(clip, "gotoAndStop", {text("anything"), text("anywhere")});
    EXPECT_EQ(raised([&] { get(clip, "currentLabels"); }).errorId, int32_t(ErrorId::NullObjectReference));
}

// Inside a frame script a goto is recorded; after the script only the last one runs.
TEST_F(MovieClipTest, GotosInsideAFrameScriptRunAfterItReturnsAndOnlyTheLastOne) {
    const Atom clip = clipWithFrames(10);
    actOn(clip);
    call(clip, "addFrameScript", {intToAtom(3), script("jumper")});
    call(clip, "gotoAndStop", {intToAtom(4)});
    EXPECT_EQ(calls(), (std::vector<std::string>{"jumper@4"}));
    EXPECT_EQ(currentFrame(clip), 8);
    EXPECT_EQ(get(clip, "isPlaying"), kTrueAtom);
    EXPECT_TRUE(timelineOf(clip)->isPlaying());
}

// Content of version 10 and later runs the new frame's script inside the goto; version 9
// leaves it to the next queued step.
TEST_F(MovieClipTest, OnlyContentOfVersion10OnRunsTheNewFramesScriptInsideTheGoto) {
    for (int32_t version : {9, 10, 11}) {
        SCOPED_TRACE(version);
        calls().clear();
        const Atom clip = clipWithFrames(5, {}, version);
        actOn(clip);
        call(clip, "addFrameScript", {intToAtom(2), script("record")});
        call(clip, "gotoAndStop", {intToAtom(3)});
        EXPECT_EQ(calls().size(), version >= 10 ? 1u : 0u);
        playerCore()->executeQueued();
        EXPECT_EQ(calls(), (std::vector<std::string>{"record@3"})) << "the script runs once";
    }
}

// The script registered for the frame the clip stands on runs at the next queued step;
// null registered over it keeps it from running.
TEST_F(MovieClipTest, AScriptAddedForTheCurrentFrameRunsAtTheNextQueuedStep) {
    const Atom clip = clipWithFrames(3);
    actOn(clip);
    call(clip, "addFrameScript", {intToAtom(0), script("record")});
    EXPECT_TRUE(calls().empty());
    playerCore()->executeQueued();
    EXPECT_EQ(calls(), (std::vector<std::string>{"record@1"}));

    calls().clear();
    call(clip, "addFrameScript", {intToAtom(0), script("record"), intToAtom(0), kNullObjectAtom});
    playerCore()->executeQueued();
    EXPECT_TRUE(calls().empty());
}

// The queued step's scripts run registered with the safepoint manager of the core's
// worker family, so a safepoint task of another worker waits for them to park; the
// registration ends with the step.
TEST_F(MovieClipTest, TheQueuedStepsScriptsRunRegisteredWithTheWorkerFamilysSafepoints) {
    Aggregate* aggregate = playerCore()->aggregate();
    ASSERT_NE(aggregate, nullptr);
    const Atom clip = clipWithFrames(3);
    actOn(clip);
    call(clip, "addFrameScript", {intToAtom(0), script("record")});
    ListenerLog::ofThisThread().safepointManagers.clear();
    playerCore()->executeQueued();
    EXPECT_EQ(calls(), (std::vector<std::string>{"record@1"}));
    EXPECT_EQ(ListenerLog::ofThisThread().safepointManagers,
              (std::vector<const void*>{&aggregate->safepointManager()}));
    EXPECT_EQ(Zunder::SafepointRecord::current(), nullptr);
}

TEST_F(MovieClipTest, AddFrameScriptNeedsFramesAndScriptsInPairs) {
    const Atom clip = clipWithFrames(3);
    for (std::vector<Atom> arguments :
         {std::vector<Atom>{}, {intToAtom(0)}, {intToAtom(0), kNullObjectAtom, intToAtom(1)}}) {
        SCOPED_TRACE(arguments.size());
        EXPECT_EQ(raised([&] { call(clip, "addFrameScript", arguments); }).errorId, 2001);
    }
}

// The error is the player's to report; the goto's caller goes on and the clip stops.
TEST_F(MovieClipTest, AFrameScriptThatThrowsStopsItsClipAndIsReported) {
    const Atom clip = clipWithFrames(5);
    actOn(clip);
    call(clip, "addFrameScript", {intToAtom(2), script("thrower")});
    call(clip, "gotoAndPlay", {intToAtom(3)});
    EXPECT_EQ(calls(), (std::vector<std::string>{"thrower@3"}));
    EXPECT_EQ(get(clip, "isPlaying"), kFalseAtom);
    EXPECT_FALSE(timelineOf(clip)->isPlaying());
    EXPECT_FALSE(player->lines.empty());
}

// A frame script that recurses without end gets the stack overflow, reported as the
// player reports any error of a frame script; the player goes on, with its stack limit
// back, and the next frame script runs.
TEST_F(MovieClipTest, AFrameScriptThatRecursesWithoutEndOverflowsAndThePlayerGoesOn) {
    const Atom clip = clipWithFrames(6);
    actOn(clip);
    call(clip, "addFrameScript", {intToAtom(2), script("recurser"), intToAtom(4), script("record")});
    call(clip, "gotoAndPlay", {intToAtom(3)});
    EXPECT_EQ(get(clip, "isPlaying"), kFalseAtom);
    ASSERT_FALSE(player->lines.empty());
    EXPECT_NE(player->lines.back().find("Error #1023"), std::string::npos) << player->lines.back();
    EXPECT_EQ(core->stackLimit, playerCore()->playerStackLimit());
    call(clip, "gotoAndStop", {intToAtom(5)});
    EXPECT_EQ(calls(), (std::vector<std::string>{"record@5"}));
    EXPECT_EQ(currentFrame(clip), 5);
}

TEST_F(MovieClipTest, AFrameLabelForFrame5FiresWhenItsClipEntersItsFifthFrame) {
    const Atom clip = clipWithFrames(8, {{4, "five"}});
    const Atom label = keep(get(get(clip, "currentLabels"), "0"));
    EXPECT_EQ(intOf(get(label, "frame")), 5);
    call(label, "addEventListener", {text("frameLabel"), listeners->listener("a")});
    call(clip, "gotoAndStop", {intToAtom(4)});
    EXPECT_TRUE(calls().empty());
    call(clip, "gotoAndStop", {intToAtom(5)});
    EXPECT_EQ(calls(), (std::vector<std::string>{"a"}));
    call(clip, "nextFrame");
    EXPECT_EQ(calls().size(), 1u);
}

// A label of a later scene counts its frame from its scene's first frame.
TEST_F(MovieClipTest, AFrameLabelOfALaterSceneFiresAtItsFrameOfTheWholeTimeline) {
    const Atom clip = clipWithFrames(10);
    giveScenes(clip, {{0, "A", 4}, {4, "B", 6}}, {{6, "b1"}});
    const Atom label = keep(get(get(get(get(clip, "scenes"), "1"), "labels"), "0"));
    EXPECT_EQ(intOf(get(label, "frame")), 3);
    call(label, "addEventListener", {text("frameLabel"), listeners->listener("a")});
    call(clip, "gotoAndStop", {intToAtom(3)});
    EXPECT_TRUE(calls().empty());
    call(clip, "gotoAndStop", {intToAtom(3), text("B")});
    EXPECT_EQ(calls(), (std::vector<std::string>{"a"}));
}

TEST_F(MovieClipTest, EnabledAndTrackAsMenuAreTheClipsLegacyFlags) {
    const Atom clip = clipWithFrames(2);
    EXPECT_EQ(get(clip, "enabled"), kTrueAtom);
    EXPECT_EQ(get(clip, "trackAsMenu"), kFalseAtom);
    set(clip, "enabled", kFalseAtom);
    set(clip, "trackAsMenu", kTrueAtom);
    EXPECT_EQ(get(clip, "enabled"), kFalseAtom);
    EXPECT_EQ(get(clip, "trackAsMenu"), kTrueAtom);
}

// A goto in content of version 9 or earlier marks every display object of the clip's
// subtree as placed by a timeline, so their names are fixed from then on; later content
// leaves a script-added child's name free.
TEST_F(MovieClipTest, AGotoInVersion9ContentFixesTheNamesOfTheClipsSubtree) {
    for (int32_t version : {9, 10}) {
        SCOPED_TRACE(version);
        const Atom clip = clipWithFrames(3, {}, version);
        const Atom holder = keep(construct(definition("Sprite", "vantor.display")));
        const Atom child = keep(construct(definition("Shape", "vantor.display")));
        const Atom outsider = keep(construct(definition("Sprite", "vantor.display")));
        call(clip, "addChild", {holder});
        call(holder, "addChild", {child});
        for (Atom object : {clip, holder, child}) set(object, "name", text("before"));
        call(clip, "gotoAndStop", {intToAtom(2)});
        for (Atom object : {clip, holder, child}) {
            const Outcome renamed = attempt([&] {
                set(object, "name", text("after"));
                return kUndefinedAtom;
            });
            EXPECT_EQ(renamed.threw, version <= 9);
            if (renamed.threw) {
                EXPECT_EQ(renamed.error.errorId, 2078);
                EXPECT_EQ(textOf(get(object, "name")), "before");
            }
        }
        set(outsider, "name", text("free"));
        EXPECT_EQ(textOf(get(outsider, "name")), "free") << "an object outside the subtree";
    }
}

// The walk stops each clip after its children and the receiver last, passes over a child
// that is no container and leaves a subtree of another sandbox running.
TEST_F(MovieClipTest, StopAllMovieClipsStopsTheReachableClipsOfTheSubtree) {
    const Atom root = clipWithFrames(3), inner = clipWithFrames(3), foreign = clipWithFrames(3);
    const Atom foreignChild = clipWithFrames(3),
               holder = keep(construct(definition("Sprite", "vantor.display")));
    call(root, "addChild", {holder});
    call(holder, "addChild", {inner});
    call(root, "addChild", {keep(construct(definition("Shape", "vantor.display")))});
    call(root, "addChild", {foreign});
    call(foreign, "addChild", {foreignChild});
    for (Atom clip : {root, inner, foreign, foreignChild}) call(clip, "play");

    const RemoteSandboxes sandboxes = twoRemoteSandboxes(player.get());
    for (Atom mine : {root, inner, holder})
        static_cast<DisplayObject*>(atomObject(mine))->setSecurityContext(sandboxes.caller);
    static_cast<DisplayObject*>(atomObject(foreign))->setSecurityContext(sandboxes.owner);
    asContentOf(*this, player.get(), 10, sandboxes.caller, [&] { return call(root, "stopAllMovieClips"); });
    struct Expected {
        Atom clip;
        bool playing;
        const char* what;
    };
    for (auto [clip, playing, what] :
         {Expected{root, false, "the receiver"}, Expected{inner, false, "a grandchild"},
          Expected{foreign, true, "another sandbox's child"},
          Expected{foreignChild, true, "a child of that child"}}) {
        EXPECT_EQ(get(clip, "isPlaying"), playing ? kTrueAtom : kFalseAtom) << what;
        EXPECT_EQ(timelineOf(clip)->isPlaying(), playing) << what;
    }

    call(foreign, "stopAllMovieClips");
    EXPECT_EQ(get(foreignChild, "isPlaying"), kFalseAtom) << "engine code reaches every sandbox";
}

}  // namespace
}  // namespace Quenvar
