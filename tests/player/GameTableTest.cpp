// Main's saved record and banks at the start of a game, and the score table: its opening,
// its hole tiles and medal bubbles, the tally pass by pass, play again, a hole picked on a
// tile, and the closing scene's buttons that lead to the table.

#include "ApiCallsPackage.vantor.net.h"
#include "api/net/SharedObjectObject.h"
#include "game/main/MainTable.h"
#include "levelselect_baseCalls.h"
#include "tests/player/GameMainFixture.h"
#include "tests/player/GameServiceFixture.h"

namespace {

namespace TableClip = abcblock::Api::vantor_display_MovieClip::instance;
namespace TableContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;
namespace TableDispatcher = abcblock::Api::vantor_events_EventDispatcher::instance;
namespace TableSounds = abcblock::SFX::SFX::statics;
namespace TableText = abcblock::Api::vantor_text_TextField::instance;
namespace TableTile = abcblock::levelselect_base::levelselect_base::instance;

// Main on its movie with its score lists within reach, and the score table's tally run
// one pass at a time on a clock the test moves, over the frame loop's own activation.
struct TableGame {
    TableGame() {
        self = game.root();
        Self::set_private_holestart(self, false);
        sounds =
            Quenvar::atomObject(game.toplevel->getDefinitionByName(game.string("SFX")))->asClassClosure();
        env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_mainloop);
        locals = Quenvar::aotNewActivation(env);
    }
    Quenvar::ScriptObject* row(Quenvar::ScriptObject* banks, int32_t bank) {
        return Quenvar::atomObject(game.at(banks, bank));
    }
    void put(Quenvar::ScriptObject* list, int32_t index, double value) {
        list->setUintProperty(uint32_t(index), game.core->doubleToAtom(value));
    }
    double at(Quenvar::ScriptObject* list, int32_t index) { return game.number(game.at(list, index)); }
    double points(int32_t bank, int32_t hole) { return at(row(Self::get_private_points(self), bank), hole); }
    double glimmer(int32_t bank, int32_t hole) {
        return at(row(Self::get_private_glimmer(self), bank), hole);
    }
    // Bank `bank`: par and glimmer points per hole, their totals, its time and result.
    void setBank(int32_t bank, double parPerHole, double glimmerPerHole, double time, double overPar) {
        for (int32_t h = 1; h <= 18; ++h) {
            put(row(Self::get_private_points(self), bank), h, parPerHole);
            put(row(Self::get_private_glimmer(self), bank), h, glimmerPerHole);
        }
        put(row(Self::get_private_points(self), bank), 0, parPerHole * 18);
        put(row(Self::get_private_glimmer(self), bank), 0, glimmerPerHole * 18);
        put(Self::get_private_times(self), bank, time);
        put(Self::get_private_parresult(self), bank, overPar);
    }
    int32_t total(int32_t bank) { return Self::call_private_TotalCalc(self, bank); }
    Quenvar::ScriptObject* table() { return Self::get_private_totaltag(self); }
    Quenvar::ScriptObject* child(Quenvar::ScriptObject* holder, const std::string& name) {
        return TableContainer::call_getChildByName(static_cast<Quenvar::ContainerObject*>(holder),
                                                   game.string(name.c_str()));
    }
    Quenvar::ScriptObject* tableChild(const std::string& name) { return child(table(), name); }
    int32_t frameOf(Quenvar::ScriptObject* clip) {
        return TableClip::call_get_currentFrame(static_cast<Quenvar::MovieClipObject*>(clip));
    }
    std::string fieldText(const char* name) {
        return text(TableText::call_get_text(static_cast<Quenvar::TextFieldObject*>(tableChild(name))));
    }
    bool listens(Quenvar::ScriptObject* target, const char* type) {
        return TableDispatcher::call_hasEventListener(static_cast<Quenvar::EventDispatcherObject*>(target),
                                                      game.string(type));
    }
    // A tap's release (or a click) on `target`, dispatched to its listeners.
    int32_t tap(Quenvar::ScriptObject* target, const char* type = "mouseUp") {
        return game.errorOf([&] {
            TableDispatcher::call_dispatchEvent(static_cast<Quenvar::EventDispatcherObject*>(target),
                                                static_cast<Quenvar::EventObject*>(game.newApi(
                                                    abcblock::Api::vantor_events_MouseEvent::classIndex,
                                                    {Quenvar::stringToAtom(game.string(type))})));
        });
    }
    // One pass of the table's tally at the clock's value, then the clock's 16 ms.
    int32_t tallyPass() {
        const int32_t error = game.errorOf([&] {
            Quenvar::MethodFrameScope scope(game.core, env);
            abcblock::Main::code::tallyTable(scope.frame(), self, locals, env);
        });
        Self::set_private_syncFrame(self, Self::get_private_syncFrame(self) + 1);
        Self::set_private_syncTimer(self, 16 * Self::get_private_syncFrame(self));
        return error;
    }
    std::string latestSound() {
        Quenvar::ScriptObject* made = TableSounds::get_private_mysoundobj(sounds);
        return made ? text(made->vtable()->traits()->name()) : "";
    }
    Atom data() { return propertyOf(game, Self::get_private_mySharedObject(self)->toAtom(), "data"); }
    void store(const char* key, Atom value) {
        game.toplevel->setPublicProperty(data(), game.string(key), value);
    }
    // A list of `length` entries, each `value`.
    Quenvar::ArrayObject* filled(uint32_t length, double value) {
        Quenvar::ArrayObject* made = game.newArray(length);
        for (uint32_t i = 0; i < length; ++i) put(made, int32_t(i), value);
        return made;
    }
    Quenvar::ArrayObject* banksOf(double value) {
        Quenvar::ArrayObject* made = game.newArray(4);
        for (uint32_t bank = 0; bank < 4; ++bank) made->setUintProperty(bank, filled(19, value)->toAtom());
        return made;
    }

    MainMovie game;
    Quenvar::MovieClipObject* self = nullptr;
    Quenvar::ClassClosure* sounds = nullptr;
    Quenvar::MethodEnv* env = nullptr;
    Quenvar::ScriptObject* locals = nullptr;
};

