// An input text field on a stage of 200 x 150 pixels, edited through the player's view:
// a click gives it the text focus and places the caret, a drag selects, a double click
// selects a word, keys type and edit, a click elsewhere takes the focus away, and a
// click on an "event:" link sends "link".
//
// The field is placed at (0, 10) pixels at twice its size. Its grid font is one em
// (1024 twips) high with round advances: a letter is 100 twips, a space 50. Inside the
// 40-twip gutter, letter i of "abc def" spans view x 4 + 10i .. 14 + 10i (the space is
// 5 pixels wide), so a point left of a letter's middle puts the caret before it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "api/display/DisplayObject.h"
#include "api/display/InteractiveObject.h"
#include "api/events/EventObject.h"
#include "api/text/TextFieldObject.h"
#include "display/list/DisplayList.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/input/TouchPointState.h"
#include "player/input/VantorKey.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/view/View.h"
#include "player/view/ViewClient.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/GridWriterFont.h"
#include "tests/api/ListenerLog.h"
#include "tests/api/PlacedScriptObjects.h"
#include "text/classic/RichEdit.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SolidShape.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"

namespace Quenvar {
namespace {

namespace sw = swfwriter;
using coreplayer::DisplayList;
using coreplayer::SObject;
using coreplayer::VantorKey;
using textclassic::RichEdit;

constexpr uint16_t kGridFont = 2;
constexpr uint16_t kField = 10;
constexpr uint16_t kEm = 1024;
constexpr int32_t kLineY = 50;  // a view y inside the field's first line
const Zunder::SRECT kInputContent{0, 200, 0, 150};

// The input field at depth 1 and a sprite of a red square at depth 2, 20 pixels a side
// at (150, 120).
std::vector<uint8_t> inputMovie(bool html, const char* initialText, uint16_t moreFlags, int version) {
    sw::EditText text;
    text.id = kField;
    text.bounds = {0, 2000, 0, 1200};
    text.flags =
        uint16_t(textclassic::kEmbeddedFonts | (html ? uint32_t(textclassic::kHtml) : 0u) | moreFlags);
    text.font = {{kGridFont, kEm}};
    text.initialText = initialText;
    sw::PlaceObject field;
    field.characterId = kField;
    field.depth = 1;
    field.matrix = sw::Matrix{2 * 0x10000, 0, 0, 2 * 0x10000, 0, 200};
    sw::Shape square = sw::solidShape(1, sw::Rgba{255, 0, 0, 255});
    square.path.moveTo(0, 0).lineTo(400, 0).lineTo(400, 400).lineTo(0, 400).lineTo(0, 0);
    sw::Sprite boxSprite{3, {sw::Frame{std::nullopt, {[] {
                                           sw::PlaceObject shape;
                                           shape.characterId = 1;
                                           shape.depth = 1;
                                           return shape;
                                       }()}}}};
    sw::PlaceObject box;
    box.characterId = 3;
    box.depth = 2;
    box.matrix = sw::Matrix{0x10000, 0, 0, 0x10000, 3000, 2400};
    sw::MovieDescription movie;
    movie.version = uint8_t(version);
    movie.fileAttributes = 0x08;  // scripts of the current generation
    movie.frameSize = sw::Rect{0, 4000, 0, 3000};
    movie.frames.push_back(sw::Frame{std::nullopt,
                                     {sw::Tag{gridWriterFont(kGridFont, true)}, sw::Tag{text},
                                      sw::Tag{square}, sw::Tag{boxSprite}, sw::Tag{field}, sw::Tag{box}}});
    return sw::writeMovie(movie);
}

// A player whose clock the test sets.
class ClockPlayer : public coreplayer::CorePlayer {
public:
    using CorePlayer::CorePlayer;
    int32_t getTimer() override { return now; }
    void notifyCaretBounds(const Zunder::SRECT& bounds, const Zunder::SRECT& caret) override {
        carets.push_back({bounds, caret});
    }
    int32_t now = 1000;
    std::vector<std::pair<Zunder::SRECT, Zunder::SRECT>> carets;
};

class InputContentClient final : public coreplayer::ViewClient {
public:
    using ViewClient::ViewClient;
    void getContentRect(Zunder::SRECT* rect) override { *rect = kInputContent; }
    bool activateSoftKeyboard(bool activate) override {
        keyboard.push_back(activate ? "show" : "no");
        return true;
    }
    void deactivateSoftKeyboard() override { keyboard.push_back("hide"); }
    std::vector<std::string> keyboard;
};

class TextFieldInputTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        log() = ListenerLog{};
        Listeners::calls().clear();
    }
    // Loads the movie and makes the stage, the view and the script objects.
    void start(bool html = false, const char* initialText = "abc def", uint16_t moreFlags = 0,
               int version = 16) {
        loadRootMovie(*this, *player, inputMovie(html, initialText, moreFlags, version));
        player->movieLoaded = true;
        auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
        playerCore->createStageObject(static_cast<coreplayer::PlayerToplevel*>(toplevel), nullptr);
        stageObject = keep(playerCore->stage()->toAtom());
        SObject* root = movieRootOf(list());
        ASSERT_NE(root, nullptr);
        keep(placedScriptObject(*this, *player, root, "Sprite"));
        node = root->childAtDepth(1);
        ASSERT_NE(node, nullptr);
        playerCore->playerToplevelForMovie(player->rootMovie);
        DisplayObject* made = playerCore->constructTimelineObject(node, false);
        ASSERT_NE(made, nullptr);
        field = keep(made->toAtom());
        square = keep(placedScriptObject(*this, *player, root->childAtDepth(2), "Sprite"));
        coreplayer::View* madeView = coreplayer::View::create(player.get(), &list());
        list().view = madeView;
        auto madeClient = std::make_unique<InputContentClient>(madeView);
        client = madeClient.get();
        madeView->setClient(std::move(madeClient));
        view = madeView;
        list().layoutFlags = DisplayList::kExactFit;
        list().scaleFactors.set(0, 1);
        list().recalculateViewLayout();
    }
    void TearDown() override {
        listeners.reset();
        player.reset();
        WorkerWorldTest::TearDown();
    }
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<ClockPlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    DisplayList& list() { return player->displayList; }
    static ListenerLog& log() { return ListenerLog::ofThisThread(); }
    RichEdit& edit() { return *static_cast<TextFieldObject*>(atomObject(field))->field(); }
    std::string textOfField() { return textOf(get(field, "text")); }
    std::pair<int64_t, int64_t> selection() { return {edit().selectionStart, edit().selectionEnd}; }
    void listen(const std::vector<const char*>& types, const char* listener = "a") {
        for (const char* type : types)
            call(stageObject, "addEventListener", {text(type), listeners->listener(listener)});
    }
    void click(int32_t x, int32_t y) {
        view->onMouseMove(x, y, true, false);
        view->onMouseDown(x, y, 1);
        view->onMouseUp(x, y, 1);
    }
    bool press(int32_t code, bool special = false, bool shift = false) {
        VantorKey key(code, special, shift, false, false, false, false, false, true, 0);
        return view->onKeyPress(&key, false, nullptr);
    }

