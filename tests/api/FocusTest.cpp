// Keyboard focus on a stage of 200 x 150 pixels at four samples to the pixel: the tab
// order, Tab and Shift+Tab through the view's key press, the focus events and their
// cancelling, the keys reaching the object that got the focus, and the focus rectangle
// drawn into a memory canvas.
//
// The movie places one sprite symbol (a red square, 20 pixels a side) three times,
// "right" at (100, 0), "left" at (0, 0) and "below" at (0, 60), and a sprite "box" at
// (150, 100) holding the same symbol as "inner". Each node gets a Sprite of its own.

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/display/DisplayObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/input/VantorKey.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/display/MemoryDisplayContext.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;
using coreplayer::DisplayList;
using coreplayer::SObject;
using coreplayer::VantorKey;

constexpr int kFocusWidth = 200;
constexpr int kFocusHeight = 150;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

sw::PlaceObject place(uint16_t id, uint16_t depth, int32_t x, int32_t y) {
    sw::PlaceObject placement;
    placement.depth = depth;
    placement.characterId = id;
    placement.matrix = sw::Matrix{0x10000, 0, 0, 0x10000, x * 20, y * 20};
    return placement;
}

std::vector<uint8_t> focusMovie() {
    sw::Shape square = sw::solidShape(1, sw::Rgba{255, 0, 0, 255});
    square.path.moveTo(0, 0).lineTo(400, 0).lineTo(400, 400).lineTo(0, 400).lineTo(0, 0);
    sw::Sprite symbol{2, {sw::Frame{std::nullopt, {place(1, 1, 0, 0)}}}};
    sw::Sprite box{3, {sw::Frame{std::nullopt, {place(2, 1, 0, 0)}}}};
    sw::MovieDescription movie;
    movie.version = 16;
    movie.frameSize = sw::Rect{0, kFocusWidth * 20, 0, kFocusHeight * 20};
    movie.frames.push_back(
        sw::Frame{std::nullopt,
                  {sw::BackgroundColor{sw::Rgba{255, 255, 255, 255}}, square, symbol, box,
                   place(2, 1, 100, 0), place(2, 2, 0, 0), place(2, 3, 0, 60), place(3, 4, 150, 100)}});
    return sw::writeMovie(movie);
}

const char* const kNames[] = {"right", "left", "below", "box", "inner"};

class FocusTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        log() = ListenerLog{};
        loadRootMovie(*this, *player, focusMovie());
        auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
        playerCore->createStageObject(static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr);
        stageObject = keep(playerCore->stage()->toAtom());
        list().updateStageMatrix(Zunder::SRECT{0, kFocusWidth * 20, 0, kFocusHeight * 20},
                                 {0, kFocusWidth, 0, kFocusHeight}, 2, DisplayList::kExactFit);
        SObject* root = movieRoot();
        scriptObjectOf(root);
        for (int32_t depth = 1; depth <= 4; ++depth) link(kNames[depth - 1], root->childAtDepth(depth));
        link("inner", root->childAtDepth(4)->childAtDepth(1));
        view = coreplayer::View::create(player.get(), &list());
        list().view = view;
        list().setGPUCompositor(&canvas);
    }
    void TearDown() override {
        list().setGPUCompositor(nullptr);
        listeners.reset();
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    DisplayList& list() { return player->displayList; }
    static ListenerLog& log() { return ListenerLog::ofThisThread(); }
    SObject* movieRoot() { return movieRootOf(list()); }
    Atom scriptObjectOf(SObject* placed) {
        return keep(placedScriptObject(*this, *player, placed, "Sprite"));
    }
    void link(const std::string& name, SObject* node) {
        ASSERT_NE(node, nullptr) << name;
        nodes[name] = node;
        objects[name] = scriptObjectOf(node);
        set(objects[name], "buttonMode", kTrueAtom);
    }
    std::string nameOf(SObject* node) const {
        for (const auto& [name, at] : nodes)
            if (at == node) return name;
        return node ? "?" : "none";
    }
    std::string nameOf(Atom target) const {
        if (target == stageObject) return "stage";
        if (target == kNullObjectAtom) return "null";
        for (const auto& [name, object] : objects)
            if (object == target) return name;
        return "?";
    }
    std::vector<std::string> order() {
        std::vector<std::string> names;
        for (const DisplayList::TabOrderEntry& entry : list().buildTabOrder())
            names.push_back(nameOf(entry.object));
        return names;
    }
    void listen(const std::vector<const char*>& types, const char* listener = "a") {
        for (const char* type : types)
            call(stageObject, "addEventListener", {text(type), listeners->listener(listener)});
    }
    // "type@target>related" for each focus event the listeners got, "type@target" for others.
    std::vector<std::string> received() const {
        std::vector<std::string> out;
        size_t related = 0;
        for (size_t i = 0; i < log().types.size(); ++i) {
            std::string line = log().types[i] + "@" + nameOf(log().targets[i]);
            const std::string& type = log().types[i];
            if (type.find("ocus") != std::string::npos) line += ">" + nameOf(log().relatedObjects[related++]);
            out.push_back(line);
        }
        return out;
    }
    // The key's down, press and up, as the platform sends them.
    bool tab(bool backward, int32_t* out = nullptr) {
        VantorKey key(VantorKey::kTab, true, backward, false, false, false, false, false, false, 0);
        view->onKeyDown(&key, nullptr);
        const bool consumed = view->onKeyPress(&key, false, out);
        view->onKeyUp(&key);
        return consumed;
    }
    // A key press alone, as the platform sends one after its key down.
    bool press(int32_t code, bool special) {
        VantorKey key(code, special, false, false, false, false, false, false, false, 0);
        return view->onKeyPress(&key, false, nullptr);
    }
    void focusOn(const char* name) { list().setTabFocus(nodes.at(name), DisplayList::FocusReason::kScript); }
    std::string focused() const { return nameOf(player->displayList.focusedObject.get()); }

    std::unique_ptr<coreplayer::CorePlayer> player;
    std::unique_ptr<Listeners> listeners;
    coreplayer::View* view = nullptr;
    Atom stageObject = 0;
    std::map<std::string, SObject*> nodes;
    std::map<std::string, Atom> objects;
    rendertest::MemoryDisplayContext canvas{kFocusWidth, kFocusHeight};
};

// The order by position (keys x / 3 + 2y of the bounds in samples: left 0, right 133,
// below 480, box and its child 1000), by tab index, and what leaves it out.
struct OrderCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;  // object, "property=value"
    std::vector<std::string> order;
};

class TabOrderTest : public FocusTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(TabOrderTest, TheTabOrderFollowsPositionsAndTabIndexes) {
    for (const auto& [name, setting] : GetParam().settings) {
        const size_t equals = setting.find('=');
        const std::string property = setting.substr(0, equals);
        const std::string value = setting.substr(equals + 1);
        const Atom atom = value == "true"    ? kTrueAtom
                          : value == "false" ? kFalseAtom
                                             : number(std::stod(value));
        set(objects.at(name), property.c_str(), atom);
    }
    EXPECT_EQ(order(), GetParam().order);
}