// A stored record of this layout, with its score lists shaped as start-up builds them,
// is read over the slots; another layout, or one damaged list, leaves every slot at its
// start value; medals the record lacks become 0, medals counted on the table count again.
TEST(GameMain, TheSavedRecordIsReadOnlyWhenOfThisLayoutAndWhole) {
    TableGame table;
    Quenvar::MovieClipObject* self = table.self;
    TableGame* t = &table;
    const struct {
        const char* name;
        std::function<void()> damage;
        bool read;
    } cases[] = {
        {"a whole record", [] {}, true},
        {"saveID 3", [t] { t->store("saveID", Quenvar::intToAtom(3)); }, false},
        {"saveID absent", [t] { t->store("saveID", Quenvar::kUndefinedAtom); }, false},
        {"parresult a text", [t] { t->store("parresult", Quenvar::stringToAtom(t->game.string("-3"))); },
         false},
        {"points one bank short",
         [t] {
             Quenvar::ArrayObject* banks = t->banksOf(1000);
             banks->setLength(3);
             t->store("points", banks->toAtom());
         },
         false},
        {"glimmer with a text entry",
         [t] {
             Quenvar::ArrayObject* banks = t->banksOf(1000);
             t->row(banks, 2)->setUintProperty(7, Quenvar::stringToAtom(t->game.string("x")));
             t->store("glimmer", banks->toAtom());
         },
         false},
        {"times with NaN",
         [t] {
             Quenvar::ArrayObject* times = t->filled(4, 1000);
             t->put(times, 1, std::nan(""));
             t->store("times", times->toAtom());
         },
         false},
        {"medals an object", [t] { t->store("medals", t->game.newClip()->toAtom()); }, false},
        {"medals with a text",
         [t] {
             Quenvar::ArrayObject* medals = t->filled(17, 0);
             medals->setUintProperty(4, Quenvar::stringToAtom(t->game.string("3")));
             t->store("medals", medals->toAtom());
         },
         false},
    };
    for (const auto& row : cases) {
        // The record as the last save left it: bank 1 a game of 40000, 7 holes open, medal
        // 2 counted on the table, medal 5 just won, medal 9 missing.
        Quenvar::ArrayObject* parresult = table.filled(4, 0);
        table.put(parresult, 1, -6);
        table.store("parresult", parresult->toAtom());
        Quenvar::ArrayObject* points = table.banksOf(0);
        table.put(table.row(points, 1), 0, 40000);
        table.store("points", points->toAtom());
        table.store("glimmer", table.banksOf(0)->toAtom());
        table.store("times", table.filled(4, 90000)->toAtom());
        table.store("unlocked", Quenvar::intToAtom(7));
        Quenvar::ArrayObject* medals = table.filled(17, 0);
        table.put(medals, 2, 3);
        table.put(medals, 5, 1);
        medals->setUintProperty(9, Quenvar::kUndefinedAtom);
        table.store("medals", medals->toAtom());
        table.store("completes", Quenvar::intToAtom(2));
        table.store("saveID", Quenvar::intToAtom(4));
        table.store("showncontrols", Quenvar::kTrueAtom);
        table.store("showndragnotice", Quenvar::intToAtom(10));
        row.damage();
        // The slots as start-up gives them before the load.
        Quenvar::ArrayObject* startMedals = table.filled(17, 0);
        Self::set_private_medals(self, startMedals);
        Self::set_private_unlocked(self, 1);
        Self::set_private_completes(self, 0);
        Self::set_private_showncontrols(self, false);
        Self::set_private_showndragnotice(self, 0);
        Self::set_private_figurefill(self, 0);
        Quenvar::ScriptObject* startPoints = table.banksOf(0);
        Self::set_private_points(self, startPoints);
        table.game.player.traces.clear();
        ASSERT_EQ(table.game.errorOf([&] { Self::call_private_Loadscores(self); }), 0) << row.name;
        EXPECT_EQ(Self::get_private_unlocked(self), row.read ? 7 : 1) << row.name;
        EXPECT_EQ(Self::get_private_completes(self), row.read ? 2 : 0) << row.name;
        EXPECT_EQ(Self::get_private_showncontrols(self), row.read) << row.name;
        EXPECT_EQ(Self::get_private_showndragnotice(self), row.read ? 10 : 0) << row.name;
        EXPECT_EQ(Self::get_private_points(self) == startPoints, !row.read) << row.name;
        EXPECT_EQ(table.points(1, 0), row.read ? 40000 : 0) << row.name;
        EXPECT_EQ(Self::get_private_medals(self) == startMedals, !row.read) << row.name;
        EXPECT_EQ(Self::get_private_figurefill(self), row.read ? 1 : 0) << row.name;
        const std::vector<std::string> read = {"MEDAL_grp.achievement02", "MEDAL_grp.achievement05",
                                               "add_empty_medal_9"};
        EXPECT_EQ(table.game.player.traces, row.read ? read : std::vector<std::string>{}) << row.name;
        EXPECT_EQ(table.at(Self::get_private_medals(self), 9), 0) << row.name;
        // The next save writes the current record over whatever was stored.
        Self::call_private_Savescores(self);
        EXPECT_EQ(table.game.number(propertyOf(table.game, table.data(), "saveID")), 4) << row.name;
        EXPECT_EQ(propertyOf(table.game, table.data(), "points"), Self::get_private_points(self)->toAtom());
    }
    // Start values without the optional keys: no controls shown, the notice's slot kept.
    table.store("showncontrols", Quenvar::kUndefinedAtom);
    table.store("showndragnotice", Quenvar::kNullObjectAtom);
    Self::set_private_showncontrols(self, true);
    Self::set_private_showndragnotice(self, 6);
    Self::call_private_Loadscores(self);
    EXPECT_FALSE(Self::get_private_showncontrols(self));
    EXPECT_EQ(Self::get_private_showndragnotice(self), 6);
    // Debug mode counts one completed game when none is stored.
    table.store("completes", Quenvar::intToAtom(0));
    Self::set_private_debugmode(self, true);
    Self::call_private_Loadscores(self);
    EXPECT_EQ(Self::get_private_completes(self), 1);
}

