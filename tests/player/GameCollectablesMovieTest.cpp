// The collectable markers of the game's level clips, in movies that place them as the
// course does: each marker a child of a level clip's `ramps`, bound to the class
// `collectable`. On its first frame a marker writes its record into myData's table of
// its level, counted in colcount and in its hole's counter, and never again; a marker
// under a clip named "mov" registers nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "collectableCode.h"
#include "collectable_baseCode.h"
#include "myDataCalls.h"
#include "tests/player/GameSymbolsMovie.h"
#include "tools/swf/MovieWriter.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"

namespace {

using namespace gamesymbolstest;

namespace Shared = abcblock::myData::myData::statics;

struct Marker {
    std::string name;
    int32_t x;  // pixels in ramps
    int32_t y;
};

struct LevelClip {
    std::string name;
    std::vector<Marker> markers;
};

// A movie whose root places the level clips by name, each holding a `ramps` clip with
// its markers placed by name at their positions, on its first frame.
std::vector<uint8_t> courseMovie(const std::vector<LevelClip>& levels) {
    std::vector<swfwriter::Tag> tags = {blockStubTag(abcblock::myData::record),
                                        blockStubTag(abcblock::collectable_base::record),
                                        blockStubTag(abcblock::collectable::record)};
    const uint16_t markerId = 1;
    tags.push_back(swfwriter::Sprite{markerId, {swfwriter::Frame{}}});
    uint16_t next = 2;
    std::vector<swfwriter::Tag> rootPlaces;
    uint16_t levelDepth = 1;
    for (const LevelClip& level : levels) {
        swfwriter::Frame ramps;
        uint16_t depth = 1;
        for (const Marker& marker : level.markers) {
            swfwriter::PlaceObject place;
            place.depth = depth++;
            place.characterId = markerId;
            place.name = marker.name;
            place.matrix = swfwriter::Matrix{};
            place.matrix->tx = marker.x * 20;
            place.matrix->ty = marker.y * 20;
            ramps.tags.push_back(place);
        }
        const uint16_t rampsId = next++;
        tags.push_back(swfwriter::Sprite{rampsId, {ramps}});
        swfwriter::PlaceObject placeRamps;
        placeRamps.characterId = rampsId;
        placeRamps.name = "ramps";
        const uint16_t levelId = next++;
        tags.push_back(swfwriter::Sprite{levelId, {swfwriter::Frame{std::nullopt, {placeRamps}}}});
        swfwriter::PlaceObject placeLevel;
        placeLevel.depth = levelDepth++;
        placeLevel.characterId = levelId;
        placeLevel.name = level.name;
        rootPlaces.push_back(placeLevel);
    }
    tags.push_back(swfwriter::SymbolClass{{{markerId, "collectable"}}});
    swfwriter::MovieDescription description;
    description.version = 16;
    description.fileAttributes = 0x08;
    description.frameSize = swfwriter::Rect{0, 942 * 20, 0, 706 * 20};
    tags.insert(tags.end(), rootPlaces.begin(), rootPlaces.end());
    description.frameRate = 30 * 256;
    description.frames.push_back(swfwriter::Frame{std::nullopt, tags});
    return swfwriter::writeMovie(description);
}

// The course movie loaded, with myData's table built by its constructor before the first
// frame after loading, as the main class builds it.
struct Course : SymbolsMovieCode {
    explicit Course(const std::vector<LevelClip>& levels)
        : SymbolsMovieCode("iPhone3,1", courseMovie(levels)) {
        shared = Quenvar::atomObject(toplevel->getDefinitionByName(core->newStringUTF8FromCString("myData")))
                     ->asClassClosure();
        Quenvar::Atom receiver[] = {shared->toAtom()};
        shared->construct(0, receiver);
        player.traces.clear();  // the device is no known tablet
    }
    void playFrame() {
        clock.advance(34 * 1'000'000ull);
        player.doPlay(true);
    }
    static Quenvar::ArrayObject* array(Quenvar::Atom value) {
        return dynamic_cast<Quenvar::ArrayObject*>(Quenvar::atomObject(value));
    }
    Quenvar::ArrayObject* levelTable(uint32_t level) {
        return array(
            static_cast<Quenvar::ArrayObject*>(Shared::get_colArray(shared))->getUintProperty(level));
    }
    int32_t levelCount(uint32_t level) {
        return core->toInt32(array(levelTable(level)->getUintProperty(0))->getUintProperty(0));
    }
    // The record's six elements as numbers.
    std::vector<double> record(uint32_t level, uint32_t number) {
        Quenvar::ArrayObject* held = array(levelTable(level)->getUintProperty(number));
        std::vector<double> elements;
        for (uint32_t i = 0; i < held->getLength(); ++i)
            elements.push_back(core->toNumber(held->getUintProperty(i)));
        return elements;
    }
    double holeCount(uint32_t hole) {
        return core->toNumber(
            static_cast<Quenvar::ArrayObject*>(Shared::get_ctotsArray(shared))->getUintProperty(hole));
    }

