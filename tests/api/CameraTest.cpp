// Cameras of a script world on virtual time over this platform's capture stand-in: the
// frame-queue thread sends numbered BGRA frames (pixel (x, y) of frame n is 0xFF, n, y,
// x as A, R, G, B) at the granted rate, and once a frame the player's camera list takes
// the newest one. Shown here: getCamera's default and named devices, names, the settings
// natives, the permission check, the picture in an attached Video, the clipped pixel
// copies, the activity events against the motion level, the platform's support answer,
// the legacy natives of class 2102 over the same instances, and a legacy movie's Video
// showing a legacy camera.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/media/CameraInstance.h"
#include "api/media/CameraInstanceManager.h"
#include "api/media/CameraObject.h"
#include "api/media/VideoObject.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "avm1/natives/VideoMethodIndexes.h"
#include "base/vmpi/ClockSource.h"
#include "display/node/SObject.h"
#include "display/node/VideoDisplayRecord.h"
#include "host/avfoundation/AVCaptureDevice.h"
#include "host/uikit/UIDevice.h"
#include "ios/devices/IOSPlatformCamera.h"
#include "media/camera/CoreCamera.h"
#include "player/core/ActionScriptStack.h"
#include "player/script/PlayerErrorId.h"
#include "render/bitmaps/SBitmapCore.h"
#include "storage/settings/SettingsManager.h"
#include "tests/api/CameraWorld.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/display/EmbeddedVideoMovie.h"
#include "tests/support/TestTime.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using LegacyAtom = avm1::ScriptAtom;

