// The score table's hole and medal selectors on the movie of the game's symbols,
// placed as the table places them, with myData and SFX made as the main class makes
// them. The pointer's events are dispatched to the objects the selectors listen on; the
// clock is virtual, so the shared 100 ms hover throttle is exact.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiConstants.h"
#include "SFXCalls.h"
#include "api/ApiClassLookup.h"
#include "api/display/DisplayObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "base/vmpi/VMPI.h"
#include "levelselect_baseCalls.h"
#include "medalselect_baseCalls.h"
#include "myDataCalls.h"
#include "tests/player/GameSymbolsMovie.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"

namespace {

using namespace gamesymbolstest;

namespace Shared = abcblock::myData::myData::statics;
namespace Effects = abcblock::SFX::SFX::statics;
namespace Level = abcblock::levelselect_base::levelselect_base::instance;
namespace Medal = abcblock::medalselect_base::medalselect_base::instance;
namespace Display = abcblock::Api::vantor_display_DisplayObject::instance;
namespace DisplayContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

// The symbols' movie with the shared data and the sound-effect player made.
struct Table : SymbolsMovieCode {
    Table() : SymbolsMovieCode("iPhone3,1") {
        shared = classNamed("myData");
        effects = classNamed("SFX");
        for (Quenvar::ClassClosure* made : {shared, effects}) {
            Quenvar::Atom receiver[] = {made->toAtom()};
            made->construct(0, receiver);
        }
        player.traces.clear();  // the device is no known tablet
    }
    Quenvar::ClassClosure* classNamed(const char* name) {
        return Quenvar::atomObject(toplevel->getDefinitionByName(core->newStringUTF8FromCString(name)))
            ->asClassClosure();
    }
    Quenvar::ScriptObject* place(const char* name, uint16_t depth) {
        coreplayer::SObject* placed = placeSymbol(player, movie, name, depth);
        return placed ? placed->getScriptObject() : nullptr;
    }
    Quenvar::Atom property(Quenvar::Atom object, const char* name) {
        return toplevel->getPublicProperty(object, core->newStringUTF8FromCString(name));
    }
    // A property at the end of a path of named children ("check.bubble.currentFrame").
    Quenvar::Atom property(Quenvar::ScriptObject* object, const char* path) {
        Quenvar::ScriptObject* at = object;
        std::string rest = path;
        for (size_t dot; (dot = rest.find('.')) != std::string::npos; rest = rest.substr(dot + 1))
            at = child(at, rest.substr(0, dot).c_str());
        return property(at->toAtom(), rest.c_str());
    }
    Quenvar::ScriptObject* child(Quenvar::ScriptObject* container, const char* name) {
        Quenvar::DisplayObject* found = DisplayContainer::call_getChildByName(
            static_cast<Quenvar::ContainerObject*>(container), core->newStringUTF8FromCString(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    double number(Quenvar::ScriptObject* object, const char* path) {
        return core->toNumber(property(object, path));
    }
    std::string string(Quenvar::ScriptObject* object, const char* path) {
        return text(core->coerceToString(property(object, path)));
    }
    void point(Quenvar::ScriptObject* at, const char* type) {
        Quenvar::ScriptObject* event = Quenvar::constructBlockClass(
            toplevel, Quenvar::ClassBlock::Api, abcblock::Api::vantor_events_MouseEvent::classIndex,
            {core->newStringUTF8FromCString(type)->toAtom()});
        abcblock::Api::vantor_events_EventDispatcher::instance::call_dispatchEvent(
            static_cast<Quenvar::EventDispatcherObject*>(at), static_cast<Quenvar::EventObject*>(event));
    }
    void advance(uint64_t milliseconds) { clock.advance(milliseconds * 1'000'000ull); }
    // The class of the sound the latest hover started, "" when none since the last call.
    std::string hoverSound() {
        Quenvar::ScriptObject* made = Effects::get_private_mysoundobj(effects);
        Effects::set_private_mysoundobj(effects, nullptr);
        return made ? qualifiedName(made->vtable()->traits()) : "";
    }
    // getTimer as the movie's code reads it.
    int32_t timer() { return int32_t(uint32_t(Zunder::vmpiTickMillis()) - uint32_t(toplevel->startTime())); }

    Quenvar::ClassClosure* shared = nullptr;
    Quenvar::ClassClosure* effects = nullptr;
};

// A new hole selector rests on frame 1 with its bubble holder and disc hidden, the disc at
// scale 0.2, its number drawn with embedded fonts and transparent to the pointer, and a
// hand cursor over it.
TEST(GameLevelSelectors, ASelectorStartsAtRest) {
    Table table;
    Quenvar::ScriptObject* selector = table.place("levelselect", 100);
    ASSERT_NE(selector, nullptr) << (table.player.traces.empty() ? "" : table.player.traces.front());
    EXPECT_EQ(qualifiedName(selector->vtable()->traits()), "levelselect");
    EXPECT_EQ(table.number(selector, "currentFrame"), 1);
    EXPECT_EQ(table.property(selector, "check.visible"), Quenvar::kFalseAtom);
    EXPECT_EQ(table.property(selector, "disc.visible"), Quenvar::kFalseAtom);
    EXPECT_EQ(table.property(selector, "disc.mouseEnabled"), Quenvar::kFalseAtom);
    EXPECT_DOUBLE_EQ(table.number(selector, "disc.scaleX"), 0.2);
    EXPECT_DOUBLE_EQ(table.number(selector, "disc.scaleY"), 0.2);
    EXPECT_EQ(table.property(selector, "num.embedFonts"), Quenvar::kTrueAtom);
    EXPECT_EQ(table.property(selector, "num.mouseEnabled"), Quenvar::kFalseAtom);
    EXPECT_EQ(table.property(selector, "buttonMode"), Quenvar::kTrueAtom);
    EXPECT_EQ(table.property(selector, "useHandCursor"), Quenvar::kTrueAtom);
    EXPECT_EQ(table.property(selector, "pic.visible"), Quenvar::kTrueAtom);
    EXPECT_EQ(Level::get_confirm(selector), false);
    EXPECT_TRUE(table.player.traces.empty()) << table.player.traces.front();
}

// The pointer over a selector makes its hole myData.lsel, hides the picture and shows
// the bubble its own frame chooses: 1 shows bubble frame 3, 2 and 3 show 4, 4 shows 5.
TEST(GameLevelSelectors, TheBubbleFrameFollowsTheSelectorsFrame) {
    const struct {
        int selectorFrame;
        int bubbleFrame;
    } cases[] = {{1, 3}, {2, 4}, {3, 4}, {4, 5}};
    for (const auto& c : cases) {
        Table table;
        auto* selector = static_cast<Quenvar::MovieClipObject*>(table.place("levelselect", 100));
        ASSERT_NE(selector, nullptr);
        Level::set_level(selector, 7);
        selector->gotoAndStop(Quenvar::intToAtom(c.selectorFrame), nullptr);
        table.point(selector, "mouseOver");
        EXPECT_EQ(table.number(selector, "check.bubble.currentFrame"), c.bubbleFrame) << c.selectorFrame;
        EXPECT_EQ(table.property(selector, "check.visible"), Quenvar::kTrueAtom);
        EXPECT_EQ(table.property(selector, "pic.visible"), Quenvar::kFalseAtom);
        EXPECT_EQ(Shared::get_lsel(table.shared), 7);
        EXPECT_FALSE(Level::get_out(selector));
        EXPECT_TRUE(table.player.traces.empty()) << table.player.traces.front();
    }
}

// Leaving a selector whose bubble shows frame 5 puts it at rest at once; one showing
// frame 3 or 4 waits with `out` set until the pointer is pressed or another hole is
// myData.lsel, and ClickOutCheck leaves the selector under the pointer alone.
TEST(GameLevelSelectors, ASelectorThePointerLeftRestsWhenTheTableMovesOn) {
    const struct {
        int selectorFrame;
        bool restsOnLeaving;
    } cases[] = {{4, true}, {1, false}, {3, false}};
    for (const auto& c : cases) {
        for (const char* moveOn : {"press", "other hole"}) {
            Table table;
            auto* selector = static_cast<Quenvar::MovieClipObject*>(table.place("levelselect", 100));
            ASSERT_NE(selector, nullptr);
            Level::set_level(selector, 3);
            selector->gotoAndStop(Quenvar::intToAtom(c.selectorFrame), nullptr);
            table.point(selector, "mouseOver");
            Level::set_confirm(selector, true);
            Shared::set_mb(table.shared, 1);
            Level::call_ClickOutCheck(selector);
            EXPECT_EQ(table.property(selector, "check.visible"), Quenvar::kTrueAtom)
                << "the pointer is over it";
            Shared::set_mb(table.shared, 0);
            table.point(selector, "mouseOut");
            EXPECT_TRUE(Level::get_out(selector));
            const bool atRest = table.property(selector, "check.visible") == Quenvar::kFalseAtom;
            EXPECT_EQ(atRest, c.restsOnLeaving) << c.selectorFrame;
            Level::call_ClickOutCheck(selector);
            EXPECT_EQ(table.property(selector, "check.visible") == Quenvar::kFalseAtom, c.restsOnLeaving)
                << c.selectorFrame << ": nothing moved on";
            if (std::string(moveOn) == "press")
                Shared::set_mb(table.shared, 1);
            else
                Shared::set_lsel(table.shared, 4);
            Level::call_ClickOutCheck(selector);
            EXPECT_EQ(table.property(selector, "check.visible"), Quenvar::kFalseAtom) << moveOn;
            EXPECT_EQ(table.property(selector, "pic.visible"), Quenvar::kTrueAtom);
            EXPECT_EQ(table.number(selector, "check.bubble.currentFrame"), 1);
            EXPECT_EQ(Level::get_confirm(selector), false) << "at rest a hole needs two releases again";
            EXPECT_TRUE(Level::get_out(selector)) << "Hide keeps out";
            EXPECT_TRUE(table.player.traces.empty()) << table.player.traces.front();
        }
    }
}

// One hover sound per 100 ms across every selector: one shown exactly 100 ms after the
// last start plays none, 101 ms after it plays one of hover1 to hover4; a selector shown
// without a sound still shows its bubble. Medal and hole selectors share the throttle.
TEST(GameLevelSelectors, HoverSoundsShareOneThrottle) {
    Table table;
    auto* first = static_cast<Quenvar::MovieClipObject*>(table.place("levelselect", 100));
    auto* second = static_cast<Quenvar::MovieClipObject*>(table.place("levelselect", 101));
    Quenvar::ScriptObject* medal = table.place("medalselect", 102);
    ASSERT_TRUE(first && second && medal);
    table.hoverSound();
    // With hoverSnd still 0, a hover sounds only once 100 ms of player time have passed.
    table.advance(100);
    ASSERT_EQ(table.timer(), 100);
    table.point(first, "mouseOver");
    EXPECT_EQ(table.hoverSound(), "");
    EXPECT_EQ(Shared::get_hoverSnd(table.shared), 0);
    table.advance(1);
    table.point(first, "mouseOver");
    const std::string played = table.hoverSound();
    EXPECT_TRUE(played == "hover1" || played == "hover2" || played == "hover3" || played == "hover4")
        << played;
    const int32_t started = Shared::get_hoverSnd(table.shared);
    EXPECT_EQ(started, table.timer());
    const struct {
        uint64_t after;  // milliseconds after the previous step
        Quenvar::ScriptObject* shown;
        bool sounds;
    } steps[] = {
        {40, second, false},                     // 40 ms after the start
        {60, medal, false},                      // exactly 100 ms after it
        {1, first, true},                        // 101 ms
        {99, second, false}, {1, medal, false},  // exactly 100 ms after the last start
        {1, medal, true},    {150, second, true},
    };
    int32_t last = started;
    for (const auto& step : steps) {
        table.advance(step.after);
        // A medal selector listens on its zone.
        table.point(step.shown == medal ? table.child(medal, "zone") : step.shown, "mouseOver");
        EXPECT_EQ(!table.hoverSound().empty(), step.sounds) << table.timer() - last;
        if (step.sounds) {
            EXPECT_EQ(Shared::get_hoverSnd(table.shared), table.timer());
            last = table.timer();
        } else {
            EXPECT_EQ(Shared::get_hoverSnd(table.shared), last);
        }
        EXPECT_EQ(table.property(step.shown, "check.visible"), Quenvar::kTrueAtom)
            << "shown with or without a sound";
    }
    std::set<std::string> variants;
    for (int i = 0; i < 40; ++i) {
        table.advance(101);
        table.point(first, "mouseOver");
        variants.insert(table.hoverSound());
    }
    EXPECT_EQ(variants, (std::set<std::string>{"hover1", "hover2", "hover3", "hover4"}));
    EXPECT_TRUE(table.player.traces.empty()) << table.player.traces.front();
}

// RemoveListeners takes the pointer listeners off, and a second call finds nothing.
TEST(GameLevelSelectors, RemovedListenersLeaveTheSelectorAlone) {
    Table table;
    Quenvar::ScriptObject* selector = table.place("levelselect", 100);
    ASSERT_NE(selector, nullptr);
    auto* clip = static_cast<Quenvar::MovieClipObject*>(selector);
    Level::call_RemoveListeners(clip);
    Level::call_RemoveListeners(clip);
    Shared::set_lsel(table.shared, 9);
    table.point(selector, "mouseOver");
    EXPECT_EQ(table.property(selector, "check.visible"), Quenvar::kFalseAtom);
    EXPECT_EQ(Shared::get_lsel(table.shared), 9);
    EXPECT_TRUE(table.player.traces.empty()) << table.player.traces.front();
}

// A medal selector starts at rest with its scale kept, its bubble holder hidden and
// transparent to the pointer, and its two bubble texts drawn with embedded fonts. The
// pointer over its zone grows it to 1.5, brings it to the front, shows the medal's title
// and condition and shrinks the zone to 0.4; leaving restores the scale it was made
// with, empties the texts and sets the zone to 0.7.
TEST(GameMedalSelectors, ASelectorGrowsAndShowsItsMedalUnderThePointer) {
    Table table;
    Quenvar::ScriptObject* below = table.place("medalselect", 100);
    Quenvar::ScriptObject* selector = table.place("medalselect", 101);
    Quenvar::ScriptObject* above = table.place("medalselect", 102);
    ASSERT_TRUE(below && selector && above)
        << (table.player.traces.empty() ? "" : table.player.traces.front());
    EXPECT_EQ(table.number(selector, "currentFrame"), 1);
    EXPECT_EQ(table.property(selector, "check.visible"), Quenvar::kFalseAtom);
    EXPECT_EQ(table.property(selector, "check.mouseEnabled"), Quenvar::kFalseAtom);
    EXPECT_EQ(table.property(selector, "check.mouseChildren"), Quenvar::kFalseAtom);
    EXPECT_EQ(table.property(selector, "check.bubble.title.embedFonts"), Quenvar::kTrueAtom);
    EXPECT_EQ(table.property(selector, "check.bubble.detail.embedFonts"), Quenvar::kTrueAtom);
    EXPECT_EQ(table.property(selector, "buttonMode"), Quenvar::kFalseAtom);
    EXPECT_EQ(Medal::get_xs(selector), 1);
    Medal::set_medal(selector, 11);
    auto* clip = static_cast<Quenvar::DisplayObject*>(selector);
    Display::call_set_scaleX(clip, 0.8);
    Quenvar::ScriptObject* zone = table.child(selector, "zone");
    for (int pass = 0; pass < 2; ++pass) {
        table.advance(200);
        table.point(zone, "mouseOver");
        EXPECT_DOUBLE_EQ(table.number(selector, "scaleX"), 1.5) << "set, not multiplied";
        EXPECT_DOUBLE_EQ(table.number(selector, "scaleY"), 1.5);
        Quenvar::ContainerObject* parent = Display::call_get_parent(clip);
        EXPECT_EQ(DisplayContainer::call_getChildIndex(parent, clip),
                  DisplayContainer::call_get_numChildren(parent) - 1)
            << "in front of its neighbours";
        EXPECT_EQ(table.string(selector, "check.bubble.title.text"), "100% GLIMMER");
        EXPECT_EQ(table.string(selector, "check.bubble.detail.text"),
                  "Collect all the glimmer\r to complete the rainbow ");
        EXPECT_DOUBLE_EQ(table.number(selector, "zone.scaleX"), 0.4);
        EXPECT_EQ(table.property(selector, "check.visible"), Quenvar::kTrueAtom);
    }
    table.point(zone, "mouseOut");
    EXPECT_DOUBLE_EQ(table.number(selector, "scaleX"), 1) << "the scale it was made with";
    EXPECT_DOUBLE_EQ(table.number(selector, "scaleY"), 1);
    EXPECT_EQ(table.string(selector, "check.bubble.title.text"), "");
    EXPECT_EQ(table.string(selector, "check.bubble.detail.text"), "");
    EXPECT_DOUBLE_EQ(table.number(selector, "zone.scaleX"), 0.7);
    EXPECT_DOUBLE_EQ(table.number(selector, "zone.scaleY"), 0.7);
    EXPECT_EQ(table.property(selector, "check.visible"), Quenvar::kFalseAtom);
    EXPECT_TRUE(table.player.traces.empty()) << table.player.traces.front();
}

// A selector on frame m + 1 shows medal m in place of the resting picture of frame 1: the
// image clip of medals 1 to 13 (medal01bitmap ... medal13bitmap), a picture of its own
// for medals 14 to 16; each frame's picture replaces the one before, whichever frame the
// selector is sent to from wherever it stands.
TEST(GameMedalSelectors, EachFrameShowsItsOwnMedal) {
    Table table;
    coreplayer::SObject* placed = placeSymbol(table.player, table.movie, "medalselect", 100);
    ASSERT_NE(placed, nullptr) << (table.player.traces.empty() ? "" : table.player.traces.front());
    auto* selector = static_cast<Quenvar::MovieClipObject*>(placed->getScriptObject());
    // The class of the image clip the picture at depth 1 holds, "" when it holds none.
    auto medalShown = [&]() -> std::string {
        const coreplayer::SObject* picture = placed->childAtDepth(1);
        if (!picture) return "(no picture)";
        for (const coreplayer::SObject* part = picture->firstChild; part; part = part->nextSibling)
            if (part->characterType == int32_t(coreplayer::CharacterType::Sprite))
                return qualifiedName(part->getScriptObject()->vtable()->traits());
        return "";
    };
    const coreplayer::SCharacter* resting = placed->childAtDepth(1)->character;
    EXPECT_EQ(medalShown(), "") << "the resting picture shows no medal";
    std::set<const coreplayer::SCharacter*> drawnInPlace;
    for (int medal : {3, 1, 13, 16, 14, 2, 15}) {
        selector->gotoAndStop(Quenvar::intToAtom(medal + 1), nullptr);
        char expected[32] = "";
        if (medal <= 13) std::snprintf(expected, sizeof expected, "medal%02dbitmap", medal);
        EXPECT_EQ(medalShown(), expected) << "medal " << medal;
        EXPECT_NE(placed->childAtDepth(1)->character, resting) << "medal " << medal;
        if (medal > 13) drawnInPlace.insert(placed->childAtDepth(1)->character);
    }
    EXPECT_EQ(drawnInPlace.size(), 3u) << "medals 14 to 16 have pictures of their own";
    selector->gotoAndStop(Quenvar::intToAtom(1), nullptr);
    EXPECT_EQ(placed->childAtDepth(1)->character, resting);
}

// Bubble writes the texts of medals 1 to 16 (a text field gives its line feeds back as
// carriage returns) and nothing for any other number; a selector
// its owner shows (mouse false) ignores the pointer, and its bubble is drawn at 0.75.
TEST(GameMedalSelectors, TheBubbleNamesItsMedal) {
    const struct {
        int32_t medal;
        const char* title;
        const char* detail;
    } cases[] = {
        {1, "9 HOLES", "Complete the first\r nine holes "},
        {2, "18 HOLES", "Complete all eighteen holes\r Unlocks GLIMMER "},
        {6, "SPEED DEMON", "Complete a full game\r in under 3 minutes "},
        {10, "100% ALBATROSS", "Get an Albatross\r on every hole "},
        {15, "BEAK STREAK", "Get an Albatross\r on three consecutive holes "},
        {16, "GLIMMER STREAK", "Collect all the glimmer\r on three consecutive holes "},
        {0, "MEDAL", "How it is won"},
        {17, "MEDAL", "How it is won"},
        {-1, "MEDAL", "How it is won"},
    };
    for (const auto& c : cases) {
        Table table;
        Quenvar::ScriptObject* selector = table.place("medalselect", 100);
        ASSERT_NE(selector, nullptr);
        Medal::set_medal(selector, c.medal);
        Medal::set_mouse(selector, false);
        Medal::call_Bubble(static_cast<Quenvar::MovieClipObject*>(selector));
        EXPECT_EQ(table.property(selector, "check.visible"), Quenvar::kTrueAtom) << c.medal;
        EXPECT_EQ(table.string(selector, "check.bubble.title.text"), c.title) << c.medal;
        EXPECT_EQ(table.string(selector, "check.bubble.detail.text"), c.detail) << c.medal;
        EXPECT_EQ(table.number(selector, "check.bubble.detail.bottomScrollV"),
                  std::count(c.detail, c.detail + std::strlen(c.detail), '\r') + 1)
            << "every line of how medal " << c.medal << " is won shows";
        EXPECT_DOUBLE_EQ(table.number(selector, "check.bubble.scaleX"), 0.75);
        EXPECT_DOUBLE_EQ(table.number(selector, "check.bubble.scaleY"), 0.75);
        Quenvar::ScriptObject* zone = table.child(selector, "zone");
        table.advance(200);
        table.point(zone, "mouseOut");
        table.point(zone, "mouseOver");
        EXPECT_EQ(table.hoverSound(), "") << "the pointer is ignored";
        EXPECT_DOUBLE_EQ(table.number(selector, "scaleX"), 1);
        EXPECT_EQ(table.property(selector, "check.visible"), Quenvar::kTrueAtom);
        EXPECT_TRUE(table.player.traces.empty()) << table.player.traces.front();
    }
}

}  // namespace
