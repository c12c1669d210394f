// The stroke finder: plays the whole course headless from the opening and writes the touch
// script that sinks every hole, then taps the closing scene's score button.
//
//     glimmerhop_strokes --write FILE [--keep-strokes] [--container DIR] [--cutaways FILE] [--out DIR]
//                        [--jobs N]
//     glimmerhop_strokes --replay TOUCHES --cutaways FILE [--out DIR]
//
// The run starts as the game's own does, on the same phone and stand-ins, from the
// opening's touches (`game/launch/Opening.touches`: the tap on the instructions' play
// button). Whenever the ball lies at rest and aimable, the finder forks the run once per
// candidate stroke, a pull-back from the middle of the screen in one of 24 directions and
// 7 lengths, lets each copy play its stroke on to the ball's next rest (or the cup), and
// keeps the first candidate, in grid order, that sinks the hole; when none does, the one
// that leaves the ball nearest its target: the cup, or the next element of the hole's
// route while the ball is on that element's floor. The parent then plays that stroke
// itself and goes on from where it rests. In the closing scene it tries taps over the
// screen until one presses its score button (the info button opens the same table, but
// the course is then not filed among the best games). With `--keep-strokes` it plays
// the strokes of the script already in FILE as they are and searches only that tap. Every touch it plays is
// written to FILE with its time, so the game's own run replays the same course: the run is on virtual time
// and every copy of it plays the same way. The script ends with a terminate step once the
// score table has had its time to tally, so that a run ends where the course does
// however many frames it presented.
//
// A run that starts from a first run's progress plays its closing scene sooner (the
// medals are won already) and moves on before the first run's tap comes: with
// `--keep-strokes --container DIR` (a container a first run of FILE saved into), the
// copies start from DIR's progress, the script's closing taps are kept, and the tap
// found for that run is added before them; scripts/find-strokes.sh does both and plays
// the script twice in one container to check it.
//
// When the course changes (the manifest `game/symbols/Symbols.json`), build this target and
// run `bash scripts/find-strokes.sh`, which writes `game/launch/WholeCourse.touches`.
//
// With `--cutaways FILE` the finder also writes where the ball went in the course it
// plays, for the cut-away views of the board (`game/symbols/Cutaways.json`): for each
// frame of the ball mask the game showed, each floor the ball was on, the box of its
// ground points there and the frames that showed it there, marked alone where the board
// was hidden; and each hole's floor clip and cup from the game's table. `--replay
// TOUCHES` plays a touch script as it is, without searching, writes only the cut-aways
// and sets the script's frame count to the frames its run presented (a frame is
// presented only when the screen changes, so the count follows the movie's art).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "MainCalls.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "display/swf/ScriptPlayer.h"
#include "game/launch/GameRun.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "host/uikit/UIWindow.h"
#include "ios/run/MainCommand.h"
#include "ios/run/TouchScript.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"