    // The name of the class that made `value`.
    std::string classNameOf(Atom value) {
        return textOf(atomObject(value)->vtable()->traits()->name()->toAtom());
    }

    std::unique_ptr<ClockPlayer> player;
    std::unique_ptr<Listeners> listeners;
    coreplayer::View* view = nullptr;
    InputContentClient* client = nullptr;
    SObject* node = nullptr;
    Atom stageObject = 0;
    Atom field = 0;
    Atom square = 0;
};

TEST_F(TextFieldInputTest, AClickGivesTheTextFocusAndPutsTheCaretUnderThePointer) {
    start();
    listen({"focusIn", "mouseFocusChange"});
    // Left of the middle of "c" (24..34): the caret goes before it.
    click(27, kLineY);
    EXPECT_EQ(list().liveFocusedTextField(), node);
    EXPECT_EQ(list().focusedObject.get(), node);
    EXPECT_EQ(selection(), std::make_pair(int64_t(2), int64_t(2)));
    EXPECT_EQ(Listeners::types(), (std::vector<std::string>{"mouseFocusChange", "focusIn"}));
    // Right of the middle of "d" (39..49) on a second click: after it. The field keeps
    // the focus and hears no focus change.
    click(46, kLineY);
    EXPECT_EQ(selection(), std::make_pair(int64_t(5), int64_t(5)));
    EXPECT_EQ(Listeners::types().size(), 2u);
}

TEST_F(TextFieldInputTest, APreventedMouseFocusChangeKeepsTheFieldUnfocused) {
    start();
    listen({"mouseFocusChange"}, "preventer");
    click(27, kLineY);
    EXPECT_EQ(list().liveFocusedTextField(), nullptr);
    EXPECT_EQ(selection(), std::make_pair(int64_t(0), int64_t(0)));
}

TEST_F(TextFieldInputTest, AFieldThatWasStaticTextTakesNoFocusFromAPress) {
    start(false, "abc def", textclassic::kWasStatic);
    listen({"focusIn", "mouseFocusChange", "mouseDown"});
    click(27, kLineY);
    EXPECT_EQ(list().liveFocusedTextField(), nullptr);
    EXPECT_TRUE(Listeners::types().empty());
}

