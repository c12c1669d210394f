// A Loader loading from bytes: a writer movie and a PNG become its child, with the
// events in order and the LoaderInfo answering for the content before and after it is
// ready; content of no known or decodable kind ends in "ioError"; the errors of the
// load's start; unload.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/LoaderObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/LoaderWorld.h"
#include "tools/swf/PngEncoder.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

namespace PlayerErrorId = coreplayer::PlayerErrorId;
namespace Api = abcblock::Api;

class LoaderTest : public LoaderWorld {
protected:
    void loadBytes(Atom loader, Atom bytes) { call(loader, "loadBytes", {bytes, ownDomainContext()}); }
    static std::vector<uint8_t> png(uint32_t width, uint32_t height) {
        return swfwriter::encodePng(width, height,
                                    std::vector<swfwriter::Rgba>(size_t(width) * height, {10, 20, 30, 255}));
    }
};

// The events of a bytes load: no "open"; the length, then the bytes, then "init" once
// the content is the Loader's child and "complete".
TEST_F(LoaderTest, AWriterMovieFromBytesBecomesTheChildWithItsEventsInOrder) {
    MethodFrameScope frame(core, caller);
    const std::vector<uint8_t> file = writerMovie();
    const Atom loader = newLoader();
    const Atom info = get(loader, "contentLoaderInfo");
    EXPECT_EQ(raised([&] { get(info, "width"); }).errorId, PlayerErrorId::NotSufficientlyLoaded);
    EXPECT_EQ(get(loader, "content"), kNullObjectAtom);

    loadBytes(loader, byteArrayOf(file));
    EXPECT_EQ(descriptions(),
              (std::vector<std::string>{progress(0, file.size()), progress(file.size(), file.size()),
                                        plain("init"), plain("complete")}));
    const Atom content = get(loader, "content");
    ASSERT_NE(content, kNullObjectAtom);
    EXPECT_EQ(numberOf(loader, "numChildren"), 1);
    EXPECT_EQ(call(loader, "getChildAt", {intToAtom(0)}), content);
    EXPECT_EQ(get(content, "parent"), loader);
    EXPECT_EQ(textOf(get(info, "url")), caller->securityContext()->url) << "bytes take the caller's URL";
    EXPECT_EQ(textOf(get(info, "loaderURL")), caller->securityContext()->url);
    EXPECT_EQ(static_cast<LoaderObject*>(atomObject(loader))->content()->securityContext(),
              caller->securityContext())
        << "bytes run in the caller's context, not in one their URL would give";
    EXPECT_EQ(numberOf(info, "bytesLoaded"), double(file.size()));
    EXPECT_EQ(numberOf(info, "bytesTotal"), double(file.size()));
    EXPECT_EQ(numberOf(info, "width"), 320);
    EXPECT_EQ(numberOf(info, "height"), 240);
    EXPECT_EQ(numberOf(info, "swfVersion"), 12);
    EXPECT_EQ(numberOf(info, "frameRate"), 24);
    EXPECT_EQ(textOf(get(info, "contentType")), "application/x-brindle-vantor");
    EXPECT_EQ(get(info, "sameDomain"), kTrueAtom);
}

// Bytes take the context of the Loader's own content before version 12, and from
// version 12 on that of the code that gave them.
TEST_F(LoaderTest, BytesTakeTheLoadersContextBeforeVersion12AndTheGiversFrom12On) {
    coreplayer::SecurityContext* giver = player->securityContexts.getContextInSandbox(
        "file:///content/giver.swf", 30, true, coreplayer::SecurityContext::kLocalWithFile);
    for (int32_t version : {11, 12}) {
        coreplayer::SecurityContext* owner = player->securityContexts.getContextInSandbox(
            "file:///content/loader-" + std::to_string(version) + ".swf", version, true,
            coreplayer::SecurityContext::kLocalWithFile);
        Atom loader;
        {
            MethodFrameScope frame(core, movieCodeContext(*this, *player, version, owner));
            loader = newLoader();
        }
        MethodFrameScope frame(core, movieCodeContext(*this, *player, 30, giver));
        loadBytes(loader, byteArrayOf(writerMovie()));
        DisplayObject* content = static_cast<LoaderObject*>(atomObject(loader))->content();
        ASSERT_NE(content, nullptr) << version;
        EXPECT_EQ(content->securityContext(), version < 12 ? owner : giver) << version;
    }
}

