// The movie of the game's symbols as the build writes it from the symbol manifest: it
// opens with the stubs of the symbol classes' blocks, bases first, and its SymbolClass
// tag binds each sprite and sound to its class by qualified name. Loading it loads the
// blocks and binds every symbol, packaged or top-level, each sprite with the frames its
// class needs (a timeline at least as long as its highest scripted frame) and each sound
// with its own length.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.media.h"
#include "GameSymbolsRecords.h"
#include "GamebgCalls.h"
#include "Glimmerhop_fla_citymove_99Calls.h"
#include "SFXCalls.h"
#include "StandardUICalls.h"
#include "StandardUICode.h"
#include "api/ApiClassLookup.h"
#include "api/display/DisplayObject.h"
#include "api/display/MovieClipObject.h"
#include "api/media/SoundChannelObject.h"
#include "api/media/SoundObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/text/FontObject.h"
#include "base/vmpi/ClockSource.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/ClassCharacterMap.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "myDataCalls.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "tests/player/GameSymbolsMovie.h"
#include "tests/player/SoundFixtures.h"
#include "tests/player/TouchMovies.h"
#include "tools/swf/Json.h"
#include "tools/swf/MovieWriter.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace {

using namespace gamesymbolstest;

// A segmented timeline placed on the stage rests on frame 1, its class's frame-1 stop,
// and once set playing runs to its next stop frame, 126, and stays there.
TEST(GameSymbolsMovie, ASegmentedTimelineRestsOnItsStopFrames) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    movietest::TouchPlayer player{clock};
    coreplayer::ScriptPlayer& movie =
        movietest::playTouchMovie(player, clock, abcblocks::GameSymbols::registerRecords, symbolsMovie(),
                                  Zunder::SRECT{0, 942, 0, 706});
    coreplayer::SCharacter* torpedo = boundSprite(player, movie, "Glimmerhop_fla::torpedo_seq_372");
    ASSERT_NE(torpedo, nullptr);
    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasMatrix;
    info.character = torpedo;
    info.matrix.setIdentity(&player);
    info.depth = 100;
    coreplayer::SObject* placed = player.placeObject(movie.rootObject, info);
    ASSERT_NE(placed, nullptr);
    player.avmCore()->queueForConstruction(placed);
    player.avmCore()->executeQueued();
    ASSERT_NE(placed->getScriptObject(), nullptr) << (player.traces.empty() ? "" : player.traces.front());
    auto playFrames = [&](int frames) {
        for (int i = 0; i < frames * 4; ++i) {
            clock.advance(10 * 1'000'000ull);
            player.doPlay(true);
        }
    };
    playFrames(20);
    ASSERT_NE(placed->timeline.get(), nullptr);
    EXPECT_EQ(placed->timeline->currentFrame, 0) << "frame 1 stops it";
    placed->timeline->play(false);
    playFrames(200);
    EXPECT_EQ(placed->timeline->currentFrame, 125) << "frame 126 stops it";
}

// Each course and scenery timeline placed on the stage comes to rest on its rest frame
// (a frame-1 stop, a frame-2 stop after frame 1 plays, or a later stop it plays to on its
// own) and, each time it is set playing, plays only to its next stop frame and holds.
struct RestAndStops {
    const char* name;
    int rest;                // 1-based
    std::vector<int> stops;  // the frames each later start plays to
};

void expectRestAndSegments(const RestAndStops& c) {
    SymbolsMovieCode loaded{"iPhone3,1"};
    coreplayer::SObject* placed = placeSymbol(loaded.player, loaded.movie, c.name, 100);
    ASSERT_NE(placed, nullptr) << c.name;
    ASSERT_NE(placed->timeline.get(), nullptr) << c.name;
    auto playFrames = [&](int frames) {
        for (int i = 0; i < frames * 4; ++i) {
            loaded.clock.advance(10 * 1'000'000ull);
            loaded.player.doPlay(true);
        }
    };
    playFrames(std::max(60, c.rest + 20));
    EXPECT_EQ(placed->timeline->currentFrame + 1, c.rest) << c.name;
    int at = c.rest;
    for (int stop : c.stops) {
        placed->timeline->play(false);
        playFrames(stop - at + 20);
        EXPECT_EQ(placed->timeline->currentFrame + 1, stop) << c.name << " from " << at;
        at = stop;
    }
    EXPECT_TRUE(loaded.player.traces.empty()) << c.name << ": " << loaded.player.traces.front();
}

TEST(GameSymbolsMovie, CourseTimelinesRestAndPlayOneSegmentPerStart) {
    const RestAndStops cases[] = {
        {"Glimmerhop_fla::lightpath_147", 1, {}},
        {"Glimmerhop_fla::banks_291", 1, {}},
        {"Airriser", 1, {38}},
        {"Glimmerhop_fla::crator_126", 1, {197}},
        {"Glimmerhop_fla::event_field_30", 1, {256, 516}},
        {"Glimmerhop_fla::mixer_302", 1, {47, 95, 148}},
        {"Glimmerhop_fla::ski_movie_47", 1, {169, 340, 397, 535, 601}},
        {"Glimmerhop_fla::tonguemove_102", 1, {60, 100}},
        {"Glimmerhop_fla::Birdanim_132", 2, {124}},
        {"Glimmerhop_fla::lilypads_48", 2, {31, 115, 158}},
        {"Glimmerhop_fla::boostUp_223", 17, {}},
        {"Glimmerhop_fla::cloud2_44", 44, {}},
    };
    for (const auto& c : cases) expectRestAndSegments(c);
}

// The interface and effect timelines rest at frame 1, play once and hold, or run one
// stretch between stops per start, as their frame scripts say.
TEST(GameSymbolsMovie, InterfaceTimelinesRestAndPlayOneSegmentPerStart) {
    const RestAndStops cases[] = {
        {"Fingernotice", 1, {}},
        {"Glimmerhop_fla::levelpic_268", 1, {}},
        {"Glimmerhop_fla::rainbow_mini_237", 1, {}},
        {"Glimmerhop_fla::stroketab_487", 21, {}},
        {"Cexplosion", 31, {}},
        {"Intro_Brindlow", 116, {}},
        {"Glimmerhop_fla::orbittab_166", 186, {}},
        {"Glimmerhop_fla::fireworkcolour_164", 1, {29}},
        {"Glimmerhop_fla::fireworklaunch_163", 1, {39}},
        {"Glimmerhop_fla::ML_Logo_330", 1, {102}},
        {"Glimmerhop_fla::ballripple_move_245", 2, {20}},
        {"Glimmerhop_fla::pointszoom_225", 3, {20}},
        {"Instructions", 10, {24}},
        {"Glimmerhop_fla::balldrop_240", 6, {46, 58}},
        {"Glimmerhop_fla::_3Dball_143", 1, {75, 82, 89, 96, 103}},
    };
    for (const auto& c : cases) expectRestAndSegments(c);
}

