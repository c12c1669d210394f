#pragma once
// The demo application launched through the framework stand-ins on virtual time, with
// every step of the launch traced.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/app/CTApplication.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "ios/shell/runtime/CTAppDescriptor.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewController.h"
#include "tests/ios/ShellDeviceFixture.h"
#include "tools/bundle/ApplicationContainer.h"

namespace ios::testing {

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo's Info.plist: the active descriptor keeps what it read for the process, so
// every bundle of these tests answers the same.
inline std::vector<std::pair<std::string, bundlewriter::PlistValue>> demoInfo() {
    return {{"CFBundleIdentifier", std::string("test.glimmerhop.Demo")},
            {"CFBundleExecutable", std::string("Demo")},
            {"CFBundleShortVersionString", std::string("1.0")},
            {"CTMaxSWFMajorVersion", int64_t{41}},
            {"CTInitialWindowContent", std::string("Demo.swf")},
            {"CTInitialWindowTitle", std::string("Demo")},
            {"CTNamespaceURI", std::string("urn:glimmerhop:application:2.7")},
            {"CTAspectRatio", std::string("landscape")},
            {"CTAutoOrients", true},
            {"UIStatusBarHidden", true}};
}

class Launch : public ShellDeviceFixture {
protected:
    void SetUp() override { host::takeCapturedLog(); }
    void TearDown() override {
        // The active descriptor lasts the process: a later launch opens no URL.
        CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
        descriptor.setUrlToOpen(std::nullopt);
        descriptor.setSourceApp(std::nullopt);
        descriptor.setAnnotation(std::nullopt);
        CTComponentFactory::setPlatformWindowMaker(nullptr);
        // The runtime host deletes the player the stage view shows: the view lets it go first.
        if (m_stage) {
            m_stage->_stopAnimation();
            m_stage->setPlayer(nullptr);
        }
        m_stage = nullptr;
        HeskRuntime::tearDownOnce();
        CTStageViewController::setStageViewFactory(nullptr);
        host::UIApplication::setSharedApplication(nullptr);
        m_interface = {};
        ShellDeviceFixture::TearDown();
    }

    // Launches with the process arguments given and runs the main loop past the VM
    // entry; every step of the launch is traced.
    // `beforeEntry` runs once the launch has finished, before the VM is entered.
    std::shared_ptr<CTAppController> launch(
        std::vector<std::string> arguments, std::shared_ptr<host::UIViewController> controller = nullptr,
        const std::function<void(CTAppController&)>& beforeEntry = nullptr) {
        std::vector<char*> argv;
        m_arguments = std::move(arguments);
        for (std::string& argument : m_arguments) argv.push_back(argument.data());
        m_interface = host::UIApplicationLaunch(int(argv.size()), argv.data(), [&] {
            auto application = std::make_shared<CTApplication>();
            application->setStatusBarOrientation(statusBarOrientation);
            application->setStatusBarHidden(statusBarHidden);
            auto delegate = std::make_shared<CTAppController>();
            delegate->setLaunchTrace([this](const std::string& step) { trace.push_back(step); });
            auto window = std::make_shared<host::UIWindow>(host::UIScreen::mainScreen().bounds());
            delegate->setMainInterfaceObjects(window, controller);
            return host::UIMainInterface{application, delegate, window, controller};
        });
        if (beforeEntry) beforeEntry(*std::static_pointer_cast<CTAppController>(m_interface.delegate));
        host::RunLoop::mainRunLoop()->runUntil(host::RunLoop::now() + 0.05);
        return std::static_pointer_cast<CTAppController>(m_interface.delegate);
    }

    // A bundle like the demo's whose descriptor document is `document` (none when null).
    void installDemoLike(const std::optional<std::string>& document) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
            {"Demo.swf", fileBytes(DEMO_BUNDLE_PATH "/Demo.swf")}};
        if (document)
            files.push_back({"META-INF/Hesk/application.xml", {document->begin(), document->end()}});
        installBundle(demoInfo(), std::move(files), "Demo");
    }

    std::shared_ptr<CTAppController> controller() const {
        return std::static_pointer_cast<CTAppController>(m_interface.delegate);
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    std::vector<std::string> trace;
    // The orientation the application launches in: portrait unless a test turns the device.
    int64_t statusBarOrientation = 1;
    bool statusBarHidden = false;
    std::shared_ptr<CTStageView> m_stage;

private:
    std::vector<std::string> m_arguments;
    host::UIMainInterface m_interface;
};

}  // namespace ios::testing