// Mouse and touch input over such a field is swallowed whole: the square under the
// pointer before hears no out or roll-out when the pointer moves onto the field, and a
// touch that begins on the field or moves onto it sends nothing at all. Back on the
// square, the same listeners hear the input again.
TEST_F(TextFieldInputTest, InputOverAFieldThatWasStaticTextSendsNothingNotEvenRollOut) {
    start(false, "abc def", textclassic::kWasStatic);
    const std::vector<const char*> names = {
        "mouseOver", "mouseOut", "rollOver",      "rollOut",      "mouseMove", "mouseDown",
        "mouseUp",   "click",    "touchBegin",    "touchMove",    "touchEnd",  "touchTap",
        "touchOver", "touchOut", "touchRollOver", "touchRollOut", "focusIn",   "mouseFocusChange"};
    listen(names);
    for (const char* type : names) call(square, "addEventListener", {text(type), listeners->listener("a")});
    auto touch = [&](uint8_t phases, int32_t id, int32_t x, int32_t y) {
        coreplayer::TouchEventData data;
        data.id = id;
        data.primaryPoint = id == 1;
        data.x = float(x);
        data.y = float(y);
        data.contactX = data.contactY = data.pressure = 1.0f;
        data.stage = phases;
        view->onTouch(&data);
    };
    using Phase = coreplayer::TouchEventData;
    const int32_t squareX = 160, squareY = 135, fieldX = 100, fieldY = kLineY;
    view->onMouseMove(squareX, squareY, true, false);
    ASSERT_FALSE(Listeners::types().empty()) << "the square hears the pointer come over it";
    log() = ListenerLog{};

    view->onMouseMove(fieldX, fieldY, true, false);
    click(fieldX + 4, fieldY);
    touch(Phase::kBegin | Phase::kMove, 1, fieldX, fieldY);
    touch(Phase::kMove, 1, fieldX + 6, fieldY);
    touch(Phase::kEnd, 1, fieldX + 6, fieldY);
    // A touch begun on the square and moved onto the field: no touchOut, no roll-out.
    touch(Phase::kBegin | Phase::kMove, 2, squareX, squareY);
    log() = ListenerLog{};
    touch(Phase::kMove, 2, fieldX, fieldY);
    touch(Phase::kEnd, 2, fieldX, fieldY);
    EXPECT_EQ(Listeners::types(), std::vector<std::string>{});
    EXPECT_EQ(list().liveFocusedTextField(), nullptr);

    view->onMouseMove(squareX, squareY, true, false);
    click(squareX, squareY);
    EXPECT_NE(std::find(Listeners::types().begin(), Listeners::types().end(), "click"),
              Listeners::types().end());
}

// A field that was static text and cannot be selected takes the pointer only over its
// characters ("abc def" covers view x 4 .. 69); any other field takes it over its whole
// bounds (200 x 120 pixels from (0, 10)). Neither takes it outside its bounds.
TEST_F(TextFieldInputTest, AFieldThatWasStaticAndCannotBeSelectedIsTheTargetOnlyOverItsCharacters) {
    const uint16_t wasStatic = textclassic::kWasStatic, notSelectable = textclassic::kNotSelectable;
    const struct {
        const char* name;
        uint16_t flags;
        int32_t x, y;
        bool targeted;
    } cases[] = {
        {"static, unselectable: on a", uint16_t(wasStatic | notSelectable), 8, kLineY, true},
        {"static, unselectable: where b begins", uint16_t(wasStatic | notSelectable), 14, kLineY, true},
        {"static, unselectable: on the space", uint16_t(wasStatic | notSelectable), 36, kLineY, true},
        {"static, unselectable: on f", uint16_t(wasStatic | notSelectable), 66, kLineY, true},
        {"static, unselectable: just past f", uint16_t(wasStatic | notSelectable), 70, kLineY, false},
        {"static, unselectable: in the gutter", uint16_t(wasStatic | notSelectable), 2, kLineY, false},
        {"static, unselectable: past the text", uint16_t(wasStatic | notSelectable), 100, kLineY, false},
        {"static, unselectable: below the line", uint16_t(wasStatic | notSelectable), 8, 125, false},
        {"static only: past the text", wasStatic, 100, kLineY, true},
        {"unselectable only: past the text", notSelectable, 100, kLineY, true},
        {"plain: past the text", 0, 100, kLineY, true},
        {"plain: below the field", 0, 100, 140, false},
    };
    start();
    const uint32_t others = edit().editFlags & ~uint32_t(wasStatic | notSelectable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit().editFlags = others | c.flags;
        EXPECT_EQ(list().mouseTargetAt({c.x, c.y}) == node, c.targeted);
    }
}

// A field with an image searches on into its children: one that does not act as a
// button (the red square, moved inside the field over "abc" and the gutter before it)
// gives the pointer back to the field where a character lies under the point; a
// square in button mode keeps it.
TEST_F(TextFieldInputTest, AChildOfAFieldWithAnImageGivesThePointerBackOverTheFieldsCharacters) {
    const struct {
        const char* name;
        bool buttonMode;
        int32_t x;
        bool field;
    } cases[] = {
        {"over b", false, 18, true},
        {"over the gutter", false, 2, false},
        {"over b, in button mode", true, 18, false},
    };
    start(true, "abc");
    // Images are taken only from remote content.
    coreplayer::SecurityContext remote;
    remote.sandboxType = coreplayer::SecurityContext::kRemote;
    coreplayer::SecurityContext* kept = player->rootMovie->securityContext;
    player->rootMovie->securityContext = &remote;
    set(field, "htmlText", text("abc<img src=\"pic.png\" width=\"4\" height=\"4\">"));
    player->rootMovie->securityContext = kept;
    ASSERT_EQ(edit().imageTags().size(), 1u);
    SObject* box = static_cast<DisplayObject*>(atomObject(square))->sobject();
    ASSERT_NE(box, nullptr);
    player->addChildAt(box, node, 0, false);
    box->matrix.tx = box->matrix.ty = 0;
    box->setDirty(SObject::kDirty);
    ASSERT_EQ(box->parent.get(), node);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(square, "buttonMode", c.buttonMode ? kTrueAtom : kFalseAtom);
        SObject* target = list().mouseTargetAt({c.x, 30});
        EXPECT_EQ(target, c.field ? node : box);
    }
}

