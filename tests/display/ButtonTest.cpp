// Legacy buttons of writer movies: the pictures their states show, probed in the drawn
// frame; the transitions a pointer sequence runs, read from the condition actions the
// buttons queue; the state a button placed again takes back; and button records that
// are malformed, which place nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "avm1/core/ClipEventFlags.h"
#include "avm1/core/DisplayScriptObject.h"
#include "display/list/ButtonTracking.h"
#include "display/list/PlaceInfo.h"
#include "media/sound/SoundMix.h"
#include "player/core/PlayerSounds.h"
#include "player/input/VantorKey.h"
#include "player/view/View.h"
#include "tests/display/RenderedMovie.h"
#include "tests/display/WriterMovies.h"
#include "tests/player/SoundFixtures.h"

namespace rendertest {
namespace {

namespace sw = swfwriter;

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr uint16_t kUpShape = 1, kOverShape = 2, kDownShape = 3, kHitShape = 4;

// Records the action blocks the buttons queue: the two bytes each block starts with name
// the button and the transition.
struct RecordingPlayer : CorePlayer {
    std::vector<std::pair<int, int>> queued;
    void queueActions(ScriptThread* thread, int32_t pos, int32_t, int32_t) override {
        const uint8_t* code = thread->parser.buffer->data + pos;
        queued.emplace_back(code[0], code[1]);
    }
};

struct ButtonMovie {
    explicit ButtonMovie(const sw::MovieDescription& description, const sw::WriteOptions& options = {})
        : context(kWidth, kHeight) {
        const std::vector<uint8_t> file = sw::writeMovie(description, options);
        player.rootMovie = &movie;
        movie.onStreamData(file.data(), int32_t(file.size()));
        movie.onStreamComplete();
        player.displayList.updateStageMatrix({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight}, 2,
                                             DisplayList::kExactFit);
        player.displayList.setGPUCompositor(&context);
    }
    ~ButtonMovie() { player.displayList.setGPUCompositor(nullptr); }

    // The movie's own root clip, below the stage root.
    SObject* movieRoot() { return player.displayList.getRoot()->firstChild; }
    SObject* at(int32_t depth) { return movieRoot()->childAtDepth(depth); }
    uint32_t pixel(int x, int y) {
        player.displayList.render();
        return context.pixel(x, y);
    }

