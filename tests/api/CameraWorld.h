#pragma once
// Script worlds with this platform's cameras on virtual time: `World` (a stage world
// with `beforeStage`) gets device services and the capture stand-in's camera list, the
// clock starts at 1 s, and the devices and their authorization are reset around each
// test. The interface orientation the cameras turn to is `interfaceOrientation`
// (portrait until a test changes it). Every capture thread is joined before the world
// goes.

#include <memory>

#include "api/media/CameraInstanceManager.h"
#include "base/vmpi/ClockSource.h"
#include "host/avfoundation/AVCaptureDevice.h"
#include "ios/devices/CTAccelerometerEventSource.h"
#include "ios/devices/IOSPlatformCameraManager.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "player/globals/CoreGlobals.h"
#include "tests/support/TestTime.h"

namespace Quenvar {

template <class World>
class CameraWorld : public World {
protected:
    void SetUp() override {
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        host::AVCaptureDevice::resetDevices();
        host::AVCaptureDevice::resetAuthorization();
        World::SetUp();
    }
    void beforeStage() override {
        World::beforeStage();
        globals.init();
        this->player->attachGlobals(globals);
        globals.setDeviceServices(std::make_unique<ios::PlatformDeviceServicesIOS>(&globals));
        auto cameraManager = std::make_unique<ios::IOSPlatformCameraManager>();
        cameraManager->setOrientationSource([this] { return interfaceOrientation; });
        globals.setCameraManager(std::move(cameraManager));
        this->player->setComponentFactory(std::make_unique<ios::CTComponentFactory>());
    }
    void TearDown() override {
        this->player->cameras().destroyAll();
        World::TearDown();
        globals.setCameraManager(nullptr);
        globals.setDeviceServices(nullptr);
        globals.shutdown();
        host::AVCaptureDevice::resetDevices();
        host::AVCaptureDevice::resetAuthorization();
        m_clockScope.reset();
    }

    Zunder::VirtualClock clock;
    coreplayer::CoreGlobals globals;
    int64_t interfaceOrientation = 1;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

}  // namespace Quenvar