// An image becomes a Bitmap whose BitmapData holds the decoded pixels: its sizes answer
// once ready, its SWF properties raise.
TEST_F(LoaderTest, APngFromBytesAnswersItsSizeAndIsNoMovie) {
    MethodFrameScope frame(core, caller);
    const std::vector<uint8_t> file = png(7, 5);
    const Atom loader = newLoader();
    loadBytes(loader, byteArrayOf(file));
    ASSERT_EQ(descriptions().size(), 4u);
    EXPECT_EQ(descriptions()[2], plain("init"));
    EXPECT_EQ(descriptions()[3], plain("complete"));
    const Atom info = get(loader, "contentLoaderInfo");
    const Atom content = get(loader, "content");
    ASSERT_NE(content, kNullObjectAtom);
    EXPECT_TRUE(core->istype(
        content, apiClass(toplevel, Api::vantor_display_Bitmap::classIndex)->ivtable()->traits()));
    EXPECT_EQ(get(content, "parent"), loader);
    const Atom pixels = get(content, "bitmapData");
    ASSERT_NE(pixels, kNullObjectAtom);
    EXPECT_EQ(numberOf(pixels, "width"), 7);
    EXPECT_EQ(numberOf(pixels, "height"), 5);
    EXPECT_EQ(core->toNumber(call(pixels, "getPixel32", {intToAtom(6), intToAtom(4)})), double(0xFF0A141E));
    EXPECT_EQ(textOf(get(info, "contentType")), "image/png");
    EXPECT_EQ(numberOf(info, "width"), 7);
    EXPECT_EQ(numberOf(info, "height"), 5);
    for (const char* name : {"swfVersion", "actionScriptVersion", "frameRate"})
        EXPECT_EQ(raised([&] { get(info, name); }).errorId, PlayerErrorId::NotASwfFile) << name;
}

