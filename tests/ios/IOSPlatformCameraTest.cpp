// This platform's cameras over the capture stand-in, without a player: the flips for
// each interface orientation and device position, the presets of the mode list and of a
// started session, the frame rate kept in the device's range, the focus, a device
// without an input, and the copy of a frame into the core's buffer: centred, turned, and
// row by row never more than min(output row, source stride) bytes nor past either row.
// Frames are handed to the camera as the frame-queue thread would; the clock stands
// still, so the stand-in's own thread delivers nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/avfoundation/AVCaptureDevice.h"
#include "host/avfoundation/AVCaptureSession.h"
#include "host/uikit/UIDevice.h"
#include "ios/devices/IOSPlatformCamera.h"
#include "ios/devices/IOSPlatformCameraManager.h"
#include "media/camera/CameraFrameConsumer.h"
#include "media/camera/CameraMode.h"
#include "media/camera/CoreCamera.h"
#include "tests/ios/CaptureDeviceFixture.h"
#include "tests/support/TestTime.h"

namespace {

using host::AVCaptureDevice;
using ios::IOSPlatformCamera;

constexpr uint32_t kBorder = 0xEEEEEEEEu;
constexpr uint8_t kPadding = 0xAB;

// Capture pixel (x, y) of a made-up frame: x and y in the low bytes, opaque.
uint32_t capturePixel(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(y & 0xFFF) << 12 | uint32_t(x & 0xFFF);
}

// A frame `width` x `height` whose rows are `rowBytes` apart, padding bytes kPadding.
struct MadeFrame {
    std::vector<uint8_t> bytes;
    host::CMSampleBuffer sample;

    MadeFrame(int32_t width, int32_t height, int32_t rowBytes,
              uint32_t format = host::kCVPixelFormatType_32BGRA)
        : bytes(size_t(rowBytes) * size_t(height), kPadding) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t pixel = capturePixel(x, y);
                std::memcpy(&bytes[size_t(y) * size_t(rowBytes) + size_t(x) * 4], &pixel, 4);
            }
        sample.pixelFormat = format;
        sample.width = width;
        sample.height = height;
        sample.bytesPerRow = rowBytes;
        sample.data = bytes.data();
    }
};

// A buffer of the core's size as pictures read it: picture row y is buffer row
// (height - 1 - y).
struct Picture {
    int32_t width, height;
    std::vector<uint32_t> pixels;
    Picture(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h), kBorder) {}
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(pixels.data()); }
    uint32_t at(int32_t x, int32_t y) const {
        return pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)];
    }
};

AVCaptureDevice deviceAt(host::AVCaptureDevicePosition position, const char* id) {
    return ios::testing::CaptureDeviceFixture::deviceNamed(id, std::string("Camera ") + id, position);
}

class IOSPlatformCameraTest : public ios::testing::CaptureDeviceFixture {
protected:
    void SetUp() override {
        CaptureDeviceFixture::SetUp();
        makeManager();
    }
    void TearDown() override {
        manager.reset();
        CaptureDeviceFixture::TearDown();
        host::UIDevice::currentDevice().setSystemVersion("14.0");
    }
    void makeManager() {
        manager = std::make_unique<ios::IOSPlatformCameraManager>();
        manager->setOrientationSource([this] { return orientation; });
    }
    IOSPlatformCamera& platform(const char* index) {
        coreplayer::CoreCamera* core = manager->find(index);
        EXPECT_NE(core, nullptr) << index;
        return *manager->platformOf(core);
    }
    // The core starts capturing, which starts its platform camera.
    IOSPlatformCamera& started(const char* index) {
        IOSPlatformCamera& camera = platform(index);
        camera.coreCamera().startCapture();
        EXPECT_TRUE(camera.isActive()) << index;
        return camera;
    }
    // The frame, copied into a buffer of the core's size.
    Picture copied(IOSPlatformCamera& camera, const MadeFrame& frame) {
        camera.onSampleBuffer(frame.sample);
        Picture picture(camera.coreCamera().width(), camera.coreCamera().height());
        camera.copyFrame(picture.bytes());
        return picture;
    }

    int64_t orientation = 1;
    std::unique_ptr<ios::IOSPlatformCameraManager> manager;
};

