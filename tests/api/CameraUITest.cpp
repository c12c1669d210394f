// CameraUI as script sees it, over this platform's camera interface and the picker
// stand-in, on a player on virtual time: the test plays the user taking a picture,
// recording a video or cancelling, and the main run loop carries the picker in and out.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/media/InputMediaStreamObject.h"
#include "api/media/MediaPromiseObject.h"
#include "base/net/ASyncManager.h"
#include "host/avfoundation/AVCaptureDevice.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIImagePickerController.h"
#include "host/uikit/UIWindow.h"
#include "ios/devices/IOSPlatformCameraUI.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/SensorWorldTest.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

// Each test builds a script-side CameraUI, launches it, then plays the user on the picker that the
// next run loop turn presents. The describer listeners turn every event they hear into a line of
// one per-thread log, so the tests check what the script was told and in which order. The busy
// flag, camera availability, authorization and device model are not fixture members, so SetUp and
// TearDown put them back between tests.
class CameraUITest : public SensorWorldTest {
protected:
    void SetUp() override {
        // The flag outlives a fixture. If an earlier test stopped with a picker open, a flag still
        // set would make the first launch here answer "busy".
        ios::setCameraUIBusy(false);
        window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {375, 812}});
        window->setRootViewController(std::make_shared<host::UIViewController>());
        window->makeKeyAndVisible();
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        SensorWorldTest::SetUp();
        player->swfVersionLevel = 59;
        player->setComponentFactory(std::make_unique<ios::CTComponentFactory>());
    }
    void TearDown() override {
        // Runs whatever a test left queued while the window and player still exist. The picture
        // test, for one, ends without a run loop turn after the user's answer.
        runMainLoop();
        SensorWorldTest::TearDown();
        window.reset();
        ios::setCameraUIBusy(false);
        host::UIImagePickerController::setSourceTypeAvailable(host::UIImagePickerController::kCamera, true);
        host::AVCaptureDevice::resetAuthorization();
        host::UIDevice::currentDevice().setMachine("iPhone10,3");
    }

    // The deadline is the present moment, so this handles work that is already due and returns
    // without waiting for more.
    static void runMainLoop() { host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now()); }
    Atom cameraUIClass() { return definition("CameraUI", "vantor.media"); }
    Atom newCameraUI() {
        // Builds the object as content of version 30 and hooks up the four answers. An error
        // raised by the constructor leaves before any listener is added, which the root player
        // test relies on when it wraps this call in raised.
        const Atom cameraUI =
            asContentOfVersion(*this, player.get(), 30, [&] { return construct(cameraUIClass()); });
        keep(cameraUI);
        for (const char* type : {"complete", "cancel", "error", "permissionStatus"})
            listen(cameraUI, type, "describer");
        return cameraUI;
    }
    // Launches and lets the run loop present the picker.
    std::shared_ptr<host::UIImagePickerController> launched(Atom cameraUI, const char* mediaType) {
        // The launch alone shows nothing; the turn after it does. The result is null when no
        // picker came up, so callers check it before they play the user.
        call(cameraUI, "launch", {text(mediaType)});
        runMainLoop();
        return host::UIImagePickerController::visiblePicker();
    }
    // The vector must hold width times height pixels: 4 by 3 makes 12.
    static std::shared_ptr<host::UIImage> photo() {
        std::vector<uint32_t> pixels(12, 0xFF336699u);
        return host::UIImage::imageWithCGImage(host::CGImageCreateWithPixels(4, 3, pixels), 1, 0);
    }
    // The log is shared by all CameraUI objects of a test and keeps the order of arrival, so an
    // index such as events()[1] counts across objects.
    static std::vector<std::string>& events() { return ListenerLog::ofThisThread().descriptions; }

    std::shared_ptr<host::UIWindow> window;
};

