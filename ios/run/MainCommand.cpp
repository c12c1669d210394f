#include "ios/run/MainCommand.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/memory/GCHeap.h"
#include "base/vmpi/ClockSource.h"
#include "base/vmpi/RandomBlock.h"
#include "host/audiotoolbox/AudioQueueCapture.h"
#include "host/eagl/PresentedFramePNG.h"
#include "host/foundation/NSBundle.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "host/quartzcore/CADisplayLink.h"
#include "host/uikit/UIApplicationDelegate.h"
#include "host/uikit/UIScreen.h"
#include "host/uikit/UIWindow.h"
#include "ios/run/RunBundle.h"
#include "ios/run/RunFile.h"
#include "ios/run/RunProgress.h"
#include "ios/run/RunSoundRecording.h"
#include "ios/run/TouchScript.h"
#include "ios/shell/app/CTAppController.h"
#include "ios/shell/app/CTApplication.h"
#include "ios/shell/player/CTComponentFactory.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "ios/shell/view/CTPlatformWindow.h"
#include "ios/shell/view/CTStageView.h"
#include "ios/shell/view/CTStageViewController.h"
#include "ios/shell/view/CTStandaloneViewController.h"
#include "player/globals/CoreGlobals.h"

namespace ios {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kLandscapeRight = 3;
// Virtual seconds a run may take beyond its frames' time before it gives up waiting.
constexpr double kGraceSeconds = 5;
// Frames a second the run's time allows for: a movie's lowest common rate.
constexpr double kLowestPresentingRate = 24;
// The run's mixed sound and the application's log, beside its frames.
constexpr char kRunSoundFile[] = "sound.wav";
constexpr char kRunTraceFile[] = "trace.txt";
// How often a virtual-time run plays the sound buffers that have come due.
constexpr double kSoundPumpSeconds = 0.005;

std::optional<std::string> fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void printMainCommandUsage(const char* extra) {
    std::fprintf(stderr,
                 "usage: glimmerhop [--frames N] [--every N] [--scale N] [--out DIR] [--real-time] "
                 "[--touches FILE] [--window]"
                 " [--trace] [--bundle DIR | MOVIE.swf]%s [-- APPLICATION ARGUMENTS]\n",
                 extra);
}

std::string mainCommandOptionValue(int argc, char** argv, int index) {
    if (index + 1 >= argc) throw MainCommandOptionError(std::string(argv[index]) + ": a value must follow");
    return argv[index + 1];
}

int64_t mainCommandNumber(const std::string& option, const std::string& value, int64_t lowest,
                          int64_t highest, const char* what) {
    int64_t number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    if (value.empty() || error != std::errc() || stop != end || number < lowest || number > highest)
        throw MainCommandOptionError(option + " " + value + ": " + what + " are " + std::to_string(lowest) +
                                     " to " + std::to_string(highest));
    return number;
}

MainCommandOptions parseMainCommandOptions(int argc, char** argv, const std::function<int(int)>& extra) {
    MainCommandOptions options;
    constexpr int64_t kMost = MainCommandOptions::kMostFrames;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&] {
            std::string given = mainCommandOptionValue(argc, argv, i);
            ++i;
            return given;
        };
        auto playOnce = [&](std::optional<std::string>& what, const std::string& given) {
            if (options.bundle || options.movie)
                throw MainCommandOptionError(argument + (argument == given ? "" : " " + given) +
                                             ": a run plays one bundle or movie");
            what = given;
        };
        if (argument == "--") {
            options.applicationArguments.assign(argv + i + 1, argv + argc);
            break;
        }
        if (argument == "--real-time") {
            options.realTime = true;
        } else if (argument == "--window") {
            options.window = true;
        } else if (argument == "--trace") {
            options.trace = true;
        } else if (argument == "--out") {
            options.out = value();
        } else if (argument == "--touches") {
            options.touches = value();
        } else if (argument == "--bundle") {
            playOnce(options.bundle, value());
        } else if (argument == "--frames") {
            options.frames = mainCommandNumber(argument, value(), 1, kMost, "frame counts");
        } else if (argument == "--scale") {
            options.scale = mainCommandNumber(argument, value(), 1, 4, "screen scales");
        } else if (argument == "--every") {
            options.every = mainCommandNumber(argument, value(), 1, kMost, "steps between written frames");
        } else if (const int last = extra ? extra(i) : -1; last >= i) {
            i = last;
        } else if (argument.size() > 4 && isMoviePath(argument) && argument[0] != '-') {
            playOnce(options.movie, argument);
        } else if (!argument.empty() && argument[0] == '-') {
            throw MainCommandOptionError(argument + ": no such option");
        } else {
            throw MainCommandOptionError(argument +
                                         ": neither an option nor a movie (a movie's path ends in .swf)");
        }
    }
    return options;
}