// The wobbling ball and the new-best marker rest at frame 1 and, once played, repeat
// from frame 2 without passing frame 1; the drag notice plays from frame 1 and from frame
// 75 goes on at its "loop" label.
TEST(GameSymbolsMovie, InterfaceLoopsComeBackToTheirSecondFrameOrLabel) {
    const struct {
        const char* name;
        bool played;  // set playing after it rests
        int lowest;   // the frames the loop shows
        int highest;
    } cases[] = {
        {"Glimmerhop_fla::ballwobble_142", true, 2, 20},
        {"Glimmerhop_fla::newbestvantor_297", true, 2, 7},
        {"DragNotice", false, 30, 74},
    };
    for (const auto& c : cases) {
        SymbolsMovieCode loaded{"iPhone3,1"};
        coreplayer::SObject* placed = placeSymbol(loaded.player, loaded.movie, c.name, 100);
        ASSERT_NE(placed, nullptr) << c.name;
        if (c.played) {
            const std::vector<int> resting = framesShown(loaded, placed, 5);
            EXPECT_EQ(resting, std::vector<int>(5, 1)) << c.name;
            placed->timeline->play(false);
        }
        std::vector<int> shown = framesShown(loaded, placed, 200);
        shown.erase(shown.begin(), shown.begin() + 80);  // past the first pass
        EXPECT_EQ(*std::min_element(shown.begin(), shown.end()), c.lowest) << c.name;
        EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), c.highest) << c.name;
        EXPECT_TRUE(loaded.player.traces.empty()) << c.name << ": " << loaded.player.traces.front();
    }
}

// A timeline whose frame script jumps by frame number comes back to rest after one pass
// per start, or loops without end. A jump made by a frame's script is carried out in the
// update that enters that frame, so a frame that jumps away is never shown: a loop to
// frame 29 shows 1 to 28, and a clip that leaves frame 1 at once never shows frame 1.
TEST(GameSymbolsMovie, CourseTimelinesJumpBackToRestOrLoop) {
    const struct {
        const char* name;
        int placedOn;  // the frame it stands on once placed and constructed
        int rest;      // 1-based; 0 for a timeline that never rests
        int lowest;    // the frames a pass or the loop shows after the one it starts on
        int highest;
        int end;  // where a pass ends
        int passes;
    } cases[] = {
        {"Glimmerhop_fla::conveyor_412", 1, 1, 1, 43, 1, 2},
        {"Portalanim", 1, 2, 2, 25, 2, 2},  // frames 3 to 25, then at rest on 2
        {"Glimmerhop_fla::RobotArmAnim_90", 1, 1, 1, 212, 1, 2},
        {"Glimmerhop_fla::balloon_rise_140", 2, 2, 3, 219, 219, 1},
        {"Glimmerhop_fla::cloud_52", 1, 0, 1, 28, 0, 0},
        {"Glimmerhop_fla::cloudsmall_51", 1, 0, 1, 28, 0, 0},
        {"Glimmerhop_fla::skilift_loop_57", 1, 0, 1, 17, 0, 0},
        {"Glimmerhop_fla::hotspringarrowmove_77", 2, 0, 2, 50, 0, 0},
    };
    for (const auto& c : cases) {
        SymbolsMovieCode loaded{"iPhone3,1"};
        coreplayer::SObject* placed = placeSymbol(loaded.player, loaded.movie, c.name, 100);
        ASSERT_NE(placed, nullptr) << c.name;
        ASSERT_NE(placed->timeline.get(), nullptr) << c.name;
        EXPECT_EQ(placed->timeline->currentFrame + 1, c.placedOn)
            << c.name << ": a frame-1 jump is made as the frame is entered";
        if (c.rest == 0) {
            const std::vector<int> shown = framesShown(loaded, placed, 3 * c.highest);
            EXPECT_EQ(*std::min_element(shown.begin(), shown.end()), c.lowest) << c.name;
            EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), c.highest) << c.name;
            EXPECT_GE(std::count(shown.begin(), shown.end(), c.lowest), 2) << c.name << " loops";
        } else {
            const std::vector<int> resting = framesShown(loaded, placed, 10);
            EXPECT_EQ(std::count(resting.begin() + 1, resting.end(), c.rest), 9) << c.name;
            for (int pass = 0; pass < c.passes; ++pass) {
                placed->timeline->play(false);
                const std::vector<int> shown = framesShown(loaded, placed, c.highest + 10);
                EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), c.highest) << c.name;
                EXPECT_EQ(*std::min_element(shown.begin(), shown.end()), c.lowest) << c.name;
                EXPECT_EQ(std::count(shown.end() - 5, shown.end(), c.end), 5)
                    << c.name << " ends pass " << pass << " held on " << c.end;
            }
        }
        EXPECT_TRUE(loaded.player.traces.empty()) << c.name << ": " << loaded.player.traces.front();
    }
}

// A gem plays its idle frames from the "loop" label to frame 36 again and again; sent
// to "collected" or "disolve" it plays on to frame 51, goes on at "end" and comes to
// rest on frame 82, under the "end" label.
TEST(GameSymbolsMovie, AGemLoopsItsIdleFramesAndEndsItsClosingOnes) {
    for (const char* closing : {"collected", "disolve"}) {
        SymbolsMovieCode loaded{"iPhone3,1"};
        coreplayer::SObject* gem = placeSymbol(loaded.player, loaded.movie, "Collectable01", 100);
        ASSERT_NE(gem, nullptr);
        const std::vector<int> idle = framesShown(loaded, gem, 90);
        EXPECT_EQ(*std::max_element(idle.begin(), idle.end()), 36) << "frame 37 jumps as it is entered";
        const auto last = std::find(idle.begin(), idle.end(), 36);
        ASSERT_NE(last, idle.end());
        ASSERT_NE(last + 1, idle.end());
        EXPECT_EQ(*(last + 1), 11) << "back at the \"loop\" label";
        EXPECT_EQ(*std::min_element(last, idle.end()), 11);

        auto* clip = static_cast<Quenvar::MovieClipObject*>(gem->getScriptObject());
        clip->gotoAndPlay(loaded.core->internStringLatin1(closing)->toAtom(), nullptr);
        const std::vector<int> shown = framesShown(loaded, gem, 80);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), 51), 0) << closing << ": frame 51 jumps to \"end\"";
        EXPECT_NE(std::find(shown.begin(), shown.end(), 52), shown.end()) << closing;
        EXPECT_EQ(shown.back(), 82) << closing;
        EXPECT_EQ(std::count(shown.end() - 5, shown.end(), 82), 5) << closing << " rests on frame 82";
        EXPECT_STREQ(gem->timeline->currentLabel(), "end");
        EXPECT_TRUE(loaded.player.traces.empty()) << loaded.player.traces.front();
    }
}

// A wave clip starts its loop on a random frame from 2 to 39, each instance drawing its
// own, then loops frames 2 to 41 without coming back to frame 1; sent to frame 1 from
// outside it draws again. The draws come from the clock-seeded Math.random, so a run
// repeats.
TEST(GameSymbolsMovie, WaveClipsStartOnARandomFrameAndLoop) {
    for (const char* name : {"Glimmerhop_fla::airduct_wavemove_27", "Glimmerhop_fla::quiren_wavemove_14",
                             "Glimmerhop_fla::quiren_wavemove2_16"}) {
        SymbolsMovieCode loaded{"iPhone3,1"};
        std::vector<coreplayer::SObject*> waves;
        for (uint16_t depth = 100; depth < 160; ++depth) {
            waves.push_back(placeSymbol(loaded.player, loaded.movie, name, depth));
            ASSERT_NE(waves.back(), nullptr) << name;
        }
        std::set<int> starts;
        for (coreplayer::SObject* wave : waves) starts.insert(wave->timeline->currentFrame + 1);
        EXPECT_GE(*starts.begin(), 2) << name;
        EXPECT_LE(*starts.rbegin(), 39) << name;
        EXPECT_GE(starts.size(), 15u) << name << ": the instances draw their own frames";
        const std::vector<int> shown = framesShown(loaded, waves.front(), 120);
        EXPECT_EQ(*std::min_element(shown.begin(), shown.end()), 2) << name;
        EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), 40)
            << name << ": frame 41 jumps as it is entered";
        EXPECT_GE(std::count(shown.begin(), shown.end(), 2), 2) << name;

        std::set<int> redrawn;
        for (int i = 0; i < 30; ++i) {
            auto* clip = static_cast<Quenvar::MovieClipObject*>(waves.front()->getScriptObject());
            clip->gotoAndPlay(Quenvar::intToAtom(1), nullptr);
            redrawn.insert(waves.front()->timeline->currentFrame + 1);
        }
        EXPECT_GE(*redrawn.begin(), 2) << name;
        EXPECT_LE(*redrawn.rbegin(), 39) << name;
        EXPECT_GE(redrawn.size(), 8u) << name << ": frame 1 draws again";
        EXPECT_TRUE(loaded.player.traces.empty()) << name << ": " << loaded.player.traces.front();
    }
}

