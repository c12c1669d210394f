// The movie of the game's symbols as the build writes it from the symbol manifest: it
// opens with the stubs of the symbol classes' blocks, bases first, and its SymbolClass
// tag binds each sprite and sound to its class by qualified name. Loading it loads the
// blocks and binds every symbol, packaged or top-level, each sprite with the frames its
// class needs (a timeline at least as long as its highest scripted frame) and each sound
// with its own length.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GameSymbolsRecords.h"
#include "api/display/DisplayObject.h"
#include "api/media/SoundObject.h"
#include "api/text/FontObject.h"
#include "base/vmpi/ClockSource.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "player/ClassCharacterMap.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerCodeContext.h"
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
#include "vm/runtime/MethodFrame.h"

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

// The legacy globals, through which myData's class initializer reads the device's
// operating-system string, kept in the player's collector while the test runs.
struct LegacyGlobals {
    explicit LegacyGlobals(movietest::TouchPlayer& player, const char* model) : player(player) {
        player.attachCollector(player.heap());
        player.deviceProfile.systemVersion = "7.1";
        player.deviceProfile.model = model;
    }
    ~LegacyGlobals() { player.detachCollector(); }
    movietest::TouchPlayer& player;
};

// The symbols' movie loaded in a player, the test running as the movie's code; with a
// device model, on that device with the legacy globals.
struct SymbolsMovieCode {
    explicit SymbolsMovieCode(const char* model = nullptr)
        : globals(model ? std::make_unique<LegacyGlobals>(player, model) : nullptr),
          movie(movietest::playTouchMovie(player, clock, abcblocks::GameSymbols::registerRecords,
                                          symbolsMovie(), Zunder::SRECT{0, 942, 0, 706})),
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

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    movietest::TouchPlayer player{clock};
    std::unique_ptr<LegacyGlobals> globals;
    coreplayer::ScriptPlayer& movie;
    coreplayer::PlayerAvmCore* core;
    coreplayer::PlayerToplevel* toplevel;
    Quenvar::DomainEnv* domainEnv;
    Quenvar::MethodFrameScope frame;
};

// The sprite of `qualified` placed on the movie's root at `depth` and constructed, as the
// timeline places a child; null when the sprite is missing or construction failed.
coreplayer::SObject* placeSymbol(movietest::TouchPlayer& player, coreplayer::ScriptPlayer& movie,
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

// A name without a package finds the movie's top-level class as a qualified name finds a
// packaged one: the class each sprite is bound to, whether named by getDefinitionByName
// in the movie's code or by the domain lookup; the builtin top-level names stay found.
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
    for (const char* builtin : {"Array", "Object", "vantor.display.MovieClip"})
        EXPECT_TRUE(toplevel->hasDefinitionInDomain(domainEnv, core->newStringUTF8FromCString(builtin)))
            << builtin;
    EXPECT_FALSE(toplevel->hasDefinitionInDomain(domainEnv, core->newStringUTF8FromCString("Foregroundx")));
}

// Each sound symbol is a tone of its own length: an instance of its class plays the sound
// bound to it, all of it loaded at once.
TEST(GameSymbolsMovie, EachSoundClassPlaysItsOwnLength) {
    SymbolsMovieCode loaded;
    const struct {
        const char* qualified;
        double milliseconds;
    } sounds[] = {{"beep", 120}, {"Torpedo_sweep::wav", 400}};
    for (const auto& sound : sounds) {
        coreplayer::SCharacter* character = boundSprite(loaded.player, loaded.movie, sound.qualified);
        ASSERT_NE(character, nullptr) << sound.qualified;
        EXPECT_EQ(character->type, coreplayer::CharacterType::Sound) << sound.qualified;
        auto* made = dynamic_cast<Quenvar::SoundObject*>(loaded.constructBound(character));
        ASSERT_NE(made, nullptr) << sound.qualified;
        EXPECT_DOUBLE_EQ(made->get_length(), sound.milliseconds) << sound.qualified;
        EXPECT_EQ(made->get_bytesTotal(), int32_t(22050 * sound.milliseconds / 1000) * 2) << sound.qualified;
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
        if (c.retina)
            toplevel->setPublicProperty(
                toplevel->getDefinitionByName(core->newStringUTF8FromCString("myData")),
                core->newStringUTF8FromCString("retina"), Quenvar::kTrueAtom);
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

// A timeline's text field child is a text field of the movie placed by its name; its
// image clip child is settled on its frame with the pointer off; children no symbol
// places are not on the timeline.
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
    const Quenvar::Atom website = childNamed("website_btn");
    ASSERT_FALSE(Quenvar::isNullOrUndefinedAtom(website));
    EXPECT_EQ(qualifiedName(Quenvar::atomObject(website)->vtable()->traits()), "Mirelark1");
    EXPECT_EQ(property(website, "currentFrame"), Quenvar::intToAtom(1)) << "a standard-resolution screen";
    EXPECT_EQ(property(website, "mouseEnabled"), Quenvar::kFalseAtom);
    for (const char* unplaced : {"info_btn", "fpsfeed", "audio"})
        EXPECT_EQ(nodeNamed(unplaced), nullptr) << unplaced;
}

}  // namespace
