// The game's main command as a user runs it: headless on virtual time it starts the game's
// movie in the shell with both of its extensions, writes its frames as PNG files (every
// one, or every Nth), its trace and its mixed sound as a WAV file, ends on its own with a
// line of the game's score, and plays the same run the same way every time, with or
// without a run started at hole 1 and the committed stroke's touches, which sink the
// ball on hole 1, its flag and aiming arrow seen on the way; from the opening, the first
// game's touches tap the instructions' play button and sink hole 1 too. The panels the
// runs open read as the game wrote them.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/display/Picture.h"
#include "tests/ios/launch/GamePanelColour.h"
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
    std::string lastLine;             // of what the run printed
    std::vector<std::string> frames;  // the PNG files' contents, in order of their numbers
    std::vector<int> frameNumbers;
    std::string sound;  // the WAV file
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
    std::istringstream printed(run.output());
    for (std::string line; std::getline(printed, line);) result.lastLine = line;
    for (int index = 1; index <= 10000; ++index) {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%04d.png", index);
        if (!fs::exists(result.out / file)) continue;
        result.frames.push_back(gameRunFileText(result.out / file));
        result.frameNumbers.push_back(index);
    }
    result.sound = gameRunFileText(result.out / "sound.wav");
    return result;
}

// The first game from the opening, run once for the tests that read it: the first game's
// touches, every frame written. The runs that read the game's play rather than its pixels
// are quick runs at a pixel a point (`--scale 1`): the phone's own pixels, four to a
// point, take about three times as long to draw.
const GameRunResult& firstGameRun() {
    static const GameRunResult run =
        runGame("opening", {"--scale", "1", "--frames", "360", "--touches", GAME_FIRST_GAME_TOUCHES_PATH});
    return run;
}

// The whole course from the opening with the committed touches, run once for the tests
// that read it as the run command plays it: at the phone's pixels, one frame in 30
// written, for as many frames as the script says. (The script's frame count is the
// frames presented at the phone's pixels, whose art differs from the quick run's: a
// quick run presents more frames in the same time and would end before the tally.)
const GameRunResult& wholeCourseRun() {
    static const GameRunResult run = [] {
        std::string frames;
        for (const std::string& line : gameRunLines(GAME_WHOLE_COURSE_TOUCHES_PATH))
            if (line.rfind("# frames ", 0) == 0) frames = line.substr(9);
        return runGame("whole-course",
                       {"--frames", frames, "--every", "30", "--touches", GAME_WHOLE_COURSE_TOUCHES_PATH});
    }();
    return run;
}