// The cow's head starts on one of its first eight frames (a draw of 0 or 1 is frame 1,
// playing on), plays to frame 16 and goes on from its "loop" label on frame 9, never
// back to 1.
TEST(GameSymbolsMovie, TheCowsHeadStartsAtRandomAndLoopsFromItsLabel) {
    SymbolsMovieCode loaded{"iPhone3,1"};
    std::vector<coreplayer::SObject*> heads;
    for (uint16_t depth = 100; depth < 140; ++depth) {
        heads.push_back(placeSymbol(loaded.player, loaded.movie, "Glimmerhop_fla::cowheadbob_39", depth));
        ASSERT_NE(heads.back(), nullptr);
    }
    std::set<int> starts;
    for (coreplayer::SObject* head : heads) starts.insert(head->timeline->currentFrame + 1);
    EXPECT_GE(*starts.begin(), 1);
    EXPECT_LE(*starts.rbegin(), 8);
    EXPECT_GE(starts.size(), 5u);
    const std::vector<int> shown = framesShown(loaded, heads.front(), 60);
    // Frame 16 jumps in the update that enters it, so 15 is followed by the label's 9.
    EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), 15);
    const auto fifteen = std::find(shown.begin(), shown.end(), 15);
    ASSERT_NE(fifteen, shown.end());
    ASSERT_NE(fifteen + 1, shown.end());
    EXPECT_EQ(*(fifteen + 1), 9) << "frame 16 goes on at the \"loop\" label";
    EXPECT_EQ(*std::min_element(fifteen, shown.end()), 9);
    EXPECT_GE(std::count(shown.begin(), shown.end(), 15), 3);
    EXPECT_TRUE(loaded.player.traces.empty()) << loaded.player.traces.front();
}

TEST(GameSymbolsMovie, LoadingBindsEverySpriteToItsClass) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    movietest::TouchPlayer player{clock};
    const std::vector<uint8_t> file = symbolsMovie();
    ASSERT_FALSE(file.empty()) << GAME_SYMBOLS_MOVIE;
    coreplayer::ScriptPlayer& movie = movietest::playTouchMovie(
        player, clock, abcblocks::GameSymbols::registerRecords, file, Zunder::SRECT{0, 942, 0, 706});
    coreplayer::PlayerToplevel* toplevel = player.avmCore()->playerToplevelForMovie(&movie);
    ASSERT_NE(toplevel, nullptr);
    coreplayer::ClassCharacterMap* classes = toplevel->classMapOf(&movie);

    // A timeline at least as long as its highest scripted frame.
    const struct {
        const char* name;  // the class's qualified name, as the movie binds it
        uint16_t leastFrames;
    } sprites[] = {
        {"Foreground", 1},
        {"Glimmerhop_fla::torpedo_seq_372", 275},
        {"Pausescreen", 1},
        {"levelpic01", 2},
        {"levelpic02", 2},
        {"beep", 0},
        {"Torpedo_sweep::wav", 0},
        {"Font01", 0},
        {"Font05", 0},
        {"StandardUI", 1},
        {"Mirelark1", 2},
        {"bip", 0},
        {"flourish12", 0},
        {"Airriser", 38},
        {"Glimmerhop_fla::airductarrowfade_22", 16},
        {"Glimmerhop_fla::airriser_332", 19},
        {"Glimmerhop_fla::quiren_water_3", 19},
        {"Glimmerhop_fla::aztecmove_91", 63},
        {"Glimmerhop_fla::block01_move_21", 7},
        {"Glimmerhop_fla::city_100", 160},
        {"Glimmerhop_fla::cityliftdown_128", 52},
        {"Glimmerhop_fla::citymove_99", 58},
        {"Glimmerhop_fla::crator_126", 197},
        {"Glimmerhop_fla::quiren_lift_4", 21},
        {"Glimmerhop_fla::museum_95", 90},
        {"Glimmerhop_fla::rocketshiptakeoff_153", 303},
        {"Glimmerhop_fla::sand_hole_29", 29},
        {"Glimmerhop_fla::event_field_30", 516},
        {"Glimmerhop_fla::mixer_302", 148},
        {"Glimmerhop_fla::ski_movie_47", 601},
        {"Glimmerhop_fla::tonguemove_102", 100},
        {"Glimmerhop_fla::Birdanim_132", 124},
        {"Glimmerhop_fla::lilypads_48", 158},
        {"Glimmerhop_fla::boostUp_223", 17},
        {"Glimmerhop_fla::cloud2_44", 44},
        {"Glimmerhop_fla::banks_291", 1},
        {"Glimmerhop_fla::torpedoplatform_478", 1},
        {"Tongue", 2},
        {"domematte", 2},
        {"Balloon", 2},
        {"Glimmerhop_fla::balloon_rise_140", 219},
        {"Portalanim", 26},
        {"Glimmerhop_fla::RobotArmAnim_90", 213},
        {"Glimmerhop_fla::conveyor_412", 44},
        {"Glimmerhop_fla::cloud_52", 29},
        {"Glimmerhop_fla::cloudsmall_51", 29},
        {"Glimmerhop_fla::skilift_loop_57", 18},
        {"Glimmerhop_fla::hotspringarrowmove_77", 51},
        {"Glimmerhop_fla::airduct_wavemove_27", 41},
        {"Glimmerhop_fla::quiren_wavemove_14", 41},
        {"Glimmerhop_fla::quiren_wavemove2_16", 41},
        {"Glimmerhop_fla::cowheadbob_39", 16},
        {"Gamebg", 1},
        {"Collectable01", 82},
        {"Balloonmask", 2},
        {"domematte02", 2},
        {"quirenedge", 2},
        {"cowhedge", 2},
        {"collectable", 1},
        {"levelselect", 4},
        {"medalselect", 17},
        {"hover4", 0},
    };
    std::map<std::string, uint16_t> bound;
    for (uint32_t id = 1; id <= 0xFFFF; ++id) {
        coreplayer::SCharacter* character = movie.findCharacter(uint16_t(id));
        Quenvar::ClassClosure* boundClass = character ? classes->classForCharacter(character) : nullptr;
        if (!boundClass) continue;
        const std::string name = qualifiedName(boundClass->ivtable()->traits());
        EXPECT_TRUE(bound.emplace(name, character->frameCount).second) << name << " is bound twice";
    }
    for (const auto& sprite : sprites) {
        auto found = bound.find(sprite.name);
        ASSERT_NE(found, bound.end()) << sprite.name;
        EXPECT_GE(found->second, sprite.leastFrames) << sprite.name;
    }
    // Every class of the manifest is bound to its symbol, with at least its frames.
    std::ifstream manifestFile(GLIMMERHOP_SOURCE_TREE "/game/symbols/Symbols.json");
    const std::string manifestText{std::istreambuf_iterator<char>(manifestFile),
                                   std::istreambuf_iterator<char>()};
    const swfwriter::JsonValue manifest = swfwriter::parseJson(manifestText);
    size_t listed = 0;
    for (const swfwriter::JsonValue& symbol : manifest.find("symbols")->items) {
        std::string name = symbol.find("class")->text;
        if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.replace(dot, 1, "::");
        auto found = bound.find(name);
        ASSERT_NE(found, bound.end()) << name;
        if (const swfwriter::JsonValue* frames = symbol.find("frames")) {
            EXPECT_GE(found->second, frames->number) << name;
        }
        ++listed;
    }
    EXPECT_EQ(bound.size(), listed) << "nothing else is bound";
}

