// The ball rolls on what the board draws. The whole course plays in this process from its
// touch script, and in every presented frame while the ball moves on the first stroke of
// holes 1, 5 and 12 (a walled lane on floor 4, the top floor, and a climb over a ramp from
// floor 2 to floor 3), the pixel under the ball's centre is the ball's white and the
// pixels around its shadow show the ground of the ball's floor, in the colour the
// manifest gives that floor: never the background, never the ground of another floor
// drawn over it. The run stops once hole 12's stroke is over.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "MainCalls.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "display/list/RasterTarget.h"
#include "display/swf/ScriptPlayer.h"
#include "game/launch/GameRun.h"
#include "host/foundation/NSLog.h"
#include "host/foundation/RunLoop.h"
#include "ios/run/MainCommand.h"
#include "ios/shell/player/CTPlayer.h"
#include "ios/shell/runtime/HeskRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/AvmCore.h"

namespace {

namespace fs = std::filesystem;
namespace Game = abcblock::Main::Main::instance;
namespace Container = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb rgbOf(const std::string& colour) {
    const unsigned long value = std::strtoul(colour.c_str() + 1, nullptr, 16);
    return {int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF)};
}

Rgb rgbOf(uint32_t pixel) {
    return {int(pixel >> 24 & 0xFF), int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF)};
}