namespace {

// "every frame", "every 2nd frame", "every 30th frame".
std::string everyNthFrame(int64_t every) {
    if (every == 1) return "every frame";
    const int64_t lastTwo = every % 100;
    const char* suffix = lastTwo >= 11 && lastTwo <= 13 ? "th"
                         : every % 10 == 1              ? "st"
                         : every % 10 == 2              ? "nd"
                         : every % 10 == 3              ? "rd"
                                                        : "th";
    return "every " + std::to_string(every) + suffix + " frame";
}

// Turns the log's copy on standard error off for the run, and back on after it.
class QuietLog {
public:
    explicit QuietLog(bool quiet) : m_quiet(quiet) {
        if (m_quiet) host::setLogEchoedToStandardError(false);
    }
    ~QuietLog() {
        if (m_quiet) host::setLogEchoedToStandardError(true);
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    bool m_quiet;
};

// The lines the application logged, each ended by one line feed.
std::string traceText(const std::vector<std::string>& lines) {
    std::string text;
    for (std::string line : lines) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        text += line + '\n';
    }
    return text;
}

struct PlayedBundle {
    std::string path;
    std::string words;  // what the run says it plays
};

// The bundle the run plays: the one the options name, a movie's own (laid out in
// `movieBundle`), or the entry point's. Throws std::runtime_error with the line that
// says why it cannot be played.
PlayedBundle playedBundle(const MainCommandOptions& options, const MainCommandApplication& application,
                          std::optional<MovieBundle>& movieBundle) {
    PlayedBundle played{application.bundle, "the " + application.name + "'s bundle " + application.bundle};
    if (options.bundle) {
        played = {*options.bundle, "the bundle " + *options.bundle};
    } else if (options.movie) {
        movieBundle.emplace(*options.movie);
        played = {movieBundle->path(), "the movie " + *options.movie + " in a bundle of its own"};
    }
    if (played.path.empty()) throw std::runtime_error(application.bundleMissing);
    // The shell resolves the bundle's files against its own folders, not the folder the
    // command was started in: a relative path is made whole here.
    std::error_code error;
    if (const fs::path whole = fs::absolute(played.path, error); !error)
        played.path = whole.lexically_normal().string();
    if (const std::string unreadable = bundleUnreadableReason(played.path); !unreadable.empty())
        throw std::runtime_error(unreadable);
    return played;
}

// What the run writes, for the line that says where: "every 30th frame, sound.wav and
// trace.txt".
std::string writtenFiles(int64_t every, bool sound, bool trace) {
    std::vector<std::string> files = {everyNthFrame(every)};
    if (sound) files.push_back(kRunSoundFile);
    if (trace) files.push_back(kRunTraceFile);
    std::string listed = files.front();
    for (size_t i = 1; i < files.size(); ++i) listed += (i + 1 == files.size() ? " and " : ", ") + files[i];
    return listed;
}

}  // namespace