// A movie that names only StandardUI's block gets the blocks it depends on, each after
// its own: the image clip class of its child's declared type, and that class's base.
// Blocks nothing depends on stay unloaded.
TEST(GameSymbolsMovie, AMoviesBlocksBringTheRecordsTheyDependOn) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    movietest::TouchPlayer player{clock};
    const swfwriter::DoAbc stub = blockStubTag(abcblock::StandardUI::record);
    swfwriter::MovieDescription description;
    description.version = 16;
    description.fileAttributes = 0x08;
    description.frameSize = swfwriter::Rect{0, 942 * 20, 0, 706 * 20};
    description.frames.push_back(swfwriter::Frame{std::nullopt, {stub}});
    coreplayer::ScriptPlayer& movie =
        movietest::playTouchMovie(player, clock, abcblocks::GameSymbols::registerRecords,
                                  swfwriter::writeMovie(description), Zunder::SRECT{0, 942, 0, 706});
    coreplayer::PlayerAvmCore* core = player.avmCore();
    ASSERT_NE(core, nullptr);
    Quenvar::DomainEnv* domainEnv = core->domainEnvForMovie(&movie);
    coreplayer::PlayerToplevel* toplevel = core->playerToplevelForMovie(&movie);
    ASSERT_NE(domainEnv, nullptr);
    Quenvar::MethodFrameScope frame(core,
                                    new (core->gc) coreplayer::PlayerCodeContext(core, &movie, domainEnv));
    const struct {
        const char* name;
        bool loaded;
    } cases[] = {{"StandardUI", true},
                 {"Mirelark1", true},
                 {"res_base", true},
                 {"Foreground", false},
                 {"myData", false}};
    for (const auto& c : cases)
        EXPECT_EQ(toplevel->hasDefinitionInDomain(domainEnv, core->newStringUTF8FromCString(c.name)),
                  c.loaded)
            << c.name;
    EXPECT_TRUE(player.traces.empty()) << player.traces.front();
}

// A name without a package finds the movie's top-level class as a qualified name finds a
// packaged one: the class each sprite is bound to, whether named by getDefinitionByName
// in the movie's code or by the domain lookup; the builtin top-level names stay found, and
// the library's names of every API version.
TEST(GameSymbolsMovie, TopLevelAndPackagedClassesAreFoundByNameAsTheirSpritesAreBound) {
    SymbolsMovieCode loaded;
    coreplayer::PlayerAvmCore* core = loaded.core;
    coreplayer::PlayerToplevel* toplevel = loaded.toplevel;
    Quenvar::DomainEnv* domainEnv = loaded.domainEnv;
    const struct {
        const char* name;       // as a script names it
        const char* qualified;  // as the class map shows it
    } cases[] = {
        {"Foreground", "Foreground"},
        {"levelpic01", "levelpic01"},
        {"Glimmerhop_fla.torpedo_seq_372", "Glimmerhop_fla::torpedo_seq_372"},
        {"Glimmerhop_fla::torpedo_seq_372", "Glimmerhop_fla::torpedo_seq_372"},
    };
    for (const auto& c : cases) {
        coreplayer::SCharacter* sprite = boundSprite(loaded.player, loaded.movie, c.qualified);
        ASSERT_NE(sprite, nullptr) << c.qualified;
        Quenvar::ClassClosure* bound = toplevel->classMapOf(&loaded.movie)->classForCharacter(sprite);
        Quenvar::String* name = core->newStringUTF8FromCString(c.name);
        EXPECT_EQ(toplevel->getDefinitionByName(name), bound->toAtom()) << c.name;
        EXPECT_EQ(toplevel->getClassByNameInDomain(domainEnv, name), bound) << c.name;
        EXPECT_TRUE(toplevel->hasDefinitionInDomain(domainEnv, name)) << c.name;
    }
    // The movie's code runs at the version its blocks are parsed at, the latest, and sees
    // the classes of every version.
    EXPECT_EQ(core->getApiVersionFromCallStack(), core->getDefaultApiVersion());
    for (const char* builtin : {"Array", "Object", "vantor.display.MovieClip",
                                "vantor.display.PNGEncoderOptions", "vantor.events.RemoteNotificationEvent"})
        EXPECT_TRUE(toplevel->hasDefinitionInDomain(domainEnv, core->newStringUTF8FromCString(builtin)))
            << builtin;
    EXPECT_FALSE(toplevel->hasDefinitionInDomain(domainEnv, core->newStringUTF8FromCString("Foregroundx")));
}

// Each sound symbol is a sound of its own length and rate (the lowest rate, 5512 Hz, is
// 44100 / 8): an instance of its class plays the sound bound to it, all of it loaded at once.
TEST(GameSymbolsMovie, EachSoundClassPlaysItsOwnLength) {
    SymbolsMovieCode loaded;
    const struct {
        const char* qualified;
        double milliseconds;
        int32_t rate;
    } sounds[] = {{"beep", 120, 22050}, {"Torpedo_sweep::wav", 500, 11025}, {"Sft_Loop", 1000, 5512}};
    for (const auto& sound : sounds) {
        coreplayer::SCharacter* character = boundSprite(loaded.player, loaded.movie, sound.qualified);
        ASSERT_NE(character, nullptr) << sound.qualified;
        EXPECT_EQ(character->type, coreplayer::CharacterType::Sound) << sound.qualified;
        auto* made = dynamic_cast<Quenvar::SoundObject*>(loaded.constructBound(character));
        ASSERT_NE(made, nullptr) << sound.qualified;
        EXPECT_NEAR(made->get_length(), sound.milliseconds, 1000.0 / sound.rate) << "within a sample";
        EXPECT_EQ(made->get_bytesTotal(), int32_t(sound.rate * sound.milliseconds / 1000) * 2)
            << sound.qualified;
    }
}

// Each font symbol embeds its DejaVu face with the printable characters: an instance of
// its class names the face and its style and holds the glyphs of any ASCII text, and no
// glyph outside them.
TEST(GameSymbolsMovie, EachFontClassEmbedsItsFace) {
    SymbolsMovieCode loaded;
    coreplayer::PlayerAvmCore* core = loaded.core;
    const struct {
        const char* qualified;
        const char* style;
    } fonts[] = {{"Font01", "regular"}, {"Font05", "bold"}};
    for (const auto& font : fonts) {
        coreplayer::SCharacter* character = boundSprite(loaded.player, loaded.movie, font.qualified);
        ASSERT_NE(character, nullptr) << font.qualified;
        EXPECT_EQ(character->type, coreplayer::CharacterType::Font) << font.qualified;
        auto* made = dynamic_cast<Quenvar::FontObject*>(loaded.constructBound(character));
        ASSERT_NE(made, nullptr) << font.qualified;
        EXPECT_EQ(text(made->get_fontName()), "DejaVu Sans") << font.qualified;
        EXPECT_EQ(text(made->get_fontStyle()), font.style) << font.qualified;
        EXPECT_TRUE(made->hasGlyphs(core->newStringUTF8FromCString("Hole 9: Par 3 {~}"))) << font.qualified;
        EXPECT_FALSE(made->hasGlyphs(core->newStringUTF8FromCString("caf\xc3\xa9"))) << font.qualified;
    }
}