// Checks camera behaviour from script down to the captured pixels. The frame number, row and
// column are written into each pixel, so a test can read from a picture which frame it shows and
// then check any other pixel against the same formula. A test goes through script calls, then
// looks below them at the camera's instance, the device it shares and the platform session.
// Pictures need a fixed order: attach a viewer, run the camera list once so the capture starts,
// then advance the virtual clock frame by frame. The frame number occupies eight bits, so
// comparisons of "newer" hold only within the first 255 frames.
uint32_t framePixel(uint64_t frame, int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(frame & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t(x & 0xFF);
}

// Picture pixel (x, y) of the default 160 x 120 camera: the centre of its 192 x 144
// capture, 16 pixels in and 12 rows down.
uint32_t shownPixel(uint64_t frame, int32_t x, int32_t y) {
    // The margins are half of what the cut removes: (192 - 160) / 2 = 16 and (144 - 120) / 2 = 12.
    // Shown pixel (0, 0) of frame 3 is therefore capture pixel (16, 12), the word 0xFF030C10.
    return framePixel(frame, x + 16, y + 12);
}

// Fixture that ties script objects, native instances and the capture thread together. The one
// piece of state a test must keep right is `sleepers`: playFrame waits for that many threads, so
// it has to change when a capture starts.
class CameraTest : public CameraWorld<PlayerStageWorld<>> {
protected:
    // The machine name belongs to the one current device, which outlives a test, so it is put back
    // here for the tests that follow one that changed it.
    void TearDown() override {
        CameraWorld::TearDown();
        host::UIDevice::currentDevice().setMachine("iPhone10,3");
    }

    Atom cameraClass() { return definition("Camera", "vantor.media"); }
    // An empty list calls getCamera with no argument at all, which asks for the default device; a
    // text argument asks for a device by its index.
    Atom getCamera(std::vector<Atom> arguments = {}) {
        return keep(call(cameraClass(), "getCamera", arguments));
    }
    // The cast is unchecked, so the atom must hold a camera object. Tests that could receive the
    // null atom assert isObjectAtom first.
    static CameraObject* faceOf(Atom camera) { return static_cast<CameraObject*>(atomObject(camera)); }
    // Goes from script object to device to platform. Two camera objects over one device therefore
    // reach the same session.
    static ios::IOSPlatformCamera& platformOf(Atom camera) {
        return *static_cast<ios::IOSPlatformCamera*>(faceOf(camera)->getDevice()->platform());
    }
    Atom newVideo() { return keep(construct(definition("Video", "vantor.media"))); }
    static VideoObject* videoOf(Atom video) { return static_cast<VideoObject*>(atomObject(video)); }
    Atom newRectangle(double x, double y, double width, double height) {
        return keep(construct(definition("Rectangle", "vantor.geom"),
                              {number(x), number(y), number(width), number(height)}));
    }
    // The byte order is set before the array is handed to a copy, because the copy writes its
    // words in the order the array asks for.
    Atom newByteArray(const char* endian) {
        const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
        set(bytes, "endian", text(endian));
        return bytes;
    }
    Atom newUintVector(uint32_t length) {
        auto* vectors = static_cast<UIntVectorClass*>(toplevel->builtinClass(UIntVectorKind::kClassId));
        return keep(vectors->newVector(length)->toAtom());
    }
    void listen(Atom dispatcher, const char* type) {
        call(dispatcher, "addEventListener", {text(type), listeners->listener("describer")});
    }
    // One player frame: the clock moves on by `millis` once the frame-queue thread waits,
    // the thread delivers what fell due, then the camera list runs.
    bool playFrame(uint64_t millis = 67) {
        // This wait makes sure every thread is already asleep on the clock, so that the advance
        // reaches them all.
        clock.waitForSleepers(sleepers);
        clock.advance(millis * kMillisecond);
        // The second wait ends when the woken threads sleep again, which means a due frame has
        // been delivered before the camera list looks for it. Without it the result would depend
        // on thread timing.
        clock.waitForSleepers(sleepers);
        return player->cameras().updateAll();
    }
    // The first frame with a viewer starts the capture; the next ones show pictures.
    void startShowing(Atom camera, Atom video) {
        // Attaching only registers the viewer; the capture itself starts in the following
        // updateAll.
        call(video, "attachCamera", {camera});
        player->cameras().updateAll();
        // A failed ASSERT leaves only this helper, not the test that called it, and `sleepers`
        // then keeps its old value.
        ASSERT_TRUE(platformOf(camera).session().isRunning());
        sleepers = 2;
    }
    // Returns the lines logged since `seen` and moves `seen` to the end, so consecutive calls
    // never report the same event twice. Take the first `seen` before the action under test.
    std::vector<std::string> heardSince(size_t& seen) {
        const std::vector<std::string>& all = ListenerLog::ofThisThread().descriptions;
        std::vector<std::string> out(all.begin() + std::ptrdiff_t(seen), all.end());
        seen = all.size();
        return out;
    }
    // Counts lines, not occurrences: a line holding the part twice adds one. Because it matches
    // substrings, one event line can count both for its type and for a value printed in it.
    static size_t countOf(const std::vector<std::string>& lines, const std::string& part) {
        size_t count = 0;
        for (const std::string& line : lines) count += line.find(part) != std::string::npos;
        return count;
    }

    // ----- the legacy class
    LegacyAtom legacyCall(LegacyAtom receiver, uint32_t method, std::initializer_list<LegacyAtom> arguments) {
        LegacyAtom function = LegacyAtom::undefined();
        player->createNativeFunction(2102, method, false, function);
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // Arguments are pushed last to first, so the first one ends on top of the stack. For (320,
        // 240, NaN) the pushes are NaN, 240, 320.
        for (auto it = arguments.end(); it != arguments.begin();) stack.push(*--it);
        player->callFunction(receiver, nullptr, LegacyAtom::undefined(), uint32_t(arguments.size()),
                             avm1::objectOf(function));
        // The call leaves its result on the stack; popping it keeps the stack balanced for the
        // next call.
        return stack.pop();
    }
    LegacyAtom legacyNumber(double value) {
        LegacyAtom atom;
        atom.setNumber(player->collector(), value);
        return atom;
    }
    // The getter of the legacy accessor `name`, run on the camera.
    LegacyAtom legacyGetter(LegacyAtom camera, const char* name) {
        // The accessor is looked up from the camera's prototype, but the getter runs with the
        // camera itself as its receiver. A missing prototype or accessor answers undefined instead
        // of crashing the test.
        avm1::ScriptObject* prototype = avm1::objectOf(camera)->getProtoObject();
        avm1::ScriptAccessor* accessor = prototype ? prototype->getAccessor(player->nameOf(name)) : nullptr;
        if (!accessor) return LegacyAtom::undefined();
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        player->callFunction(camera, nullptr, LegacyAtom::undefined(), 0,
                             avm1::objectOf(accessor->getter.get()));
        return stack.pop();
    }
    double legacyNumberOf(LegacyAtom value) { return player->atomToNumber(value, 0); }
    std::string legacyTextOf(LegacyAtom value) { return avm1::textOfAtom(player.get(), value); }

    // The threads that wait on the clock: the player's job thread, and the frame-queue
    // thread while a capture runs.
    uint32_t sleepers = 1;
};

// Separates three layers: a new script object per call, one instance per kind of request, and one
// device per physical camera. The default and "0" differ in instance yet share the device.
TEST_F(CameraTest, GetCameraGivesTheDefaultDeviceANewObjectEachTime) {
    const Atom first = getCamera();
    ASSERT_TRUE(isObjectAtom(first));
    const Atom second = getCamera();
    EXPECT_NE(first, second) << "every call makes a new script object";
    EXPECT_EQ(faceOf(first)->instance(), faceOf(second)->instance()) << "over one instance";
    EXPECT_EQ(faceOf(first)->instance()->scriptObject(), faceOf(second)) << "linked to the newest";
    EXPECT_EQ(textOf(get(first, "name")), "Back Camera");
    EXPECT_EQ(textOf(get(first, "position")), "back");
    EXPECT_EQ(get(first, "index"), number(0));
    const Atom front = getCamera({text("1")});
    ASSERT_TRUE(isObjectAtom(front));
    EXPECT_EQ(textOf(get(front, "position")), "front");
    const Atom byIndex = getCamera({text("0")});
    EXPECT_NE(faceOf(byIndex)->instance(), faceOf(first)->instance()) << "a named request is not the default";
    EXPECT_EQ(faceOf(byIndex)->getDevice(), faceOf(first)->getDevice());
    // With two devices "2" is past the end. "01" fails although it reads as the number 1, so the
    // request is matched as text and not converted to a number.
    for (const char* missing : {"2", "01", "x"})
        EXPECT_EQ(getCamera({text(missing)}), kNullObjectAtom) << missing;
}

TEST_F(CameraTest, TheDefaultSkipsNamesWithVfwOrAtiAndStoresItsChoice) {
    host::AVCaptureDevice ati = host::AVCaptureDevice::devices()[0], plain = ati;
    ati.uniqueID = "a";
    ati.localizedName = "Radeon ATI Capture";
    ati.position = host::AVCaptureDevicePositionUnspecified;
    plain.uniqueID = "b";
    plain.localizedName = "Plain Camera";
    // The ATI device stands first in the list, so simply taking the first device would fail this
    // test.
    host::AVCaptureDevice::setDevices({ati, plain});
    const Atom camera = getCamera();
    ASSERT_TRUE(isObjectAtom(camera));
    EXPECT_EQ(textOf(get(camera, "name")), "Plain Camera");
    // The stored choice is the device's readable name, neither its position in the list nor its
    // unique ID "b".
    EXPECT_EQ(player->settings().getStringSetting("defaultcamera"), "Plain Camera");
}

TEST_F(CameraTest, NamesListTheDevicesByIndexInANewArray) {
    const Atom names = keep(get(cameraClass(), "names"));
    EXPECT_EQ(get(names, "length"), number(2));
    EXPECT_EQ(textOf(call(names, "join", {text("|")})), "Back Camera|Front Camera");
    // The two reads give different atoms, so a script that alters one array does not alter the
    // next one it asks for.
    EXPECT_NE(keep(get(cameraClass(), "names")), names);
}

// An empty device list is not an error: getCamera answers null, while names is still an array, of
// length 0.
TEST_F(CameraTest, WithoutDevicesThereIsNoCameraAndNoName) {
    host::AVCaptureDevice::setDevices({});
    EXPECT_EQ(getCamera(), kNullObjectAtom);
    EXPECT_EQ(get(keep(get(cameraClass(), "names")), "length"), number(0));
}

TEST_F(CameraTest, RequestPermissionAnswersWithAPermissionStatusEvent) {
    const Atom camera = getCamera();
    listen(camera, "permissionStatus");
    // The mark is taken after the listener is added and before the request. The answer is expected
    // by the time the call returns, as no frame is played in between.
    size_t seen = ListenerLog::ofThisThread().descriptions.size();
    call(camera, "requestPermission");
    const std::vector<std::string> heard = heardSince(seen);
    EXPECT_EQ(countOf(heard, "permissionStatus"), 1u);
    EXPECT_EQ(countOf(heard, "granted"), 1u);
}

TEST_F(CameraTest, SettersReachTheDeviceAndClamp) {
    const Atom camera = getCamera();
    // The request has the ratio 4:3 and is larger than the preset, so the full height of 720 stays
    // and the width becomes 720 * 4 / 3 = 960.
    call(camera, "setMode", {number(4000), number(3000), number(100)});
    EXPECT_EQ(get(camera, "width"), number(960)) << "the 1280 x 720 preset cut to the 4:3 request";
    EXPECT_EQ(get(camera, "height"), number(720));
    EXPECT_EQ(get(camera, "fps"), number(60)) << "every preset is offered at the asked rate, at most 60";
    // Each value is clamped on its own: the bandwidth of -5 rises to 0 and the quality of 150
    // falls to 100.
    call(camera, "setQuality", {number(-5), number(150)});
    EXPECT_EQ(get(camera, "bandwidth"), number(0));
    EXPECT_EQ(get(camera, "quality"), number(100));
    call(camera, "setKeyFrameInterval", {number(1000)});
    EXPECT_EQ(get(camera, "keyFrameInterval"), number(300));
    call(camera, "setMotionLevel", {number(120), number(-1)});
    EXPECT_EQ(get(camera, "motionLevel"), number(100));
    // A negative timeout reads back as 2000 here, not as 0; the legacy native turns its negative
    // timeout into 0 instead.
    EXPECT_EQ(get(camera, "motionTimeout"), number(2000));
    call(camera, "setLoopback", {kTrueAtom});
    EXPECT_EQ(get(camera, "loopback"), kTrueAtom);
    EXPECT_EQ(get(camera, "activityLevel"), number(-1)) << "before any measurement";
}

TEST_F(CameraTest, WithoutPermissionMembersRaise3800ButMutedAndIndexAnswer) {
    // The permission check depends on the content's version level: 59 is checked, 58 at the end of
    // the test is not.
    player->swfVersionLevel = 59;
    // The camera is fetched while access is still granted, so the loop tests the members of an
    // existing object and not getCamera.
    const Atom camera = getCamera();
    struct Case {
        host::AVAuthorizationStatus status;
        const char* permissionStatus;
    };
    // Restricted is reported to scripts as "denied", so two platform states share one answer; only
    // the undecided state reads "unknown".
    for (const Case& c : {Case{host::AVAuthorizationStatusDenied, "denied"},
                          Case{host::AVAuthorizationStatusNotDetermined, "unknown"},
                          Case{host::AVAuthorizationStatusRestricted, "denied"}}) {
        host::AVCaptureDevice::setAuthorizationStatus(host::AVMediaType::kVideo, c.status);
        EXPECT_EQ(textOf(get(cameraClass(), "permissionStatus")), c.permissionStatus);
        const Raised refused = raised([&] { get(camera, "width"); });
        EXPECT_EQ(refused.errorId, coreplayer::PlayerErrorId::PermissionRequired) << c.permissionStatus;
        EXPECT_EQ(raised([&] {
                      call(camera, "setMode", {number(1), number(1), number(1)});
                  }).errorId,
                  coreplayer::PlayerErrorId::PermissionRequired);
        EXPECT_EQ(get(camera, "muted"), kFalseAtom);
        EXPECT_EQ(get(camera, "index"), number(0));
    }
    // The platform status is still Restricted from the last pass of the loop, so the answers below
    // come from the version level alone.
    player->swfVersionLevel = 58;
    EXPECT_EQ(textOf(get(cameraClass(), "permissionStatus")), "granted") << "older content is granted";
    EXPECT_EQ(get(camera, "width"), number(160));
}

TEST_F(CameraTest, SupportedEverywhereButTheFirstTablet) {
    EXPECT_EQ(get(cameraClass(), "isSupported"), kTrueAtom);
    host::UIDevice::currentDevice().setMachine("iPad1,1");
    EXPECT_EQ(get(cameraClass(), "isSupported"), kFalseAtom);
}

TEST_F(CameraTest, AttachedVideoShowsTheNewestFrame) {
    const Atom camera = getCamera();
    const Atom video = newVideo();
    startShowing(camera, video);
    // Starting from 0 with a strict comparison also demands that the first picture carries a frame
    // number of at least 1.
    uint64_t shown = 0;
    for (int frame = 0; frame < 6; ++frame) {
        const bool delivered = playFrame();
        // A turn without a new picture is allowed and skipped. The check after the loop, that
        // frame 3 or later was shown, keeps the test from passing with no pictures at all.
        if (!delivered) continue;
        const std::vector<uint32_t>& picture = videoOf(video)->picture();
        ASSERT_EQ(picture.size(), 160u * 120u);
        // The red byte of the first pixel tells which frame was taken; the thread may have sent
        // several since the last turn, so the number cannot be assumed.
        const uint64_t frameNumber = (picture[0] >> 16) & 0xFF;
        EXPECT_GT(frameNumber, shown) << "a newer frame each time";
        EXPECT_LE(frameNumber, platformOf(camera).session().framesDelivered());
        for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {5, 7}, {159, 119}})
            EXPECT_EQ(picture[size_t(y) * 160 + size_t(x)], shownPixel(frameNumber, x, y)) << x << "," << y;
        shown = frameNumber;
    }
    EXPECT_GE(shown, 3u);
    EXPECT_EQ(get(video, "videoWidth"), number(160));
    EXPECT_GT(core->toNumber(get(camera, "currentFPS")), 0);

    // Detaching empties the Video's picture at once, but the session runs on until the next
    // updateAll notices that no viewer is left.
    call(video, "attachCamera", {kNullObjectAtom});
    EXPECT_TRUE(videoOf(video)->picture().empty());
    player->cameras().updateAll();
    EXPECT_FALSE(platformOf(camera).session().isRunning()) << "the last viewer gone, the capture stops";
    EXPECT_EQ(get(camera, "activityLevel"), number(-1));
}

