// The movie of the game's symbols as the build writes it from the symbol manifest: it
// opens with the stubs of the symbol classes' blocks, bases first, and its SymbolClass
// tag binds each sprite to its class by qualified name. Loading it loads the blocks and
// binds the sprites of packaged classes, each with the frames its class needs (a
// timeline at least as long as its highest scripted frame); the sprites of the
// top-level classes are named to the player in the same tag.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GameSymbolsRecords.h"
#include "base/vmpi/ClockSource.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "player/ClassCharacterMap.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerToplevel.h"
#include "player/SCharacter.h"
#include "player/ScriptPlayer.h"
#include "player/ScriptThread.h"
#include "tests/player/TouchMovies.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ClassClosure.h"

namespace {

std::string text(Quenvar::String* string) {
    const Quenvar::Utf8StringHolder utf8(string);
    return {utf8.data, size_t(utf8.length)};
}

// "package::Name", or the name alone in the top-level package.
std::string qualifiedName(const Quenvar::Traits* type) {
    const std::string package = text(type->ns()->getURI());
    return package.empty() ? text(type->name()) : package + "::" + text(type->name());
}

std::vector<uint8_t> symbolsMovie() {
    std::ifstream in(GAME_SYMBOLS_MOVIE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sprite bound to the class of `qualified` in the loaded movie, or null.
coreplayer::SCharacter* boundSprite(movietest::TouchPlayer& player, coreplayer::ScriptPlayer& movie,
                                    const std::string& qualified) {
    coreplayer::ClassCharacterMap* classes =
        player.avmCore()->playerToplevelForMovie(&movie)->classMapOf(&movie);
    for (uint16_t id = 1; id < 1000; ++id) {
        coreplayer::SCharacter* character = movie.findCharacter(id);
        Quenvar::ClassClosure* boundClass = character ? classes->classForCharacter(character) : nullptr;
        if (boundClass && qualifiedName(boundClass->ivtable()->traits()) == qualified) return character;
    }
    return nullptr;
}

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

    const struct {
        const char* name;  // the class's qualified name, as the movie binds it
        uint16_t leastFrames;
    } sprites[] = {
        {"Glimmerhop_fla::torpedo_seq_372", 275},
    };
    std::vector<std::string> bound;
    for (uint16_t id = 1; id < 1000; ++id) {
        coreplayer::SCharacter* character = movie.findCharacter(id);
        Quenvar::ClassClosure* boundClass = character ? classes->classForCharacter(character) : nullptr;
        if (!boundClass) continue;
        const std::string name = qualifiedName(boundClass->ivtable()->traits());
        bound.push_back(name);
        for (const auto& sprite : sprites)
            if (name == sprite.name) {
                EXPECT_GE(character->frameCount, sprite.leastFrames) << name;
            }
    }
    std::vector<std::string> expected;
    for (const auto& sprite : sprites) expected.push_back(sprite.name);
    std::sort(bound.begin(), bound.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bound, expected);
}

}  // namespace