// A picture: the camera picker opens on the next turn, the taken picture reaches the
// script as a "complete" MediaEvent whose promise streams its bytes, and the busy state
// ends with the answer.
TEST_F(CameraUITest, ATakenPictureCompletesWithAPromiseThatStreamsItsImage) {
    EXPECT_EQ(get(cameraUIClass(), "isSupported"), kTrueAtom);
    EXPECT_EQ(textOf(get(cameraUIClass(), "permissionStatus")), "granted");
    const Atom cameraUI = newCameraUI();
    call(cameraUI, "launch", {text("image")});
    // The busy state starts inside the launch call, before a picker exists. That closes the gap in
    // which a second launch could otherwise get in before the run loop turns.
    EXPECT_TRUE(ios::cameraUIBusy());
    EXPECT_EQ(host::UIImagePickerController::visiblePicker(), nullptr) << "the picker opens on the next turn";
    runMainLoop();
    std::shared_ptr<host::UIImagePickerController> picker = host::UIImagePickerController::visiblePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->sourceType(), host::UIImagePickerController::kCamera);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{host::kUTTypeImage});
    // The answer is delivered within this call; no turn is run before the flag and the log are
    // checked.
    picker->userPicked(photo());
    EXPECT_FALSE(ios::cameraUIBusy());
    ASSERT_EQ(events().size(), 1u);
    EXPECT_NE(events()[0].find("[MediaEvent type=\"complete\" bubbles=false cancelable=false"),
              std::string::npos)
        << events()[0];
    EXPECT_NE(events()[0].find("promise: mediaType=image uri=null relativePath=null stream"),
              std::string::npos)
        << events()[0];

    // The promise's stream: opened through the promise, loaded on its own thread.
    ASSERT_EQ(ListenerLog::ofThisThread().promises.size(), 1u);
    const Atom promise = keep(ListenerLog::ofThisThread().promises.back());
    auto* stream = dynamic_cast<InputMediaStreamObject*>(atomObject(call(promise, "open")));
    ASSERT_NE(stream, nullptr);
    listen(promise, "complete", "describer");
    bool completed = false;
    // Loading happens on a real thread that virtual time does not drive, so the loop pumps
    // messages and yields. The bound on passes turns a load that never finishes into a failed
    // assertion instead of a hang.
    for (int pass = 0; pass < 2000000 && !completed; ++pass) {
        player->pumpAsyncMessagesIfIdle(1000);
        // The picture's own "complete" is already entry 0. Without the size check the loop would
        // take it for the stream's and stop on the first pass, with nothing loaded.
        completed = events().size() > 1 && events().back().find("type=\"complete\"") != std::string::npos;
        if (!completed) std::this_thread::yield();
    }
    ASSERT_TRUE(completed);
    ASSERT_GT(stream->get_bytesAvailable(), 4u);
    // The first four bytes, read high byte first, are the start of the PNG signature: 0x89 and
    // then the letters P, N, G.
    EXPECT_EQ(stream->readUnsignedInt(), 0x89504E47u) << "a picture with alpha as a PNG file";
}

TEST_F(CameraUITest, ARecordedVideoCompletesWithItsFileUrlAndName) {
    const Atom cameraUI = newCameraUI();
    std::shared_ptr<host::UIImagePickerController> picker = launched(cameraUI, "video");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{host::kUTTypeMovie});
    EXPECT_EQ(picker->videoQuality(), host::UIImagePickerController::kQualityMedium);
    // The relative path is what follows the last slash of the URL, with the case of its extension
    // kept. Unlike a picture, a video comes as a file address and has no stream.
    picker->userRecorded("file:///private/var/mobile/tmp/capture/clip-7.MOV");
    ASSERT_EQ(events().size(), 1u);
    EXPECT_NE(
        events()[0].find("promise: mediaType=video uri=file:///private/var/mobile/tmp/capture/clip-7.MOV "
                         "relativePath=clip-7.MOV no stream"),
        std::string::npos)
        << events()[0];
}

// While one picker is open a second launch fails with "busy" at once and the first
// still completes; a cancel frees the camera for the next launch.
TEST_F(CameraUITest, ASecondLaunchIsBusyAndACancelFreesTheCamera) {
    const Atom first = newCameraUI();
    const Atom second = newCameraUI();
    std::shared_ptr<host::UIImagePickerController> picker = launched(first, "image");
    ASSERT_NE(picker, nullptr);
    // The refusal arrives during the call, on the second object, and must leave the first picker's
    // session alone: the cancel played below still reaches the first object.
    call(second, "launch", {text("video")});
    ASSERT_EQ(events().size(), 1u);
    EXPECT_NE(events()[0].find("[ErrorEvent type=\"error\""), std::string::npos) << events()[0];
    EXPECT_NE(events()[0].find("text=\"busy\" errorID=2041"), std::string::npos) << events()[0];
    picker->userCancelled();
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[1], "[Event type=\"cancel\" bubbles=false cancelable=false eventPhase=2]");
    EXPECT_FALSE(ios::cameraUIBusy());
    // The cancel has already cleared the flag, but the old picker leaves on a run loop turn.
    // Skipping it could let visiblePicker return the cancelled one.
    runMainLoop();

    picker = launched(second, "image");
    ASSERT_NE(picker, nullptr) << "the camera is free again";
    picker->userPicked(photo());
    ASSERT_EQ(events().size(), 3u);
    EXPECT_NE(events()[2].find("type=\"complete\""), std::string::npos) << events()[2];
}

