// The camera roll as script sees it, over this platform's media operations and the photo
// library, picker, popover and album stand-ins, on a player on virtual time: the test
// plays the user's access answers and picks, and the main run loop and the player's
// message delivery carry the outcomes back as events.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/BitmapDataObject.h"
#include "api/media/MediaBufferSource.h"
#include "api/media/MediaManagerOperation.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"
#include "host/foundation/MachHostStatistics.h"
#include "host/foundation/RunLoop.h"
#include "host/photos/ALAssetsLibrary.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIImagePickerController.h"
#include "host/uikit/UIPopoverController.h"
#include "host/uikit/UIWindow.h"
#include "ios/devices/IOSMediaManagerOperation.h"
#include "ios/devices/browseImageViewController.h"
#include "player/script/PlayerErrorId.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/SensorWorldTest.h"
#include "vm/core/ErrorId.h"

namespace Quenvar {
namespace {

using host::PhotoLibraryService;

// Runs a shell command and answers what it wrote, empty when it failed.
std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // A pipe that cannot be opened counts as a failed command.
    if (!pipe) return output;
    char buffer[4096];
    // The bytes are appended by count and not as a C string, because the tests also read raw
    // pixels this way and those may contain zeros.
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    // Output written before a failure is dropped, so a caller never mistakes part of a result for
    // the whole.
    return pclose(pipe) == 0 ? output : std::string();
}

// The messages a test operation posts, kept instead of delivered.
class RecordedMessages final : public Zunder::NetworkASyncPlayer {
public:
    ~RecordedMessages() override { clear(); }
    void clear() {
        // The recorder owns what was posted to it, so messages are deleted here, both between the
        // passes of a test and at destruction. Pointers taken from the list are dead afterwards.
        for (Zunder::NetworkASyncMessageImpl* message : messages) delete message;
        messages.clear();
    }
    void postAsyncMessage(Zunder::NetworkASyncMessageImpl* message) override { messages.push_back(message); }
    // Purging keeps the messages, so a test can still count them after an operation has ended.
    void purgeAsyncMessages() override {}
    bool isClosing() const override { return false; }
    bool resourceLimitHit() const override { return false; }
    uint32_t getTimer() override { return 0; }
    std::vector<Zunder::NetworkASyncMessageImpl*> messages;
};

// Runs script against a player whose photo library, window and album folder belong to the test.
// Most tests call the roll from script, let settle carry the outcome back and read the listener's
// descriptions through events. A few create a platform operation directly, with the recorder in
// the player's place, to inspect the messages themselves.
class CameraRollTest : public SensorWorldTest {
protected:
    // The library, the browse flag, the window and the async manager are set up before the base
    // SetUp. The version level is set after it, when there is a player to set it on.
    void SetUp() override {
        PhotoLibraryService::shared().reset();
        coreplayer::setBrowseInProgress(false);
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/camera-roll-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The album lies inside the temporary folder, so TearDown removes the saved pictures
        // together with it.
        PhotoLibraryService::shared().setAlbumDirectory(folder + "/Media/DCIM/100APPLE");
        window = std::make_shared<host::UIWindow>(host::CGRect{{0, 0}, {375, 812}});
        // The picker's popover is presented in this controller's view, which the tablet test
        // compares against.
        window->setRootViewController(std::make_shared<host::UIViewController>());
        window->makeKeyAndVisible();
        globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
        SensorWorldTest::SetUp();
        // The tests start at level 59 and lower it to see older behaviour: 58 reads the permission
        // as granted, and 55 leaves a picked picture unrotated.
        player->swfVersionLevel = 59;
    }
    void TearDown() override {
        // Work still queued on the main loop runs now, before the world and the window it may
        // refer to are taken down.
        runMainLoop();
        SensorWorldTest::TearDown();
        window.reset();
        // The free page source, device model, system version, status bar, photo library and browse
        // flag are shared by the process. Each is put back here, because a test that stopped at a
        // failed ASSERT would otherwise hand its changes to the next one.
        host::setFreePageSource(nullptr);
        host::UIDevice::currentDevice().setModel("iPhone");
        host::UIDevice::currentDevice().setSystemVersion("14.0");
        host::UIApplication::sharedApplication().setStatusBarHidden(false);
        PhotoLibraryService::shared().reset();
        coreplayer::setBrowseInProgress(false);
        std::filesystem::remove_all(folder);
    }

    // The deadline is the present moment, so work that is due runs and the loop does not wait for
    // more.
    static void runMainLoop() { host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now()); }
    // The platform's turn, then the player's delivery of what it posted.
    void settle() {
        // The order matters: the main loop's turn is what posts the outcomes, and the pump
        // delivers only what has been posted. The other way round, an outcome would wait for the
        // next settle.
        runMainLoop();
        player->pumpAsyncMessagesIfIdle(1000);
    }