// The trace of a first stroke on hole 1: start-up's lines (the rating kit's extension is
// there and supported), the run at hole 1 set up, the
// crater's opening taking the intro pose again and handing the ball over with the hole's
// play pose, the stroke into the cup, the gold medals counted and hole 2 set up.
const std::vector<std::string> kGameRunFirstHoleTrace = {"device not detected",
                                                         "Application Rater is supported!",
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

// What a frame shows of the effects over the course, found by their colours: the hole
// flag's red pennant and the white on it (the disc of the hole number, the par); the
// aiming arrow away from the flag, by the dark edge of its pale gold head and, near the
// head, the colour of its stick and head (the strength's green, yellow or red, the
// head's gold).
struct EffectsSeen {
    int pennant = 0, lettering = 0, headEdge = 0, arrowColour = 0;
    double headX = 0, headY = 0, arrowX = 0, arrowY = 0;
};

EffectsSeen effectsSeen(const rendertest::Picture& frame) {
    auto channels = [](uint32_t pixel) {
        return std::array<int, 3>{int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
    };
    EffectsSeen seen;
    int left = frame.width, top = frame.height, right = -1, bottom = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const auto [r, g, b] = channels(frame.at(x, y));
            if (r < 235 || g < 60 || g > 115 || b < 30 || b > 85) continue;
            ++seen.pennant;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // The flag's own gold and white stay out of the arrow's count.
    auto byTheFlag = [&](int x, int y, int margin) {
        return x >= left - margin && x <= right + margin && y >= top - margin && y <= bottom + margin;
    };
    std::vector<std::pair<int, int>> arrowColoured;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const auto [r, g, b] = channels(frame.at(x, y));
            if (r >= 248 && g >= 248 && b >= 248 && byTheFlag(x, y, 0)) ++seen.lettering;
            if (byTheFlag(x, y, 12)) continue;
            if (r >= 35 && r <= 85 && g >= 20 && g <= 65 && b <= 22 && r > g && g > b) {
                ++seen.headEdge;
                seen.headX += x;
                seen.headY += y;
            }
            if (b <= 100 && std::max(r, g) >= 200) arrowColoured.emplace_back(x, y);
        }
    if (seen.headEdge == 0) return seen;
    seen.headX /= seen.headEdge;
    seen.headY /= seen.headEdge;
    for (const auto& [x, y] : arrowColoured) {
        if (std::hypot(x - seen.headX, y - seen.headY) > 100) continue;
        ++seen.arrowColour;
        seen.arrowX += x;
        seen.arrowY += y;
    }
    if (seen.arrowColour == 0) return seen;
    seen.arrowX /= seen.arrowColour;
    seen.arrowY /= seen.arrowColour;
    return seen;
}

// The effects of the first stroke's run: while the ball rests before the stroke the
// hole's flag stands over the cup, the hole number and the par on its pennant; as the
// finger pulls back toward the lower left the arrow points up and right, the way the
// ball leaves (its head up and right of the rest of it); once the ball has dropped into
// the cup and waits for the next hole, neither shows.
void expectTheFirstStrokesEffects(const GameRunResult& run) {
    bool flagSeen = false, arrowSeen = false;
    EffectsSeen seen;
    for (int number : run.frameNumbers) {
        char file[32];
        std::snprintf(file, sizeof file, "frame-%04d.png", number);
        seen = effectsSeen(rendertest::readPng((run.out / file).string()));
        flagSeen |= seen.pennant >= 60 && seen.lettering >= 20;
        if (seen.headEdge < 15 || seen.arrowColour < 30) continue;
        arrowSeen = true;
        EXPECT_GT(seen.headX, seen.arrowX) << "frame " << number << ": the arrow points right";
        EXPECT_LT(seen.headY, seen.arrowY) << "frame " << number << ": the arrow points up";
    }
    EXPECT_TRUE(flagSeen) << "no frame shows the flag's pennant with its number and par";
    EXPECT_TRUE(arrowSeen) << "no frame shows the aiming arrow";
    // `seen` is the last frame's.
    EXPECT_LT(seen.pennant, 10) << "the flag still stands once the ball is sunk";
    EXPECT_LT(seen.headEdge, 5) << "the arrow still shows once the ball is sunk";
}

TEST(GameRun, StartsCleanlyWritesItsFramesAndEndsTheSameWayEveryTime) {
    const GameRunResult first = runGame("startup-1", {"--frames", "12"});
    ASSERT_EQ(first.status, 0) << first.errors;
    ASSERT_EQ(first.frames.size(), 12u);
    for (const std::string& frame : first.frames) EXPECT_EQ(frame.substr(1, 3), "PNG");
    // Start-up runs whole: no script error, the course set to its defaults, the opening's
    // first animation started.
    EXPECT_EQ(
        gameRunLines(first.out / "trace.txt"),
        (std::vector<std::string>{"device not detected", "Application Rater is supported!",
                                  "SortLayers_for_0", "medal7_0", "val_0", "bcol_0", "START_ANIM_0_1"}));
    // No hole is played yet.
    EXPECT_EQ(first.lastLine, "Holes 0, strokes 0, points 0, rank unranked");
    // Something moves on the screen while the opening plays.
    EXPECT_NE(first.frames.front(), first.frames.back());

    const GameRunResult second = runGame("startup-2", {"--frames", "12"});
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(second.frames == first.frames) << "the same run presents other pixels";
}

TEST(GameRun, ARunAtHoleOneWithTheStrokesTouchesSinksTheBallTheSameWayEveryTime) {
    const std::vector<std::string> arguments = {"--scale", "1", "--frames",  "150",
                                                "--hole",  "1", "--touches", GAME_STROKE_TOUCHES_PATH};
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
    // Hole 1 (par 5) sunk at the first stroke counts as two strokes, three under par,
    // for six thousand points.
    EXPECT_EQ(first.lastLine, "Holes 1, strokes 2, points 6000, rank unranked");
    expectTheFirstStrokesEffects(first);

    const GameRunResult second = runGame("hole1-2", arguments);
    EXPECT_EQ(second.status, first.status);
    EXPECT_EQ(gameRunLines(second.out / "trace.txt"), trace);
    EXPECT_TRUE(second.frames == first.frames) << "the same touches present other pixels";
    EXPECT_TRUE(second.sound == first.sound) << "the same touches mix another sound";
    EXPECT_EQ(second.lastLine, first.lastLine);
}

// A save that fails is one line on the run's errors, naming the file, and status 1; the
// game plays on. Here the container's local store is a file, where its folder should be.
TEST(GameRun, AScoreThatCannotBeSavedIsOneLineAndTheRunGoesOn) {
    const fs::path container = fs::path(GAME_RUNS_DIR) / "unsaved-container";
    fs::remove_all(container);
    fs::create_directories(container / "Library");
    std::ofstream(container / "Library" / "Local Store") << "not a folder";
    const GameRunResult run =
        runGame("unsaved", {"--scale", "1", "--frames", "150", "--hole", "1", "--touches",
                            GAME_STROKE_TOUCHES_PATH, "--container", container.string()});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(run.lastLine, "Holes 1, strokes 2, points 6000, rank unranked");
    std::vector<std::string> unsaved;
    std::istringstream errors(run.errors);
    for (std::string line; std::getline(errors, line);)
        if (line.rfind("glimmerhop: cannot save ", 0) == 0) unsaved.push_back(line);
    ASSERT_EQ(unsaved.size(), 1u) << run.errors;
    EXPECT_NE(unsaved[0].find((container / "Library" / "Local Store").string()), std::string::npos)
        << unsaved[0];
    EXPECT_EQ(run.frames.size(), 150u);
}

// Without --hole the game plays from its opening: the white cover fades, the instructions
// panel opens and arms its play button, the first game's touches tap it, and the stroke
// sinks the ball on hole 1. The run takes about nine seconds: the opening's seven and a
// half seconds of game time come before the hole, whose opening takes five more.
TEST(GameRun, AGameFromTheOpeningTapsPlayOnTheInstructionsAndSinksTheFirstHole) {
    const GameRunResult& run = firstGameRun();
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("script error"), std::string::npos);
    // The play button's tap starts hole 1, whose course defaults take its listener off.
    std::vector<std::string> expected = kGameRunFirstHoleTrace;
    expected.insert(expected.begin() + 9, "D removed play button listener");
    EXPECT_EQ(gameRunLines(run.out / "trace.txt"), expected);
    ASSERT_EQ(run.frames.size(), 360u);
    // The cover fades and the course moves: the first frames differ from the later ones.
    EXPECT_NE(run.frames[10], run.frames[200]);
}