// The focused field takes the pointer. Content of version 13 and later redraws it only
// when the pointer changed what it shows (a drag moves the selection's end from 2 to 5;
// a move with the button up changes nothing); earlier content redraws it at every event.
TEST_F(TextFieldInputTest, ThePointerRedrawsTheFocusedFieldWhenItChangesWhatTheFieldShowsOrForOldContent) {
    const struct {
        const char* name;
        int version;
        bool drag;
        bool dirty;
    } cases[] = {
        {"version 16, a move with the button up", 16, false, false},
        {"version 16, a drag", 16, true, true},
        {"version 13, a move with the button up", 13, false, false},
        {"version 12, a move with the button up", 12, false, true},
        {"version 12, a drag", 12, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        start(false, "abc def", 0, c.version);
        click(27, kLineY);
        ASSERT_EQ(list().liveFocusedTextField(), node);
        // Straight to the field: the view's dispatch calculates the tree, which clears
        // the mark.
        if (c.drag) node->trackTextFieldPointer({27, kLineY}, RichEdit::kPress, 1);
        list().calc();
        ASSERT_EQ(node->flags & SObject::kDirty, 0u);
        node->trackTextFieldPointer({46, kLineY}, RichEdit::kMove, 0);
        EXPECT_EQ(selection(), std::make_pair(int64_t(2), int64_t(c.drag ? 5 : 2)));
        EXPECT_EQ((node->flags & SObject::kDirty) != 0, c.dirty);
    }
}

TEST_F(TextFieldInputTest, KeysTypeDeleteAndMoveTheCaretOfTheFocusedField) {
    start();
    listen({"textInput", "change"});
    click(27, kLineY);
    struct Step {
        int32_t code;
        bool special;
        bool shift;
        const char* text;
        int64_t start, end;
    };
    const Step steps[] = {
        {'x', false, false, "abxc def", 3, 3},
        {VantorKey::kBackspace, true, false, "abc def", 2, 2},
        {VantorKey::kRight, true, false, "abc def", 3, 3},
        {VantorKey::kRight, true, true, "abc def", 3, 4},
        {VantorKey::kRight, true, true, "abc def", 3, 5},
        {'Z', false, false, "abcZef", 4, 4},
        {VantorKey::kDelete, true, false, "abcZf", 4, 4},
        {VantorKey::kLeft, true, false, "abcZf", 3, 3},
    };
    for (const Step& step : steps) {
        node->flags &= ~SObject::kDirty;
        EXPECT_TRUE(press(step.code, step.special, step.shift)) << step.text;
        EXPECT_TRUE(node->flags & SObject::kDirty) << "redrawn after " << step.text;
        EXPECT_EQ(textOfField(), step.text);
        EXPECT_EQ(selection(), std::make_pair(step.start, step.end)) << step.text;
    }
    // Two typed characters and two deletions change the text; moving the caret does not.
    EXPECT_EQ(Listeners::types(),
              (std::vector<std::string>{"textInput", "change", "change", "textInput", "change", "change"}));
    EXPECT_EQ(log().texts, (std::vector<std::u16string>{u"x", u"Z"}));
}

TEST_F(TextFieldInputTest, ADragSelectsAndADoubleClickSelectsAWord) {
    start();
    view->onMouseMove(17, kLineY, true, false);
    view->onMouseDown(17, kLineY, 1);
    // Into "e" (49..59), left of its middle.
    view->onMouseMove(52, kLineY, false, false);
    EXPECT_EQ(selection(), std::make_pair(int64_t(1), int64_t(5)));
    // Back past the anchor: the selection turns round it.
    view->onMouseMove(6, kLineY, false, false);
    EXPECT_EQ(selection(), std::make_pair(int64_t(0), int64_t(1)));
    view->onMouseUp(6, kLineY, 1);
    EXPECT_FALSE(edit().dragSelecting);
    // Moves after the release select nothing.
    view->onMouseMove(60, kLineY, false, false);
    EXPECT_EQ(selection(), std::make_pair(int64_t(0), int64_t(1)));
    // A double tap: its first tap puts the caret into "def", the second selects the word.
    click(42, kLineY);
    view->onDoubleClick(42, kLineY, 2);
    EXPECT_EQ(selection(), std::make_pair(int64_t(4), int64_t(7)));
    EXPECT_TRUE(press('q'));
    EXPECT_EQ(textOfField(), "abc q");
}

TEST_F(TextFieldInputTest, AClickElsewhereTakesTheTextFocusAwayAndTheKeysGoThere) {
    start();
    listen({"focusOut"});
    click(27, kLineY);
    ASSERT_EQ(list().liveFocusedTextField(), node);
    // The square is not in button mode and takes no tab focus: nothing holds the focus
    // after the click.
    click(160, 130);
    EXPECT_EQ(list().liveFocusedTextField(), nullptr);
    EXPECT_EQ(list().focusedObject.get(), nullptr);
    EXPECT_EQ(Listeners::types(), (std::vector<std::string>{"focusOut"}));
    // The field remembers its selection and shows none.
    EXPECT_EQ(selection(), std::make_pair(int64_t(0), int64_t(0)));
    EXPECT_EQ(get(field, "caretIndex"), intToAtom(2));
    EXPECT_FALSE(press('x'));
    EXPECT_EQ(textOfField(), "abc def");
}

TEST_F(TextFieldInputTest, ATapOnTheInputFieldShowsTheKeyboardAndATapElsewhereHidesIt) {
    start();
    click(27, kLineY);
    click(46, kLineY);
    click(160, 130);
    EXPECT_EQ(client->keyboard, (std::vector<std::string>{"show", "show", "hide"}));
    // A dynamic field keeps no keyboard up.
    set(field, "type", text("dynamic"));
    click(27, kLineY);
    EXPECT_EQ(client->keyboard.back(), "hide");
}

// Each key the focused field edits by reports where the field and its caret are, in
// the stage's twips: the field's text area (its bounds inside the 40-twip gutter) at
// twice its size from (0, 10) pixels, and the empty-width caret before letter i at view
// x 4 + 10i. Each row: the key, the text after it, and the caret's index then.
TEST_F(TextFieldInputTest, AnEditedFieldReportsItsBoundsAndItsCaretToThePlatform) {
    start();
    click(27, kLineY);
    struct Case {
        int32_t code;
        bool special;
        const char* text;
        int32_t caret;
    };
    const Zunder::SRECT fieldBounds{80, 3920, 280, 2520};
    for (const Case& c :
         {Case{'x', false, "abxc def", 3}, Case{VantorKey::kLeft, true, "abxc def", 2},
          Case{VantorKey::kBackspace, true, "axc def", 1}, Case{VantorKey::kRight, true, "axc def", 2}}) {
        player->carets.clear();
        press(c.code, c.special);
        EXPECT_EQ(textOfField(), c.text);
        ASSERT_EQ(player->carets.size(), 1u) << c.text;
        const auto& [bounds, caret] = player->carets[0];
        EXPECT_EQ(std::vector({bounds.xmin, bounds.xmax, bounds.ymin, bounds.ymax}),
                  std::vector({fieldBounds.xmin, fieldBounds.xmax, fieldBounds.ymin, fieldBounds.ymax}))
            << c.text;
        EXPECT_EQ(caret.xmin, (4 + 10 * c.caret) * 20) << c.text;
        EXPECT_EQ(caret.xmax, caret.xmin) << c.text;
        EXPECT_GE(caret.ymin, bounds.ymin) << c.text;
        EXPECT_GT(caret.ymax, caret.ymin) << c.text;
        EXPECT_LE(caret.ymax, bounds.ymax) << c.text;
    }
    // A field that cannot be edited reports nothing.
    set(field, "type", text("dynamic"));
    player->carets.clear();
    press('y');
    EXPECT_TRUE(player->carets.empty());
}

TEST_F(TextFieldInputTest, LosingTheFocusEndsTheTouchSelectionMode) {
    start();
    listen({"textInteractionModeChange"});
    click(27, kLineY);
    edit().setInteractionMode(1);
    edit().setInteractionMode(1);
    EXPECT_EQ(textOf(get(field, "textInteractionMode")), "selection");
    EXPECT_TRUE(edit().dragSelecting);
    click(160, 130);
    EXPECT_EQ(textOf(get(field, "textInteractionMode")), "normal");
    EXPECT_FALSE(edit().dragSelecting);
    EXPECT_EQ(Listeners::types(),
              (std::vector<std::string>{"textInteractionModeChange", "textInteractionModeChange"}));
}

TEST_F(TextFieldInputTest, ScriptFocusGivesBackTheRememberedSelection) {
    start();
    click(27, kLineY);
    press(VantorKey::kRight, true, true);
    click(160, 130);
    set(stageObject, "focus", field);
    EXPECT_EQ(list().liveFocusedTextField(), node);
    EXPECT_EQ(selection(), std::make_pair(int64_t(2), int64_t(3)));
    set(stageObject, "focus", kNullObjectAtom);
    EXPECT_EQ(list().liveFocusedTextField(), nullptr);
}

TEST_F(TextFieldInputTest, AClickOnAnEventLinkSendsLinkWithTheRestOfTheUrl) {
    start(true, "<a href=\"event:go\">abc</a> def");
    listen({"link"});
    click(17, kLineY);
    EXPECT_EQ(Listeners::types(), (std::vector<std::string>{"link"}));
    EXPECT_EQ(log().texts, (std::vector<std::u16string>{u"go"}));
    // The press moved too far before its release: no link.
    view->onMouseMove(17, kLineY, true, false);
    view->onMouseDown(17, kLineY, 1);
    view->onMouseUp(25, kLineY, 1);
    EXPECT_EQ(Listeners::types().size(), 1u);
}

TEST_F(TextFieldInputTest, ADragPastTheFieldScrollsItAStepEveryTenthOfASecond) {
    start(false, "abcdefghijklmnopqrstuvwxyzabcdefghijk");
    view->onMouseMove(17, kLineY, true, false);
    view->onMouseDown(17, kLineY, 1);
    // Past the field's right edge (view x 196): the drag selects up to the edge.
    view->onMouseMove(199, kLineY, false, false);
    EXPECT_EQ(edit().selectionStart, 1);
    EXPECT_EQ(edit().scrollH, 0) << "a drag does not scroll by itself";
    // A quarter of the 1920-twip text area per step, at most one step in 100 ms.
    struct Frame {
        int32_t after;
        int32_t scrollH;
    };
    const Frame frames[] = {{0, 480}, {50, 480}, {50, 960}, {99, 960}, {1, 1440}};
    for (const Frame& frame : frames) {
        player->now += frame.after;
        player->scrollPressedTextField();
        EXPECT_EQ(edit().scrollH, frame.scrollH) << "at " << player->now;
    }
    view->onMouseUp(199, kLineY, 1);
    player->now += 500;
    player->scrollPressedTextField();
    EXPECT_EQ(edit().scrollH, 1440) << "released";
}

TEST_F(TextFieldInputTest, TabFromTheFocusedFieldStepsOnFromIt) {
    start();
    click(27, kLineY);
    set(square, "buttonMode", kTrueAtom);
    VantorKey tab(VantorKey::kTab, true, false, false, false, false, false, false, true, 0);
    EXPECT_TRUE(view->onKeyPress(&tab, false, nullptr));
    EXPECT_EQ(list().liveFocusedTextField(), nullptr);
    EXPECT_EQ(list().focusedObject.get(), movieRootOf(list())->childAtDepth(2));
    // Back again: the field takes the focus with all its text selected.
    VantorKey back(VantorKey::kTab, true, true, false, false, false, false, false, true, 0);
    EXPECT_TRUE(view->onKeyPress(&back, false, nullptr));
    EXPECT_EQ(list().liveFocusedTextField(), node);
    EXPECT_EQ(selection(), std::make_pair(int64_t(0), int64_t(7)));
}

// The edit menu's questions go to the field with the key focus, whatever object asks:
// the square asks here. Cut needs an editable field that is no password field and a
// selection, copy a selection outside a password field, clear a selection of an
// editable field; this platform's clipboard never holds text, so nothing pastes.
TEST_F(TextFieldInputTest, TheEditCommandsAnswerForTheFocusedField) {
    struct Case {
        const char* name;
        uint16_t flags;
        bool focused;
        int64_t selectionStart, selectionEnd;
        bool cut, copy, clear;
    } cases[] = {
        {"no focus", 0, false, 2, 4, false, false, false},
        {"no selection", 0, true, 3, 3, false, false, false},
        {"a selection", 0, true, 2, 4, true, true, true},
        {"a selection made backwards", 0, true, 4, 2, true, true, true},
        {"password", textclassic::kPassword, true, 2, 4, false, false, true},
        {"read-only", textclassic::kReadOnly, true, 2, 4, false, true, false},
    };
    start();
    const uint32_t ownFlags = edit().editFlags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(stageObject, "focus", c.focused ? field : kNullObjectAtom);
        edit().editFlags = ownFlags | c.flags;
        edit().setSelection(c.selectionStart, c.selectionEnd, true);
        auto* asker = static_cast<InteractiveObject*>(atomObject(square));
        EXPECT_EQ(asker->_textCanCut(), c.cut);
        EXPECT_EQ(asker->_textCanCopy(), c.copy);
        EXPECT_EQ(asker->_textCanClear(), c.clear);
        EXPECT_FALSE(asker->_textCanPaste());
    }
}