// One camera captures at a time: the second started suspends the first, and stopping
// the second resumes the first, which shows pictures again.
TEST_F(CameraTest, StartingASecondCameraSuspendsTheFirstUntilItStops) {
    const Atom back = getCamera({text("0")});
    const Atom front = getCamera({text("1")});
    const Atom backVideo = newVideo();
    const Atom frontVideo = newVideo();
    startShowing(back, backVideo);
    // Attached by hand rather than with startShowing, because `sleepers` is already 2 and stays
    // so: one capture replaces the other, so there is still one frame-queue thread waiting.
    call(frontVideo, "attachCamera", {front});
    player->cameras().updateAll();
    EXPECT_TRUE(platformOf(front).session().isRunning());
    EXPECT_FALSE(platformOf(back).session().isRunning()) << "suspended";
    EXPECT_TRUE(platformOf(back).isSuspended());

    call(frontVideo, "attachCamera", {kNullObjectAtom});
    // A single pass both stops the front camera and resumes the back one.
    player->cameras().updateAll();
    EXPECT_FALSE(platformOf(front).session().isRunning());
    EXPECT_TRUE(platformOf(back).session().isRunning()) << "resumed";
    EXPECT_FALSE(platformOf(back).isSuspended());
    bool shown = false;
    // The loop stops at the first picture and allows six turns, since the resumed session need not
    // have a frame ready in the first.
    for (int frame = 0; frame < 6 && !shown; ++frame) shown = playFrame();
    EXPECT_TRUE(shown) << "the resumed camera delivers again";
}