namespace {

namespace Game = abcblock::Main::Main::instance;
namespace Container = abcblock::Api::vantor_display_DisplayObjectContainer::instance;
namespace Display = abcblock::Api::vantor_display_DisplayObject::instance;

// Where a stroke's finger goes down: the first of these points from which a stroke is
// struck (a press on the ball itself raises the drag notice and takes the touch away).
constexpr double kPresses[][2] = {{284, 160}, {150, 160}, {420, 160}, {284, 70}, {284, 250}};
// Game time after its press within which a copy's stroke is struck, or never.
constexpr double kStrikeSeconds = 1.5;
double g_pressX = 284;
double g_pressY = 160;
constexpr int kDirections = 24;
// The tap on the instructions' play button, once the opening has shown them.
constexpr double kPlayTapSeconds = 7.5;
constexpr double kPlayTapX = 307;
constexpr double kPlayTapY = 170;
constexpr double kLengths[] = {6, 10, 16, 24, 34, 48, 70};
// Game time a copy plays its stroke for before it gives up on it.
constexpr double kStrokeSeconds = 40;
// Game time a copy waits for its tap to open the score table.
constexpr double kTapSeconds = 1;
// Wall-clock seconds a copy may take.
constexpr unsigned kCopySeconds = 60;
// Game time the run goes on for once the score table is open: its tally, the saved
// scores and the scores sent.
constexpr double kTallySeconds = 20;
// Strokes the finder plays on one hole before it gives up.
constexpr int kStrokesPerHole = 12;
// A ball on another floor than its target is this much farther away per floor.
constexpr double kFloorDistance = 300;
// A ball with a step of its route still to take is this much farther away per step.
constexpr double kStepDistance = 10000;

// The route of a hole: the elements the ball passes on its way to the cup, one per floor
// it leaves by an element rather than by rolling off an edge (the manifest lays them out).
struct RouteStep {
    int hole;
    int floor;
    const char* floorClip;
    const char* holder;  // "ramps", or "" for a direct child of the floor clip
    const char* name;
};
const RouteStep kRoutes[] = {
    {12, 2, "lev02", "ramps", "ramp02"},
    {16, 6, "lev06", "ramps", "portal01"},
    {16, 5, "lev05", "", "hole03"},
};

struct Ball {
    bool ok = false;
    int32_t hole = 0;
    int32_t md = -1;
    int32_t aim = 0;
    int32_t popup = 0;
    int32_t introstage = 0;
    // The closing scene's score button was pressed: the course's end is timed and the
    // table opens once the tally's medals are shown.
    bool scorePressed = false;
    double x = 0, y = 0, z = 0, floor = 0;
    double targetX = 0, targetY = 0;
    int targetFloor = 0;
    int stepsLeft = 0;  // of the hole's route, the target's step among them
    bool sunk = false;  // the hole being watched has its points
};

// Where the ball went while one frame of the ball mask was shown: per floor, the box of
// its ground points; alone when the board was hidden at one of them.
struct FloorBox {
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    int64_t seen = 0;  // the frames that showed the ball there
    bool alone = false;
};
struct Cutaways {
    std::map<int, std::map<int, FloorBox>> frames;
    std::map<int, std::pair<std::string, std::string>> holes;
};

struct Finder {
    std::string write;
    std::string cutawaysFile;
    std::string replay;
    // The touches of the script already at `write` are played as they are, and only a
    // closing tap is searched.
    bool keepStrokes = false;
    // A container holding a first run's progress, which every copy starts from.
    std::string container;
    Cutaways cutaways;
    int jobs = 4;
    std::vector<ios::TouchScriptEvent> played;
    std::unique_ptr<ios::TouchScriptPlayer> touches;
    double start = 0;
    // The hole whose stroke is being searched, and the strokes played on it.
    int32_t hole = 0;
    int strokes = 0;
    bool done = false;
    double lastEvent = 0;
    // The frames presented so far, and when the run the script replays ends: once the
    // score table has had its time to tally.
    int64_t presented = 0;
    double endAt = -1;
    // In a forked copy: the pipe to the parent, and what it watches.
    int childPipe = -1;
    int32_t childHole = 0;
    bool childStruck = false;
    bool childPressedScore = false;
    double childDeadline = 0;
    double childStrikeBy = 0;
    std::vector<std::shared_ptr<host::RunLoopTimer>> timers;
};
Finder g_finder;
// The touches of a replayed script.
std::vector<ios::TouchScriptEvent> g_replayed;

double numberOf(Quenvar::AvmCore* core, Quenvar::Atom atom) {
    return Quenvar::isNullOrUndefinedAtom(atom) ? 0 : core->toNumber(atom);
}

Quenvar::DisplayObject* childNamed(Quenvar::AvmCore* core, Quenvar::ScriptObject* holder,
                                   const std::string& name) {
    if (!holder) return nullptr;
    return static_cast<Quenvar::DisplayObject*>(Container::call_getChildByName(
        static_cast<Quenvar::ContainerObject*>(holder), core->internStringLatin1(name.c_str())));
}

Ball readBall(int32_t watched) {
    Ball ball;
    ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
    if (!runtime || !runtime->player || !runtime->core) return ball;
    Quenvar::AvmCore* core = runtime->core;
    coreplayer::enterPlayer(*runtime->player, [&] {
        Quenvar::MovieClipObject* self = game::gameRunMain(*runtime);
        if (!self) return;
        ball.ok = true;
        ball.hole = Game::get_private_hole(self);
        ball.md = Game::get_private_md(self);
        ball.aim = Game::get_private_aim(self);
        ball.popup = Game::get_private_popup(self);
        ball.introstage = Game::get_private_introstage(self);
        ball.scorePressed = Game::get_private_completestopwatch(self) > 0;
        ball.x = Game::get_private_xp(self);
        ball.y = Game::get_private_yp(self);
        ball.z = Game::get_private_zp(self);
        ball.floor = Game::get_private_cfloor(self);
        Quenvar::ScriptObject* points = Game::get_private_points(self);
        if (points && watched > 0) {
            const Quenvar::Atom bank = points->getUintProperty(0);
            if (Quenvar::isObjectAtom(bank))
                ball.sunk = numberOf(core, Quenvar::atomObject(bank)->getUintProperty(uint32_t(watched))) > 0;
        }
        Quenvar::ScriptObject* holes = Game::get_private_holes(self);
        if (!holes || ball.hole < 1 || ball.hole > 18) return;
        const Quenvar::Atom row = holes->getUintProperty(uint32_t(ball.hole));
        if (!Quenvar::isObjectAtom(row)) return;
        Quenvar::ScriptObject* entries = Quenvar::atomObject(row);
        std::string floorClip = Quenvar::utf8Copy(core->coerceToString(entries->getUintProperty(1)));
        std::string holder;
        std::string name = Quenvar::utf8Copy(core->coerceToString(entries->getUintProperty(2)));
        ball.targetFloor = std::atoi(floorClip.c_str() + 3);
        // The route's step on the ball's floor, and how many steps it has from there on.
        std::vector<const RouteStep*> route;
        for (const RouteStep& step : kRoutes)
            if (step.hole == ball.hole) route.push_back(&step);
        for (size_t at = 0; at < route.size(); ++at)
            if (route[at]->floor == int(ball.floor)) {
                floorClip = route[at]->floorClip;
                holder = route[at]->holder;
                name = route[at]->name;
                ball.targetFloor = route[at]->floor;
                ball.stepsLeft = int(route.size() - at);
            }
        // Off its route, on a floor of neither a step nor the cup: farther than at the start.
        if (!route.empty() && ball.stepsLeft == 0 && ball.targetFloor != int(ball.floor))
            ball.stepsLeft = int(route.size()) + 1;
        Quenvar::DisplayObject* clip = childNamed(core, Game::get_private_levs(self), floorClip);
        if (!holder.empty()) clip = childNamed(core, clip, holder);
        clip = childNamed(core, clip, name);
        if (clip) {
            ball.targetX = clip->get_x();
            ball.targetY = clip->get_y();
        }
    });
    return ball;
}

// Adds this frame's ball to the cut-aways: while the ball is in play on a floor of the
// course, its ground point to the box of its floor under the mask's frame.
void recordCutaway() {
    ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
    if (!runtime || !runtime->player || !runtime->core) return;
    Quenvar::AvmCore* core = runtime->core;
    coreplayer::enterPlayer(*runtime->player, [&] {
        Quenvar::MovieClipObject* self = game::gameRunMain(*runtime);
        if (!self) return;
        const int32_t hole = Game::get_private_hole(self);
        const int32_t md = Game::get_private_md(self);
        const int floor = int(Game::get_private_cfloor(self));
        if (hole < 1 || hole > 18 || (md != 0 && md != 1)) return;
        Quenvar::ScriptObject* holes = Game::get_private_holes(self);
        if (holes && !g_finder.cutaways.holes.count(hole)) {
            const Quenvar::Atom row = holes->getUintProperty(uint32_t(hole));
            if (Quenvar::isObjectAtom(row)) {
                Quenvar::ScriptObject* entries = Quenvar::atomObject(row);
                g_finder.cutaways.holes[hole] = {
                    Quenvar::utf8Copy(core->coerceToString(entries->getUintProperty(1))),
                    Quenvar::utf8Copy(core->coerceToString(entries->getUintProperty(2)))};
            }
        }
        if (floor < 1 || floor > 9) return;
        FloorBox& box = g_finder.cutaways.frames[Game::get_private_mfrm(self)][floor];
        const double x = Game::get_private_xp(self), y = Game::get_private_yp(self);
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
        ++box.seen;
        auto* board = static_cast<Quenvar::DisplayObject*>(Game::get_private_gamebg(self));
        if (!board || !Display::call_get_visible(board)) box.alone = true;
    });
}

void writeCutaways() {
    if (g_finder.cutawaysFile.empty()) return;
    std::ofstream out(g_finder.cutawaysFile, std::ios::binary | std::ios::trunc);
    out << "{\n \"comment\": \"Where the ball went in a run of the whole course, written by "
           "glimmerhop_strokes "
           "(scripts/find-strokes.sh) with the touch script: for each frame of the ball mask the game "
           "showed, "
           "each floor the ball was on, the box of its ground points there in course units and the frames "
           "that "
           "showed it there, marked alone where the board was hidden; and the floor clip and cup of each "
           "hole.\",\n \"frames\": {";
    const char* frameSeparator = "\n";
    for (const auto& [frame, floors] : g_finder.cutaways.frames) {
        out << frameSeparator << "  \"" << frame << "\": [";
        frameSeparator = ",\n";
        const char* floorSeparator = "";
        for (const auto& [floor, box] : floors) {
            char line[192];
            std::snprintf(line, sizeof line,
                          "%s{\"floor\": %d, \"box\": [%.1f, %.1f, %.1f, %.1f], \"seen\": %lld%s}",
                          floorSeparator, floor, box.x0, box.y0, box.x1, box.y1,
                          static_cast<long long>(box.seen), box.alone ? ", \"alone\": true" : "");
            out << line;
            floorSeparator = ", ";
        }
        out << "]";
    }
    out << "\n },\n \"holes\": {";
    const char* holeSeparator = "\n";
    for (const auto& [hole, cup] : g_finder.cutaways.holes) {
        out << holeSeparator << "  \"" << hole << "\": [\"" << cup.first << "\", \"" << cup.second << "\"]";
        holeSeparator = ",\n";
    }
    out << "\n }\n}\n";
    std::printf("strokes: wrote the cut-aways of %zu frames to %s\n", g_finder.cutaways.frames.size(),
                g_finder.cutawaysFile.c_str());
}

double distanceToTarget(const Ball& ball) {
    return kStepDistance * ball.stepsLeft + std::hypot(ball.x - ball.targetX, ball.y - ball.targetY) +
           kFloorDistance * std::fabs(std::floor(ball.floor) - ball.targetFloor);
}

double nowSeconds() {
    return host::RunLoop::now() - g_finder.start;
}

// Times on a grid of 10 ms, 5 ms past its lines so that no touch falls on a frame's tick,
// and read back as the script's reader reads them, so that the run the script replays
// fires each touch at the same instant.
double onGrid(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::ceil(seconds * 100 - 1e-6) / 100 + 0.005);
    double read = 0;
    std::istringstream(text) >> read;
    return read;
}

