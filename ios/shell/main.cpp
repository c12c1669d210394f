// The application's entry point: launches the shell on the demo application's bundle.
//
// By default the run is headless on virtual time: the main run loop drives the clock,
// so every run of the same frames and touches presents the same pixels. It plays
// `--frames` display frames (a few seconds' worth unless given), hands the content
// window a short scripted touch sequence (or the script of `--touches`), writes every
// presented frame as a PNG file into `--out` and says where and how many; with every
// presented frame the sound output's capture queue plays what is due, so the mixer
// keeps mixing on the run's clock. `--real-time`
// runs on the wall clock; `--window` opens a desktop window on the display, at real
// time, which shows the frames and turns the pointer into touches, or says why there
// is none and ends with status 1. Arguments after "--" are the application's: the
// first invoke event carries them. A touch script's life-cycle steps move the
// application as the system would; once it has terminated, the run ends there with the
// application's exit code.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/vmpi/ClockSource.h"
#include "base/vmpi/RandomBlock.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/eagl/PresentedFramePNG.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"
#include "ios/demo/DemoBlocks.h"
#include "ios/shell/CTAppController.h"
#include "ios/shell/CTApplication.h"
#include "ios/shell/CTComponentFactory.h"
#include "ios/shell/CTPlatformWindow.h"
#include "ios/shell/CTStageView.h"
#include "ios/shell/CTStageViewController.h"
#include "ios/shell/CTStandaloneViewController.h"
#include "ios/shell/HeskRuntime.h"
#include "ios/shell/TouchScript.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kDefaultFrames = 180;
constexpr double kScreenWidth = 512;
constexpr double kScreenHeight = 384;
constexpr int64_t kLandscapeRight = 3;
// Virtual seconds a run may take beyond its frames' time before it gives up waiting.
constexpr double kGraceSeconds = 5;

constexpr const char* kDefaultTouches =
    "0.50 began 1 256 192\n"
    "0.60 moved 1 300 200\n"
    "0.70 moved 1 340 210\n"
    "0.80 ended 1 340 210\n"
    "1.20 began 2 100 300\n"
    "1.25 ended 2 100 300\n";

struct Options {
    int64_t frames = kDefaultFrames;
    std::string out = "out/frames";
    bool realTime = false;
    bool window = false;
    std::optional<std::string> touches;
    std::vector<std::string> applicationArguments;
};