// Upside down the front camera's picture is mirrored and upright; in portrait it is
// neither mirrored nor turned over.
TEST_F(CameraTest, TheFrontCameraIsMirroredUpsideDown) {
    const Atom camera = getCamera({text("1")});
    const Atom video = newVideo();
    // 2 is upside down and 1 is portrait. It is set before the capture starts so that the first
    // picture already follows it.
    interfaceOrientation = 2;
    startShowing(camera, video);
    while (!playFrame()) {
    }
    const std::vector<uint32_t>& picture = videoOf(video)->picture();
    uint64_t frameNumber = (picture[0] >> 16) & 0xFF;
    // The columns run backwards and the rows keep their order. The cut is centred, so mirroring
    // maps it onto itself: picture (0, 0) is shown pixel (159, 0), capture pixel (175, 12).
    EXPECT_EQ(picture[0], shownPixel(frameNumber, 159, 0));
    EXPECT_EQ(picture[159], shownPixel(frameNumber, 0, 0));
    EXPECT_EQ(picture[size_t(119) * 160], shownPixel(frameNumber, 159, 119));

    interfaceOrientation = 1;
    while (!playFrame()) {
    }
    // `picture` refers to the Video's own buffer, which now holds a later frame, so the frame
    // number has to be read again.
    frameNumber = (picture[0] >> 16) & 0xFF;
    // Here the columns keep their order and the rows run from the bottom up: picture (0, 0) is
    // capture pixel (0 + 16, 119 + 12) = (16, 131).
    EXPECT_EQ(picture[0], shownPixel(frameNumber, 0, 119)) << "the turn follows the orientation";
    EXPECT_EQ(picture[159], shownPixel(frameNumber, 159, 119));
}