// Bytes that are no movie nor an image a decoder reads end in ioError 2124, with no
// content and no "init".
TEST_F(LoaderTest, BytesOfNoKnownKindEndInAnIoError) {
    MethodFrameScope frame(core, caller);
    std::vector<uint8_t> truncatedPng = png(4, 4);
    truncatedPng.resize(20);
    const std::vector<std::vector<uint8_t>> cases = {
        {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'},
        truncatedPng,
    };
    for (const auto& bytes : cases) {
        descriptions().clear();
        const Atom loader = newLoader();
        loadBytes(loader, byteArrayOf(bytes));
        ASSERT_FALSE(descriptions().empty());
        EXPECT_NE(descriptions().back().find("errorID=2124"), std::string::npos) << descriptions().back();
        for (const std::string& seen : descriptions()) EXPECT_EQ(seen.find("\"init\""), std::string::npos);
        EXPECT_EQ(get(loader, "content"), kNullObjectAtom);
        EXPECT_EQ(numberOf(loader, "numChildren"), 0);
    }
}

// A new load first drops the content with "unload", so an empty ByteArray still
// removes it before raising 2100; null raises 2007; unload drops the content too.
TEST_F(LoaderTest, TheStartsErrorsAndUnloadDropTheContent) {
    MethodFrameScope frame(core, caller);
    const Atom loader = newLoader();
    loadBytes(loader, byteArrayOf(writerMovie()));
    ASSERT_NE(get(loader, "content"), kNullObjectAtom);
    descriptions().clear();
    EXPECT_EQ(raised([&] { call(loader, "loadBytes", {byteArrayOf({})}); }).errorId,
              PlayerErrorId::LoadBytesEmpty);
    EXPECT_EQ(descriptions(), (std::vector<std::string>{plain("unload")}));
    EXPECT_EQ(get(loader, "content"), kNullObjectAtom);
    EXPECT_EQ(numberOf(loader, "numChildren"), 0);
    EXPECT_EQ(raised([&] { call(loader, "loadBytes", {kNullObjectAtom}); }).errorId,
              PlayerErrorId::NullParameter);

    loadBytes(loader, byteArrayOf(writerMovie()));
    ASSERT_NE(get(loader, "content"), kNullObjectAtom);
    descriptions().clear();
    call(loader, "unload");
    EXPECT_EQ(descriptions(), (std::vector<std::string>{plain("unload")}));
    EXPECT_EQ(get(loader, "content"), kNullObjectAtom);
    EXPECT_EQ(numberOf(loader, "numChildren"), 0);
    EXPECT_EQ(raised([&] { get(get(loader, "contentLoaderInfo"), "width"); }).errorId,
              PlayerErrorId::NotSufficientlyLoaded);
    descriptions().clear();
    call(loader, "unload");
    EXPECT_TRUE(descriptions().empty()) << "no content, no unload";
}

// A finished load tells every dispatcher registered for "allComplete" (trusted local
// content from version 13 registers), with the Loader's LoaderInfo as the target; a
// failed one does not.
TEST_F(LoaderTest, AFinishedLoadBroadcastsAllCompleteWithTheLoaderInfo) {
    coreplayer::SecurityContext* trusted = player->securityContexts.getContextInSandbox(
        "file:///content/trusted.swf", 13, true, coreplayer::SecurityContext::kLocalTrusted);
    coreplayer::PlayerCodeContext* trustedCode = movieCodeContext(*this, *player, 13, trusted);
    const Atom dispatcher =
        keep(construct(definition("EventDispatcher", "vantor.events"), {kNullObjectAtom}));
    {
        MethodFrameScope frame(core, trustedCode);
        call(dispatcher, "addEventListener", {text("allComplete"), listeners->listener("a")});
    }
    MethodFrameScope frame(core, caller);
    const Atom loader = newLoader();
    const auto heard = [] {
        std::vector<size_t> at;
        for (size_t i = 0; i < Listeners::types().size(); ++i)
            if (Listeners::types()[i] == "allComplete") at.push_back(i);
        return at;
    };
    loadBytes(loader, byteArrayOf({'n', 'o', 'n', 'e'}));
    EXPECT_TRUE(heard().empty()) << "a failed load";
    loadBytes(loader, byteArrayOf(writerMovie()));
    const std::vector<size_t> at = heard();
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(Listeners::types()[at[0] - 1], "complete") << "after complete";
    EXPECT_EQ(ListenerLog::ofThisThread().targets.at(at[0]), get(loader, "contentLoaderInfo"));
}

// unloadAndStop stops what the content runs: its movie's timeline no longer plays and a
// Timer its code started stops; a plain unload leaves the Timer running.
TEST_F(LoaderTest, UnloadAndStopStopsTheChildsTimelineAndTimers) {
    MethodFrameScope frame(core, caller);
    swfwriter::MovieDescription twoFrames;
    twoFrames.version = 12;
    twoFrames.fileAttributes = 8;
    twoFrames.frames.resize(2);
    const std::vector<uint8_t> file = swfwriter::writeMovie(twoFrames);
    for (const bool stop : {false, true}) {
        const Atom loader = newLoader();
        loadBytes(loader, byteArrayOf(file));
        const Atom content = get(loader, "content");
        ASSERT_NE(content, kNullObjectAtom);
        call(content, "play");
        ASSERT_EQ(get(content, "isPlaying"), kTrueAtom);
        // The Timer is started as the child's code starts one: with its movie current.
        coreplayer::ScriptPlayer* const running = player->currentMovie;
        player->currentMovie = static_cast<LoaderObject*>(atomObject(loader))->movie();
        const Atom timer = keep(construct(definition("Timer", "vantor.utils"), {core->doubleToAtom(1000)}));
        call(timer, "start");
        player->currentMovie = running;
        ASSERT_EQ(get(timer, "running"), kTrueAtom);

        call(loader, stop ? "unloadAndStop" : "unload");
        EXPECT_EQ(get(loader, "content"), kNullObjectAtom);
        if (stop) {
            EXPECT_EQ(get(content, "isPlaying"), kFalseAtom);
        }
        EXPECT_EQ(get(timer, "running"), stop ? kFalseAtom : kTrueAtom) << stop;
        call(timer, "stop");
    }
}

// The Loader's one child is its content: the child operations scripts call raise 2069
// whatever their arguments, and leave the content where it is.
TEST_F(LoaderTest, TheChildOperationsOfAScriptAreRefused) {
    MethodFrameScope frame(core, caller);
    const Atom loader = newLoader();
    loadBytes(loader, byteArrayOf(writerMovie()));
    const Atom content = get(loader, "content");
    ASSERT_NE(content, kNullObjectAtom);
    const Atom other = keep(construct(definition("Sprite", "vantor.display")));
    const struct {
        const char* method;
        std::vector<Atom> arguments;
    } cases[] = {
        {"addChild", {other}},
        {"addChildAt", {other, intToAtom(0)}},
        {"removeChild", {content}},
        {"removeChildAt", {intToAtom(0)}},
        {"setChildIndex", {content, intToAtom(0)}},
        {"addChild", {kNullObjectAtom}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raised([&] { call(loader, c.method, c.arguments); }).errorId,
                  PlayerErrorId::LoaderMethodNotImplemented)
            << c.method;
    EXPECT_EQ(numberOf(loader, "numChildren"), 1);
    EXPECT_EQ(call(loader, "getChildAt", {intToAtom(0)}), content);
}

// The movie a Loader loaded belongs to the display list of the Loader's node: a Loader
// made off the stage (none) whose container is then placed on the stage takes the
// stage's list, and keeps it once it leaves.
TEST_F(LoaderTest, ALoadersMovieFollowsItsNodeToAnotherDisplayList) {
    MethodFrameScope frame(core, caller);
    const Atom container = keep(construct(definition("Sprite", "vantor.display")));
    const Atom loader = newLoader();
    call(container, "addChild", {loader});
    loadBytes(loader, byteArrayOf(writerMovie()));
    coreplayer::ScriptPlayer* loaded = static_cast<LoaderObject*>(atomObject(loader))->movie();
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->requesterDisplayList.has_value());
    const auto stageList = std::optional<uintptr_t>(reinterpret_cast<uintptr_t>(&player->displayList));

    call(stage, "addChild", {container});
    EXPECT_EQ(loaded->requesterDisplayList, stageList) << "told through its container's move";
    call(stage, "removeChild", {container});
    EXPECT_EQ(loaded->requesterDisplayList, stageList) << "leaving every list changes nothing";

    // Without a movie there is nothing to tell.
    const Atom empty = newLoader();
    call(stage, "addChild", {empty});
    EXPECT_EQ(static_cast<LoaderObject*>(atomObject(empty))->movie(), nullptr);
}

// Script may not dispatch on a LoaderInfo: its events come from the load alone.
TEST_F(LoaderTest, AScriptCannotDispatchOnALoaderInfo) {
    MethodFrameScope frame(core, caller);
    const Atom loader = newLoader();
    const Atom info = get(loader, "contentLoaderInfo");
    const Atom event = keep(construct(definition("Event", "vantor.events"), {text("complete")}));
    EXPECT_EQ(raised([&] { call(info, "dispatchEvent", {event}); }).errorId,
              PlayerErrorId::LoaderInfoMethodNotImplemented);
    EXPECT_TRUE(descriptions().empty()) << "no listener ran";
    loadBytes(loader, byteArrayOf(writerMovie()));
    ASSERT_FALSE(descriptions().empty());
    EXPECT_EQ(descriptions().back(), plain("complete")) << "the load's own events still arrive";
}

}  // namespace
}  // namespace Quenvar