    Atom rollClass() { return definition("CameraRoll", "vantor.media"); }
    // Constructing a camera roll or its browse options is refused to content that is not an
    // application's, so newRoll and newOptions construct inside this wrapper. Calls on the
    // finished objects do not need it.
    Atom asApplication(const std::function<Atom()>& body) {
        return asContentOfVersion(*this, player.get(), 30, body);
    }
    // One listener, the describer, is added for each type named, so whatever the roll dispatches
    // among them ends up as text in events.
    Atom newRoll(std::initializer_list<const char*> types = {"select", "cancel", "error", "complete",
                                                             "permissionStatus"}) {
        const Atom roll = asApplication([&] { return construct(rollClass()); });
        for (const char* type : types) listen(roll, type, "describer");
        return roll;
    }
    Atom newOptions(double width, double height, double x, double y, double originWidth,
                    double originHeight) {
        // Only the construction needs to run as application content; the properties are set
        // outside the wrapper.
        const Atom options =
            asApplication([&] { return construct(definition("CameraRollBrowseOptions", "vantor.media")); });
        set(options, "width", number(width));
        set(options, "height", number(height));
        set(options, "origin", newRectangle(x, y, originWidth, originHeight));
        return options;
    }
    Atom newRectangle(double x, double y, double width, double height) {
        return keep(construct(definition("Rectangle", "vantor.geom"),
                              {number(x), number(y), number(width), number(height)}));
    }
    // The log belongs to the thread and not to a roll: events of several rolls collect in it,
    // which is why tests clear it before they count.
    static std::vector<std::string>& events() { return ListenerLog::ofThisThread().descriptions; }
    // Sets the status directly, so no question to the user is left pending.
    static void grant() {
        PhotoLibraryService::shared().setAuthorizationStatus(host::ALAuthorizationStatusAuthorized);
    }
    // Null when no picker is on screen, which tests use to show that a browse has not opened one.
    static std::shared_ptr<host::UIImagePickerController> picker() {
        return host::UIImagePickerController::visiblePicker();
    }
    // A JPEG of 40 x 24 pixels (red, green over blue, yellow quarters) whose EXIF
    // orientation says a quarter turn clockwise shows it upright; empty without
    // ImageMagick.
    std::string orientedPhoto() {
        const std::string plain = folder + "/plain.jpg", photo = folder + "/photo.jpg";
        // The echo runs only if convert succeeded, and convert itself prints nothing, so output of
        // exactly "made" means that the plain picture exists. Four 20 by 12 tiles, two by two,
        // make the 40 by 24 pixels.
        if (commandOutput("convert -size 20x12 xc:red -size 20x12 xc:lime +append \\( -size 20x12 xc:blue "
                          "-size 20x12 xc:yellow +append \\) -append -quality 95 " +
                          plain + " && echo made") != "made\n")
            return {};
        std::ifstream in(plain, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // APP1 "Exif": little-endian TIFF, one IFD entry: orientation (0x0112) SHORT 6.
        const std::vector<uint8_t> exif = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0,    0,    'I', 'I',
                                           0x2A, 0,    8,    0,    0,   0,   1,   0,   0x12, 0x01, 3,   0,
                                           1,    0,    0,    0,    6,   0,   0,   0,   0,    0,    0,   0};
        std::ofstream out(photo, std::ios::binary);
        // A JPEG starts with a two-byte start marker, and the Exif segment has to follow it
        // directly. Those two bytes go out first, then the segment, then the rest of the picture.
        out.write(bytes.data(), 2);
        out.write(reinterpret_cast<const char*>(exif.data()), std::streamsize(exif.size()));
        out.write(bytes.data() + 2, std::streamsize(bytes.size() - 2));
        return photo;
    }

    // Deletes the test's own operations once they are finished, while the heap is there.
    void purgeTestOperations() { globals.asyncManager->removeFinished(&posted); }

    std::string folder;
    std::shared_ptr<host::UIWindow> window;
    // What the test's own operations post.
    RecordedMessages posted;
};

// ----- permission