// Only an object that holds a selectable text field is a rich text editor.
TEST_F(TextFieldInputTest, ARichTextEditorIsASelectableField) {
    start();
    EXPECT_TRUE(static_cast<InteractiveObject*>(atomObject(field))->_isRichTextEditor());
    EXPECT_FALSE(static_cast<InteractiveObject*>(atomObject(square))->_isRichTextEditor());
    edit().editFlags |= textclassic::kNotSelectable;
    EXPECT_FALSE(static_cast<InteractiveObject*>(atomObject(field))->_isRichTextEditor());
}

// The link is looked up at the event's stage point in the focused field, the fraction
// of a pixel dropped as the pointer would drop it: "abc" is linked over view x 4 .. 34, "def" is not.
TEST_F(TextFieldInputTest, TheLinkAtTheMouseIsTheFocusedFieldsLinkUnderTheEventsStagePoint) {
    start(true, "<a href=\"event:go\">abc</a> def");
    auto* asker = static_cast<InteractiveObject*>(atomObject(square));
    auto eventAt = [&](double x, double y) {
        const Atom event = construct(definition("MouseEvent", "vantor.events"),
                                     {text("contextMenu"), kTrueAtom, kFalseAtom, number(x), number(y)});
        static_cast<EventObject*>(atomObject(event))->setTarget(atomObject(stageObject));
        return atomObject(event);
    };
    EXPECT_EQ(asker->_getTextLinkAtMouse(eventAt(17, kLineY)), nullptr) << "no field has the focus";
    set(stageObject, "focus", field);
    struct Case {
        double x, y;
        const char* url;  // null: no link there
    } cases[] = {
        {17, kLineY, "event:go"},
        {33.9, kLineY + 0.7, "event:go"},
        {46, kLineY, nullptr},
        {17, 140, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        String* url = asker->_getTextLinkAtMouse(eventAt(c.x, c.y));
        if (!c.url) {
            EXPECT_EQ(url, nullptr);
            continue;
        }
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(textOf(url->toAtom()), c.url);
    }
    EXPECT_EQ(asker->_getTextLinkAtMouse(nullptr), nullptr);
}

// What the pointer rests over sets the text cursor state of the list: a link of the
// field ("abc", view x 4 .. 34 on the first line), whether or not the field can be
// selected; its other text only while it can be; nothing over the square. The cursor
// shows a link as the hand and selectable text as the I-beam, and stays hidden while
// the mouse is hidden.
TEST_F(TextFieldInputTest, ThePointerOverALinkOrSelectableTextShowsItInTheCursor) {
    start(true, "<a href=\"event:go\">abc</a> def");
    using coreplayer::View;
    struct Case {
        const char* name;
        int32_t x, y;
        bool selectable;
        int32_t state;
        int32_t cursor;
    };
    const Case cases[] = {
        {"a link", 17, kLineY, true, DisplayList::kOverLink, View::kCursorHand},
        {"a link of a field that cannot be selected", 17, kLineY, false, DisplayList::kOverLink,
         View::kCursorHand},
        {"selectable text", 46, kLineY, true, DisplayList::kOverSelectableText, View::kCursorIBeam},
        {"text that cannot be selected", 46, kLineY, false, DisplayList::kNoText, View::kCursorArrow},
        {"the square", 160, 130, true, DisplayList::kNoText, View::kCursorArrow},
    };
    const uint32_t ownFlags = edit().editFlags;
    for (const Case& c : cases) {
        edit().editFlags = c.selectable ? ownFlags : ownFlags | textclassic::kNotSelectable;
        view->onMouseMove(c.x, c.y, true, false);
        EXPECT_EQ(list().textCursorState, c.state) << c.name;
        EXPECT_EQ(view->updateCursor(), c.cursor) << c.name;
    }
    edit().editFlags = ownFlags;
    view->onMouseMove(46, kLineY, true, false);
    player->mouseHidden = true;
    EXPECT_EQ(view->updateCursor(), View::kCursorHidden) << "a hidden mouse over selectable text";
    player->mouseHidden = false;
}

// The square moved under a resting pointer is heard over at the next frame, unless the
// pointer rests over selectable text: then it waits for the pointer's next move.
TEST_F(TextFieldInputTest, ContentMovingUnderAPointerRestingOverTextWaitsForTheNextMove) {
    start();
    listen({"mouseOver"});
    struct Case {
        const char* name;
        int32_t x, y;
        bool heardAtTheFrame;
    } cases[] = {
        {"over nothing, below the field", 120, 140, true},
        {"over the field's text", 46, kLineY, false},
    };
    for (const Case& c : cases) {
        set(square, "x", number(150));
        set(square, "y", number(120));
        view->onMouseMove(c.x, c.y, true, false);
        Listeners::types().clear();
        set(square, "x", number(c.x - 5));
        set(square, "y", number(c.y - 5));
        player->advanceFrame();
        EXPECT_EQ(Listeners::types().size(), c.heardAtTheFrame ? 1u : 0u) << c.name;
        view->onMouseMove(c.x, c.y, true, false);
        EXPECT_EQ(Listeners::types().size(), 1u) << c.name << ": the next move";
    }
}

// With a style sheet, the link under the resting pointer takes the sheet's "a:hover"
// style and, while the button is down, its "a:active" style; leaving it gives the link
// back its own look. "abc" is linked over view x 4 .. 34, "def" is not.
TEST_F(TextFieldInputTest, TheLinkUnderThePointerTakesTheSheetsHoverAndActiveStyles) {
    start(true, "<a href=\"event:go\">abc</a> def");
    const Atom sheet = keep(construct(definition("StyleSheet", "vantor.text")));
    call(sheet, "parseCSS", {text("a:hover { color: #FF0000; } a:active { color: #00FF00; }")});
    set(field, "styleSheet", sheet);
    auto colorAt = [&](int64_t index) {
        const std::optional<textclassic::EChar> cell = edit().getCharAt(index);
        return cell ? edit().charFormatAt(cell->charFormat)->color & 0xFFFFFF : 0xFFFFFFFFu;
    };
    const uint32_t own = colorAt(0);
    ASSERT_NE(own, 0xFF0000u);
    struct Step {
        const char* what;
        int32_t x;
        bool press;
        int32_t state;
        uint32_t linkColor;  // 0: the link's own
    } steps[] = {
        {"over the link", 17, false, 1, 0xFF0000}, {"along the link", 30, false, 1, 0xFF0000},
        {"off the link", 46, false, 0, 0},         {"back on it", 8, false, 1, 0xFF0000},
        {"pressed on it", 8, true, 2, 0x00FF00},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.press)
            view->onMouseDown(step.x, kLineY, 1);
        else
            view->onMouseMove(step.x, kLineY, false, false);
        EXPECT_EQ(edit().anchorStyle().state, step.state);
        const uint32_t expected = step.linkColor ? step.linkColor : own;
        for (int64_t index = 0; index < 3; ++index) EXPECT_EQ(colorAt(index), expected) << index;
        EXPECT_EQ(colorAt(4), own) << "the unlinked text keeps its look";
        if (step.state) {
            EXPECT_EQ(edit().anchorStyle().start, 0);
            EXPECT_EQ(edit().anchorStyle().end, 3);
        }
    }
}

