// The application's entry point: launches the shell on the demo application's bundle, or
// on the bundle or movie the command line names (`ios/run/MainCommand.h` is the run and
// its options).

#include <string>

#include "ios/demo/DemoBlocks.h"
#include "ios/run/MainCommand.h"
#include "ios/run/RunBundle.h"

namespace {

constexpr const char* kDefaultTouches =
    "0.50 began 1 256 192\n"
    "0.60 moved 1 300 200\n"
    "0.70 moved 1 340 210\n"
    "0.80 ended 1 340 210\n"
    "1.20 began 2 100 300\n"
    "1.25 ended 2 100 300\n";

// The build writes the demo's container beside the executable's folder; a build-time
// path is the fallback for an executable run from elsewhere.
std::string demoBundlePath(const std::string& executable) {
    return ios::firstBundleFound({ios::besideExecutable(executable, "demo/Demo-container/Demo.app"),
#ifdef GLIMMERHOP_DEMO_BUNDLE
                                  GLIMMERHOP_DEMO_BUNDLE
#endif
    });
}

}  // namespace

int main(int argc, char** argv) {
    return ios::mainCommandMain(argc, argv, {}, "", [](const std::string& executable) {
        ios::MainCommandApplication demo;
        demo.name = "demo";
        demo.bundle = demoBundlePath(executable);
        demo.bundleMissing = "the demo bundle was not found; build the demobundle target first";
        demo.writesTrace = true;
        demo.beforeLaunch = [] { demo::registerDemoBlocks(); };
        demo.defaultTouches = kDefaultTouches;
        return demo;
    });
}
