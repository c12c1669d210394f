// The course layout of the game: the element rows a sub-step calls on each floor, checked
// against a second copy of the layout written out by hand, so that a mistyped argument
// in either shows; every clip those rows reach on the game's hit map, with the frames of
// the pieces that change state; and the first hole's ground, cup and walls.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "game/main/CourseElements.h"
#include "tests/player/GameSymbolsMovie.h"

namespace {

using namespace gamesymbolstest;
namespace course = game::course;

// The hole constants by number.
const char* const kCourseHoleNames[] = {"",         "e_crater", "e_field",    "e_field2",   "e_snow",
                                        "e_ice1",   "e_ice2",   "e_torpedo1", "e_torpedo2", "e_lake1",
                                        "e_lake2",  "e_escher", "e_aztec",    "e_fossile",  "e_hills1",
                                        "e_hills2", "e_city1",  "e_city2",    "e_end"};

// The floor clip and cup of each hole's row in the hole table.
const char* const kCourseCups[][2] = {
    {"", ""},
    {"lev04", "hole01"},
    {"lev06", "hole01"},
    {"lev06", "hole04"},
    {"lev02", "hole03"},
    {"lev09", "hole05"},
    {"lev09", "hole01"},
    {"lev09", "hole02"},
    {"lev07", "hole01"},
    {"lev08", "hole07"},
    {"lev08", "hole01"},
    {"lev09", "hole03"},
    {"lev03", "hole02"},
    {"lev01", "hole01"},
    {"lev08", "hole08"},
    {"lev04", "hole02"},
    {"lev07", "hole02"},
    {"lev02", "hole02"},
    {"lev07", "hole06"},
};

const char* courseOperationName(course::Operation operation) {
    switch (operation) {
        case course::Operation::HoleCheckFlag:
            return "holecheckflag";
        case course::Operation::HoleCheck:
            return "holecheck";
        case course::Operation::Vortex:
            return "vortex";
        case course::Operation::Ramp:
            return "ramp";
        case course::Operation::Conveyor:
            return "conveyor";
        case course::Operation::Damp:
            return "damp";
        case course::Operation::Magnet:
            return "magnet";
        case course::Operation::Lift:
            return "lift";
        case course::Operation::Helix:
            return "helix";
        case course::Operation::Block:
            return "block";
        case course::Operation::Platform:
            return "platform";
        case course::Operation::Portal:
            return "portal";
        case course::Operation::Stone:
            return "stone";
        case course::Operation::Airduct:
            return "airduct";
    }
    return "?";
}

std::string courseNumber(double value) {
    char written[32];
    std::snprintf(written, sizeof written, "%.12g", value);
    return written;
}

std::string courseArgument(const course::Argument& argument) {
    using Kind = course::Argument::Kind;
    switch (argument.kind) {
        case Kind::Number:
            return courseNumber(argument.number);
        case Kind::Text:
            return std::string("\"") + argument.text + "\"";
        case Kind::Hole:
            // The constant's name and its value name the same hole.
            return kCourseHoleNames[int(argument.number)] == std::string(argument.text) ? argument.text
                                                                                        : "(mismatch)";
        case Kind::Flag:
            return argument.number != 0 ? "true" : "false";
        case Kind::Slot:
            return argument.text;
        case Kind::NegatedSlot:
            return std::string("-") + argument.text;
        case Kind::NegatedAbsSlot:
            return std::string("-abs(") + argument.text + ")";
        case Kind::SlotPlus:
            return std::string(argument.text) + " + " + courseNumber(argument.number);
    }
    return "?";
}

// A row as the layout writes it: floor.order | condition | operation | arguments.
std::string courseRow(const course::Element& element) {
    std::ostringstream row;
    row << int(element.floor) << "." << int(element.order) << " | ";
    switch (element.condition) {
        case course::Condition::Always:
            row << "\u2014";
            break;
        case course::Condition::WhileHole:
            row << "hole = " << kCourseHoleNames[element.conditionHole];
            break;
        case course::Condition::WhileBlockState:
            row << "blockstate is true";
            break;
    }
    row << " | " << courseOperationName(element.operation) << " | ";
    for (uint8_t i = 0; i < element.argumentCount; ++i)
        row << (i ? ", " : "") << courseArgument(element.arguments[i]);
    return row.str();
}

// The layout, floor by floor from the top, as the course's design has it.
const char kCourseLayout[] = R"(9.1 | — | holecheckflag | e_escher
9.2 | — | holecheckflag | e_torpedo1
9.3 | — | holecheck | "lev09", "hole04", 7, 745, 681, 650, xv, 0, 0, 1900, -1
9.4 | hole = e_ice1 | holecheckflag | e_ice1
9.5 | hole = e_ice1 | magnet | "lev09", "mag02", -0.03, 0.03
9.6 | hole = e_ice2 | holecheckflag | e_ice2
9.7 | hole = e_ice2 | magnet | "lev09", "mag01", -0.03, 0.03
9.8 | — | vortex | "lev09", "vort04", 40, -1, 0.2, false
9.9 | — | vortex | "lev09", "vort03", 15, 2, 0.5, false
9.10 | — | vortex | "lev09", "vort02", 30, 2, 0.5, false
9.11 | — | vortex | "lev09", "vort05", -20, 0, 0, false
9.12 | — | vortex | "lev09", "vort06", -5, 0, 0.4, false
9.13 | — | ramp | "lev09", "ramp05", 20, 1, "y", 1
9.14 | — | ramp | "lev09", "ramp06", 20, -1, "y", 1
9.15 | — | ramp | "lev09", "ramp07", 20, 1, "y", 1
9.16 | — | ramp | "lev09", "ramp08", 20, -1, "y", 1
9.17 | — | ramp | "lev09", "ramp09", 20, 1, "y", 1
9.18 | — | ramp | "lev09", "ramp10", 20, -1, "y", 1
9.19 | — | ramp | "lev09", "ramp11", 20, 1, "y", 1
9.20 | — | ramp | "lev09", "ramp12", 20, -1, "y", 1
9.21 | — | ramp | "lev09", "ramp13", 40, -1, "y", -1
9.22 | — | ramp | "lev09", "ramp14", 40, 1, "y", -1
9.23 | — | damp | "lev09", "damp01", 0.04
9.24 | — | damp | "lev09", "damp02", 0.04
9.25 | — | damp | "lev09", "damp03", 0.04
9.26 | — | block | "lev09", "block01", -abs(xv), 0
8.1 | hole = e_lake1 | holecheckflag | e_lake1
8.2 | hole = e_lake1 | holecheck | "lev08", "hole06", 8, oxp, oyp, ozp, oxv, oyv, ozv, 500, -2
8.3 | hole = e_lake1 | holecheck | "lev08", "hole09", 8, 762, 740, 701, 3, -5, 10, 500, -2
8.4 | hole = e_lake2 | holecheckflag | e_lake2
8.5 | hole = e_lake2 | holecheck | "lev08", "hole02", 8, oxp, oyp, ozp, oxv, oyv, ozv, 500, -2
8.6 | hole = e_lake2 | holecheck | "lev08", "hole03", 8, 762, 740, 880, 0, -6, 19.5, 500, -2
8.7 | hole = e_lake2 | holecheck | "lev08", "hole04", 7, 762, 740, 701, 3.8, -1.9, 10, 500, -2
8.8 | — | holecheck | "lev08", "hole05", 9, 194, 453, 800, -yv, 0, 0, 500, -1
8.9 | — | holecheckflag | e_hills1
8.10 | — | conveyor | "lev08", "conv01", 1, 2, "y", 0
8.11 | — | conveyor | "lev08", "conv02", 1, -1, "y", 0
8.12 | — | conveyor | "lev08", "conv03", 1, -2, "x", 0
8.13 | — | conveyor | "lev08", "conv04", 1, 2, "y", 0
8.14 | — | conveyor | "lev08", "conv05", 1, -1, "x", 0
8.15 | — | conveyor | "lev08", "conv06", 1, 1, "y", 0
8.16 | — | helix | "lev08", "helix01", 100, 1, 90
8.17 | blockstate is true | block | "lev08", "block01", 0, -10.5
8.18 | — | lift | "08", "01", 2
8.19 | — | lift | "08", "02", 2
8.20 | — | magnet | "lev08", "mag01", -0.02, 0.03
8.21 | — | damp | "lev08", "damp01", 0.04
7.1 | — | holecheckflag | e_torpedo2
7.2 | — | holecheckflag | e_city1
7.3 | — | holecheckflag | e_end
7.4 | — | vortex | "lev07", "vort01", -10, 0, 0.3, false
7.5 | — | magnet | "lev07", "mag01", -0.06, 0.05
7.6 | — | lift | "07", "01", 2
7.7 | — | lift | "07", "02", 2
7.8 | — | ramp | "lev07", "ramp01", 40, 1, "x", 0
7.9 | — | ramp | "lev07", "ramp02", 40, -1, "x", 0
7.10 | — | ramp | "lev07", "ramp03", 40, 1, "x", 0
7.11 | — | damp | "lev07", "damp01", 0.04
7.12 | — | damp | "lev07", "damp02", 0.04
7.13 | — | ramp | "lev07", "ramp07", 40, -1, "x", -1
7.14 | — | ramp | "lev07", "ramp08", 40, 1, "x", -1
6.1 | — | portal | "lev06", "portal01", 445, 30, 405, 5, 0, 0
6.2 | — | holecheckflag | e_field
6.3 | — | holecheckflag | e_field2
6.4 | — | vortex | "lev06", "vort01", -15, -1, 0.66, false
6.5 | — | vortex | "lev06", "vort02", -30, -1, 0.5, false
6.6 | — | magnet | "lev06", "mag01", -0.02, 0.02
6.7 | — | lift | "06", "01", 3.5
5.1 | — | holecheck | "lev05", "hole03", 7, xp + 166, yp + 212.3, 740, xv, yv, zv, 0, -1
5.2 | — | vortex | "lev05", "vort01", -50, 1, 0.75, true
5.3 | — | damp | "lev05", "damp01", 0.04
5.4 | — | portal | "lev05", "portals", 445, 30, 405, 5, 0, 0
5.5 | — | stone | "lev05", "stone01", 1
5.6 | — | stone | "lev05", "stone02", 2
5.7 | — | stone | "lev05", "stone03", 3
5.8 | — | stone | "lev05", "stone04", 4
5.9 | — | stone | "lev05", "stone05", 5
4.1 | — | holecheckflag | e_crater
4.2 | — | holecheckflag | e_hills2
4.3 | — | holecheck | "lev04", "hole03", pcfloor, pxp, pyp, pzp, 0, 0, 0, 500, -1
4.4 | — | vortex | "lev04", "vort01", -10, 1, 0.3, false
4.5 | — | vortex | "lev04", "vort02", -10, 1, 0.3, false
4.6 | — | vortex | "lev04", "vort03", -15, 1, 0.3, false
4.7 | — | vortex | "lev04", "vort04", -10, 0, 0, false
4.8 | — | ramp | "lev04", "ramp01", 100, -1, "x", 2
4.9 | — | vortex | "lev04", "vort06", -30, 1, 0.85, true
4.10 | — | vortex | "lev04", "vort05", 40, 1, 0.85, false
4.11 | — | vortex | "lev04", "vort07", -15, 1, 0, false
4.12 | — | conveyor | "lev04", "conv01", 1, -1, "x", 0
4.13 | — | damp | "lev04", "damp01", 0.04
3.1 | — | holecheckflag | e_aztec
3.2 | — | ramp | "lev03", "ramp01", 100, -1, "x", 2
3.3 | — | conveyor | "lev03", "conv01", 1, -1, "x", 0
2.1 | — | holecheckflag | e_city2
2.2 | — | holecheckflag | e_snow
2.3 | — | holecheck | "lev02", "hole01", 2, 340, 664, 100, 6.8, 0, 0, 500, -1
2.4 | — | ramp | "lev02", "ramp11", 20, -1, "x", -1
2.5 | — | ramp | "lev02", "ramp10", 10, -1, "x", 1
2.6 | — | ramp | "lev02", "ramp09", 10, 1, "x", 1
2.7 | — | platform | "lev02", "plat01", 50
2.8 | — | ramp | "lev02", "ramp08", 50, 1, "y", 0
2.9 | — | ramp | "lev02", "ramp07", 50, 1, "x", 0
2.10 | — | ramp | "lev02", "ramp06", 50, -1, "y", 0
2.11 | — | ramp | "lev02", "ramp05", 50, -1, "x", 0
2.12 | — | ramp | "lev02", "ramp04", 100, -1, "x", 0
2.13 | — | ramp | "lev02", "ramp03", 100, -1, "x", 0
2.14 | — | ramp | "lev02", "ramp02", 100, -1, "x", 2
2.15 | — | conveyor | "lev02", "conv01", 1, -1, "x", 0
2.16 | — | conveyor | "lev02", "conv02", 1, -3, "x", 1
2.17 | — | conveyor | "lev02", "conv03", 1, -3, "y", 1
2.18 | — | conveyor | "lev02", "conv04", 1, -3, "y", 1
2.19 | — | conveyor | "lev02", "conv05", 1, -3, "x", 1
2.20 | — | damp | "lev02", "damp04", 0.04
2.21 | — | damp | "lev02", "damp03", 0.04
2.22 | — | damp | "lev02", "damp02", 0.04
2.23 | — | damp | "lev02", "damp01", 0.04
2.24 | — | lift | "02", "02", 2
2.25 | — | lift | "02", "01", 2
2.26 | — | magnet | "lev02", "mag02", -0.03, 0.05
2.27 | — | magnet | "lev02", "mag01", -0.03, 0.05
2.28 | — | airduct | "lev02", "airduct01", 0, -0.01
1.1 | — | holecheckflag | e_fossile
1.2 | — | vortex | "lev01", "vort06", -20, -1, 0, false
1.3 | — | vortex | "lev01", "vort05", -20, -1, 0, false
1.4 | — | vortex | "lev01", "vort04", -20, -1, 0, false
1.5 | — | vortex | "lev01", "vort03", -20, -1, 0, false
1.6 | — | vortex | "lev01", "vort02", -20, -1, 0, false
1.7 | — | vortex | "lev01", "vort01", -20, -1, 0, false
1.8 | — | damp | "lev01", "damp01", 0.04
)";