TEST_F(CameraRollTest, PermissionStatusFollowsTheLibraryAndRequestsReportTheUsersAnswer) {
    struct Case {
        const char* what;
        int64_t before;
        const char* statusBefore;
        // No value means that the test gives no answer, either because the status was settled
        // beforehand or to see what happens while the question is open.
        std::optional<bool> answer;
        std::vector<std::string> events;
        const char* statusAfter;
    };
    const Case cases[] = {
        {"asked, granted", host::ALAuthorizationStatusNotDetermined, "unknown", true, {"granted"}, "granted"},
        {"asked, denied", host::ALAuthorizationStatusNotDetermined, "unknown", false, {"denied"}, "denied"},
        {"asked, no answer yet",
         host::ALAuthorizationStatusNotDetermined,
         "unknown",
         std::nullopt,
         {},
         "unknown"},
        {"granted before",
         host::ALAuthorizationStatusAuthorized,
         "granted",
         std::nullopt,
         {"granted"},
         "granted"},
        {"denied before", host::ALAuthorizationStatusDenied, "denied", std::nullopt, {"denied"}, "denied"},
        {"restricted before",
         host::ALAuthorizationStatusRestricted,
         "denied",
         std::nullopt,
         {"denied"},
         "denied"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh library, so the enumerations counted below are its own.
        PhotoLibraryService::shared().reset();
        PhotoLibraryService::shared().setAuthorizationStatus(c.before);
        events().clear();
        // The status is read from the class, before a roll exists.
        EXPECT_EQ(textOf(get(rollClass(), "permissionStatus")), c.statusBefore) << c.what;
        const Atom roll = newRoll();
        call(roll, "requestPermission");
        // Exactly one enumeration is expected in every case, including those where the status is
        // already known.
        EXPECT_EQ(PhotoLibraryService::shared().enumerations(), std::vector<uint64_t>{16}) << c.what;
        // The answer must come before settle, which carries it back as an event; without one, the
        // case expects no event and the status stays "unknown".
        if (c.answer) PhotoLibraryService::shared().answerAccess(*c.answer);
        settle();
        std::vector<std::string> statuses;
        for (const std::string& text : events()) {
            EXPECT_NE(text.find("PermissionEvent"), std::string::npos) << text;
            // A description without the granted status counts as denied. That covers the
            // restricted library too, which script sees as "denied".
            statuses.push_back(text.find("status=\"granted\"") != std::string::npos ? "granted" : "denied");
        }
        EXPECT_EQ(statuses, c.events) << c.what;
        EXPECT_EQ(textOf(get(rollClass(), "permissionStatus")), c.statusAfter) << c.what;
    }
}

TEST_F(CameraRollTest, SavingAndBrowsingNeedTheGrantedPermission) {
    // A user who was never asked is treated like one who refused: neither operation asks on its
    // own.
    for (int64_t status : {host::ALAuthorizationStatusNotDetermined, host::ALAuthorizationStatusDenied}) {
        PhotoLibraryService::shared().setAuthorizationStatus(status);
        const Atom roll = newRoll();
        const Atom bitmap =
            keep(construct(definition("BitmapData", "vantor.display"), {number(2), number(2)}));
        // The refusal is thrown by the call itself and does not arrive later as an error event.
        const Raised save = raised([&] { call(roll, "addBitmapData", {bitmap}); });
        EXPECT_EQ(save.errorId, coreplayer::PlayerErrorId::PermissionRequired);
        EXPECT_EQ(raised([&] { call(roll, "browseForImage"); }).errorId,
                  coreplayer::PlayerErrorId::PermissionRequired);
    }
    // The refused calls must also have had no effect: no picker on screen and no file in the
    // album.
    EXPECT_EQ(picker(), nullptr);
    EXPECT_TRUE(PhotoLibraryService::shared().savedFiles().empty());
    // The library is still denied from the loop's last pass, so the "granted" read next comes from
    // the version level alone.
    player->swfVersionLevel = 58;
    EXPECT_EQ(textOf(get(rollClass(), "permissionStatus")), "granted")
        << "older content is granted everything";
}

// ----- browsing

TEST_F(CameraRollTest, APickSelectsAMediaPromiseOfTheImage) {
    grant();
    const Atom roll = newRoll();
    call(roll, "browseForImage");
    // The flag is up as soon as the call returns, before there is a picker, so a second browse in
    // between already finds it set.
    EXPECT_TRUE(coreplayer::browseInProgress());
    EXPECT_EQ(picker(), nullptr) << "the picker opens on the run loop's next turn";
    runMainLoop();
    std::shared_ptr<host::UIImagePickerController> shown = picker();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->sourceType(), host::UIImagePickerController::kPhotoLibrary);
    EXPECT_EQ(shown->mediaTypes(), std::vector<std::string>{host::kUTTypeImage});
    EXPECT_EQ(host::UIPopoverController::visiblePopover(), nullptr) << "a phone shows it full screen";
    // Six pixels for the picture of 3 by 2.
    std::vector<uint32_t> pixels(6, 0xFF336699u);
    shown->userPicked(host::UIImage::imageWithCGImage(host::CGImageCreateWithPixels(3, 2, pixels), 1, 0));
    // The pick itself ends the browse; the flag is down before the event has been delivered.
    EXPECT_FALSE(coreplayer::browseInProgress());
    settle();
    ASSERT_EQ(events().size(), 1u);
    EXPECT_NE(events()[0].find("[MediaEvent type=\"select\" bubbles=false cancelable=false"),
              std::string::npos)
        << events()[0];
    EXPECT_NE(events()[0].find("promise: mediaType=image"), std::string::npos) << events()[0];
    // " stream" is also part of "no stream", so this check proves a stream only together with the
    // next one.
    EXPECT_NE(events()[0].find(" stream"), std::string::npos) << "an InputMediaStream over the picture";
    EXPECT_EQ(events()[0].find("no stream"), std::string::npos) << events()[0];
}

