// The course and score-table symbols of the game's movie as the main class reaches them:
// the level clips of Levs and their borders under the names it builds at run time, the
// collectable markers in their ramps registering every hole's gems, and the score
// table's rows, medals, fields and buttons under their names and types.

#include <gtest/gtest.h>

#include <string>

#include "ApiCallsPackage.vantor.display.h"
#include "LevsCalls.h"
#include "api/display/MovieClipObject.h"
#include "myDataCalls.h"
#include "tests/player/GameSymbolsMovie.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"

namespace {

using namespace gamesymbolstest;

namespace Shared = abcblock::myData::myData::statics;
namespace DisplayContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

// The symbols' movie with myData made, as the main class makes it before the course.
struct Board : SymbolsMovieCode {
    Board() : SymbolsMovieCode("iPhone3,1") {
        shared = Quenvar::atomObject(toplevel->getDefinitionByName(core->newStringUTF8FromCString("myData")))
                     ->asClassClosure();
        Quenvar::Atom receiver[] = {shared->toAtom()};
        shared->construct(0, receiver);
        player.traces.clear();  // the device is no known tablet
    }
    Quenvar::ScriptObject* child(Quenvar::ScriptObject* container, const std::string& name) {
        return DisplayContainer::call_getChildByName(static_cast<Quenvar::ContainerObject*>(container),
                                                     core->newStringUTF8FromCString(name.c_str()));
    }
    std::string classOf(Quenvar::ScriptObject* object) {
        return object ? qualifiedName(object->vtable()->traits()) : "(none)";
    }
    void playFrame() {
        clock.advance(34 * 1'000'000ull);
        player.doPlay(true);
    }

    Quenvar::ClassClosure* shared = nullptr;
};

// The main class finds "lev0" and a digit, and the same with "border", on Levs; each
// level clip holds its ramps. Its markers register on the first frame: every hole of
// the course has its gems, at most four, and each level counts the gems of its two holes.
TEST(GameCourseBoard, TheLevelClipsHoldEveryHolesGems) {
    Board board;
    coreplayer::SObject* placed = placeSymbol(board.player, board.movie, "Levs", 100);
    ASSERT_NE(placed, nullptr) << (board.player.traces.empty() ? "" : board.player.traces.front());
    Quenvar::ScriptObject* levs = placed->getScriptObject();
    namespace Fields = abcblock::Levs::Levs::instance;
    EXPECT_EQ(Fields::get_lev01(levs), board.child(levs, "lev01")) << "the variables hold the children";
    EXPECT_EQ(Fields::get_lev09border(levs), board.child(levs, "lev09border"));
    for (int level = 1; level <= 9; ++level) {
        const std::string name = "lev0" + std::to_string(level);
        Quenvar::ScriptObject* clip = board.child(levs, name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_EQ(board.classOf(board.child(levs, name + "border")), "vantor.display::MovieClip") << name;
        EXPECT_EQ(board.classOf(board.child(clip, "ramps")), "vantor.display::MovieClip") << name;
    }
    board.playFrame();
    auto* counts = static_cast<Quenvar::ArrayObject*>(Shared::get_ctotsArray(board.shared));
    int32_t gems = 0;
    for (uint32_t hole = 1; hole <= 18; ++hole) {
        const int32_t count = board.core->toInt32(counts->getUintProperty(hole));
        EXPECT_GE(count, 1) << "hole " << hole;
        EXPECT_LE(count, 4) << "hole " << hole;
        gems += count;
    }
    EXPECT_EQ(board.core->toInt32(counts->getUintProperty(0)), 0) << "every marker names its hole";
    EXPECT_EQ(Shared::get_colcount(board.shared), gems);
    auto* levels = static_cast<Quenvar::ArrayObject*>(Shared::get_colArray(board.shared));
    for (uint32_t level = 1; level <= 9; ++level) {
        auto* table = static_cast<Quenvar::ArrayObject*>(Quenvar::atomObject(levels->getUintProperty(level)));
        auto* header = static_cast<Quenvar::ArrayObject*>(Quenvar::atomObject(table->getUintProperty(0)));
        const int32_t registered = board.core->toInt32(header->getUintProperty(0));
        const int32_t expected = board.core->toInt32(counts->getUintProperty(2 * level - 1)) +
                                 board.core->toInt32(counts->getUintProperty(2 * level));
        EXPECT_EQ(registered, expected) << "level " << level;
        for (uint32_t n = 1; n <= uint32_t(registered); ++n) {
            auto* record = static_cast<Quenvar::ArrayObject*>(Quenvar::atomObject(table->getUintProperty(n)));
            const int32_t hole = board.core->toInt32(record->getUintProperty(4));
            EXPECT_TRUE(hole == int32_t(2 * level - 1) || hole == int32_t(2 * level)) << "level " << level;
        }
    }
    EXPECT_TRUE(board.player.traces.empty()) << board.player.traces.front();
}

// The score table holds its rows, medals, fields and buttons under the names the main
// class builds ("nar", "war", "bar", "sar" and the row; "medal" and the number), each of
// its declared type, and the selectors are built inside it without a fault.
TEST(GameCourseBoard, TheScoreTableHoldsItsRowsAndMedals) {
    Board board;
    coreplayer::SObject* placed = placeSymbol(board.player, board.movie, "Totaltag", 100);
    ASSERT_NE(placed, nullptr) << (board.player.traces.empty() ? "" : board.player.traces.front());
    Quenvar::ScriptObject* table = placed->getScriptObject();
    for (int row = 1; row <= 18; ++row) {
        const std::string number = std::to_string(row);
        EXPECT_EQ(board.classOf(board.child(table, "nar" + number)), "levelselect") << row;
        for (const char* prefix : {"war", "bar", "sar"})
            EXPECT_EQ(board.classOf(board.child(table, prefix + number)), "vantor.display::MovieClip")
                << prefix << row;
    }
    for (int medal = 1; medal <= 16; ++medal)
        EXPECT_EQ(board.classOf(board.child(table, "medal" + std::to_string(medal))), "medalselect") << medal;
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"parresult", "vantor.text::TextField"},
        {"seconds", "vantor.text::TextField"},
        {"highscores_btn", "vantor.display::SimpleButton"},
        {"close_btn", "vantor.display::SimpleButton"},
        {"banks", "Glimmerhop_fla::banks_291"},
        {"mixer", "vantor.display::MovieClip"},
        {"newbest", "Glimmerhop_fla::newbestvantor_297"},
        {"website_btn", "Mirelark1"},
        {"title", "Logo2"},
        {"rainbow_man", "rainbowman"},
    };
    for (const auto& c : cases) EXPECT_EQ(board.classOf(board.child(table, c.name)), c.type) << c.name;
    EXPECT_EQ(board.classOf(board.child(board.child(table, "banks"), "bank2")),
              "vantor.display::SimpleButton");
    EXPECT_TRUE(board.player.traces.empty()) << board.player.traces.front();
}

}  // namespace
