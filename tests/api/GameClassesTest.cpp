// The game's kinds of classes over the script API library: a font symbol, a class
// extending Font bound to a movie's embedded font, answers that font's name, style,
// type and glyphs, and registers and lists with the movie's fonts; the game's shared
// data class myData reads the device's capabilities in its static initializer and completes the
// device facts and the collectables table in its constructor, on phone and tablet
// profiles.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "display/swf/ClassCharacterMap.h"
#include "display/swf/ScriptPlayer.h"
#include "myDataCode.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "tests/api/DeviceProfileRows.h"
#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/api/TracingPlayer.h"
#include "text/layout/CTTextDevice.h"
#include "tools/swf/MovieWriter.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/DomainEnv.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptEnv.h"

namespace Quenvar {
namespace {

// A player that keeps its trace lines.

swfwriter::Font font(uint16_t id, const char* name, bool bold, bool italic, const char* codes) {
    // Each character of `codes` becomes one glyph keyed by its code, so "ABC" gives 65, 66 and 67.
    // Keep the characters to ASCII: where char is signed, one above 127 is negative and would
    // widen to a code of 0xFF80 or more.
    swfwriter::Font made;
    made.id = id;
    made.name = name;
    made.bold = bold;
    made.italic = italic;
    for (const char* c = codes; *c; ++c) made.glyphs.push_back({uint16_t(*c), 100, swfwriter::Rect{}, {}});
    made.layout = swfwriter::Font::Layout{};
    return made;
}

// The root movie holds three fonts; GameFont is bound to the bold one (id 3), as the
// movie's symbol-class tag binds a font symbol.
class FontWorld : public PlayerStageWorld<> {
protected:
    // The movie is loaded ahead of the stage, so that by the time SetUp binds a class,
    // player->rootMovie is there with its font characters.
    void beforeStage() override {
        swfwriter::MovieDescription movie;
        movie.version = 16;
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        // The lower-case "basic" tells two sort orders apart: by character code 'H' (72) comes
        // before 'b' (98), but without regard to case "basic" comes before both "Hop" fonts.
        movie.frames.push_back(
            swfwriter::Frame{std::nullopt,
                             {font(3, "Hop Sans", true, false, "ABC"),
                              font(4, "Hop Serif", false, true, "12"), font(5, "basic", false, false, "x")}});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie));
    }
    void SetUp() override {
        // The base runs first because the lines below need its toplevel, core and player.
        PlayerStageWorld::SetUp();
        auto* world = static_cast<coreplayer::PlayerToplevel*>(toplevel);
        // The binding is what gives GameFont a font to answer for. It is made by character id, so
        // the 3 here must match the id given to "Hop Sans" in beforeStage.
        world->classMapOf(player->rootMovie)
            ->bindClass(player->rootMovie->findCharacter(3),
                        static_cast<ClassClosure*>(atomObject(gameFont())));
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        // The code context carries the root movie. A test that opens a MethodFrameScope on it
        // calls the font natives as code of that movie, which is how enumerateFonts knows whose
        // embedded fonts to list.
        context = new (core->gc) coreplayer::PlayerCodeContext(player->rootMovie, domainEnv,
                                                               core->newCompatibilityFlags(30), nullptr);
        // The fixture's own member is a plain pointer outside the collected heap, so the context
        // is also handed to keep().
        keep(Atom(context));
    }
    Atom fontClass() { return definition("Font", "vantor.text"); }
    Atom gameFont() { return definition("GameFont", "test.game"); }
    // Flattens the script array into "name/style/type" strings in the array's own order, so one
    // comparison checks content, count and sorting. Call it with a frame on a movie's code context
    // open, since the result depends on the caller.
    std::vector<std::string> listed(bool deviceFonts = false) {
        std::vector<std::string> names;
        const Atom fonts = call(fontClass(), "enumerateFonts", {deviceFonts ? kTrueAtom : kFalseAtom});
        for (int32_t i = 0, n = core->toInt32(get(fonts, "length")); i < n; ++i) {
            const Atom entry = atomObject(fonts)->getUintProperty(uint32_t(i));
            names.push_back(textOf(get(entry, "fontName")) + "/" + textOf(get(entry, "fontStyle")) + "/" +
                            textOf(get(entry, "fontType")));
        }
        return names;
    }
    // Keeps a null property apart from text, as a plain Font answers null for its name, style and
    // type.
    std::string textOrNull(Atom value) { return isNullAtom(value) ? "null" : textOf(value); }