void schedule(const ios::TouchScriptEvent& event, bool record) {
    if (record) {
        g_finder.played.push_back(event);
        g_finder.lastEvent = event.time;
    }
    auto timer = std::make_shared<host::RunLoopTimer>(g_finder.start + event.time, 0, [event](auto&) {
        if (g_finder.touches) g_finder.touches->play(event);
    });
    host::RunLoop::mainRunLoop()->addTimer(timer, host::NSDefaultRunLoopMode);
    g_finder.timers.push_back(timer);
}

using Phase = ios::TouchScriptEvent::Phase;

// A pull-back of `length` window points toward `direction` (of kDirections), from now.
std::vector<ios::TouchScriptEvent> strokeTouches(int candidate) {
    const int direction = candidate % kDirections;
    const double length = kLengths[candidate / kDirections];
    const double angle = 2 * M_PI * direction / kDirections;
    const double dx = std::round(std::sin(angle) * length);
    const double dy = std::round(-std::cos(angle) * length);
    const double t = onGrid(nowSeconds() + 0.05);
    const double x = g_pressX, y = g_pressY;
    return {{t, Phase::Began, 1, x, y},
            {t + 0.10, Phase::Moved, 1, x + std::round(dx / 2), y + std::round(dy / 2)},
            {t + 0.20, Phase::Moved, 1, x + dx, y + dy},
            {t + 0.30, Phase::Moved, 1, x + dx, y + dy},
            {t + 0.40, Phase::Ended, 1, x + dx, y + dy}};
}

