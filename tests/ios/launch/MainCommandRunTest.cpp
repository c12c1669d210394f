// The main command as a person meets it: the bundle or movie it plays, what it says about
// the run and what it leaves out, what it does with words it cannot take, a bundle it
// cannot read and a file it cannot write. Each case runs the command as a child process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ios/launch/MainCommandProcess.h"

namespace ios::testing {
namespace {

namespace fs = std::filesystem;

// The user a run as root hands the command to, as a person without the builder's rights.
constexpr const char* kOtherUser = "--reuid=65534";
constexpr const char* kOtherGroup = "--regid=65534";

fs::path runFolder(const std::string& name) {
    return fs::path(MAIN_COMMAND_RUNS_DIR) / "command" / name;
}

std::string runFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> runLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The frame files of a run, in order of their numbers.
std::vector<std::string> runFrames(const fs::path& out) {
    std::vector<std::string> frames;
    for (int index = 1;; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", index);
        if (!fs::exists(out / name)) return frames;
        frames.push_back(runFileText(out / name));
    }
}

struct CommandRun {
    int status = -1;
    std::string output, errors;
    fs::path out;
};

// Runs `program` with `arguments` into a folder of its own; "OUT" among the arguments
// stands for its frames' folder. `prefix` runs the command through another program (a
// shell with limits, another user), whose own words come first.
CommandRun runCommand(const std::string& name, std::vector<std::string> arguments,
                      const std::string& program = GLIMMERHOP_PATH, std::vector<std::string> prefix = {}) {
    CommandRun run;
    const fs::path folder = runFolder(name);
    run.out = folder / "frames";
    for (std::string& argument : arguments)
        if (argument == "OUT") argument = run.out.string();
    std::string launched = program;
    if (!prefix.empty()) {
        launched = prefix.front();
        prefix.erase(prefix.begin());
        prefix.push_back(program);
        arguments.insert(arguments.begin(), prefix.begin(), prefix.end());
    }
    MainCommandProcess process(folder, arguments, nullptr, launched);
    run.status = process.wait();
    run.output = process.output();
    run.errors = process.errors();
    return run;
}

// The demo's frames with no touches, the run every bundle and movie of the demo's
// movie is held against.
const std::vector<std::string>& demoFramesWithoutTouches() {
    static const std::vector<std::string> frames = [] {
        const CommandRun run =
            runCommand("demo", {"--frames", "40", "--out", "OUT", "--touches", "/dev/null"});
        EXPECT_EQ(run.status, 0) << run.errors;
        return runFrames(run.out);
    }();
    return frames;
}

// A copy of the demo's bundle in a folder of the test's own, so that no run finds it as
// the entry point's.
fs::path demoBundleCopy(const std::string& name) {
    const fs::path copy = runFolder(name + "-bundle") / "Demo.app";
    fs::remove_all(copy.parent_path());
    fs::create_directories(copy.parent_path());
    fs::copy(DEMO_BUNDLE_PATH, copy, fs::copy_options::recursive);
    return copy;
}

TEST(MainCommandRun, ABundleNamedOnTheCommandLinePlaysWithoutTheEntryPointsTouches) {
    const fs::path bundle = demoBundleCopy("named");
    const CommandRun run =
        runCommand("named", {"--bundle", bundle.string(), "--frames", "40", "--out", "OUT"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(runLines(run.output).front(),
              "Playing the bundle " + bundle.string() + " headless on virtual time, 40 frames");
    const std::vector<std::string> frames = runFrames(run.out);
    ASSERT_EQ(frames.size(), 40u);
    EXPECT_TRUE(frames == demoFramesWithoutTouches()) << "the bundle's frames are not the demo's";
}

TEST(MainCommandRun, AMovieGivenAlonePlaysInABundleOfItsOwn) {
    const CommandRun run = runCommand("movie", {DEMO_MOVIE_PATH, "--frames", "40", "--out", "OUT"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(runLines(run.output).front(),
              std::string("Playing the movie ") + DEMO_MOVIE_PATH +
                  " in a bundle of its own headless on virtual time, 40 frames");
    const std::vector<std::string> frames = runFrames(run.out);
    ASSERT_EQ(frames.size(), 40u);
    EXPECT_TRUE(frames == demoFramesWithoutTouches()) << "the movie's frames are not the demo's";
}

// The SWF version lies in the fourth byte of the header: past the default descriptor's
// highest, the start raises its error and the run ends with it at once.
TEST(MainCommandRun, AMovieTheDescriptorsVersionRefusesEndsWithItsError) {
    std::string movie = runFileText(DEMO_MOVIE_PATH);
    ASSERT_GT(movie.size(), 8u);
    movie[3] = char(45);
    const fs::path newer = runFolder("newer-movie") / "Newer.swf";
    fs::create_directories(newer.parent_path());
    std::ofstream(newer, std::ios::binary) << movie;
    const CommandRun run = runCommand("newer", {newer.string(), "--frames", "40", "--out", "OUT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "glimmerhop: The application did not start: Error: Error #3311\n");
    EXPECT_TRUE(runFrames(run.out).empty());
}

// A root user reads whatever the modes say: the test then runs the command as another
// user, as the bundle's builder and its user differ.
std::vector<std::string> asAnotherUser() {
    return {"/usr/bin/setpriv", kOtherUser, kOtherGroup, "--clear-groups"};
}

TEST(MainCommandRun, ABundleThatCannotBeReadIsOneLineAndStatusOne) {
    const fs::path missing = runFolder("missing-bundle") / "None.app";
    fs::remove_all(missing.parent_path());
    const fs::path locked = demoBundleCopy("locked");
    struct Case {
        std::string name;
        std::vector<std::string> words;
        std::string line;
    };
    std::vector<Case> cases = {
        {"no-bundle", {"--bundle", missing.string()}, "there is no bundle at " + missing.string()},
        {"no-movie",
         {(missing.parent_path() / "None.swf").string()},
         "there is no movie at " + (missing.parent_path() / "None.swf").string()},
        {"file-bundle",
         {"--bundle", DEMO_MOVIE_PATH},
         std::string(DEMO_MOVIE_PATH) + " is not a bundle's folder"},
    };
    const bool root = ::geteuid() == 0;
    const bool lockable = !root || fs::exists("/usr/bin/setpriv");
    if (lockable) {
        fs::permissions(locked / "META-INF", fs::perms::none);
        cases.push_back({"locked",
                         {"--bundle", locked.string()},
                         "cannot read the bundle " + locked.string() + ": " + (locked / "META-INF").string() +
                             ": Permission denied"});
    }
    for (const Case& test : cases) {
        std::vector<std::string> words = test.words;
        words.insert(words.end(), {"--frames", "4", "--out", "OUT"});
        const CommandRun run =
            runCommand(test.name, words, GLIMMERHOP_PATH,
                       root && test.name == "locked" ? asAnotherUser() : std::vector<std::string>{});
        EXPECT_EQ(run.status, 1) << test.name;
        EXPECT_EQ(run.errors, "glimmerhop: " + test.line + "\n") << test.name;
        EXPECT_EQ(run.output, "") << test.name;
    }
    if (lockable) fs::permissions(locked / "META-INF", fs::perms::owner_all);
}

// Built by root, run by another user: the bundles the build writes are theirs to read.
TEST(MainCommandRun, TheBuiltBundlesRunForAnotherUserThanTheBuilder) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root to run as another user";
    for (const std::string& program : {std::string(GLIMMERHOP_PATH), std::string(GAME_EXECUTABLE_PATH)}) {
        const std::string name = "other-user-" + fs::path(program).filename().string();
        // The child's files go where it may write.
        const fs::path out = runFolder(name + "-frames");
        fs::remove_all(out);
        fs::create_directories(out);
        fs::permissions(out, fs::perms::all);
        const CommandRun run =
            runCommand(name, {"--frames", "3", "--out", out.string()}, program, asAnotherUser());
        EXPECT_EQ(run.status, 0) << program << ": " << run.errors;
        EXPECT_EQ(runFrames(out).size(), 3u) << program;
    }
}

// The run at hole 1 starts half a second in: 60 frames see it set up.
TEST(MainCommandRun, TheGamesTraceGoesToItsFileAndToTheTerminalOnlyWhenAsked) {
    const CommandRun quiet =
        runCommand("trace-quiet", {"--hole", "1", "--frames", "60", "--out", "OUT"}, GAME_EXECUTABLE_PATH);
    ASSERT_EQ(quiet.status, 0) << quiet.errors;
    const std::string out = quiet.out.string();
    EXPECT_EQ(runLines(quiet.output),
              (std::vector<std::string>{
                  "Playing the game's bundle " + fs::path(GAME_EXECUTABLE_PATH).parent_path().string() +
                      "/Glimmerhop-container/Glimmerhop.app headless on virtual time, 60 frames",
                  "Writing every frame, sound.wav and trace.txt into " + out, "Wrote 60 frames to " + out,
                  "Holes 0, strokes 0, points 0, rank unranked"}));
    EXPECT_EQ(quiet.errors, "");
    const std::vector<std::string> trace = runLines(runFileText(quiet.out / "trace.txt"));
    EXPECT_NE(std::find(trace.begin(), trace.end(), "start_1"), trace.end());

    const CommandRun traced = runCommand(
        "trace-shown", {"--hole", "1", "--frames", "60", "--out", "OUT", "--trace"}, GAME_EXECUTABLE_PATH);
    ASSERT_EQ(traced.status, 0) << traced.errors;
    EXPECT_EQ(runLines(traced.errors), trace);
    EXPECT_EQ(runFileText(traced.out / "trace.txt"), runFileText(quiet.out / "trace.txt"));
}

// A file size limit stands for a full disk: the write that passes it fails as one that
// finds no room does, in the middle of the file. The shell ignores the limit's signal so
// that the write fails instead of the process ending.
TEST(MainCommandRun, AFileThatCannotBeWrittenEndsTheRunWithOneLineAndLeavesNoPartOfIt) {
    struct Case {
        std::string name;
        int kilobytes;  // the limit; a frame of the demo takes about 5
        std::vector<std::string> words;
        std::string file;
    };
    for (const Case& test : std::vector<Case>{
             {"full-frame", 4, {"--frames", "8"}, "frame-0001.png"},
             {"full-sound", 20, {"--frames", "8", "--every", "100"}, "sound.wav"},
         }) {
        std::vector<std::string> words = test.words;
        words.insert(words.end(), {"--out", "OUT"});
        const CommandRun run = runCommand(
            test.name, words, GLIMMERHOP_PATH,
            {"/bin/bash", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(test.kilobytes) + "; exec \"$@\"",
             "bash"});
        EXPECT_EQ(run.status, 1) << test.name;
        EXPECT_EQ(run.errors,
                  "glimmerhop: cannot write " + (run.out / test.file).string() + ": File too large\n")
            << test.name;
        EXPECT_FALSE(fs::exists(run.out / test.file)) << test.name;
        for (const fs::directory_entry& entry : fs::directory_iterator(run.out))
            EXPECT_EQ(entry.path().extension(), ".png") << test.name << ": " << entry.path();
        EXPECT_EQ(run.output.find("Wrote"), std::string::npos) << test.name;
    }
}

// On a terminal the run's progress line is written over itself; in a file there is none.
TEST(MainCommandRun, AProgressLineCountsTheRunOnATerminalOnly) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to give the run a terminal";
    const fs::path out = runFolder("terminal") / "frames";
    const std::string command =
        std::string(GLIMMERHOP_PATH) + " --frames 120 --touches /dev/null --out " + out.string();
    // script(1) reads what it hands the terminal from its own input, which a test may not have.
    const CommandRun run = runCommand("terminal", {"-qec", command, "/dev/null"}, "/usr/bin/script",
                                      {"/bin/bash", "-c", "exec \"$@\" </dev/null", "bash"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The first frame, then one line every half second of the run's time.
    EXPECT_NE(run.output.find("\rframe 1 of 120, "), std::string::npos) << run.output;
    size_t updates = 0;
    for (size_t at = run.output.find("\rframe "); at != std::string::npos;
         at = run.output.find("\rframe ", at + 1))
        ++updates;
    EXPECT_GE(updates, 3u) << run.output;
    EXPECT_NE(run.output.find("Wrote 120 frames to " + out.string()), std::string::npos) << run.output;

    const CommandRun file =
        runCommand("no-terminal", {"--frames", "40", "--touches", "/dev/null", "--out", "OUT"});
    ASSERT_EQ(file.status, 0) << file.errors;
    EXPECT_EQ(file.output.find('\r'), std::string::npos) << file.output;
    EXPECT_EQ(file.output.find("frame 1 of"), std::string::npos) << file.output;
}

// A bad word ends the command before anything plays or is made, with status 2: the line
// that says what is wrong, then the usage; the game makes no container.
TEST(MainCommandRun, ABadOptionIsNamedBeforeTheUsageAndNothingPlays) {
    struct Case {
        std::string program;
        std::vector<std::string> words;
        std::string line;
    };
    for (const Case& test : std::vector<Case>{
             {GAME_EXECUTABLE_PATH, {"--hole", "19"}, "--hole 19: holes are 1 to 18"},
             {GAME_EXECUTABLE_PATH,
              {"--container", "OUT", "--frames", "0"},
              "--frames 0: frame counts are 1 to 1000000000"},
             {GLIMMERHOP_PATH, {"--frames", "-1"}, "--frames -1: frame counts are 1 to 1000000000"},
             {GLIMMERHOP_PATH,
              {"--frames", "99999999999999999999"},
              "--frames 99999999999999999999: frame counts are 1 to 1000000000"},
         }) {
        std::vector<std::string> words = test.words;
        words.insert(words.end(), {"--out", "OUT"});
        const CommandRun run = runCommand("bad-option", words, test.program);
        EXPECT_EQ(run.status, 2) << test.line;
        const std::vector<std::string> lines = runLines(run.errors);
        ASSERT_EQ(lines.size(), 2u) << run.errors;
        EXPECT_EQ(lines[0], "glimmerhop: " + test.line);
        EXPECT_EQ(lines[1].rfind("usage: glimmerhop ", 0), 0u) << lines[1];
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(runFrames(run.out).empty());
        EXPECT_FALSE(fs::exists(run.out)) << test.line;
    }
}

}  // namespace
}  // namespace ios::testing
