// Requests from a debugger client: bytes arriving in pieces at the request cutter, each
// whole request run by a player's debugger that has no connection (its answers are built
// and dropped). The first byte sets the piece size. Any input may break the stream (a
// length past the bound), never crash, hang, leak or allocate for lengths the bytes do
// not hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/net/ASyncManager.h"
#include "devtools/debugger/DebuggerProtocol.h"
#include "devtools/debugger/PlayerDebugger.h"
#include "devtools/debugger/PlayerDebuggerAgent.h"

namespace {

struct QuietHost : coreplayer::DebuggerHost {
    bool isRootPlayer() const override { return true; }
    bool debuggerSupport() const override { return false; }
    int32_t effectiveSwfVersion() const override { return 10; }
    std::string rootMovieUrl() const override { return "app:/fuzz.swf"; }
    coreplayer::DebuggerSettings debuggerSettings() override { return {}; }
    void pauseMillis(uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    ++data;
    --size;
    Zunder::ASyncManager registry;
    QuietHost host;
    auto agent = std::make_shared<coreplayer::PlayerDebuggerAgent>(registry);
    {
        coreplayer::PlayerDebugger debugger;
        debugger.init(host, agent);
        coreplayer::RequestFramer framer;
        std::vector<uint8_t> message;
        for (size_t at = 0; at < size; at += piece) {
            framer.append(data + at, uint32_t(std::min(piece, size - at)));
            while (framer.next(message) == coreplayer::RequestFramer::Result::Message)
                debugger.dispatch(message.data(), int32_t(message.size()));
        }
        // The texts of a typed value, as the assignment requests carry them.
        coreplayer::RequestReader reader(data, int32_t(size));
        const auto type = reader.text();
        const auto value = reader.text();
        if (type && value) coreplayer::parseTypedValue(*type, *value);
    }
    return 0;
}