// A tap at one of a grid of points over the screen, from now.
std::vector<ios::TouchScriptEvent> tapTouches(int candidate) {
    const double x = 16 + 24 * (candidate % 23);
    const double y = 16 + 24 * (candidate / 23);
    const double t = nowSeconds() + 0.05;
    return {{onGrid(t), Phase::Began, 1, x, y}, {onGrid(t + 0.05), Phase::Ended, 1, x, y}};
}
constexpr int kTaps = 23 * 13;

struct Outcome {
    int candidate = -1;
    int sunk = 0;
    double distance = 1e18;
    double x = 0, y = 0, floor = 0;
};

// In a copy: watches the stroke to its end and reports it.
void watchInChild() {
    const Ball ball = readBall(g_finder.childHole);
    if (!ball.ok) return;
    bool over = false;
    Outcome outcome;
    if (g_finder.childHole == 19) {
        // Only the score button counts: the info button opens the same table, but the
        // course's end is then neither timed nor filed among the best games.
        g_finder.childPressedScore |= ball.scorePressed;
        over = g_finder.childPressedScore;
        outcome.sunk = over ? 1 : 0;
        over = over || nowSeconds() > g_finder.childDeadline;
    } else {
        if (ball.md == 1) g_finder.childStruck = true;
        if (ball.sunk || ball.hole != g_finder.childHole) {
            over = true;
            outcome.sunk = 1;
        } else if (g_finder.childStruck && ball.md == 0) {
            over = true;
        } else if (nowSeconds() > g_finder.childDeadline ||
                   (!g_finder.childStruck && nowSeconds() > g_finder.childStrikeBy)) {
            over = true;
        }
        outcome.distance = distanceToTarget(ball);
        outcome.x = ball.x;
        outcome.y = ball.y;
        outcome.floor = ball.floor;
        if (!g_finder.childStruck || std::isnan(outcome.distance)) outcome.distance = 1e18;
    }
    if (!over) return;
    const ssize_t wrote = ::write(g_finder.childPipe, &outcome, sizeof outcome);
    _exit(wrote == ssize_t(sizeof outcome) ? 0 : 1);
}