// The flips for each orientation and position, and what they show: which corner of the
// capture lands at the picture's top left (back camera upright in portrait, turned by
// half a turn upside down; front camera turned over in portrait and mirrored upside
// down). An orientation the device does not report keeps the flips a start cleared.
TEST_F(IOSPlatformCameraTest, TheFlipsFollowTheOrientationAndThePosition) {
    AVCaptureDevice::setDevices({deviceAt(host::AVCaptureDevicePositionBack, "b"),
                                 deviceAt(host::AVCaptureDevicePositionFront, "f"),
                                 deviceAt(host::AVCaptureDevicePositionUnspecified, "u")});
    struct Case {
        int64_t orientation;
        const char* index;  // "0" back, "1" front, "2" unspecified
        bool vertical, horizontal;
        int32_t cornerX, cornerY;
    };
    const Case cases[] = {
        {1, "0", true, false, 0, 0},     {1, "1", false, false, 0, 119}, {1, "2", false, false, 0, 119},
        {3, "0", true, false, 0, 0},     {3, "1", false, false, 0, 119}, {3, "2", false, false, 0, 119},
        {2, "0", false, true, 159, 119}, {2, "1", true, true, 159, 0},   {2, "2", true, true, 159, 0},
        {4, "0", false, true, 159, 119}, {4, "1", true, true, 159, 0},   {4, "2", true, true, 159, 0},
        {0, "0", false, false, 0, 119},  {5, "1", false, false, 0, 119},
    };
    const MadeFrame frame(160, 120, 160 * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << " camera " << c.index);
        orientation = c.orientation;
        IOSPlatformCamera& camera = started(c.index);
        EXPECT_EQ(camera.flipsVertically(), c.vertical);
        EXPECT_EQ(camera.flipsHorizontally(), c.horizontal);
        const Picture picture = copied(camera, frame);
        EXPECT_EQ(picture.at(0, 0), capturePixel(c.cornerX, c.cornerY));
        EXPECT_EQ(picture.at(159, 119), capturePixel(159 - c.cornerX, 119 - c.cornerY));
        camera.coreCamera().stopCapture(0);
        EXPECT_FALSE(camera.flipsVertically()) << "stopping clears the flips";
        EXPECT_FALSE(camera.flipsHorizontally());
    }
}

// The orientation is read again at each copy; a turn is applied at the next frame, and
// an unknown orientation keeps the last flips. Outside mode 1 the flips are fixed at
// their portrait values.
TEST_F(IOSPlatformCameraTest, ACaptureTurnsWhenTheInterfaceTurnsUnlessItsOrientationIsFixed) {
    IOSPlatformCamera& back = started("0");
    const MadeFrame frame(160, 120, 160 * 4);
    EXPECT_EQ(copied(back, frame).at(0, 0), capturePixel(0, 0));
    orientation = 2;
    EXPECT_EQ(copied(back, frame).at(0, 0), capturePixel(159, 119));
    orientation = 0;
    EXPECT_EQ(copied(back, frame).at(0, 0), capturePixel(159, 119)) << "unknown: kept";
    back.coreCamera().stopCapture(0);

    back.setOrientationMode(2);
    orientation = 2;
    back.coreCamera().startCapture();
    EXPECT_TRUE(back.flipsVertically());
    EXPECT_FALSE(back.flipsHorizontally());
    orientation = 4;
    EXPECT_EQ(copied(back, frame).at(0, 0), capturePixel(0, 0)) << "fixed";
}