// An image clip placed in the movie stops on frame 2 while myData.retina is true and on
// frame 1 while it is false (as before the game's main class made the myData instance),
// stays there as the movie plays, and lets the pointer through itself and its children.
TEST(GameSymbolsMovie, AnImageClipStopsOnItsResolutionsFrameAndIgnoresThePointer) {
    const struct {
        bool retina;
        int32_t frameIndex;  // 0-based
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        SymbolsMovieCode loaded{"iPad3,1"};
        movietest::TouchPlayer& player = loaded.player;
        Zunder::VirtualClock& clock = loaded.clock;
        coreplayer::ScriptPlayer& movie = loaded.movie;
        coreplayer::PlayerAvmCore* core = loaded.core;
        coreplayer::PlayerToplevel* toplevel = loaded.toplevel;
        // The game's own code writes the declared static, as this does.
        if (c.retina)
            abcblock::myData::myData::statics::set_retina(
                Quenvar::atomObject(toplevel->getDefinitionByName(core->newStringUTF8FromCString("myData"))),
                true);
        coreplayer::SObject* placed = placeSymbol(player, movie, "levelpic01", 100);
        ASSERT_NE(placed, nullptr) << (player.traces.empty() ? "" : player.traces.front());
        EXPECT_TRUE(player.traces.empty()) << player.traces.front();
        for (int i = 0; i < 40; ++i) {
            clock.advance(10 * 1'000'000ull);
            player.doPlay(true);
        }
        ASSERT_NE(placed->timeline.get(), nullptr);
        EXPECT_EQ(placed->timeline->currentFrame, c.frameIndex) << "retina " << c.retina;
        const Quenvar::Atom clip = placed->getScriptObject()->toAtom();
        EXPECT_EQ(toplevel->getPublicProperty(clip, core->newStringUTF8FromCString("mouseEnabled")),
                  Quenvar::kFalseAtom);
        EXPECT_EQ(toplevel->getPublicProperty(clip, core->newStringUTF8FromCString("mouseChildren")),
                  Quenvar::kFalseAtom);
    }
}

// The splash picture tells the device by its own test: a first tablet of its kind shows
// frame 1, a later one frame 2, any other device frame 2 with one "device not detected"
// line for each splash made. It leaves the pointer settings as they are.
TEST(GameSymbolsMovie, TheSplashPictureShowsTheFrameOfItsDevice) {
    const struct {
        const char* model;
        int32_t frameIndex;  // 0-based
        bool traced;
    } cases[] = {{"iPad2,1", 0, false}, {"iPad3,4", 1, false}, {"iPhone3,1", 1, true}};
    for (const auto& c : cases) {
        SymbolsMovieCode loaded{c.model};
        for (uint16_t depth : {100, 101}) {
            coreplayer::SObject* placed = placeSymbol(loaded.player, loaded.movie, "splashbitmap", depth);
            ASSERT_NE(placed, nullptr) << c.model;
            ASSERT_NE(placed->timeline.get(), nullptr);
            EXPECT_EQ(placed->timeline->currentFrame, c.frameIndex) << c.model;
            const Quenvar::Atom clip = placed->getScriptObject()->toAtom();
            EXPECT_EQ(loaded.toplevel->getPublicProperty(
                          clip, loaded.core->newStringUTF8FromCString("mouseEnabled")),
                      Quenvar::kTrueAtom);
        }
        EXPECT_EQ(loaded.player.traces,
                  c.traced ? std::vector<std::string>(2, "device not detected") : std::vector<std::string>{})
            << c.model;
    }
}

// A timeline's text field child is a text field of the movie placed by its name; its
// image clip child is settled on its frame with the pointer off; a child of no symbol
// of its own is a clip of the timeline all the same.
TEST(GameSymbolsMovie, ATimelinesTextFieldAndImageClipChildrenArePlacedByName) {
    SymbolsMovieCode loaded{"iPhone3,1"};
    movietest::TouchPlayer& player = loaded.player;
    Zunder::VirtualClock& clock = loaded.clock;
    coreplayer::ScriptPlayer& movie = loaded.movie;
    coreplayer::PlayerAvmCore* core = loaded.core;
    coreplayer::PlayerToplevel* toplevel = loaded.toplevel;
    coreplayer::SObject* placed = placeSymbol(player, movie, "StandardUI", 100);
    ASSERT_NE(placed, nullptr) << (player.traces.empty() ? "" : player.traces.front());
    EXPECT_TRUE(player.traces.empty()) << player.traces.front();
    auto property = [&](Quenvar::Atom object, const char* name) {
        return toplevel->getPublicProperty(object, core->newStringUTF8FromCString(name));
    };
    for (int i = 0; i < 8; ++i) {
        clock.advance(10 * 1'000'000ull);
        player.doPlay(true);
    }
    auto nodeNamed = [&](const char* name) -> coreplayer::SObject* {
        for (coreplayer::SObject* child = placed->firstChild; child; child = child->nextSibling)
            if (child->name == name) return child;
        return nullptr;
    };
    auto childNamed = [&](const char* name) {
        coreplayer::SObject* node = nodeNamed(name);
        return node && node->getScriptObject() ? node->getScriptObject()->toAtom() : Quenvar::kNullObjectAtom;
    };
    coreplayer::SObject* debug = nodeNamed("debug");
    ASSERT_NE(debug, nullptr);
    ASSERT_NE(debug->character, nullptr);
    EXPECT_EQ(debug->character->type, coreplayer::CharacterType::EditText);
    const Quenvar::Atom field = childNamed("debug");
    ASSERT_FALSE(Quenvar::isNullOrUndefinedAtom(field));
    EXPECT_EQ(property(field, "embedFonts"), Quenvar::kTrueAtom) << "drawn with its font symbol's outlines";
    EXPECT_EQ(text(core->convertToString(property(field, "type"))), "dynamic") << "a read-only field";
    EXPECT_EQ(property(field, "selectable"), Quenvar::kFalseAtom);
    const Quenvar::Atom website = childNamed("website_btn");
    ASSERT_FALSE(Quenvar::isNullOrUndefinedAtom(website));
    EXPECT_EQ(qualifiedName(Quenvar::atomObject(website)->vtable()->traits()), "Mirelark1");
    EXPECT_EQ(property(website, "currentFrame"), Quenvar::intToAtom(1)) << "a standard-resolution screen";
    EXPECT_EQ(property(website, "mouseEnabled"), Quenvar::kFalseAtom);
    for (const char* plain : {"info_btn", "fpsfeed", "audio"}) {
        const Quenvar::Atom clip = childNamed(plain);
        ASSERT_FALSE(Quenvar::isNullOrUndefinedAtom(clip)) << plain;
        EXPECT_EQ(qualifiedName(Quenvar::atomObject(clip)->vtable()->traits()), "vantor.display::MovieClip")
            << plain;
    }
}

