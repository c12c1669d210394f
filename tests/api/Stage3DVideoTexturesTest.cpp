// Video textures from scripts over the recording backend: the factory's checks and
// accounting, the sources a texture connects to (a NetStream's core, once), the errors
// of a disposed texture or context, the size of the pictures, and the notifications of
// delivered pictures, which wait for the Stage3D's poll: one "renderState" before the
// first picture of a source and one "textureReady" per picture.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/ApiClassLookup.h"
#include "api/display3D/TextureVideo3DObject.h"
#include "api/net/NetStreamObject.h"
#include "media/stream/NetStreamCore.h"
#include "media/video/ColourSpaceNames.h"
#include "stage3d/core/TextureCore.h"
#include "tests/api/Stage3DWorld.h"

namespace Quenvar {
namespace {

// Runs scripted calls against a Context3D on a recording core, then looks behind the script values
// at the native texture, the stream core and the context's accounting. Pictures are pushed
// natively through the texture's viewer, which changes the reported size at once but leaves the
// events waiting until poll() runs the listeners. What listeners hear collects in one growing log,
// so a test notes the log's length before an action and examines only the entries after it.
constexpr uint32_t kVideoKind = uint32_t(stage3d::ResourceKind::VideoTexture);

class Stage3DVideoTexturesTest : public Stage3DWorld {
protected:
    // The base world must be set up first, because readyContext() uses its stage, platform and
    // listeners. That call also listens for context events with the same describer, so the log
    // need not be empty when a test starts.
    void SetUp() override {
        Stage3DWorld::SetUp();
        context = readyContext();
    }
    Atom videoTexture() { return keep(call(context, "createVideoTexture")); }
    // The cast is unchecked, so the atom must hold a video texture. It may be a disposed one: the
    // object remains reachable and its resource() is then null.
    static TextureVideo3DObject* objectOf(Atom texture) {
        return static_cast<TextureVideo3DObject*>(atomObject(texture));
    }
    Atom netStream() {
        const Atom connection = keep(construct(definition("NetConnection", "vantor.net")));
        call(connection, "connect", {kNullObjectAtom});
        return keep(construct(definition("NetStream", "vantor.net"), {connection}));
    }
    static coreplayer::NetStreamCore* streamCoreOf(Atom stream) {
        return static_cast<NetStreamObject*>(atomObject(stream))->streamCore();
    }
    // Both event types go to the same listener, so one log keeps their order relative to each
    // other.
    void listen(Atom texture) {
        call(texture, "addEventListener", {text("renderState"), listeners->listener("describer")});
        call(texture, "addEventListener", {text("textureReady"), listeners->listener("describer")});
    }
    // A camera-style picture of `width` x `height` opaque grey words.
    static void deliver(Atom texture, int32_t width, int32_t height) {
        // Each side is widened before multiplying, so the product is not computed in int32_t; a
        // negative side would turn into a huge count.
        std::vector<uint32_t> words(size_t(width) * size_t(height), 0xFF808080u);
        objectOf(texture)->viewer().showPicture(words.data(), width, height);
    }
    // The start is clamped to the log's length: with 5 entries seen and only 3 in the log, the
    // range is empty instead of starting past the end.
    std::vector<std::string> heardSince(size_t seen) {
        // Both iterators must come from one vector, and heard() returns a new copy at each call,
        // so the copy is held here.
        const std::vector<std::string> all = heard();
        return {all.begin() + std::ptrdiff_t(std::min(seen, all.size())), all.end()};
    }