TEST_F(CameraTest, PixelCopiesStayInsideTheCapture) {
    const Atom camera = getCamera();
    const Atom video = newVideo();
    startShowing(camera, video);
    while (!playFrame()) {
    }
    // No frame is played after this point, so all the copies below can be compared with this one
    // frame number.
    const uint64_t frameNumber = (videoOf(video)->picture()[0] >> 16) & 0xFF;

    const Atom bytes = newByteArray("bigEndian");
    call(camera, "copyToByteArray", {newRectangle(-10, -10, 20, 20), bytes});
    // The part left of and above the picture is cut away before writing, leaving 10 * 10 pixels of
    // 4 bytes each, 400 bytes.
    EXPECT_EQ(get(bytes, "position"), number(400)) << "10 x 10 pixels from (0, 0)";
    set(bytes, "position", number(4 * 11));
    // The rows are packed at the clipped width of 10, so pixel (1, 1) is word 1 * 10 + 1 = 11, at
    // byte 44.
    EXPECT_EQ(uint32_t(core->toNumber(call(bytes, "readUnsignedInt"))), shownPixel(frameNumber, 1, 1));
    const Atom little = newByteArray("littleEndian");
    call(camera, "copyToByteArray", {newRectangle(3, 4, 1, 1), little});
    set(little, "position", number(0));
    // The array reads in the same order in which the copy wrote, so the word is the same as in a
    // big-endian array.
    EXPECT_EQ(uint32_t(core->toNumber(call(little, "readUnsignedInt"))), shownPixel(frameNumber, 3, 4));

    const Atom untouched = newByteArray("bigEndian");
    // A rectangle wholly outside the 160 x 120 picture is no error; it writes nothing and leaves
    // the position alone.
    call(camera, "copyToByteArray", {newRectangle(200, 200, 10, 10), untouched});
    EXPECT_EQ(get(untouched, "position"), number(0));
    EXPECT_EQ(get(untouched, "length"), number(0));

    const Atom vector = newUintVector(0);
    call(camera, "copyToVector", {newRectangle(0, 10, 4, 2), vector});
    // The empty vector grows to 4 * 2 = 8 entries, row by row: entry 5 is column 1 of the second
    // row, shown pixel (1, 11).
    ASSERT_EQ(get(vector, "length"), number(8));
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(uint32_t(core->toNumber(atomObject(vector)->getUintProperty(i))),
                  shownPixel(frameNumber, int32_t(i % 4), 10 + int32_t(i / 4)))
            << i;
    // The copy needs only 100 entries; a vector that is already longer keeps its length.
    const Atom longer = newUintVector(1000);
    call(camera, "copyToVector", {newRectangle(0, 0, 10, 10), longer});
    EXPECT_EQ(get(longer, "length"), number(1000)) << "never shortened";

    // The bitmap is wider and lower than the picture, so just the shared 160 x 50 area is drawn.
    // (17, 33) lies inside it; (170, 10) lies beyond column 159 and keeps its opaque white.
    const Atom bitmap =
        keep(construct(definition("BitmapData", "vantor.display"), {number(200), number(50)}));
    call(camera, "drawToBitmapData", {bitmap});
    EXPECT_EQ(uint32_t(core->toNumber(call(bitmap, "getPixel32", {number(17), number(33)}))),
              shownPixel(frameNumber, 17, 33));
    EXPECT_EQ(uint32_t(core->toNumber(call(bitmap, "getPixel32", {number(170), number(10)}))), 0xFFFFFFFFu)
        << "outside the capture";

    // Each pass passes null for one parameter and a valid value for the other, so the error can
    // come only from the one named.
    for (const char* parameter : {"rect", "destination"}) {
        const Raised refused = raised([&] {
            call(camera, "copyToByteArray",
                 {std::string(parameter) == "rect" ? kNullObjectAtom : newRectangle(0, 0, 1, 1),
                  std::string(parameter) == "rect" ? bytes : kNullObjectAtom});
        });
        EXPECT_EQ(refused.errorId, 2007) << parameter;
    }
    EXPECT_EQ(raised([&] { call(camera, "drawToBitmapData", {kNullObjectAtom}); }).errorId, 2007);
}

