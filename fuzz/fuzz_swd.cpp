// A legacy movie's debug-information file: read record by record, then taken by a
// player's debugger without a connection, which numbers its scripts and keeps its lines
// and breakpoints. Any input ends cleanly, never reading past its bytes or allocating for
// counts the bytes do not hold.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/net/ASyncManager.h"
#include "devtools/debugger/PlayerDebugger.h"
#include "devtools/debugger/PlayerDebuggerAgent.h"
#include "devtools/debugger/SwdFile.h"

namespace {

struct QuietHost : coreplayer::DebuggerHost {
    bool isRootPlayer() const override { return true; }
    bool debuggerSupport() const override { return false; }
    int32_t effectiveSwfVersion() const override { return 8; }
    std::string rootMovieUrl() const override { return "app:/fuzz.swf"; }
    coreplayer::DebuggerSettings debuggerSettings() override { return {}; }
    void pauseMillis(uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    coreplayer::SwdFile::parse(data, size);
    Zunder::ASyncManager registry;
    QuietHost host;
    auto agent = std::make_shared<coreplayer::PlayerDebuggerAgent>(registry);
    coreplayer::PlayerDebugger debugger;
    debugger.init(host, agent);
    debugger.movieLoaded(1, "app:/fuzz.swf", {}, std::nullopt);
    debugger.parseDebugInfo(1, data, size);
    debugger.movieUnloaded(1);
    return 0;
}
