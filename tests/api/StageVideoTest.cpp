// The stage's stage videos over a view whose display context offers video plane slots:
// one StageVideo per slot, the same list while the count stays, the availability notice
// a listener asks for (with its reason and driver), the checks of viewPort, pan and zoom
// (RangeError from content version 13 on, ArgumentError before), what a layout hands
// the planes, the colour spaces, and the camera permission an attach needs.

#include <cmath>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/StageObject.h"
#include "api/media/StageVideoObject.h"
#include "host/avfoundation/AVCaptureDevice.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/StageVideoWorld.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// Drives the script-facing properties of stage videos through get, set and call, then checks the
// native side: the planes, the crop and the view's pending-layout flag. SetUp of the base world
// empties the thread's listener log and runs the test body as version 30 content, so states
// compared with videoStates come from the running test. Setting a property does not by itself move
// a plane; tests that look at planes call layoutStageVideos first. The number of planes comes from
// planeSlots, which the two derived fixtures override.
class StageVideoTest : public StageVideoWorld<> {
protected:
    // The cast is unchecked, so the atom must hold a StageVideo, such as an element of the stage's
    // list.
    StageVideoObject* native(Atom video) { return static_cast<StageVideoObject*>(atomObject(video)); }
    Atom point(double x, double y) {
        return keep(construct(definition("Point", "vantor.geom"), {number(x), number(y)}));
    }
    // The listener writes what it hears to the log that videoStates returns, so a test reads the
    // outcome there and not from the dispatcher.
    void listen(Atom dispatcher, const char* type) {
        call(dispatcher, "addEventListener", {text(type), listeners->listener("a")});
    }
};

// beforeStage passes planeSlots to the view client, which builds the display context with that
// many slots, so the count has to be settled before the stage exists.
class StageVideoOfTwoPlanesTest : public StageVideoTest {
protected:
    int32_t planeSlots() const override { return 2; }
};

// Zero slots makes videoPlaneCount return 0, the case of a display context that cannot show stage
// video.
class StageVideoWithoutPlanesTest : public StageVideoTest {
protected:
    int32_t planeSlots() const override { return 0; }
};

TEST_F(StageVideoOfTwoPlanesTest, TheStageHasOneStageVideoPerPlaneAndKeepsItsList) {
    const Atom videos = stageVideos();
    EXPECT_EQ(core->toInt32(get(videos, "length")), 2);
    // Atoms are compared, not contents, so a fresh vector holding the same two videos would fail
    // here.
    EXPECT_EQ(stageVideos(), videos) << "the same vector while the count stays";
    const Atom first = atomObject(videos)->getUintProperty(0);
    const Atom second = atomObject(videos)->getUintProperty(1);
    EXPECT_TRUE(
        isApiInstance(toplevel, atomObject(first), abcblock::Api::vantor_media_StageVideo::classIndex));
    EXPECT_NE(first, second);
    EXPECT_NE(native(first)->plane(), nullptr);
    // Two videos sharing one plane would overwrite each other's viewport and picture, so distinct
    // objects are not enough; their planes must differ too.
    EXPECT_NE(native(first)->plane(), native(second)->plane());
    // raised catches the script error and hands back its class and id, so the test goes on after
    // the refused construction.
    const Raised made = raised([&] { construct(definition("StageVideo", "vantor.media")); });
    EXPECT_EQ(made.errorId, int32_t(ErrorId::CannotInstantiate)) << "scripts cannot make one";
}

// The property still gives a vector when there are no planes, one of length 0 and not null, so
// scripts can read its length without a check.
TEST_F(StageVideoWithoutPlanesTest, NoPlaneMeansNoStageVideo) {
    EXPECT_EQ(core->toInt32(get(stageVideos(), "length")), 0);
}

// The notice waits for the next flush; a flush without a pending listener sends none.
TEST_F(StageVideoTest, AnAvailabilityListenerHearsAvailableWithNoError) {
    listen(stage, "stageVideoAvailability");
    EXPECT_TRUE(videoStates().empty()) << "not while the listener is added";
    auto* stageObject = static_cast<StageObject*>(atomObject(stage));
    stageObject->flushStageVideoAvailability();
    EXPECT_EQ(videoStates(), std::vector<std::string>{"available noError software"});
    // The first flush used up the pending request, so the second one must leave the log at one
    // entry.
    stageObject->flushStageVideoAvailability();
    EXPECT_EQ(videoStates().size(), 1u) << "sent once";
}