// A second launch in the container a first one saved in starts with its progress: holes
// open, medals and completed games; the last game moves to the previous-game bank and is
// ranked best; bank 0 starts from nothing. A damaged record on disk starts a first game.
TEST(GameMain, ALaunchStartsWithThePreviousLaunchsProgress) {
    char pattern[] = "/tmp/gametable-XXXXXX";
    const std::string kept = mkdtemp(pattern);
    for (bool damaged : {false, true}) {
        {
            TableGame first;
            Quenvar::MovieClipObject* self = first.self;
            EXPECT_EQ(Self::get_private_unlocked(self), 1) << "a first start reads nothing";
            EXPECT_EQ(first.at(Self::get_private_medals(self), 16), 0);
            first.setBank(0, 3000, 1000, 120000, -5);
            Self::set_private_unlocked(self, 9);
            Self::set_private_completes(self, 1);
            first.put(Self::get_private_medals(self), 4, 3);
            Self::call_private_Savescores(self);
            if (damaged) {
                first.store("medals", Quenvar::stringToAtom(first.game.string("broken")));
                abcblock::Api::vantor_net_SharedObject::instance::call_flush(
                    static_cast<Quenvar::SharedObjectObject*>(Self::get_private_mySharedObject(self)), 0);
            }
            std::filesystem::remove_all(kept);
            copyContainer(first.game.player.root, kept);
        }
        containerSeed() = kept;
        TableGame second;
        containerSeed().clear();
        Quenvar::MovieClipObject* self = second.self;
        const std::string where = damaged ? "a damaged record" : "a whole record";
        EXPECT_EQ(Self::get_private_unlocked(self), damaged ? 1 : 9) << where;
        EXPECT_EQ(Self::get_private_completes(self), damaged ? 0 : 1) << where;
        EXPECT_EQ(second.at(Self::get_private_medals(self), 4), damaged ? 0 : 3) << where;
        EXPECT_EQ(Self::get_private_figurefill(self), damaged ? 0 : 1) << where;
        EXPECT_EQ(second.points(1, 0), damaged ? 0 : 54000) << where;
        EXPECT_EQ(second.total(2), damaged ? 0 : 54000 + 18000 - 120) << where;
        EXPECT_EQ(second.at(Self::get_private_parresult(self), 2), damaged ? 0 : -5) << where;
        for (int32_t h = 0; h <= 18; ++h) {
            EXPECT_EQ(second.points(0, h), 0) << where << " hole " << h;
            EXPECT_EQ(second.glimmer(0, h), 0) << where << " hole " << h;
        }
        EXPECT_EQ(second.at(Self::get_private_times(self), 0), 0) << where;
        // The frame loop runs on the loaded record.
        second.game.listenForFrames();
        for (int frame = 0; frame < 3; ++frame) second.game.advance(34);
        EXPECT_GT(Self::get_private_iter(self), 0) << where;
    }
    std::filesystem::remove_all(kept);
}

// At the start of a game the last game, when it scored, becomes the previous game and is
// ranked; bank 0, the holes' strokes and their scenery start from nothing.
TEST(GameMain, AGameStartMovesTheLastGameIntoThePreviousBank) {
    const struct {
        const char* name;
        double game, previous, best, second;
        double previousAfter, bestAfter, secondAfter;
    } cases[] = {
        {"a new best", 3000, 500, 2000, 1000, 3000, 3000, 2000},
        {"a new second best", 1500, 500, 2000, 1000, 1500, 2000, 1500},
        {"below both", 100, 500, 2000, 1000, 100, 2000, 1000},
        {"equal to the best", 2000, 500, 2000, 1000, 2000, 2000, 1000},
        {"nothing scored: the previous game stays", 0, 500, 2000, 1000, 500, 2000, 1000},
        {"nothing scored, a previous game better than the best", 0, 2500, 2000, 1000, 2500, 2500, 2000},
    };
    TableGame table;
    Quenvar::MovieClipObject* self = table.self;
    for (const auto& row : cases) {
        const double bank[] = {row.game, row.previous, row.best, row.second};
        for (int32_t b = 0; b < 4; ++b) table.setBank(b, bank[b] / 18, 0, 0, b + 1);
        for (int32_t h = 0; h <= 18; ++h) {
            table.put(Self::get_private_scores(self), h, 4);
            table.put(Self::get_private_stages(self), h, 2);
        }
        ASSERT_EQ(table.game.errorOf([&] { Self::call_private_StorePrevious(self); }), 0) << row.name;
        EXPECT_EQ(table.total(1), row.previousAfter) << row.name;
        EXPECT_EQ(table.total(2), row.bestAfter) << row.name;
        EXPECT_EQ(table.total(3), row.secondAfter) << row.name;
        EXPECT_EQ(table.at(Self::get_private_parresult(self), 1), row.game > 0 ? 1 : 2) << row.name;
        EXPECT_NEAR(table.points(1, 18), row.previousAfter / 18, 1e-9) << row.name << ": the holes move too";
        for (int32_t h = 0; h <= 18; ++h) {
            EXPECT_EQ(table.points(0, h), 0) << row.name;
            EXPECT_EQ(table.glimmer(0, h), 0) << row.name;
            EXPECT_EQ(table.at(Self::get_private_scores(self), h), 0) << row.name;
            EXPECT_EQ(table.at(Self::get_private_stages(self), h), 0) << row.name;
        }
        EXPECT_EQ(table.at(Self::get_private_times(self), 0), 0) << row.name;
        EXPECT_EQ(table.at(Self::get_private_parresult(self), 0), 0) << row.name;
    }
}