// The class's declared variables hold the children placed under their names, plain clips
// included. The image clip child reads myData, whose class reads the
// device's operating system from the legacy globals: a player has them from the start. Read from the slots
// themselves: a dynamic property of the same name would not do.
TEST(GameSymbolsMovie, ATimelinesDeclaredVariablesHoldItsNamedChildren) {
    SymbolsMovieCode loaded;
    movietest::TouchPlayer& player = loaded.player;
    coreplayer::SObject* placed = placeSymbol(player, loaded.movie, "StandardUI", 100);
    ASSERT_NE(placed, nullptr) << (player.traces.empty() ? "" : player.traces.front());
    auto objectNamed = [&](const char* name) -> Quenvar::ScriptObject* {
        for (coreplayer::SObject* child = placed->firstChild; child; child = child->nextSibling)
            if (child->name == name) return child->getScriptObject();
        return nullptr;
    };
    Quenvar::ScriptObject* ui = placed->getScriptObject();
    namespace Fields = abcblock::StandardUI::StandardUI::instance;
    Quenvar::ScriptObject* website = objectNamed("website_btn");
    ASSERT_NE(website, nullptr);
    EXPECT_EQ(Fields::get_website_btn(ui), website);
    // The text field child is a TextField object, held by its variable.
    Quenvar::ScriptObject* debug = objectNamed("debug");
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(qualifiedName(debug->vtable()->traits()), "vantor.text::TextField");
    EXPECT_EQ(Fields::get_debug(ui), debug);
    EXPECT_EQ(Fields::get_info_btn(ui), objectNamed("info_btn"));
    EXPECT_NE(Fields::get_info_btn(ui), nullptr);
}

// A symbol class made by script code, as `new StandardUI()`, comes with its symbol's first
// frame: the same named children, each held by its variable, and no parent yet; a class
// of no symbol stays an empty sprite.
TEST(GameSymbolsMovie, ASymbolMadeByScriptBuildsItsTimelineChildren) {
    SymbolsMovieCode loaded;
    Quenvar::Atom made = Quenvar::kUndefinedAtom;
    ASSERT_EQ(loaded.errorOf([&] {
        Quenvar::Atom bound =
            loaded.toplevel->getDefinitionByName(loaded.core->newStringUTF8FromCString("StandardUI"));
        Quenvar::Atom receiver[] = {bound};
        made = Quenvar::atomObject(bound)->construct(0, receiver);
    }),
              0)
        << loaded.errorMessage;
    auto* ui = static_cast<Quenvar::DisplayObject*>(Quenvar::atomObject(made));
    coreplayer::SObject* node = ui->sobject();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent, nullptr);
    EXPECT_EQ(node->character, boundSprite(loaded.player, loaded.movie, "StandardUI"));
    namespace Fields = abcblock::StandardUI::StandardUI::instance;
    std::set<std::string> names;
    Quenvar::ScriptObject* infoButton = nullptr;
    for (coreplayer::SObject* child = node->firstChild; child; child = child->nextSibling) {
        if (child->flags & coreplayer::SObject::kAutoNamed) continue;
        EXPECT_NE(child->getScriptObject(), nullptr) << child->name;
        names.insert(child->name);
        if (child->name == "info_btn") infoButton = child->getScriptObject();
    }
    EXPECT_EQ(names, (std::set<std::string>{"debug", "info_btn", "website_btn", "fpsfeed", "audio"}));
    ASSERT_NE(infoButton, nullptr);
    EXPECT_EQ(Fields::get_info_btn(ui), infoButton);
    Quenvar::ScriptObject* plain = Quenvar::constructBlockClass(
        loaded.toplevel, Quenvar::ClassBlock::Api, abcblock::Api::vantor_display_MovieClip::classIndex, {});
    EXPECT_EQ(static_cast<Quenvar::DisplayObject*>(plain)->sobject()->firstChild, nullptr);
}

// A declared variable's child and the class it is an instance of.
struct ChildClass {
    Quenvar::ScriptObject* child;
    const char* qualified;
};

template <size_t N>
void expectChildClasses(const ChildClass (&cases)[N]) {
    for (const ChildClass& c : cases) {
        ASSERT_NE(c.child, nullptr) << c.qualified;
        EXPECT_EQ(qualifiedName(c.child->vtable()->traits()), c.qualified);
    }
}

// A course timeline's children of its own classes are bound as they are placed, each an
// instance of its symbol's class, a tree deep: the city's crater, city and bird.
TEST(GameSymbolsMovie, ACourseTimelinesChildrenAreItsSymbolsInstances) {
    SymbolsMovieCode loaded{"iPhone3,1"};
    coreplayer::SObject* placed =
        placeSymbol(loaded.player, loaded.movie, "Glimmerhop_fla::citymove_99", 100);
    ASSERT_NE(placed, nullptr) << (loaded.player.traces.empty() ? "" : loaded.player.traces.front());
    namespace Fields = abcblock::Glimmerhop_fla_citymove_99::Glimmerhop_fla_citymove_99::instance;
    Quenvar::ScriptObject* move = placed->getScriptObject();
    const ChildClass cases[] = {
        {Fields::get_crater(move), "Glimmerhop_fla::crator_126"},
        {Fields::get_city(move), "Glimmerhop_fla::city_100"},
        {Fields::get_birdanim(move), "Glimmerhop_fla::Birdanim_132"},
    };
    expectChildClasses(cases);
    EXPECT_TRUE(loaded.player.traces.empty()) << loaded.player.traces.front();
}

// The character a placed clip's picture (its depth-1 child) shows, and those of its parts
// when the picture is a clip of parts.
std::vector<const coreplayer::SCharacter*> pictureParts(const coreplayer::SObject* clip) {
    std::vector<const coreplayer::SCharacter*> parts;
    if (const coreplayer::SObject* picture = clip->childAtDepth(1)) {
        parts.push_back(picture->character);
        for (const coreplayer::SObject* part = picture->firstChild; part; part = part->nextSibling)
            parts.push_back(part->character);
    }
    return parts;
}

// A scenery timeline's picture is replaced whole where its timeline draws anew (a sprite
// given a new character by a move would keep its old parts), while its named children
// stay the instances the game holds: the crater at rest and settled open.
TEST(GameSymbolsMovie, ASceneryTimelinesPictureIsReplacedWholeWhereItsTimelineDrawsAnew) {
    SymbolsMovieCode loaded{"iPhone3,1"};
    coreplayer::SObject* crater = placeSymbol(loaded.player, loaded.movie, "Glimmerhop_fla::crator_126", 100);
    ASSERT_NE(crater, nullptr) << (loaded.player.traces.empty() ? "" : loaded.player.traces.front());
    framesShown(loaded, crater, 3);
    const coreplayer::SObject* liftdown = crater->childAtDepth(2);
    ASSERT_NE(liftdown, nullptr);
    const std::vector<const coreplayer::SCharacter*> atRest = pictureParts(crater);
    ASSERT_FALSE(atRest.empty()) << "the crater shows a picture at rest";
    crater->timeline->play(false);
    EXPECT_EQ(framesShown(loaded, crater, 220).back(), 197);
    const std::vector<const coreplayer::SCharacter*> settled = pictureParts(crater);
    ASSERT_FALSE(settled.empty());
    for (const coreplayer::SCharacter* part : settled)
        EXPECT_EQ(std::count(atRest.begin(), atRest.end(), part), 0) << "a part of the rest picture is left";
    EXPECT_EQ(crater->childAtDepth(2), liftdown) << "the named child is kept";
    EXPECT_TRUE(loaded.player.traces.empty()) << loaded.player.traces.front();
}

