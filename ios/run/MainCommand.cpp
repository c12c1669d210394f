#include "ios/run/MainCommand.h"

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
#include "host/quartzcore/CADisplayLink.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"
#include "ios/run/RunSoundRecording.h"
#include "ios/run/TouchScript.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/app/CTApplication.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTPlatformWindow.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTStandaloneViewController.h"

namespace ios {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kLandscapeRight = 3;
// Virtual seconds a run may take beyond its frames' time before it gives up waiting.
constexpr double kGraceSeconds = 5;
// Frames a second the run's time allows for: a movie's lowest common rate.
constexpr double kLowestPresentingRate = 24;
// The run's mixed sound, beside its frames.
constexpr char kRunSoundFile[] = "sound.wav";
// How often a virtual-time run plays the sound buffers that have come due.
constexpr double kSoundPumpSeconds = 0.005;

std::optional<std::string> fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void printMainCommandUsage(const char* extra) {
    std::fprintf(
        stderr,
        "usage: glimmerhop [--frames N] [--every N] [--out DIR] [--real-time] [--touches FILE] [--window]%s"
        " [-- APPLICATION ARGUMENTS]\n",
        extra);
}

std::optional<MainCommandOptions> parseMainCommandOptions(int argc, char** argv,
                                                          const std::function<int(int)>& extra) {
    MainCommandOptions options;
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
        } else if (argument == "--frames" || argument == "--every" || argument == "--out" ||
                   argument == "--touches") {
            const std::optional<std::string> given = value();
            if (!given) return std::nullopt;
            if (argument == "--out") {
                options.out = *given;
            } else if (argument == "--touches") {
                options.touches = *given;
            } else {
                char* end = nullptr;
                int64_t& count = argument == "--frames" ? options.frames : options.every;
                count = std::strtoll(given->c_str(), &end, 10);
                if (*end != '\0' || count <= 0) return std::nullopt;
            }
        } else if (const int last = extra ? extra(i) : -1; last >= i) {
            i = last;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

int runMainCommand(const MainCommandOptions& options, const MainCommandApplication& application,
                   const std::string& executable) {
    if (application.bundle.empty()) {
        std::fprintf(stderr, "glimmerhop: %s\n", application.bundleMissing.c_str());
        return 1;
    }
    std::vector<TouchScriptEvent> touches;
    try {
        if (options.touches) {
            const std::optional<std::string> text = fileText(*options.touches);
            if (!text) {
                std::fprintf(stderr, "glimmerhop: cannot read the touch script %s\n",
                             options.touches->c_str());
                return 1;
            }
            touches = parseTouchScript(*text);
        } else if (!options.window) {
            touches = parseTouchScript(application.defaultTouches);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glimmerhop: %s\n", error.what());
        return 1;
    }

    const bool virtualTime = !options.realTime && !options.window;
    Zunder::VirtualClock clock;
    std::optional<Zunder::ScopedClockSource> scopedClock;
    if (virtualTime) scopedClock.emplace(clock);

    if (application.beforeLaunch) application.beforeLaunch();
    host::NSBundle::setMainBundlePath(application.bundle);
    host::UIScreen::mainScreen().setBounds({{0, 0}, {application.screenWidth, application.screenHeight}});
    host::UIScreen::mainScreen().setScale(1);

    std::error_code error;
    fs::create_directories(options.out, error);
    if (error) {
        std::fprintf(stderr, "glimmerhop: cannot make %s: %s\n", options.out.c_str(),
                     error.message().c_str());
        return 1;
    }
    std::shared_ptr<host::UIWindow> window;
    int64_t presented = 0;
    int64_t written = 0;
    std::string writeError;
    const CTStageView::FrameSink sink = [&](const host::PresentedFrame& frame) {
        if (application.eachFrame) application.eachFrame();
        if (application.presented) application.presented(frame);
        host::audioQueuePumpAllDue();
        if (presented >= options.frames) return;
        ++presented;
        if (presented % options.every == 0) {
            ++written;
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04lld.png", static_cast<long long>(presented));
            try {
                host::writePresentedFramePNG(frame, (fs::path(options.out) / name).string());
            } catch (const std::exception& failure) {
                writeError = failure.what();
                host::RunLoop::mainRunLoop()->stop();
            }
        }
        if (window) window->showPresentedFrame(frame);
        if (presented >= options.frames) host::RunLoop::mainRunLoop()->stop();
    };
    CTStageViewController::setStageViewFactory([sink, make = CTStageView::stageViewFactory()](
                                                   host::CGRect frame, CTStageViewController& controller) {
        std::shared_ptr<host::UIView> view = make(frame, controller);
        if (auto* stage = dynamic_cast<CTStageView*>(view.get())) stage->setFrameSink(sink);
        return view;
    });
    CTComponentFactory::setPlatformWindowMaker(CTPlatformWindow::maker());

    auto standaloneController = std::make_shared<CTStandaloneViewController>();
    std::vector<std::string> arguments = {executable};
    if (!options.applicationArguments.empty()) {
        arguments.push_back(CTAppController::kArgumentsSeparator);
        arguments.insert(arguments.end(), options.applicationArguments.begin(),
                         options.applicationArguments.end());
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    host::UIMainInterface interface = host::UIApplicationLaunch(int(argv.size()), argv.data(), [&] {
        auto shared = std::make_shared<CTApplication>();
        shared->setStatusBarHidden(true);
        // The application launches in landscape right, as its Info.plist asks and as the
        // screen lies.
        shared->setStatusBarOrientation(kLandscapeRight);
        auto controller = std::make_shared<CTAppController>();
        window = std::make_shared<host::UIWindow>(host::UIScreen::mainScreen().bounds());
        controller->setMainInterfaceObjects(window, standaloneController);
        return host::UIMainInterface{shared, controller, window, standaloneController};
    });

    if (options.window) {
        const host::DisplayWindowStatus status = window->openDisplayWindow();
        if (!status.isOpen) {
            std::fprintf(stderr, "glimmerhop: no desktop window: %s\n", status.reason.c_str());
            HeskRuntime::tearDownOnce();
            return 1;
        }
        std::printf("Showing the %s in a desktop window at real time.\n", application.name.c_str());
    }
    if (application.launched) application.launched();

    TouchScriptPlayer touchPlayer(window);
    const double start = host::RunLoop::now();
    // A virtual-time run keeps the whole of its mixed sound, from here to its end.
    std::optional<RunSoundRecording> sound;
    if (virtualTime) sound.emplace(Zunder::clockSource().monotonicNanos());
    std::vector<std::shared_ptr<host::RunLoopTimer>> touchTimers;
    for (const TouchScriptEvent& event : touches) {
        auto timer = std::make_shared<host::RunLoopTimer>(
            start + event.time, 0, [&touchPlayer, event](auto&) { touchPlayer.play(event); });
        host::RunLoop::mainRunLoop()->addTimer(timer, host::NSDefaultRunLoopMode);
        touchTimers.push_back(timer);
    }
    // The outputs' queues play their buffers as their time comes, not only as frames are
    // presented: a screen that stops changing for a moment would otherwise starve them,
    // and the sound would stop while it stands still.
    if (sound) {
        auto pump = std::make_shared<host::RunLoopTimer>(start + kSoundPumpSeconds, kSoundPumpSeconds,
                                                         [](auto&) { host::audioQueuePumpAllDue(); });
        host::RunLoop::mainRunLoop()->addTimer(pump, host::NSDefaultRunLoopMode);
        touchTimers.push_back(pump);
    }

    // The run stops once its frames are written. The screen is presented only when
    // something on it changes, at most once a refresh: the run waits as long as its frames
    // take at 24 a second, a game's screen changing with its frames at the least.
    const double end = start + double(options.frames) / kLowestPresentingRate + kGraceSeconds;
    host::RunLoop::mainRunLoop()->runUntil(end);
    for (const auto& timer : touchTimers) timer->invalidate();
    if (sound) {
        host::audioQueuePumpAllDue();
        sound->stop(Zunder::clockSource().monotonicNanos());
        const std::string soundPath = (fs::path(options.out) / kRunSoundFile).string();
        if (!sound->writeWav(soundPath) && writeError.empty()) writeError = "cannot write " + soundPath;
        sound.reset();
    }
    if (application.finished) application.finished();
    const std::string endLine = application.endLine ? application.endLine() : std::string();
    // The run's virtual time ends with its run loop: nothing moves that clock on any more,
    // so the teardown, which gives the threads still at work time to wind down, waits on
    // the system clock.
    scopedClock.reset();

    // The runtime host deletes the player the stage view shows: the view lets it go first.
    if (CTStandaloneView* container = standaloneController->container())
        if (auto* stage = dynamic_cast<CTStageView*>(container->stageUIView().get())) {
            stage->_stopAnimation();
            stage->setPlayer(nullptr);
        }
    HeskRuntime::tearDownOnce();
    CTComponentFactory::setPlatformWindowMaker(nullptr);
    CTStageViewController::setStageViewFactory(nullptr);

    if (!writeError.empty()) {
        std::fprintf(stderr, "glimmerhop: %s\n", writeError.c_str());
        return 1;
    }
    std::printf("Wrote %lld frames to %s\n", static_cast<long long>(written), options.out.c_str());
    if (!endLine.empty()) std::printf("%s\n", endLine.c_str());
    if (const std::optional<int>& exitStatus = host::UIApplication::sharedApplication().exitStatus())
        return *exitStatus;
    return presented == options.frames ? 0 : 1;
}

int mainCommandMain(int argc, char** argv, const std::function<int(int)>& extra, const char* extraUsage,
                    const std::function<MainCommandApplication(const std::string& executable)>& application) {
    Zunder::fillRandomBlock();
    const std::optional<MainCommandOptions> options = parseMainCommandOptions(argc, argv, extra);
    if (!options) {
        printMainCommandUsage(extraUsage);
        return 2;
    }
    const int status = runMainCommand(*options, application(argv[0]), argv[0]);
    if (Zunder::GCHeap::instance()) {
        if (const uint64_t leaked = Zunder::GCHeap::destroy())
            std::fprintf(stderr, "glimmerhop: %llu pages of the heap were still in use at the end\n",
                         static_cast<unsigned long long>(leaked));
    }
    return status;
}

}  // namespace ios