// The table opens on bank 0 with empty texts; each hole's tile shows its state and takes
// its listener; medal bubbles of shown medals take their medal's frame.
TEST(GameMain, TheScoreTableOpensWithItsTilesAndBubbles) {
    const struct {
        int32_t hole, unlocked;
        bool music, gameCenter;
        int32_t againFrame;
    } cases[] = {{5, 7, true, true, 1}, {9, 7, false, false, 1}, {19, 18, true, true, 3}};
    for (const auto& row : cases) {
        TableGame table;
        Quenvar::MovieClipObject* self = table.self;
        const std::string where = "hole " + std::to_string(row.hole);
        Self::set_private_hole(self, row.hole);
        Self::set_private_unlocked(self, row.unlocked);
        Self::set_private_musicEnabled(self, row.music);
        Self::set_private_enableNewGC(self, row.gameCenter);
        Self::set_private_completes(self, 4);
        Self::set_private_gametime(self, 65000);
        Self::set_private_syncTimer(self, 3200);
        for (int32_t h = 1; h <= 18; ++h)
            table.put(table.row(Self::get_private_points(self), 0), h, 1000 * h);
        for (int32_t m : {2, 3}) table.put(Self::get_private_medals(self), m, m);
        table.put(Self::get_private_medals(self), 4, 1);
        ASSERT_EQ(table.game.errorOf([&] { Self::call_private_OpenTable(self); }), 0) << where;
        ASSERT_NE(table.table(), nullptr);
        EXPECT_EQ(Self::get_private_popup(self), 1);
        EXPECT_EQ(
            TableContainer::call_getChildIndex(self, static_cast<Quenvar::DisplayObject*>(table.table())),
            TableContainer::call_get_numChildren(self) - 1)
            << where << ": above the course";
        EXPECT_EQ(Self::get_private_totaltype(self), 0);
        EXPECT_EQ(Self::get_private_totalstopwatch(self), 3200);
        EXPECT_EQ(table.at(Self::get_private_times(self), 0), 65000);
        EXPECT_EQ(table.points(0, 0), 171000) << "the game's sums are made";
        EXPECT_EQ(Self::get_private_ctot(self), 171000);
        EXPECT_EQ(Self::get_private_ptot(self), 88) << "the pars";
        EXPECT_EQ(table.fieldText("completes"), "4");
        for (const char* field :
             {"parpoints", "glimmerpoints", "seconds", "parresult", "totalpoints", "rank"})
            EXPECT_EQ(table.fieldText(field), "") << field;
        EXPECT_FALSE(
            Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(table.tableChild("newbest"))));
        EXPECT_FALSE(
            Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(table.tableChild("submit_btn"))));
        EXPECT_EQ(table.frameOf(table.tableChild("playagain_btn")), row.againFrame) << where;
        EXPECT_EQ(table.frameOf(table.tableChild("music")), row.music ? 1 : 2) << where;
        EXPECT_EQ(Display::call_get_visible(
                      static_cast<Quenvar::DisplayObject*>(table.tableChild("highscores_btn"))),
                  row.gameCenter)
            << where;
        for (int32_t h = 1; h <= 18; ++h) {
            Quenvar::ScriptObject* tile = table.tableChild("nar" + std::to_string(h));
            int32_t expected = h <= row.unlocked ? 4 : 1;
            if (h == row.hole) expected = h <= row.unlocked ? 3 : 2;
            EXPECT_EQ(table.frameOf(tile), expected) << where << " tile " << h;
            EXPECT_EQ(TableTile::get_level(tile), h);
            EXPECT_EQ(table.frameOf(TableTile::get_pic(tile)), h);
            EXPECT_TRUE(table.listens(tile, "mouseUp")) << h;
            auto* column = static_cast<Quenvar::DisplayObject*>(table.tableChild("sar" + std::to_string(h)));
            EXPECT_EQ(Display::call_get_scaleY(column), 0) << h;
        }
        for (int32_t m = 1; m <= 16; ++m) {
            Quenvar::ScriptObject* bubble = table.tableChild("medal" + std::to_string(m));
            EXPECT_EQ(table.frameOf(bubble), m == 2 || m == 3 ? m + 1 : 1) << where << " medal " << m;
            EXPECT_EQ(abcblock::medalselect_base::medalselect_base::instance::get_medal(bubble), m);
        }
        Quenvar::ScriptObject* banks = table.tableChild("banks");
        for (const char* tab : {"bank0", "bank1", "bank2", "bank3"})
            EXPECT_TRUE(table.listens(table.child(banks, tab), "mouseUp")) << tab;
        EXPECT_TRUE(table.listens(table.tableChild("playagain_btn"), "mouseUp"));
        Quenvar::ScriptObject* music = table.tableChild("music");
        EXPECT_TRUE(table.listens(table.child(music, "music1_btn"), "click"));
        EXPECT_TRUE(table.listens(table.child(music, "music2_btn"), "click"));
        std::vector<std::string> meds;
        for (int32_t m = 1; m <= 16; ++m)
            meds.push_back(m == 2 || m == 3 ? "meds" + std::to_string(m) : m == 4 ? "meds1" : "meds0");
        EXPECT_EQ(table.game.player.traces, meds) << where;
        // The tab buttons show their bank; the music switch turns the music off and on.
        table.setBank(3, 500, 0, 0, 2);
        EXPECT_EQ(table.tap(table.child(banks, "bank3")), 0);
        EXPECT_EQ(Self::get_private_showbank(self), 3);
        EXPECT_EQ(table.fieldText("parpoints"), "9000");
        EXPECT_EQ(table.tap(table.child(music, "music1_btn"), "click"), 0);
        EXPECT_FALSE(Self::get_private_musicEnabled(self));
        EXPECT_EQ(table.frameOf(music), 2);
        EXPECT_EQ(table.latestSound(), "menu");
        EXPECT_EQ(table.tap(table.child(music, "music2_btn"), "click"), 0);
        EXPECT_TRUE(Self::get_private_musicEnabled(self));
        EXPECT_EQ(table.frameOf(music), 1);
        EXPECT_EQ(table.latestSound(), "music1");
    }
    // The tab hover helpers and the par check's hiding, which the game attaches nowhere.
    TableGame table;
    Quenvar::MovieClipObject* self = table.self;
    Self::call_private_MouseOverTab(self, nullptr);
    EXPECT_TRUE(Self::get_private_overtab(self));
    const std::string hover = table.latestSound();
    EXPECT_TRUE(hover.size() == 6 && hover.rfind("hover", 0) == 0 && hover[5] >= '1' && hover[5] <= '4')
        << hover;
    Self::call_private_MouseOutTab(self, nullptr);
    EXPECT_FALSE(Self::get_private_overtab(self));
    Quenvar::MovieClipObject* tab = table.game.newClip();
    Quenvar::MovieClipObject* check = table.game.newClip();
    table.game.setChild(tab, "checkpar", check);
    table.game.listen(tab, "mouseUp", Self::dispatch::private_HideCheckpar);
    ASSERT_EQ(table.tap(tab), 0);
    EXPECT_FALSE(Display::call_get_visible(check));
}