uint32_t gameRunWavField(const std::string& wav, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | uint8_t(wav.at(at + size_t(i)));
    return value;
}

// Every 30th of 150 frames is written under its own number, and the sound of the whole
// five seconds as one WAV file: 44.1 kHz 16-bit stereo, as long as the frames' time (one
// game frame in 30 a second, within a screen refresh or two), the opening's flourish
// heard two seconds in. Four seconds in the game signs in to the game service, whose
// answers come from its own thread; a second run still writes the same bytes.
TEST(GameRun, WritesEveryNthFrameAndTheWholeRunsSoundTheSameWayEveryTime) {
    const std::vector<std::string> arguments = {"--frames", "150", "--every", "30"};
    const GameRunResult first = runGame("every-1", arguments);
    ASSERT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(first.frameNumbers, (std::vector<int>{30, 60, 90, 120, 150}));
    for (const std::string& frame : first.frames) EXPECT_EQ(frame.substr(1, 3), "PNG");

    const std::string& wav = first.sound;
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(gameRunWavField(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(gameRunWavField(wav, 16, 4), 16u);
    EXPECT_EQ(gameRunWavField(wav, 20, 2), 1u);  // integer PCM
    EXPECT_EQ(gameRunWavField(wav, 22, 2), 2u);
    EXPECT_EQ(gameRunWavField(wav, 24, 4), 44100u);
    EXPECT_EQ(gameRunWavField(wav, 28, 4), 44100u * 4);
    EXPECT_EQ(gameRunWavField(wav, 32, 2), 4u);
    EXPECT_EQ(gameRunWavField(wav, 34, 2), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    const uint32_t dataBytes = gameRunWavField(wav, 40, 4);
    ASSERT_EQ(dataBytes, wav.size() - 44);
    const double seconds = dataBytes / (44100.0 * 4);
    EXPECT_NEAR(seconds, 150 / 30.0, 0.1);
    size_t firstHeard = 0;
    for (size_t at = 44; at < wav.size() && !firstHeard; ++at)
        if (wav[at] != 0) firstHeard = at;
    ASSERT_NE(firstHeard, 0u) << "the run's sound is silent";
    EXPECT_NEAR((firstHeard - 44) / (44100.0 * 4), 2.1, 0.5);

    const GameRunResult second = runGame("every-2", arguments);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.frameNumbers, first.frameNumbers);
    EXPECT_TRUE(second.frames == first.frames) << "the same run presents other pixels";
    EXPECT_TRUE(second.sound == first.sound) << "the same run mixes another sound";
}

// A digest of a file's bytes (64-bit FNV-1a), as the golden files list them.
std::string gameRunDigest(const std::string& bytes) {
    uint64_t value = 0xcbf29ce484222325ull;
    for (const char byte : bytes) value = (value ^ uint8_t(byte)) * 0x100000001b3ull;
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The whole course from the opening with the committed touches (written by the stroke
// finder): the tap on the instructions' play button, the strokes of all 18 holes and the
// tap on the closing scene's score button, one frame in 30 written. Its mixed sound
// saturates no sample, peaks under -1 dBFS and does not fall silent while the holes are
// played. The run's end line,
// the digests of its frames and of its WAV file and its trace are those of the golden
// files beside this source; a run that differs leaves what it wrote beside its frames
// ("actual.golden", trace.txt), from which the golden files are taken again when the
// course changes. One run takes three to four minutes: the course plays over four
// minutes of game time, and each of its frames is drawn, written or not, so the second
// run the golden files stand for is the one that wrote them. The suite is a test of its
// own, so that it runs beside the other runs.
TEST(GameWholeCourse, PlaysFromTheOpeningAsItsGoldenFilesSay) {
    const GameRunResult& run = wholeCourseRun();
    ASSERT_FALSE(run.frames.empty()) << "the touch script says how long the course plays";
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("script error"), std::string::npos) << run.errors;
    // Uncaught errors are logged with the game's trace, in its file.
    EXPECT_EQ(gameRunFileText(run.out / "trace.txt").find("Error #"), std::string::npos);

    // Each hole in turn is set up, handed over and sunk: the next hole's set-up follows
    // its start, and after hole 18 the closing scene's pose.
    const std::vector<std::string> trace = gameRunLines(run.out / "trace.txt");
    size_t at = 0;
    for (int hole = 1; hole <= 18; ++hole) {
        SCOPED_TRACE("hole " + std::to_string(hole));
        const auto start = std::find(trace.begin() + long(at), trace.end(), "start_" + std::to_string(hole));
        ASSERT_NE(start, trace.end()) << "the hole starts";
        const auto next = std::find(start, trace.end(), "SortLayers_for_" + std::to_string(hole + 1));
        ASSERT_NE(next, trace.end()) << "the hole is sunk and the next one set up";
        at = size_t(next - trace.begin());
    }
    EXPECT_EQ(run.lastLine.rfind("Holes 18, strokes ", 0), 0u) << run.lastLine;
    // The last tap presses the closing scene's score button: the course's end is timed,
    // the best game filed with its rank and the scores sent.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "event removed"), trace.end()) << "the score button";
    EXPECT_NE(std::find(trace.begin(), trace.end(), "submitting scores"), trace.end());
    EXPECT_EQ(run.lastLine.find("rank unranked"), std::string::npos) << run.lastLine;

    // What plays at once adds up with room to spare: no sample of the mix saturates at
    // full scale, and its peak stays under -1 dBFS (0.891 of full scale).
    ASSERT_GE(run.sound.size(), 44u);
    size_t atFullScale = 0;
    int peak = 0;
    for (size_t at = 44; at + 1 < run.sound.size(); at += 2) {
        const auto sample = int16_t(gameRunWavField(run.sound, at, 2));
        atFullScale += sample == 32767 || sample == -32768;
        peak = std::max(peak, std::abs(int(sample)));
    }
    EXPECT_EQ(atFullScale, 0u) << "samples of the mix saturate";
    EXPECT_LT(peak, int(32768 * std::pow(10.0, -1.0 / 20))) << "the mix peaks at " << peak;

    // The music plays on under the holes: from five seconds in (the opening's flourish is
    // over and the music has begun) to half a minute before the end (the closing scene
    // fades it), the mix is never silent for 50 ms, also while the screen stands still.
    const size_t frameBytes = 4, rate = 44100;
    const size_t samples = (run.sound.size() - 44) / frameBytes;
    size_t silentFrom = 5 * rate, longestSilence = 0, longestAt = 0;
    for (size_t frame = 5 * rate; frame + 30 * rate < samples; ++frame) {
        const size_t at = 44 + frame * frameBytes;
        const bool silent =
            gameRunWavField(run.sound, at, 2) == 0 && gameRunWavField(run.sound, at + 2, 2) == 0;
        if (!silent) {
            silentFrom = frame + 1;
        } else if (frame + 1 - silentFrom > longestSilence) {
            longestSilence = frame + 1 - silentFrom;
            longestAt = silentFrom;
        }
    }
    EXPECT_LT(longestSilence, rate / 20) << "the mix falls silent for " << longestSilence << " samples at "
                                         << double(longestAt) / rate << " s";

    std::ostringstream actual;
    actual << "end " << run.lastLine << "\n";
    actual << "sound " << gameRunDigest(run.sound) << "\n";
    for (size_t index = 0; index < run.frames.size(); ++index)
        actual << "frame " << run.frameNumbers[index] << " " << gameRunDigest(run.frames[index]) << "\n";
    std::ofstream(run.out / "actual.golden", std::ios::binary) << actual.str();
    const fs::path golden = fs::path(GAME_GOLDEN_DIR);
    EXPECT_EQ(gameRunFileText(golden / "WholeCourse.golden"), actual.str())
        << "the run's digests differ; it wrote them to " << (run.out / "actual.golden").string();
    EXPECT_EQ(gameRunLines(golden / "WholeCourse.trace"), trace)
        << "the run's trace differs; it is " << (run.out / "trace.txt").string();
}

// A region of a frame, in its pixels.
struct FrameRegion {
    int x, y, width, height;
};

// The words tesseract (a test-only oracle) reads in a region of a frame's PNG file,
// scaled up three times first, as a person looks closer at a phone's small screen; one
// line of text a line, blanks between words made single.
std::string wordsInFrame(const GameRunResult& run, int frameNumber, FrameRegion region,
                         const std::string& name) {
    const auto at = std::find(run.frameNumbers.begin(), run.frameNumbers.end(), frameNumber);
    if (at == run.frameNumbers.end()) return "(no frame " + std::to_string(frameNumber) + ")";
    char file[32];
    std::snprintf(file, sizeof file, "frame-%04d.png", frameNumber);
    cairo_surface_t* frame = cairo_image_surface_create_from_png((run.out / file).c_str());
    constexpr int kScale = 3;
    cairo_surface_t* region3 =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, region.width * kScale, region.height * kScale);
    cairo_t* draw = cairo_create(region3);
    cairo_scale(draw, kScale, kScale);
    cairo_set_source_surface(draw, frame, -region.x, -region.y);
    cairo_pattern_set_filter(cairo_get_source(draw), CAIRO_FILTER_BILINEAR);
    cairo_paint(draw);
    cairo_destroy(draw);
    const fs::path picture = run.out.parent_path() / ("read-" + name + ".png");
    cairo_surface_write_to_png(region3, picture.c_str());
    cairo_surface_destroy(region3);
    cairo_surface_destroy(frame);
    const std::string command =
        std::string(TESSERACT) + " '" + picture.string() + "' stdout --psm 6 2>/dev/null";
    std::string read;
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[256];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, out)) > 0;) read.append(buffer, got);
        pclose(out);
    }
    std::string words;
    for (char c : read) {
        if (c == ' ' && (words.empty() || words.back() == ' ' || words.back() == '\n')) continue;
        words += c;
    }
    return words;
}