// ----- the default context menu of editable text

// A selectable field gets one ContextMenu on its first read and keeps it; an object that
// holds no selectable field has no menu until one is assigned.
TEST_F(TextFieldInputTest, EditableTextGetsItsDefaultMenuOnceAndOtherObjectsNone) {
    start();
    EXPECT_EQ(get(square, "contextMenu"), kNullObjectAtom);
    const uint32_t ownFlags = edit().editFlags;
    edit().editFlags = ownFlags | textclassic::kNotSelectable;
    EXPECT_EQ(get(field, "contextMenu"), kNullObjectAtom) << "a field that cannot be selected";
    edit().editFlags = ownFlags;
    const Atom menu = keep(get(field, "contextMenu"));
    ASSERT_NE(menu, kNullObjectAtom);
    EXPECT_TRUE(classNameOf(menu) == "ContextMenu");
    EXPECT_EQ(get(field, "contextMenu"), menu);
    edit().editFlags = ownFlags | textclassic::kNotSelectable;
    EXPECT_EQ(get(field, "contextMenu"), menu) << "kept once made";
}

// The field's own listener opens the menu: the field owns it and the event goes no further,
// unless an earlier listener prevented a cancelable event's default, which leaves the menu
// unmade and the event going on. Over a link the menu's link is made too.
TEST_F(TextFieldInputTest, AContextMenuEventOnTheFieldOpensItsMenuUnlessItsDefaultWasPrevented) {
    struct Case {
        const char* name;
        bool cancelable, prevented, html;
        bool opened;
    } cases[] = {
        {"plain", true, false, false, true},
        {"prevented", true, true, false, false},
        {"prevented but not cancelable", false, true, false, true},
        {"over a link", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.html, c.html ? "<a href=\"event:go\">abc</a> def" : "abc def");
        auto* playerCore = static_cast<coreplayer::PlayerAvmCore*>(core);
        playerCore->setContextMenuOwner(nullptr);
        set(stageObject, "focus", field);
        listen({"contextMenu"});
        if (c.prevented)
            call(field, "addEventListener", {text("contextMenu"), listeners->listener("preventer")});
        Listeners::calls().clear();
        const Atom event = keep(construct(
            definition("MouseEvent", "vantor.events"),
            {text("contextMenu"), kTrueAtom, boolToAtom(c.cancelable), number(17), number(kLineY)}));
        call(field, "dispatchEvent", {event});
        auto* object = static_cast<InteractiveObject*>(atomObject(field));
        const bool heardByTheStage =
            std::find(Listeners::calls().begin(), Listeners::calls().end(), "a") != Listeners::calls().end();
        EXPECT_EQ(heardByTheStage, !c.opened);
        EXPECT_EQ(playerCore->contextMenuOwner(), c.opened ? object : nullptr);
        EXPECT_EQ(abcblock::Api::vantor_display_InteractiveObject::instance::get_private_m_contextMenu(
                      object) != nullptr,
                  c.opened);
    }
}

