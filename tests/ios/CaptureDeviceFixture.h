#pragma once
// Tests of this platform's cameras without a player: a virtual clock that stands still at
// 1 s unless a test moves it (so a session's frame-queue thread delivers nothing by
// itself), the capture stand-in's standard devices around each test, and devices made
// from the standard back camera under other identifiers and names.

#include <gtest/gtest.h>

#include <string>

#include "base/vmpi/ClockSource.h"
#include "host/avfoundation/AVCaptureDevice.h"
#include "tests/support/TestTime.h"

namespace ios::testing {

class CaptureDeviceFixture : public ::testing::Test {
public:
    static host::AVCaptureDevice deviceNamed(
        const std::string& uniqueID, const std::string& name,
        host::AVCaptureDevicePosition position = host::AVCaptureDevicePositionBack) {
        static const host::AVCaptureDevice standard = [] {
            host::AVCaptureDevice::resetDevices();
            return host::AVCaptureDevice::devices()[0];
        }();
        host::AVCaptureDevice device = standard;
        device.uniqueID = uniqueID;
        device.localizedName = name;
        device.position = position;
        return device;
    }

protected:
    void SetUp() override {
        clock.advance(1000 * kMillisecond);
        host::AVCaptureDevice::resetDevices();
    }
    void TearDown() override { host::AVCaptureDevice::resetDevices(); }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource scope{clock};
};

}  // namespace ios::testing