    static constexpr int32_t kWidth = 250, kHeight = 100;
    RecordingPlayer player;
    ScriptPlayer& movie = *ScriptPlayer::create(&player);
    MemoryDisplayContext context;
};

std::vector<sw::Tag> stateShapes() {
    return {rectangleShape(kUpShape, sw::Rgba{255, 0, 0, 255}, 800, 800),
            rectangleShape(kOverShape, sw::Rgba{0, 255, 0, 255}, 800, 800),
            rectangleShape(kDownShape, sw::Rgba{0, 0, 255, 255}, 800, 800),
            rectangleShape(kHitShape, sw::Rgba{0, 0, 0, 255}, 400, 800)};
}

std::vector<sw::ButtonRecord> stateRecords() {
    return {{0x01, kUpShape, 1, {}, {}, {}},
            {0x02, kOverShape, 1, {}, {}, {}},
            {0x04, kDownShape, 1, {}, {}, {}},
            {0x08, kHitShape, 1, {}, {}, {}}};
}

// A second-form button with one condition record per transition; each record's actions
// start with the button's id and the transition.
sw::Button tracingButton(uint16_t id, bool trackAsMenu = false) {
    sw::Button button;
    button.id = id;
    button.trackAsMenu = trackAsMenu;
    button.records = stateRecords();
    for (uint16_t transition = 0; transition < kTransitionCount; ++transition)
        button.conditions.push_back({uint16_t(1u << transition), {uint8_t(id), uint8_t(transition), 0}});
    return button;
}

// The state shapes and button 10 of the given form and records, then `more` tags, then
// the button placed at depth 1.
sw::MovieDescription oneButtonMovie(int version, std::vector<sw::ButtonRecord> records,
                                    std::vector<uint8_t> actions = {}, std::vector<sw::Tag> more = {}) {
    sw::MovieDescription movie = baseMovie();
    sw::Button button;
    button.id = 10;
    button.version = version;
    button.records = std::move(records);
    button.actions = std::move(actions);
    std::vector<sw::Tag> tags = stateShapes();
    tags.push_back(button);
    tags.insert(tags.end(), more.begin(), more.end());
    tags.push_back(placement(10, 1, 0, 0));
    movie.frames.push_back(sw::Frame{std::nullopt, tags});
    return movie;
}

// Buttons 10 and 11 side by side at depths 1 and 2 (x 0-40 and 40-80 pixels), and
// button 12, which tracks as a menu, at depth 3 (x 100-140).
sw::MovieDescription tracingMovie() {
    sw::MovieDescription movie = baseMovie();
    movie.frameSize = sw::Rect{0, ButtonMovie::kWidth * 20, 0, ButtonMovie::kHeight * 20};
    std::vector<sw::Tag> tags = stateShapes();
    tags.push_back(tracingButton(10));
    tags.push_back(tracingButton(11));
    tags.push_back(tracingButton(12, true));
    tags.push_back(placement(10, 1, 0, 0));
    tags.push_back(placement(11, 2, 800, 0));
    tags.push_back(placement(12, 3, 2000, 0));
    movie.frames.push_back(sw::Frame{std::nullopt, tags});
    return movie;
}

TEST(Buttons, EachStateShowsItsPictureAndKeepsTheOthersOff) {
    ButtonMovie movie(tracingMovie());
    SObject* button = movie.at(1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->buttonState(), kButtonIdle);
    const struct {
        uint32_t state;
        uint32_t colour;
        uint16_t shape;
    } cases[] = {{kButtonOver, kGreen, kOverShape},
                 {kButtonDown, kBlue, kDownShape},
                 {kButtonPressedOutside, kGreen, kOverShape},
                 {kButtonIdle, kRed, kUpShape}};
    for (const auto& c : cases) {
        movie.player.setButtonState(button, c.state, false);
        EXPECT_EQ(button->buttonState(), c.state);
        EXPECT_EQ(movie.pixel(20, 20), c.colour) << "state " << c.state;
        ASSERT_NE(button->firstChild.get(), nullptr) << "state " << c.state;
        EXPECT_EQ(button->firstChild->character->id, c.shape) << "state " << c.state;
        EXPECT_EQ(button->firstChild->nextSibling.get(), nullptr) << "state " << c.state;
    }
    EXPECT_EQ(movie.pixel(60, 20), kRed) << "the second button stays up";
}

TEST(Buttons, FirstFormRecordsTakeTheirColourTransformsFromTheirCxformTag) {
    sw::ColorTransform toGreen;
    toGreen.multiply[0] = 0;
    toGreen.add[1] = 255;
    const sw::MovieDescription description = oneButtonMovie(
        1, stateRecords(), {}, {sw::ButtonCxform{10, {toGreen}}, sw::ButtonSound{10, {0, 0, 0, 0}}});
    ButtonMovie movie(description);
    EXPECT_EQ(movie.pixel(20, 20), kGreen);
}

enum Hit { kNone, kFirst, kSecond, kMenu, kRemoveFirst };
struct Input {
    Hit hit;
    bool down;
};
using Trace = std::vector<std::pair<int, int>>;

struct ButtonAtCase {
    int32_t x;
    int32_t depth;  // of the button found, 0 for none
};

void expectButtonsAt(ButtonMovie& movie, std::initializer_list<ButtonAtCase> cases) {
    for (const ButtonAtCase& c : cases) {
        SObject* found = movie.player.displayList.buttonAt({c.x, 20});
        EXPECT_EQ(found, c.depth ? movie.at(c.depth) : nullptr) << "x " << c.x;
    }
}

// The hit area of a button is its hit-test records (the left half of its picture here).
TEST(Buttons, TheButtonUnderAPointIsTheOneWhoseHitRecordsHoldIt) {
    ButtonMovie movie(tracingMovie());
    expectButtonsAt(movie, {{10, 1}, {30, 0}, {50, 2}, {110, 3}, {150, 0}});
}

// A clip-depth mask hides the buttons it masks where it does not cover the point: the
// mask covers x 0-10 of button 10 (hit area x 0-20) and button 11 (x 40-60); button 12
// lies above it.
TEST(Buttons, AButtonUnderAClipDepthMaskIsFoundOnlyWhereTheMaskCovers) {
    sw::MovieDescription movie = baseMovie();
    movie.frameSize = sw::Rect{0, ButtonMovie::kWidth * 20, 0, ButtonMovie::kHeight * 20};
    std::vector<sw::Tag> tags = stateShapes();
    tags.push_back(rectangleShape(5, sw::Rgba{0, 0, 0, 255}, 200, 800));
    for (uint16_t id : {10, 11, 12}) tags.push_back(tracingButton(id));
    sw::PlaceObject mask = placement(5, 1, 0, 0);
    mask.clipDepth = 3;
    tags.push_back(mask);
    tags.push_back(placement(10, 2, 0, 0));
    tags.push_back(placement(11, 3, 800, 0));
    tags.push_back(placement(12, 4, 2000, 0));
    movie.frames.push_back(sw::Frame{std::nullopt, tags});
    ButtonMovie buttons(movie);
    expectButtonsAt(buttons, {{5, 2}, {15, 0}, {50, 0}, {110, 4}});
}

// A clip with a press handler acts as a button over its own content (x 0-40), or, once
// its `hitArea` names another clip, over that clip's (x 100-110) only.
TEST(Buttons, AClipActingAsAButtonIsFoundWhereItsHitAreaIs) {
    sw::MovieDescription movie = baseMovie();
    movie.frameSize = sw::Rect{0, ButtonMovie::kWidth * 20, 0, ButtonMovie::kHeight * 20};
    sw::Sprite large{20, {sw::Frame{std::nullopt, {placement(1, 1, 0, 0)}}}};
    sw::Sprite small{21, {sw::Frame{std::nullopt, {placement(2, 1, 0, 0)}}}};
    sw::PlaceObject clip = placement(20, 1, 0, 0);
    clip.clipActions = {{sw::ClipActionRecord{avm1::kClipEventPress, std::nullopt, {0x00}}}};
    movie.frames.push_back(sw::Frame{std::nullopt,
                                     {rectangleShape(1, sw::Rgba{255, 0, 0, 255}, 800, 800),
                                      rectangleShape(2, sw::Rgba{0, 255, 0, 255}, 200, 200), large, small,
                                      clip, placement(21, 2, 2000, 0)}});
    const struct {
        bool hitArea;
        int32_t x;
        bool found;
    } cases[] = {{false, 20, true}, {false, 105, false}, {true, 20, false}, {true, 105, true}};
    for (const auto& c : cases) {
        ButtonMovie buttons(movie);
        CorePlayer& player = buttons.player;
        player.attachCollector(player.heap());
        if (c.hitArea)
            player.scriptObjectOf(buttons.at(1), true)
                ->setMember(player.nameOf("hitArea"), player.movieClipValueOf(buttons.at(2)), 0);
        SObject* found = player.displayList.buttonAt({c.x, 5});
        EXPECT_EQ(found, c.found ? buttons.at(1) : nullptr) << "hit area " << c.hitArea << " x " << c.x;
        // The legacy runtime lives in the player's own heap: it goes before the heap does.
        player.detachCollector();
    }
}

// The pointer-target search over legacy trees: the object that takes the pointer is the
// button the tracking sees. Clips acting as buttons (a press handler) take what lies
// inside them, nested clips and buttons included; a button inside a plain sprite is
// found by its hit records (x 50-70 of its picture's 50-90); plain content takes nothing.
TEST(Buttons, TheTargetSearchFindsTheOuterButtonOfANestedTree) {
    sw::MovieDescription movie = baseMovie();
    movie.frameSize = sw::Rect{0, ButtonMovie::kWidth * 20, 0, ButtonMovie::kHeight * 20};
    auto pressable = [](uint16_t character, uint16_t depth, int32_t x) {
        sw::PlaceObject place = placement(character, depth, x, 0);
        place.clipActions = {{sw::ClipActionRecord{avm1::kClipEventPress, std::nullopt, {0x00}}}};
        return place;
    };
    std::vector<sw::Tag> tags = stateShapes();
    tags.push_back(tracingButton(10));
    tags.push_back(sw::Sprite{21, {sw::Frame{std::nullopt, {placement(kOverShape, 1, 0, 0)}}}});
    tags.push_back(sw::Sprite{20, {sw::Frame{std::nullopt, {pressable(21, 1, 0)}}}});
    tags.push_back(sw::Sprite{22, {sw::Frame{std::nullopt, {placement(10, 1, 0, 0)}}}});
    tags.push_back(pressable(20, 1, 0));
    tags.push_back(placement(22, 2, 1000, 0));
    tags.push_back(pressable(22, 3, 2000));
    tags.push_back(placement(kUpShape, 4, 3000, 0));
    movie.frames.push_back(sw::Frame{std::nullopt, tags});
    ButtonMovie buttons(movie);
    SObject* outerClip = buttons.at(1);
    SObject* buttonInSprite = buttons.at(2)->firstChild;
    SObject* clipAroundButton = buttons.at(3);
    ASSERT_NE(outerClip->firstChild.get(), nullptr);
    ASSERT_NE(buttonInSprite, nullptr);
    const struct {
        int32_t x;
        SObject* expected;
    } cases[] = {{20, outerClip},         {60, buttonInSprite}, {80, nullptr}, {110, clipAroundButton},
                 {130, clipAroundButton}, {170, nullptr},       {200, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(buttons.player.displayList.mouseTargetAt({c.x, 20}), c.expected) << "x " << c.x;
        EXPECT_EQ(buttons.player.displayList.buttonAt({c.x, 20}), c.expected) << "x " << c.x;
    }
}

// A touch lands on the object drawn under it, or goes to a much smaller object inside it
// whose nearest corner is within 19 device units (4 per pixel here): a 10-pixel square
// on a 100-pixel one, and a 30-pixel square, not small enough, on another. Beside a large
// object and on nothing, a touch finds nothing: only small objects reach past their edges.
TEST(Buttons, ATouchGoesToAMuchSmallerObjectNearItInsideTheOneItLandsOn) {
    sw::MovieDescription description = baseMovie();
    description.frameSize = sw::Rect{0, ButtonMovie::kWidth * 20, 0, ButtonMovie::kHeight * 20};
    description.frames.push_back(
        sw::Frame{std::nullopt,
                  {rectangleShape(1, sw::Rgba{255, 0, 0, 255}, 2000, 2000),
                   rectangleShape(2, sw::Rgba{0, 255, 0, 255}, 200, 200),
                   rectangleShape(3, sw::Rgba{0, 0, 255, 255}, 600, 600), placement(1, 1, 0, 0),
                   placement(2, 2, 800, 800), placement(1, 3, 2000, 0), placement(3, 4, 2600, 700)}});
    ButtonMovie movie(description);
    const struct {
        int32_t x, y;
        int32_t depth;
    } cases[] = {{45, 45, 2},  {52, 52, 2},  {56, 56, 1},  {38, 38, 2}, {162, 67, 3},
                 {145, 50, 4}, {205, 97, 0}, {245, 50, 0}, {251, 50, 0}};
    for (const auto& c : cases) {
        SObject* target = movie.player.displayList.findMouseTarget({c.x, c.y});
        EXPECT_EQ(target, c.depth ? movie.at(c.depth) : nullptr) << c.x << ", " << c.y;
    }
}

// Pointer sequences over the tracing movie: the transitions, in order, that each runs.
TEST(Buttons, PointerSequencesRunTheirTransitions) {
    const struct {
        const char* name;
        std::vector<Input> inputs;
        Trace expected;
        uint32_t endState;
    } cases[] = {
        {"tap", {{kFirst, false}, {kFirst, true}, {kFirst, false}}, {{10, 0}, {10, 2}, {10, 3}}, kButtonOver},
        {"drag off and release outside",
         {{kFirst, false}, {kFirst, true}, {kNone, true}, {kNone, false}},
         {{10, 0}, {10, 2}, {10, 4}, {10, 6}},
         kButtonIdle},
        {"drag off and back on",
         {{kFirst, false}, {kFirst, true}, {kNone, true}, {kFirst, true}, {kFirst, false}},
         {{10, 0}, {10, 2}, {10, 4}, {10, 5}, {10, 3}},
         kButtonOver},
        {"straight onto the neighbour",
         {{kFirst, false}, {kSecond, false}},
         {{10, 0}, {10, 1}, {11, 0}},
         kButtonIdle},
        {"an up without a down", {{kFirst, false}, {kFirst, false}}, {{10, 0}}, kButtonOver},
        {"a press that began elsewhere",
         {{kNone, true}, {kFirst, true}, {kFirst, false}},
         {{10, 0}},
         kButtonOver},
        {"a menu button pressed from elsewhere",
         {{kNone, true}, {kMenu, true}, {kNone, true}},
         {{12, 7}, {12, 8}},
         kButtonIdle},
        {"a release on a menu button", {{kMenu, true}, {kMenu, false}}, {{12, 7}, {12, 3}}, kButtonIdle},
        {"the tracked button removed",
         {{kFirst, false}, {kFirst, true}, {kRemoveFirst, true}, {kSecond, false}},
         {{10, 0}, {10, 2}, {11, 0}},
         kButtonIdle},
    };
    for (const auto& c : cases) {
        ButtonMovie movie(tracingMovie());
        SObject* buttons[] = {nullptr, movie.at(1), movie.at(2), movie.at(3)};
        for (const Input& input : c.inputs) {
            if (input.hit == kRemoveFirst) {
                movie.player.removeObjectAtDepth(movie.movieRoot(), 1);
                EXPECT_FALSE(movie.player.displayList.trackButton(buttons[kFirst], true, 0)) << c.name;
                continue;
            }
            movie.player.displayList.trackButton(buttons[input.hit], input.down, 0);
        }
        EXPECT_EQ(movie.player.queued, c.expected) << c.name;
        SObject* first = movie.at(1);
        if (first) {
            EXPECT_EQ(first->buttonState(), c.endState) << c.name;
        }
    }
}

// A transition plays the sound of its slot (20 to 23 here, one slot each, as the button's
// sound tag orders them) through the player's button sound transform; the pressed-outside
// transitions play none.
TEST(Buttons, ATransitionPlaysTheSoundOfItsSlotThroughTheButtonSoundTransform) {
    constexpr uint16_t kSlotSounds[] = {20, 21, 22, 23};
    constexpr int16_t kLevel = 8000;
    const struct {
        const char* name;
        std::vector<Input> inputs;
        std::vector<uint16_t> playing;
    } cases[] = {
        {"roll over", {{kFirst, false}}, {21}},
        {"tap", {{kFirst, false}, {kFirst, true}, {kFirst, false}}, {21, 22, 23}},
        {"roll over and out", {{kFirst, false}, {kNone, false}}, {21, 20}},
        {"drag off and back on", {{kFirst, false}, {kFirst, true}, {kNone, true}, {kFirst, true}}, {21, 22}},
        {"release outside", {{kFirst, false}, {kFirst, true}, {kNone, true}, {kNone, false}}, {21, 22, 20}},
    };
    std::vector<sw::Tag> sounds;
    for (uint16_t id : kSlotSounds) {
        // 16-bit mono 44.1 kHz of a constant level, a tenth of a second long.
        sw::DefineSound sound{id, 0x3e, 4410, std::vector<uint8_t>(4410 * 2)};
        for (size_t i = 0; i < sound.data.size(); i += 2) std::memcpy(&sound.data[i], &kLevel, 2);
        sounds.push_back(sound);
    }
    sounds.push_back(sw::ButtonSound{10, {20, 21, 22, 23}});
    for (const auto& c : cases) {
        soundfixtures::SilentStereoOutput output;
        coreplayer::SoundMix mix;
        mix.init(&output);
        {
            ButtonMovie movie(oneButtonMovie(2, stateRecords(), {}, sounds));
            movie.player.setSoundMix(&mix);
            movie.player.buttonSoundXform.volume = 50;
            movie.player.buttonSoundXform.rightToRight = 0;
            for (const Input& input : c.inputs)
                movie.player.displayList.trackButton(input.hit == kFirst ? movie.at(1) : nullptr, input.down,
                                                     0);
            std::vector<uint16_t> playing;
            for (uint16_t id : kSlotSounds) {
                const SCharacter* sound = movie.movie.findCharacter(id);
                if (sound->playedSound && mix.isSoundPlaying(&sound->playedSound->record))
                    playing.push_back(id);
            }
            std::sort(playing.begin(), playing.end());
            std::vector<uint16_t> expected = c.playing;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(playing, expected) << c.name;
            {
                Zunder::CriticalSectionLocker lock(&mix.soundLock());
                mix.fillBuffer(0, false);
            }
            int16_t left, right;
            std::memcpy(&left, mix.buffer(0).data, 2);
            std::memcpy(&right, mix.buffer(0).data + 2, 2);
            EXPECT_NEAR(left, kLevel / 2 * int(c.playing.size()), 2 * c.playing.size()) << c.name;
            EXPECT_EQ(right, 0) << c.name << ": the transform's right side is off";
            movie.player.setSoundMix(nullptr);
        }
        mix.shutdown();
    }
}

TEST(Buttons, TheViewsPointerDrivesTheButtonsUnderIt) {
    ButtonMovie movie(tracingMovie());
    View* view = View::create(&movie.player, &movie.player.displayList);
    movie.player.displayList.view = view;
    movie.player.movieLoaded = true;
    view->onMouseMove(10, 20, false, false);
    view->onMouseDown(10, 20, 1);
    EXPECT_EQ(movie.pixel(30, 20), kBlue);
    view->onMouseMove(50, 20, false, false);
    view->onMouseUp(50, 20, 1);
    EXPECT_EQ(movie.player.queued, (Trace{{10, 0}, {10, 2}, {10, 4}, {10, 6}, {11, 0}}));
    EXPECT_EQ(movie.pixel(30, 20), kRed);
    EXPECT_EQ(movie.pixel(70, 20), kGreen);
    movie.player.displayList.view = nullptr;
}

// Enter and Space press the button holding the tab focus: its press and release run,
// its picture stays up and the pointer's record stays empty. Other keys are swallowed.
TEST(Buttons, EnterAndSpacePressTheButtonHoldingTheTabFocus) {
    struct Case {
        int32_t code;
        bool special;
        Trace queued;
    };
    const Case cases[] = {
        {VantorKey::kEnter, true, {{11, 2}, {11, 3}}},
        {VantorKey::kSpace, true, {{11, 2}, {11, 3}}},
        {'\r', false, {{11, 2}, {11, 3}}},
        {'q', false, {}},
    };
    for (const Case& c : cases) {
        ButtonMovie movie(tracingMovie());
        DisplayList& list = movie.player.displayList;
        View* view = View::create(&movie.player, &list);
        list.view = view;
        movie.player.movieLoaded = true;
        ASSERT_EQ(movie.pixel(60, 20), kRed);
        list.setTabFocus(movie.at(2), DisplayList::FocusReason::kScript);
        VantorKey key(c.code, c.special, false, false, false, false, false, false, false, 0);
        EXPECT_TRUE(view->onKeyPress(&key, false, nullptr)) << c.code;
        EXPECT_EQ(movie.player.queued, c.queued) << c.code;
        EXPECT_EQ(movie.pixel(60, 20), kRed) << c.code;
        EXPECT_FALSE(list.trackedButtons[0].isTracking()) << c.code;
        EXPECT_EQ(list.focusRectOwner.get(), movie.at(2)) << c.code;
        list.view = nullptr;
    }
}

TEST(Buttons, ASecondPointerTracksItsOwnButton) {
    ButtonMovie movie(tracingMovie());
    DisplayList& list = movie.player.displayList;
    list.trackButton(movie.at(1), false, 0);
    list.trackButton(movie.at(2), false, 1);
    list.trackButton(movie.at(2), true, 1);
    EXPECT_EQ(movie.player.queued, (Trace{{10, 0}, {11, 0}, {11, 2}}));
    EXPECT_EQ(movie.at(1)->buttonState(), kButtonOver);
    EXPECT_EQ(movie.at(2)->buttonState(), kButtonDown);
}

TEST(Buttons, AButtonPlacedAgainWhereItWasTakesItsStateBack) {
    ButtonMovie movie(tracingMovie());
    DisplayList& list = movie.player.displayList;
    list.trackButton(movie.at(1), false, 0);
    list.trackButton(movie.at(1), true, 0);
    ASSERT_EQ(movie.pixel(20, 20), kBlue);
    SObject* root = movie.movieRoot();
    SObject* old = movie.at(1);
    PlaceInfo info;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix;
    info.character = old->character;
    info.depth = 1;
    info.matrix = old->matrix;
    movie.player.removeObjectAtDepth(root, 1);
    SObject* again = movie.player.placeObject(root, info);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->buttonState(), kButtonDown);
    EXPECT_EQ(movie.pixel(20, 20), kBlue);
    list.trackButton(again, false, 0);
    EXPECT_EQ(movie.player.queued.back(), (std::pair<int, int>{10, 3}));

    // Placed elsewhere, the same character starts up.
    info.depth = 5;
    SObject* elsewhere = movie.player.placeObject(root, info);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(elsewhere->buttonState(), kButtonIdle);
}

TEST(Buttons, ADefineButtonRunsItsActionsOnReleaseOnly) {
    const sw::MovieDescription description = oneButtonMovie(1, stateRecords(), {10, 3, 0});
    ButtonMovie movie(description);
    DisplayList& list = movie.player.displayList;
    for (bool down : {false, true, true, false}) list.trackButton(movie.at(1), down, 0);
    EXPECT_EQ(movie.player.queued, (Trace{{10, 3}}));
}

// Records that name no character, show in no state, name the button itself or are cut
// short place nothing, and the movie goes on.
TEST(Buttons, MalformedRecordsPlaceNothing) {
    const struct {
        const char* name;
        std::vector<sw::ButtonRecord> records;
        bool cut;
        int version;
    } cases[] = {
        {"unknown character", {{0x0F, 99, 1, {}, {}, {}}}, false, 2},
        {"its own character", {{0x0F, 10, 1, {}, {}, {}}}, false, 2},
        {"no state", {{0x00, kUpShape, 1, {}, {}, {}}, {0x01, kUpShape, 2, {}, {}, {}}}, false, 2},
        {"cut record", stateRecords(), true, 2},
        {"cut first-form record", stateRecords(), true, 1},
    };
    for (const auto& c : cases) {
        const sw::MovieDescription description =
            oneButtonMovie(c.version, c.records, {}, {placement(kUpShape, 2, 2000, 0)});
        sw::WriteOptions options;
        if (c.cut) options.faults = {sw::Fault::CutButtonRecord};
        ButtonMovie movie(description, options);
        SObject* placed = movie.at(1);
        ASSERT_NE(placed, nullptr) << c.name;
        EXPECT_EQ(placed->firstChild.get(), nullptr) << c.name;
        for (bool down : {false, true, false}) movie.player.displayList.trackButton(placed, down, 0);
        EXPECT_EQ(placed->firstChild.get(), nullptr) << c.name;
        EXPECT_EQ(movie.pixel(20, 20), kWhite) << c.name;
        EXPECT_EQ(movie.pixel(120, 20), kRed) << c.name << ": the tags after the button";
    }
}

}  // namespace
}  // namespace rendertest