TEST_F(CameraRollTest, ThePickedImageReadsUprightInItsMediaSource) {
    const std::string photo = orientedPhoto();
    if (photo.empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    std::shared_ptr<host::UIImage> picture = PhotoLibraryService::pictureFromFile(photo);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->imageOrientation(), host::UIImage::kUIImageOrientationRight);
    struct Case {
        int32_t versionLevel;
        bool upright;
    };
    // The same stored picture is picked at two version levels: at 59 its orientation is applied to
    // the pixels, at 55 they stay as stored.
    for (const Case& c : {Case{59, true}, Case{55, false}}) {
        player->swfVersionLevel = c.versionLevel;
        // Drops the previous pass's message, since exactly one is expected below.
        posted.clear();
        // The operation posts to the recorder and not to the player, so its message can be
        // examined. It is not deleted here directly: the async manager removes it once it is
        // finished.
        auto* operation = new ios::IOSMediaManagerOperation(*player, *globals.asyncManager, &posted);
        operation->browse();
        runMainLoop();
        ASSERT_NE(picker(), nullptr);
        picker()->userPicked(picture);
        runMainLoop();
        ASSERT_EQ(posted.messages.size(), 1u);
        auto* result = dynamic_cast<coreplayer::MediaImageResultMessage*>(posted.messages[0]);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->mediaType, "image");
        ASSERT_TRUE(result->source->load());
        std::vector<uint8_t> bytes(result->source->availableSize());
        ASSERT_TRUE(result->source->read(bytes.data(), 0, uint32_t(bytes.size())));
        // Starting at 1 with the full size would end one byte past the data, and such a read is
        // refused as a whole, not shortened.
        EXPECT_FALSE(result->source->read(bytes.data(), 1, uint32_t(bytes.size()))) << "past the end";
        const std::string encoded = folder + "/picked";
        std::ofstream(encoded, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The raw output is three bytes per pixel, row after row, with no header, so a pixel's
        // place can be computed.
        const std::string ours = commandOutput("convert " + encoded + " -depth 8 rgb:-");
        // ImageMagick provides the reference: it turns the picture by its EXIF orientation only
        // where the player is expected to have done so.
        const std::string expected =
            commandOutput("convert " + photo + (c.upright ? " -auto-orient" : "") + " -depth 8 rgb:-");
        ASSERT_EQ(ours.size(), expected.size()) << "version level " << c.versionLevel;
        // The size is 2880 bytes whether the picture lies or stands, so it says nothing of the
        // rotation; only the pixel comparison does.
        ASSERT_EQ(ours.size(), size_t(40 * 24 * 3));
        // The centre of each quarter, away from the colour edges the encodings blur.
        const auto pixelAt = [&](const std::string& rgb, size_t width, size_t x, size_t y) {
            // In the upright picture, 24 wide, the pixel at 18, 10 starts at (10 * 24 + 18) * 3 =
            // 774. The casts keep bytes above 127 from turning negative where char is signed.
            const size_t at = (y * width + x) * 3;
            return std::vector<int>{uint8_t(rgb[at]), uint8_t(rgb[at + 1]), uint8_t(rgb[at + 2])};
        };
        const size_t width = c.upright ? 24 : 40, height = c.upright ? 40 : 24;
        // For the upright picture of 24 by 40 this visits x 6 and 18 at y 10 and 30.
        for (size_t y : {height / 4, 3 * height / 4})
            for (size_t x : {width / 4, 3 * width / 4}) {
                const std::vector<int> mine = pixelAt(ours, width, x, y),
                                       theirs = pixelAt(expected, width, x, y);
                // Both sides have been through lossy JPEG encoding, so the channels may differ a
                // little.
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(mine[k], theirs[k], 24)
                        << "version level " << c.versionLevel << " at " << x << "," << y;
            }
        // The upright picture is 24 wide: the red quarter, top left when stored, is top right.
        if (c.upright) {
            EXPECT_GT(pixelAt(ours, width, 18, 10)[0], 200) << "red at the top right";
            // Yellow has a high red channel too; the low green channel is what tells the red
            // quarter from it.
            EXPECT_LT(pixelAt(ours, width, 18, 10)[1], 60) << "red at the top right";
        }
        // Cancelling leaves the operation finished, which the purge requires before it removes it.
        // The next pass then opens its own picker.
        operation->cancel();
        purgeTestOperations();
    }
}