// Plays each candidate in a copy of the run, `jobs` at a time; the first that succeeds in
// candidate order, else the nearest.
template <typename Touches>
Outcome search(int candidates, int32_t hole, Touches touchesOf) {
    Outcome best;
    std::fflush(stdout);
    std::fflush(stderr);
    for (int first = 0; first < candidates; first += g_finder.jobs) {
        const int last = std::min(candidates, first + g_finder.jobs);
        std::vector<std::pair<pid_t, int>> running;
        for (int candidate = first; candidate < last; ++candidate) {
            int fds[2];
            if (pipe(fds) != 0) continue;
            const pid_t pid = fork();
            if (pid == 0) {
                ::close(fds[0]);
                // A copy that hangs is given up on: its pipe closes without an outcome.
                alarm(kCopySeconds);
                g_finder.childPipe = fds[1];
                g_finder.childHole = hole;
                g_finder.childStruck = false;
                g_finder.childPressedScore = false;
                g_finder.childStrikeBy = nowSeconds() + kStrikeSeconds;
                g_finder.childDeadline = nowSeconds() + (hole == 19 ? kTapSeconds : kStrokeSeconds);
                for (const ios::TouchScriptEvent& event : touchesOf(candidate)) schedule(event, false);
                return {};  // the copy goes on with the run
            }
            ::close(fds[1]);
            running.push_back({pid, fds[0]});
        }
        std::vector<Outcome> batch;
        for (int at = 0; at < int(running.size()); ++at) {
            Outcome outcome;
            if (::read(running[at].second, &outcome, sizeof outcome) == ssize_t(sizeof outcome)) {
                outcome.candidate = first + at;
                batch.push_back(outcome);
            }
            ::close(running[at].second);
            int status = 0;
            waitpid(running[at].first, &status, 0);
        }
        for (const Outcome& outcome : batch) {
            if (outcome.sunk) return outcome;
            if (outcome.distance < best.distance) best = outcome;
        }
    }
    return best;
}

// The most frames a run of the script presents: half as many again as the run that
// wrote it presented. A frame is presented only when the screen changes, so the count
// follows the movie's art, and a run that starts from another run's progress presents a
// few more; the script's terminate step ends the run in time.
int64_t frameBound() {
    return g_finder.presented + g_finder.presented / 2;
}