TEST_F(CameraUITest, WithoutACameraALaunchIsUnavailable) {
    host::UIImagePickerController::setSourceTypeAvailable(host::UIImagePickerController::kCamera, false);
    const Atom cameraUI = newCameraUI();
    call(cameraUI, "launch", {text("image")});
    ASSERT_EQ(events().size(), 1u);
    EXPECT_NE(events()[0].find("text=\"unavailable\" errorID=2014"), std::string::npos) << events()[0];
    EXPECT_FALSE(ios::cameraUIBusy());
    // A successful launch shows no picker before a turn either, so the null check proves something
    // only after this one.
    runMainLoop();
    EXPECT_EQ(host::UIImagePickerController::visiblePicker(), nullptr);
}

// A launch needs the granted permission; a request settles it and reports the answer.
TEST_F(CameraUITest, ALaunchNeedsThePermissionThatARequestReports) {
    host::AVCaptureDevice::setAuthorizationStatus(host::AVMediaType::kVideo,
                                                  host::AVAuthorizationStatusDenied);
    const Atom cameraUI = newCameraUI();
    EXPECT_EQ(textOf(get(cameraUIClass(), "permissionStatus")), "denied");
    // A missing permission raises an error from launch and dispatches no ErrorEvent. The count of
    // one event further down confirms that this attempt logged nothing.
    EXPECT_EQ(raised([&] { call(cameraUI, "launch", {text("image")}); }).errorId,
              coreplayer::PlayerErrorId::PermissionRequired);
    EXPECT_FALSE(ios::cameraUIBusy());

    // iOS puts the question to the user only while the status is undetermined, so the denied
    // status is taken back before the answer is set.
    host::AVCaptureDevice::setAuthorizationStatus(host::AVMediaType::kVideo,
                                                  host::AVAuthorizationStatusNotDetermined);
    host::AVCaptureDevice::setRequestAnswer(true);
    call(cameraUI, "requestPermission");
    ASSERT_EQ(events().size(), 1u);
    EXPECT_NE(events()[0].find("type=\"permissionStatus\""), std::string::npos) << events()[0];
    EXPECT_NE(events()[0].find("granted"), std::string::npos) << events()[0];
    EXPECT_NE(launched(cameraUI, "image"), nullptr);
}

TEST_F(CameraUITest, OnlyImageAndVideoLaunch) {
    const Atom cameraUI = newCameraUI();
    // The media type is refused by a raised error, and the flag must still be clear afterwards, or
    // every later launch would be told "busy".
    EXPECT_EQ(raised([&] { call(cameraUI, "launch", {text("audio")}); }).errorId, ErrorId::InvalidParam);
    EXPECT_FALSE(ios::cameraUIBusy());
    EXPECT_EQ(get(definition("MediaType", "vantor.media"), "VIDEO"), text("video"));
}

// Outside the root player, on the first tablet model and for remote content.
TEST_F(CameraUITest, WhereTheCameraInterfaceIsNotOffered) {
    host::UIDevice::currentDevice().setMachine("iPad1,1");
    EXPECT_EQ(get(cameraUIClass(), "isSupported"), kFalseAtom);
    // The phone model returns at once so that each refusal below has a single cause.
    host::UIDevice::currentDevice().setMachine("iPhone10,3");

    coreplayer::SecurityContext* remote = player->securityContexts.getContextInSandbox(
        "file:///content/remote.swf", 30, true, coreplayer::SecurityContext::kRemote);
    EXPECT_EQ(raised([&] {
                  asContentOf(*this, player.get(), 30, remote, [&] { return construct(cameraUIClass()); });
              }).errorId,
              coreplayer::PlayerErrorId::ApplicationFeatureOnly);

    coreplayer::CorePlayer* ownRoot = player->rootPlayer;
    coreplayer::CorePlayer root(nullptr);
    player->rootPlayer = &root;
    EXPECT_EQ(get(cameraUIClass(), "isSupported"), kFalseAtom);
    // The status reads "denied" although this test leaves the camera authorization alone; the
    // foreign root player decides it.
    EXPECT_EQ(textOf(get(cameraUIClass(), "permissionStatus")), "denied");
    EXPECT_EQ(raised([&] { newCameraUI(); }).errorId, coreplayer::PlayerErrorId::NotAvailableInThisContext);
    // The temporary root dies at the end of this scope, so the player must get its own root back
    // before TearDown uses it.
    player->rootPlayer = ownRoot;
}

}  // namespace
}  // namespace Quenvar
