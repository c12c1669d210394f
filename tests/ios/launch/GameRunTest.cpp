// The game's main command as a user runs it: headless on virtual time it starts the game's
// movie in the shell, writes its frames as PNG files and its trace, ends on its own, and
// plays the same run the same way every time, with or without a run started at hole 1
// and the committed stroke's touches, which sink the ball on hole 1; from the opening, the
// first game's touches tap the instructions' play button and sink hole 1 too.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ios/launch/MainCommandProcess.h"

namespace {

namespace fs = std::filesystem;

std::string gameRunFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> gameRunLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(gameRunFileText(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct GameRunResult {
    int status = -1;
    fs::path out;
    std::string errors;
    std::vector<std::string> frames;  // the PNG files' contents, in order
};

// Runs the game's executable headless into a folder of the build tree: its exit status
// and what it wrote.
GameRunResult runGame(const std::string& name, std::vector<std::string> arguments) {
    GameRunResult result;
    const fs::path folder = fs::path(GAME_RUNS_DIR) / name;
    result.out = folder / "frames";
    arguments.insert(arguments.begin(), {"--out", result.out.string()});
    ios::testing::MainCommandProcess run(folder, arguments, nullptr, GAME_EXECUTABLE_PATH);
    result.status = run.wait();
    result.errors = run.errors();
    for (int index = 1;; ++index) {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%04d.png", index);
        if (!fs::exists(result.out / file)) break;
        result.frames.push_back(gameRunFileText(result.out / file));
    }
    return result;
}

// The trace of a first stroke on hole 1: start-up's lines (the run has no rating kit's
// extension, so the kit is not supported and says nothing), the run at hole 1 set up, the
// crater's opening taking the intro pose again and handing the ball over with the hole's
// play pose, the stroke into the cup, the gold medals counted and hole 2 set up.
const std::vector<std::string> kGameRunFirstHoleTrace = {"device not detected",
                                                         "SortLayers_for_0",
                                                         "medal7_0",
                                                         "val_0",
                                                         "bcol_0",
                                                         "START_ANIM_0_1",
                                                         "collectstate",
                                                         "SortLayers_for_1",
                                                         "SortLayers_for_1",
                                                         "medal7_0",
                                                         "val_0",
                                                         "bcol_0",
                                                         "START_ANIM_1_1",
                                                         "START_ANIM_1_1",
                                                         "start_1",
                                                         "collectstate",
                                                         "START_PUTT_1_2.5",
                                                         "gold_0",
                                                         "SortLayers_for_2"};

TEST(GameRun, StartsCleanlyWritesItsFramesAndEndsTheSameWayEveryTime) {
    const GameRunResult first = runGame("startup-1", {"--frames", "12"});
    ASSERT_EQ(first.status, 0) << first.errors;
    ASSERT_EQ(first.frames.size(), 12u);
    for (const std::string& frame : first.frames) EXPECT_EQ(frame.substr(1, 3), "PNG");
    // Start-up runs whole: no script error, the course set to its defaults, the opening's
    // first animation started.
    EXPECT_EQ(gameRunLines(first.out / "trace.txt"),
              (std::vector<std::string>{"device not detected", "SortLayers_for_0", "medal7_0", "val_0",
                                        "bcol_0", "START_ANIM_0_1"}));
    // Something moves on the screen while the opening plays.
    EXPECT_NE(first.frames.front(), first.frames.back());

    const GameRunResult second = runGame("startup-2", {"--frames", "12"});
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(second.frames == first.frames) << "the same run presents other pixels";
}

TEST(GameRun, ARunAtHoleOneWithTheStrokesTouchesSinksTheBallTheSameWayEveryTime) {
    const std::vector<std::string> arguments = {"--frames", "150",       "--hole",
                                                "1",        "--touches", GAME_STROKE_TOUCHES_PATH};
    const GameRunResult first = runGame("hole1-1", arguments);
    const std::vector<std::string> trace = gameRunLines(first.out / "trace.txt");
    EXPECT_EQ(trace, kGameRunFirstHoleTrace) << first.errors;
    EXPECT_EQ(first.errors.find("script error"), std::string::npos);
    // The run writes all its frames; the screen changes through the opening and the
    // ball's roll into the cup, then stands while the sunk ball waits.
    EXPECT_EQ(first.status, 0) << first.errors;
    ASSERT_EQ(first.frames.size(), 150u);
    for (const std::string& frame : first.frames) EXPECT_EQ(frame.substr(1, 3), "PNG");
    EXPECT_NE(first.frames[92], first.frames[72]);

    const GameRunResult second = runGame("hole1-2", arguments);
    EXPECT_EQ(second.status, first.status);
    EXPECT_EQ(gameRunLines(second.out / "trace.txt"), trace);
    EXPECT_TRUE(second.frames == first.frames) << "the same touches present other pixels";
}

// Without --hole the game plays from its opening: the white cover fades, the instructions
// panel opens and arms its play button, the first game's touches tap it, and the stroke
// sinks the ball on hole 1. The run takes about nine seconds: the opening's seven and a
// half seconds of game time come before the hole, whose opening takes five more.
TEST(GameRun, AGameFromTheOpeningTapsPlayOnTheInstructionsAndSinksTheFirstHole) {
    const GameRunResult run =
        runGame("opening", {"--frames", "360", "--touches", GAME_FIRST_GAME_TOUCHES_PATH});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("script error"), std::string::npos);
    // The play button's tap starts hole 1, whose course defaults take its listener off.
    std::vector<std::string> expected = kGameRunFirstHoleTrace;
    expected.insert(expected.begin() + 8, "D removed play button listener");
    EXPECT_EQ(gameRunLines(run.out / "trace.txt"), expected);
    ASSERT_EQ(run.frames.size(), 360u);
    // The cover fades and the course moves: the first frames differ from the later ones.
    EXPECT_NE(run.frames[10], run.frames[200]);
}

}  // namespace