    Atom context = 0;
};

TEST_F(Stage3DVideoTexturesTest, TheFactoryMakesAVideoTextureAccountedAtOneByte) {
    const Atom texture = videoTexture();
    EXPECT_TRUE(isApiInstance(toplevel, atomObject(texture),
                              abcblock::Api::vantor_display3D_textures_VideoTexture::classIndex));
    stage3d::Context3DCore* core = platform->made;
    EXPECT_EQ(core->countUsed(kVideoKind), 1u);
    EXPECT_EQ(core->memoryUsed(kVideoKind), 1u);
    EXPECT_EQ(get(texture, "videoWidth"), intToAtom(0));
    EXPECT_EQ(get(texture, "videoHeight"), intToAtom(0));
    call(texture, "dispose");
    EXPECT_EQ(objectOf(texture)->resource(), nullptr);
    EXPECT_EQ(core->countUsed(kVideoKind), 0u);
    EXPECT_EQ(core->memoryUsed(kVideoKind), 0u);
    // Reading the size of a disposed texture gives 0 and raises nothing, unlike the attach calls,
    // which refuse with 3694.
    EXPECT_EQ(get(texture, "videoWidth"), intToAtom(0));
}

// A context holds at most four video textures (four bytes of accounting): a fifth is
// refused with nothing reserved, and disposing one makes room again.
TEST_F(Stage3DVideoTexturesTest, AFifthVideoTextureExceedsTheResourceLimit) {
    std::vector<Atom> textures;
    for (int i = 0; i < 4; ++i) textures.push_back(videoTexture());
    stage3d::Context3DCore* core = platform->made;
    const auto error = raised([&] { call(context, "createVideoTexture"); });
    EXPECT_EQ(error.errorId, 3691) << error.message;
    // The full sentence can be compared because the world attaches a quiet debugger; messages take
    // their template text from that.
    EXPECT_EQ(error.message, "Error #3691: Resource limit for this resource type exceeded.");
    EXPECT_EQ(core->countUsed(kVideoKind), 4u);
    EXPECT_EQ(core->memoryUsed(kVideoKind), 4u);
    // A texture from the middle is disposed, not the newest, so room does not depend on order: 4 -
    // 1 + 1 leaves the count at 4.
    call(textures[1], "dispose");
    EXPECT_NE(videoTexture(), 0) << "a disposed texture gives its place back";
    EXPECT_EQ(core->countUsed(kVideoKind), 4u);
}

TEST_F(Stage3DVideoTexturesTest, DisposedObjectsRefuseWith3694) {
    const Atom texture = videoTexture();
    // This one is never disposed itself, so its refusal further down can come only from its
    // context being disposed.
    const Atom other = videoTexture();
    call(texture, "dispose");
    const Atom stream = netStream();
    struct Row {
        const char* what;
        std::function<void()> body;
    };
    // The null rows matter because null is a valid argument on a live texture, where it detaches
    // the stream. Here the disposed check has to win over that.
    const std::vector<Row> disposedTexture = {
        {"a stream", [&] { call(texture, "attachNetStream", {stream}); }},
        {"no stream", [&] { call(texture, "attachNetStream", {kNullObjectAtom}); }},
        {"no camera", [&] { call(texture, "attachCamera", {kNullObjectAtom}); }},
    };
    for (const Row& row : disposedTexture) {
        const Raised error = raised(row.body);
        EXPECT_EQ(error.errorId, 3694) << row.what << ": " << error.message;
    }
    // Disposing again is harmless.
    call(texture, "dispose");
    call(context, "dispose");
    EXPECT_EQ(raised([&] { call(other, "attachNetStream", {kNullObjectAtom}); }).errorId, 3694);
    EXPECT_EQ(raised([&] { call(context, "createVideoTexture"); }).errorId, 3694);
}

TEST_F(Stage3DVideoTexturesTest, AStreamIsConnectedOnceAndLetGoByNullOrDispose) {
    const Atom texture = videoTexture();
    const Atom stream = netStream();
    // The viewer count is read from the stream's side, so it can still be checked after the
    // texture has let go or been disposed.
    coreplayer::NetStreamCore* streamCore = streamCoreOf(stream);
    ASSERT_NE(streamCore, nullptr);
    call(texture, "attachNetStream", {stream});
    call(texture, "attachNetStream", {stream});
    EXPECT_EQ(streamCore->viewerCount(), 1u);
    EXPECT_EQ(objectOf(texture)->source(), atomObject(stream));
    // This width is not a picture size: no picture has been delivered, yet it is 1 with a source
    // attached and 0 without one. Scripts read the picture's size from videoWidth and videoHeight.
    EXPECT_EQ(objectOf(texture)->resource()->width, 1u);

    call(texture, "attachNetStream", {kNullObjectAtom});
    EXPECT_EQ(streamCore->viewerCount(), 0u);
    EXPECT_EQ(objectOf(texture)->source(), nullptr);
    // No source: draws get no picture from the core.
    EXPECT_EQ(objectOf(texture)->resource()->width, 0u);

    // A source attached again shows its pictures again.
    call(texture, "attachNetStream", {stream});
    EXPECT_EQ(objectOf(texture)->resource()->width, 1u);
    // The stream is still attached here, so dispose itself must remove the viewer without a
    // detaching call first.
    call(texture, "dispose");
    EXPECT_EQ(streamCore->viewerCount(), 0u);
}

TEST_F(Stage3DVideoTexturesTest, APictureWaitsForThePollThenReportsRenderStateAndOneReadyEach) {
    const Atom texture = videoTexture();
    listen(texture);
    call(texture, "attachNetStream", {netStream()});
    // Taken after attaching, so anything heard during the setup is left out of the counts below.
    const size_t before = heard().size();
    deliver(texture, 8, 6);
    EXPECT_EQ(heardSince(before).size(), 0u) << "no script runs while a source delivers";
    EXPECT_EQ(get(texture, "videoWidth"), intToAtom(8));
    EXPECT_EQ(get(texture, "videoHeight"), intToAtom(6));
    // A second picture before the same poll shows that waiting pictures are counted, not merged:
    // one renderState and two textureReady make the 3 entries below.
    deliver(texture, 8, 6);
    poll();
    const std::vector<std::string> first = heardSince(before);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NE(first[0].find("renderState"), std::string::npos) << first[0];
    EXPECT_NE(first[1].find("textureReady"), std::string::npos) << first[1];
    EXPECT_NE(first[2].find("textureReady"), std::string::npos) << first[2];

    // Later pictures of the same source: "textureReady" alone; nothing without a picture.
    const size_t later = heard().size();
    poll();
    EXPECT_EQ(heardSince(later).size(), 0u);
    deliver(texture, 8, 6);
    poll();
    ASSERT_EQ(heardSince(later).size(), 1u);
    EXPECT_NE(heardSince(later)[0].find("textureReady"), std::string::npos);

    // A disposed texture reports nothing that waited.
    deliver(texture, 8, 6);
    call(texture, "dispose");
    // Taken after the dispose, so the count covers only what the poll would add for the picture
    // still waiting.
    const size_t gone = heard().size();
    poll();
    EXPECT_EQ(heardSince(gone).size(), 0u);
}

// Adding 16 to an index selects the full range form: 16 is 0 + 16 and 20 is 4 + 16. Not every name
// has one: 6 is RGB but 22 is Unknown, and 21 is plain Unknown with no suffix. Negative indices
// are Unknown too.
TEST_F(Stage3DVideoTexturesTest, ColourSpaceNamesFollowTheTable) {
    const struct {
        int32_t index;
        const char* name;
    } rows[] = {{0, "BT.601"},
                {1, "BT.709"},
                {2, "SMP240M"},
                {3, "USFCC"},
                {4, "Custom"},
                {5, "Unknown"},
                {6, "RGB"},
                {7, "Unknown"},
                {15, "Unknown"},
                {16, "BT.601 full range"},
                {20, "Custom full range"},
                {21, "Unknown"},
                {22, "Unknown"},
                {-1, "Unknown"}};
    for (const auto& row : rows) EXPECT_STREQ(coreplayer::colourSpaceName(row.index), row.name) << row.index;
}

TEST_F(Stage3DVideoTexturesTest, RenderStateCarriesItsStatusAndColourSpace) {
    const struct {
        uint32_t status;
        const char* name;
    } rows[] = {{1, "software"}, {2, "accelerated"}, {0, "unavailable"}, {3, "unavailable"}};
    for (const auto& row : rows) EXPECT_STREQ(TextureVideo3DObject::statusName(row.status), row.name);

    // Built with five arguments, the event leaves codecInfo null, as checked below.
    const Atom event =
        keep(construct(definition("VideoTextureEvent", "vantor.events"),
                       {text("renderState"), kFalseAtom, kFalseAtom, text("software"), text("RGB")}));
    EXPECT_EQ(textOf(get(event, "status")), "software");
    EXPECT_EQ(textOf(get(event, "colorSpace")), "RGB");
    EXPECT_TRUE(isNullAtom(get(event, "codecInfo")));
    EXPECT_EQ(textOf(get(definition("VideoTextureEvent", "vantor.events"), "RENDER_STATE")), "renderState");

    const Atom texture = videoTexture();
    listen(texture);
    const size_t before = heard().size();
    // Dispatched directly, the event reaches the listener at once, with no source, picture or
    // poll. Status 2 is accelerated and colour space 21 is Unknown by the tables above; only the
    // event's type is checked here.
    objectOf(texture)->dispatchRenderState(2, 21);
    const std::vector<std::string> events = heardSince(before);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("renderState"), std::string::npos) << events[0];
}

}  // namespace
}  // namespace Quenvar