    coreplayer::PlayerCodeContext* context = nullptr;
};

// GameFont has no code of its own for the answers seen here: they come from character 3 of the
// root movie, to which SetUp bound the class.
TEST_F(FontWorld, AFontSymbolAnswersItsEmbeddedFont) {
    MethodFrameScope frame(core, context);
    const Atom symbol = keep(construct(gameFont()));
    EXPECT_EQ(textOf(get(symbol, "fontName")), "Hop Sans");
    EXPECT_EQ(textOf(get(symbol, "fontStyle")), "bold");
    EXPECT_EQ(textOf(get(symbol, "fontType")), "embedded");
    struct Case {
        const char* text;
        bool has;
    };
    // Every character must have a glyph, in any order: "CAB" passes on a font made from "ABC",
    // while "AZ" fails on the Z alone. Case counts, so "a" is not found through "A", and empty
    // text asks for nothing and passes.
    for (const Case& c : {Case{"", true}, Case{"A", true}, Case{"CAB", true}, Case{"AZ", false},
                          Case{"a", false}, Case{"1", false}})
        EXPECT_EQ(call(symbol, "hasGlyphs", {text(c.text)}), c.has ? kTrueAtom : kFalseAtom) << c.text;
    // Null text is refused with an error and is not treated like the empty text above.
    const Raised null = raised([&] { call(symbol, "hasGlyphs", {kNullObjectAtom}); });
    EXPECT_EQ(null.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(null.errorId, coreplayer::PlayerErrorId::NullParameter);

    // Font itself is bound to no symbol, so its instance has no font behind it. That shows in the
    // empty text too: false here, though GameFont answers true.
    const Atom plain = keep(construct(fontClass()));
    for (const char* name : {"fontName", "fontStyle", "fontType"})
        EXPECT_EQ(textOrNull(get(plain, name)), "null") << name;
    EXPECT_EQ(call(plain, "hasGlyphs", {text("")}), kFalseAtom) << "no font, no code table";
}

// The caller's movie's fonts and the registered ones, by name without regard to case; a
// font registered twice is listed once more than the movie's own.
TEST_F(FontWorld, FontsListByNameAndRegisterOncePerKey) {
    MethodFrameScope frame(core, context);
    const std::vector<std::string> embedded = {"basic/regular/embedded", "Hop Sans/bold/embedded",
                                               "Hop Serif/italic/embedded"};
    EXPECT_EQ(listed(), embedded);
    // The class is passed, not an instance. Three embedded fonts and one registration make four
    // entries; the second call adds no fifth, and raises nothing.
    call(fontClass(), "registerFont", {gameFont()});
    call(fontClass(), "registerFont", {gameFont()});
    const std::vector<std::string> registered = {"basic/regular/embedded", "Hop Sans/bold/embedded",
                                                 "Hop Sans/bold/embedded", "Hop Serif/italic/embedded"};
    EXPECT_EQ(listed(), registered);

    // The two refusals differ: null is a missing parameter and raises a TypeError, while a class
    // without a bound font symbol is a bad value and raises an ArgumentError.
    const Raised null = raised([&] { call(fontClass(), "registerFont", {kNullObjectAtom}); });
    EXPECT_EQ(null.classId, Toplevel::kTypeErrorClass);
    EXPECT_EQ(null.errorId, coreplayer::PlayerErrorId::NullParameter);
    const Raised unbound = raised([&] { call(fontClass(), "registerFont", {fontClass()}); });
    EXPECT_EQ(unbound.classId, Toplevel::kArgumentErrorClass);
    EXPECT_EQ(unbound.errorId, ErrorId::InvalidArgumentValue);
}

// With the device's fonts: every family once, regular and of type "device", sorted with
// the movie's fonts by name without regard to case.
TEST_F(FontWorld, DeviceFontsListWithTheMoviesFontsByName) {
    MethodFrameScope frame(core, context);
    // `true` asks for the device's fonts as well as the embedded ones, so both kinds come back in
    // a single list.
    const std::vector<std::string> all = listed(true);
    const std::vector<std::string> families = textclassic::enumerateDeviceFonts();
    // The 3 stands for the movie's own fonts. A wrong total ends the test here, before places in
    // the list are compared.
    ASSERT_EQ(all.size(), families.size() + 3);
    // Gives an entry's index, or all.size() when it is absent; the checks below therefore test for
    // presence by comparing with the size.
    auto at = [&](const std::string& entry) {
        return std::find(all.begin(), all.end(), entry) - all.begin();
    };
    for (const std::string& family : families)
        EXPECT_LT(size_t(at(family + "/regular/device")), all.size()) << family;
    for (const char* entry :
         {"Arial/regular/device", "Times New Roman/regular/device", "basic/regular/embedded"})
        EXPECT_LT(size_t(at(entry)), all.size()) << entry;
    // Cuts the entry at its first slash, so only the font name takes part in the comparison.
    // Entries with equal names may stand in either order, hence EXPECT_LE in the loop.
    auto lowered = [](std::string text) {
        for (char& c : text) c = char(std::tolower(uint8_t(c)));
        return text.substr(0, text.find('/'));
    };
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LE(lowered(all[i - 1]), lowered(all[i])) << all[i];
    // The embedded font falls between two device fonts, which proves one merged sort and not two
    // lists end to end. Without regard to case, "bangla" comes before "basic" and "basic" before
    // "courier"; by character code "basic" would follow both.
    EXPECT_LT(at("Bangla Sangam MN/regular/device"), at("basic/regular/embedded"));
    EXPECT_LT(at("basic/regular/embedded"), at("Courier/regular/device"));
}

// The same movie in a process whose settings the test sets.
class FontSettingsWorld : public FontWorld {
protected:
    void beforeStage() override {
        // The globals are initialized before the player is attached to them, and both happen
        // before the movie is loaded.
        globals.init();
        player->attachGlobals(globals);
        FontWorld::beforeStage();
    }
    void TearDown() override {
        // The player is attached to the globals, so its world is taken down before they shut down.
        FontWorld::TearDown();
        globals.shutdown();
    }
    coreplayer::CoreGlobals globals;
};

// The settings refuse the listing to callers outside the application and the runtime.
TEST_F(FontSettingsWorld, RefuseDeviceFontsOutsideTheApplication) {
    using coreplayer::SecurityContext;
    // `sandbox` is the caller's sandbox type, `disabled` the process setting, and `listsDevice`
    // whether device fonts are expected in the result.
    struct Case {
        const char* name;
        int32_t sandbox;  // -1: no security context
        bool disabled;
        bool listsDevice;
    };
    // Device fonts are held back only when the setting is on and the caller is neither the
    // application nor the runtime. A caller without a security context counts as an outsider, as
    // the third row shows.
    const Case cases[] = {
        {"allowed, remote caller", SecurityContext::kRemote, false, true},
        {"disabled, remote caller", SecurityContext::kRemote, true, false},
        {"disabled, no caller context", -1, true, false},
        {"disabled, application caller", SecurityContext::kApplication, true, true},
        {"disabled, runtime caller", SecurityContext::kRuntime, true, true},
    };
    const std::vector<std::string> embedded = {"basic/regular/embedded", "Hop Sans/bold/embedded",
                                               "Hop Serif/italic/embedded"};
    DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SecurityContext* security = nullptr;
        if (each.sandbox >= 0) {
            // The address is the same for each row that has a context; the sandbox type written
            // next is what makes the rows differ.
            security = player->securityContexts.getContext("http://a.example/fonts.swf", 16, true, 1);
            security->sandboxType = each.sandbox;
        }
        // The security context is given to the constructor, so each row gets a code context of its
        // own, and the frame opened on it makes that row's caller the current one.
        auto* code = new (core->gc) coreplayer::PlayerCodeContext(player->rootMovie, domainEnv,
                                                                  core->newCompatibilityFlags(30), security);
        keep(Atom(code));
        MethodFrameScope frame(core, code);
        globals.disableDeviceFontEnumeration = each.disabled;
        const std::vector<std::string> names = listed(true);
        // The setting is put back straight after the listing, so the checks and the teardown run
        // with enumeration allowed.
        globals.disableDeviceFontEnumeration = false;
        // Which families a device has is not fixed, so success is judged by getting more than the
        // three embedded names. A refusal raises nothing: it leaves exactly the embedded list.
        EXPECT_EQ(names.size() > embedded.size(), each.listsDevice);
        if (!each.listsDevice) {
            EXPECT_EQ(names, embedded);
        }
    }
}