TEST_F(CameraTest, ActivityGoesActiveAtOnceAndInactiveAfterTheTimeout) {
    const Atom camera = getCamera();
    const Atom video = newVideo();
    call(camera, "setMotionLevel", {number(50), number(300)});
    // The listener is added before the capture starts, because the first picture already raises
    // the active event.
    listen(camera, "activity");
    size_t seen = ListenerLog::ofThisThread().descriptions.size();
    startShowing(camera, video);
    while (!playFrame()) {
    }
    EXPECT_EQ(get(camera, "activityLevel"), number(100)) << "no measurement reads as full activity";
    std::vector<std::string> heard = heardSince(seen);
    EXPECT_EQ(countOf(heard, "activity"), 1u);
    EXPECT_EQ(countOf(heard, "activating=true"), 1u);
    // Frames that stay active raise nothing more: the event marks a change of state, not each
    // active frame.
    for (int frame = 0; frame < 4; ++frame) playFrame();
    EXPECT_EQ(countOf(heardSince(seen), "activity"), 0u) << "still active";
    // The last viewer leaves: the instance lets the device go, inactive once 300 ms
    // passed since the last active frame.
    call(video, "attachCamera", {kNullObjectAtom});
    sleepers = 1;
    // 400 ms exceed the timeout of 300 ms, so the one updateAll that follows is enough to report
    // the change to inactive.
    clock.advance(400 * kMillisecond);
    player->cameras().updateAll();
    heard = heardSince(seen);
    EXPECT_EQ(countOf(heard, "activating=false"), 1u);
}

TEST_F(CameraTest, MotionLevelHundredRaisesNoActivity) {
    const Atom camera = getCamera();
    const Atom video = newVideo();
    // Unmeasured activity reads as 100, which raises the event at level 50 but not at level 100.
    call(camera, "setMotionLevel", {number(100)});
    listen(camera, "activity");
    size_t seen = ListenerLog::ofThisThread().descriptions.size();
    startShowing(camera, video);
    for (int frame = 0; frame < 4; ++frame) playFrame();
    EXPECT_EQ(countOf(heardSince(seen), "activity"), 0u);
}