// A tap on a tile shows it alone; a locked hole is only shown, an unlocked one is armed by
// the first tap and picked by the second; debug mode opens every hole. The pick starts the
// hole in the tally's next pass.
TEST(GameMain, ATileTappedTwicePicksItsHoleAndTheTallyStartsIt) {
    TableGame table;
    Quenvar::MovieClipObject* self = table.self;
    Self::set_private_unlocked(self, 6);
    Self::set_private_hole(self, 3);
    ASSERT_EQ(table.game.errorOf([&] { Self::call_private_OpenTable(self); }), 0);
    auto tile = [&](int32_t h) { return table.tableChild("nar" + std::to_string(h)); };

    const struct {
        int32_t hole;
        bool debug;
        bool armed;
        int32_t picked;
    } taps[] = {{9, false, false, 0}, {9, false, false, 0}, {5, false, true, 0},
                {5, false, true, 5},  {12, true, true, 5},  {12, true, true, 12}};
    for (const auto& row : taps) {
        Self::set_private_debugmode(self, row.debug);
        ASSERT_EQ(table.tap(tile(row.hole)), 0) << row.hole;
        for (int32_t h = 1; h <= 18; ++h)
            EXPECT_EQ(TableTile::get_out(tile(h)), h != row.hole) << row.hole << " " << h;
        EXPECT_EQ(abcblock::myData::myData::statics::get_lsel(Quenvar::atomObject(
                      table.game.toplevel->getDefinitionByName(table.game.string("myData")))),
                  row.hole);
        EXPECT_EQ(TableTile::get_confirm(tile(row.hole)), row.armed) << row.hole;
        EXPECT_EQ(Self::get_private_levelpick(self), row.picked) << row.hole;
        auto* disc = static_cast<Quenvar::DisplayObject*>(TableTile::get_disc(tile(row.hole)));
        if (row.armed) {
            EXPECT_TRUE(Display::call_get_visible(disc)) << row.hole;
            EXPECT_EQ(Display::call_get_scaleX(disc), 0.3);
            EXPECT_EQ(table.latestSound(), "bip");
        }
    }
    // The instructions panel, still up, goes before the picked hole starts.
    ASSERT_EQ(table.game.errorOf([&] { Self::call_private_AddInstructions(self); }), 0);
    Quenvar::ScriptObject* panel = Self::get_private_instructions(self);
    ASSERT_NE(panel, nullptr);
    Self::set_private_levelpick(self, 4);
    ASSERT_EQ(table.tallyPass(), 0);
    EXPECT_EQ(Self::get_private_hole(self), 4);
    EXPECT_EQ(Self::get_private_levelpick(self), 0);
    EXPECT_EQ(Self::get_private_instructions(self), nullptr);
    EXPECT_EQ(Display::call_get_parent(static_cast<Quenvar::DisplayObject*>(panel)), nullptr);
    EXPECT_EQ(Self::get_private_introstage(self), 4);
    EXPECT_EQ(Self::get_private_md(self), 2);
    EXPECT_TRUE(Self::get_private_holestart(self));
    EXPECT_EQ(Self::get_private_syncTimer(self), 16) << "the run's clock restarts, then the pass's 16 ms";
    EXPECT_EQ(Self::get_private_popup(self), 0) << "the hole's set-up closes the table";
    // The frame loop runs the tally in both its passes while the table is open: a pick
    // made on a tile starts its hole in the first.
    ASSERT_EQ(table.game.errorOf([&] { Self::call_private_OpenTable(self); }), 0);
    Self::set_private_levelpick(self, 7);
    Self::set_private_syncFrame(self, 50);
    ASSERT_EQ(table.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0);
    EXPECT_EQ(Self::get_private_hole(self), 7);
    EXPECT_EQ(Self::get_private_levelpick(self), 0);
    EXPECT_EQ(Self::get_private_syncTimer(self), 32) << "restarted in the first pass";
}