const OrderCase kOrderCases[] = {
    {"by position, a child after its parent", {}, {"left", "right", "below", "box", "inner"}},
    {"only objects with a tab index once one has one",
     {{"below", "tabIndex=2"}, {"right", "tabIndex=1"}},
     {"right", "below"}},
    {"equal tab indexes keep display order",
     {{"below", "tabIndex=1"}, {"left", "tabIndex=1"}, {"right", "tabIndex=1"}},
     {"right", "left", "below"}},
    {"an invisible object's tab index still leaves out the others",
     {{"left", "tabIndex=0"}, {"left", "visible=false"}},
     {}},
    {"tabEnabled false", {{"right", "tabEnabled=false"}}, {"left", "below", "box", "inner"}},
    {"a sprite out of button mode only with tabEnabled or a tab index",
     {{"left", "buttonMode=false"},
      {"right", "buttonMode=false"},
      {"below", "buttonMode=false"},
      {"box", "buttonMode=false"},
      {"inner", "buttonMode=false"},
      {"below", "tabEnabled=true"}},
     {"below"}},
    {"tabChildren false keeps the container only",
     {{"box", "tabChildren=false"}},
     {"left", "right", "below", "box"}},
    {"an invisible container hides its children", {{"box", "visible=false"}}, {"left", "right", "below"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TabOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) {
                             std::string name;
                             for (const char* at = info.param.what; *at; ++at)
                                 if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
                             return name;
                         });

// Tab moves forward, Shift+Tab back; each move asks "keyFocusChange" of the object
// losing the focus (the stage when none has it) naming the one gaining it, then the old
// one hears "focusOut" and the new one "focusIn"; the keys then go to the new one.
TEST_F(FocusTest, TabMovesTheFocusAndTheKeysFollowIt) {
    listen({"keyFocusChange", "focusIn", "focusOut", "keyDown", "keyUp"});
    EXPECT_TRUE(tab(false));
    EXPECT_EQ(focused(), "left");
    EXPECT_TRUE(tab(false));
    EXPECT_EQ(focused(), "right");
    VantorKey letter('q', false, false, false, false, false, false, false, false, 0);
    EXPECT_TRUE(view->onKeyDown(&letter, nullptr));
    EXPECT_TRUE(view->onKeyUp(&letter));
    EXPECT_TRUE(tab(true));
    EXPECT_EQ(focused(), "left");
    EXPECT_EQ(received(),
              (std::vector<std::string>{
                  "keyDown@stage", "keyFocusChange@stage>left", "focusIn@left>null", "keyUp@left",
                  "keyDown@left", "keyFocusChange@left>right", "focusOut@left>right", "focusIn@right>left",
                  "keyUp@right", "keyDown@right", "keyUp@right", "keyDown@right", "keyFocusChange@right>left",
                  "focusOut@right>left", "focusIn@left>right", "keyUp@left"}));
    EXPECT_EQ(log().keys, (std::vector<std::string>{"9 9 0", "9 9 0", "9 9 0", "9 9 0", "113 81 0",
                                                    "113 81 0", "9 9 0 shift", "9 9 0 shift"}));
    EXPECT_EQ(log().focusKeyCodes, (std::vector<uint32_t>{9, 0, 9, 0, 0, 9, 0, 0}));
}

// A step past either end reports the end and keeps the focus when the caller asks for
// the report, and wraps around otherwise. Without a focus (none saved either) a
// backward step takes the last object.
TEST_F(FocusTest, TabAtEitherEndReportsItOrWraps) {
    struct Case {
        const char* start;  // null: no focus
        bool backward;
        bool report;
        int32_t out;
        const char* focus;
    };
    const Case cases[] = {
        {"inner", false, true, 1, "inner"}, {"inner", false, false, 0, "left"},
        {nullptr, true, false, 0, "inner"}, {nullptr, true, true, -1, "none"},
        {"left", true, true, -1, "left"},   {"left", true, false, 0, "inner"},
        {"below", false, true, 0, "box"},
    };
    for (const Case& c : cases) {
        if (c.start) {
            focusOn(c.start);
        } else {
            list().setTabFocus(nullptr, DisplayList::FocusReason::kScript);
            player->savedFocusRectObject = nullptr;
        }
        int32_t out = 7;
        tab(c.backward, c.report ? &out : nullptr);
        const auto where = ::testing::Message()
                           << (c.start ? c.start : "none") << (c.backward ? " back" : " on")
                           << (c.report ? " reporting" : "");
        if (c.report) {
            EXPECT_EQ(out, c.out) << where;
        }
        EXPECT_EQ(focused(), c.focus) << where;
    }
}

// A prevented "keyFocusChange" leaves the focus, and no focusIn or focusOut is sent.
TEST_F(FocusTest, APreventedKeyFocusChangeLeavesTheFocus) {
    focusOn("left");
    listen({"keyFocusChange"}, "preventer");
    listen({"focusIn", "focusOut"});
    log() = ListenerLog{};
    tab(false);
    EXPECT_EQ(focused(), "left");
    EXPECT_EQ(received(), (std::vector<std::string>{"keyFocusChange@left>right"}));
}

// A listener that removes the object losing or gaining the focus while the step runs:
// the step still ends on the object it chose while that one stays, and the keys go to
// the stage once the focused object left it.
TEST_F(FocusTest, ObjectsRemovedByFocusListenersBreakNothing) {
    focusOn("left");
    listen({"keyFocusChange"}, "detacher");
    tab(false);
    EXPECT_EQ(focused(), "right") << "left was removed while the step asked it";
    call(stageObject, "removeEventListener", {text("keyFocusChange"), listeners->listener("detacher")});
    listen({"focusIn"}, "detacher");
    listen({"keyDown"});
    log() = ListenerLog{};
    tab(false);
    EXPECT_EQ(focused(), "none") << "below was removed when it heard focusIn";
    VantorKey letter('q', false, false, false, false, false, false, false, false, 0);
    view->onKeyDown(&letter, nullptr);
    EXPECT_EQ(received(),
              (std::vector<std::string>{"keyDown@right", "focusIn@below>right", "keyDown@stage"}));
    call(stageObject, "removeEventListener", {text("focusIn"), listeners->listener("detacher")});
    tab(false);
    EXPECT_EQ(focused(), "box") << "the step goes on from the focus it saved, right";
}

// The focus rectangle: three-pixel yellow bands along the inside of the focused object's
// bounds, drawn over it, gone from the old object when the focus moves, and not drawn
// for an object whose focusRect is false.
TEST_F(FocusTest, TheFocusRectangleIsDrawnAroundTheFocusedObject) {
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    auto probe = [&](const std::vector<Probe>& probes, const char* when) {
        list().render();
        for (const Probe& p : probes)
            EXPECT_EQ(canvas.pixel(p.x, p.y), p.colour) << when << " at (" << p.x << ", " << p.y << ")";
    };
    probe({{1, 10, kRed}, {10, 10, kRed}, {40, 10, kWhite}}, "no focus");
    tab(false);
    probe({{0, 10, kYellow},
           {2, 10, kYellow},
           {3, 10, kRed},
           {10, 10, kRed},
           {19, 10, kYellow},
           {16, 10, kRed},
           {10, 0, kYellow},
           {10, 19, kYellow},
           {10, 16, kRed},
           {40, 10, kWhite}},
          "left focused");
    tab(false);
    probe({{1, 10, kRed}, {10, 1, kRed}, {101, 10, kYellow}, {110, 18, kYellow}, {110, 10, kRed}},
          "right focused");
    set(objects.at("below"), "focusRect", kFalseAtom);
    tab(false);
    probe({{101, 10, kRed}, {1, 70, kRed}, {10, 61, kRed}}, "below focused without a rectangle");
    set(stageObject, "stageFocusRect", kFalseAtom);
    tab(false);
    probe({{151, 110, kRed}}, "box focused while the stage shows no rectangle");
}

// The choice between two arrow-key candidates, rectangles (xmin, xmax, ymin, ymax) around
// a current object at (100..200, 100..200); an empty rectangle stands for no candidate.
TEST(FocusCandidates, TheCandidateAcrossTheCurrentObjectOrTheNearerOneWins) {
    using Direction = DisplayList::FocusDirection;
    struct Case {
        Direction direction;
        Zunder::SRECT a, b;
        char winner;
        const char* what;
    };
    const Zunder::SRECT none{Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty, Zunder::SRECT::kEmpty,
                             Zunder::SRECT::kEmpty};
    const Zunder::SRECT far{1000, 1100, 1000, 1100};
    const Case cases[] = {
        {Direction::kDown, none, far, 'B', "a missing candidate loses"},
        {Direction::kDown, far, none, 'A', "a missing second candidate loses"},
        {Direction::kDown, {150, 250, 900, 950}, {210, 260, 210, 260}, 'A', "a column beats a nearer one"},
        {Direction::kUp, {0, 100, 0, 10}, {201, 300, 50, 60}, 'A', "ranges meet at a shared edge"},
        {Direction::kRight, {900, 950, 150, 160}, {210, 220, 300, 310}, 'A', "sideways, rows count"},
        {Direction::kDown, {300, 310, 210, 220}, {300, 310, 150, 250}, 'B', "down: starting below loses"},
        {Direction::kDown, {300, 310, 400, 410}, {300, 310, 210, 220}, 'B', "down: both below, the nearer"},
        {Direction::kLeft, {0, 10, 0, 10}, {50, 60, 50, 60}, 'B', "else the nearer"},
        {Direction::kUp, {50, 60, 50, 60}, {0, 10, 0, 10}, 'A', "the nearer first candidate"},
        {Direction::kLeft, {0, 10, 300, 310}, {0, 10, -10, 0}, 'B', "on a tie the second"},
    };
    const Zunder::SRECT current{100, 200, 100, 200};
    auto* a = reinterpret_cast<SObject*>(uintptr_t(0x10));
    auto* b = reinterpret_cast<SObject*>(uintptr_t(0x20));
    for (const Case& c : cases) {
        SObject* chosen = DisplayList::chooseDirectionalCandidate(
            current, c.direction, c.a.isEmpty() ? nullptr : a, c.a, c.b.isEmpty() ? nullptr : b, c.b);
        EXPECT_EQ(chosen, c.winner == 'A' ? a : b) << c.what;
    }
}

// The arrow keys move the tab focus to the neighbour their way (in pixels: left 0..20,
// right 100..120 on the top row, below 0..20 at 60..80, box and inner 150..170 at
// 100..120), asking "keyFocusChange" first; with none that way the focus stays.
TEST_F(FocusTest, ArrowKeysMoveTheFocusToTheNeighbourTheirWay) {
    struct Case {
        const char* start;
        int32_t key;
        const char* focus;
    };
    const Case cases[] = {
        {"left", VantorKey::kDown, "below"}, {"left", VantorKey::kRight, "right"},
        {"left", VantorKey::kUp, "left"},    {"left", VantorKey::kLeft, "left"},
        {"below", VantorKey::kUp, "left"},   {"below", VantorKey::kRight, "right"},
        {"right", VantorKey::kDown, "box"},  {"box", VantorKey::kLeft, "right"},
        {"box", VantorKey::kDown, "box"},    {"inner", VantorKey::kUp, "right"},
    };
    listen({"keyFocusChange"});
    for (const Case& c : cases) {
        focusOn(c.start);
        log() = ListenerLog{};
        const auto where = ::testing::Message() << c.start << " key " << c.key;
        EXPECT_TRUE(press(c.key, true)) << where;
        EXPECT_EQ(focused(), c.focus) << where;
        const std::vector<std::string> asked =
            std::string(c.focus) == c.start
                ? std::vector<std::string>{}
                : std::vector<std::string>{"keyFocusChange@" + std::string(c.start) + ">" + c.focus};
        EXPECT_EQ(received(), asked) << where;
    }
    call(stageObject, "addEventListener", {text("keyFocusChange"), listeners->listener("preventer")});
    focusOn("left");
    press(VantorKey::kDown, true);
    EXPECT_EQ(focused(), "left") << "a prevented move";
}

// While an object holds the tab focus with its rectangle shown, keys other than the
// focus keys are swallowed; without the rectangle they reach the focused object.
TEST_F(FocusTest, TheTabFocusSwallowsOtherKeysWhileItsRectangleShows) {
    listen({"textInput"});
    focusOn("left");
    EXPECT_TRUE(press('q', false));
    EXPECT_TRUE(press(VantorKey::kDelete, true));
    EXPECT_EQ(received(), std::vector<std::string>{});
    set(objects.at("right"), "focusRect", kFalseAtom);
    focusOn("right");
    press('q', false);
    EXPECT_EQ(received(), std::vector<std::string>{"textInput@right"});
    press(VantorKey::kDown, true);
    EXPECT_EQ(focused(), "right") << "no arrow-key move without the rectangle";
}

// Enter and Space press the focused sprite in button mode, which hears "click"; a
// focused sprite out of button mode gets the key as text instead. The click is where
// the pointer is.
TEST_F(FocusTest, EnterAndSpaceClickTheFocusedSpriteInButtonMode) {
    struct Case {
        int32_t code;
        bool special;
        bool buttonMode;
        std::vector<std::string> received;
    };
    const Case cases[] = {
        {VantorKey::kEnter, true, true, {"click@right"}},
        {VantorKey::kSpace, true, true, {"click@right"}},
        {'\r', false, true, {"click@right"}},
        {' ', false, true, {"click@right"}},
        {VantorKey::kEnter, true, false, {"textInput@right"}},
    };
    listen({"click", "textInput"});
    player->mouseX = 10 * 20;
    player->mouseY = 5 * 20;
    for (const Case& c : cases) {
        set(objects.at("right"), "buttonMode", c.buttonMode ? kTrueAtom : kFalseAtom);
        set(objects.at("right"), "tabEnabled", kTrueAtom);
        focusOn("right");
        log() = ListenerLog{};
        EXPECT_EQ(press(c.code, c.special), c.buttonMode) << c.code;
        EXPECT_EQ(received(), c.received) << c.code;
        EXPECT_EQ(focused(), "right") << c.code;
        if (!c.buttonMode) continue;
        EXPECT_EQ(log().clickCounts, std::vector<int32_t>{0}) << c.code;
        EXPECT_EQ(log().stagePoints, (std::vector<std::pair<double, double>>{{10, 5}})) << c.code;
    }
}

// After the press the focus is found again by the bounds it had: it stays on its
// object while that is still there, goes to the object now in its place, and steps
// forward from the start when nothing is there.
TEST_F(FocusTest, AfterAPressTheFocusIsFoundAgainByItsBounds) {
    struct Move {
        const char* name;
        double x, y;
    };
    struct Case {
        const char* what;
        std::vector<Move> moves;
        const char* focus;
    };
    const Case cases[] = {
        {"nothing moved", {}, "below"},
        {"right took below's place", {{"below", 40, 30}, {"right", 0, 60}}, "right"},
        {"nothing in below's place", {{"below", 40, 30}}, "left"},
    };
    const std::vector<Move> home = {{"left", 0, 0}, {"right", 100, 0}, {"below", 0, 60}};
    auto moveAll = [&](const std::vector<Move>& moves) {
        for (const Move& move : moves) {
            set(objects.at(move.name), "x", number(move.x));
            set(objects.at(move.name), "y", number(move.y));
        }
    };
    for (const Case& c : cases) {
        moveAll(home);
        focusOn("below");
        moveAll(c.moves);
        EXPECT_TRUE(press(VantorKey::kEnter, true)) << c.what;
        EXPECT_EQ(nameOf(list().focusRectOwner.get()), c.focus) << c.what;
    }
    // A click that removes the pressed object leaves nothing with the tab focus.
    moveAll(home);
    listen({"click"}, "detacher");
    focusOn("left");
    press(VantorKey::kEnter, true);
    EXPECT_EQ(list().focusRectOwner.get(), nullptr);
}

// stage.focus moves the keys' focus with focusOut and focusIn; assigned by a "keyDown"
// listener, it keeps the key from moving the focus once.
TEST_F(FocusTest, TheStageFocusSendsFocusEventsAndAKeyDownsAssignmentHoldsTheKey) {
    listen({"focusIn", "focusOut"});
    set(stageObject, "focus", objects.at("right"));
    set(stageObject, "focus", objects.at("left"));
    set(stageObject, "focus", kNullObjectAtom);
    EXPECT_EQ(received(), (std::vector<std::string>{"focusIn@right>null", "focusOut@right>left",
                                                    "focusIn@left>right", "focusOut@left>null"}));

    focusOn("left");
    log() = ListenerLog{};
    log().focusTarget = objects.at("below");
    listen({"keyDown"}, "focuser");
    EXPECT_TRUE(tab(false));
    EXPECT_EQ(focused(), "below");
    EXPECT_EQ(list().focusRectOwner.get(), nodes.at("left")) << "the tab focus did not step";
    call(stageObject, "removeEventListener", {text("keyDown"), listeners->listener("focuser")});
    tab(false);
    EXPECT_EQ(focused(), "right") << "the next Tab steps from the tab focus";

    // Assigned outside a key down, the focus holds no key.
    set(stageObject, "focus", objects.at("box"));
    tab(false);
    EXPECT_EQ(focused(), "below");
}

// Deactivation takes the tab focus and its rectangle away and keeps the focus's bounds;
// Tab after activation steps on from there, also when no rectangle was shown.
TEST_F(FocusTest, TabAfterDeactivationStepsOnFromTheSavedFocus) {
    for (const bool rectangle : {true, false}) {
        set(stageObject, "stageFocusRect", rectangle ? kTrueAtom : kFalseAtom);
        focusOn("right");
        player->setActive(false);
        EXPECT_EQ(list().focusRectOwner.get(), nullptr) << rectangle;
        EXPECT_TRUE(list().focusRect.isEmpty()) << rectangle;
        player->setActive(true);
        tab(false);
        EXPECT_EQ(focused(), "below") << rectangle;
    }
}

}  // namespace
}  // namespace Quenvar