// A rescan numbers the cameras by their devices' current positions and keeps the camera
// objects of the devices still there. A camera that vanished is dropped unless a script
// object uses it: then it stays that object's camera, detached from the list (no index,
// not in names), and delivers nothing more once its device is gone.
TEST_F(CameraTest, ScanHardwareRenumbersAndDetachesCamerasStillInUse) {
    // Reads the list anew on each call, so the same check can be repeated after each rescan.
    auto names = [&] { return textOf(call(keep(get(cameraClass(), "names")), "join", {text("|")})); };
    const Atom front = getCamera({text("1")});
    // Kept to compare identity after the rescan: the front camera must be the same native object
    // under its new index, not a new one with the same name.
    coreplayer::CoreCamera* frontCore = faceOf(front)->getDevice();
    const Atom back = getCamera({text("0")});
    ASSERT_EQ(names(), "Back Camera|Front Camera");
    const Atom video = newVideo();
    startShowing(back, video);
    while (!playFrame()) {
    }

    host::AVCaptureDevice::setDevices({host::AVCaptureDevice::devices()[1]});
    // The package-level function and the class's _scanHardware, used further down, both run the
    // rescan.
    call(definition("scanHardware", "vantor.media"), "call", {kNullObjectAtom});
    EXPECT_EQ(names(), "Front Camera") << "the front camera is the first device now";
    EXPECT_EQ(get(front, "index"), number(0));
    EXPECT_EQ(faceOf(getCamera({text("0")}))->getDevice(), frontCore) << "the same camera, renumbered";
    EXPECT_EQ(textOf(get(back, "name")), "Back Camera") << "the vanished camera stays the script's";
    // The native camera's own name is its index as text; "-1" marks one that is no longer in the
    // list.
    EXPECT_EQ(faceOf(back)->getDevice()->name(), "-1");
    EXPECT_EQ(getCamera({text("1")}), kNullObjectAtom);

    // The back camera still has its viewer, so this count shows that the missing device ends the
    // frames, not a missing viewer.
    const uint64_t delivered = platformOf(back).session().framesDelivered();
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(playFrame()) << "no device, no frames";
    EXPECT_EQ(platformOf(back).session().framesDelivered(), delivered);

    host::AVCaptureDevice::setDevices({});
    call(cameraClass(), "_scanHardware");
    EXPECT_EQ(names(), "") << "no device left";
    EXPECT_EQ(textOf(get(front, "name")), "Front Camera");
    EXPECT_EQ(getCamera(), kNullObjectAtom);
}

TEST_F(CameraTest, LegacyNativesActOnTheSameInstances) {
    // By their effects below, method 200 gets a camera, 201 lists the names, and 0, 2 and 3 set
    // the mode, the key frame interval and the motion level.
    LegacyAtom camera = legacyCall(LegacyAtom::undefined(), 200, {});
    ASSERT_TRUE(avm1::objectOf(camera));
    // Unlike getCamera, the legacy native returns the same script object when the default is asked
    // for twice.
    EXPECT_EQ(legacyCall(LegacyAtom::undefined(), 200, {}).unboxed().word, camera.unboxed().word)
        << "the default again";
    LegacyAtom nullIndex = LegacyAtom::null();
    EXPECT_TRUE(legacyCall(LegacyAtom::undefined(), 200, {nullIndex}).isNull()) << "\"null\" names no device";
    coreplayer::CameraInstance* instance = player->cameras().findCamera(avm1::objectOf(camera));
    ASSERT_NE(instance, nullptr);
    coreplayer::CoreCamera& device = *instance->device();

    // The interval is rounded and then held between 1 and 300: 2.5 becomes 3, -2.5 rises to 1 and
    // 400 falls to 300. The getter must agree with the stored value.
    for (auto [asked, stored] : {std::pair{2.5, 3}, {-2.5, 1}, {400.0, 300}}) {
        legacyCall(camera, 2, {legacyNumber(asked)});
        EXPECT_EQ(device.settings().keyFrameInterval, stored) << asked;
        EXPECT_EQ(legacyNumberOf(legacyGetter(camera, "keyFrameInterval")), stored);
    }
    legacyCall(camera, 0, {legacyNumber(320), legacyNumber(240), legacyNumber(NAN)});
    EXPECT_EQ(device.lastRequest().fps, 0) << "NaN asks for 0 frames per second";
    EXPECT_EQ(legacyNumberOf(legacyGetter(camera, "width")), 192) << "the Low preset cut to 4:3";
    legacyCall(camera, 0, {legacyNumber(320), legacyNumber(240)});
    EXPECT_EQ(device.lastRequest().fps, 0) << "fewer than three arguments do nothing";
    legacyCall(camera, 3, {legacyNumber(10), legacyNumber(-7)});
    EXPECT_EQ(device.settings().motionLevel, 10);
    EXPECT_EQ(device.settings().motionTimeout, 0);
    EXPECT_TRUE(legacyGetter(camera, "nativeModes").isUndefined());
    EXPECT_EQ(legacyTextOf(legacyGetter(camera, "name")), "Back Camera");
    EXPECT_EQ(legacyTextOf(legacyGetter(camera, "index")), "0");
    EXPECT_EQ(legacyTextOf(legacyGetter(camera, "muted")), "false");

    LegacyAtom names = legacyCall(LegacyAtom::undefined(), 201, {});
    EXPECT_EQ(legacyTextOf(player->findMemberValue(avm1::objectOf(names), player->nameOf("1"))),
              "Front Camera");

    // With an undefined receiver there is no camera to act on; the native answers undefined and
    // does nothing else visible here.
    EXPECT_EQ(legacyCall(LegacyAtom::undefined(), 2, {legacyNumber(5)}).isUndefined(), true)
        << "no camera behind this";
}