// The tally of bank 0 after a finished course: par points, glimmer points, time and total
// counted hole by hole 70 ms apart, the rank and the scores sent, then the medals presented
// 200 ms apart; a course never completed shows the glimmer locked and goes on at once.
TEST(GameMain, TheTallyCountsTheBankStepByStep) {
    for (bool completed : {true, false}) {
        TableGame table;
        Quenvar::MovieClipObject* self = table.self;
        const std::string where = completed ? "completed" : "never completed";
        Self::set_private_hole(self, 19);
        Self::set_private_completeonce(self, completed);
        Self::set_private_syncFrame(self, 100);
        Self::set_private_syncTimer(self, 1600);
        ASSERT_EQ(table.game.errorOf([&] { Self::call_private_OpenTable(self); }), 0);
        table.setBank(0, 5000, 2000, 185500, -4);
        table.setBank(2, 5000, 2000, 185500, -4);
        table.put(table.row(Self::get_private_points(self), 0), 3, 6000);
        table.put(table.row(Self::get_private_glimmer(self), 0), 3, 4000);
        table.put(table.row(Self::get_private_points(self), 0), 0, 91000);
        for (int32_t m = 1; m <= 16; ++m)
            table.put(Self::get_private_medals(self), m, m == 3 ? 2 : m == 5 ? 3 : 0);
        Self::set_private_figurefill(self, 0);
        Self::set_private_authGC(self, false);
        table.game.player.traces.clear();
        struct Change {
            int32_t clock, type, climb;
        };
        std::vector<Change> changes;
        std::vector<std::pair<int32_t, std::string>> sounds;
        Quenvar::ScriptObject* mixer = table.tableChild("mixer");
        for (int pass = 0; pass < 700 && Self::get_private_totaltype(self) < 7; ++pass) {
            const int32_t now = Self::get_private_syncTimer(self);
            const int32_t type = Self::get_private_totaltype(self),
                          climb = Self::get_private_totalclimb(self);
            TableSounds::set_private_mysoundobj(table.sounds, nullptr);
            ASSERT_EQ(table.tallyPass(), 0) << where << " at " << now;
            if (Self::get_private_totaltype(self) != type || Self::get_private_totalclimb(self) != climb)
                changes.push_back(
                    {now, Self::get_private_totaltype(self), Self::get_private_totalclimb(self)});
            if (!table.latestSound().empty()) sounds.push_back({now, table.latestSound()});
            // The time state waits for the mixer's animation, 20 passes here.
            if (Self::get_private_totaltype(self) == 3 && now > changes.back().clock + 320)
                TableClip::call_gotoAndStop(static_cast<Quenvar::MovieClipObject*>(mixer),
                                            Quenvar::stringToAtom(table.game.string("readytotal")), nullptr);
        }
        ASSERT_EQ(Self::get_private_totaltype(self), 7) << where;
        // State 0 in the first pass past the opening; par step k in the first pass after
        // 1616 + (k - 1) x 70; the state ends in the pass of its 18th step.
        ASSERT_GE(changes.size(), 20u);
        EXPECT_EQ(changes[0].clock, 1616);
        EXPECT_EQ(changes[0].type, 1);
        for (int32_t k = 1; k <= 17; ++k) {
            const int32_t due = 1616 + (k - 1) * 70;
            EXPECT_EQ(changes[k].clock, due + 16 - due % 16) << where << " par step " << k;
            EXPECT_EQ(changes[k].climb, k + 1);
        }
        EXPECT_EQ(changes[18].type, 2) << "the 18th step hands over";
        EXPECT_EQ(changes[18].clock, 1616 + 17 * 70 + 16 - (1616 + 17 * 70) % 16);
        EXPECT_EQ(Self::get_private_submitstroke(self), 5000 * 17 + 6000);
        EXPECT_EQ(table.fieldText("parpoints"), "91000");
        EXPECT_EQ(table.fieldText("parresult"), "-4 under par");
        EXPECT_EQ(table.fieldText("glimmerpoints"), completed ? "38000" : "0");
        EXPECT_EQ(table.fieldText("glimmerresult"), completed ? "36 collectables" : "LOCKED");
        if (!completed) {
            EXPECT_EQ(changes[19].type, 3) << "the time state starts in the pass the glimmer state ends";
            EXPECT_EQ(changes[19].clock, changes[18].clock + 16);
        }
        EXPECT_EQ(table.fieldText("seconds"), "185");
        EXPECT_EQ(table.fieldText("clock"), "00:03:05");
        EXPECT_EQ(Self::get_private_submittime(self), 185);
        EXPECT_EQ(Self::get_private_submittotal(self), 91000 + 38000 - 185);
        EXPECT_EQ(table.fieldText("totalpoints"), std::to_string(91000 + 38000 - 185) + " POINTS");
        EXPECT_FALSE(table.fieldText("rank").empty());
        EXPECT_TRUE(Self::get_private_submitted(self)) << "a finished course sends its scores";
        // The medal steps: medal 3 shown after its hole is presented, medal 5 counted.
        EXPECT_EQ(table.at(Self::get_private_medals(self), 3), 3);
        EXPECT_EQ(table.at(Self::get_private_medals(self), 5), 3);
        EXPECT_EQ(table.frameOf(table.tableChild("medal3")), 4);
        EXPECT_EQ(Self::get_private_figureclimb(self), 2);
        EXPECT_EQ(Self::get_private_figurefill(self), 1);
        EXPECT_EQ(Self::get_private_sharetype(self), 5);
        const Change& medals = changes[changes.size() - 19];
        EXPECT_EQ(medals.type, 6) << where;
        for (int32_t k = 1; k <= 18; ++k) {
            const Change& step = changes[changes.size() - 19 + k];
            const int32_t due = medals.clock + k * 200;
            EXPECT_EQ(step.clock, due + 16 - due % 16) << where << " medal step " << k;
        }
        // Columns: the sum markers follow the bank, the heights are integers.
        auto* marker = static_cast<Quenvar::DisplayObject*>(table.tableChild("sar3"));
        EXPECT_NEAR(Display::call_get_scaleY(marker), 10000 * 0.0001 + 0.5, 1e-9);
        // A growing column stops once its eased step is below 1: 30 stops at 24, 25 at 19,
        // 20 at 14, 10 at 4, the glimmer columns also on a course never completed; the
        // glimmer column rides on the par column.
        const struct {
            const char* column;
            double height;
        } heights[] = {{"bar3", 24}, {"war3", 14}, {"bar4", 19}, {"war4", 4}};
        for (const auto& column : heights) {
            Quenvar::ScriptObject* clip = table.tableChild(column.column);
            auto* grown = static_cast<Quenvar::DisplayObject*>(table.child(clip, "collumn"));
            auto* top = static_cast<Quenvar::DisplayObject*>(table.child(clip, "top"));
            EXPECT_EQ(Display::call_get_height(grown), column.height) << where << " " << column.column;
            EXPECT_EQ(Display::call_get_y(top), -Display::call_get_height(grown)) << column.column;
        }
        auto columnY = [&](const char* name) {
            return Display::call_get_y(static_cast<Quenvar::DisplayObject*>(table.tableChild(name)));
        };
        EXPECT_NEAR(columnY("war3"), columnY("bar3") - 24 * 1.2 - 3, 1e-9);
        // Sounds: the par count's fill and beeps, the score sounds, the time score.
        std::vector<std::string> heard;
        for (const auto& sound : sounds) heard.push_back(sound.second);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "beep"), completed ? 54 : 36) << where;
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "timescore"), 1);
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "fill3"), 1);
        const auto& traces = table.game.player.traces;
        EXPECT_EQ(std::count(traces.begin(), traces.end(), "totalpoints3"), 18);
        EXPECT_EQ(std::count(traces.begin(), traces.end(), "submitting scores"), 1);
        EXPECT_EQ(traces.front(), "totalpoints2");
        EXPECT_EQ(traces.back(), "totaltype_6");
    }
}