TEST_F(StageVideoWithoutPlanesTest, WithoutPlanesTheListenerHearsUnavailable) {
    listen(stage, "stageVideoAvailability");
    // Here the notice arrives through the player's own step, not a direct flush, which shows that
    // the step delivers what is pending.
    player->doNetworkStep();
    EXPECT_EQ(videoStates(), std::vector<std::string>{"unavailable wModeIncompatible unknown"});
}

TEST_F(StageVideoTest, AViewportIsCheckedThenStored) {
    const Atom video = firstStageVideo();
    set(video, "viewPort", rectangle(0, 0, 8191, 100));
    EXPECT_EQ(textOf(call(get(video, "viewPort"), "toString")), "(x=0, y=0, w=8191, h=100)");
    struct Case {
        const char* what;
        Atom rect;
        int32_t errorId;
    };
    const double infinity = INFINITY;
    // Two kinds of refusal: a finite value beyond the limits gives IndexOutOfBounds, while a
    // negative size, NaN or infinity gives InvalidParam. The limit is inclusive at 8191, as the
    // width stored above shows, and 8192 is the first size refused.
    const Case cases[] = {
        {"width 8192", rectangle(0, 0, 8192, 10), ErrorId::IndexOutOfBounds},
        {"height 8192", rectangle(0, 0, 10, 8192), ErrorId::IndexOutOfBounds},
        {"x below -8192", rectangle(-8193, 0, 10, 10), ErrorId::IndexOutOfBounds},
        {"y above 8191", rectangle(0, 8192, 10, 10), ErrorId::IndexOutOfBounds},
        {"negative width", rectangle(10, 0, -5, 10), ErrorId::InvalidParam},
        {"negative height", rectangle(0, 10, 5, -1), ErrorId::InvalidParam},
        {"NaN x", rectangle(std::nan(""), 0, 10, 10), ErrorId::InvalidParam},
        {"infinite height", rectangle(0, 0, 10, infinity), ErrorId::InvalidParam},
    };
    // 13 and 12 sit on either side of the change of error class. The error id must stay the same
    // in both; only the class differs.
    for (int32_t version : {13, 12}) {
        runAsContentOf(version);
        for (const Case& c : cases) {
            const Raised error = raised([&] { set(video, "viewPort", c.rect); });
            EXPECT_EQ(error.errorId, c.errorId) << c.what << " in version " << version;
            EXPECT_EQ(error.classId,
                      version > 12 ? Toplevel::kRangeErrorClass : Toplevel::kArgumentErrorClass)
                << c.what << " in version " << version;
        }
    }
    // The loop ended with version 12, so null is tried as version 12 content and still gives a
    // TypeError, not the ArgumentError of the other refusals there.
    const Raised null = raised([&] { set(video, "viewPort", kNullObjectAtom); });
    EXPECT_EQ(null.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(null.errorId, ErrorId::NullPointer);
    // After sixteen refused rectangles and a null, the first value must still be there, so a
    // setter has to finish its checks before it stores anything.
    EXPECT_EQ(textOf(call(get(video, "viewPort"), "toString")), "(x=0, y=0, w=8191, h=100)")
        << "no refused viewport was stored";
}

// A change asks for a layout; the same viewport again does not.
TEST_F(StageVideoTest, OnlyAChangedViewportAsksForALayout) {
    const Atom video = firstStageVideo();
    // Laying out first takes care of any request left from creating the video, so the flag seen
    // after the next set can only come from that set.
    view->layoutStageVideos();
    set(video, "viewPort", rectangle(4, 4, 20, 10));
    EXPECT_TRUE(view->stageVideoLayoutPending);
    view->layoutStageVideos();
    EXPECT_FALSE(view->stageVideoLayoutPending);
    set(video, "viewPort", rectangle(4, 4, 20, 10));
    EXPECT_FALSE(view->stageVideoLayoutPending) << "the same viewport twice lays the planes out once";
    const render::VideoPlane* plane = native(video)->plane();
    // The script gives position and size, the plane holds edges: x 4 with width 20 gives xmax 24,
    // and y 4 with height 10 gives ymax 14.
    EXPECT_EQ(plane->viewport.xmin, 4);
    EXPECT_EQ(plane->viewport.xmax, 24);
    EXPECT_EQ(plane->viewport.ymin, 4);
    EXPECT_EQ(plane->viewport.ymax, 14);
}

TEST_F(StageVideoTest, PanAndZoomStayInTheirRanges) {
    const Atom video = firstStageVideo();
    struct Case {
        const char* property;
        double x, y;
        int32_t errorId;
    };
    // Each refused point has one bad coordinate, in x or in y, so both are shown to be checked.
    // Pan runs from -1 to 1 and zoom up to 16; 0.5 is too small a zoom.
    const Case cases[] = {
        {"pan", 1.5, 0, ErrorId::IndexOutOfBounds},      {"pan", 0, -1.01, ErrorId::IndexOutOfBounds},
        {"pan", std::nan(""), 0, ErrorId::InvalidParam}, {"zoom", 0.5, 1, ErrorId::IndexOutOfBounds},
        {"zoom", 1, 16.5, ErrorId::IndexOutOfBounds},    {"zoom", INFINITY, 2, ErrorId::InvalidParam},
    };
    for (const Case& c : cases) {
        const Raised error = raised([&] { set(video, c.property, point(c.x, c.y)); });
        EXPECT_EQ(error.errorId, c.errorId) << c.property << " " << c.x << "," << c.y;
        EXPECT_EQ(error.classId, Toplevel::kRangeErrorClass) << c.property;
    }
    for (const char* property : {"pan", "zoom"}) {
        const Raised null = raised([&] { set(video, property, kNullObjectAtom); });
        EXPECT_EQ(null.classId, Toplevel::kTypeErrorClass) << property;
        EXPECT_EQ(null.errorId, ErrorId::NullPointer) << property;
    }
    set(video, "pan", point(1, -1));
    set(video, "zoom", point(16, 2));
    // The accepted points lie on the limits, pan 1 and -1 and zoom 16, so the ranges include their
    // ends.
    EXPECT_EQ(textOf(call(get(video, "pan"), "toString")), "(x=1, y=-1)");
    EXPECT_EQ(textOf(call(get(video, "zoom"), "toString")), "(x=16, y=2)");
}

// Zoom 2 shows half of each side; pan -1 the left or top edge, 0 the centre, 1 the right
// or bottom edge.
TEST_F(StageVideoTest, ZoomAndPanChooseTheVisiblePartOfThePicture) {
    const Atom video = firstStageVideo();
    StageVideoObject* shown = native(video);
    struct Case {
        double zoomX, zoomY, panX, panY;
        // The initialisers below give the edges in the order xmin, xmax, ymin, ymax.
        Zunder::SRECT crop;
    };
    // With zoom 4 and pan 1 across, the part is 640 / 4 = 160 wide and ends at the right edge,
    // giving 480 to 640. The last case pins the rounding: 640 / 3 becomes 213 whole pixels, and
    // pan 0.5 puts the left edge at 319, where exact arithmetic would give 320, so the right edge
    // is 319 + 213 = 532.
    const Case cases[] = {
        {1, 1, 0, 0, {0, 640, 0, 480}},       {2, 2, 0, 0, {160, 480, 120, 360}},
        {2, 2, -1, 1, {0, 320, 240, 480}},    {4, 1, 1, 0, {480, 640, 0, 480}},
        {3, 3, 0.5, 0, {319, 532, 160, 320}},
    };
    for (const Case& c : cases) {
        set(video, "zoom", point(c.zoomX, c.zoomY));
        set(video, "pan", point(c.panX, c.panY));
        // The picture size is passed in, so the crop can be worked out without a stream or a
        // decoded picture. Zoom and pan must be set before this call, as it reads both.
        shown->updatePlaneRect(640, 480);
        const Zunder::SRECT& crop = shown->cropRect();
        EXPECT_EQ(crop.xmin, c.crop.xmin) << c.zoomX << " " << c.panX;
        EXPECT_EQ(crop.xmax, c.crop.xmax) << c.zoomX << " " << c.panX;
        EXPECT_EQ(crop.ymin, c.crop.ymin) << c.zoomY << " " << c.panY;
        EXPECT_EQ(crop.ymax, c.crop.ymax) << c.zoomY << " " << c.panY;
    }
}

// Lower depths take the lower slots; equal depths keep the list's order.
TEST_F(StageVideoOfTwoPlanesTest, DepthOrdersThePlanesSlots) {
    const Atom videos = stageVideos();
    const Atom first = atomObject(videos)->getUintProperty(0);
    const Atom second = atomObject(videos)->getUintProperty(1);
    keep(first);
    keep(second);
    // Both videos get the same viewport, so position cannot explain the order of the slots.
    for (Atom video : {first, second}) set(video, "viewPort", rectangle(0, 0, 8, 8));
    view->layoutStageVideos();
    EXPECT_EQ(display()->planes[0], native(first)->plane());
    EXPECT_EQ(display()->planes[1], native(second)->plane());
    set(first, "depth", intToAtom(5));
    EXPECT_EQ(get(first, "depth"), intToAtom(5));
    view->layoutStageVideos();
    EXPECT_EQ(display()->planes[0], native(second)->plane());
    EXPECT_EQ(display()->planes[1], native(first)->plane());
}

TEST_F(StageVideoTest, ColourSpacesAreTheDisplayContextsByName) {
    const Atom video = firstStageVideo();
    const Atom spaces = get(video, "colorSpaces");
    std::vector<std::string> names;
    for (uint32_t i = 0; i < uint32_t(core->toInt32(get(spaces, "length"))); ++i)
        names.push_back(textOf(atomObject(spaces)->getUintProperty(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"BT.601", "BT.601 full range", "BT.709", "BT.709 full range",
                                               "SMP240M", "SMP240M full range", "USFCC", "USFCC full range",
                                               "RGB"}));
    // A second read gives the same vector object, so a script that holds on to it sees the later
    // contents as well.
    EXPECT_EQ(get(video, "colorSpaces"), spaces) << "one vector, refilled";
    EXPECT_EQ(get(video, "videoWidth"), intToAtom(0)) << "no picture yet";
}

// When the display context's plane count changes, the stage videos of the old list hear
// their plane went and a new list replaces them.
TEST_F(StageVideoTest, AStageVideoWhosePlaneGoesReportsUnavailable) {
    const Atom video = firstStageVideo();
    call(video, "addEventListener", {text("renderState"), listeners->listener("a")});
    // display() gives the context the view made, and it exists by now because the stage's list has
    // been read. Changing slots alters what videoPlaneCount returns, but nothing happens until the
    // view compares counts in updateStageVideos.
    display()->slots = 2;
    EXPECT_TRUE(view->updateStageVideos());
    EXPECT_EQ(videoStates(), std::vector<std::string>{"unavailable Unknown null"});
    // A script may still hold the old video, so it has to stay usable without a plane: its width
    // reads 0 instead of failing.
    EXPECT_EQ(native(video)->plane(), nullptr);
    EXPECT_EQ(get(video, "videoWidth"), intToAtom(0));
    const Atom videos = stageVideos();
    EXPECT_EQ(core->toInt32(get(videos, "length")), 2);
    EXPECT_NE(atomObject(videos)->getUintProperty(0), video) << "a new list";
}

TEST_F(StageVideoTest, AttachingACameraNeedsThePermissionEvenForNull) {
    const Atom video = firstStageVideo();
    player->swfVersionLevel = 59;
    // The status is set through a static call and outlives this player, so it is put back right
    // after the attempt, before any expectation. raised keeps the script error from skipping that
    // step.
    host::AVCaptureDevice::setAuthorizationStatus(host::AVMediaType::kVideo,
                                                  host::AVAuthorizationStatusDenied);
    const Raised refused = raised([&] { call(video, "attachCamera", {kNullObjectAtom}); });
    host::AVCaptureDevice::setAuthorizationStatus(host::AVMediaType::kVideo,
                                                  host::AVAuthorizationStatusAuthorized);
    player->swfVersionLevel = 58;
    EXPECT_EQ(refused.errorId, coreplayer::PlayerErrorId::PermissionRequired);
    call(video, "attachNetStream", {kNullObjectAtom});
}

}  // namespace
}  // namespace Quenvar
