// This platform's camera list over the capture stand-in's devices: names by position,
// one scan, a rescan that keeps the cameras of devices still there (by their names),
// renumbers them and hands out the ones whose devices went, detached cameras, and one
// camera capturing at a time.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/avfoundation/AVCaptureDevice.h"
#include "host/uikit/UIApplication.h"
#include "ios/devices/IOSPlatformCamera.h"
#include "ios/devices/IOSPlatformCameraManager.h"
#include "media/camera/CoreCamera.h"
#include "tests/ios/CaptureDeviceFixture.h"
#include "tests/ios/FakeApplicationController.h"

namespace {

using coreplayer::CoreCamera;
using host::AVCaptureDevice;

AVCaptureDevice named(const std::string& name) {
    return ios::testing::CaptureDeviceFixture::deviceNamed("id " + name, name);
}

class IOSPlatformCameraManagerTest : public ios::testing::CaptureDeviceFixture {
protected:
    void SetUp() override {
        CaptureDeviceFixture::SetUp();
        AVCaptureDevice::setDevices({named("A"), named("B")});
    }
    void TearDown() override {
        manager.reset();
        CaptureDeviceFixture::TearDown();
    }
    // "index:name" of every listed camera, in list order.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (CoreCamera* camera : manager->cameras())
            out.push_back(camera->name() + ":" + camera->platform()->getName());
        return out;
    }

    std::unique_ptr<ios::IOSPlatformCameraManager> manager =
        std::make_unique<ios::IOSPlatformCameraManager>();
};

TEST_F(IOSPlatformCameraManagerTest, CamerasAreNamedByTheirPositionAndScannedOnce) {
    CoreCamera* second = manager->find("1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->platform()->getName(), "B");
    EXPECT_EQ(manager->find("2"), nullptr);
    EXPECT_EQ(listed(), (std::vector<std::string>{"0:A", "1:B"}));
    AVCaptureDevice::setDevices({named("C")});
    manager->scan("0");
    EXPECT_EQ(listed(), (std::vector<std::string>{"0:A", "1:B"})) << "a second scan does nothing";
    EXPECT_EQ(manager->find("1"), second);
}

TEST_F(IOSPlatformCameraManagerTest, WithoutDevicesThereIsNoCamera) {
    AVCaptureDevice::setDevices({});
    EXPECT_EQ(manager->find("0"), nullptr);
    EXPECT_TRUE(manager->cameras().empty());
    AVCaptureDevice::setDevices({named("Late")});
    EXPECT_NE(manager->find("0"), nullptr) << "a scan that found nothing looks again";
}

// A rescan of the same devices keeps every camera object; the list then runs in the
// reverse of the system's order.
TEST_F(IOSPlatformCameraManagerTest, ARescanOfTheSameDevicesKeepsTheCameras) {
    CoreCamera* a = manager->find("0");
    CoreCamera* b = manager->find("1");
    EXPECT_TRUE(manager->rescan(nullptr).empty());
    EXPECT_EQ(manager->find("0"), a);
    EXPECT_EQ(manager->find("1"), b);
    EXPECT_EQ(listed(), (std::vector<std::string>{"1:B", "0:A"}));
}

// The devices' changes as a table: what the list holds after the rescan, and which
// cameras were handed out as gone.
TEST_F(IOSPlatformCameraManagerTest, ARescanRenumbersAndHandsOutTheCamerasThatWent) {
    struct Case {
        const char* change;
        std::vector<std::string> devices;
        std::vector<std::string> listed;
        std::vector<std::string> gone;
    };
    const Case cases[] = {
        {"the second went", {"A"}, {"0:A"}, {"B"}},
        {"the first went", {"B"}, {"0:B"}, {"A"}},
        {"one came in front", {"C", "A", "B"}, {"2:B", "1:A", "0:C"}, {}},
        {"all went", {}, {}, {"A", "B"}},
        {"one replaced", {"A", "C"}, {"1:C", "0:A"}, {"B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        AVCaptureDevice::setDevices({named("A"), named("B")});
        manager = std::make_unique<ios::IOSPlatformCameraManager>();
        manager->scan("0");
        std::vector<AVCaptureDevice> now;
        for (const std::string& name : c.devices) now.push_back(named(name));
        AVCaptureDevice::setDevices(now);
        std::vector<std::string> gone;
        for (CoreCamera* camera : manager->rescan(nullptr)) {
            gone.push_back(camera->platform()->getName());
            manager->discard(camera);
        }
        EXPECT_EQ(listed(), c.listed);
        EXPECT_EQ(gone, c.gone);
    }
}

// A camera handed back stays listed as detached: "-1", at the end, never matched to a
// device again, and handed out again by the next rescan.
TEST_F(IOSPlatformCameraManagerTest, AKeptCameraIsDetachedUntilItIsDiscarded) {
    CoreCamera* a = manager->find("0");
    AVCaptureDevice::setDevices({named("B")});
    std::vector<CoreCamera*> gone = manager->rescan(nullptr);
    ASSERT_EQ(gone, std::vector<CoreCamera*>{a});
    manager->keep(a);
    EXPECT_EQ(listed(), (std::vector<std::string>{"0:B", "-1:A"}));

    AVCaptureDevice::setDevices({named("A"), named("B")});
    gone = manager->rescan(nullptr);
    EXPECT_EQ(gone, std::vector<CoreCamera*>{a}) << "a detached camera never takes a device back";
    EXPECT_NE(manager->find("0"), a);
    EXPECT_EQ(listed(), (std::vector<std::string>{"1:B", "0:A"}));
    manager->discard(a);
    manager->keep(a);
    EXPECT_EQ(listed().size(), 2u) << "a discarded camera cannot come back";
}

// A camera that is discarded while it captures stops, and the camera it suspended
// captures again.
TEST_F(IOSPlatformCameraManagerTest, DiscardingACapturingCameraStopsItAndResumesTheOther) {
    CoreCamera* a = manager->find("0");
    CoreCamera* b = manager->find("1");
    auto* platformA = manager->platformOf(a);
    auto* platformB = manager->platformOf(b);
    a->startCapture();
    b->startCapture();
    EXPECT_TRUE(platformA->isSuspended());
    EXPECT_TRUE(platformB->session().isRunning());

    AVCaptureDevice::setDevices({named("A")});
    const std::vector<CoreCamera*> gone = manager->rescan(nullptr);
    ASSERT_EQ(gone, std::vector<CoreCamera*>{b});
    manager->discard(b);
    EXPECT_TRUE(platformA->isActive()) << "resumed";
    EXPECT_TRUE(platformA->session().isRunning());
    a->stopCapture(0);
}

// Without a source of its own the list reads the application's standalone view
// controller; without one the orientation is unknown.
TEST_F(IOSPlatformCameraManagerTest, TheOrientationIsTheStandaloneViewControllers) {
    auto application = std::make_shared<ios::testing::FakeApplicationController>();
    application->standalone = std::make_shared<ios::CTStandaloneViewController>();
    application->standalone->setCurrentOrientation(4);
    host::UIApplication::sharedApplication().setDelegate(application);
    EXPECT_EQ(manager->interfaceOrientation(), 4);
    manager->setOrientationSource([] { return int64_t(2); });
    EXPECT_EQ(manager->interfaceOrientation(), 2);
    manager->setOrientationSource(nullptr);
    host::UIApplication::sharedApplication().setDelegate({});
    EXPECT_EQ(manager->interfaceOrientation(), 0);
}

}  // namespace