// From the info button (or the info panel) the table shows bank 0 complete at once; only
// the medal steps run.
TEST(GameMain, TheScoresButtonShowsBankZeroAtOnceAndOnlyTheMedalsStep) {
    TableGame table;
    Quenvar::MovieClipObject* self = table.self;
    Self::set_private_hole(self, 6);
    Self::set_private_gametime(self, 61000);
    for (int32_t h = 1; h <= 5; ++h) table.put(table.row(Self::get_private_points(self), 0), h, 4000);
    table.put(Self::get_private_medals(self), 1, 2);
    // A rating prompt is due: the first medal step asks for it, a device without the
    // rating kit's extension shows nothing and goes on.
    Self::set_private_preorderReview(self, true);
    // The interface's info button takes the player there, as start-up registers it.
    Quenvar::ScriptObject* info = table.child(Self::get_private_UI(self), "info_btn");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(table.tap(info, "click"), 0);
    EXPECT_EQ(Self::get_private_popup(self), 1);
    EXPECT_EQ(Self::get_private_totaltype(self), 6);
    EXPECT_EQ(table.fieldText("parpoints"), "20000");
    EXPECT_EQ(table.fieldText("seconds"), "61");
    EXPECT_EQ(table.fieldText("totalpoints"), "19939  POINTS");
    std::vector<int32_t> types;
    for (int pass = 0; pass < 240; ++pass) {
        ASSERT_EQ(table.tallyPass(), 0) << pass;
        types.push_back(Self::get_private_totaltype(self));
    }
    EXPECT_EQ(types.front(), 6);
    EXPECT_EQ(types.back(), 7);
    EXPECT_EQ(table.fieldText("parpoints"), "20000") << "no counting state runs";
    EXPECT_EQ(table.at(Self::get_private_medals(self), 1), 3);
    EXPECT_EQ(table.frameOf(table.tableChild("medal1")), 2);
    EXPECT_FALSE(Self::get_private_submitted(self)) << "a game still being played";
    EXPECT_FALSE(Self::get_private_preorderReview(self));
}

// A table opened over an open table takes the old one down with every listener it had:
// its hole tiles, tabs, buttons and music switches; the new table hides the course, its
// close button closes it with the menu sound, and its info button leads to the info
// panel, whose scores button comes back to a table.
TEST(GameMain, ATableOpenedAgainReplacesTheOpenOneAndItsListeners) {
    TableGame table;
    Quenvar::MovieClipObject* self = table.self;
    Self::set_private_hole(self, 3);
    Self::set_private_unlocked(self, 6);
    ASSERT_EQ(table.game.errorOf([&] { Self::call_private_OpenTable(self); }), 0);
    Quenvar::ScriptObject* first = table.table();
    ASSERT_NE(first, nullptr);
    auto* fore = static_cast<Quenvar::DisplayObject*>(Self::get_private_fore(self));
    EXPECT_FALSE(Display::call_get_visible(fore)) << "the course is hidden under the table";
    Quenvar::ScriptObject* music = table.child(first, "music");
    const struct {
        Quenvar::ScriptObject* target;
        const char* type;
    } listened[] = {{table.child(first, "nar1"), "mouseUp"},
                    {table.child(first, "nar18"), "mouseUp"},
                    {table.child(table.child(first, "banks"), "bank2"), "mouseUp"},
                    {table.child(first, "info_btn"), "mouseUp"},
                    {table.child(first, "playagain_btn"), "mouseUp"},
                    {table.child(first, "highscores_btn"), "mouseUp"},
                    {table.child(first, "close_btn"), "mouseUp"},
                    {table.child(music, "music1_btn"), "click"},
                    {table.child(music, "music2_btn"), "click"}};
    for (const auto& entry : listened) {
        ASSERT_NE(entry.target, nullptr);
        EXPECT_TRUE(table.listens(entry.target, entry.type));
    }
    ASSERT_EQ(table.game.errorOf([&] { Self::call_private_OpenTable(self); }), 0);
    EXPECT_NE(table.table(), first);
    EXPECT_EQ(Display::call_get_parent(static_cast<Quenvar::DisplayObject*>(first)), nullptr);
    EXPECT_EQ(Self::get_private_popup(self), 1);
    for (const auto& entry : listened) EXPECT_FALSE(table.listens(entry.target, entry.type));
    EXPECT_FALSE(Display::call_get_visible(fore));

    ASSERT_EQ(table.tap(table.tableChild("info_btn")), 0);
    EXPECT_EQ(Self::get_private_popup(self), 2);
    EXPECT_EQ(table.table(), nullptr);
    Quenvar::ScriptObject* scores = table.child(Self::get_private_helptag(self), "scores_btn");
    ASSERT_NE(scores, nullptr);
    EXPECT_TRUE(table.listens(scores, "mouseUp"));
    ASSERT_EQ(table.tap(scores), 0);
    EXPECT_EQ(Self::get_private_popup(self), 1);
    EXPECT_EQ(Self::get_private_helptag(self), nullptr);
    EXPECT_FALSE(table.listens(scores, "mouseUp"));

    ASSERT_EQ(table.tap(table.tableChild("close_btn")), 0);
    EXPECT_EQ(Self::get_private_popup(self), 0);
    EXPECT_EQ(table.table(), nullptr);
    EXPECT_EQ(table.latestSound(), "menu");
    EXPECT_TRUE(Display::call_get_visible(fore));
}