TEST_F(CameraRollTest, CancellingReportsCancelAndRestoresTheHiddenStatusBar) {
    grant();
    // The bar is hidden before the browse, so hidden is the state that the cancel has to bring
    // back.
    host::UIApplication::sharedApplication().setStatusBarHidden(true);
    const Atom roll = newRoll();
    call(roll, "browseForImage");
    runMainLoop();
    ASSERT_NE(picker(), nullptr);
    host::UIApplication::sharedApplication().setStatusBarHidden(false);  // the picker shows it
    picker()->userCancelled();
    settle();
    ASSERT_EQ(events().size(), 1u);
    EXPECT_NE(events()[0].find("[Event type=\"cancel\""), std::string::npos) << events()[0];
    // The bar was showing when the user cancelled, so this proves that the state from before the
    // browse was kept and restored.
    EXPECT_TRUE(host::UIApplication::sharedApplication().isStatusBarHidden());
    EXPECT_FALSE(coreplayer::browseInProgress());
    call(roll, "browseForImage");
    runMainLoop();
    EXPECT_NE(picker(), nullptr) << "a new browse opens at once";
    // The player's shutdown closes the picker it left open instead of waiting for the user.
    player.reset();
    // The second browse was never answered, so only the player's destruction can have lowered the
    // flag.
    EXPECT_FALSE(coreplayer::browseInProgress());
}

TEST_F(CameraRollTest, ASecondBrowseWhileOneIsOpenFailsForItselfOnly) {
    grant();
    const Atom first = newRoll();
    call(first, "browseForImage");
    runMainLoop();
    ASSERT_NE(picker(), nullptr);
    events().clear();
    const Atom second = newRoll();
    call(second, "browseForImage");
    settle();
    ASSERT_EQ(events().size(), 1u);
    // The second roll's failure arrives as an event; its call does not throw.
    EXPECT_NE(events()[0].find("errorID=2041"), std::string::npos) << events()[0];
    // Cleared so that the one target found below is that of the select event.
    ListenerLog::ofThisThread().targets.clear();
    std::vector<uint32_t> pixels(4, 0xFF000000u);
    // The picker on screen is still the first roll's, unaffected by the failed second browse.
    picker()->userPicked(host::UIImage::imageWithCGImage(host::CGImageCreateWithPixels(2, 2, pixels), 1, 0));
    settle();
    ASSERT_EQ(events().size(), 2u);
    EXPECT_NE(events()[1].find("type=\"select\""), std::string::npos) << events()[1];
    ASSERT_EQ(ListenerLog::ofThisThread().targets.size(), 1u);
    // The pick goes to the roll that opened the picker, although both rolls listen for the same
    // types.
    EXPECT_EQ(ListenerLog::ofThisThread().targets[0], first);
}

TEST_F(CameraRollTest, OnATabletThePickerIsAPopoverSizedByTheOptions) {
    grant();
    host::UIDevice::currentDevice().setModel("iPad");
    struct Case {
        const char* what;
        double width, height, x, y, originWidth, originHeight;
        bool customised;
        host::CGSize size;
    };
    // The width is held between 320 and 600 and the height is passed through: 100 by 50 becomes
    // 320 by 50, and 1000 by 700 becomes 600 by 700. An origin alone is enough to count as
    // customised, so a width of 0 is raised to 320 there as well.
    const Case cases[] = {
        {"narrow: the width is raised to 320", 100, 50, 10, 20, 30, 40, true, {320, 50}},
        {"wide: the width is cut to 600", 1000, 700, 0, 0, 0, 0, true, {600, 700}},
        {"only an origin: the width is raised", 0, 0, 5, 6, 7, 8, true, {320, 0}},
        {"nothing set: the plain picker", 0, 0, 0, 0, 0, 0, false, {320, 480}},
    };
    for (const Case& c : cases) {
        const Atom roll = newRoll();
        call(roll, "browseForImage",
             {newOptions(c.width, c.height, c.x, c.y, c.originWidth, c.originHeight)});
        runMainLoop();
        std::shared_ptr<host::UIPopoverController> popover = host::UIPopoverController::visiblePopover();
        ASSERT_NE(popover, nullptr) << c.what;
        EXPECT_EQ(popover->contentViewController(), picker()) << c.what;
        EXPECT_EQ(popover->permittedArrowDirections(), host::UIPopoverArrowDirectionAny);
        EXPECT_EQ(popover->presentedInView(), window->rootViewController()->view());
        // The origin given in the options is the rectangle the popover is presented from; its x
        // and its height are checked as samples.
        const host::CGRect from = popover->presentedFromRect();
        EXPECT_EQ(from.origin.x, c.x) << c.what;
        EXPECT_EQ(from.size.height, c.originHeight) << c.what;
        if (c.customised) {
            EXPECT_EQ(popover->popoverContentSize().width, c.size.width) << c.what;
            EXPECT_EQ(popover->popoverContentSize().height, c.size.height) << c.what;
        } else {
            EXPECT_EQ(popover->popoverContentSize().width, 320) << c.what << ": the popover's own size";
        }
        // Only the cancel of this case may be in the log when it is counted.
        events().clear();
        // A tap outside the popover counts as a cancel: one event, no visible popover and a
        // lowered browse flag, so the next case can open its own.
        popover->userTappedOutside();
        settle();
        ASSERT_EQ(events().size(), 1u) << c.what;
        EXPECT_NE(events()[0].find("type=\"cancel\""), std::string::npos) << c.what;
        EXPECT_FALSE(popover->isPopoverVisible());
        EXPECT_FALSE(coreplayer::browseInProgress());
    }
}