TEST(GameCourseElements, TheTableIsTheCourseLayoutRowForRow) {
    std::vector<std::string> expected;
    std::istringstream lines(kCourseLayout);
    for (std::string line; std::getline(lines, line);) expected.push_back(line);
    ASSERT_EQ(std::size(course::kElements), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(courseRow(course::kElements[i]), expected[i]) << i;
}

// The calls per floor: from 3 on floor 3 to 28 on floor 2, and no row takes more
// arguments than holecheck's eleven.
TEST(GameCourseElements, EachFloorHasItsNumberOfCalls) {
    const int calls[10] = {0, 8, 28, 3, 13, 9, 7, 14, 21, 26};
    int counted[10] = {};
    for (const course::Element& element : course::kElements) {
        ASSERT_GE(element.floor, 1);
        ASSERT_LE(element.floor, 9);
        ++counted[element.floor];
        EXPECT_LE(element.argumentCount, course::kMostArguments);
    }
    for (int floor = 1; floor <= 9; ++floor) EXPECT_EQ(counted[floor], calls[floor]) << "floor " << floor;
}

namespace DisplayCalls = abcblock::Api::vantor_display_DisplayObject::instance;
namespace ClipCalls = abcblock::Api::vantor_display_MovieClip::instance;
namespace ContainerCalls = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

// The game's hit map placed as the main class places it: four stage units per course
// unit, at the offsets of the start-up, hidden.
struct CourseHitMap : SymbolsMovieCode {
    static constexpr double kScale = 4, kXoff = -1580, kYoff = -1300;

    CourseHitMap() : SymbolsMovieCode("iPhone3,1") {
        // The shared data first, whose tables the gem markers fill on their first frame.
        Quenvar::ClassClosure* shared =
            Quenvar::atomObject(toplevel->getDefinitionByName(core->newStringUTF8FromCString("myData")))
                ->asClassClosure();
        Quenvar::Atom receiver[] = {shared->toAtom()};
        shared->construct(0, receiver);
        player.traces.clear();  // the device is no known tablet
        coreplayer::SObject* placed = placeSymbol(player, movie, "Levs", 100);
        levs = placed ? static_cast<Quenvar::DisplayObject*>(placed->getScriptObject()) : nullptr;
        if (!levs) return;
        DisplayCalls::call_set_scaleX(levs, kScale);
        DisplayCalls::call_set_scaleY(levs, kScale);
        DisplayCalls::call_set_x(levs, kXoff);
        DisplayCalls::call_set_y(levs, kYoff);
        DisplayCalls::call_set_visible(levs, false);
    }
    // The clip a path of instance names reaches from the hit map; null when one is missing
    // or is no movie clip.
    Quenvar::MovieClipObject* clip(const std::vector<std::string>& path) {
        Quenvar::ScriptObject* at = levs;
        for (const std::string& name : path) {
            auto* container = dynamic_cast<Quenvar::ContainerObject*>(at);
            if (!container) return nullptr;
            at = ContainerCalls::call_getChildByName(container, core->newStringUTF8FromCString(name.c_str()));
        }
        return dynamic_cast<Quenvar::MovieClipObject*>(at);
    }
    // Whether a clip's shape holds the course point (x, y), tested at its stage point.
    bool holds(Quenvar::MovieClipObject* zone, double x, double y) {
        return DisplayCalls::call_hitTestPoint(zone, x * kScale + kXoff, y * kScale + kYoff, true);
    }

    Quenvar::DisplayObject* levs = nullptr;
};

// The clips a row reaches: the cup of its hole's row, a hole clip of the floor clip,
// a lift's zone and wall in the temps of the floor and of its border, or an element of
// the floor clip's ramps.
std::vector<std::vector<std::string>> courseClipsOf(const course::Element& element) {
    const course::Argument* a = element.arguments;
    switch (element.operation) {
        case course::Operation::HoleCheckFlag: {
            const auto& cup = kCourseCups[int(a[0].number)];
            return {{cup[0], cup[1]}};
        }
        case course::Operation::HoleCheck:
            return {{a[0].text, a[1].text}};
        case course::Operation::Lift: {
            const std::string floor = std::string("lev") + a[0].text, lift = std::string("lift") + a[1].text;
            return {{floor, "temps", lift}, {floor + "border", "temps", lift}};
        }
        default:
            return {{a[0].text, "ramps", a[1].text}};
    }
}

std::string coursePath(const std::vector<std::string>& path) {
    std::string joined;
    for (const std::string& name : path) joined += (joined.empty() ? "" : ".") + name;
    return joined;
}

// Every clip the element rows reach is a movie clip of the hit map, the lifts' zones and
// walls with the second frame their state switches to; each floor has its ground, ramps
// and temps; the pieces the holes' scenery and set-up switch have their changed state on
// frame 2.
TEST(GameCourseBoard, EveryClipTheCourseReachesIsOnTheHitMap) {
    CourseHitMap map;
    ASSERT_NE(map.levs, nullptr) << (map.player.traces.empty() ? "" : map.player.traces.front());
    for (const course::Element& element : course::kElements) {
        for (const auto& path : courseClipsOf(element)) {
            Quenvar::MovieClipObject* reached = map.clip(path);
            ASSERT_NE(reached, nullptr) << coursePath(path) << " for " << courseRow(element);
            if (element.operation == course::Operation::Lift) {
                EXPECT_GE(ClipCalls::call_get_totalFrames(reached), 2) << coursePath(path);
            }
        }
    }
    for (int floor = 1; floor <= 9; ++floor) {
        const std::string name = "lev0" + std::to_string(floor);
        // Laid out in course units: an element clip's x and y are course coordinates.
        for (const std::vector<std::string>& path : {std::vector<std::string>{name},
                                                     {name, "floor"},
                                                     {name, "ramps"},
                                                     {name, "temps"},
                                                     {name + "border"}}) {
            Quenvar::MovieClipObject* at = map.clip(path);
            ASSERT_NE(at, nullptr) << coursePath(path);
            EXPECT_EQ(DisplayCalls::call_get_x(at), 0) << coursePath(path);
            EXPECT_EQ(DisplayCalls::call_get_y(at), 0) << coursePath(path);
        }
        for (const char* child : {"floor", "ramps", "temps"})
            EXPECT_NE(map.clip({name, child}), nullptr) << name << "." << child;
        EXPECT_NE(map.clip({name + "border"}), nullptr) << name;
    }
    const std::vector<std::string> changing[] = {
        {"lev04border", "L04b", "craterblock"},  {"lev06border", "L06b", "cropsborder"},
        {"lev08border", "L08b", "lake_borders"}, {"lev02", "ramps", "airduct01"},
        {"lev05", "ramps", "stone01"},           {"lev05", "ramps", "stone05"},
        {"lev05", "ramps", "portals"},           {"lev07", "floor", "lightplatform"},
        {"lev08", "ramps", "block01"},           {"lev09", "floor", "torpedoplatform"},
    };
    for (const auto& path : changing) {
        Quenvar::MovieClipObject* piece = map.clip(path);
        ASSERT_NE(piece, nullptr) << coursePath(path);
        EXPECT_GE(ClipCalls::call_get_totalFrames(piece), 2) << coursePath(path);
    }
    EXPECT_NE(map.clip({"lev03", "floor", "tongue"}), nullptr);
    EXPECT_TRUE(map.player.traces.empty()) << map.player.traces.front();
}

// Hole 1 starts on floor 4 at (588, 761) and ends in that floor's cup "hole01": ground
// lies under the whole way, no wall of the floor touches the ball's ring (radius 6) on
// the straight roll from the start to the cup, no other element of the floor lies on it,
// the cup takes the ball's centre within its rim, and walls close the lane beside it.
TEST(GameCourseBoard, TheFirstHoleRollsOnGroundFromItsStartToItsCup) {
    CourseHitMap map;
    ASSERT_NE(map.levs, nullptr) << (map.player.traces.empty() ? "" : map.player.traces.front());
    Quenvar::MovieClipObject* ground = map.clip({"lev04", "floor"});
    Quenvar::MovieClipObject* walls = map.clip({"lev04border"});
    Quenvar::MovieClipObject* cup = map.clip({"lev04", "hole01"});
    ASSERT_TRUE(ground && walls && cup);
    const double startX = 588, startY = 761;
    const double cupX = DisplayCalls::call_get_x(cup), cupY = DisplayCalls::call_get_y(cup);
    EXPECT_GT(std::hypot(cupX - startX, cupY - startY), 100) << "the cup is a stroke away";
    std::vector<Quenvar::MovieClipObject*> elements;
    for (const course::Element& element : course::kElements)
        if (element.floor == 4 && element.operation != course::Operation::HoleCheckFlag)
            elements.push_back(map.clip(courseClipsOf(element).front()));
    elements.push_back(map.clip({"lev04", "hole02"}));
    const int steps = 100;
    for (int i = 0; i <= steps; ++i) {
        const double x = startX + (cupX - startX) * i / steps, y = startY + (cupY - startY) * i / steps;
        EXPECT_TRUE(map.holds(ground, x, y)) << x << ", " << y;
        for (int k = 0; k < 16; ++k) {
            const double angle = k * M_PI / 8;
            EXPECT_FALSE(map.holds(walls, x + 6 * std::sin(angle), y + 6 * std::cos(angle)))
                << x << ", " << y;
        }
        for (Quenvar::MovieClipObject* element : elements) {
            ASSERT_NE(element, nullptr);
            EXPECT_FALSE(map.holds(element, x, y)) << x << ", " << y;
        }
    }
    for (const double radius : {0.0, 3.0, 6.0}) {
        EXPECT_TRUE(map.holds(cup, cupX + radius, cupY)) << radius;
        EXPECT_TRUE(map.holds(cup, cupX, cupY - radius)) << radius;
    }
    EXPECT_FALSE(map.holds(cup, cupX + 12, cupY));
    for (int k = 0; k < 16; ++k) {
        const double angle = k * M_PI / 8;
        EXPECT_TRUE(map.holds(ground, cupX + 14 * std::sin(angle), cupY + 14 * std::cos(angle))) << k;
    }
    // The lane's walls: left, right and beyond the start, within a stroke of the way.
    EXPECT_TRUE(map.holds(walls, startX - 60, startY));
    EXPECT_TRUE(map.holds(walls, startX + 60, startY));
    EXPECT_TRUE(map.holds(walls, startX, startY + 49));
    EXPECT_TRUE(map.player.traces.empty()) << map.player.traces.front();
}

// Every hole's ball reaches its cup: where it drops in or rolls off, the ground of the
// floors above is left out (a shaft), the floor it lands on has ground, and its cup lies
// on the ground of the cup's floor with ground all round its rim. The two holes that go
// up take their route's elements: floor 2's ramp rises toward -x under floor 3's ground;
// floor 6's portal lies on ground, floor 5 has ground at its exit and its transfer hole,
// which throws the ball through floor 8's shaft onto floor 7's ground.
TEST(GameCourseBoard, EachHoleFallsThroughItsShaftsOntoGroundAndHasItsCupOnGround) {
    const struct {
        int hole;
        double x, y;                 // where the ball comes down, drops in or rolls off
        std::vector<int> shafts;     // the floors it falls through there
        int lands;                   // the floor whose ground takes it
        const char *cupFloor, *cup;  // the cup of its row
    } cases[] = {
        {1, 588, 761, {}, 4, "lev04", "hole01"},
        {2, 910, 600, {7}, 6, "lev06", "hole01"},
        {3, 934, 795, {}, 6, "lev06", "hole04"},
        {4, 400, 410, {5, 4, 3}, 2, "lev02", "hole03"},
        {5, 845, 773, {}, 9, "lev09", "hole05"},
        {6, 716, 672, {}, 9, "lev09", "hole01"},
        {7, 556, 462, {}, 9, "lev09", "hole02"},
        {8, 528, 686, {}, 7, "lev07", "hole01"},
        {9, 660, 484, {9}, 8, "lev08", "hole07"},
        {10, 566, 550, {9}, 8, "lev08", "hole01"},
        {11, 387, 210, {}, 9, "lev09", "hole03"},
        {12, 312, 752, {}, 2, "lev03", "hole02"},
        {13, 300, 420, {}, 1, "lev01", "hole01"},
        {14, 268, 20, {9}, 8, "lev08", "hole08"},
        {15, 284, -105, {9, 8, 7, 6, 5}, 4, "lev04", "hole02"},
        {16, 557, 535, {}, 6, "lev07", "hole02"},
        {17, 182, 438, {}, 2, "lev02", "hole02"},
        {18, 60, 290, {}, 7, "lev07", "hole06"},
    };
    CourseHitMap map;
    ASSERT_NE(map.levs, nullptr) << (map.player.traces.empty() ? "" : map.player.traces.front());
    auto ground = [&](int floor) { return map.clip({"lev0" + std::to_string(floor), "floor"}); };
    for (const auto& row : cases) {
        SCOPED_TRACE("hole " + std::to_string(row.hole));
        for (const int floor : row.shafts) EXPECT_FALSE(map.holds(ground(floor), row.x, row.y)) << floor;
        EXPECT_TRUE(map.holds(ground(row.lands), row.x, row.y));
        Quenvar::MovieClipObject* cup = map.clip({row.cupFloor, row.cup});
        ASSERT_NE(cup, nullptr);
        const double cupX = DisplayCalls::call_get_x(cup), cupY = DisplayCalls::call_get_y(cup);
        Quenvar::MovieClipObject* cupGround = map.clip({row.cupFloor, "floor"});
        EXPECT_TRUE(map.holds(cup, cupX, cupY));
        for (int k = 0; k < 16; ++k) {
            const double angle = k * M_PI / 8;
            EXPECT_TRUE(map.holds(cupGround, cupX + 14 * std::sin(angle), cupY + 14 * std::cos(angle))) << k;
        }
    }
    // Hole 12: the ramp's top on floor 2 lies under floor 3's ground, its foot toward +x.
    Quenvar::MovieClipObject* ramp = map.clip({"lev02", "ramps", "ramp02"});
    ASSERT_NE(ramp, nullptr);
    const double rampX = DisplayCalls::call_get_x(ramp), rampY = DisplayCalls::call_get_y(ramp);
    EXPECT_TRUE(map.holds(ramp, rampX + 5, rampY));
    EXPECT_TRUE(map.holds(ramp, rampX + 55, rampY));
    EXPECT_TRUE(map.holds(ground(3), rampX + 5, rampY));
    EXPECT_TRUE(map.holds(ground(2), rampX + 90, rampY)) << "the approach from the start";
    // Hole 16: the portal on floor 6's ground; its exit (445, 30) and the transfer hole on
    // floor 5's; the hole's throw, 166 and 212.3 on from it, through floor 8 onto floor 7.
    Quenvar::MovieClipObject* portal = map.clip({"lev06", "ramps", "portal01"});
    Quenvar::MovieClipObject* transfer = map.clip({"lev05", "hole03"});
    ASSERT_TRUE(portal && transfer);
    const double portalX = DisplayCalls::call_get_x(portal), portalY = DisplayCalls::call_get_y(portal);
    EXPECT_TRUE(map.holds(portal, portalX, portalY));
    EXPECT_TRUE(map.holds(ground(6), portalX, portalY));
    EXPECT_TRUE(map.holds(ground(5), 445, 30));
    const double holeX = DisplayCalls::call_get_x(transfer), holeY = DisplayCalls::call_get_y(transfer);
    EXPECT_TRUE(map.holds(ground(5), holeX, holeY));
    EXPECT_FALSE(map.holds(ground(8), holeX + 166, holeY + 212.3));
    EXPECT_TRUE(map.holds(ground(7), holeX + 166, holeY + 212.3));
    EXPECT_TRUE(map.player.traces.empty()) << map.player.traces.front();
}

// The hit map is moved for every hole before the sub-steps test it in the same frame: a
// shape test on the hidden map, through the floor clip to the cup's own shape, answers at
// the map's new place and scale, not where the last frame left it.
TEST(GameCourseBoard, TheHiddenHitMapAnswersWhereItWasJustMoved) {
    CourseHitMap map;
    ASSERT_NE(map.levs, nullptr) << (map.player.traces.empty() ? "" : map.player.traces.front());
    Quenvar::MovieClipObject* cup = map.clip({"lev04", "hole01"});
    ASSERT_NE(cup, nullptr);
    const double cupX = DisplayCalls::call_get_x(cup), cupY = DisplayCalls::call_get_y(cup);
    EXPECT_TRUE(map.holds(cup, cupX, cupY));
    DisplayCalls::call_set_x(map.levs, 0);
    EXPECT_TRUE(DisplayCalls::call_hitTestPoint(cup, cupX * 4, cupY * 4 + CourseHitMap::kYoff, true));
    EXPECT_FALSE(map.holds(cup, cupX, cupY)) << "the old place";
    map.clock.advance(34 * 1'000'000ull);
    map.player.doPlay(true);
    DisplayCalls::call_set_scaleX(map.levs, 1);
    DisplayCalls::call_set_scaleY(map.levs, 1);
    DisplayCalls::call_set_y(map.levs, 0);
    EXPECT_TRUE(DisplayCalls::call_hitTestPoint(cup, cupX, cupY, true));
    EXPECT_TRUE(DisplayCalls::call_hitTestPoint(map.levs, cupX, cupY, true))
        << "the map holds its children's shapes";
    EXPECT_FALSE(DisplayCalls::call_hitTestPoint(cup, cupX * 4, cupY * 4, true));
    EXPECT_TRUE(map.player.traces.empty()) << map.player.traces.front();
}

}  // namespace