// A child the manifest moves is carried by its timeline, one instance throughout: the
// tongue rolls out of the mouth to its whole length and is tucked in again.
TEST(GameSymbolsMovie, AMovedChildIsCarriedByItsTimelineAsOneInstance) {
    SymbolsMovieCode loaded{"iPhone3,1"};
    coreplayer::SObject* mouth =
        placeSymbol(loaded.player, loaded.movie, "Glimmerhop_fla::tonguemove_102", 100);
    ASSERT_NE(mouth, nullptr) << (loaded.player.traces.empty() ? "" : loaded.player.traces.front());
    framesShown(loaded, mouth, 3);
    const coreplayer::SObject* tongue = nullptr;
    for (const coreplayer::SObject* child = mouth->firstChild; child; child = child->nextSibling)
        if (child->name == "tongue") tongue = child;
    ASSERT_NE(tongue, nullptr);
    const double tucked = tongue->matrix.getA();
    EXPECT_LT(tucked, 0.2);
    const struct {
        int stop;
        double length;
    } stretches[] = {{60, 1}, {100, tucked}};
    for (const auto& stretch : stretches) {
        mouth->timeline->play(false);
        EXPECT_EQ(framesShown(loaded, mouth, 60).back(), stretch.stop);
        const coreplayer::SObject* now = nullptr;
        for (const coreplayer::SObject* child = mouth->firstChild; child; child = child->nextSibling)
            if (child->name == "tongue") now = child;
        EXPECT_EQ(now, tongue) << stretch.stop;
        EXPECT_NEAR(tongue->matrix.getA(), stretch.length, 0.001) << stretch.stop;
    }
}

// The game's background holds the course animations and scenery pieces the main class
// reaches by name, each one its symbol's instance (the image clips among them included);
// it registers no frame script of its own, so its timeline plays as the movie has it.
TEST(GameSymbolsMovie, TheBackgroundHoldsItsNamedSceneryPieces) {
    SymbolsMovieCode loaded{"iPhone3,1"};
    coreplayer::SObject* placed = placeSymbol(loaded.player, loaded.movie, "Gamebg", 100);
    ASSERT_NE(placed, nullptr) << (loaded.player.traces.empty() ? "" : loaded.player.traces.front());
    namespace Fields = abcblock::Gamebg::Gamebg::instance;
    Quenvar::ScriptObject* bg = placed->getScriptObject();
    const ChildClass cases[] = {
        {Fields::get_sandhole(bg), "Glimmerhop_fla::sand_hole_29"},
        {Fields::get_balloonmask(bg), "Balloonmask"},
        {Fields::get_quirenwater(bg), "Glimmerhop_fla::quiren_water_3"},
        {Fields::get_aztecmove(bg), "Glimmerhop_fla::aztecmove_91"},
        {Fields::get_robotarm(bg), "Glimmerhop_fla::RobotArmAnim_90"},
        {Fields::get_citymove(bg), "Glimmerhop_fla::citymove_99"},
        {Fields::get_block01move(bg), "Glimmerhop_fla::block01_move_21"},
        {Fields::get_balloon(bg), "Glimmerhop_fla::balloon_rise_140"},
        {Fields::get_museum(bg), "Glimmerhop_fla::museum_95"},
        {Fields::get_dome(bg), "domematte02"},
        {Fields::get_edge(bg), "quirenedge"},
        {Fields::get_field(bg), "Glimmerhop_fla::event_field_30"},
        {Fields::get_hedge(bg), "cowhedge"},
        {Fields::get_rocketstuff(bg), "vantor.display::MovieClip"},
        {Fields::get_snow(bg), "Glimmerhop_fla::ski_movie_47"},
        {Fields::get_cityducts(bg), "Glimmerhop_fla::airductarrowfade_22"},
        {Fields::get_rainbow(bg), "Glimmerhop_fla::rainbow_18"},
    };
    expectChildClasses(cases);
    // The rocket's launch sits inside the rocket pieces, its fireworks and menu inside it;
    // each firework launch holds its coloured trail.
    auto childOf = [&](Quenvar::ScriptObject* holder, const char* name) -> Quenvar::ScriptObject* {
        if (!holder) return nullptr;
        return abcblock::Api::vantor_display_DisplayObjectContainer::instance::call_getChildByName(
            static_cast<Quenvar::ContainerObject*>(holder), loaded.core->newStringUTF8FromCString(name));
    };
    Quenvar::ScriptObject* takeoff = childOf(Fields::get_rocketstuff(bg), "takeoff");
    const ChildClass inside[] = {
        {takeoff, "Glimmerhop_fla::rocketshiptakeoff_153"},
        {childOf(Fields::get_rocketstuff(bg), "lightpath"), "Glimmerhop_fla::lightpath_147"},
        {childOf(takeoff, "space"), "Glimmerhop_fla::orbittab_166"},
        {childOf(takeoff, "launch3"), "Glimmerhop_fla::fireworklaunch_163"},
        {childOf(childOf(takeoff, "launch3"), "colour"), "Glimmerhop_fla::fireworkcolour_164"},
        {childOf(childOf(takeoff, "space"), "firework1"), "Glimmerhop_fla::fireworkminilaunch_178"},
        {childOf(childOf(takeoff, "space"), "launch2"), "Glimmerhop_fla::fireworklaunch_163"},
    };
    expectChildClasses(inside);
    EXPECT_TRUE(loaded.player.traces.empty()) << loaded.player.traces.front();
}

namespace Statics = abcblock::SFX::SFX::statics;
namespace Transform = abcblock::Api::vantor_media_SoundTransform::instance;

// The sound-effect player on the symbols' movie, its sounds mixed by a mixer the test
// pumps. The SFX class object, its slots and its shared transform are read from its
// static fields.
struct SoundEffects : SymbolsMovieCode {
    SoundEffects() : SymbolsMovieCode("iPhone3,1") {
        mix.init(&output);
        player.setSoundMix(&mix);
        sfx = Quenvar::atomObject(toplevel->getDefinitionByName(core->newStringUTF8FromCString("SFX")))
                  ->asClassClosure();
    }
    ~SoundEffects() {
        player.setSoundMix(nullptr);
        mix.shutdown();
    }
    void construct() {
        Quenvar::Atom receiver[] = {sfx->toAtom()};
        sfx->construct(0, receiver);
    }
    int32_t play(const char* name, int32_t slot, double volume, int32_t loops, double pan, int32_t variants) {
        return errorOf([&] {
            Statics::call_playSound(sfx, name ? core->newStringUTF8FromCString(name) : nullptr, slot, volume,
                                    loops, pan, variants);
        });
    }
    Quenvar::ArrayObject* slots() { return static_cast<Quenvar::ArrayObject*>(Statics::get_schanArray(sfx)); }
    Quenvar::Atom slot(uint32_t index) { return slots()->getUintProperty(index); }
    std::vector<Quenvar::Atom> allSlots() {
        std::vector<Quenvar::Atom> held;
        for (uint32_t i = 0; i < 5; ++i) held.push_back(slot(i));
        return held;
    }
    // The volume and pan the channel in `index` was given, the pan as the channel keeps
    // it, to about a hundredth.
    std::pair<double, double> transformOf(uint32_t index) {
        auto* channel = dynamic_cast<Quenvar::SoundChannelObject*>(Quenvar::atomObject(slot(index)));
        if (!channel) return {-1, -1};
        Quenvar::SoundTransformObject* given = channel->get_soundTransform();
        return {Transform::call_get_volume(given), Transform::call_get_pan(given)};
    }
    ::testing::AssertionResult gave(uint32_t index, double volume, double pan) {
        const auto [given, givenPan] = transformOf(index);
        if (given == volume && std::abs(givenPan - pan) < 0.015) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "slot " << index << " has volume " << given << " and pan " << givenPan;
    }
    // The class of the sound the latest playSound made.
    std::string latestSound() {
        Quenvar::ScriptObject* made = Statics::get_private_mysoundobj(sfx);
        return made ? qualifiedName(made->vtable()->traits()) : "";
    }
    void pump(uint32_t buffers) { soundfixtures::pumpBuffers(mix, next, buffers); }

    soundfixtures::SilentStereoOutput output;
    coreplayer::SoundMix mix;
    uint32_t next = 0;
    Quenvar::ClassClosure* sfx = nullptr;
};