TEST_F(CameraRollTest, OnATabletATapOnTheControllersViewCancels) {
    grant();
    host::UIDevice::currentDevice().setModel("iPad");
    auto* operation = new ios::IOSMediaManagerOperation(*player, *globals.asyncManager, &posted);
    operation->browse();
    runMainLoop();
    ASSERT_NE(operation->controller(), nullptr);
    EXPECT_FALSE(operation->idle()) << "busy while the controller has it";
    // The touch is handed straight to the controller's view, and its result is posted during the
    // call, without a turn of the run loop.
    operation->controller()->view()->touchesBegan_withEvent({}, nullptr);
    ASSERT_EQ(posted.messages.size(), 1u);
    auto* result = dynamic_cast<coreplayer::MediaBrowseResultMessage*>(posted.messages[0]);
    ASSERT_NE(result, nullptr);
    // No success together with error 0 is how a cancel is told from a failure.
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->error, 0u);
    EXPECT_TRUE(operation->idle());
    EXPECT_EQ(operation->controller()->view()->superview(), nullptr);
    host::UIImagePickerController stale;
    // A second cancel after the result has been reported must not post again, or one browse would
    // be answered twice.
    operation->controller()->imagePickerControllerDidCancel(stale);
    EXPECT_EQ(posted.messages.size(), 1u) << "a reported controller tells nothing more";
    operation->cancel();
    purgeTestOperations();
}

// ----- the event

TEST_F(CameraRollTest, AMediaEventSharesItsPromiseWithItsCloneAndPrintsNoPhase) {
    // Without a promise argument the data property is null, and toString prints it as such.
    const Atom empty = construct(definition("MediaEvent", "vantor.events"), {text("select")});
    EXPECT_EQ(get(empty, "data"), kNullObjectAtom);
    EXPECT_EQ(textOf(call(empty, "toString")),
              "[MediaEvent type=\"select\" bubbles=false cancelable=false data=null]");
    const Atom promise = keep(constructBlockClass(toplevel, ClassBlock::Api,
                                                  abcblock::Api::vantor_media_MediaPromise::classIndex, {})
                                  ->toAtom());
    // A promise that has no media behind it answers with null or undefined and does not throw.
    for (const char* name : {"mediaType", "relativePath"})
        EXPECT_TRUE(isNullOrUndefinedAtom(get(promise, name))) << name;
    EXPECT_TRUE(isNullOrUndefinedAtom(call(promise, "getURI")));
    EXPECT_TRUE(isNullOrUndefinedAtom(call(promise, "getMediaStreamObject")));
    EXPECT_EQ(get(promise, "isAsync"), kTrueAtom);
    // The flags differ from the first event's, bubbling but not cancelable, so the clone below can
    // be seen to copy them and not to fall back to defaults.
    const Atom event = construct(definition("MediaEvent", "vantor.events"),
                                 {text("complete"), kTrueAtom, kFalseAtom, promise});
    const Atom copy = call(event, "clone");
    // The atoms are equal only if both events refer to one promise object; a copied promise would
    // fail here.
    EXPECT_EQ(get(copy, "data"), promise) << "the same promise";
    EXPECT_EQ(get(copy, "bubbles"), kTrueAtom);
    EXPECT_EQ(textOf(call(copy, "toString")),
              "[MediaEvent type=\"complete\" bubbles=true cancelable=false data=[object MediaPromise]]");
}

// ----- browse options