void usage() {
    std::fprintf(stderr,
                 "usage: glimmerhop [--frames N] [--out DIR] [--real-time] [--touches FILE] [--window]"
                 " [-- APPLICATION ARGUMENTS]\n");
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (argument == "--") {
            options.applicationArguments.assign(argv + i + 1, argv + argc);
            break;
        }
        if (argument == "--real-time") {
            options.realTime = true;
        } else if (argument == "--window") {
            options.window = true;
        } else if (argument == "--frames" || argument == "--out" || argument == "--touches") {
            const std::optional<std::string> given = value();
            if (!given) return std::nullopt;
            if (argument == "--out") {
                options.out = *given;
            } else if (argument == "--touches") {
                options.touches = *given;
            } else {
                char* end = nullptr;
                options.frames = std::strtoll(given->c_str(), &end, 10);
                if (*end != '\0' || options.frames <= 0) return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The build writes the demo's container beside the executable's folder; a build-time
// path is the fallback for an executable run from elsewhere.
std::string demoBundlePath(const char* executable) {
    std::error_code error;
    const fs::path self = fs::canonical(fs::path(executable), error);
    if (!error) {
        const fs::path beside = self.parent_path() / "demo" / "Demo-container" / "Demo.app";
        if (fs::is_directory(beside)) return beside.string();
    }
#ifdef GLIMMERHOP_DEMO_BUNDLE
    if (fs::is_directory(GLIMMERHOP_DEMO_BUNDLE)) return GLIMMERHOP_DEMO_BUNDLE;
#endif
    return std::string();
}

std::optional<std::string> fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int run(const Options& options, const std::string& executable) {
    const std::string bundle = demoBundlePath(executable.c_str());
    if (bundle.empty()) {
        std::fprintf(stderr,
                     "glimmerhop: the demo bundle was not found; build the demobundle target first\n");
        return 1;
    }
    std::vector<ios::TouchScriptEvent> touches;
    try {
        if (options.touches) {
            const std::optional<std::string> text = fileText(*options.touches);
            if (!text) {
                std::fprintf(stderr, "glimmerhop: cannot read the touch script %s\n",
                             options.touches->c_str());
                return 1;
            }
            touches = ios::parseTouchScript(*text);
        } else if (!options.window) {
            touches = ios::parseTouchScript(kDefaultTouches);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glimmerhop: %s\n", error.what());
        return 1;
    }

    const bool virtualTime = !options.realTime && !options.window;
    Zunder::VirtualClock clock;
    std::optional<Zunder::ScopedClockSource> scopedClock;
    if (virtualTime) scopedClock.emplace(clock);

    demo::registerDemoBlocks();
    host::NSBundle::setMainBundlePath(bundle);
    host::UIScreen::mainScreen().setBounds({{0, 0}, {kScreenWidth, kScreenHeight}});
    host::UIScreen::mainScreen().setScale(1);

    std::error_code error;
    fs::create_directories(options.out, error);
    if (error) {
        std::fprintf(stderr, "glimmerhop: cannot make %s: %s\n", options.out.c_str(),
                     error.message().c_str());
        return 1;
    }
    std::shared_ptr<host::UIWindow> window;
    int64_t written = 0;
    std::string writeError;
    const ios::CTStageView::FrameSink sink = [&](const host::PresentedFrame& frame) {
        host::audioQueuePumpAllDue();
        if (written >= options.frames) return;
        ++written;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04lld.png", static_cast<long long>(written));
        try {
            host::writePresentedFramePNG(frame, (fs::path(options.out) / name).string());
        } catch (const std::exception& failure) {
            writeError = failure.what();
            host::RunLoop::mainRunLoop()->stop();
        }
        if (window) window->showPresentedFrame(frame);
        if (written >= options.frames) host::RunLoop::mainRunLoop()->stop();
    };
    ios::CTStageViewController::setStageViewFactory(
        [sink, make = ios::CTStageView::stageViewFactory()](host::CGRect frame,
                                                            ios::CTStageViewController& controller) {
            std::shared_ptr<host::UIView> view = make(frame, controller);
            if (auto* stage = dynamic_cast<ios::CTStageView*>(view.get())) stage->setFrameSink(sink);
            return view;
        });
    ios::CTComponentFactory::setPlatformWindowMaker(ios::CTPlatformWindow::maker());

    auto standaloneController = std::make_shared<ios::CTStandaloneViewController>();
    std::vector<std::string> arguments = {executable};
    if (!options.applicationArguments.empty()) {
        arguments.push_back(ios::CTAppController::kArgumentsSeparator);
        arguments.insert(arguments.end(), options.applicationArguments.begin(),
                         options.applicationArguments.end());
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    host::UIMainInterface interface = host::UIApplicationLaunch(int(argv.size()), argv.data(), [&] {
        auto application = std::make_shared<ios::CTApplication>();
        application->setStatusBarHidden(true);
        // The demo launches in landscape right, as its Info.plist asks and as the screen lies.
        application->setStatusBarOrientation(kLandscapeRight);
        auto controller = std::make_shared<ios::CTAppController>();
        window = std::make_shared<host::UIWindow>(host::UIScreen::mainScreen().bounds());
        controller->setMainInterfaceObjects(window, standaloneController);
        return host::UIMainInterface{application, controller, window, standaloneController};
    });
    auto controller = std::static_pointer_cast<ios::CTAppController>(interface.delegate);

    if (options.window) {
        const host::DisplayWindowStatus status = window->openDisplayWindow();
        if (!status.isOpen) {
            std::fprintf(stderr, "glimmerhop: no desktop window: %s\n", status.reason.c_str());
            ios::HeskRuntime::tearDownOnce();
            return 1;
        }
        std::printf("Showing the demo in a desktop window at real time.\n");
    }

    ios::TouchScriptPlayer touchPlayer(window);
    const double start = host::RunLoop::now();
    std::vector<std::shared_ptr<host::RunLoopTimer>> touchTimers;
    for (const ios::TouchScriptEvent& event : touches) {
        auto timer = std::make_shared<host::RunLoopTimer>(
            start + event.time, 0, [&touchPlayer, event](auto&) { touchPlayer.play(event); });
        host::RunLoop::mainRunLoop()->addTimer(timer, host::NSDefaultRunLoopMode);
        touchTimers.push_back(timer);
    }

    const double end =
        start + double(options.frames) / host::CADisplayLink::kRefreshesPerSecond + kGraceSeconds;
    host::RunLoop::mainRunLoop()->runUntil(end);
    for (const auto& timer : touchTimers) timer->invalidate();

    // The runtime host deletes the player the stage view shows: the view lets it go first.
    if (ios::CTStandaloneView* container = standaloneController->container())
        if (auto* stage = dynamic_cast<ios::CTStageView*>(container->stageUIView().get())) {
            stage->_stopAnimation();
            stage->setPlayer(nullptr);
        }
    ios::HeskRuntime::tearDownOnce();
    ios::CTComponentFactory::setPlatformWindowMaker(nullptr);
    ios::CTStageViewController::setStageViewFactory(nullptr);

    if (!writeError.empty()) {
        std::fprintf(stderr, "glimmerhop: %s\n", writeError.c_str());
        return 1;
    }
    std::printf("Wrote %lld frames to %s\n", static_cast<long long>(written), options.out.c_str());
    if (const std::optional<int>& exitStatus = host::UIApplication::sharedApplication().exitStatus())
        return *exitStatus;
    return written == options.frames ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Zunder::fillRandomBlock();
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    const int status = run(*options, argv[0]);
    if (Zunder::GCHeap::instance()) {
        if (const uint64_t leaked = Zunder::GCHeap::destroy())
            std::fprintf(stderr, "glimmerhop: %llu pages of the heap were still in use at the end\n",
                         static_cast<unsigned long long>(leaked));
    }
    return status;
}