// Before the constructor the slots are empty and the transform null: a stop does
// nothing, the others raise 1009. The constructor fills five slots, not four, with idle
// channels that play nothing and take stops and transforms without a sound.
TEST(GameSoundEffects, TheConstructorFillsFiveIdleSlots) {
    SoundEffects sfx;
    EXPECT_EQ(Statics::get_totalschan(sfx.sfx), 4);
    EXPECT_EQ(sfx.slots()->getLength(), 4u);
    EXPECT_EQ(sfx.errorOf([&] { Statics::call_stopSound(sfx.sfx, 0); }), 0);
    EXPECT_EQ(sfx.play("bip", 0, 1, 0, 0, 0), 1009);
    EXPECT_EQ(sfx.errorOf([&] { Statics::call_volumeSound(sfx.sfx, 0, 1); }), 1009);
    EXPECT_EQ(sfx.errorOf([&] { Statics::call_panSound(sfx.sfx, 0, 1); }), 1009);
    sfx.construct();
    EXPECT_EQ(Statics::get_a(sfx.sfx), 5);
    EXPECT_EQ(sfx.slots()->getLength(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        auto* idle = dynamic_cast<Quenvar::SoundChannelObject*>(Quenvar::atomObject(sfx.slot(i)));
        ASSERT_NE(idle, nullptr) << i;
        EXPECT_EQ(idle->get_position(), 0);
    }
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sfx.errorOf([&] {
            Statics::call_stopSound(sfx.sfx, i);
            Statics::call_panSound(sfx.sfx, i, 0.5);
            Statics::call_volumeSound(sfx.sfx, i, 0.25);
        }),
                  0)
            << i;
        EXPECT_TRUE(sfx.gave(uint32_t(i), 0.25, 0.5)) << i;
    }
    sfx.pump(4);
    EXPECT_EQ(sfx.mix.channelCount(), 0u);
}

// One transform for every slot: a channel takes its values when it plays or when its
// slot is given them, with the pan or volume the latest call on any slot left.
TEST(GameSoundEffects, AllSlotsShareOneTransform) {
    SoundEffects sfx;
    sfx.construct();
    ASSERT_EQ(sfx.play("bip", 0, 0.7, 0, -0.5, 0), 0);
    EXPECT_EQ(sfx.latestSound(), "bip");
    EXPECT_TRUE(sfx.gave(0, 0.7, -0.5));
    Statics::call_volumeSound(sfx.sfx, 2, 0.4);
    EXPECT_TRUE(sfx.gave(2, 0.4, -0.5));
    Statics::call_panSound(sfx.sfx, 3, 0.25);
    EXPECT_TRUE(sfx.gave(3, 0.4, 0.25));
    EXPECT_TRUE(sfx.gave(0, 0.7, -0.5)) << "a channel keeps what it took";
    ASSERT_EQ(sfx.play("bip", 1, 2, 0, 0, 0), 0);
    EXPECT_TRUE(sfx.gave(1, 2, 0)) << "a volume above 1 is passed on";
}

// A count of variants adds the digits of a draw from 1 to the count; none, or a count
// below 1, leaves the name. Draws come from Math.random, which the virtual clock seeds,
// so they repeat from run to run.
TEST(GameSoundEffects, VariantsPickANumberedSoundAtRandom) {
    SoundEffects sfx;
    sfx.construct();
    std::set<std::string> drawn;
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(sfx.play("flourish", 0, 1, 0, 0, 12), 0);
        drawn.insert(sfx.latestSound());
    }
    std::set<std::string> all;
    for (int n = 1; n <= 12; ++n) all.insert("flourish" + std::to_string(n));
    EXPECT_EQ(drawn, all);
    const struct {
        const char* name;
        int32_t variants;
        const char* made;
    } fixed[] = {{"flourish", 1, "flourish1"}, {"bip", 0, "bip"}, {"bip", -3, "bip"}};
    for (const auto& c : fixed) {
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(sfx.play(c.name, 0, 1, 0, 0, c.variants), 0) << c.name;
            EXPECT_EQ(sfx.latestSound(), c.made) << c.name << " " << c.variants;
        }
    }
}

// Loops -1 play without end; -2 and 0 play once. A second play on a slot leaves the
// first sound playing out of reach, and the slot's stop ends only the second.
TEST(GameSoundEffects, LoopsAndReplacedSlots) {
    SoundEffects sfx;
    sfx.construct();
    ASSERT_EQ(sfx.play("bip", 0, 1, 0, 0, 0), 0);
    ASSERT_EQ(sfx.play("bip", 1, 1, -2, 0, 0), 0);
    ASSERT_EQ(sfx.play("bip", 2, 1, -1, 0, 0), 0);
    sfx.pump(40);
    EXPECT_EQ(sfx.mix.channelCount(), 1u) << "only the endless loop still plays";
    ASSERT_EQ(sfx.play("bip", 2, 1, -1, 0, 0), 0);
    sfx.pump(2);
    EXPECT_EQ(sfx.mix.channelCount(), 2u);
    Statics::call_stopSound(sfx.sfx, 2);
    sfx.pump(2);
    EXPECT_EQ(sfx.mix.channelCount(), 1u) << "the first loop plays on";
    ASSERT_NE(dynamic_cast<Quenvar::SoundChannelObject*>(Quenvar::atomObject(sfx.slot(2))), nullptr)
        << "a stopped channel stays in its slot";
}

// Every failure ends the call with the steps before it done: the transform already
// changed, the sound object and the slots as they were unless a step reached them.
// Slots outside 0 to 4 hold nothing: the sound is made, nothing plays or changes.
TEST(GameSoundEffects, FailuresAndSlotsOutsideTheTableLeaveTheirEarlierSteps) {
    SoundEffects sfx;
    sfx.construct();
    ASSERT_EQ(sfx.play("bip", 0, 1, 0, 0, 0), 0);
    const std::vector<Quenvar::Atom> before = sfx.allSlots();
    const struct {
        const char* name;
        int32_t variants;
        int32_t error;
        const char* latest;  // the sound object afterwards
    } cases[] = {
        {"nosuchsound", 0, 1065, "bip"},
        {nullptr, 0, 1507, "bip"},
        {"vantor.utils.getDefinitionByName", 0, 1007, "bip"},
        {"Pausescreen", 0, 1034, "bip"},
        {"flourish", 0, 1065, "bip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sfx.play(c.name, 1, 0.5, 0, 0.2, c.variants), c.error) << (c.name ? c.name : "null");
        EXPECT_EQ(sfx.latestSound(), c.latest);
        EXPECT_EQ(sfx.allSlots(), before);
        Statics::call_volumeSound(sfx.sfx, 1, 0.3);
        EXPECT_TRUE(sfx.gave(1, 0.3, 0.2)) << "the failed call set the pan";
    }
    for (int32_t outside : {5, -1}) {
        ASSERT_EQ(sfx.play("flourish3", outside, 1, -1, 0, 0), 0) << outside;
        EXPECT_EQ(sfx.latestSound(), "flourish3");
        EXPECT_EQ(sfx.errorOf([&] {
            Statics::call_stopSound(sfx.sfx, outside);
            Statics::call_panSound(sfx.sfx, outside, -1);
            Statics::call_volumeSound(sfx.sfx, outside, 0);
        }),
                  0)
            << outside;
        EXPECT_EQ(sfx.slots()->getLength(), 5u);
    }
    EXPECT_EQ(sfx.allSlots(), before);
    sfx.pump(40);
    EXPECT_EQ(sfx.mix.channelCount(), 0u) << "the first bip has ended and nothing else played";
}

}  // namespace