// The instructions panel is read as a person reads it: its title and its play button in
// a frame of the first game where the panel stands armed.
TEST(GameRun, TheInstructionsReadAsTheGameWroteThem) {
    struct Case {
        const char* name;
        FrameRegion region;
        const char* words;
    };
    const Case cases[] = {
        {"instructions-title", {154, 10, 260, 40}, "HOW TO PLAY"},
        {"instructions-play", {225, 145, 130, 50}, "PLAY"},
    };
    const GameRunResult& run = firstGameRun();
    ASSERT_EQ(run.status, 0) << run.errors;
    for (const Case& c : cases) {
        const std::string read = wordsInFrame(run, 220, c.region, c.name);
        EXPECT_NE(read.find(c.words), std::string::npos) << c.name << " (frame 220) reads:\n" << read;
    }
}

// The score table the whole course ends on, its tally done, reads with the par points
// the end line prints and the strokes against par.
TEST(GameWholeCourse, TheScoreTableReadsAsTheGameWroteIt) {
    const GameRunResult& run = wholeCourseRun();
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_FALSE(run.frameNumbers.empty());
    const int frame = run.frameNumbers.back();
    const std::string read = wordsInFrame(run, frame, {20, 380, 840, 240}, "score-table");
    for (const char* words : {"PAR", "101000", "-47 under par", "POINTS"})
        EXPECT_NE(read.find(words), std::string::npos) << "frame " << frame << " reads:\n" << read;
    EXPECT_NE(run.lastLine.find("points 101000"), std::string::npos) << run.lastLine;
}