// The clipboard items are set from the focused field's answers, each asked before its
// item is set: null items fail at the first assignment.
TEST_F(TextFieldInputTest, ConfiguringClipboardItemsNeedsItems) {
    start();
    const Atom items = keep(get(field, "clipboardItems"));
    EXPECT_TRUE(classNameOf(items) == "ContextMenuClipboardItems");
    EXPECT_NE(get(field, "clipboardItems"), items) << "a new set on every read";
    call(field, "configureClipboardItems", {items});
    EXPECT_EQ(raised([&] { call(field, "configureClipboardItems", {kNullObjectAtom}); }).errorId, 1009);
}

// The classic edit menu: Cut, Copy, Paste, Delete and Select All, each kept in its slot,
// and each item's selection runs its command on the field without an error.
TEST_F(TextFieldInputTest, TheClassicEditMenuKeepsItsFiveItemsInOrder) {
    start();
    namespace Self = abcblock::Api::vantor_display_InteractiveObject::instance;
    auto* object = static_cast<InteractiveObject*>(atomObject(field));
    const Atom menu = keep(Self::call_private_defaultKR9ContextMenu_(object)->toAtom());
    EXPECT_TRUE(classNameOf(menu) == "NativeMenu");
    ScriptObject* (*const slots[])(ScriptObject*) = {
        Self::get_private_cutItem_, Self::get_private_copyItem_, Self::get_private_pasteItem_,
        Self::get_private_deleteItem_, Self::get_private_selectAllItem_};
    std::vector<ScriptObject*> items;
    for (auto slot : slots) {
        ScriptObject* item = slot(object);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(classNameOf(item->toAtom()) == "NativeMenuItem");
        EXPECT_EQ(std::count(items.begin(), items.end(), item), 0);
        items.push_back(item);
        const Atom select = keep(construct(definition("Event", "vantor.events"), {text("select")}));
        call(item->toAtom(), "dispatchEvent", {select});
    }
    // A context-menu event refreshes the items' enabled states from the text.
    abcblock::Api::vantor_display_InteractiveObject::instance::set_private_m_contextMenu(object,
                                                                                         atomObject(menu));
    const Atom event =
        keep(construct(definition("MouseEvent", "vantor.events"), {text("contextMenu"), kTrueAtom}));
    call(field, "dispatchEvent", {event});
    EXPECT_EQ(static_cast<coreplayer::PlayerAvmCore*>(core)->contextMenuOwner(), object);
}

}  // namespace
}  // namespace Quenvar