// The replayed script's "# frames N" line takes the bound of the frames its run presented.
void keepReplayedFrameCount() {
    std::ifstream in(g_finder.replay, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::string key = "# frames ";
    const size_t at = text.find("\n" + key);
    if (at == std::string::npos) return;
    const size_t start = at + 1 + key.size();
    const size_t end = text.find('\n', start);
    const std::string count = std::to_string(static_cast<long long>(frameBound()));
    if (text.compare(start, end - start, count) == 0) return;
    text.replace(start, end - start, count);
    std::ofstream(g_finder.replay, std::ios::binary | std::ios::trunc) << text;
    std::printf("strokes: %s now runs %s frames\n", g_finder.replay.c_str(), count.c_str());
}

void finish() {
    if (g_finder.done) return;
    g_finder.done = true;
    writeCutaways();
    if (!g_finder.replay.empty()) {
        keepReplayedFrameCount();
        host::RunLoop::mainRunLoop()->stop();
        return;
    }
    std::ofstream out(g_finder.write, std::ios::binary | std::ios::trunc);
    out << "# The whole course from the opening, written by glimmerhop_strokes (scripts/find-strokes.sh):\n"
           "# the tap on the instructions' play button, the strokes that sink holes 1 to 18, the\n"
           "# taps that press the closing scene's score button in a first run and in a run that\n"
           "# starts from a first run's progress, and the end once the score table has tallied.\n"
           "# Window points of the 568 by 320 phone.\n";
    const int64_t frames = frameBound();
    out << "# frames " << frames << "\n";
    std::stable_sort(g_finder.played.begin(), g_finder.played.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    static const char* const kPhase[] = {"began", "moved", "ended", "cancelled"};
    for (const ios::TouchScriptEvent& event : g_finder.played) {
        char line[96];
        std::snprintf(line, sizeof line, "%.3f %s %lld %.0f %.0f\n", event.time, kPhase[int(event.phase)],
                      static_cast<long long>(event.id), event.x, event.y);
        out << line;
    }
    // The run ends once the last tap's table has had its time to tally.
    const double end = onGrid(std::max(g_finder.endAt, g_finder.played.back().time + kTallySeconds));
    char line[48];
    std::snprintf(line, sizeof line, "%.3f terminate\n", end);
    out << line;
    std::printf("strokes: wrote %zu touches to %s; the run takes %lld frames\n", g_finder.played.size(),
                g_finder.write.c_str(), static_cast<long long>(frames));
    host::RunLoop::mainRunLoop()->stop();
}

bool g_pending = false;
double g_pendingUntil = 0;

// Ends a replayed run as the search ends it: once the score table is open and has had
// its time to tally.
void endAfterTheTally() {
    g_finder.endAt = nowSeconds() + kTallySeconds;
    auto timer =
        std::make_shared<host::RunLoopTimer>(g_finder.start + g_finder.endAt, 0, [](auto&) { finish(); });
    host::RunLoop::mainRunLoop()->addTimer(timer, host::NSDefaultRunLoopMode);
    g_finder.timers.push_back(timer);
}

void replayFrame() {
    if (!g_finder.touches) {
        std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow();
        if (!window) return;
        g_finder.touches = std::make_unique<ios::TouchScriptPlayer>(window);
    }
    const Ball ball = readBall(0);
    if (ball.ok && ball.hole == 19 && ball.popup == 1) endAfterTheTally();
}

void eachFrame() {
    // A copy has no game service thread: it leaves the service's queue alone.
    if (g_finder.childPipe >= 0) return watchInChild();
    game::GameRunServices::settleGameServices();
    ++g_finder.presented;
    if (g_finder.done) return;
    recordCutaway();
    if (g_finder.endAt >= 0) return;
    if (!g_finder.replay.empty()) return replayFrame();
    if (!g_finder.touches) {
        std::shared_ptr<host::UIWindow> window = host::UIWindow::keyWindow();
        if (!window) return;
        g_finder.touches = std::make_unique<ios::TouchScriptPlayer>(window);
    }
    if (g_pending && nowSeconds() < g_pendingUntil) return;
    g_pending = false;
    const Ball ball = readBall(g_finder.hole);
    if (!ball.ok) return;
    if (ball.hole == 19) {
        if (ball.popup == 1) {
            std::printf("strokes: the score table is open at %.2f s\n", nowSeconds());
            // A screen that stops changing presents no frames: a timer ends the run.
            endAfterTheTally();
            return;
        }
        // The closing scene's buttons come with its animation: a tap every few seconds.
        if (nowSeconds() < g_pendingUntil + 3) return;
        const Outcome tap = search(kTaps, 19, tapTouches);
        if (g_finder.childPipe >= 0) return;
        if (!tap.sunk) {
            g_pending = true;
            g_pendingUntil = nowSeconds() + 2;
            return;
        }
        for (const ios::TouchScriptEvent& event : tapTouches(tap.candidate)) schedule(event, true);
        g_pending = true;
        g_pendingUntil = g_finder.lastEvent + 0.2;
        return;
    }
    if (g_finder.keepStrokes) return;
    if (ball.hole < 1 || ball.hole > 18 || ball.md != 0 || ball.popup != 0) return;
    if (ball.hole != g_finder.hole) {
        g_finder.hole = ball.hole;
        g_finder.strokes = 0;
    }
    if (++g_finder.strokes > kStrokesPerHole) {
        std::fprintf(stderr, "strokes: hole %d is not sunk in %d strokes\n", ball.hole, kStrokesPerHole);
        g_finder.played.clear();
        g_finder.done = true;
        host::RunLoop::mainRunLoop()->stop();
        return;
    }
    Outcome stroke;
    for (const auto& press : kPresses) {
        g_pressX = press[0];
        g_pressY = press[1];
        stroke = search(kDirections * int(std::size(kLengths)), ball.hole, strokeTouches);
        if (g_finder.childPipe >= 0) return;
        if (stroke.candidate >= 0) break;
    }
    if (stroke.candidate < 0) {
        std::fprintf(stderr, "strokes: no stroke plays on hole %d\n", ball.hole);
        g_finder.played.clear();
        g_finder.done = true;
        host::RunLoop::mainRunLoop()->stop();
        return;
    }
    std::printf(
        "strokes: hole %d stroke %d from (%.0f, %.0f) floor %.0f: candidate %d %s "
        "(%.0f, %.0f) floor %.0f\n",
        ball.hole, g_finder.strokes, ball.x, ball.y, ball.floor, stroke.candidate,
        stroke.sunk ? "sinks it" : "rests at", stroke.x, stroke.y, stroke.floor);
    std::fflush(stdout);
    for (const ios::TouchScriptEvent& event : strokeTouches(stroke.candidate)) schedule(event, true);
    g_pending = true;
    g_pendingUntil = g_finder.lastEvent + 0.1;
}

// With --keep-strokes: the touches of the script at `write` up to the end of its last
// stroke (a touch that moves), and with --container the closing taps after it too, never
// its terminate step or device lines; none, with a message, when the script cannot be read or has no
// stroke.
std::vector<ios::TouchScriptEvent> keptTouches() {
    std::ifstream in(g_finder.write, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<ios::TouchScriptEvent> touches;
    try {
        touches = ios::parseTouchScript(text);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "strokes: %s: %s\n", g_finder.write.c_str(), error.what());
        return {};
    }
    size_t end = 0;
    for (size_t at = 0; at < touches.size(); ++at)
        if (touches[at].phase == Phase::Moved) end = at;
    while (end < touches.size() && touches[end].phase != Phase::Ended) ++end;
    if (end >= touches.size()) {
        std::fprintf(stderr, "strokes: %s has no stroke to keep\n", g_finder.write.c_str());
        return {};
    }
    // From a first run's progress the first run's taps stay: the script plays both runs.
    if (g_finder.container.empty()) touches.resize(end + 1);
    std::erase_if(touches, [](const ios::TouchScriptEvent& event) { return !event.isTouch(); });
    return touches;
}

int finderOption(int argc, char** argv, int index) {
    const std::string word = argv[index];
    if (word == "--keep-strokes") {
        g_finder.keepStrokes = true;
        return index;
    }
    if (index + 1 >= argc) return -1;
    if (word == "--write") {
        g_finder.write = argv[index + 1];
        return index + 1;
    }
    if (word == "--cutaways") {
        g_finder.cutawaysFile = argv[index + 1];
        return index + 1;
    }
    if (word == "--replay") {
        g_finder.replay = argv[index + 1];
        return index + 1;
    }
    if (word == "--container") {
        g_finder.container = argv[index + 1];
        return index + 1;
    }
    if (word == "--jobs") {
        g_finder.jobs = std::max(1, std::atoi(argv[index + 1]));
        return index + 1;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    // The copies of the run keep only the thread that forks them: the GL rasterizer draws
    // on the calling thread.
    setenv("LP_NUM_THREADS", "0", 1);
    game::GameRunServices services;
    // Every copy starts from the first launch's state: a fresh container beside the frames.
    std::string out = ios::MainCommandOptions().out;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--out") out = argv[i + 1];
    try {
        game::useGameContainer("", out);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "strokes: %s\n", error.what());
        return 1;
    }
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--container") {
            // The run's own container takes a copy: the copies' saves leave the given one as it was.
            std::error_code error;
            std::filesystem::copy(
                argv[i + 1], std::filesystem::path(out) / "container",
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                error);
            if (error) {
                std::fprintf(stderr, "strokes: cannot copy the container %s: %s\n", argv[i + 1],
                             error.message().c_str());
                return 1;
            }
        }
    std::vector<std::string> words(argv, argv + argc);
    // Enough frames for the course, none of them written.
    words.insert(words.begin() + 1, {"--frames", "200000", "--every", "1000000000"});
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    const int status = ios::mainCommandMain(
        int(pointers.size()), pointers.data(),
        [&](int index) { return finderOption(int(pointers.size()), pointers.data(), index); },
        " --write FILE [--keep-strokes] [--container DIR] [--cutaways FILE] [--jobs N] | --replay TOUCHES "
        "--cutaways FILE",
        [&](const std::string&) {
            ios::MainCommandApplication game;
            game.name = "game";
            game.bundle = GLIMMERHOP_GAME_BUNDLE;
            game.bundleMissing = "the game's bundle was not found; build the gamebundle target first";
            game.beforeLaunch = &game::prepareGameRun;
            game.screenWidth = game::kPhoneWidth;
            game.screenHeight = game::kPhoneHeight;
            game.screenScale = game::kPhoneScale;
            game.launched = [] {
                ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
                if (runtime && runtime->player && runtime->player->globals()) {
                    runtime->player->globals()->traceOutputFileEnable = 1;
                    game::GameRunServices::registerExtensions(*runtime->player->globals());
                }
                host::takeCapturedLog();
                g_finder.start = host::RunLoop::now();
                if (!g_finder.replay.empty()) {
                    std::ifstream in(g_finder.replay, std::ios::binary);
                    const std::string text{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
                    try {
                        g_replayed = ios::parseTouchScript(text);
                    } catch (const std::runtime_error& error) {
                        std::fprintf(stderr, "strokes: %s: %s\n", g_finder.replay.c_str(), error.what());
                        host::RunLoop::mainRunLoop()->stop();
                        return;
                    }
                    for (const ios::TouchScriptEvent& event : g_replayed) schedule(event, false);
                    return;
                }
                if (g_finder.keepStrokes) {
                    const std::vector<ios::TouchScriptEvent> kept = keptTouches();
                    if (kept.empty()) {
                        host::RunLoop::mainRunLoop()->stop();
                        return;
                    }
                    for (const ios::TouchScriptEvent& event : kept) schedule(event, true);
                    return;
                }
                // The opening's instructions arm their play button by then.
                schedule({kPlayTapSeconds, Phase::Began, 1, kPlayTapX, kPlayTapY}, true);
                schedule({kPlayTapSeconds + 0.05, Phase::Ended, 1, kPlayTapX, kPlayTapY}, true);
            };
            game.eachFrame = &eachFrame;
            return game;
        });
    // The touches and timers hold the application's window and run loop entries: they
    // go now, not among the process's static objects at its exit.
    g_finder.timers.clear();
    g_finder.touches.reset();
    if (!g_finder.replay.empty()) return g_finder.done ? 0 : (status == 0 ? 1 : status);
    if (g_finder.write.empty()) return 2;
    return g_finder.done && !g_finder.played.empty() ? 0 : (status == 0 ? 1 : status);
}