// ----- the shared data class

struct GameProfileRow {
    // The fields up to `model` describe the device, and the rest are the expected results.
    // `screenwidth` is the larger side times the scale, for example 3 * 812 = 2436 for the iPhone
    // X.
    const char* what;
    bool tablet;
    double scale;
    double width, height;
    const char* model;
    int32_t screenwidth;
    bool retina, iphoneX, traced;
};

// Only the 2436 row expects iphoneX; the larger 2688 screen does not count. Both phones and
// "iPad3," models expect retina, but only the phones also expect the trace line.
const GameProfileRow kGameProfiles[] = {
    {"phone", false, 2, 320, 480, "iPhone3,1", 960, true, false, true},
    {"iPhone X", false, 3, 375, 812, "iPhone10,3", 2436, true, true, true},
    {"iPhone XS Max", false, 3, 414, 896, "iPhone11,6", 2688, true, false, true},
    {"iPhone XR", false, 2, 414, 896, "iPhone11,8", 1792, true, false, true},
    {"tablet", true, 1, 768, 1024, "iPad2,1", 1024, false, false, false},
    {"retina tablet", true, 2, 768, 1024, "iPad3,1", 2048, true, false, false},
};

class SharedDataProfiles : public PlayerStageWorld<TracingPlayer>,
                           public ::testing::WithParamInterface<GameProfileRow> {
protected:
    // The static initializer reads the screen and system from this profile, so it has to be in
    // place before the class is loaded.
    void beforeStage() override {
        const GameProfileRow& row = GetParam();
        player->deviceProfile = deviceProfileOf(row.model, row.tablet, row.scale, row.width, row.height);
    }
    // The block runs as the code of a movie of content version 30, as the game's does.
    void loadSharedData() {
        context = movieCodeContext(*this, *player, 30, nullptr);
        DomainEnv* domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        auto* code = new (core->gc)
            CodeBuffer(abcblock::myData::record.abc, size_t(abcblock::myData::record.abcLength));
        BlockNatives noNatives(core, nullptr, &abcblock::myData::record, 0, 0);
        // Running the block defines the class, so shared() can find it only after this call.
        core->handleActionBlock(code, toplevel, domainEnv->domain(), context, 0, &noNatives);
    }
    Atom shared() { return definition("myData"); }

    coreplayer::PlayerCodeContext* context = nullptr;
};

