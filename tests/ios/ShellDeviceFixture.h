#pragma once
// A test's application and device: a container written from the Info.plist keys the
// test gives, installed as the main bundle, and the device, screen and status bar the
// test sets; all of them back to a plain phone without a main bundle afterwards.

#include <gtest/gtest.h>

#include <optional>

#include "host/foundation/NSBundle.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIDevice.h"
#include "host/uikit/UIScreen.h"
#include "tools/bundle/ApplicationContainer.h"

namespace ios::testing {

class ShellDeviceFixture : public ::testing::Test {
protected:
    using Info = std::vector<std::pair<std::string, bundlewriter::PlistValue>>;

    void installBundle(Info info, std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {},
                       const std::string& name = "TestApp") {
        bundlewriter::ContainerDescription description;
        description.name = name;
        description.info = std::move(info);
        description.bundleFiles = std::move(files);
        m_container.emplace(bundlewriter::ApplicationContainer::create(description));
        host::NSBundle::setMainBundlePath(m_container->bundle());
    }

    void setDevice(const std::string& model, const std::string& machine) {
        host::UIDevice::currentDevice().setModel(model);
        host::UIDevice::currentDevice().setMachine(machine);
    }

    void setScreen(double width, double height, double scale) {
        host::UIScreen::mainScreen().setBounds({{0, 0}, {width, height}});
        host::UIScreen::mainScreen().setScale(scale);
    }

    const bundlewriter::ApplicationContainer& container() const { return *m_container; }

    void TearDown() override {
        host::NSBundle::setMainBundlePath("");
        setDevice("iPhone", "iPhone10,3");
        setScreen(375, 812, 3.0);
        host::UIScreen::mainScreen().setNativeScale(std::nullopt);
        host::UIDevice::currentDevice().setOrientation(1);
        host::UIDevice::currentDevice().setSystemVersion("14.0");
        host::UIApplication::sharedApplication().setStatusBarOrientation(1);
    }

private:
    std::optional<bundlewriter::ApplicationContainer> m_container;
};

}  // namespace ios::testing