// The presets the device supports make its mode list, Low first, each at the
// request's rate (1000 at most, 15 for a negative one); a list already made only takes
// the new rate.
TEST_F(IOSPlatformCameraTest, TheModeListHoldsTheSupportedPresetsLowFirst) {
    struct Mode {
        int32_t width, height, fps;
        bool operator==(const Mode&) const = default;
    };
    auto modesOf = [](coreplayer::CoreCamera& core) {
        std::vector<Mode> out;
        for (const coreplayer::CameraMode& mode : core.modes())
            out.push_back({mode.width, mode.height, mode.fps});
        return out;
    };
    struct Case {
        const char* index;
        int32_t requested;
        std::vector<Mode> modes;
    };
    const Case cases[] = {
        {"0", 24, {{194, 144, 24}, {480, 360, 24}, {640, 480, 24}, {1280, 720, 24}}},
        {"1", 24, {{194, 144, 24}, {480, 360, 24}, {640, 480, 24}}},
        {"0", 2000, {{194, 144, 1000}, {480, 360, 1000}, {640, 480, 1000}, {1280, 720, 1000}}},
        {"1", -3, {{194, 144, 15}, {480, 360, 15}, {640, 480, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << " at " << c.requested);
        IOSPlatformCamera& camera = platform(c.index);
        camera.coreCamera().modes().clear();
        camera.requestMode({320, 240, c.requested, true});
        EXPECT_EQ(modesOf(camera.coreCamera()), c.modes);
    }
    IOSPlatformCamera& back = platform("0");
    back.requestMode({320, 240, 7, true});
    for (const coreplayer::CameraMode& mode : back.coreCamera().modes()) EXPECT_EQ(mode.fps, 7);
}

// A mode picks its preset back by its size; a started session runs in it.
TEST_F(IOSPlatformCameraTest, TheSelectedModeChoosesTheSessionPreset) {
    struct Case {
        int32_t width, height;
        const char* preset;
    };
    for (const Case& c : {Case{1280, 720, host::AVCaptureSessionPreset1280x720},
                          {640, 480, host::AVCaptureSessionPreset640x480},
                          {194, 144, host::AVCaptureSessionPresetLow},
                          {480, 360, host::AVCaptureSessionPresetMedium},
                          {320, 240, host::AVCaptureSessionPresetMedium},
                          {192, 144, host::AVCaptureSessionPresetMedium}})
        EXPECT_STREQ(IOSPlatformCamera::presetForMode(c.width, c.height), c.preset)
            << c.width << "x" << c.height;

    IOSPlatformCamera& back = platform("0");
    back.coreCamera().setMode(640, 480, true, 15);
    back.coreCamera().startCapture();
    EXPECT_EQ(back.session().sessionPreset(), host::AVCaptureSessionPreset640x480);
    EXPECT_EQ(back.session().frameSize().width, 640);
    EXPECT_EQ(back.session().outputPixelFormat(), host::kCVPixelFormatType_32BGRA);
    EXPECT_TRUE(back.session().alwaysDiscardsLateVideoFrames());
    back.coreCamera().stopCapture(0);
    EXPECT_FALSE(back.session().isRunning());
    EXPECT_EQ(back.session().inputDevice(), nullptr) << "the input goes with the capture";

    back.coreCamera().setMode(160, 120, true, 15);
    back.coreCamera().startCapture();
    EXPECT_EQ(back.session().sessionPreset(), host::AVCaptureSessionPresetLow) << "the default mode fits Low";
}

// The mode's rate is kept inside the device's first range; before system 7 the output's
// connection takes the rate as asked instead.
TEST_F(IOSPlatformCameraTest, TheFrameRateIsKeptInsideTheDevicesFirstRange) {
    struct Case {
        const char* system;
        double minimum, maximum;
        double requested;
        int32_t deviceRate;      // 0: the device's duration is left alone
        int32_t connectionRate;  // 0: the connection's is
    };
    const Case cases[] = {
        {"14.0", 2, 30, 60, 30, 0},      {"14.0", 2, 30, 15, 15, 0}, {"14.0", 10.5, 24.9, 1, 10, 0},
        {"14.0", 10.5, 24.9, 50, 24, 0}, {"6.1", 2, 30, 60, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.system << " " << c.requested);
        host::UIDevice::currentDevice().setSystemVersion(c.system);
        AVCaptureDevice device = deviceAt(host::AVCaptureDevicePositionBack, "b");
        device.videoSupportedFrameRateRanges = {{c.minimum, c.maximum}, {1, 240}};
        AVCaptureDevice::setDevices({device});
        makeManager();
        IOSPlatformCamera& camera = platform("0");
        camera.coreCamera().setMode(160, 120, true, c.requested);
        camera.coreCamera().startCapture();
        const host::CMTime deviceDuration = camera.captureDevice().activeVideoMinFrameDuration;
        const host::CMTime connectionDuration = camera.session().videoMinFrameDuration();
        EXPECT_EQ(host::CMTimeIsNumeric(deviceDuration) ? deviceDuration.timescale : 0, c.deviceRate);
        EXPECT_EQ(host::CMTimeIsNumeric(connectionDuration) ? connectionDuration.timescale : 0,
                  c.connectionRate);
        EXPECT_EQ(camera.captureDevice().configurationLocks, 0) << "every lock given back";
    }
}

TEST_F(IOSPlatformCameraTest, FocusIsContinuousWhereTheDeviceHasIt) {
    struct Case {
        std::vector<host::AVCaptureFocusMode> supported;
        bool locks;
        host::AVCaptureFocusMode set;
    };
    const Case cases[] = {
        {{host::AVCaptureFocusModeAutoFocus, host::AVCaptureFocusModeContinuousAutoFocus},
         true,
         host::AVCaptureFocusModeContinuousAutoFocus},
        {{host::AVCaptureFocusModeAutoFocus}, true, host::AVCaptureFocusModeAutoFocus},
        {{host::AVCaptureFocusModeLocked}, true, host::AVCaptureFocusModeLocked},
        {{host::AVCaptureFocusModeContinuousAutoFocus}, false, host::AVCaptureFocusModeLocked},
    };
    for (const Case& c : cases) {
        AVCaptureDevice device = deviceAt(host::AVCaptureDevicePositionBack, "b");
        device.focusModes = c.supported;
        device.canLockForConfiguration = c.locks;
        AVCaptureDevice::setDevices({device});
        makeManager();
        IOSPlatformCamera& camera = started("0");
        EXPECT_EQ(camera.captureDevice().focusMode, c.set) << c.supported.size() << " " << c.locks;
    }
}

TEST_F(IOSPlatformCameraTest, ADeviceWithoutAnInputCapturesNothing) {
    AVCaptureDevice device = deviceAt(host::AVCaptureDevicePositionBack, "b");
    device.hasInput = false;
    AVCaptureDevice::setDevices({device});
    makeManager();
    IOSPlatformCamera& camera = platform("0");
    camera.coreCamera().startCapture();
    EXPECT_FALSE(camera.isActive());
    EXPECT_FALSE(camera.session().isRunning());
    camera.onSampleBuffer(MadeFrame(160, 120, 640).sample);
    Picture picture(160, 120);
    camera.copyFrame(picture.bytes());
    EXPECT_EQ(picture.at(0, 0), kBorder) << "no frame is taken while inactive";
}

// A larger capture keeps its centre; a smaller one sits in the middle and the border
// keeps what the buffer held. Each row copies min(output row, source stride) bytes,
// shortened to end with the output row: a padded stride shows its padding at the right,
// and nothing reaches the next row.
TEST_F(IOSPlatformCameraTest, TheCopyIsCentredAndBoundedByBothRows) {
    struct Case {
        const char* name;
        int32_t width, height, rowBytes;
        int32_t shownX, shownY;  // where capture pixel (0, 0) lands; negative: cut
        int32_t copiedPixels;    // per row, from shownX (or 0)
    };
    const Case cases[] = {
        {"larger", 1280, 720, 1280 * 4, -320, -120, 640},
        {"smaller", 480, 360, 480 * 4, 80, 60, 480},
        {"same size", 640, 480, 640 * 4, 0, 0, 640},
        {"stride narrower than the output row", 480, 360, 480 * 4 + 64, 80, 60, 496},
        {"stride wider than the output row", 480, 360, 2600, 80, 60, 560},
        {"larger with a padded stride", 1280, 720, 1280 * 4 + 256, -320, -120, 640},
    };
    IOSPlatformCamera& back = platform("0");
    back.coreCamera().setMode(640, 480, true, 15);
    ASSERT_EQ(back.coreCamera().width(), 640);
    back.coreCamera().startCapture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = copied(back, MadeFrame(c.width, c.height, c.rowBytes));
        const int32_t firstX = std::max(c.shownX, 0);
        const int32_t firstY = std::max(c.shownY, 0);
        for (int32_t y : {0, firstY - 1, firstY, 200, firstY + std::min(c.height, 480) - 1, 479}) {
            if (y < 0 || y > 479) continue;
            for (int32_t x :
                 {0, firstX - 1, firstX, 300, firstX + c.copiedPixels - 1, firstX + c.copiedPixels, 639}) {
                if (x < 0 || x > 639) continue;
                const int32_t captureX = x - c.shownX, captureY = y - c.shownY;
                const bool rowCopied = captureY >= 0 && captureY < c.height;
                const bool copiedHere = rowCopied && x >= firstX && x < firstX + c.copiedPixels;
                uint32_t expected = kBorder;
                if (copiedHere)
                    expected = captureX < c.width ? capturePixel(captureX, captureY) : 0xABABABABu;
                EXPECT_EQ(picture.at(x, y), expected) << x << "," << y;
            }
        }
    }
}

// With rows of the output's width both flips turn the whole block at once.
TEST_F(IOSPlatformCameraTest, BothFlipsTurnTheFrameByHalfATurn) {
    orientation = 4;
    IOSPlatformCamera& front = started("1");
    ASSERT_TRUE(front.flipsVertically() && front.flipsHorizontally());
    const Picture picture = copied(front, MadeFrame(160, 120, 640));
    EXPECT_EQ(picture.at(0, 0), capturePixel(159, 0));
    EXPECT_EQ(picture.at(159, 0), capturePixel(0, 0));
    EXPECT_EQ(picture.at(7, 100), capturePixel(152, 100));
}

// A frame of another pixel format is kept, but the core hears of BGRA frames only.
TEST_F(IOSPlatformCameraTest, OnlyBgraFramesAreAnnounced) {
    IOSPlatformCamera& back = started("0");
    const uint64_t before = back.coreCamera().lastFrameTime();
    const Picture kept =
        copied(back, MadeFrame(160, 120, 640, host::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange));
    EXPECT_EQ(back.coreCamera().lastFrameTime(), before);
    EXPECT_EQ(kept.at(5, 5), capturePixel(5, 5)) << "kept all the same";
    clock.advance(100 * kMillisecond);
    back.onSampleBuffer(MadeFrame(160, 120, 640).sample);
    EXPECT_GT(back.coreCamera().lastFrameTime(), before);
}

// Picture pixels from the buffer, rows from ymin, opaque whatever the buffer held; with
// 3 bytes a pixel the three bytes are the low ones.
TEST_F(IOSPlatformCameraTest, CopyRectStartsAtItsTopRowAndMakesPixelsOpaque) {
    IOSPlatformCamera& back = platform("0");
    coreplayer::CoreCamera& core = back.coreCamera();
    for (int32_t bytesPerPixel : {4, 3}) {
        SCOPED_TRACE(bytesPerPixel);
        core.setBytesPerPixel(bytesPerPixel);
        std::vector<uint8_t> buffer(size_t(160) * 120 * size_t(bytesPerPixel));
        for (int32_t row = 0; row < 120; ++row)
            for (int32_t x = 0; x < 160; ++x) {
                uint8_t* pixel = &buffer[(size_t(row) * 160 + size_t(x)) * size_t(bytesPerPixel)];
                pixel[0] = uint8_t(x);
                pixel[1] = uint8_t(119 - row);  // picture row
                pixel[2] = 0x55;
                if (bytesPerPixel == 4) pixel[3] = 0x00;
            }
        std::vector<uint32_t> out(6, 0);
        EXPECT_TRUE(back.copyRect(buffer.data(), {2, 10, 5, 12}, out.data()));
        EXPECT_EQ(out[0], 0xFF550A02u);
        EXPECT_EQ(out[2], 0xFF550A04u);
        EXPECT_EQ(out[3], 0xFF550B02u);
        std::vector<uint32_t> none(1, 7);
        EXPECT_TRUE(back.copyRect(buffer.data(), {0, 5, 1, 5}, none.data()));
        EXPECT_EQ(none[0], 7u) << "ymin = ymax copies nothing";
    }
}

// A consumer that keeps the rows an upload handed it, top row first.
struct RowRecorder final : coreplayer::CameraFrameConsumer {
    void upload(const uint8_t* firstRow, int64_t rowStride, int32_t flags) override {
        first = firstRow;
        stride = rowStride;
        lastFlags = flags;
        ++uploads;
    }
    const uint8_t* first = nullptr;
    int64_t stride = 0;
    int32_t lastFlags = -1;
    int uploads = 0;
};

// The upload hands the consumer the buffer's last row as the picture's top row and a
// negative stride of one buffer row, so the consumer reads picture row y at buffer row
// (height - 1 - y) and never outside the buffer.
TEST_F(IOSPlatformCameraTest, AnUploadHandsTheLastRowFirstWithANegativeStride) {
    IOSPlatformCamera& back = started("0");
    coreplayer::CoreCamera& core = back.coreCamera();
    const int32_t width = core.width(), height = core.height();
    ASSERT_GT(width, 0);
    Picture picture = copied(back, MadeFrame(width, height, width * 4));
    RowRecorder rows;
    ASSERT_TRUE(back.uploadFrame(picture.bytes(), rows));
    EXPECT_EQ(rows.uploads, 1);
    EXPECT_EQ(rows.lastFlags, 0);
    EXPECT_EQ(rows.stride, -int64_t(width) * 4);
    EXPECT_EQ(rows.first, picture.bytes() + size_t(height - 1) * size_t(width) * 4);
    for (int32_t y : {0, height / 2, height - 1}) {
        uint32_t read = 0;
        std::memcpy(&read, rows.first + int64_t(y) * rows.stride + 4, 4);
        EXPECT_EQ(read, picture.at(1, y)) << "picture row " << y;
    }
    EXPECT_FALSE(back.uploadFrame(nullptr, rows)) << "no buffer, no upload";
    EXPECT_EQ(rows.uploads, 1);
}

}  // namespace
