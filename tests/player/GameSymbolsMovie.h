#pragma once
// The movie of the game's symbols, as the build writes it from the symbol manifest,
// loaded in a touch player with the test running as the movie's code: finding the
// sprite bound to a class, placing and constructing it as a timeline does, and the
// frames a placed timeline shows as the clock runs.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GameSymbolsRecords.h"
#include "base/vmpi/ClockSource.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/ClassCharacterMap.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "tests/player/TouchMovies.h"
#include "tools/swf/MovieDescription.h"
#include "vm/abc/CompiledBlockRecord.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace gamesymbolstest {

inline std::string text(Quenvar::String* string) {
    const Quenvar::Utf8StringHolder utf8(string);
    return {utf8.data, size_t(utf8.length)};
}

// "package::Name", or the name alone in the top-level package.
inline std::string qualifiedName(const Quenvar::Traits* type) {
    const std::string package = text(type->ns()->getURI());
    return package.empty() ? text(type->name()) : package + "::" + text(type->name());
}

inline std::vector<uint8_t> symbolsMovie() {
    std::ifstream in(GAME_SYMBOLS_MOVIE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sprite bound to the class of `qualified` in the loaded movie, or null.
inline coreplayer::SCharacter* boundSprite(movietest::TouchPlayer& player, coreplayer::ScriptPlayer& movie,
                                           const std::string& qualified) {
    coreplayer::ClassCharacterMap* classes =
        player.avmCore()->playerToplevelForMovie(&movie)->classMapOf(&movie);
    for (uint32_t id = 1; id <= 0xFFFF; ++id) {
        coreplayer::SCharacter* character = movie.findCharacter(uint16_t(id));
        Quenvar::ClassClosure* boundClass = character ? classes->classForCharacter(character) : nullptr;
        if (boundClass && qualifiedName(boundClass->ivtable()->traits()) == qualified) return character;
    }
    return nullptr;
}

// The script-block tag of a movie that names the block of `record` by its stub.
inline swfwriter::DoAbc blockStubTag(const Quenvar::CompiledBlockRecord& record) {
    swfwriter::DoAbc stub;
    stub.withFlagsAndName = false;
    std::copy(record.identifier, record.identifier + Quenvar::CompiledBlockRecord::kIdentifierLength,
              stub.identifier.begin());
    return stub;
}

// The device whose operating-system string myData's class initializer reads through the
// legacy globals' System.capabilities.
struct LegacyGlobals {
    explicit LegacyGlobals(movietest::TouchPlayer& player, const char* model) {
        player.deviceProfile.systemVersion = "7.1";
        player.deviceProfile.model = model;
    }
};

// The symbols' movie loaded in a player, the test running as the movie's code; with a
// device model, on that device with the legacy globals; the symbols' movie unless another
// file is given.
struct SymbolsMovieCode {
    explicit SymbolsMovieCode(const char* model = nullptr, const std::vector<uint8_t>& file = symbolsMovie())
        : globals(model ? std::make_unique<LegacyGlobals>(player, model) : nullptr),
          movie(movietest::playTouchMovie(player, clock, abcblocks::GameSymbols::registerRecords, file,
                                          Zunder::SRECT{0, 942, 0, 706})),
          core(player.avmCore()),
          toplevel(core->playerToplevelForMovie(&movie)),
          domainEnv(core->domainEnvForMovie(&movie)),
          frame(core, new (core->gc) coreplayer::PlayerCodeContext(core, &movie, domainEnv)) {}
    // A new instance of the class bound to `character`.
    Quenvar::ScriptObject* constructBound(coreplayer::SCharacter* character) {
        Quenvar::ClassClosure* bound = toplevel->classMapOf(&movie)->classForCharacter(character);
        Quenvar::Atom receiver[] = {bound->toAtom()};
        return Quenvar::atomObject(bound->construct(0, receiver));
    }

    // The error id the call raised, 0 when it returned; its message is kept.
    template <class Body>
    int32_t errorOf(Body&& body) {
        Quenvar::ExceptionFrame caught(core);
        try {
            body();
        } catch (const Quenvar::ScriptThrow& thrown) {
            caught.beginCatch(thrown);
            const Quenvar::Atom error = core->currentException->atom;
            errorMessage = text(core->coerceToString(
                toplevel->getPublicProperty(error, core->newStringUTF8FromCString("message"))));
            return core->toInt32(
                toplevel->getPublicProperty(error, core->newStringUTF8FromCString("errorID")));
        }
        return 0;
    }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    movietest::TouchPlayer player{clock};
    std::unique_ptr<LegacyGlobals> globals;
    coreplayer::ScriptPlayer& movie;
    coreplayer::PlayerAvmCore* core;
    coreplayer::PlayerToplevel* toplevel;
    Quenvar::DomainEnv* domainEnv;
    Quenvar::MethodFrameScope frame;
    std::string errorMessage;
};

// The sprite of `qualified` placed on the movie's root at `depth` and constructed, as the
// timeline places a child; null when the sprite is missing or construction failed.
inline coreplayer::SObject* placeSymbol(movietest::TouchPlayer& player, coreplayer::ScriptPlayer& movie,
                                        const std::string& qualified, uint16_t depth) {
    coreplayer::SCharacter* sprite = boundSprite(player, movie, qualified);
    if (!sprite) return nullptr;
    coreplayer::PlaceInfo info;
    info.flags = coreplayer::PlaceInfo::kHasCharacter | coreplayer::PlaceInfo::kHasMatrix;
    info.character = sprite;
    info.matrix.setIdentity(&player);
    info.depth = depth;
    coreplayer::SObject* placed = player.placeObject(movie.rootObject, info);
    if (!placed) return nullptr;
    player.avmCore()->queueForConstruction(placed);
    player.avmCore()->executeQueued();
    return placed->getScriptObject() ? placed : nullptr;
}

// The frames, from 1, a placed timeline stands on after each of `frames` frame updates.
inline std::vector<int> framesShown(SymbolsMovieCode& loaded, coreplayer::SObject* placed, int frames) {
    std::vector<int> shown;
    for (int i = 0; i < frames; ++i) {
        loaded.clock.advance(34 * 1'000'000ull);
        loaded.player.doPlay(true);
        shown.push_back(placed->timeline->currentFrame + 1);
    }
    return shown;
}

}  // namespace gamesymbolstest