int distance(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The colours the board is drawn with: the movie's background and each floor's ground.
struct Colours {
    Rgb background;
    std::vector<Rgb> ground;  // floor 1 first
};

Colours readColours() {
    std::ifstream in(GAME_SYMBOLS_MANIFEST);
    const nlohmann::json manifest = nlohmann::json::parse(in);
    Colours colours;
    colours.background = rgbOf(manifest["movie"]["background"].get<std::string>());
    for (const auto& ground : manifest["board"]["ground"])
        colours.ground.push_back(rgbOf(ground.get<std::string>()));
    return colours;
}

// One frame's ball as the screen shows it: where its centre and its shadow fall in
// pixels, and how far the shadow reaches.
struct BallInView {
    bool moving = false;
    int32_t hole = 0;
    int32_t stroke = 0;
    int floor = 0;
    int32_t view = 0;                 // the ball mask's frame the game asks for
    double courseX = 0, courseY = 0;  // the ball in course units
    double x = 0, y = 0;              // the ball's centre
    double shadowX = 0, shadowY = 0;  // the shadow's centre
    double reach = 0;                 // pixels from the shadow's centre to past its edge
};

// A display object's local point in the presented frame's pixels.
bool pixelOf(coreplayer::CorePlayer& player, Quenvar::DisplayObject* object, double localX, double localY,
             double& x, double& y) {
    if (!object || !object->sobject()) return false;
    Zunder::SPOINT at{int32_t(std::lround(localX * 20)), int32_t(std::lround(localY * 20))};
    player.localToGlobal(object->sobject(), at, 0);
    // The stage matrix maps onto the device's pixels times the antialiasing scale.
    Zunder::SPOINT device;
    player.displayList.stageMatrix.transformPoint(at, device);
    const coreplayer::RasterTarget* target = player.displayList.stageSurface;
    const double scale = target && target->antialiasScale > 0 ? target->antialiasScale : 1;
    x = device.x / scale;
    y = device.y / scale;
    return true;
}

BallInView readBall() {
    BallInView ball;
    ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
    if (!runtime || !runtime->player || !runtime->core) return ball;
    coreplayer::enterPlayer(*runtime->player, [&] {
        Quenvar::MovieClipObject* self = game::gameRunMain(*runtime);
        if (!self) return;
        ball.hole = Game::get_private_hole(self);
        ball.stroke = Game::get_private_stroke(self);
        ball.moving = Game::get_private_md(self) == 1;
        ball.floor = int(Game::get_private_cfloor(self));
        ball.view = Game::get_private_mfrm(self);
        ball.courseX = Game::get_private_xp(self);
        ball.courseY = Game::get_private_yp(self);
        auto* masked = static_cast<Quenvar::ContainerObject*>(Game::get_private_masked(self));
        auto child = [&](const char* name) {
            return static_cast<Quenvar::DisplayObject*>(
                Container::call_getChildByName(masked, runtime->core->internStringLatin1(name)));
        };
        double edgeX = 0, edgeY = 0;
        if (!pixelOf(*runtime->player, child("ball02"), 0, 0, ball.x, ball.y) ||
            !pixelOf(*runtime->player, child("shadow01"), 0, 0, ball.shadowX, ball.shadowY) ||
            !pixelOf(*runtime->player, child("shadow01"), 9, 0, edgeX, edgeY))
            ball.moving = false;
        ball.reach = std::hypot(edgeX - ball.shadowX, edgeY - ball.shadowY);
    });
    return ball;
}

struct Checked {
    int frames = 0;
    std::vector<std::string> faults;
};

// The ball at its centre, and its floor's ground around its shadow.
void checkFrame(const host::PresentedFrame& frame, const BallInView& ball, const Colours& colours,
                Checked& checked) {
    const int margin = int(std::ceil(ball.reach)) + 2;
    if (ball.x < 2 || ball.y < 2 || ball.x > frame.width - 3 || ball.y > frame.height - 3) return;
    if (ball.shadowX < margin || ball.shadowY < margin || ball.shadowX > frame.width - 1 - margin ||
        ball.shadowY > frame.height - 1 - margin)
        return;
    ++checked.frames;
    const std::string where = "hole " + std::to_string(ball.hole) + " floor " + std::to_string(ball.floor) +
                              " at (" + std::to_string(int(ball.courseX)) + ", " +
                              std::to_string(int(ball.courseY)) + ") in view " + std::to_string(ball.view) +
                              ", on the screen at (" + std::to_string(int(ball.x)) + ", " +
                              std::to_string(int(ball.y)) + ")";
    const Rgb centre = rgbOf(frame.pixel(int(ball.x), int(ball.y)));
    if (std::min({centre.r, centre.g, centre.b}) < 215)
        checked.faults.push_back(where + ": the ball is not white");
    // Right around the shadow no other floor and no background shows; the ball's own
    // ground shows there, or a little farther out where the ball rides an element of its
    // floor (a ramp, a mound).
    const Rgb ground = colours.ground[size_t(ball.floor - 1)];
    int onGround = 0;
    for (const double ring : {1.0, 3.0}) {
        for (int k = 0; k < 12; ++k) {
            const double angle = 2 * M_PI * k / 12;
            const int x = int(std::lround(ball.shadowX + std::cos(angle) * ball.reach * ring));
            const int y = int(std::lround(ball.shadowY + std::sin(angle) * ball.reach * ring * 0.5));
            if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
            const Rgb around = rgbOf(frame.pixel(x, y));
            if (distance(around, ground) <= 6) ++onGround;
            if (ring > 1) continue;
            if (distance(around, colours.background) <= 6)
                checked.faults.push_back(where + ": the background shows beside the shadow");
            for (size_t other = 0; other < colours.ground.size(); ++other)
                if (int(other) != ball.floor - 1 && distance(around, colours.ground[other]) <= 2 &&
                    distance(around, ground) > 6)
                    checked.faults.push_back(where + ": floor " + std::to_string(other + 1) +
                                             "'s ground beside the shadow");
        }
    }
    if (onGround == 0) checked.faults.push_back(where + ": none of its floor's ground beside the shadow");
}

TEST(BallOnTheCourse, TheBallRollsOnTheGroundOfItsFloorInTheFirstStrokesOfHolesOneFiveAndTwelve) {
    const Colours colours = readColours();
    ASSERT_EQ(colours.ground.size(), 9u);
    const std::set<int32_t> watched = {1, 5, 12};
    std::map<int32_t, Checked> checked;
    bool over = false;
    int lastFloor = 0;
    int32_t currentHole = 1;

    const fs::path out = fs::path(GAME_TEST_RUNS_DIR) / "ball-on-the-course";
    game::GameRunServices services;
    ASSERT_NO_THROW(game::useGameContainer("", out.string()));
    std::vector<std::string> words = {
        "game_tests", "--out",  out.string(), "--touches", GAME_WHOLE_COURSE_TOUCHES_PATH,
        "--frames",   "200000", "--every",    "1000000000"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    ios::mainCommandMain(
        int(argv.size()), argv.data(), [](int) { return -1; }, "",
        [&](const std::string&) {
            ios::MainCommandApplication application;
            application.name = "game";
            application.bundle = GAME_BUNDLE_PATH;
            application.beforeLaunch = &game::prepareGameRun;
            application.screenWidth = 568;
            application.screenHeight = 320;
            application.launched = [] {
                ios::HeskRuntime* runtime = ios::HeskRuntime::existingInstance();
                if (runtime && runtime->player && runtime->player->globals())
                    game::GameRunServices::registerExtensions(*runtime->player->globals());
                host::takeCapturedLog();
            };
            application.eachFrame = &game::GameRunServices::settleGameServices;
            // Only the watched holes' frames are drawn into pixels; the others are drawn
            // on the stage's canvas alone, which the next frame builds on.
            application.wantsFrame = [&] { return !over && watched.count(currentHole) > 0; };
            application.presented = [&](const host::PresentedFrame& frame) {
                if (over) return;
                const BallInView ball = readBall();
                currentHole = ball.hole;
                if (ball.hole > 12 || (ball.hole == 12 && ball.stroke > 1)) {
                    over = true;
                    host::RunLoop::mainRunLoop()->stop();
                    return;
                }
                // The frame in which the ball reaches another floor still shows the floor
                // it leaves: the ball's view follows a pass later.
                const bool sameFloor = ball.floor == lastFloor;
                lastFloor = ball.floor;
                if (frame.drawn() && ball.moving && sameFloor && ball.stroke == 1 &&
                    watched.count(ball.hole) && ball.floor >= 1 && ball.floor <= 9)
                    checkFrame(frame, ball, colours, checked[ball.hole]);
            };
            return application;
        });
    EXPECT_TRUE(over) << "the run ended before hole 12's first stroke was over";
    for (int32_t hole : watched) {
        const Checked& hole_checked = checked[hole];
        EXPECT_GT(hole_checked.frames, 10) << "hole " << hole << ": too few frames show the moving ball";
        EXPECT_TRUE(hole_checked.faults.empty())
            << hole_checked.faults.size() << " faults, the first: " << hole_checked.faults.front()
            << " the last: " << hole_checked.faults.back();
    }
}

}  // namespace
