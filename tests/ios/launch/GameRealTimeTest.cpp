// The game's main command at real time, where its movie is read on a thread and its
// chunks reach the player as the main thread delivers them, while the frame clock and the
// run at a hole wait on the wall clock: pinned to two cores, with runs side by side, the
// start goes as surely as on virtual time. Every run presents its first frame, and a run
// at hole 1 starts the hole on Main, the movie's root.

#include <gtest/gtest.h>

#include <sched.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/ios/launch/MainCommandProcess.h"

namespace {

namespace fs = std::filesystem;

std::string realTimeFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The calling thread's processors: the first two of those it may run on while the
// object lives, which the processes it starts meanwhile inherit.
class TwoCores {
public:
    TwoCores() {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        sched_setaffinity(0, sizeof two, &two);
    }
    ~TwoCores() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    TwoCores(const TwoCores&) = delete;
    TwoCores& operator=(const TwoCores&) = delete;

private:
    cpu_set_t m_saved;
};

TEST(GameRealTime, FiftyStartsOnTwoCoresEachPresentTheirFirstFrameAndStartTheHoleOnMain) {
    struct Kind {
        const char* what;
        std::vector<std::string> arguments;
        bool startsHole;
    };
    // The opening stops at its first frame; a run at hole 1 plays on past the hole's
    // start, half a second after the launch or as soon after as Main is the root.
    // Under a sanitizer a start takes several times the processor time, and five of them
    // on two cores cannot all present their frame within the run's grace: two run side by
    // side, one a core, and a run at hole 1 may take five times as long to reach the hole
    // (a run lasts as long as its frames take at the lowest presenting rate, plus a grace).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int kSideBySide = 2;
    const char* const holeFrames = "120";
#else
    constexpr int kSideBySide = 5;
    const char* const holeFrames = "24";
#endif
    const Kind kinds[] = {{"from the opening", {"--real-time", "--frames", "1"}, false},
                          {"at hole 1", {"--real-time", "--hole", "1", "--frames", holeFrames}, true}};
    constexpr int kRuns = 50;
    const TwoCores pinned;
    // The next run starts as the oldest ends, so that kSideBySide runs go side by side
    // throughout, not only at the start of each group of as many: a group waited for its
    // slowest run, most of whose time is the wall clock's frames.
    std::deque<std::unique_ptr<ios::testing::MainCommandProcess>> running;
    int started = 0;
    for (int run = 0; run < kRuns; ++run) {
        for (; started < kRuns && started < run + kSideBySide; ++started) {
            const fs::path folder = fs::path(GAME_RUNS_DIR) / "real-time" / std::to_string(started);
            std::vector<std::string> arguments = kinds[started % 2].arguments;
            arguments.insert(arguments.end(), {"--out", (folder / "frames").string()});
            running.push_back(std::make_unique<ios::testing::MainCommandProcess>(folder, arguments, nullptr,
                                                                                 GAME_EXECUTABLE_PATH));
        }
        const Kind& kind = kinds[run % 2];
        const std::unique_ptr<ios::testing::MainCommandProcess> process = std::move(running.front());
        running.pop_front();
        SCOPED_TRACE(testing::Message() << "run " << run << " " << kind.what);
        const int status = process->wait();
        const fs::path frames = fs::path(GAME_RUNS_DIR) / "real-time" / std::to_string(run) / "frames";
        EXPECT_TRUE(fs::exists(frames / "frame-0001.png")) << "no first frame: " << process->output();
        EXPECT_EQ(process->errors().find("is not Main"), std::string::npos) << process->errors();
        if (!kind.startsHole) {
            EXPECT_EQ(status, 0) << process->errors();
            continue;
        }
        // On a loaded machine the run may reach its time before its last frames: the
        // hole's start is what counts.
        EXPECT_NE(realTimeFileText(frames / "trace.txt").find("\nSTART_ANIM_1_1\n"), std::string::npos)
            << "hole 1 did not start: " << process->errors();
    }
}

}  // namespace