// The share of the navy of the game's panels in a frame, and their bounds: the box of the
// rows and columns where the navy is at least a tenth of the frame's width or height.
struct PanelSeen {
    double share = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
};

PanelSeen panelSeen(const rendertest::Picture& frame) {
    std::vector<int> columns(size_t(frame.width)), rows(size_t(frame.height));
    size_t navy = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const uint32_t pixel = frame.at(x, y);
            const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
            if (!ios::testing::isGamePanelNavy(r, g, b)) continue;
            ++navy;
            ++columns[size_t(x)];
            ++rows[size_t(y)];
        }
    PanelSeen seen;
    seen.share = double(navy) / double(frame.pixels.size());
    seen.left = frame.width;
    seen.top = frame.height;
    for (int x = 0; x < frame.width; ++x)
        if (columns[size_t(x)] * 10 >= frame.height) seen.left = std::min(seen.left, x), seen.right = x;
    for (int y = 0; y < frame.height; ++y)
        if (rows[size_t(y)] * 10 >= frame.width) seen.top = std::min(seen.top, y), seen.bottom = y;
    return seen;
}

// A headless run writes the frames at the phone's pixels, two to a point along each side:
// 1136 by 640. The stage is fitted to that screen as the game's scale mode says, so the
// instructions panel (armed, its play button tapped at 7.5 s) and the score table (the
// info button tapped at 14 s, once hole 1 plays) lie wholly inside their frames, with the
// board around them, and read as the game wrote them.
TEST(GameRun, AHeadlessRunWritesThePhonesPixelsWithItsPanelsInsideTheFrame) {
    // Beside the run's folder, which the run empties first.
    const fs::path touches = fs::path(GAME_RUNS_DIR) / "phone-pixels.touches";
    fs::create_directories(touches.parent_path());
    std::ofstream(touches) << "7.50 began 1 307 170\n7.55 ended 1 307 170\n"
                              "14.00 began 1 40 40\n14.05 ended 1 40 40\n";
    const GameRunResult run =
        runGame("phone-pixels", {"--frames", "300", "--every", "10", "--touches", touches.string()});
    ASSERT_EQ(run.status, 0) << run.errors;
    struct Case {
        const char* panel;
        int frame;
        FrameRegion region;  // where its words are
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"instructions", 220, {308, 20, 520, 80}, {"HOW TO PLAY"}},
        {"score table", 300, {20, 380, 800, 250}, {"PAR", "POINTS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        char file[32];
        std::snprintf(file, sizeof file, "frame-%04d.png", c.frame);
        const rendertest::Picture frame = rendertest::readPng((run.out / file).string());
        ASSERT_EQ(frame.width, 1136);
        ASSERT_EQ(frame.height, 640);
        const PanelSeen panel = panelSeen(frame);
        EXPECT_GT(panel.share, 0.4) << "the panel is not up";
        EXPECT_LT(panel.share, 0.9) << "nothing of the board shows around the panel";
        constexpr int kMargin = 4;
        EXPECT_GE(panel.left, kMargin);
        EXPECT_GE(panel.top, kMargin);
        EXPECT_LT(panel.right, frame.width - kMargin);
        EXPECT_LT(panel.bottom, frame.height - kMargin);
        const std::string read = wordsInFrame(run, c.frame, c.region, c.panel);
        for (const std::string& words : c.words)
            EXPECT_NE(read.find(words), std::string::npos) << "frame " << c.frame << " reads:\n" << read;
    }
}

}  // namespace
