// The application's entry point: launches the shell on the demo application's bundle
// (`ios/run/MainCommand.h` is the run and its options).

#include <filesystem>
#include <string>
#include <system_error>

#include "ios/demo/DemoBlocks.h"
#include "ios/run/MainCommand.h"

namespace {

namespace fs = std::filesystem;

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

}  // namespace

int main(int argc, char** argv) {
    return ios::mainCommandMain(argc, argv, {}, "", [](const std::string& executable) {
        ios::MainCommandApplication demo;
        demo.name = "demo";
        demo.bundle = demoBundlePath(executable);
        demo.bundleMissing = "the demo bundle was not found; build the demobundle target first";
        demo.beforeLaunch = [] { demo::registerDemoBlocks(); };
        demo.defaultTouches = kDefaultTouches;
        return demo;
    });
}