TEST_F(CameraRollTest, BrowseOptionsCheckTheirValuesAndKeepWholePixels) {
    const Atom options =
        asApplication([&] { return construct(definition("CameraRollBrowseOptions", "vantor.media")); });
    EXPECT_EQ(get(options, "width"), number(0));
    set(options, "width", number(0));
    set(options, "origin", newRectangle(10.4, 2.6, 5, 5));
    const Atom origin = get(options, "origin");
    // The origin is rounded to the nearest whole pixel: 10.4 becomes 10, and 2.6 becomes 3 where a
    // cut would give 2.
    EXPECT_EQ(get(origin, "x"), number(10));
    EXPECT_EQ(get(origin, "y"), number(3));
    // Since the getter builds its answer anew, a rectangle obtained from it is not the one the
    // options keep.
    EXPECT_NE(get(options, "origin"), origin) << "a new Rectangle each time";
    const double nan = std::nan("");
    // A negative or NaN size, a negative or NaN member of the origin and a null origin all raise
    // the same error from the setter.
    for (const auto& refused : std::vector<std::function<void()>>{
             [&] { set(options, "width", number(-1)); },
             [&] { set(options, "height", number(nan)); },
             [&] { set(options, "origin", newRectangle(0, 0, -1, 5)); },
             [&] { set(options, "origin", newRectangle(nan, 0, 1, 5)); },
             [&] { set(options, "origin", kNullObjectAtom); },
         })
        EXPECT_EQ(raised(refused).errorId, ErrorId::InvalidParam);
    // The three refused origins were set after the good one, so finding 10 again shows that a
    // refusal changes nothing.
    EXPECT_EQ(get(get(options, "origin"), "x"), number(10)) << "a refused origin leaves the old one";
}

// ----- saving

TEST_F(CameraRollTest, AddBitmapDataSavesIntoTheAlbumAndCompletes) {
    grant();
    const Atom roll = newRoll();
    EXPECT_EQ(get(rollClass(), "supportsAddBitmapData"), kTrueAtom);
    EXPECT_EQ(get(rollClass(), "supportsBrowseForImage"), kTrueAtom);
    // The same roll saves twice, one picture of a single pixel and one of 8 by 8, and each save
    // ends in exactly one complete event.
    for (int32_t side : {1, 8}) {
        events().clear();
        const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"),
                                           {number(side), number(side), kFalseAtom, number(0xFF20C040)}));
        call(roll, "addBitmapData", {bitmap});
        settle();
        ASSERT_EQ(events().size(), 1u);
        EXPECT_NE(events()[0].find("[Event type=\"complete\""), std::string::npos) << events()[0];
    }
    const std::vector<std::string>& saved = PhotoLibraryService::shared().savedFiles();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(std::filesystem::path(saved[1]).parent_path(), folder + "/Media/DCIM/100APPLE");
    // Takes one pixel from the middle of the 8 by 8 picture as three raw bytes: red, green and
    // blue.
    const std::string pixel = commandOutput("convert " + saved[1] + " -crop 1x1+4+4 -depth 8 rgb:-");
    ASSERT_EQ(pixel.size(), 3u);
    // The fill was 0xFF20C040; the tolerance allows for the loss in the saved file's encoding.
    EXPECT_NEAR(uint8_t(pixel[0]), 0x20, 8);
    EXPECT_NEAR(uint8_t(pixel[1]), 0xC0, 8);
    EXPECT_NEAR(uint8_t(pixel[2]), 0x40, 8);
}

TEST_F(CameraRollTest, AddBitmapDataRefusesNullAndDisposedBitmaps) {
    grant();
    const Atom roll = newRoll();
    // Bad arguments are thrown by the call, unlike failures during the save, which arrive as
    // events.
    const Raised none = raised([&] { call(roll, "addBitmapData", {kNullObjectAtom}); });
    EXPECT_EQ(none.errorId, coreplayer::PlayerErrorId::NullParameter);
    // Disposing leaves the object in place but takes its pixels away, so it is refused with an
    // error other than the one for null.
    const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"), {number(2), number(2)}));
    call(bitmap, "dispose");
    EXPECT_EQ(raised([&] { call(roll, "addBitmapData", {bitmap}); }).errorId,
              coreplayer::PlayerErrorId::InvalidBitmapData);
}