    Quenvar::ClassClosure* shared = nullptr;
};

// Every marker's record: its index in ramps, state 0, its position, the hole number of
// characters 1 and 2 of its name and the height code from character 5 on (0 for a name
// of five characters or fewer; a hole that is no number is 0). The level is the number
// the level clip's name ends in; a marker under "mov" registers nothing.
TEST(GameCollectables, MarkersWriteTheirRecordsOnTheirFirstFrame) {
    Course course({{"lev01", {{"g01_h0", 10, 20}, {"g02_h105", 30, -40}, {"g04", 5, 6}}},
                   {"mov", {{"g05_h3", 1, 1}}},
                   {"lev09", {{"g17_h007", 100, 200}, {"gxx_h12", 7, 8}}}});
    EXPECT_EQ(Shared::get_colcount(course.shared), 0) << "nothing registers before its first frame";
    course.playFrame();
    EXPECT_EQ(Shared::get_colcount(course.shared), 5);
    EXPECT_EQ(course.levelCount(1), 3);
    EXPECT_EQ(course.levelCount(9), 2);
    // Records in the order the broadcast reaches the markers; each matched by its index.
    const struct {
        uint32_t level;
        std::vector<double> record;  // without the index, element 0
    } cases[] = {
        {1, {0, 10, 20, 1, 0}},    {1, {0, 30, -40, 2, 105}}, {1, {0, 5, 6, 4, 0}},
        {9, {0, 100, 200, 17, 7}}, {9, {0, 7, 8, 0, 12}},
    };
    std::vector<std::vector<double>> found[10];
    for (uint32_t level : {1u, 9u})
        for (uint32_t n = 1; n <= uint32_t(course.levelCount(level)); ++n) {
            std::vector<double> held = course.record(level, n);
            ASSERT_EQ(held.size(), 6u) << level << " " << n;
            found[level].push_back(held);
        }
    for (const auto& c : cases) {
        const auto same =
            std::find_if(found[c.level].begin(), found[c.level].end(), [&](const std::vector<double>& r) {
                return std::vector<double>(r.begin() + 1, r.end()) == c.record;
            });
        EXPECT_NE(same, found[c.level].end()) << "level " << c.level << " hole " << c.record[3];
    }
    // Element 0 is the marker's index in ramps: its depth order.
    std::vector<double> indices;
    for (const auto& r : found[1]) indices.push_back(r[0]);
    std::sort(indices.begin(), indices.end());
    EXPECT_EQ(indices, (std::vector<double>{0, 1, 2}));
    const struct {
        uint32_t hole;
        double count;
    } holes[] = {{0, 1}, {1, 1}, {2, 1}, {4, 1}, {5, 0}, {17, 1}};
    for (const auto& h : holes) EXPECT_EQ(course.holeCount(h.hole), h.count) << "hole " << h.hole;
    const std::vector<double> next = course.record(1, 4);
    ASSERT_EQ(next.size(), 4u) << "the next record is untouched";
    EXPECT_EQ(next[0], 0);

    // Registered once: later frames change nothing.
    for (int i = 0; i < 3; ++i) course.playFrame();
    EXPECT_EQ(Shared::get_colcount(course.shared), 5);
    EXPECT_EQ(course.levelCount(1), 3);
    EXPECT_TRUE(course.player.traces.empty()) << course.player.traces.front();
}

// A level clip whose name does not end in 01 to 09 has no table: the marker is counted in
// colcount and fails with TypeError 1010; "Mov" is no "mov". The 21st marker of a level
// is counted in colcount and in the level's count and fails with 1010; a hole above 20
// has no counter and gets NaN.
TEST(GameCollectables, MarkersBeyondTheTablesAreCountedAndFail) {
    std::vector<Marker> crowded;
    for (int i = 0; i < 21; ++i) crowded.push_back({"g03_h" + std::to_string(i), i, i});
    Course course({{"Mov", {{"g01_h0", 0, 0}}},
                   {"lev10", {{"g01_h0", 0, 0}}},
                   {"lev02", crowded},
                   {"lev05", {{"g21_h0", 0, 0}}}});
    course.playFrame();
    EXPECT_EQ(Shared::get_colcount(course.shared), 2 + 21 + 1);
    EXPECT_EQ(course.levelCount(2), 21);
    EXPECT_EQ(course.holeCount(3), 20);
    EXPECT_EQ(course.levelCount(5), 1);
    EXPECT_TRUE(std::isnan(course.holeCount(21))) << course.holeCount(21);
    size_t undefinedTerms = 0;
    for (const std::string& line : course.player.traces)
        if (line.find("1010") != std::string::npos) ++undefinedTerms;
    EXPECT_EQ(undefinedTerms, 3u) << "Mov, lev10 and the 21st marker";
    course.player.traces.clear();
    course.playFrame();
    EXPECT_EQ(Shared::get_colcount(course.shared), 24) << "a failed marker does not try again";
    EXPECT_TRUE(course.player.traces.empty()) << course.player.traces.front();
}

}  // namespace