int runMainCommand(const MainCommandOptions& options, const MainCommandApplication& application,
                   const std::string& executable) {
    std::optional<MovieBundle> movieBundle;
    PlayedBundle played;
    try {
        played = playedBundle(options, application, movieBundle);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "glimmerhop: %s\n", error.what());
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
        } else if (!options.window && !options.bundle && !options.movie) {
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

    host::takeLoggedFaults();
    try {
        if (application.beforeLaunch) application.beforeLaunch();
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "glimmerhop: %s\n", error.what());
        return 1;
    }
    host::NSBundle::setMainBundlePath(played.path);
    host::UIScreen::mainScreen().setBounds({{0, 0}, {application.screenWidth, application.screenHeight}});
    host::UIScreen::mainScreen().setScale(options.scale ? double(*options.scale) : application.screenScale);

    std::error_code error;
    fs::create_directories(options.out, error);
    if (error) {
        std::fprintf(stderr, "glimmerhop: cannot make %s: %s\n", options.out.c_str(),
                     error.message().c_str());
        return 1;
    }
    std::printf("Playing %s%s, %lld frames\n", played.words.c_str(),
                options.window ? ""
                : virtualTime  ? " headless on virtual time"
                               : " headless at real time",
                static_cast<long long>(options.frames));
    std::printf("Writing %s into %s\n",
                writtenFiles(options.every, virtualTime, application.writesTrace).c_str(),
                options.out.c_str());
    std::fflush(stdout);
    const QuietLog quietLog(application.writesTrace && !options.trace);
    double scriptSeconds = 0;
    for (const TouchScriptEvent& event : touches) scriptSeconds = std::max(scriptSeconds, event.time);
    // The trace lines of `--trace` would break into the line: they tell the progress then.
    RunProgressLine progress(stdout, !options.window && !options.trace && RunProgressLine::isTerminal(stdout),
                             options.frames, scriptSeconds);
    double start = 0;

    std::shared_ptr<host::UIWindow> window;
    int64_t presented = 0;
    int64_t written = 0;
    std::string writeError;
    std::optional<std::string> startFailure;
    const CTStageView::FrameSink sink = [&](const host::PresentedFrame& frame) {
        if (application.eachFrame) application.eachFrame();
        if (application.presented) application.presented(frame);
        host::audioQueuePumpAllDue();
        if (presented >= options.frames || !writeError.empty()) return;
        ++presented;
        if (presented % options.every == 0 && frame.drawn()) {
            ++written;
            char name[32];
            std::snprintf(name, sizeof name, "frame-%04lld.png", static_cast<long long>(presented));
            writeError = writeRunFile((fs::path(options.out) / name).string(),
                                      [&](std::FILE* file) { host::writePresentedFramePNG(frame, file); });
            if (!writeError.empty()) host::RunLoop::mainRunLoop()->stop();
        }
        progress.update(presented, host::RunLoop::now() - start);
        if (window && frame.drawn()) window->showPresentedFrame(frame);
        if (presented >= options.frames) host::RunLoop::mainRunLoop()->stop();
    };
    // Only the frames written, shown or looked at are put on screen and read back; the
    // others are drawn on the stage's canvas alone, which the next frame builds on.
    host::FrameWanted wanted;
    if (!options.window && !application.presented) {
        wanted = [&](size_t pending) {
            const int64_t next = presented + int64_t(pending) + 1;
            return next <= options.frames && next % options.every == 0;
        };
    } else if (!options.window && application.wantsFrame) {
        wanted = [&](size_t pending) {
            const int64_t next = presented + int64_t(pending) + 1;
            return application.wantsFrame() || (next <= options.frames && next % options.every == 0);
        };
    }
    CTStageViewController::setStageViewFactory([sink, wanted, make = CTStageView::stageViewFactory()](
                                                   host::CGRect frame, CTStageViewController& controller) {
        std::shared_ptr<host::UIView> view = make(frame, controller);
        if (auto* stage = dynamic_cast<CTStageView*>(view.get())) stage->setFrameSink(sink, wanted);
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
        controller->setStartFailure([&startFailure](const std::string& why) {
            startFailure = why;
            host::RunLoop::mainRunLoop()->stop();
        });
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
    if (application.writesTrace) {
        // The movie loads once the run loop runs: its trace lines are logged from its first,
        // and the launch's lines before it are left out.
        HeskRuntime* runtime = HeskRuntime::existingInstance();
        if (runtime && runtime->player && runtime->player->globals())
            runtime->player->globals()->traceOutputFileEnable = 1;
        host::takeCapturedLog();
    }
    if (application.launched) application.launched();

    TouchScriptPlayer touchPlayer(window);
    start = host::RunLoop::now();
    // A virtual-time run keeps the whole of its mixed sound, from here to its end.
    std::optional<RunSoundRecording> sound;
    if (virtualTime) sound.emplace(Zunder::clockSource().monotonicNanos());
    std::vector<std::shared_ptr<host::RunLoopTimer>> touchTimers;
    // A scripted terminate takes the application's end line first: the application lets
    // its content go as it terminates.
    std::optional<std::string> endLineBeforeTerminate;
    for (const TouchScriptEvent& event : touches) {
        auto timer = std::make_shared<host::RunLoopTimer>(start + event.time, 0, [&, event](auto&) {
            if (event.phase == TouchScriptEvent::Phase::Terminate && !endLineBeforeTerminate)
                endLineBeforeTerminate = application.endLine ? application.endLine() : std::string();
            touchPlayer.play(event);
        });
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
    // take at 24 a second, a game's screen changing with its frames at the least. A
    // desktop window's run waits for its frames or for its user, who may close it.
    const double end = options.window
                           ? host::RunLoop::kDistantFuture
                           : start + double(options.frames) / kLowestPresentingRate + kGraceSeconds;
    host::RunLoop::mainRunLoop()->runUntil(end);
    for (const auto& timer : touchTimers) timer->invalidate();
    progress.clear();
    if (sound) {
        host::audioQueuePumpAllDue();
        sound->stop(Zunder::clockSource().monotonicNanos());
        if (writeError.empty())
            writeError = writeRunFile((fs::path(options.out) / kRunSoundFile).string(), [&](std::FILE* file) {
                if (!sound->writeWav(file)) throw std::runtime_error("the sound could not be written");
            });
        sound.reset();
    }
    if (application.finished) application.finished();
    if (application.writesTrace && writeError.empty()) {
        const std::string trace = traceText(host::takeCapturedLog());
        writeError = writeRunTextFile((fs::path(options.out) / kRunTraceFile).string(), trace);
    }
    const std::string endLine = endLineBeforeTerminate ? *endLineBeforeTerminate
                                : application.endLine  ? application.endLine()
                                                       : std::string();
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

    if (startFailure) {
        std::fprintf(stderr, "glimmerhop: %s\n", startFailure->c_str());
        return 1;
    }
    if (!writeError.empty()) {
        std::fprintf(stderr, "glimmerhop: %s\n", writeError.c_str());
        return 1;
    }
    std::printf("Wrote %lld frames to %s\n", static_cast<long long>(written), options.out.c_str());
    if (!endLine.empty()) std::printf("%s\n", endLine.c_str());
    // What the application could not save ends the run with a line for each fault, said
    // once however often it came, and status 1; a run whose log is echoed has said it already.
    const std::vector<std::string> faults = host::takeLoggedFaults();
    std::set<std::string> said;
    for (const std::string& fault : faults)
        if (said.insert(fault).second && application.writesTrace)
            std::fprintf(stderr, "glimmerhop: %s\n", fault.c_str());
    if (!faults.empty()) return 1;
    if (const std::optional<int>& exitStatus = host::UIApplication::sharedApplication().exitStatus())
        return *exitStatus;
    if (presented != options.frames) {
        std::fprintf(stderr, "glimmerhop: the application presented %lld of the %lld frames asked for\n",
                     static_cast<long long>(presented), static_cast<long long>(options.frames));
        return 1;
    }
    return 0;
}

int mainCommandMain(int argc, char** argv, const std::function<int(int)>& extra, const char* extraUsage,
                    const std::function<MainCommandApplication(const std::string& executable)>& application) {
    Zunder::fillRandomBlock();
    MainCommandOptions options;
    try {
        options = parseMainCommandOptions(argc, argv, extra);
    } catch (const MainCommandOptionError& error) {
        std::fprintf(stderr, "glimmerhop: %s\n", error.what());
        printMainCommandUsage(extraUsage);
        return 2;
    }
    const int status = runMainCommand(options, application(argv[0]), argv[0]);
    if (Zunder::GCHeap::instance()) {
        if (const uint64_t leaked = Zunder::GCHeap::destroy())
            std::fprintf(stderr, "glimmerhop: %llu pages of the heap were still in use at the end\n",
                         static_cast<unsigned long long>(leaked));
    }
    return status;
}

}  // namespace ios
