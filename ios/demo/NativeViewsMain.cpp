// The native views demo: a movie of its own (NativeViewsScene.json, written by the
// build beside this command), whose document class (NativeViewsBlock.decl) opens a StageText field and a
// StageWebView and traces every event they send. The run is the main command's, headless on virtual time
// (`ios/run/MainCommand.h`), with a scripted session played on the native views as a user
// and the web would: the page's load, focus and typing in the field, a tap into the page,
// a link followed and a link that fails. Each session step is logged as "session: WHAT"
// among the movie's trace lines in `trace.txt` (on standard error too with `--trace`).
// The last frame presented shows the page's snapshot over the whole stage; it is written
// as `snapshot.png` beside the frames.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "NativeViewsBlocksRecords.h"
#include "host/eagl/PresentedFramePNG.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UITextField.h"
#include "host/uikit/UIWindow.h"
#include "host/webkit/WKWebView.h"
#include "ios/run/MainCommand.h"
#include "ios/run/RunBundle.h"
#include "ios/run/RunFile.h"
#include "ios/views/PlatformWebViewIOS.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSnapshotFile = "snapshot.png";

// The build writes the movie beside the executable; a build-time path is the fallback
// for an executable run from elsewhere.
std::string moviePath(const std::string& executable) {
    return ios::firstBundleFound({ios::besideExecutable(executable, "NativeViews.swf"),
#ifdef NATIVE_VIEWS_MOVIE
                                  NATIVE_VIEWS_MOVIE
#endif
    });
}

// The first view under `view` (itself included) that `matches`.
host::UIView* findView(host::UIView* view, const std::function<bool(host::UIView&)>& matches) {
    if (!view) return nullptr;
    if (matches(*view)) return view;
    for (const std::shared_ptr<host::UIView>& subview : view->subviews())
        if (host::UIView* found = findView(subview.get(), matches)) return found;
    return nullptr;
}

host::WKWebView* page() {
    return static_cast<host::WKWebView*>(findView(host::UIWindow::keyWindow().get(), [](host::UIView& view) {
        auto* web = dynamic_cast<host::WKWebView*>(&view);
        return web && web->tag() == ios::PlatformWebViewIOS::WEB_VIEW_TAG;
    }));
}

host::UITextField* field() {
    return static_cast<host::UITextField*>(findView(
        host::UIWindow::keyWindow().get(),
        [](host::UIView& view) { return dynamic_cast<host::UITextField*>(&view) && !view.isHidden(); }));
}

// WebKit's part in a load: decision, start, commit and finish; nothing without a page.
void playLoad(host::WKWebView* web, const std::string& url, host::WKNavigationType type, const char* title) {
    if (!web || web->decidePolicy({url, type, true}) != host::WKNavigationActionPolicy::Allow) return;
    web->startProvisionalNavigation();
    web->commitNavigation(url, type);
    web->finishNavigation(title);
}

struct SessionStep {
    double time;  // seconds after the launch
    const char* what;
    std::function<void()> play;
};

std::vector<SessionStep> sessionSteps() {
    return {
        {0.5, "the page loads",
         [] { playLoad(page(), "http://example.test/", host::WKNavigationTypeOther, "Example"); }},
        {0.8, "the field takes the focus",
         [] {
             if (host::UITextField* text = field()) text->becomeFirstResponder();
         }},
        {0.9, "\" world\" is typed",
         [] {
             if (host::UITextField* text = field()) text->typeText(u" world");
         }},
        {1.0, "the field gives the focus up",
         [] {
             if (host::UITextField* text = field()) text->resignFirstResponder();
         }},
        {1.2, "a tap into the page",
         [] {
             if (const std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow())
                 window->hitTest_withEvent({256, 300}, nullptr);
         }},
        {1.4, "a link is followed",
         [] { playLoad(page(), "http://example.test/next", host::WKNavigationTypeLinkActivated, "Next"); }},
        {1.6, "a link fails",
         [] {
             host::WKWebView* web = page();
             if (!web || web->decidePolicy({"http://missing.test/", host::WKNavigationTypeLinkActivated,
                                            true}) != host::WKNavigationActionPolicy::Allow)
                 return;
             web->startProvisionalNavigation();
             web->failProvisionalNavigation({"NSURLErrorDomain", -1003,
                                             "A server with the specified hostname could not be found.",
                                             "http://missing.test/"});
         }},
    };
}

// The value of `--out` on the command line, else the main command's default.
std::string outFolder(int argc, char** argv) {
    std::string out = ios::MainCommandOptions{}.out;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string out = outFolder(argc, argv);
    std::optional<ios::MovieBundle> bundle;
    std::optional<host::PresentedFrame> lastFrame;
    std::vector<std::shared_ptr<host::RunLoopTimer>> timers;
    std::string snapshotLine;
    return ios::mainCommandMain(argc, argv, {}, "", [&](const std::string& executable) {
        ios::MainCommandApplication demo;
        demo.name = "native views demo";
        demo.bundleMissing = "the native views movie was not found; build the nativeviewsmovie target first";
        if (const std::string movie = moviePath(executable); !movie.empty()) {
            try {
                bundle.emplace(movie);
                demo.bundle = bundle->path();
            } catch (const std::runtime_error& error) {
                demo.bundleMissing = error.what();
            }
        }
        demo.writesTrace = true;
        demo.beforeLaunch = [] { abcblocks::NativeViewsBlocks::registerRecords(); };
        demo.launched = [&] {
            const double start = host::RunLoop::now();
            for (SessionStep& step : sessionSteps()) {
                auto timer = std::make_shared<host::RunLoopTimer>(
                    start + step.time, 0, [what = step.what, play = step.play](auto&) {
                        host::NSLog("session: %s", what);
                        play();
                    });
                host::RunLoop::mainRunLoop()->addTimer(timer, host::NSDefaultRunLoopMode);
                timers.push_back(timer);
            }
        };
        demo.presented = [&](const host::PresentedFrame& frame) {
            if (frame.drawn()) lastFrame = frame;
        };
        demo.finished = [&] {
            for (const auto& timer : timers) timer->invalidate();
            if (!lastFrame) return;
            const std::string path = (fs::path(out) / kSnapshotFile).string();
            const std::string error = ios::writeRunFile(
                path, [&](std::FILE* file) { host::writePresentedFramePNG(*lastFrame, file); });
            snapshotLine = error.empty() ? "Wrote the page's snapshot to " + path : error;
        };
        demo.endLine = [&] { return snapshotLine; };
        return demo;
    });
}