TEST_P(SharedDataProfiles, TheSharedDataInitializesFromTheDevice) {
    const GameProfileRow& row = GetParam();
    // Loading comes before the frame is opened, because loadSharedData is what creates `context`.
    loadSharedData();
    MethodFrameScope frame(core, context);
    const Atom data = shared();
    EXPECT_EQ(textOf(get(data, "myOS")), std::string("iPhone OS 7.1 ") + row.model);
    EXPECT_EQ(
        textOf(get(data, "myOSLowerCase")), "iphone os 7.1 " + [&] {
            std::string lower = row.model;
            for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
            return lower;
        }());
    EXPECT_EQ(get(data, "screenwidth"), intToAtom(row.screenwidth));
    // False is only the starting value here; the constructor decides, and for the phone rows and
    // "iPad3,1" it changes this to true.
    EXPECT_EQ(get(data, "retina"), kFalseAtom) << "before the constructor";
    EXPECT_EQ(get(get(data, "colArray"), "length"), intToAtom(0));

    // The constructor is run for what it writes to the class: the checks that follow read static
    // fields through `data`, not through the new instance.
    keep(construct(data));
    EXPECT_EQ(get(data, "retina"), row.retina ? kTrueAtom : kFalseAtom) << row.what;
    EXPECT_EQ(get(data, "iphoneX"), row.iphoneX ? kTrueAtom : kFalseAtom) << row.what;
    // The whole log is compared, so a second line, or one on a tablet row, would fail as well.
    EXPECT_EQ(player->lines,
              row.traced ? std::vector<std::string>{"device not detected"} : std::vector<std::string>{})
        << row.what;
    // Levels are stored from index 1, which leaves index 0 a hole that reads as undefined.
    const Atom levels = get(data, "colArray");
    EXPECT_EQ(get(levels, "0"), kUndefinedAtom);
    // Level 9, record 20 is the last one the loops write. Its length is 4 although only element 0
    // was assigned, so element 1 is still undefined.
    const Atom last = get(get(levels, "9"), "20");
    EXPECT_EQ(get(last, "length"), intToAtom(4));
    EXPECT_EQ(get(last, "0"), intToAtom(0));
    EXPECT_EQ(get(last, "1"), kUndefinedAtom);
    EXPECT_EQ(get(get(data, "ctotsArray"), "length"), intToAtom(21));
}

INSTANTIATE_TEST_SUITE_P(Devices, SharedDataProfiles, ::testing::ValuesIn(kGameProfiles));

}  // namespace
}  // namespace Quenvar