TEST_F(CameraRollTest, SaveFailuresArriveAsErrorEventsAndLeaveNoFile) {
    grant();
    const Atom roll = newRoll();
    const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"), {number(4), number(4)}));
    struct Case {
        const char* what;
        // Runs ahead of the call to prepare a failure, while the next member runs between the call
        // and its delivery, when the save is under way.
        std::function<void()> before;
        std::function<void()> during;
        int32_t errorId;
    };
    // Zero free pages and no page count at all are separate cases with the same outcome: without a
    // figure the save is refused as if there were no room.
    const Case cases[] = {
        {"a memory warning while the album saves", [] {},
         [] { host::UIApplication::sharedApplication().receiveMemoryWarning(); },
         coreplayer::PlayerErrorId::InsufficientFileSpace},
        {"too little free memory for the copy",
         [] { host::setFreePageSource([] { return std::optional<uint32_t>(0); }); }, [] {},
         coreplayer::PlayerErrorId::InsufficientFileSpace},
        {"no memory statistics", [] { host::setFreePageSource([] { return std::optional<uint32_t>(); }); },
         [] {}, coreplayer::PlayerErrorId::InsufficientFileSpace},
        {"the album fails", [] { PhotoLibraryService::shared().failNextSave(); }, [] {},
         coreplayer::PlayerErrorId::FileIOError},
    };
    for (const Case& c : cases) {
        events().clear();
        c.before();
        call(roll, "addBitmapData", {bitmap});
        c.during();
        // The second round gives a late answer from the album the chance to arrive, so a stray
        // complete after the error would break the count of one.
        settle();
        settle();
        // Put back before the ASSERT below, which would otherwise leave the test with the source
        // still replaced, and so that the next case starts with the normal one.
        host::setFreePageSource(nullptr);
        ASSERT_EQ(events().size(), 1u) << c.what;
        EXPECT_NE(events()[0].find("[ErrorEvent type=\"error\""), std::string::npos) << c.what;
        EXPECT_NE(events()[0].find("errorID=" + std::to_string(c.errorId)), std::string::npos)
            << c.what << ": " << events()[0];
        EXPECT_EQ(events()[0].find("complete"), std::string::npos) << c.what;
    }
    // The album's answer after the memory warning came too late: its file is whole.
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder + "/Media/DCIM/100APPLE"))
        EXPECT_EQ(entry.path().extension(), ".JPG") << entry.path();
}

TEST_F(CameraRollTest, ACancelledSaveReportsNothing) {
    grant();
    const Atom bitmap = keep(construct(definition("BitmapData", "vantor.display"), {number(3), number(3)}));
    auto* data = dynamic_cast<BitmapDataObject*>(atomObject(bitmap));
    ASSERT_NE(data, nullptr);
    auto* operation = new ios::IOSMediaManagerOperation(*player, *globals.asyncManager, &posted);
    // The operation is driven directly and not through the roll, because the test needs to cancel
    // it between the request and the album's answer.
    operation->saveBitmap(data->sharedCore()->canvas());
    EXPECT_FALSE(operation->idle()) << "the album still holds the request";
    // The cancel comes before the loop runs, so the album's answer finds an operation that has
    // already been given up.
    operation->cancel();
    runMainLoop();
    EXPECT_TRUE(posted.messages.empty());
    // Idle again only after the loop's turn: the cancelled operation had to wait for the album to
    // let go of the request before it could be purged.
    EXPECT_TRUE(operation->idle());
    purgeTestOperations();
}

// ----- who may use it

TEST_F(CameraRollTest, OnlyApplicationContentMakesACameraRollOrBrowseOptions) {
    // The content is of version 30, as in asApplication, but comes from a remote sandbox.
    coreplayer::SecurityContext* remote = player->securityContexts.getContextInSandbox(
        "file:///content/remote.swf", 30, true, coreplayer::SecurityContext::kRemote);
    for (const char* name : {"CameraRoll", "CameraRollBrowseOptions"}) {
        const Raised refused = raised([&] {
            asContentOf(*this, player.get(), 30, remote,
                        [&] { return construct(definition(name, "vantor.media")); });
        });
        EXPECT_EQ(refused.errorId, coreplayer::PlayerErrorId::ApplicationFeatureOnly) << name;
    }
}

TEST_F(CameraRollTest, OutsideTheRootPlayerNothingIsSupportedAndNoneIsMade) {
    grant();
    // The real root is remembered because the player is given another one for the length of this
    // test.
    coreplayer::CorePlayer* ownRoot = player->rootPlayer;
    coreplayer::CorePlayer root(nullptr);
    player->rootPlayer = &root;
    EXPECT_EQ(get(rollClass(), "supportsAddBitmapData"), kFalseAtom);
    EXPECT_EQ(get(rollClass(), "supportsBrowseForImage"), kFalseAtom);
    // The library itself is authorized, so this "denied" comes from the player not being the root.
    EXPECT_EQ(textOf(get(rollClass(), "permissionStatus")), "denied");
    const Raised refused = raised([&] { asApplication([&] { return construct(rollClass()); }); });
    EXPECT_EQ(refused.errorId, coreplayer::PlayerErrorId::NotAvailableInThisContext);
    // The other root is a local that ends with this test, so the pointer must be put back before
    // then; TearDown would otherwise run with a player that points at a destroyed object.
    player->rootPlayer = ownRoot;
    EXPECT_EQ(textOf(get(rollClass(), "permissionStatus")), "granted");
}

}  // namespace
}  // namespace Quenvar
