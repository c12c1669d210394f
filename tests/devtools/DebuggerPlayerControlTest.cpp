// The client's player-control requests step the root timeline through the debugger's
// host: rewind to frame 0, forward and back by one from the current frame. The host
// clamps nothing itself here, so a step back from frame 0 asks for frame -1, which the
// player's step treats as frame 0.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/net/ASyncManager.h"
#include "devtools/debugger/PlayerDebugger.h"
#include "devtools/debugger/PlayerDebuggerAgent.h"
#include "tests/base/HeapTestSupport.h"
#include "tests/devtools/DebuggerTestBytes.h"

namespace {

using namespace coreplayer;
using debuggertest::Bytes;

// A root timeline whose steps land where the player's would: a negative frame is 0.
struct SteppingHost : DebuggerHost {
    int32_t frame = 0;
    std::vector<int32_t> asked;

    bool isRootPlayer() const override { return true; }
    bool debuggerSupport() const override { return false; }
    int32_t effectiveSwfVersion() const override { return 10; }
    std::string rootMovieUrl() const override { return "app:/course.swf"; }
    DebuggerSettings debuggerSettings() override { return {}; }
    void pauseMillis(uint32_t) override {}
    int32_t rootFrame() const override { return frame; }
    void gotoRootFrame(int32_t to) override {
        asked.push_back(to);
        frame = to < 0 ? 0 : to;
    }
};

Bytes requestCode(DebuggerRequest code) {
    return debuggertest::u32Bytes(uint32_t(code));
}

class DebuggerPlayerControl : public Zunder::HeapTest {
protected:
    void SetUp() override { initHeap(); }
};

}  // namespace

TEST_F(DebuggerPlayerControl, RewindForwardAndBackStepTheRootTimeline) {
    struct Case {
        const char* what;
        int32_t from;
        DebuggerRequest request;
        int32_t asked, landed;
    };
    const Case cases[] = {
        {"rewind from frame 5", 5, DebuggerRequest::Rewind, 0, 0},
        {"forward from frame 0", 0, DebuggerRequest::Forward, 1, 1},
        {"forward from frame 7", 7, DebuggerRequest::Forward, 8, 8},
        {"back from frame 3", 3, DebuggerRequest::Back, 2, 2},
        {"back on frame 0", 0, DebuggerRequest::Back, -1, 0},
    };
    Zunder::ASyncManager registry;
    auto agent = std::make_shared<PlayerDebuggerAgent>(registry);
    for (const Case& c : cases) {
        SteppingHost host;
        host.frame = c.from;
        {
            PlayerDebugger debugger;
            debugger.init(host, agent);
            const Bytes message = requestCode(c.request);
            debugger.dispatch(message.data(), int32_t(message.size()));
        }
        EXPECT_EQ(host.asked, std::vector<int32_t>{c.asked}) << c.what;
        EXPECT_EQ(host.frame, c.landed) << c.what;
    }
}

TEST_F(DebuggerPlayerControl, OtherRequestsLeaveTheTimelineAlone) {
    Zunder::ASyncManager registry;
    auto agent = std::make_shared<PlayerDebuggerAgent>(registry);
    SteppingHost host;
    host.frame = 4;
    {
        PlayerDebugger debugger;
        debugger.init(host, agent);
        for (DebuggerRequest code :
             {DebuggerRequest::TogglePlay, DebuggerRequest::Home, DebuggerRequest::Processed}) {
            const Bytes message = requestCode(code);
            debugger.dispatch(message.data(), int32_t(message.size()));
        }
    }
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(host.frame, 4);
}