// A legacy movie's Video given the legacy camera (`video.attachVideo(Camera.get())`)
// shows the camera's newest frame in its node's frame surface, as the script VM's Video
// does, and a non-object detaches it.
TEST_F(CameraTest, ALegacyVideoShowsTheLegacyCamerasPictures) {
    const std::vector<uint8_t> file = rendertest::embeddedVideoMovie({}, {0}, 0, 160, 120, "screen");
    coreplayer::ScriptPlayer* movie = loadRootMovie(*this, *player, file);
    coreplayer::SObject* screen = nullptr;
    // Walks down the chain of first children and looks at all siblings on each level. A "screen"
    // placed below a later sibling would not be found.
    for (coreplayer::SObject* at = movieRootOf(player->displayList); at && !screen; at = at->firstChild)
        for (coreplayer::SObject* child = at->firstChild; child && !screen; child = child->nextSibling)
            if (child->name == "screen") screen = child;
    ASSERT_NE(screen, nullptr);
    // Calls the native handler directly with a hand-filled call record. A null pointer means no
    // argument at all, which differs from passing a null atom as the detaching call below does.
    const auto video = [&](uint64_t index, LegacyAtom* argument, bool constructing = false) {
        avm1::NativeCallInfo info{};
        info.player = player.get();
        info.movie = movie;
        info.argc = argument ? 1 : 0;
        info.args = argument;
        info.result = LegacyAtom::undefined();
        info.thisValue = player->movieClipValueOf(screen);
        info.nativeData = index;
        info.constructing = constructing;
        avm1::videoNativeHandler(info);
        return info.result;
    };
    // The constructor runs on the placed node before any other method, as it would for a Video
    // created by the movie.
    video(avm1::videomethod::kConstructor, nullptr, true);
    LegacyAtom camera = legacyCall(LegacyAtom::undefined(), 200, {});
    ASSERT_TRUE(avm1::objectOf(camera));
    video(avm1::videomethod::kAttachVideo, &camera);
    ASSERT_NE(screen->aux().videoDisplay, nullptr);
    coreplayer::CameraInstance* instance = player->cameras().findCamera(avm1::objectOf(camera));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(screen->aux().videoDisplay->source(), instance);
    player->cameras().updateAll();
    ios::IOSPlatformCamera& platform = *static_cast<ios::IOSPlatformCamera*>(instance->device()->platform());
    ASSERT_TRUE(platform.session().isRunning()) << "the Video is the camera's viewer";
    // This test attaches without startShowing, so it has to count the new frame-queue thread
    // itself.
    sleepers = 2;

    uint64_t shown = 0;
    for (int frame = 0; frame < 6; ++frame) {
        if (!playFrame()) continue;
        render::SBitmapCore* bitmap = screen->aux().videoBitmap.get();
        ASSERT_TRUE(bitmap && bitmap->hasBits());
        ASSERT_EQ(bitmap->getWidth(), 160);
        ASSERT_EQ(bitmap->getHeight(), 120);
        // The bits are read only between lockBits and unlockBits. The checks in between are
        // EXPECTs, which do not leave the test, so the unlock is always reached.
        bitmap->lockBits(false);
        const auto pixel = [&](int32_t x, int32_t y) {
            uint32_t word;
            // Rows are found by the bitmap's own row size, which need not be 160 * 4. Pixel (5, 7)
            // starts at 7 * rowBytes + 20.
            std::memcpy(&word, bitmap->getBits() + int64_t(y) * bitmap->rowBytes.get() + x * 4, 4);
            // The alpha byte is dropped, so the checks compare colour only; the expected words are
            // masked in the same way.
            return word & 0xFFFFFF;
        };
        const uint64_t frameNumber = (pixel(0, 0) >> 16) & 0xFF;
        EXPECT_GT(frameNumber, shown) << "a newer frame each time";
        for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {5, 7}, {159, 119}})
            EXPECT_EQ(pixel(x, y), shownPixel(frameNumber, x, y) & 0xFFFFFF) << x << "," << y;
        bitmap->unlockBits();
        shown = frameNumber;
    }
    EXPECT_GE(shown, 3u);
    EXPECT_EQ(legacyNumberOf(video(avm1::videomethod::kGetWidth, nullptr)), 160);

    LegacyAtom none = LegacyAtom::null();
    video(avm1::videomethod::kAttachVideo, &none);
    // The node keeps its display record after the detach; only the source in it becomes null. As
    // with the script Video, the session ends in the next updateAll.
    EXPECT_EQ(screen->aux().videoDisplay->source(), nullptr);
    player->cameras().updateAll();
    EXPECT_FALSE(platform.session().isRunning()) << "the last viewer gone, the capture stops";
}

}  // namespace
}  // namespace Quenvar