// Play again asks once (frame 5) during a game; a touch going down and a release away
// from it drop the question; a second tap starts again: at hole 1 from the third game
// on, else back to the intro. After a finished course the button plays again at once.
TEST(GameMain, PlayAgainAsksOnceThenStartsAgain) {
    const struct {
        int32_t hole, completes, introstage;
        int32_t startedHole, md, introAfter;
    } cases[] = {{5, 3, 4, 1, 2, 4}, {5, 1, 4, 5, -1, 2}, {5, 1, 2, 5, 0, 2}, {19, 3, 4, 1, 2, 4}};
    for (const auto& row : cases) {
        TableGame table;
        Quenvar::MovieClipObject* self = table.self;
        const std::string where =
            "hole " + std::to_string(row.hole) + " completes " + std::to_string(row.completes);
        Self::set_private_hole(self, row.hole);
        Self::set_private_completes(self, row.completes);
        Self::set_private_introstage(self, row.introstage);
        Self::set_private_md(self, 0);
        Self::set_private_syncTimer(self, 160000);
        ASSERT_EQ(table.game.errorOf([&] { Self::call_private_OpenTable(self); }), 0);
        Quenvar::ScriptObject* again = table.tableChild("playagain_btn");
        if (row.hole <= 18) {
            ASSERT_EQ(table.tap(again), 0) << where;
            EXPECT_EQ(table.frameOf(again), 5) << where;
            EXPECT_FALSE(Self::get_private_confirmEnable(self));
            EXPECT_EQ(table.latestSound(), "bip");
            // A touch goes down, then is released elsewhere: the question is dropped.
            Self::set_private_mouseb(self, 1);
            Self::set_private_lmb(self, 0);
            ASSERT_EQ(table.tallyPass(), 0);
            EXPECT_TRUE(Self::get_private_confirmEnable(self));
            Self::set_private_mouseb(self, 0);
            Self::set_private_lmb(self, 1);
            ASSERT_EQ(table.tallyPass(), 0);
            EXPECT_EQ(table.frameOf(again), 1) << where;
            EXPECT_EQ(Self::get_private_hole(self), row.hole);
            // Armed again, and put back to rest by the helper that does it alone.
            ASSERT_EQ(table.tap(again), 0) << where;
            EXPECT_EQ(table.frameOf(again), 5) << where;
            Self::call_private_CloseConfirm(self, nullptr);
            EXPECT_EQ(table.frameOf(again), 1) << where;
            ASSERT_EQ(table.tap(again), 0) << where;
        }
        Self::set_private_syncTimer(self, 160000);
        ASSERT_EQ(table.tap(again), 0) << where;
        EXPECT_EQ(table.frameOf(again), 1) << where;
        EXPECT_EQ(Self::get_private_hole(self), row.startedHole) << where;
        EXPECT_EQ(Self::get_private_md(self), row.md) << where;
        EXPECT_EQ(Self::get_private_introstage(self), row.introAfter) << where;
        if (row.md == -1) {
            EXPECT_EQ(Self::get_private_stopwatch(self), 60000) << where;
        }
    }
}

// The closing scene after the last hole: the rocket takes off and the music fades; then
// its score button takes a listener, which arms the table's opening, and gives way to the
// play button; the end-of-hole tally opens the table once the medal show is over. The
// play button plays again; a new run's set-up takes what is left of the listeners off.
TEST(GameMain, TheClosingScenesScoreButtonLeadsToTheTable) {
    TableGame table;
    Quenvar::MovieClipObject* self = table.self;
    Self::set_private_hole(self, 19);
    Self::set_private_md(self, 2);
    Self::set_private_adtime(self, 0);
    Self::set_private_animstarted(self, true);
    Self::set_private_mvol(self, 0.8);
    Self::set_private_completes(self, 3);
    table.put(Self::get_private_stages(self), 18, 1);
    Self::set_private_syncTimer(self, 4800);
    Self::set_private_stopwatch(self, 800);
    Quenvar::ScriptObject* takeoffClip =
        table.child(table.child(Self::get_private_gamebg(self), "rocketstuff"), "takeoff");
    ASSERT_NE(takeoffClip, nullptr);
    auto scenePass = [&] {
        Quenvar::MethodFrameScope scope(table.game.core, table.env);
        abcblock::Main::code::tallyHole(scope.frame(), self, table.env);
    };
    ASSERT_EQ(table.game.errorOf(scenePass), 0);
    // The scene's orbit is there from the takeoff on: its score button takes its listener
    // in the same pass.
    EXPECT_EQ(table.at(Self::get_private_stages(self), 18), 3);
    EXPECT_EQ(Self::get_private_mfrm(self), 1);
    EXPECT_FALSE(Self::get_private_animstarted(self));
    EXPECT_NEAR(Self::get_private_mvol(self), 0.8 - 0.001 - 0.0015, 1e-12) << "the fade starts at once";
    EXPECT_EQ(table.frameOf(takeoffClip), 2);
    Quenvar::ScriptObject* space = table.child(takeoffClip, "space");
    ASSERT_NE(space, nullptr);
    Quenvar::ScriptObject* score = table.child(space, "score_btn");
    Quenvar::ScriptObject* play = table.child(space, "play_btn");
    EXPECT_TRUE(table.listens(score, "click"));
    EXPECT_FALSE(Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(play)));
    // The music fades in every pass, the takeoff and the button are not done again.
    for (int pass = 0; pass < 3; ++pass) ASSERT_EQ(table.game.errorOf(scenePass), 0);
    EXPECT_NEAR(Self::get_private_mvol(self), 0.8 - 0.001 - 4 * 0.0015, 1e-12);
    EXPECT_EQ(table.at(Self::get_private_stages(self), 18), 3);
    table.game.player.traces.clear();
    Self::set_private_syncTimer(self, 9600);
    ASSERT_EQ(table.tap(score, "click"), 0);
    EXPECT_EQ(Self::get_private_completestopwatch(self), 9600);
    EXPECT_EQ(Self::get_private_ctime(self), 8800);
    EXPECT_FALSE(table.listens(score, "click"));
    EXPECT_FALSE(Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(score)));
    EXPECT_TRUE(Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(play)));
    EXPECT_TRUE(table.listens(play, "click"));
    EXPECT_EQ(table.latestSound(), "menu");
    EXPECT_EQ(table.game.player.traces, std::vector<std::string>{"event removed"});
    // The end-of-hole tally: no medal show, so the table opens in the next pass.
    Self::set_private_medalstopwatch(self, 0);
    ASSERT_EQ(table.game.errorOf(scenePass), 0);
    EXPECT_EQ(Self::get_private_popup(self), 1);
    ASSERT_NE(table.table(), nullptr);
    EXPECT_EQ(table.frameOf(table.tableChild("playagain_btn")), 3);
    EXPECT_EQ(Self::get_private_completestopwatch(self), 0);
    // The play button plays again: the third game starts at hole 1.
    table.game.player.traces.clear();
    ASSERT_EQ(table.tap(play, "click"), 0);
    EXPECT_FALSE(table.listens(play, "click"));
    EXPECT_FALSE(Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(play)));
    EXPECT_EQ(table.game.player.traces.front(), "PBC event removed");
    EXPECT_EQ(Self::get_private_hole(self), 1);
}

}  // namespace
