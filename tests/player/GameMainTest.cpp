// The game's document class as the root of a movie: the movie names the blocks of the
// shared data, the Game Center controller and Main, and binds its root to Main. The
// tests run Main's methods on that root over layers they give it, on virtual time: the
// constructor's values and tables, the clock and text helpers, phones told from tablets,
// the placement on screens of several shapes, the camera's poses and easing, the input
// handlers' tables, two passes of game time per displayed frame, runs started at each
// hole (the set-up, the hole's opening handing the ball over, the ball put into play, the
// flag, the collectables, the ball's colour and the holes' timed scenery), and the course
// under the ball on hit maps of the tests' own: the hit map's placement, the ground of
// each floor and the drop to the floor below, the walls' bounce, the lost ball's return.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ApiCallsPackage.vantor.display.h"
#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.geom.h"
#include "ApiCallsPackage.vantor.media.h"
#include "ApiCallsPackage.vantor.text.h"
#include "ApiCallsPackage.vantor.ui.h"
#include "GameCenterExtCode.h"
#include "GameSymbolsRecords.h"
#include "MainCalls.h"
#include "MainCode.h"
#include "PlayerMovieBlocksRecords.h"
#include "SFXCalls.h"
#include "api/ApiClassLookup.h"
#include "api/display/ContainerObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/GraphicsObject.h"
#include "api/display/MovieClipObject.h"
#include "api/display/ShapeObject.h"
#include "api/display/StageObject.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/KeyboardEventObject.h"
#include "api/events/TouchEventObject.h"
#include "api/media/SoundMixerClass.h"
#include "api/media/SoundTransformObject.h"
#include "api/text/TextFieldObject.h"
#include "api/ui/MultitouchClass.h"
#include "base/vmpi/ClockSource.h"
#include "display/node/SObject.h"
#include "game/GameBlocks.h"
#include "game/main/CourseElements.h"
#include "game/main/MainCourse.h"
#include "game/main/MainElements.h"
#include "game/main/MainScore.h"
#include "medalselect_baseCalls.h"
#include "myDataCalls.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerCodeContext.h"
#include "player/PlayerToplevel.h"
#include "player/ScriptPlayer.h"
#include "player/core/PosixFileManager.h"
#include "tests/player/BlockStub.h"
#include "tests/player/TouchMovies.h"
#include "tools/swf/MovieWriter.h"
#include "tools/swf/SceneReader.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/AotSupport.h"
#include "vm/exec/TypedCalls.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/MethodClosure.h"
#include "vm/runtime/MethodFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace {

namespace sw = swfwriter;
namespace Self = abcblock::Main::Main::instance;
namespace Display = abcblock::Api::vantor_display_DisplayObject::instance;
using Quenvar::Atom;

// The game's movie: the symbols' library with their blocks, the controller's and Main's
// blocks, and the root bound to Main. Written once per frame rate: its sounds and
// pictures take longer to write than a test takes to run.
std::vector<uint8_t> writeMainMovie(int framesPerSecond) {
    static const std::string scene = [] {
        std::string path = GAME_SYMBOLS_MOVIE;
        path.replace(path.size() - 4, 4, ".json");
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    sw::MovieDescription movie = sw::readScene(scene);
    movie.frameRate = uint16_t(framesPerSecond << 8);
    sw::SymbolClass classes;
    classes.symbols = {{0, "Main"}};
    std::vector<sw::Tag>& tags = movie.frames.front().tags;
    tags.push_back(movietest::writerStub(abcblock::GameCenterExt::record));
    tags.push_back(movietest::writerStub(abcblock::Main::record));
    tags.push_back(classes);
    return sw::writeMovie(movie);
}

const std::vector<uint8_t>& mainMovie(int framesPerSecond) {
    static std::map<int, std::vector<uint8_t>> written;
    auto found = written.find(framesPerSecond);
    if (found == written.end())
        found = written.emplace(framesPerSecond, writeMainMovie(framesPerSecond)).first;
    return found->second;
}

void registerBlocks() {
    abcblocks::GameSymbols::registerRecords();
    game::registerGameBlocks();
    abcblocks::PlayerMovieBlocks::registerRecords();
}

std::string text(Quenvar::String* string) {
    if (!string) return "<null>";
    const Quenvar::Utf8StringHolder utf8(string);
    return {utf8.data, size_t(utf8.length)};
}

// A phone whose application container is a folder of its own, where the saved scores go.
class ContainerPlayer final : public movietest::TouchPlayer {
public:
    explicit ContainerPlayer(Zunder::VirtualClock& clock) : TouchPlayer(clock) {
        char pattern[] = "/tmp/gamemain-XXXXXX";
        root = mkdtemp(pattern);
        for (const char* folder : {"/Documents", "/Library", "/App.app"})
            std::filesystem::create_directories(root + folder);
    }
    ~ContainerPlayer() override { std::filesystem::remove_all(root); }
    std::unique_ptr<coreplayer::FileManager> createFileManager() override {
        return std::make_unique<coreplayer::PosixFileManager>(root, root + "/App.app");
    }
    std::string root;
};

struct MainScreen {
    int32_t width, height;  // pixels of the view
};
constexpr MainScreen kDesign{942, 706};

// The game's movie with Main as its root, on the phone or tablet of `model`, in a view of
// `screen`; the test runs as the movie's code.
class MainMovie {
public:
    // The frame loop start-up registers runs only when `frameLoop` is set; the tests
    // without it run the loop's passes themselves.
    // The view stands in `orientation` when the movie loads.
    explicit MainMovie(
        const char* model = "iPhone6,1", MainScreen screen = kDesign, int framesPerSecond = 30,
        bool frameLoop = false,
        coreplayer::ViewClient::Orientation orientation = coreplayer::ViewClient::Orientation::kDefault) {
        player.deviceProfile.systemVersion = "7.1";
        player.deviceProfile.model = model;
        // The device's screen in points, at two pixels a point: a 1136-pixel phone, a
        // 2048-pixel tablet.
        const bool tablet = std::string(model).rfind("iPad", 0) == 0;
        player.deviceProfile.windowWidth = tablet ? 768 : 320;
        player.deviceProfile.windowHeight = tablet ? 1024 : 568;
        player.deviceProfile.screenScale = 2;
        // As the shell loads the bundle's movie: from the application folder.
        movie = coreplayer::ScriptPlayer::create(&player);
        movie->url = "app:/glimmerhop.swf";
        clock.advance(1000 * 1'000'000ull);
        registerBlocks();
        player.rootMovie = movie;
        player.displayList.rootMovie = movie;
        // The view is up before the movie loads: Main's start-up reads the stage's
        // orientation and size.
        playertest::attachTestView(player, player.displayList,
                                   Zunder::SRECT{0, screen.width, 0, screen.height})
            .orientation = orientation;
        const std::vector<uint8_t>& file = mainMovie(framesPerSecond);
        movie->onStreamData(file.data(), int32_t(file.size()));
        movie->onStreamComplete();
        this->framesPerSecond = framesPerSecond;
        core = player.avmCore();
        toplevel = core->playerToplevelForMovie(movie);
        for (int i = 0; i < 8 && !root(); ++i) advance(5);
        // The frame lives in this object, which tests keep on the stack: the collector's
        // stack scan keeps its code context alive.
        frame.emplace(
            core, new (core->gc) coreplayer::PlayerCodeContext(core, movie, core->domainEnvForMovie(movie)));
        startupTraces = player.traces;
        player.traces.clear();
        if (!frameLoop && root())
            abcblock::Api::vantor_events_EventDispatcher::instance::call_removeEventListener(
                root(), string("enterFrame"), method(Self::dispatch::private_mainloop), false);
    }

    Quenvar::MovieClipObject* root() {
        coreplayer::SObject* object = movie->rootObject;
        return object ? static_cast<Quenvar::MovieClipObject*>(object->getScriptObject()) : nullptr;
    }
    void advance(int milliseconds) {
        clock.advance(uint64_t(milliseconds) * 1'000'000ull);
        player.doPlay(true);
    }

    Quenvar::String* string(const char* value) { return core->newStringUTF8FromCString(value); }
    Quenvar::ScriptObject* newApi(uint32_t classIndex, std::initializer_list<Atom> arguments = {}) {
        return Quenvar::constructBlockClass(toplevel, Quenvar::ClassBlock::Api, classIndex, arguments);
    }
    Quenvar::MovieClipObject* newClip() {
        return static_cast<Quenvar::MovieClipObject*>(
            newApi(abcblock::Api::vantor_display_MovieClip::classIndex));
    }
    Quenvar::ArrayObject* newArray(uint32_t length = 0) {
        auto* made = Quenvar::ArrayClass::of(toplevel)->newArray(0);
        made->setLength(length);
        return made;
    }
    void setChild(Quenvar::ScriptObject* parent, const char* name, Quenvar::ScriptObject* child) {
        toplevel->setPublicProperty(parent->toAtom(), string(name), child->toAtom());
    }
    double number(Atom value) { return core->toNumber(value); }
    Atom at(Quenvar::ScriptObject* array, int32_t index) { return array->getUintProperty(uint32_t(index)); }

    // The error id the body raised, 0 when it returned.
    template <class Body>
    int32_t errorOf(Body&& body) {
        Quenvar::ExceptionFrame guard(core);
        try {
            body();
        } catch (const Quenvar::ScriptThrow& thrown) {
            guard.beginCatch(thrown);
            return core->toInt32(
                toplevel->getPublicProperty(core->currentException->atom, string("errorID")));
        }
        return 0;
    }

    // Every layer PositionVisuals places, a clip of its own, and the course clock's lock
    // sign under the background; the camera table with its 20 rows, as start-up makes them.
    void giveLayers() {
        Quenvar::MovieClipObject* self = root();
        Self::set_private_gamebg(self, newClip());
        Self::set_private_fore(self, newClip());
        Self::set_private_masked(self, newClip());
        Self::set_private_UI(self, newClip());
        Self::set_private_holeflag(self, newClip());
        Self::set_private_riser(self, newClip());
        Self::set_private_medal(self, newClip());
        Self::set_private_medalstars(self, newClip());
        Self::set_private_fingernotice(self, newClip());
        Self::set_private_locator(self, newClip());
        Self::set_private_scoretab(self, newClip());
        Self::set_private_portalanim(self, newClip());
        Self::set_private_whitefade(self, newClip());
        lock = newClip();
        Quenvar::MovieClipObject* chain =
            Self::get_private_gamebg(self)
                ? static_cast<Quenvar::MovieClipObject*>(Self::get_private_gamebg(self))
                : nullptr;
        for (const char* name : {"citymove", "city", "clock"}) {
            Quenvar::MovieClipObject* child = newClip();
            setChild(chain, name, child);
            chain = child;
        }
        setChild(chain, "lock", lock);
        // The children the frame loop's flag, ball and score-tab steps reach.
        for (const char* name : {"ball02", "ballmo1", "shadow01", "wring", "flare", "ballmask"})
            setChild(Self::get_private_masked(self), name, newClip());
        Quenvar::MovieClipObject* pennant = newClip();
        for (const char* name : {"text01", "text03"}) setChild(pennant, name, newClip());
        setChild(Self::get_private_holeflag(self), "flag", pennant);
        for (const char* name : {"back", "stick"})
            setChild(Self::get_private_holeflag(self), name, newClip());
        for (const char* name : {"glimmerpoints", "cols"})
            setChild(Self::get_private_scoretab(self), name, newClip());
        Quenvar::ScriptObject* cam = Self::get_private_cam(self);
        for (int32_t row = 0; row <= 19; ++row) cam->setUintProperty(uint32_t(row), newArray(5)->toAtom());
    }
    // The layers and the camera at rest on its overview pose, as start-up leaves them.
    void giveLayersAtRest() {
        giveLayers();
        Self::call_private_CameraData(root());
        Self::call_private_ResetCam(root());
    }
    // The enter-frame listener start-up gives Main.
    // Main's method at `dispatchIndex`, bound to it, listening on `target` for `type`, as
    // start-up registers its handlers.
    void listen(Quenvar::ScriptObject* target, const char* type, uint32_t dispatchIndex) {
        abcblock::Api::vantor_events_EventDispatcher::instance::call_addEventListener(
            static_cast<Quenvar::EventDispatcherObject*>(target), string(type), method(dispatchIndex), false,
            0, false);
    }
    Quenvar::MethodClosure* method(uint32_t dispatchIndex) {
        Quenvar::MovieClipObject* self = root();
        auto* closures = static_cast<Quenvar::MethodClosureClass*>(
            toplevel->builtinClass(Quenvar::Toplevel::kMethodClosureClass));
        return closures->create(Quenvar::TypedCalls::virtualMethod(self, dispatchIndex), self->toAtom());
    }
    void listenForFrames() { listen(root(), "enterFrame", Self::dispatch::private_mainloop); }
    Quenvar::ScriptObject* stage() { return Display::call_get_stage(root()); }

    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource clockScope{clock};
    ContainerPlayer player{clock};
    coreplayer::ScriptPlayer* movie = nullptr;
    coreplayer::PlayerAvmCore* core = nullptr;
    coreplayer::PlayerToplevel* toplevel = nullptr;
    std::optional<Quenvar::MethodFrameScope> frame;
    Quenvar::MovieClipObject* lock = nullptr;
    int framesPerSecond = 30;
    std::vector<std::string> startupTraces;  // the trace lines of start-up, taken off `traces`
};

void giveAimClips(MainMovie& game);

namespace HitMapContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;
namespace HitMapGraphics = abcblock::Api::vantor_display_Graphics::instance;

// An area of the course in course units: the rectangle from (x, y) of `width` by
// `height`, or the polygon of `corners` when it has them.
struct CourseArea {
    double x, y, width, height;
    std::vector<std::pair<double, double>> corners = {};
};

// One floor of a dedicated hit map: its ground, its walls and its named course elements.
struct CourseFloor {
    int32_t floor;
    std::vector<CourseArea> ground;
    std::vector<CourseArea> walls;
    std::vector<std::pair<std::string, CourseArea>> elements = {};
};

// A hit map of the test's own in place of the game's, placed as start-up places the
// game's: Main's bottom child, hidden, scaled by `resol`, at (`xoff`, `yoff`). Each of the
// nine floor clips "lev0K" holds its ground in its child "floor" and its elements in its
// child "ramps", each border clip "lev0Kborder" the floor's walls, every area a shape of
// its own inside them as a timeline clip holds its drawing; floors the test leaves out
// are empty.
Quenvar::MovieClipObject* giveHitMap(MainMovie& game, const std::vector<CourseFloor>& floors,
                                     int32_t xoff = 471, int32_t yoff = 353) {
    Quenvar::MovieClipObject* self = game.root();
    auto* levs = game.newClip();
    if (auto* shown = static_cast<Quenvar::DisplayObject*>(Self::get_private_levs(self));
        shown && shown->sobject())
        HitMapContainer::call_removeChild(self, shown);
    HitMapContainer::call_addChildAt(self, levs, 0);
    Display::call_set_visible(levs, false);
    Display::call_set_scaleX(levs, Self::get_private_resol(self));
    Display::call_set_scaleY(levs, Self::get_private_resol(self));
    Self::set_private_levs(self, levs);
    Self::set_private_xoff(self, xoff);
    Self::set_private_yoff(self, yoff);
    Display::call_set_x(levs, xoff);
    Display::call_set_y(levs, yoff);
    auto namedClip = [&](Quenvar::MovieClipObject* parent, const std::string& name) {
        Quenvar::MovieClipObject* clip = game.newClip();
        Display::call_set_name(clip, game.string(name.c_str()));
        HitMapContainer::call_addChild(parent, clip);
        game.setChild(parent, name.c_str(), clip);
        return clip;
    };
    auto draw = [&](Quenvar::MovieClipObject* holder, const std::vector<CourseArea>& areas) {
        for (const CourseArea& area : areas) {
            auto* shape = static_cast<Quenvar::ShapeObject*>(
                game.newApi(abcblock::Api::vantor_display_Shape::classIndex));
            auto* graphics = static_cast<Quenvar::GraphicsObject*>(
                abcblock::Api::vantor_display_Shape::instance::call_get_graphics(shape));
            HitMapGraphics::call_beginFill(graphics, 0x40A040, 1);
            if (area.corners.empty()) {
                HitMapGraphics::call_drawRect(graphics, area.x, area.y, area.width, area.height);
            } else {
                HitMapGraphics::call_moveTo(graphics, area.corners.back().first, area.corners.back().second);
                for (auto [x, y] : area.corners) HitMapGraphics::call_lineTo(graphics, x, y);
            }
            HitMapGraphics::call_endFill(graphics);
            HitMapContainer::call_addChild(holder, shape);
        }
    };
    for (int32_t k = 1; k <= 9; ++k) {
        const std::string floorName = "lev0" + std::to_string(k);
        Quenvar::MovieClipObject* border = namedClip(levs, floorName + "border");
        Quenvar::MovieClipObject* floorClip = namedClip(levs, floorName);
        Quenvar::MovieClipObject* ground = namedClip(floorClip, "floor");
        Quenvar::MovieClipObject* ramps = namedClip(floorClip, "ramps");
        // Every floor holds the cups the hole table may name, empty: the flag looks its
        // cup up once the ball rests.
        for (int32_t cup = 1; cup <= 18; ++cup)
            namedClip(floorClip, (cup < 10 ? "hole0" : "hole") + std::to_string(cup));
        for (const CourseFloor& given : floors) {
            if (given.floor != k) continue;
            draw(ground, given.ground);
            draw(border, given.walls);
            for (const auto& [name, area] : given.elements) draw(namedClip(ramps, name), {area});
        }
        // The elements the floor's rows look up among its "ramps" and the test leaves out
        // are there, empty, so that they never hold the ball.
        for (const game::course::Element& row : game::course::kElements) {
            if (row.floor != k || row.argumentCount < 2 ||
                row.arguments[1].kind != game::course::Argument::Kind::Text ||
                row.operation == game::course::Operation::HoleCheck ||
                row.operation == game::course::Operation::Lift)
                continue;
            const std::string name = row.arguments[1].text;
            bool given = false;
            for (const CourseFloor& floor : floors)
                for (const auto& element : floor.elements) given |= floor.floor == k && element.first == name;
            if (!given) namedClip(ramps, name);
        }
    }
    return levs;
}

// Floor 1 as ground all over the board, without walls.
void giveFlatGround(MainMovie& game) {
    giveHitMap(game, {{1, {{-2000, -2000, 4000, 4000}}, {}}});
}

// The constructor gives the computed fields their values and makes the tables empty.
TEST(GameMain, TheRootIsMainWithItsComputedFieldsAndEmptyTables) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    // The shared data's only line on a phone of neither tablet model.
    EXPECT_EQ(game.startupTraces, std::vector<std::string>{"device not detected"});
    EXPECT_EQ(Self::get_private_xscreen(self), -70);
    EXPECT_EQ(Self::get_private_yscreen(self), 28);
    EXPECT_EQ(Self::get_private_xworld(self), 405);
    EXPECT_EQ(Self::get_private_yworld(self), 279);
    EXPECT_DOUBLE_EQ(Self::get_private_rangle(self), 38 * M_PI / 180);
    EXPECT_DOUBLE_EQ(Self::get_private_cos(self), std::cos(38 * M_PI / 180));
    EXPECT_DOUBLE_EQ(Self::get_private_msin(self), -std::sin(38 * M_PI / 180));
    EXPECT_EQ(Self::get_private_xfocus(self), 471);
    EXPECT_EQ(Self::get_private_yfocus_targ(self), 353);
    EXPECT_DOUBLE_EQ(Self::get_private_mvol(self), 0.8);
    EXPECT_EQ(Self::get_private_md(self), -1);
    EXPECT_EQ(Self::get_private_introstage(self), -2);
    EXPECT_TRUE(Self::get_private_holestart(self));
    EXPECT_EQ(text(Self::get_private_rankname(self)), "unranked");
    EXPECT_EQ(text(Self::get_private_surface(self)), "");
    // Lengths once start-up has filled them: cam gets one row more than it was made with,
    // the ring of test points one entry more that closes it; divcol is left for the loop.
    const struct {
        Quenvar::ScriptObject* array;
        uint32_t length;
        bool firstSet;
    } tables[] = {{Self::get_private_divcol(self), 16, false},    {Self::get_private_divx(self), 113, true},
                  {Self::get_private_holes(self), 19, true},      {Self::get_private_points(self), 4, true},
                  {Self::get_private_medals(self), 17, true},     {Self::get_private_rankpar(self), 6, false},
                  {Self::get_private_pars(self), 19, false},      {Self::get_private_cam(self), 20, true},
                  {Self::get_private_touch_array(self), 0, false}};
    for (const auto& table : tables) {
        ASSERT_NE(table.array, nullptr);
        EXPECT_EQ(static_cast<Quenvar::ArrayObject*>(table.array)->getLength(), table.length);
        EXPECT_EQ(Quenvar::isUndefinedAtom(game.at(table.array, 0)), !table.firstSet);
    }
    EXPECT_NE(Self::get_private_mySharedObject(self), nullptr);
    EXPECT_NE(Self::get_private_gcController(self), nullptr);
    EXPECT_NE(Display::call_get_stage(self), nullptr);
}

TEST(GameMain, TheClockIsWrittenAsTotalsWithTwoDigitsAtLeast) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    const struct {
        int32_t millis;
        int32_t secs, mins, hours;
        const char* clocked;
    } cases[] = {{0, 0, 0, 0, "00:00:00"},
                 {59'999, 59, 0, 0, "00:00:59"},
                 {3'725'000, 3725, 62, 1, "01:02:05"},
                 {36'000'000, 36000, 600, 10, "10:00:00"},
                 {400'000'000, 400000, 6666, 111, "111:06:40"}};
    for (const auto& row : cases) {
        Self::call_private_clocktime(self, row.millis);
        EXPECT_EQ(Self::get_private_secs(self), row.secs) << row.millis;
        EXPECT_EQ(Self::get_private_mins(self), row.mins) << row.millis;
        EXPECT_EQ(Self::get_private_hours(self), row.hours) << row.millis;
        EXPECT_EQ(text(Self::get_private_clocked(self)), row.clocked) << row.millis;
    }
    const struct {
        double in, out;
    } angles[] = {{190, -170}, {-190, 170}, {180, 180}, {540, 180}, {-180, -180}, {10, 10}};
    for (const auto& row : angles) EXPECT_EQ(Self::call_private_wrapvalue(self, row.in), row.out) << row.in;
}

// The field keeps its own text when the text is the same: a format given to it stays.
TEST(GameMain, UpdateTextSetsAFieldOnlyWhenItsTextChanges) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    namespace Text = abcblock::Api::vantor_text_TextField::instance;
    auto* field =
        static_cast<Quenvar::TextFieldObject*>(game.newApi(abcblock::Api::vantor_text_TextField::classIndex));
    Self::call_private_UpdateText(self, field, game.string("12"));
    EXPECT_EQ(text(Text::call_get_text(field)), "12");
    Text::call_set_htmlText(field, game.string("<b>12</b>"));
    const std::string marked = text(Text::call_get_htmlText(field));
    Self::call_private_UpdateText(self, field, game.string("12"));
    EXPECT_EQ(text(Text::call_get_htmlText(field)), marked);
    Self::call_private_UpdateText(self, field, game.string("13"));
    EXPECT_EQ(text(Text::call_get_text(field)), "13");
    EXPECT_NE(text(Text::call_get_htmlText(field)), marked);
    EXPECT_EQ(game.errorOf([&] { Self::call_private_UpdateText(self, nullptr, game.string("1")); }), 1009);
}

TEST(GameMain, EveryDeviceButATabletIsAPhone) {
    const struct {
        const char* model;
        bool phone;
    } devices[] = {{"iPhone6,1", true}, {"iPad3,1", false}, {"iPod5,1", true}, {"iPad2,5", false}};
    for (const auto& device : devices) {
        MainMovie game(device.model);
        ASSERT_NE(game.root(), nullptr);
        EXPECT_EQ(Self::call_Oniphone(game.root()), device.phone) << device.model;
    }
}

// Placement on screens of the design's aspect, wider and narrower: a fixed object is
// centred across the width at its design height, a camera-bound one is zoomed about the
// focus, which lands in the middle of the screen.
TEST(GameMain, SetMovieclipTransformFitsTheDesignToTheScreen) {
    const struct {
        MainScreen screen;
        bool adapt;
        double zoom, xfocus, yfocus;
        double xval, yval, scaled;
    } cases[] = {
        {kDesign, false, 1, 471, 353, 100, 200, 1},      {kDesign, false, 2.5, 300, 100, 100, 200, 3},
        {{1136, 640}, false, 1, 471, 353, 100, 200, 1},  {{1024, 768}, false, 1, 471, 353, 0, 0, 1},
        {kDesign, true, 1, 471, 353, 100, 200, 1},       {kDesign, true, 2, 320, 500, 320, 500, 1},
        {{1136, 640}, true, 2.5, 320, 500, 400, 450, 1}, {{1024, 768}, true, 1.5, 600, 200, 10, 20, 0.5},
    };
    for (const auto& row : cases) {
        MainMovie game("iPhone6,1", row.screen);
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        Self::set_private_scaleoffset(self, row.zoom);
        Self::set_private_xfocus(self, row.xfocus);
        Self::set_private_yfocus(self, row.yfocus);
        Quenvar::MovieClipObject* mov = game.newClip();
        Display::call_set_scaleX(mov, 0.7);
        Display::call_set_scaleY(mov, 0.7);
        Self::call_private_SetMovieclipTransform(self, mov, row.xval, row.yval, row.adapt, row.scaled);
        const double k = 706.0 / row.screen.height;
        const double halfWidth = row.screen.width * k * 0.5;
        const double x = row.adapt ? row.xfocus + (row.xval - row.xfocus) * row.zoom + halfWidth - row.xfocus
                                   : row.xval + halfWidth - 471;
        const double y =
            row.adapt ? row.yfocus + (row.yval - row.yfocus) * row.zoom + 353 - row.yfocus : row.yval;
        const std::string where = std::to_string(row.screen.width) + "x" + std::to_string(row.screen.height) +
                                  (row.adapt ? " adapt" : " fixed");
        // Positions are held in twentieths of a unit.
        EXPECT_NEAR(Display::call_get_x(mov), x, 0.05) << where;
        EXPECT_NEAR(Display::call_get_y(mov), y, 0.05) << where;
        EXPECT_NEAR(Display::call_get_scaleX(mov), row.adapt ? row.zoom * row.scaled : 0.7, 1e-3) << where;
        EXPECT_NEAR(Display::call_get_scaleY(mov), row.adapt ? row.zoom * row.scaled : 0.7, 1e-3) << where;
    }
}

TEST(GameMain, PositionVisualsPlacesTheLayersAndOnlyRescalesThePortal) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    game.giveLayersAtRest();
    Self::set_private_holeflagx(self, 500);
    Self::set_private_holeflagy(self, 300);
    Quenvar::ScriptObject* portal = Self::get_private_portalanim(self);
    Display::call_set_x(static_cast<Quenvar::DisplayObject*>(portal), 12);
    Self::call_private_PositionVisuals(self);
    auto at = [&](Quenvar::ScriptObject* layer) {
        auto* shown = static_cast<Quenvar::DisplayObject*>(layer);
        return std::pair{Display::call_get_x(shown), Display::call_get_y(shown)};
    };
    EXPECT_EQ(at(Self::get_private_gamebg(self)), (std::pair{70.0, -28.0}));
    EXPECT_EQ(at(Self::get_private_UI(self)), (std::pair{96.0, 22.0}));
    EXPECT_EQ(at(Self::get_private_holeflag(self)), (std::pair{500.0, 300.0}));
    EXPECT_EQ(at(Self::get_private_riser(self)), (std::pair{168.0, 369.0}));
    EXPECT_EQ(at(Self::get_private_medal(self)), (std::pair{471.0, 347.0}));
    EXPECT_EQ(at(portal), (std::pair{12.0, 0.0}));
    EXPECT_NEAR(Display::call_get_scaleX(static_cast<Quenvar::DisplayObject*>(portal)), 0.15, 1e-3);
    // A missing layer raises 1009 and ends the placement.
    Self::set_private_scoretab(self, nullptr);
    EXPECT_EQ(game.errorOf([&] { Self::call_private_PositionVisuals(self); }), 1009);
}

// The camera table as CameraData fills it, copied cells included.
TEST(GameMain, CameraDataFillsEveryHolesPoses) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    game.giveLayers();
    Self::call_private_CameraData(self);
    const double W = 471, H = 353;
    const double poses[20][6] = {{W, H, 1, W, H, 1},
                                 {W, H, 1, 320, 500, 2.5},
                                 {630, 500, 2.2, 630, 530, 2.5},
                                 {630, 500, 2.1, 630, 530, 2.4},
                                 {610, 480, 1.8, 610, 450, 2},
                                 {470, 370, 1.3, 630, 430, 2.5},
                                 {630, 430, 2.5, 630, 430, 2.5},
                                 {W, H, 1.4, W, H, 2.3},
                                 {W, H, 2.1, W, H, 2.1},
                                 {W, H, 1, 630, 430, 2.3},
                                 {630, 430, 2.3, 630, 430, 2.4},
                                 {630, 430, 2.4, 510, 230, 2.4},
                                 {330, 480, 1.8, 330, 480, 2.2},
                                 {330, 480, 2.2, 330, 550, 2.3},
                                 {600, 140, 2.5, 600, 140, 2.5},
                                 {600, 140, 2.5, 680, 240, 2.3},
                                 {580, 290, 2.3, 470, 370, 1.9},
                                 {470, 370, 1.9, 230, 310, 2.1},
                                 {230, 310, 1.8, 290, 140, 2.5},
                                 {W, H, 1, W, H - 30, 1.7}};
    Quenvar::ScriptObject* cam = Self::get_private_cam(self);
    for (int32_t row = 0; row < 20; ++row) {
        Quenvar::ScriptObject* cells = Quenvar::atomObject(game.at(cam, row));
        for (int32_t cell = 0; cell < 6; ++cell)
            EXPECT_DOUBLE_EQ(game.number(game.at(cells, cell)), poses[row][cell]) << row << "," << cell;
    }
}

// A new pose glides: the weight ramps from 0, so the first frames move by 0.15 × 0.05
// and 0.15 × 0.0975 of the way.
TEST(GameMain, TheCameraEasesTowardAPoseAndRestsAfterReset) {
    const struct {
        const char* model;
        double zoomLimit;   // of a pose of zoom 2.5
        double focusShare;  // of the way from the pose's point toward the board's middle
    } devices[] = {{"iPhone6,1", 2.5, 0}, {"iPad3,1", 1.75, 2.0 / 7}};
    for (const auto& device : devices) {
        MainMovie game(device.model);
        Quenvar::MovieClipObject* self = game.root();
        game.giveLayersAtRest();
        Self::call_private_PositionVisuals(self);
        EXPECT_EQ(Self::get_private_xfocus(self), 471) << "at rest after ResetCam";
        EXPECT_EQ(Self::get_private_scaleoffset(self), 1);
        // The play pose of the first hole, with the player's full zoom.
        Self::set_private_holecamx(self, 320);
        Self::set_private_holecamy(self, 500);
        Self::set_private_holecamsc(self, 2.5);
        Self::set_private_zoommultiplier(self, 1);
        Self::set_private_scaleoffset_targ(self, (2.5 - 1) * 1 + 1);
        Self::set_private_camweight(self, 0);
        Self::call_private_PositionVisuals(self);
        EXPECT_DOUBLE_EQ(Self::get_private_scaleoffset_targ(self), device.zoomLimit) << device.model;
        const double xtarget = 320 + (471 - 320) * device.focusShare;
        EXPECT_NEAR(Self::get_private_xfocus_targ(self), xtarget, 1e-6) << device.model;
        EXPECT_NEAR(Self::get_private_xfocus(self), 471 + (xtarget - 471) * 0.15 * 0.05, 1e-6)
            << device.model;
        const double afterOne = Self::get_private_xfocus(self);
        Self::call_private_PositionVisuals(self);
        EXPECT_NEAR(Self::get_private_xfocus(self), afterOne + (xtarget - afterOne) * 0.15 * 0.0975, 1e-6);
        EXPECT_NEAR(Self::get_private_scaleoffset(self),
                    1 + (device.zoomLimit - 1) * 0.15 * 0.05 +
                        (device.zoomLimit - (1 + (device.zoomLimit - 1) * 0.15 * 0.05)) * 0.15 * 0.0975,
                    1e-6);
    }
    // Pinching below 1 is undone: the target is 1 and the focus the board's middle.
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    game.giveLayers();
    Self::set_private_holecamx(self, 320);
    Self::set_private_holecamy(self, 500);
    Self::set_private_holecamsc(self, 2.5);
    Self::set_private_scaleoffset_targ(self, 0.5);
    Self::call_private_PositionVisuals(self);
    EXPECT_EQ(Self::get_private_scaleoffset_targ(self), 1);
    EXPECT_NEAR(Self::get_private_xfocus_targ(self), 471, 1e-6);
    EXPECT_NEAR(Self::get_private_yfocus_targ(self), 353, 1e-6);
}

// Touch records by handler: begin stores at the count, move updates every match, end
// removes the first match and always lowers the count; a second finger ends the press.
TEST(GameMain, TouchHandlersKeepTheTouchTable) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    game.giveLayers();
    Display::call_set_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_fingernotice(self)),
                              true);
    auto touch = [&](const char* type, int32_t id, double x, double y) {
        return game.newApi(abcblock::Api::vantor_events_TouchEvent::classIndex,
                           {Quenvar::stringToAtom(game.string(type)), Quenvar::kTrueAtom, Quenvar::kFalseAtom,
                            Quenvar::intToAtom(id), Quenvar::kFalseAtom, game.core->doubleToAtom(x),
                            game.core->doubleToAtom(y)});
    };
    // The touch handlers on the stage, as start-up registers them; events dispatched there
    // carry their points in stage coordinates.
    game.listen(game.stage(), "touchBegin", Self::dispatch::private_onTouchBegin);
    game.listen(game.stage(), "touchMove", Self::dispatch::private_onTouchMove);
    game.listen(game.stage(), "touchEnd", Self::dispatch::private_onTouchEnd);
    auto send = [&](Quenvar::ScriptObject* event) {
        abcblock::Api::vantor_events_EventDispatcher::instance::call_dispatchEvent(
            static_cast<Quenvar::EventDispatcherObject*>(game.stage()),
            static_cast<Quenvar::EventObject*>(event));
    };
    Quenvar::ScriptObject* table = Self::get_private_touch_array(self);
    auto record = [&](int32_t index) {
        std::vector<double> values;
        const Atom held = game.at(table, index);
        if (Quenvar::isNullOrUndefinedAtom(held)) return values;
        for (int32_t i = 0; i < 5; ++i) values.push_back(game.number(game.at(Quenvar::atomObject(held), i)));
        return values;
    };
    Self::call_private_MouseDown(self, nullptr);
    Self::set_private_aim(self, 1);
    send(touch("touchBegin", 7, 10, 20));
    EXPECT_EQ(Self::get_private_mouseb(self), 1) << "one finger keeps the press";
    const double x1 = record(1).at(1);
    send(touch("touchBegin", 8, 30, 40));
    EXPECT_EQ(Self::get_private_mouseb(self), 0);
    EXPECT_EQ(Self::get_private_aim(self), 0);
    EXPECT_DOUBLE_EQ(Self::get_private_camease(self), 0.3);
    send(touch("touchBegin", 9, 50, 60));
    EXPECT_EQ(Self::get_private_touchCount(self), 3);
    send(touch("touchMove", 8, 35, 45));
    EXPECT_EQ(record(2).at(0), 8);
    EXPECT_EQ(record(2).at(1), record(2).at(3) - 5) << "the move changes the latest point only";
    send(touch("touchEnd", 8, 35, 45));
    EXPECT_EQ(Self::get_private_touchCount(self), 2);
    EXPECT_EQ(record(1).at(0), 7);
    EXPECT_EQ(record(1).at(1), x1);
    EXPECT_EQ(record(2).at(0), 9);
    EXPECT_TRUE(record(3).empty());
    send(touch("touchEnd", 99, 0, 0));
    EXPECT_EQ(Self::get_private_touchCount(self), 1) << "an unknown touch still lowers the count";
}

TEST(GameMain, MouseAndKeyHandlersRecordForTheFrameLoop) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    game.giveLayers();
    Self::set_private_syncTimer(self, 640);
    Self::call_private_MouseDown(self, nullptr);
    EXPECT_EQ(Self::get_private_mouseb(self), 1);
    EXPECT_EQ(Self::get_private_aimstopwatch(self), 640);
    EXPECT_EQ(Self::get_private_xfirsttouch(self), int32_t(Display::call_get_mouseX(self)));
    // A release while the power notice is hidden keeps the aim; shown, it clears it.
    auto* notice = static_cast<Quenvar::DisplayObject*>(Self::get_private_fingernotice(self));
    for (bool shown : {false, true}) {
        Display::call_set_visible(notice, shown);
        Self::set_private_aim(self, 1);
        Self::set_private_fingerscale(self, 0.5);
        Self::set_private_mousehold(self, 9);
        Self::call_private_MouseUp(self, nullptr);
        EXPECT_EQ(Self::get_private_mouseb(self), 0);
        EXPECT_EQ(Self::get_private_mousehold(self), 0);
        EXPECT_EQ(Self::get_private_aim(self), shown ? 0 : 1);
        EXPECT_EQ(Self::get_private_fingerscale(self), shown ? 0 : 0.5);
    }
    // The key table as start-up builds it.
    Quenvar::ArrayObject* keys = game.newArray();
    for (int32_t k = 0; k < 222; ++k) {
        Atom pair[] = {Quenvar::intToAtom(k), Quenvar::kFalseAtom};
        Atom made = game.newArray()->toAtom();
        Quenvar::atomObject(made)->setUintProperty(0, pair[0]);
        Quenvar::atomObject(made)->setUintProperty(1, pair[1]);
        keys->setUintProperty(uint32_t(k), made);
    }
    Self::set_private_keyArray(self, keys);
    auto key = [&](const char* type, uint32_t code) {
        return game.newApi(abcblock::Api::vantor_events_KeyboardEvent::classIndex,
                           {Quenvar::stringToAtom(game.string(type)), Quenvar::kTrueAtom, Quenvar::kFalseAtom,
                            Quenvar::intToAtom(0), Quenvar::intToAtom(int32_t(code))});
    };
    EXPECT_FALSE(Self::call_private_isKeyDown(self, 40));
    Self::call_private_checkKeysDown(self, key("keyDown", 40));
    EXPECT_TRUE(Self::call_private_isKeyDown(self, 40));
    Self::call_private_checkKeysUp(self, key("keyUp", 40));
    EXPECT_FALSE(Self::call_private_isKeyDown(self, 40));
    EXPECT_EQ(game.errorOf([&] { Self::call_private_checkKeysDown(self, key("keyDown", 300)); }), 0);
    EXPECT_EQ(keys->getLength(), 222u);
}

// The engine runs the frame handler once per displayed frame: game time gains 32 ms per
// frame at any frame rate, and the player's clock runs only while a ball is in play.
TEST(GameMain, GameTimeGainsTwoPassesPerDisplayedFrame) {
    for (int fps : {30, 60}) {
        MainMovie game("iPhone6,1", kDesign, fps);
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        game.giveLayersAtRest();
        giveAimClips(game);
        Self::set_private_md(self, -1);
        Self::set_private_hole(self, 0);
        game.listenForFrames();
        for (int ms = 0; ms < 1000; ms += 5) game.advance(5);
        const int32_t frames = Self::get_private_iter(self);
        EXPECT_NEAR(frames, fps, 2) << fps;
        EXPECT_EQ(Self::get_private_syncTimer(self), 32 * frames) << fps;
        EXPECT_EQ(Self::get_private_syncFrame(self), 2 * frames) << fps;
        EXPECT_EQ(Self::get_private_gametime(self), 0) << "no ball in play";
        EXPECT_TRUE(Display::call_get_visible(game.lock));
        giveFlatGround(game);
        Self::set_private_md(self, 1);
        Self::set_private_hole(self, 1);
        Self::set_private_cfloor(self, 1);
        const int32_t before = Self::get_private_iter(self);
        for (int ms = 0; ms < 200; ms += 5) game.advance(5);
        EXPECT_EQ(Self::get_private_gametime(self), 32 * (Self::get_private_iter(self) - before)) << fps;
        EXPECT_FALSE(Display::call_get_visible(game.lock));
        EXPECT_TRUE(game.player.traces.empty()) << game.player.traces.front();
    }
}

}  // namespace

namespace {

namespace DisplayContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;
namespace Dispatcher = abcblock::Api::vantor_events_EventDispatcher::instance;

// The pointer at stage point (x, y), on a view of the design's size.
void pointAt(MainMovie& game, double x, double y) {
    coreplayer::enterPlayer(
        game.player, [&] { game.player.displayList.view->onMouseMove(int32_t(x), int32_t(y), true, false); });
    game.advance(5);
}

// A held finger dragged into the border band of the screen, 45 units wide on a phone and
// 15 on a tablet, is dropped by the next frame; inside it the drag point follows at half
// the finger's way from where it went down, about the ball's board point.
TEST(GameMain, TheFrameLoopDropsAPressThatReachesTheScreensBorder) {
    const struct {
        const char* model;
        double x, y;
        bool dropped;
    } cases[] = {{"iPhone6,1", 400, 300, false}, {"iPhone6,1", 30, 300, true}, {"iPhone6,1", 400, 670, true},
                 {"iPad3,1", 30, 300, false},    {"iPad3,1", 10, 300, true},   {"iPad3,1", 935, 300, true},
                 {"iPad3,1", 920, 690, false}};
    for (const auto& row : cases) {
        MainMovie game(row.model);
        Quenvar::MovieClipObject* self = game.root();
        game.giveLayersAtRest();
        pointAt(game, 400, 300);
        Self::call_private_MouseDown(self, nullptr);
        Self::set_private_xpn(self, 100);
        Self::set_private_ypn(self, 50);
        pointAt(game, row.x, row.y);
        Self::set_private_aim(self, 1);
        const std::string where =
            std::string(row.model) + " " + std::to_string(row.x) + "," + std::to_string(row.y);
        ASSERT_NEAR(Display::call_get_mouseX(self), row.x, 0.05) << where;
        Self::call_private_mainloop(self, nullptr);
        EXPECT_EQ(Self::get_private_mousehold(self), 1) << where;
        EXPECT_NEAR(Self::get_private_xm(self), (row.x - 400) * 0.5 + 100, 0.05) << where;
        EXPECT_NEAR(Self::get_private_ym(self), (row.y - 300) * 0.5 + 50, 0.05) << where;
        EXPECT_EQ(Self::get_private_mouseb(self), row.dropped ? 0 : 1) << where;
        EXPECT_EQ(Self::get_private_aim(self), row.dropped ? 0 : 1) << where;
    }
}

// A released aim clears 200 ms of game time after the press, and the frame loop keeps the
// press state of each pass for the next one's edge test.
TEST(GameMain, AStrikesAimStateEndsTwoHundredMillisecondsAfterThePress) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    game.giveLayersAtRest();
    Self::set_private_aim(self, 2);
    Self::set_private_aimstopwatch(self, 0);
    int frames = 0;
    while (Self::get_private_aim(self) == 2 && frames < 20) {
        Self::call_private_mainloop(self, nullptr);
        ++frames;
    }
    // The pass that sees a clock above 200 is the first of frame 7 (clock 224).
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(Self::get_private_syncTimer(self), 7 * 32);
    EXPECT_EQ(Self::get_private_lmb(self), 0);
}

// The drag notice leaves the overlay once acknowledged, with its listener, and is never
// raised again; taking it down when there is none does nothing.
TEST(GameMain, TheDragNoticeIsAcknowledgedOnce) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    game.giveLayers();
    EXPECT_EQ(game.errorOf([&] { Self::call_RemoveDragNotice(self); }), 0);
    Quenvar::MovieClipObject* notice = game.newClip();
    auto* overlay = static_cast<Quenvar::ContainerObject*>(Self::get_private_UI(self));
    DisplayContainer::call_addChild(overlay, notice);
    Self::set_private_dragnotice(self, notice);
    game.listen(notice, "mouseDown", Self::dispatch::DragNoticeAcknowledge);
    Dispatcher::call_dispatchEvent(notice, static_cast<Quenvar::EventObject*>(game.newApi(
                                               abcblock::Api::vantor_events_MouseEvent::classIndex,
                                               {Quenvar::stringToAtom(game.string("mouseDown"))})));
    EXPECT_EQ(Self::get_private_showndragnotice(self), 10);
    EXPECT_EQ(Self::get_private_dragnotice(self), nullptr);
    EXPECT_EQ(DisplayContainer::call_get_numChildren(overlay), 0);
    EXPECT_FALSE(Dispatcher::call_hasEventListener(notice, game.string("mouseDown")));
}

TEST(GameMain, SmallHelpersShowTheBackgroundAndReachTheBall) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    game.giveLayers();
    auto* background = static_cast<Quenvar::DisplayObject*>(Self::get_private_gamebg(self));
    for (int32_t value : {0, 1, 2, 0, -1}) {
        Self::call_private_ScaleGamebg(self, value);
        EXPECT_EQ(Display::call_get_visible(background), value != 0) << value;
    }
    EXPECT_FALSE(Self::call_OniphoneX(self));
    // The stand-in ball has no power-up labels: 2109.
    EXPECT_EQ(game.errorOf([&] { Self::call_private_Ballpower(self); }), 2109);
    Self::set_private_masked(self, nullptr);
    EXPECT_EQ(game.errorOf([&] { Self::call_private_Ballpower(self); }), 1009);
    Self::set_private_fingernotice(self, nullptr);
    EXPECT_EQ(game.errorOf([&] { Self::call_private_Untouch(self); }), 1009);
}

}  // namespace

namespace {

// The clips aiming draws with, each with the children it reaches by name: the arrows as
// Main's children "arrow01" and "arrow02", the locator, the finger gauge and the ball,
// which lies at the ball's board point; and the sound player start-up makes.
void giveAimClips(MainMovie& game) {
    Quenvar::MovieClipObject* self = game.root();
    for (int a = 1; a <= 2; ++a) {
        Quenvar::MovieClipObject* arrow = game.newClip();
        Display::call_set_name(arrow, game.string(a == 1 ? "arrow01" : "arrow02"));
        Quenvar::MovieClipObject* tip = game.newClip();
        game.setChild(tip, "Apoint", game.newClip());
        game.setChild(tip, "Astick", game.newClip());
        game.setChild(arrow, "Atip", tip);
        DisplayContainer::call_addChild(self, arrow);
        (a == 1 ? Self::set_private_arrow01 : Self::set_private_arrow02)(self, arrow);
    }
    Quenvar::ScriptObject* locator = Self::get_private_locator(self);
    game.setChild(locator, "stroketab", game.newClip());
    game.setChild(locator, "num", game.newClip());
    Quenvar::ScriptObject* gauge = Self::get_private_fingernotice(self);
    for (const char* name : {"gauge1", "gauge2", "gaugeline"}) game.setChild(gauge, name, game.newClip());
    Display::call_set_visible(static_cast<Quenvar::DisplayObject*>(gauge), false);
    auto* masked = static_cast<Quenvar::MovieClipObject*>(Self::get_private_masked(self));
    DisplayContainer::call_addChild(self, masked);
    Quenvar::MovieClipObject* ball = game.newClip();
    DisplayContainer::call_addChild(masked, ball);
    game.setChild(masked, "ball02", ball);
    Display::call_set_x(ball, 400);
    Display::call_set_y(ball, 300);
    Self::set_private_xpn(self, 400);
    Self::set_private_ypn(self, 300);
    // The ground point the frame loop draws the ball at (400, 300), 3 units above it.
    const double bx = 400 - Self::get_private_xworld(self);
    const double by = (303 - Self::get_private_yworld(self)) / Self::get_private_yscale(self);
    Self::set_private_xp(self, bx * Self::get_private_mcos(self) - by * Self::get_private_msin(self));
    Self::set_private_yp(self, bx * Self::get_private_msin(self) + by * Self::get_private_mcos(self));
    Self::set_private_zp(self, 0);
    Self::set_private_md(self, 0);
    Self::set_private_hole(self, 1);
    Self::set_private_holestart(self, false);
    // The hole's intro pose already taken: the frame loop leaves the camera to the test.
    Self::set_private_animstarted(self, true);
    Quenvar::Atom sounds = game.toplevel->getDefinitionByName(game.string("SFX"));
    Quenvar::Atom receiver[] = {sounds};
    Quenvar::atomObject(sounds)->construct(0, receiver);
}

// Pull-back strokes: a press at the ball's board point, a drag of (dx, dy) in Main's
// coordinates held for `heldFrames` frames, and the release. The drag point is half the
// drag laid from the ball, pulled 5 units back toward it and truncated; the strength is
// its ground distance (the depth divided by 0.38), capped at 150, and a strength above
// 150 strikes as 120.
TEST(GameMain, APullBackAimsAndStrikesAwayFromTheAimPoint) {
    const struct {
        const char* name;
        double dx, dy;
        int heldFrames;
        bool strikes;
        double pow;    // as the release shows it
        double speed;  // of the struck ball
        double arotarg;
    } cases[] = {
        {"straight down, capped", 0, 200, 4, true, 150, 12, 180},
        {"short of the cap", 0, 122, 4, true, 56 / 0.38, 5.6 / 0.38, 180},
        {"a small pull", 0, 40, 4, true, 15 / 0.38, 1.5 / 0.38, 180},
        {"to the right", -100, 0, 4, true, 45, 4.5, -90},
        {"too weak", 0, 10, 4, false, 0, 0, 0},
        {"released within 90 ms", 0, 200, 2, false, 0, 0, 0},
        {"beyond 240", 0, 500, 4, false, 150, 0, 180},
    };
    for (const auto& row : cases) {
        MainMovie game;
        Quenvar::MovieClipObject* self = game.root();
        game.giveLayersAtRest();
        giveAimClips(game);
        Self::set_private_showndragnotice(self, 10);
        // No sub-steps: the struck ball keeps the speed it was given.
        Self::set_private_its(self, 0);
        pointAt(game, 300, 100);
        Self::call_private_MouseDown(self, nullptr);
        Self::call_private_mainloop(self, nullptr);
        EXPECT_EQ(Self::get_private_aim(self), 1) << row.name << ": a press on the course arms";
        pointAt(game, 300 + row.dx, 100 + row.dy);
        for (int frame = 1; frame < row.heldFrames; ++frame) Self::call_private_mainloop(self, nullptr);
        Self::call_private_MouseUp(self, nullptr);
        Self::call_private_mainloop(self, nullptr);
        const double speed = std::hypot(Self::get_private_xv(self), Self::get_private_yv(self));
        EXPECT_EQ(Self::get_private_md(self), row.strikes ? 1 : 0) << row.name;
        EXPECT_EQ(Self::get_private_stroke(self), row.strikes ? 1 : 0) << row.name;
        EXPECT_NEAR(Self::get_private_pow(self), row.pow, 1e-9) << row.name;
        EXPECT_NEAR(speed, row.speed, 1e-9) << row.name;
        if (row.pow > 7) EXPECT_EQ(Self::get_private_arotarg(self), row.arotarg) << row.name;
        if (row.strikes) {
            EXPECT_EQ(Self::get_private_aim(self), 2) << row.name;
            EXPECT_EQ(Self::get_private_pxp(self), Self::get_private_xp(self)) << row.name;
        }
        EXPECT_TRUE(game.player.traces.empty()) << row.name << ": " << game.player.traces.front();
    }
}

// A press on the ball itself raises the drag notice on the side of the screen away from
// the ball and drops the press, so its release strikes nothing; twice at most.
TEST(GameMain, APressOnTheBallRaisesTheDragNoticeAtMostTwice) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    game.giveLayersAtRest();
    ASSERT_EQ(game.errorOf([&] { giveAimClips(game); }), 0);
    auto* overlay = static_cast<Quenvar::ContainerObject*>(Self::get_private_UI(self));
    for (int press = 1; press <= 3; ++press) {
        pointAt(game, 400, 300);
        Self::call_private_MouseDown(self, nullptr);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0);
        const bool raised = press <= 2;
        EXPECT_EQ(Self::get_private_showndragnotice(self), raised ? press : 2) << press;
        EXPECT_EQ(Self::get_private_mouseb(self), raised ? 0 : 1) << press;
        ASSERT_EQ(Self::get_private_dragnotice(self) != nullptr, raised) << press;
        if (raised) {
            auto* notice = static_cast<Quenvar::DisplayObject*>(Self::get_private_dragnotice(self));
            EXPECT_EQ(Display::call_get_x(notice), 687) << "the ball is on the left half";
            EXPECT_EQ(Display::call_get_scaleX(notice), 2.5) << "a phone's notice";
            EXPECT_EQ(DisplayContainer::call_get_numChildren(overlay), 1);
        }
        Self::call_private_MouseUp(self, nullptr);
        for (int frame = 0; frame < 10; ++frame) Self::call_private_mainloop(self, nullptr);
        EXPECT_EQ(Self::get_private_stroke(self), 0) << press;
        Self::call_RemoveDragNotice(self);
        Self::set_private_aim(self, 0);
    }
    EXPECT_TRUE(game.player.traces.empty()) << game.player.traces.front();
}

}  // namespace

namespace {

// A ball struck along x on the flat ground of floor 1 loses 0.9 % of its speed per
// sub-step (1 − 0.02 × 0.9 ÷ 2), 3.6 % below a speed of 0.2, bobs on the ground under
// gravity without leaving it, and rests in the first sub-step on the ground more than
// 130 ms after its speed last exceeded 0.05. A ball at 0.04 never exceeds it: it rests
// in the first sub-step of pass 10 (clock 144), sub-step 19, having rolled 19 × 0.02
// less its friction.
TEST(GameMain, ABallStruckOnFlatGroundSlowsAndRests) {
    const struct {
        double speed;
        int frames;      // the displayed frame whose passes rest it
        int32_t passes;  // syncFrame after that frame
        double restX;
    } cases[] = {{0.04, 5, 10, 0.27873958725690556},
                 {1, 59, 118, 46.942373449277184},
                 {3, 90, 180, 158.02584061779254}};
    for (const auto& row : cases) {
        MainMovie game;
        Quenvar::MovieClipObject* self = game.root();
        game.giveLayersAtRest();
        giveAimClips(game);
        giveFlatGround(game);
        Self::set_private_cfloor(self, 1);
        Self::set_private_xp(self, 0);
        Self::set_private_yp(self, 0);
        Self::set_private_zp(self, 0);
        Self::set_private_xv(self, row.speed);
        Self::set_private_fric(self, 0.02);
        Self::set_private_md(self, 1);
        int frames = 0;
        while (Self::get_private_md(self) == 1 && frames < 500) {
            Self::call_private_mainloop(self, nullptr);
            ++frames;
        }
        EXPECT_EQ(frames, row.frames) << row.speed;
        EXPECT_EQ(Self::get_private_syncFrame(self), row.passes) << row.speed;
        EXPECT_DOUBLE_EQ(Self::get_private_xp(self), row.restX) << row.speed;
        EXPECT_EQ(Self::get_private_yp(self), 0) << row.speed;
        EXPECT_EQ(Self::get_private_cfloor(self), 1) << row.speed;
        EXPECT_FALSE(std::isnan(Self::get_private_zp(self))) << row.speed;
        EXPECT_TRUE(game.player.traces.empty()) << row.speed << ": " << game.player.traces.front();
    }
}

}  // namespace

namespace {

namespace Container2 = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

std::string textOf(MainMovie& game, Atom value) {
    return Quenvar::isNullOrUndefinedAtom(value) ? "<none>" : text(game.core->coerceToString(value));
}
Atom propertyOf(MainMovie& game, Atom holder, const char* name) {
    return game.toplevel->getPublicProperty(holder, game.string(name));
}
// The timeline child of `holder` named `name`, by the display list.
Quenvar::DisplayObject* childOf(MainMovie& game, Quenvar::ScriptObject* holder, const char* name) {
    return static_cast<Quenvar::DisplayObject*>(
        Container2::call_getChildByName(static_cast<Quenvar::ContainerObject*>(holder), game.string(name)));
}

// Start-up builds Main's display list bottom to top, the hidden hit maps first and the
// white cover last, with the overlays in their first states.
TEST(GameMain, StartUpBuildsTheDisplayListBottomToTop) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Quenvar::ScriptObject* expected[] = {
        Self::get_private_levs(self),       Self::get_private_ball01(self),
        Self::get_private_gamebg(self),     Self::get_private_fore(self),
        Self::get_private_masked(self),     Self::get_private_riser(self),
        Self::get_private_holeflag(self),   Self::get_private_portalanim(self),
        Self::get_private_scoretab(self),   Self::get_private_fingernotice(self),
        Self::get_private_medalstars(self), Self::get_private_medal(self),
        Self::get_private_arrow02(self),    Self::get_private_arrow01(self),
        Self::get_private_locator(self),    Self::get_private_UI(self),
        Self::get_private_whitefade(self)};
    const char* classes[] = {"Levs",   "Ball01",     "Gamebg",  "Foreground",   "Maskedplay", "Airriser",
                             "FlagUp", "Portalanim", "Infotab", "Fingernotice", "Cexplosion", "medalselect",
                             "Arrow2", "Arrow",      "Locator", "StandardUI",   "Whitefade"};
    ASSERT_EQ(Container2::call_get_numChildren(self), 17);
    for (int32_t index = 0; index < 17; ++index) {
        Quenvar::ScriptObject* shown = Container2::call_getChildAt(self, index);
        EXPECT_EQ(shown, expected[index]) << index;
        ASSERT_NE(shown, nullptr) << index;
        EXPECT_EQ(text(shown->vtable()->traits()->name()), classes[index]) << index;
    }
    // Each symbol came with its timeline children.
    Quenvar::DisplayObject* ring = childOf(game, Self::get_private_locator(self), "ring1");
    ASSERT_NE(ring, nullptr);
    Quenvar::DisplayObject* matrixring = childOf(game, ring, "matrixring");
    ASSERT_NE(matrixring, nullptr);
    EXPECT_TRUE(Display::call_get_cacheAsBitmap(matrixring));
    auto shown = [&](Quenvar::ScriptObject* object) {
        return Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(object));
    };
    auto* levs = static_cast<Quenvar::DisplayObject*>(Self::get_private_levs(self));
    EXPECT_FALSE(Display::call_get_visible(levs));
    EXPECT_EQ(Display::call_get_scaleX(levs), 4);
    for (Quenvar::ScriptObject* hidden : {Self::get_private_ball01(self), Self::get_private_scoretab(self),
                                          Self::get_private_fingernotice(self), Self::get_private_medal(self),
                                          Self::get_private_medalstars(self)})
        EXPECT_FALSE(shown(hidden));
    EXPECT_TRUE(shown(Self::get_private_whitefade(self)));
    EXPECT_EQ(
        text(Display::call_get_name(static_cast<Quenvar::DisplayObject*>(Self::get_private_arrow01(self)))),
        "arrow01");
    EXPECT_EQ(
        text(Display::call_get_name(static_cast<Quenvar::DisplayObject*>(Self::get_private_arrow02(self)))),
        "arrow02");
    EXPECT_NEAR(
        Display::call_get_scaleY(static_cast<Quenvar::DisplayObject*>(Self::get_private_arrow01(self))), 0.38,
        1e-3);
    auto* whitefade = static_cast<Quenvar::DisplayObject*>(Self::get_private_whitefade(self));
    EXPECT_EQ(Display::call_get_x(whitefade), 96);
    EXPECT_EQ(Display::call_get_y(whitefade), 22);
    Quenvar::DisplayObject* ballmask = childOf(game, Self::get_private_masked(self), "ballmask");
    ASSERT_NE(ballmask, nullptr);
    EXPECT_EQ(Display::call_get_x(ballmask), 70);
    EXPECT_EQ(Display::call_get_y(ballmask), -28);
    // The rate readout is hidden; a phone's help button is larger, 45 units in from the
    // screen's left edge and 7 more.
    Quenvar::DisplayObject* readout = childOf(game, Self::get_private_UI(self), "fpsfeed");
    ASSERT_NE(readout, nullptr);
    EXPECT_FALSE(Display::call_get_visible(readout));
    Quenvar::DisplayObject* button = childOf(game, Self::get_private_UI(self), "info_btn");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Display::call_get_x(button), 375 - 471 + 45 + 7);
    EXPECT_EQ(Display::call_get_y(button), 32);
    EXPECT_NEAR(Display::call_get_scaleX(button), 3.3, 1e-3);
}

// Start-up sets the stage up for the game and registers every handler: a press on the
// stage reaches MouseDown, and each displayed frame runs the frame loop.
TEST(GameMain, StartUpSetsTheStageAndRegistersEveryListener) {
    MainMovie game("iPhone6,1", kDesign, 30, true);
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    Quenvar::ScriptObject* stage = game.stage();
    ASSERT_NE(stage, nullptr);
    namespace StageCalls = abcblock::Api::vantor_display_Stage::instance;
    auto* shownStage = static_cast<Quenvar::StageObject*>(stage);
    auto* mixerClass = static_cast<Quenvar::SoundMixerClass*>(
        Quenvar::apiClass(game.toplevel, abcblock::Api::vantor_media_SoundMixer::classIndex));
    auto* touchClass = static_cast<Quenvar::MultitouchClass*>(
        Quenvar::apiClass(game.toplevel, abcblock::Api::vantor_ui_Multitouch::classIndex));
    const struct {
        const char* name;
        Quenvar::String* value;
        const char* expected;
    } settings[] = {
        {"quality", StageCalls::call_get_quality(shownStage), "HIGH"},
        {"align", StageCalls::call_get_align(shownStage), "TL"},
        {"scaleMode", StageCalls::call_get_scaleMode(shownStage), "showAll"},
        {"orientation", StageCalls::call_get_orientation(shownStage), "rotatedRight"},
        {"inputMode", abcblock::Api::vantor_ui_Multitouch::statics::call_get_inputMode(touchClass),
         "touchPoint"}};
    for (const auto& setting : settings) EXPECT_EQ(text(setting.value), setting.expected) << setting.name;
    auto* dispatcher = static_cast<Quenvar::EventDispatcherObject*>(stage);
    for (const char* type :
         {"mouseDown", "mouseUp", "keyDown", "keyUp", "touchBegin", "touchMove", "touchEnd"})
        EXPECT_TRUE(Dispatcher::call_hasEventListener(dispatcher, game.string(type))) << type;
    EXPECT_TRUE(Dispatcher::call_hasEventListener(self, game.string("enterFrame")));
    EXPECT_FALSE(Dispatcher::call_hasEventListener(self, game.string("addedToStage")));
    Atom timer = Self::get_private_timer(self)->toAtom();
    EXPECT_TRUE(game.core->toBoolean(propertyOf(game, timer, "running")));
    EXPECT_EQ(game.number(propertyOf(game, timer, "delay")), 16);
    Atom mixer = Self::get_private_mixtrans(self)->toAtom();
    EXPECT_EQ(game.number(propertyOf(game, mixer, "volume")), 1);
    EXPECT_EQ(game.number(propertyOf(game, mixer, "pan")), 0);

    Dispatcher::call_dispatchEvent(dispatcher, static_cast<Quenvar::EventObject*>(game.newApi(
                                                   abcblock::Api::vantor_events_MouseEvent::classIndex,
                                                   {Quenvar::stringToAtom(game.string("mouseDown"))})));
    EXPECT_EQ(Self::get_private_mouseb(self), 1);
    const int32_t before = Self::get_private_iter(self);
    for (int ms = 0; ms < 200; ms += 5) game.advance(5);
    EXPECT_GT(Self::get_private_iter(self), before + 3);
    EXPECT_EQ(Self::get_private_syncTimer(self), 32 * Self::get_private_syncFrame(self) / 2);
    // The title's pose, taken once in the first pass; nothing else is written.
    EXPECT_EQ(game.player.traces, std::vector<std::string>{"START_ANIM_0_1"});
}

// The tables start-up fills: keys, the ring of test points, the hit map's origin, pars,
// ranks, the per-hole rows and the lifts; the player's zoom on phones only.
TEST(GameMain, StartUpFillsItsTables) {
    for (const char* model : {"iPhone6,1", "iPad3,1"}) {
        MainMovie game(model);
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(Self::get_private_zoommultiplier(self), std::string(model) == "iPhone6,1" ? 1 : 0) << model;
        auto* keys = static_cast<Quenvar::ArrayObject*>(Self::get_private_keyArray(self));
        ASSERT_EQ(keys->getLength(), 222u);
        Quenvar::ScriptObject* key = Quenvar::atomObject(game.at(keys, 65));
        EXPECT_EQ(game.number(game.at(key, 0)), 65);
        EXPECT_EQ(game.at(key, 1), Quenvar::kFalseAtom);
        const struct {
            int32_t index;
            double x, y;
        } ring[] = {{0, 0, 6}, {28, 6, 0}, {56, 0, -6}, {112, 0, 6}};
        for (const auto& point : ring) {
            EXPECT_NEAR(game.number(game.at(Self::get_private_divx(self), point.index)), point.x, 1e-9)
                << point.index;
            EXPECT_NEAR(game.number(game.at(Self::get_private_divy(self), point.index)), point.y, 1e-9)
                << point.index;
        }
        EXPECT_EQ(Self::get_private_xoff(self), -1580);
        EXPECT_EQ(Self::get_private_yoff(self), -1300);
        double pars = 0;
        for (int32_t h = 1; h <= 18; ++h) pars += game.number(game.at(Self::get_private_pars(self), h));
        EXPECT_EQ(pars, 88);
        EXPECT_TRUE(Quenvar::isUndefinedAtom(game.at(Self::get_private_pars(self), 0)));
        EXPECT_EQ(textOf(game, game.at(Self::get_private_rankpar(self), 4)), "PAR ");
        EXPECT_EQ(textOf(game, game.at(Self::get_private_ranktime(self), 1)), "LIGHTNING");
        EXPECT_EQ(textOf(game, game.at(Self::get_private_scores(self), 18)), "");
        EXPECT_EQ(game.number(game.at(Self::get_private_medals(self), 16)), 0);
        Quenvar::ScriptObject* points = Quenvar::atomObject(game.at(Self::get_private_points(self), 3));
        EXPECT_EQ(game.number(game.at(points, 18)), 0);
        // Rows: the start of hole 1 in row 0, hole 3's fractional velocity, row 18's cup.
        auto cell = [&](int32_t row, int32_t index) {
            return game.at(Quenvar::atomObject(game.at(Self::get_private_holes(self), row)), index);
        };
        EXPECT_TRUE(Quenvar::isUndefinedAtom(cell(0, 0)));
        EXPECT_EQ(textOf(game, cell(0, 1)), "");
        const double row0[] = {0, 4, 588, 761, 300, 0, 0, -1, 0, 1};
        for (int32_t index = 3; index <= 12; ++index) EXPECT_EQ(game.number(cell(0, index)), row0[index - 3]);
        EXPECT_EQ(game.number(cell(3, 8)), 2.5);
        EXPECT_EQ(game.number(cell(9, 8)), -4.45);
        EXPECT_TRUE(Quenvar::isIntegerAtom(cell(13, 3)));
        EXPECT_EQ(game.number(cell(13, 3)), -10);
        EXPECT_EQ(textOf(game, cell(18, 1)), "lev07");
        EXPECT_EQ(textOf(game, cell(18, 2)), "hole06");
        Quenvar::ScriptObject* lifts = Self::get_private_zlift(self);
        EXPECT_TRUE(Quenvar::isUndefinedAtom(game.at(lifts, 0)));
        Quenvar::ScriptObject* floor9 = Quenvar::atomObject(game.at(lifts, 9));
        EXPECT_TRUE(Quenvar::isUndefinedAtom(game.at(floor9, 0)));
        EXPECT_EQ(game.number(game.at(Quenvar::atomObject(game.at(floor9, 8)), 0)), 0);
        EXPECT_EQ(Self::get_private_a(self), 10) << "the lift loop's counter";
    }
}

// A start held upright or upside down is turned to the right; any other orientation is
// kept as the game found it.
TEST(GameMain, StartUpTurnsAnUprightStartToTheRight) {
    using Orientation = coreplayer::ViewClient::Orientation;
    const struct {
        Orientation start;
        const char* found;
        const char* set;
    } cases[] = {{Orientation::kDefault, "default", "rotatedRight"},
                 {Orientation::kUpsideDown, "upsideDown", "rotatedRight"},
                 {Orientation::kRotatedLeft, "rotatedLeft", "rotatedLeft"},
                 {Orientation::kRotatedRight, "rotatedRight", "rotatedRight"}};
    for (const auto& row : cases) {
        MainMovie game("iPhone6,1", kDesign, 30, false, row.start);
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr) << row.found;
        EXPECT_EQ(text(Self::get_private_startOrientation(self)), row.found);
        EXPECT_EQ(text(abcblock::Api::vantor_display_Stage::instance::call_get_orientation(
                      static_cast<Quenvar::StageObject*>(game.stage()))),
                  row.set)
            << row.found;
    }
}

}  // namespace

namespace {

namespace HoleClip = abcblock::Api::vantor_display_MovieClip::instance;

// The display child of `holder` named `name`.
Atom holeChild(MainMovie& game, Atom holder, const char* name) {
    auto* container = static_cast<Quenvar::ContainerObject*>(Quenvar::atomObject(holder));
    Quenvar::ScriptObject* child = Container2::call_getChildByName(container, game.string(name));
    return child ? child->toAtom() : Quenvar::kNullObjectAtom;
}
// The clip at a dotted path of children from `holder`; from Main, the path starts at one
// of its layers.
Quenvar::MovieClipObject* holeClipAt(MainMovie& game, Quenvar::ScriptObject* holder, std::string path) {
    if (holder == game.root()) {
        Quenvar::MovieClipObject* self = game.root();
        const size_t dot = std::min(path.find('.'), path.size());
        const std::string layer = path.substr(0, dot);
        holder = layer == "gamebg"   ? Self::get_private_gamebg(self)
                 : layer == "fore"   ? Self::get_private_fore(self)
                 : layer == "masked" ? Self::get_private_masked(self)
                 : layer == "levs"   ? Self::get_private_levs(self)
                                     : Self::get_private_riser(self);
        if (dot == path.size()) return static_cast<Quenvar::MovieClipObject*>(holder);
        path = path.substr(dot + 1);
    }
    Atom at = holder->toAtom();
    size_t from = 0;
    while (from <= path.size()) {
        const size_t dot = std::min(path.find('.', from), path.size());
        at = holeChild(game, at, path.substr(from, dot - from).c_str());
        if (Quenvar::isNullOrUndefinedAtom(at)) return nullptr;
        from = dot + 1;
    }
    return static_cast<Quenvar::MovieClipObject*>(Quenvar::atomObject(at));
}
std::string holeLabel(Quenvar::MovieClipObject* clip) {
    return clip ? text(HoleClip::call_get_currentLabel(clip)) : "<missing>";
}
// The ball's state is a number everywhere.
bool holeBallIsNumbers(Quenvar::MovieClipObject* self) {
    for (double value : {Self::get_private_xp(self), Self::get_private_yp(self), Self::get_private_zp(self),
                         Self::get_private_xv(self), Self::get_private_yv(self), Self::get_private_zv(self),
                         Self::get_private_cfz(self), Self::get_private_cfloor(self)})
        if (std::isnan(value)) return false;
    return true;
}

// Each hole: where it starts (the row of the hole before), the opening's clip and label,
// the play pose, and the cup the flag stands on with its height and the flag's height.
struct HoleRowCase {
    int32_t hole;
    double start[7];  // floor, x, y, z, xv, yv, zv
    const char* opening;
    const char* label;
    double pose[3];
    double cup[3];  // x, y of the cup's clip on its floor, height
    double flag;
    int32_t par;
};
const HoleRowCase kHoleRows[] = {
    {1,
     {4, 588, 761, 300, 0, 0, -1},
     "gamebg.citymove.crater",
     "ball",
     {320, 500, 2.5},
     {588, 470, 290},
     12,
     5},
    {2, {5, 910, 600, 680, 0, 0, -25}, "gamebg.field", "ball", {630, 530, 2.5}, {510, -90, 500}, 50, 4},
    {3, {5, 934, 795, 550, 0, 0, -20}, "gamebg.field", "ball2", {630, 530, 2.4}, {620, -90, 500}, 25, 4},
    {4, {5, 370, 410, 405, 2.5, 0, 3}, "gamebg.snow", "ball01", {610, 450, 2}, {180, -90, 100}, 15, 6},
    {5, {9, 845, 668, 950, 0, 4.17, 4}, "gamebg.snow", "ball02", {630, 430, 2.5}, {730, 130, 800}, 25, 4},
    {6, {9, 928, 668, 805, -5, 0.1, 20}, "gamebg.snow", "ball03", {630, 430, 2.5}, {840, 130, 800}, 36, 4},
    {7, {9, 556, 415, 840, 0, 2.8, 3}, "fore.torpedo", "ready", {471, 353, 2.3}, {950, 130, 800}, 25, 4},
    {8, {7, 528, 686, 690, 0, 0, -2}, "fore.torpedo", "ready2", {471, 353, 2.1}, {180, 20, 600}, 20, 4},
    {9, {7, 762, 740, 880, -2.3, -5.8, 21}, "gamebg.snow", "ball04", {630, 430, 2.3}, {840, 20, 700}, 15, 5},
    {10,
     {7, 762, 740, 880, -4.45, -4.3, 21},
     "gamebg.snow.lilypads",
     "ball",
     {630, 430, 2.4},
     {950, 20, 700},
     30,
     6},
    {11,
     {8, 762, 740, 880, -8.5, -12, 21},
     "gamebg.quirenwater",
     "ball",
     {510, 230, 2.4},
     {620, 130, 800},
     30,
     4},
    {12, {2, 312, 752, 100, 0, 0, 0}, "gamebg.citymove", "ball", {330, 480, 2.2}, {70, -90, 200}, 25, 7},
    {13, {1, 300, 420, 99, 0.7, 1.3, -1}, "gamebg.aztecmove", "ball", {330, 550, 2.3}, {70, -90, -10}, 28, 5},
    {14, {9, 268, 20, 800, 0, 0, 3}, "gamebg.museum", "ball", {600, 140, 2.5}, {70, 130, 700}, 10, 4},
    {15, {7, 284, -105, 820, 0, 0, 1}, "gamebg.balloon", "ball", {680, 240, 2.3}, {70, -90, 285}, 40, 6},
    {16,
     {6, 557, 535, 550, 0, 0, -8},
     "gamebg.citymove.birdanim",
     "ball",
     {470, 370, 1.9},
     {290, 20, 600},
     30,
     6},
    {17, {2, 182, 438, 100, 0, 0, 0}, "gamebg.citymove.city", "ball", {230, 310, 2.1}, {70, -90, 100}, 15, 4},
    {18, {7, 60, 290, 630, 0, 0, -2}, "gamebg.robotarm", "ball", {290, 140, 2.5}, {400, 20, 600}, 55, 6},
};

// A run started at each hole in turn on one game: reset waits the ball at the start the
// row of the hole before gives, the opening's label hands it over and gives the camera
// the hole's play pose, the ball enters play in the next pass, and once it rests the flag
// stands on the hole's cup and starts to rise.
TEST(GameMain, EachHoleIsSetUpStartedAndFlagged) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    const double angle = 38 * M_PI / 180;
    for (const HoleRowCase& row : kHoleRows) {
        const std::string where = "hole " + std::to_string(row.hole);
        game.player.traces.clear();
        ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, row.hole); }), 0) << where;
        Self::set_private_animstarted(self, true);  // the tally's intro pose, taken
        const std::string sorted = "SortLayers_for_" + std::to_string(row.hole);
        EXPECT_EQ(game.player.traces,
                  (std::vector<std::string>{"collectstate", sorted, sorted, "medal7_0", "val_0", "bcol_0"}))
            << where << ": the hit map is placed by the hole's set-up and by its defaults";
        EXPECT_EQ(Self::get_private_md(self), 2) << where;
        EXPECT_TRUE(Self::get_private_holestart(self)) << where;
        EXPECT_EQ(Self::get_private_hole(self), row.hole) << where;
        EXPECT_EQ(Self::get_private_par(self), row.par) << where;
        EXPECT_EQ(Self::get_private_gametime(self), (row.hole - 1) * 30000) << where;
        EXPECT_EQ(Self::get_private_time(self), 25000) << where;
        const double placed[] = {Self::get_private_ocfloor(self), Self::get_private_oxp(self),
                                 Self::get_private_oyp(self),     Self::get_private_ozp(self),
                                 Self::get_private_oxv(self),     Self::get_private_oyv(self),
                                 Self::get_private_ozv(self)};
        for (int i = 0; i < 7; ++i) EXPECT_EQ(placed[i], row.start[i]) << where << " start " << i;
        EXPECT_EQ(Self::get_private_cfz(self), (row.start[0] - 1) * 100) << where;
        EXPECT_EQ(Self::get_private_holecamsc(self), 1) << where << ": the overview until the hole opens";

        Quenvar::MovieClipObject* opening = holeClipAt(game, self, row.opening);
        ASSERT_NE(opening, nullptr) << where;
        ASSERT_EQ(game.errorOf([&] {
            HoleClip::call_gotoAndStop(opening, Quenvar::stringToAtom(game.string(row.label)), nullptr);
        }),
                  0)
            << where;
        game.player.traces.clear();
        ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << where;
        std::ostringstream pose;
        pose << "START_PUTT_" << row.hole << "_" << row.pose[2];
        EXPECT_EQ(game.player.traces,
                  (std::vector<std::string>{"start_" + std::to_string(row.hole), "collectstate", pose.str()}))
            << where;
        EXPECT_FALSE(Self::get_private_holestart(self)) << where;
        EXPECT_EQ(Self::get_private_holecamx(self), row.pose[0]) << where;
        EXPECT_EQ(Self::get_private_holecamy(self), row.pose[1]) << where;
        EXPECT_EQ(Self::get_private_holecamsc(self), row.pose[2]) << where;
        EXPECT_DOUBLE_EQ(Self::get_private_scaleoffset_targ(self), row.pose[2]) << where << ": a phone zooms";
        // Put into play in the second pass, at its start and with its speed.
        EXPECT_EQ(Self::get_private_md(self), 1) << where;
        EXPECT_EQ(Self::get_private_lxp(self), row.start[1]) << where;
        EXPECT_EQ(Self::get_private_lyp(self), row.start[2]) << where;
        EXPECT_EQ(Self::get_private_lzp(self), row.start[3]) << where;
        EXPECT_TRUE(holeBallIsNumbers(self)) << where;
        auto* ball = static_cast<Quenvar::DisplayObject*>(holeClipAt(game, self, "masked.ball02"));
        EXPECT_TRUE(Display::call_get_visible(ball)) << where;

        // At rest: the flag on the cup, its texts on the hole and its par.
        Self::set_private_md(self, 0);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << where;
        const double x = row.cup[0], y = row.cup[1];
        const double flagY = (x * std::sin(angle) + y * std::cos(angle)) * 0.38 - row.cup[2] * 0.3 + 279 +
                             (row.hole == 11 ? 30 : 0);
        EXPECT_NEAR(Self::get_private_holeflagx(self), x * std::cos(angle) - y * std::sin(angle) + 405, 1e-9)
            << where;
        EXPECT_NEAR(Self::get_private_holeflagy(self), flagY, 1e-9) << where;
        auto* flag = static_cast<Quenvar::DisplayObject*>(Self::get_private_holeflag(self));
        EXPECT_TRUE(Display::call_get_visible(flag)) << where;
        EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, flag, "flag.text01")), row.hole + 1)
            << where;
        EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, flag, "flag.text03")), row.par + 1)
            << where;
        EXPECT_NEAR(Self::get_private_flagheight(self), row.flag * 0.15, 1e-9) << where << ": one eased pass";
        EXPECT_NEAR(Display::call_get_y(holeClipAt(game, flag, "flag")), -21 - 1.68 * row.flag * 0.15, 0.05)
            << where;
        EXPECT_NEAR(Display::call_get_y(holeClipAt(game, flag, "back")),
                    Display::call_get_y(holeClipAt(game, flag, "flag")), 1e-9)
            << where;
        EXPECT_TRUE(game.player.traces.size() == 3) << where << ": " << game.player.traces.back();
    }
    // Every set-up replaced the background and foreground layers in their places.
    EXPECT_EQ(Container2::call_get_numChildren(self), 17);
    EXPECT_EQ(Container2::call_getChildAt(self, 2), Self::get_private_gamebg(self));
    EXPECT_EQ(Container2::call_getChildAt(self, 3), Self::get_private_fore(self));
}

}  // namespace

namespace {

bool holeShown(Quenvar::MovieClipObject* clip) {
    return Display::call_get_visible(clip);
}

// The engine's frames on virtual time: a run at hole 2, whose opening has not played,
// keeps its ball hidden and waiting until game time passes 25 s; with a panel open it
// waits on though the clock runs, and enters play in the first pass after the panel
// closes, at its start and with its speed. Past the last hole a waiting ball stays.
TEST(GameMain, AWaitingBallEntersPlayOnceGameTimePassesItsTimeWithNoPanelOpen) {
    MainMovie game("iPhone6,1", kDesign, 30, true);
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 2); }), 0);
    Self::set_private_animstarted(self, true);  // the tally's intro pose, taken
    game.player.traces.clear();
    Quenvar::MovieClipObject* ball = holeClipAt(game, self, "masked.ball02");
    int frames = 0;
    while (Self::get_private_syncTimer(self) < 24000 && frames < 2000) {
        game.advance(34);
        ++frames;
        ASSERT_EQ(Self::get_private_md(self), 2) << Self::get_private_syncTimer(self);
        ASSERT_FALSE(holeShown(ball)) << Self::get_private_syncTimer(self);
    }
    Self::set_private_popup(self, 2);
    while (Self::get_private_syncTimer(self) < 26000 && frames < 2000) {
        game.advance(34);
        ++frames;
    }
    EXPECT_EQ(Self::get_private_md(self), 2) << "a panel is open";
    EXPECT_FALSE(holeShown(ball));
    Self::set_private_popup(self, 0);
    const int32_t before = Self::get_private_syncFrame(self);
    game.advance(34);
    ASSERT_EQ(Self::get_private_syncFrame(self), before + 2) << "one displayed frame";
    EXPECT_EQ(Self::get_private_md(self), 1);
    EXPECT_TRUE(holeShown(ball));
    // Placed in the first pass, moved by the second pass's sub-steps.
    EXPECT_EQ(Self::get_private_lxp(self), 910);
    EXPECT_EQ(Self::get_private_lyp(self), 600);
    EXPECT_TRUE(holeBallIsNumbers(self));
    EXPECT_TRUE(game.player.traces.empty()) << game.player.traces.front();

    Self::set_private_hole(self, 19);
    Self::set_private_md(self, 2);
    Self::set_private_time(self, 0);
    for (int frame = 0; frame < 5; ++frame) game.advance(34);
    EXPECT_EQ(Self::get_private_md(self), 2) << "the closing scene places no ball";
}

// A run started at hole 1 waits while the crater's opening plays; the frame its label
// shows hands the ball over, which enters play in the same frame, the camera glides
// toward the hole's pose (zoomed on a phone, at 1 on a tablet), and the ball comes to
// rest on its floor with the flag on the cup.
TEST(GameMain, AHoleStartsWhenItsOpeningReachesItsLabel) {
    const struct {
        const char* model;
        double zoom;
    } devices[] = {{"iPhone6,1", 2.5}, {"iPad3,1", 1}};
    for (const auto& device : devices) {
        MainMovie game(device.model, kDesign, 30, true);
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
        Self::set_private_animstarted(self, true);  // the tally's intro pose, taken
        Quenvar::MovieClipObject* crater = holeClipAt(game, self, "gamebg.citymove.crater");
        HoleClip::call_gotoAndPlay(crater, Quenvar::intToAtom(140), nullptr);
        game.player.traces.clear();
        int frames = 0;
        while (Self::get_private_holestart(self) && frames < 60) {
            EXPECT_NE(holeLabel(crater), "ball") << device.model;
            game.advance(34);
            ++frames;
            if (Self::get_private_holestart(self)) {
                EXPECT_EQ(Self::get_private_md(self), 2) << device.model;
                EXPECT_EQ(Self::get_private_holecamsc(self), 1) << device.model;
            }
        }
        EXPECT_EQ(holeLabel(crater), "ball") << device.model;
        EXPECT_GE(frames, 9) << device.model << ": the opening played to its label";
        EXPECT_EQ(Self::get_private_md(self), 1) << device.model;
        EXPECT_EQ(game.player.traces,
                  (std::vector<std::string>{"start_1", "collectstate", "START_PUTT_1_2.5"}))
            << device.model;
        EXPECT_DOUBLE_EQ(Self::get_private_scaleoffset_targ(self), device.zoom) << device.model;
        const double xfocus = Self::get_private_xfocus(self);
        for (int frame = 0; frame < 200 && Self::get_private_md(self) != 0; ++frame) game.advance(34);
        EXPECT_EQ(Self::get_private_md(self), 0) << device.model << ": at rest";
        EXPECT_NEAR(Self::get_private_zp(self), 300, 0.5) << device.model << ": on the ground of floor 4";
        EXPECT_TRUE(holeBallIsNumbers(self)) << device.model;
        EXPECT_LT(Self::get_private_xfocus(self), xfocus) << device.model << ": toward the pose's 320";
        game.advance(34);
        EXPECT_TRUE(
            Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_holeflag(self))))
            << device.model;
        EXPECT_TRUE(game.player.traces.size() == 3) << device.model << ": " << game.player.traces.back();
    }
}

// The scenery of a run started later shows what the earlier holes' events left: the
// catch-up lines of the holes passed, in order, over the pieces' first states.
TEST(GameMain, ARunStartedLaterShowsTheSceneryTheEarlierHolesLeft) {
    const struct {
        int32_t level;
        const char* path;
        const char* label;  // or null: the frame below
        int32_t frame;
    } cases[] = {
        {1, "gamebg.citymove.crater", nullptr, 1},
        {1, "gamebg.block01move", "bottom", 1},
        {1, "gamebg.balloon", "inflate", 2},
        {1, "gamebg.snow.lilypads", nullptr, 2},
        {1, "gamebg.citymove.birdanim", nullptr, 2},
        {1, "levs.lev07.floor.lightplatform", nullptr, 2},
        {1, "levs.lev02.ramps.airduct01", nullptr, 2},
        {1, "levs.lev05.ramps.portals", nullptr, 2},
        {1, "levs.lev05.ramps.stone03", nullptr, 1},
        {1, "gamebg.rocketstuff.lightpath", nullptr, 2},
        {2, "gamebg.citymove.crater", "settled", 197},
        {13, "gamebg.citymove.crater", "settled", 197},
        {13, "gamebg.field", "clean", 516},
        {13, "gamebg.snow", "end", 601},
        {13, "fore.torpedo", "start", 127},
        {13, "gamebg.citymove", "settled", 58},
        {13, "gamebg.aztecmove", nullptr, 1},
        {13, "gamebg.citymove.city.tonguemove", nullptr, 1},
        {18, "gamebg.citymove.city", "end", 160},
        {18, "gamebg.cityducts", "fade", 16},
        {18, "gamebg.balloon", "done", 219},
        {18, "gamebg.sandhole", "end", 29},
        {18, "gamebg.citymove.birdanim", "end", 124},
    };
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    int32_t level = 0;
    for (const auto& row : cases) {
        if (row.level != level) {
            level = row.level;
            ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, level); }), 0) << level;
        }
        const std::string where = std::to_string(row.level) + " " + row.path;
        Quenvar::MovieClipObject* clip = holeClipAt(game, self, row.path);
        ASSERT_NE(clip, nullptr) << where;
        if (row.label) EXPECT_EQ(holeLabel(clip), row.label) << where;
        EXPECT_EQ(HoleClip::call_get_currentFrame(clip), row.frame) << where;
    }
    EXPECT_EQ(Self::get_private_gametime(self), 17 * 30000);
    EXPECT_TRUE(
        Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_riser(self))));
    for (const char* hidden : {"gamebg.hedge", "gamebg.edge", "gamebg.stoneglow4", "gamebg.balloon.balloon"})
        EXPECT_FALSE(holeShown(holeClipAt(game, self, hidden))) << hidden;
    EXPECT_EQ(game.number(game.at(Quenvar::atomObject(game.at(
                                      Quenvar::atomObject(game.at(Self::get_private_zlift(self), 6)), 1)),
                                  0)),
              0)
        << "the bird has taken the lift of floor 6 away";
}

}  // namespace

namespace {

// myData.colArray[floor][index], a collectable's record.
Quenvar::ScriptObject* holeRecord(MainMovie& game, int32_t floor, int32_t index) {
    Quenvar::ScriptObject* shared =
        Quenvar::atomObject(game.toplevel->getDefinitionByName(game.string("myData")));
    Quenvar::ScriptObject* table = abcblock::myData::myData::statics::get_colArray(shared);
    return Quenvar::atomObject(game.at(Quenvar::atomObject(game.at(table, floor)), index));
}

// The collectables' clips are made afresh for every run, named by floor and record, drawn
// at their placeholders' board points and hidden; once the course has been completed the
// hole's available ones show at its start, and the next run's set-up dissolves the shown
// ones that were not taken.
TEST(GameMain, EachRunMakesTheCollectablesAndAHolesStartShowsItsOwn) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    // The placeholders record themselves on their first frame on the stage; the opening
    // sequence makes their clips before the first run.
    game.advance(34);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_makecols(self); }), 0);
    Self::set_private_completes(self, 1);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    EXPECT_TRUE(Self::get_private_completeonce(self));
    auto* container = static_cast<Quenvar::ContainerObject*>(holeClipAt(game, self, "gamebg.colcont"));
    ASSERT_NE(container, nullptr);
    const double angle = 38 * M_PI / 180;
    struct Shown {
        Quenvar::MovieClipObject* clip;
        Quenvar::ScriptObject* record;
        int32_t hole;
    };
    std::vector<Shown> floorOne;
    const int32_t count = int32_t(game.number(game.at(holeRecord(game, 1, 0), 0)));
    ASSERT_EQ(count, 4);
    for (int32_t b = 1; b <= count; ++b) {
        Quenvar::ScriptObject* record = holeRecord(game, 1, b);
        auto* clip = static_cast<Quenvar::MovieClipObject*>(
            Container2::call_getChildByName(container, game.string(std::to_string(100 + b).c_str())));
        ASSERT_NE(clip, nullptr) << b;
        const double x = game.number(game.at(record, 2)), y = game.number(game.at(record, 3));
        const double code = game.number(game.at(record, 5));
        const int32_t lift = code <= 100 ? int32_t(0.3 * code) : int32_t(-0.3 * (code - 100));
        EXPECT_NEAR(Display::call_get_x(clip), 405 + (x * std::cos(angle) - y * std::sin(angle)) - 70, 0.05)
            << b;
        EXPECT_NEAR(Display::call_get_y(clip),
                    28 + (279 + (0.38 * (x * std::sin(angle) + y * std::cos(angle)) - lift)), 0.05)
            << b;
        EXPECT_EQ(holeLabel(clip), "end") << b;
        EXPECT_EQ(game.number(game.at(record, 1)), 0) << b;
        floorOne.push_back({clip, record, int32_t(game.number(game.at(record, 4)))});
    }
    HoleClip::call_gotoAndStop(holeClipAt(game, self, "gamebg.citymove.crater"),
                               Quenvar::stringToAtom(game.string("ball")), nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0);
    int shownOnHole = 0;
    for (const Shown& piece : floorOne) {
        EXPECT_EQ(holeLabel(piece.clip) == "end", piece.hole != 1) << piece.hole;
        shownOnHole += piece.hole == 1;
    }
    EXPECT_EQ(shownOnHole, 2);
    // Leaving the hole dissolves the shown ones, which count as taken; the next run's
    // set-up clears every flag again.
    game.player.traces.clear();
    ASSERT_EQ(game.errorOf([&] { Self::call_private_CollectState(self, false); }), 0);
    EXPECT_EQ(game.player.traces, std::vector<std::string>{"collectstate"});
    for (const Shown& piece : floorOne) {
        EXPECT_EQ(holeLabel(piece.clip), piece.hole == 1 ? "disolve" : "end") << piece.hole;
        EXPECT_EQ(game.number(game.at(piece.record, 1)), piece.hole == 1 ? 1 : 0) << piece.hole;
    }
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 2); }), 0);
    for (const Shown& piece : floorOne) EXPECT_EQ(game.number(game.at(piece.record, 1)), 0);
}

// The ball's colour is the one given, or the best the medals earned: every picture of the
// ball shows it.
TEST(GameMain, TheBallTakesTheColourItsMedalsEarned) {
    const struct {
        std::vector<int32_t> medals;
        int32_t given, colour;
    } cases[] = {{{7, 12}, 0, 5}, {{7, 8}, 0, 3}, {{9}, 0, 4}, {{7}, 0, 2}, {{}, 0, 0}, {{12}, 3, 3}};
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    const char* pictures[] = {"masked.ball02.ballcolour", "masked.ballmo1.ballcolour",
                              "masked.balldrop.ball.ballcolour",
                              "gamebg.balloon.balloon.ball.ball.ballcolour"};
    for (const auto& row : cases) {
        Quenvar::ScriptObject* medals = Self::get_private_medals(self);
        for (int32_t k = 0; k <= 16; ++k) medals->setUintProperty(uint32_t(k), Quenvar::intToAtom(0));
        for (int32_t k : row.medals) medals->setUintProperty(uint32_t(k), Quenvar::intToAtom(1));
        game.player.traces.clear();
        ASSERT_EQ(game.errorOf([&] { Self::call_private_ballcolour(self, row.given); }), 0);
        const std::string where = "colour " + std::to_string(row.colour);
        const std::string medal7 = std::count(row.medals.begin(), row.medals.end(), 7) ? "1" : "0";
        EXPECT_EQ(game.player.traces,
                  (std::vector<std::string>{"medal7_" + medal7, "val_" + std::to_string(row.given),
                                            "bcol_" + std::to_string(row.colour)}))
            << where;
        // Frame 0 is asked for as the first frame.
        for (const char* path : pictures)
            EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, self, path)), std::max(row.colour, 1))
                << where << " " << path;
    }
}

// Three holes toggle a piece of scenery on a period of game time, from the false phase
// the run's set-up leaves: first out of it, then back, one toggle a pass at most.
TEST(GameMain, ThreeHolesToggleTheirSceneryOnAPeriod) {
    const struct {
        int32_t hole;
        int32_t period;
        const char* path;
        int32_t frameAfterFirst, frameAfterSecond;  // 0: not looked at
        const char* other;
        int32_t otherAfterFirst, otherAfterSecond;
    } cases[] = {{18, 1500, "levs.lev07.floor.lightplatform", 1, 2, "gamebg.rocketstuff.lightpath", 1, 2},
                 {14, 1500, "gamebg.block01move", 2, 5, "", 0, 0},
                 {17, 1000, "levs.lev02.ramps.airduct01", 1, 2, "gamebg.cityducts.airducts", 2, 1}};
    for (const auto& row : cases) {
        MainMovie game;
        Quenvar::MovieClipObject* self = game.root();
        ASSERT_NE(self, nullptr);
        const std::string where = "hole " + std::to_string(row.hole);
        ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, row.hole); }), 0) << where;
        EXPECT_FALSE(Self::get_private_blockstate(self));
        Self::set_private_md(self, 0);
        Quenvar::MovieClipObject* piece = holeClipAt(game, self, row.path);
        ASSERT_NE(piece, nullptr) << where;
        for (int toggle = 1; toggle <= 2; ++toggle) {
            const bool before = Self::get_private_blockstate(self);
            int frames = 0;
            while (Self::get_private_blockstate(self) == before && frames < 200) {
                ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << where;
                ++frames;
            }
            // The first pass whose clock is beyond the last toggle plus the period.
            const int32_t at = (toggle * (row.period / 16 + 1)) * 16;
            EXPECT_EQ(Self::get_private_blockstopwatch(self), at) << where << " toggle " << toggle;
            EXPECT_EQ(HoleClip::call_get_currentFrame(piece),
                      toggle == 1 ? row.frameAfterFirst : row.frameAfterSecond)
                << where << " toggle " << toggle;
            if (*row.other)
                EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, self, row.other)),
                          toggle == 1 ? row.otherAfterFirst : row.otherAfterSecond)
                    << where << " toggle " << toggle;
        }
        EXPECT_TRUE(holeBallIsNumbers(self)) << where;
    }
}

}  // namespace

namespace {

// The key event of `type` for key `code`.
Quenvar::ScriptObject* holeKey(MainMovie& game, const char* type, uint32_t code) {
    return game.newApi(abcblock::Api::vantor_events_KeyboardEvent::classIndex,
                       {Quenvar::stringToAtom(game.string(type)), Quenvar::kTrueAtom, Quenvar::kFalseAtom,
                        Quenvar::intToAtom(0), Quenvar::intToAtom(int32_t(code))});
}

// With debugging on, each key acts once per press: the down arrow drops the ball onto the
// cup, the space bar restarts the hole, shift slows the game's timer while held.
TEST(GameMain, DebuggingKeysActOncePerPress) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    Self::set_private_animstarted(self, true);  // the tally's intro pose, taken
    Self::set_private_debugmode(self, true);
    Self::set_private_md(self, 0);
    game.player.traces.clear();
    auto frameOk = [&] { return game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }) == 0; };

    Self::call_private_checkKeysDown(self, holeKey(game, "keyDown", 32));
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(Self::get_private_lxp(self), 588) << "the hole's start";
    EXPECT_EQ(Self::get_private_lyp(self), 761);
    EXPECT_EQ(Self::get_private_md(self), 1);
    Self::call_private_checkKeysUp(self, holeKey(game, "keyUp", 32));

    const Atom timer = Self::get_private_timer(self)->toAtom();
    Self::call_private_checkKeysDown(self, holeKey(game, "keyDown", 16));
    game.player.traces.clear();
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(game.number(propertyOf(game, timer, "delay")), 140);
    EXPECT_EQ(game.player.traces, (std::vector<std::string>{"slow", "slow"})) << "every pass";
    Self::call_private_checkKeysUp(self, holeKey(game, "keyUp", 16));
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(game.number(propertyOf(game, timer, "delay")), 16);

    // The ball is put on the cup of hole 1, on floor 4, and the hole check sinks it in the
    // same frame: the run moves on to hole 2.
    Self::set_private_md(self, 0);
    game.player.traces.clear();
    Self::call_private_checkKeysDown(self, holeKey(game, "keyDown", 40));
    ASSERT_TRUE(frameOk());
    ASSERT_FALSE(game.player.traces.empty());
    EXPECT_EQ(game.player.traces.front(), "4");
    EXPECT_EQ(Self::get_private_hole(self), 2);
    EXPECT_EQ(Self::get_private_ldownkey(self), 1);
    const size_t lines = game.player.traces.size();
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(std::count(game.player.traces.begin() + lines, game.player.traces.end(), "4"), 0)
        << "a held key does not act again";
    Self::call_private_checkKeysUp(self, holeKey(game, "keyUp", 40));
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(Self::get_private_ldownkey(self), 0);

    // Without debugging the keys do nothing.
    Self::set_private_debugmode(self, false);
    Self::set_private_md(self, 0);
    Self::call_private_checkKeysDown(self, holeKey(game, "keyDown", 40));
    ASSERT_TRUE(frameOk());
    EXPECT_EQ(Self::get_private_md(self), 0);
}

// Once a tally's display time is over and no medal waits, the score tab and the medal fade
// by 0.05 a pass, the hole's remaining collectables dissolving at the first; at nothing
// they are hidden. A struck ball takes the flag down at once.
TEST(GameMain, TheScoreTabFadesAfterTheTallyAndTheFlagFollowsTheBall) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_reset(self, 1); }), 0);
    Self::set_private_md(self, 0);
    auto* tab = static_cast<Quenvar::DisplayObject*>(Self::get_private_scoretab(self));
    auto* medal = static_cast<Quenvar::DisplayObject*>(Self::get_private_medal(self));
    Display::call_set_visible(tab, true);
    Display::call_set_alpha(tab, 1);
    Display::call_set_visible(medal, true);
    Self::set_private_adtime(self, 100);
    Self::set_private_medalstopwatch(self, 0);
    Self::set_private_syncTimer(self, 96);
    Self::set_private_syncFrame(self, 6);
    Self::set_private_animstarted(self, true);  // the hole's intro pose is taken
    game.player.traces.clear();
    // The passes at 96 and 112: the display time runs to 100.
    ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0);
    EXPECT_EQ(game.player.traces, std::vector<std::string>{"collectstate"});
    EXPECT_NEAR(Display::call_get_alpha(tab), 0.95, 0.01) << "one pass past it";
    EXPECT_EQ(Self::get_private_adtime(self), 0);
    EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, tab, "cols")), 2);
    EXPECT_TRUE(
        Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_holeflag(self))));
    for (int frame = 0; frame < 12; ++frame)
        ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0);
    EXPECT_FALSE(Display::call_get_visible(tab));
    EXPECT_FALSE(Display::call_get_visible(medal));
    EXPECT_EQ(Display::call_get_scaleX(medal), 0);
    EXPECT_EQ(HoleClip::call_get_currentFrame(holeClipAt(game, tab, "glimmerpoints")), 100);
    EXPECT_EQ(game.player.traces.size(), 1u) << "the collectables dissolve once";
    // Without power-ups the glow is clear.
    EXPECT_EQ(Display::call_get_alpha(holeClipAt(game, self, "masked.flare")), 0);
    EXPECT_GT(Self::get_private_flagheight(self), 0);
    Self::set_private_md(self, 1);
    ASSERT_EQ(game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0);
    EXPECT_FALSE(
        Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_holeflag(self))));
    EXPECT_EQ(Self::get_private_flagheight(self), 0);
}

}  // namespace

namespace {

namespace ScoreSounds = abcblock::SFX::SFX::statics;
namespace ScoreTransform = abcblock::Api::vantor_media_SoundTransform::instance;
namespace ScoreContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;
namespace ScoreClip = abcblock::Api::vantor_display_MovieClip::instance;

// The game on its movie with the score banks, the score table and the tally's clips
// within reach: the banks are written as the hole check and the saved scores leave them,
// a score table is made as the table opens it, and the tally's section runs one pass at
// a time on a clock the test moves.
struct ScoringGame {
    ScoringGame() {
        self = game.root();
        Self::set_private_holestart(self, false);
        sounds =
            Quenvar::atomObject(game.toplevel->getDefinitionByName(game.string("SFX")))->asClassClosure();
    }
    Quenvar::ScriptObject* row(Quenvar::ScriptObject* banks, int32_t bank) {
        return Quenvar::atomObject(game.at(banks, bank));
    }
    void setEntry(Quenvar::ScriptObject* array, int32_t index, double value) {
        array->setUintProperty(uint32_t(index), game.core->doubleToAtom(value));
    }
    // Bank `bank` with its totals, its time and its strokes against par.
    void setBank(int32_t bank, double parPoints, double glimmerPoints, double time, double overPar) {
        setEntry(row(Self::get_private_points(self), bank), 0, parPoints);
        setEntry(row(Self::get_private_glimmer(self), bank), 0, glimmerPoints);
        setEntry(Self::get_private_times(self), bank, time);
        setEntry(Self::get_private_parresult(self), bank, overPar);
    }
    double bankTotal(Quenvar::ScriptObject* banks, int32_t bank) {
        return game.number(game.at(row(banks, bank), 0));
    }
    Quenvar::ScriptObject* openScoreTable() {
        Atom made = game.toplevel->getDefinitionByName(game.string("Totaltag"));
        Atom receiver[] = {made};
        Quenvar::ScriptObject* table = Quenvar::atomObject(Quenvar::atomObject(made)->construct(0, receiver));
        Self::set_private_totaltag(self, table);
        return table;
    }
    Quenvar::ScriptObject* child(Quenvar::ScriptObject* holder, const char* name) {
        return ScoreContainer::call_getChildByName(static_cast<Quenvar::ContainerObject*>(holder),
                                                   game.string(name));
    }
    std::string fieldText(Quenvar::ScriptObject* table, const char* name) {
        return text(abcblock::Api::vantor_text_TextField::instance::call_get_text(
            static_cast<Quenvar::TextFieldObject*>(child(table, name))));
    }
    int32_t frameOf(Quenvar::ScriptObject* clip) {
        return ScoreClip::call_get_currentFrame(static_cast<Quenvar::MovieClipObject*>(clip));
    }
    // The name, volume and pan of the latest sound the game's sound player made.
    struct Sound {
        std::string name;
        double volume, pan;
        bool operator==(const Sound&) const = default;
    };
    Sound latestSound() {
        Quenvar::ScriptObject* made = ScoreSounds::get_private_mysoundobj(sounds);
        auto* given = static_cast<Quenvar::SoundTransformObject*>(ScoreSounds::get_strans(sounds));
        if (!made || !given) return {"", 0, 0};
        return {text(made->vtable()->traits()->name()), ScoreTransform::call_get_volume(given),
                std::round(ScoreTransform::call_get_pan(given) * 10) / 10};
    }
    // One pass of the tally at the game clock's value, then the clock's 16 ms.
    void tallyPass() {
        Quenvar::MethodEnv* env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_TotalCalc);
        Quenvar::MethodFrameScope scope(game.core, env);
        abcblock::Main::code::tallyHole(scope.frame(), self, env);
        Self::set_private_syncFrame(self, Self::get_private_syncFrame(self) + 1);
        Self::set_private_syncTimer(self, 16 * Self::get_private_syncFrame(self));
    }
    // The hole check's scoring of the hole being played.
    void scoreHole() {
        Quenvar::MethodEnv* env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_TotalCalc);
        Quenvar::MethodFrameScope scope(game.core, env);
        abcblock::Main::code::scoreSunkHole(scope.frame(), self, env);
    }
    // The state the hole check leaves when hole `hole` is sunk at the clock's `now` in
    // `strokes` with `powerup` collectables: the hole scored, its tally armed, the next
    // hole's number and the ball parked.
    void sinkHole(int32_t hole, int32_t strokes, int32_t powerup, int32_t now) {
        Self::set_private_syncFrame(self, now / 16);
        Self::set_private_syncTimer(self, now);
        Self::set_private_hole(self, hole);
        Self::set_private_par(self, int32_t(game.number(game.at(Self::get_private_pars(self), hole))));
        Self::set_private_stroke(self, strokes);
        Self::set_private_powerup(self, powerup);
        scoreHole();
        Self::set_private_tabstopwatch(self, now);
        Self::set_private_pointclimb(self, 0);
        Self::set_private_pointstopwatch(self, 0);
        Self::set_private_medalstopwatch(self, 0);
        Self::set_private_adtime(self, now + 100000.0);
        Self::set_private_hole(self, hole + 1);
        Self::set_private_md(self, 2);
    }
    // The flag point of the hole just played, inside its floor of the hit maps.
    Quenvar::DisplayObject* flagPoint(const char* floor, const char* cup, double x, double y) {
        auto* level = static_cast<Quenvar::ContainerObject*>(child(Self::get_private_levs(self), floor));
        Quenvar::DisplayObject* found = ScoreContainer::call_getChildByName(level, game.string(cup));
        if (!found) {
            found = game.newClip();
            Display::call_set_name(found, game.string(cup));
            ScoreContainer::call_addChild(level, found);
        }
        Display::call_set_x(found, x);
        Display::call_set_y(found, y);
        return found;
    }

    MainMovie game;
    Quenvar::MovieClipObject* self = nullptr;
    Quenvar::ClassClosure* sounds = nullptr;
};

TEST(GameMain, ABanksTotalIsItsPointsLessOneAWholeSecond) {
    ScoringGame scoring;
    const struct {
        double parPoints, glimmerPoints, time;
        int32_t total;
    } cases[] = {{30000, 20000, 95500, 49905}, {0, 0, 0, 0},     {1000, 0, 999, 1000},
                 {1000, 0, 1000, 999},         {0, 0, 5000, -5}, {108000, 72000, 180000.9, 179820}};
    for (const auto& row : cases) {
        scoring.setBank(3, row.parPoints, row.glimmerPoints, row.time, 0);
        EXPECT_EQ(Self::call_private_TotalCalc(scoring.self, 3), row.total)
            << row.parPoints << " " << row.time;
    }
    // The current game's sums: the game time and the holes 1 to 18, index 0 not counted.
    Quenvar::MovieClipObject* self = scoring.self;
    Quenvar::ScriptObject* points = scoring.row(Self::get_private_points(self), 0);
    Quenvar::ScriptObject* glimmer = scoring.row(Self::get_private_glimmer(self), 0);
    scoring.setEntry(points, 0, 777);
    for (int32_t h = 1; h <= 18; ++h) {
        scoring.setEntry(points, h, 1000 * (h % 6 + 1));
        scoring.setEntry(glimmer, h, h == 4 ? 4000 : 0);
    }
    Self::set_private_gametime(self, 123456);
    Self::call_private_TotalParWonTime(self);
    EXPECT_EQ(scoring.bankTotal(Self::get_private_points(self), 0), 63000);
    EXPECT_EQ(scoring.bankTotal(Self::get_private_glimmer(self), 0), 4000);
    EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_times(self), 0)), 123456);
    EXPECT_EQ(Self::get_private_a(self), 19);
}

// The title's three words from the best game: glimmer thresholds at 7200 beyond each
// 14400, time at 150 s plus 15 s doubling, par at 27000 beyond each 18000; each strict.
TEST(GameMain, TheBestGameIsRankedByGlimmerTimeAndPar) {
    ScoringGame scoring;
    Quenvar::ScriptObject* table = scoring.openScoreTable();
    const struct {
        double glimmer, time, par;
        const char* rank;
    } cases[] = {
        {64800, 165000, 45000, "ASTOUNDING  LIGHTNING  BOGEY"},
        {64801, 165001, 45001, "ULTIMATE  FRANTIC  PAR "},
        {7200, 0, 99001, "COLOURFUL  LIGHTNING  ALBATROSS"},
        {21600, 180000, 99000, "COLOURFUL  FRANTIC  EAGLE"},
        {21601, 180001, 81000, "REMARKABLE  SLICK  BIRDIE"},
        {36001, 210000, 63001, "GLIMMERFUL  SLICK  BIRDIE"},
        {0, 210001, 1, "COLOURFUL  CASUAL  BOGEY"},
        {0, 270001, 1, "COLOURFUL  RELAXED  BOGEY"},
    };
    for (const auto& row : cases) {
        scoring.setBank(2, row.par, row.glimmer, row.time, 0);
        Self::call_private_ShowRank(scoring.self);
        EXPECT_EQ(text(Self::get_private_rankname(scoring.self)), row.rank);
        EXPECT_EQ(scoring.fieldText(table, "rank"), row.rank);
        EXPECT_EQ(Self::get_private_d(scoring.self), 5) << "the par loop's counter";
    }
    // No best game yet: neither the title nor the table's text changes.
    scoring.setBank(2, 0, 50000, 1000, 0);
    Self::set_private_rankname(scoring.self, scoring.game.string("unranked"));
    Self::call_private_ShowRank(scoring.self);
    EXPECT_EQ(text(Self::get_private_rankname(scoring.self)), "unranked");
    EXPECT_EQ(scoring.fieldText(table, "rank"), "COLOURFUL  RELAXED  BOGEY");
    Self::set_private_totaltag(scoring.self, nullptr);
    scoring.setBank(2, 1, 0, 0, 0);
    EXPECT_EQ(scoring.game.errorOf([&] { Self::call_private_ShowRank(scoring.self); }), 1009);
}

// A bank on the score table: its figures as texts, the tab strip on its frame, gold
// pillars for the holes of 10000, the new-best badge, and the glimmer locked until the
// course was completed once.
TEST(GameMain, TheScoreTableShowsTheChosenBank) {
    const struct {
        int32_t bank;
        bool completeonce;
        double overPar;
        const char* parresult;
        const char* glimmerpoints;
        const char* glimmerresult;
        bool newbest;
    } cases[] = {
        {0, true, -4, "-4 under par", "12000", "12 collectables", true},
        {0, false, 0, "0 on par", "0", "LOCKED", false},
        {1, true, 3, "3 over par", "12000", "12 collectables", false},
        {2, true, 0, "0 on par", "12000", "12 collectables", false},
    };
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    Quenvar::ScriptObject* table = scoring.openScoreTable();
    auto showByTab = [&](int32_t bank) {
        switch (bank) {
            case 0:
                Self::call_private_Bank0(self, nullptr);
                break;
            case 1:
                Self::call_private_Bank1(self, nullptr);
                break;
            case 2:
                Self::call_private_Bank2(self, nullptr);
                break;
            default:
                Self::call_private_Bank3(self, nullptr);
                break;
        }
    };
    for (const auto& row : cases) {
        scoring.game.player.traces.clear();
        for (int32_t bank = 0; bank <= 3; ++bank) scoring.setBank(bank, 30000, 12000, 95500, row.overPar);
        scoring.setEntry(scoring.row(Self::get_private_points(self), row.bank), 3, 6000);
        scoring.setEntry(scoring.row(Self::get_private_glimmer(self), row.bank), 3, 4000);
        scoring.setEntry(scoring.row(Self::get_private_points(self), row.bank), 4, 6000);
        scoring.setEntry(scoring.row(Self::get_private_glimmer(self), row.bank), 4, 3999);
        Self::set_private_completeonce(self, row.completeonce);
        Self::set_private_hole(self, 5);
        ASSERT_EQ(scoring.game.errorOf([&] { showByTab(row.bank); }), 0) << row.bank;
        EXPECT_EQ(Self::get_private_showbank(self), row.bank);
        EXPECT_EQ(Self::get_private_totaltype(self), 6);
        EXPECT_EQ(Self::get_private_sharetype(self), 0);
        EXPECT_EQ(scoring.fieldText(table, "parpoints"), "30000") << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "parresult"), row.parresult) << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "glimmerpoints"), row.glimmerpoints) << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "glimmerresult"), row.glimmerresult) << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "seconds"), "95") << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "clock"), "00:01:35") << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "totalpoints"), "41905  POINTS") << row.bank;
        EXPECT_EQ(scoring.fieldText(table, "rank"), "COLOURFUL  LIGHTNING  BOGEY") << row.bank;
        EXPECT_EQ(scoring.frameOf(scoring.child(table, "mixer")), 150) << "the mixer's end";
        EXPECT_EQ(scoring.frameOf(scoring.child(table, "banks")), row.bank + 1);
        for (const char* pillar : {"bar", "war"}) {
            for (const char* part : {"top", "collumn", "bottom"}) {
                const std::string gold = pillar + std::string("3"), plain = pillar + std::string("4");
                EXPECT_EQ(scoring.frameOf(scoring.child(scoring.child(table, gold.c_str()), part)), 2)
                    << gold;
                EXPECT_EQ(scoring.frameOf(scoring.child(scoring.child(table, plain.c_str()), part)), 1)
                    << plain;
            }
        }
        auto* badge = static_cast<Quenvar::DisplayObject*>(scoring.child(table, "newbest"));
        EXPECT_EQ(Display::call_get_visible(badge), row.newbest) << row.bank;
        EXPECT_EQ(scoring.frameOf(badge), row.newbest ? 2 : 1) << row.bank;
        EXPECT_EQ(scoring.latestSound(), (ScoringGame::Sound{"bip", 0.7, -0.5}));
        EXPECT_EQ(scoring.game.player.traces, std::vector<std::string>{"totalpoints1"});
        EXPECT_FALSE(Self::get_private_submitted(self)) << "a game still being played";
    }
    // A finished game shown on its own bank posts its scores once; another bank never.
    scoring.game.player.traces.clear();
    Self::set_private_hole(self, 19);
    Self::call_private_Bank1(self, nullptr);
    EXPECT_FALSE(Self::get_private_submitted(self));
    Self::call_private_Bank0(self, nullptr);
    EXPECT_TRUE(Self::get_private_submitted(self));
    EXPECT_EQ(scoring.game.player.traces,
              (std::vector<std::string>{"totalpoints1", "totalpoints1", "submitting scores"}));
    Self::call_private_Bank0(self, nullptr);
    EXPECT_EQ(scoring.game.player.traces.size(), 4u);
    // Closed, the table has nothing to show on.
    Self::set_private_totaltag(self, nullptr);
    EXPECT_EQ(scoring.game.errorOf([&] { Self::call_private_Bank2(self, nullptr); }), 1009);
}

// The finished game is ranked against the best and second-best banks by total; a game
// equal to the best is copied nowhere.
TEST(GameMain, AFinishedGameTakesItsPlaceAmongTheBestGames) {
    const struct {
        const char* name;
        double game, best, second;
        double bestAfter, secondAfter;  // totals of banks 2 and 3
        double bestResult, secondResult;
    } cases[] = {
        {"a new best", 50000, 40000, 30000, 50000, 40000, -7, 1},
        {"a new second best", 35000, 40000, 30000, 40000, 35000, 1, -7},
        {"equal to the best", 40000, 40000, 30000, 40000, 30000, 1, 2},
        {"equal to the second", 30000, 40000, 30000, 40000, 30000, 1, 2},
        {"below both", 1000, 40000, 30000, 40000, 30000, 1, 2},
    };
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    for (const auto& row : cases) {
        scoring.setBank(0, row.game, 0, 0, -7);
        scoring.setEntry(scoring.row(Self::get_private_points(self), 0), 18, 6000);
        scoring.setEntry(scoring.row(Self::get_private_points(self), 2), 18, 1);
        scoring.setBank(2, row.best, 0, 0, 1);
        scoring.setBank(3, row.second, 0, 0, 2);
        Self::call_private_CheckBest(self, 0);
        EXPECT_EQ(scoring.bankTotal(Self::get_private_points(self), 2), row.bestAfter) << row.name;
        EXPECT_EQ(scoring.bankTotal(Self::get_private_points(self), 3), row.secondAfter) << row.name;
        EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_parresult(self), 2)), row.bestResult)
            << row.name;
        EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_parresult(self), 3)),
                  row.secondResult)
            << row.name;
        // The holes move with their bank.
        const double hole18 =
            scoring.game.number(scoring.game.at(scoring.row(Self::get_private_points(self), 2), 18));
        EXPECT_EQ(hole18, row.bestResult == -7 ? 6000 : 1) << row.name;
        EXPECT_EQ(scoring.bankTotal(Self::get_private_points(self), 0), row.game) << "bank 0 is kept";
    }
}

TEST(GameMain, SavingWritesTheWholeRecord) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    Self::set_private_unlocked(self, 7);
    Self::set_private_completes(self, 3);
    Self::set_private_showncontrols(self, true);
    Self::set_private_showndragnotice(self, 10);
    Self::call_private_Savescores(self);
    Atom data = propertyOf(scoring.game, Self::get_private_mySharedObject(self)->toAtom(), "data");
    EXPECT_EQ(propertyOf(scoring.game, data, "points"), Self::get_private_points(self)->toAtom());
    EXPECT_EQ(propertyOf(scoring.game, data, "medals"), Self::get_private_medals(self)->toAtom());
    EXPECT_EQ(propertyOf(scoring.game, data, "times"), Self::get_private_times(self)->toAtom());
    const struct {
        const char* key;
        double value;
    } figures[] = {{"unlocked", 7}, {"completes", 3}, {"saveID", 4}, {"showndragnotice", 10}};
    for (const auto& figure : figures)
        EXPECT_EQ(scoring.game.number(propertyOf(scoring.game, data, figure.key)), figure.value)
            << figure.key;
    EXPECT_EQ(propertyOf(scoring.game, data, "showncontrols"), Quenvar::kTrueAtom);
}

// Strokes against par give the hole's points and the result frame; a hole is never
// scored better than three under par.
TEST(GameMain, StrokesAgainstParGiveTheHolesPoints) {
    const struct {
        int32_t hole, strokes, powerup;
        int32_t counted, frame, points, holepoints;
    } cases[] = {
        {1, 1, 0, 2, 17, 6000, 6000},  // par 5: a hole in one counts as two
        {2, 1, 0, 1, 17, 6000, 6000},  // par 4
        {2, 2, 2, 2, 18, 5000, 7000},   {2, 3, 0, 3, 19, 4000, 4000}, {2, 4, 4, 4, 20, 3000, 7000},
        {2, 5, 0, 5, 21, 2000, 2000},   {2, 6, 0, 6, 22, 1000, 1000}, {2, 11, 1, 11, 27, 1000, 2000},
        {12, 3, 4, 4, 17, 6000, 10000},  // par 7
    };
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    for (const auto& row : cases) {
        scoring.setEntry(Self::get_private_parresult(self), 0, 5);
        ASSERT_EQ(scoring.game.errorOf([&] { scoring.sinkHole(row.hole, row.strokes, row.powerup, 1600); }),
                  0);
        const int32_t par = Self::get_private_par(self);
        EXPECT_EQ(Self::get_private_stroke(self), row.counted) << row.hole << " in " << row.strokes;
        Quenvar::ScriptObject* boost =
            scoring.child(scoring.child(Self::get_private_scoretab(self), "boostup"), "boost");
        EXPECT_EQ(scoring.frameOf(boost), row.frame) << row.hole << " in " << row.strokes;
        EXPECT_EQ(
            scoring.game.number(scoring.game.at(scoring.row(Self::get_private_points(self), 0), row.hole)),
            row.points);
        EXPECT_EQ(Self::get_private_parpoints(self), row.points);
        EXPECT_EQ(Self::get_private_holepoints(self), row.holepoints);
        EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_parresult(self), 0)),
                  5 + row.counted - par);
    }
}

// The tally of hole 1 sunk in five strokes (par) with one collectable: the tab rises 150
// after the cup, the count starts more than 225 after that and climbs 200 every second
// pass with a tick, pauses 1.2 s at the strokes' 3000 with the result word, counts the
// collectable pink, then the medal won is shown and, the pause over, hole 2's intro.
TEST(GameMain, TheTallyCountsTheHoleInStepsOfTwoHundred) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    Quenvar::DisplayObject* flag = scoring.flagPoint("lev04", "hole01", 300, 200);
    scoring.setEntry(Self::get_private_medals(self), 3, 1);
    scoring.sinkHole(1, 5, 1, 1600);
    ASSERT_EQ(Self::get_private_holepoints(self), 4000);
    auto* tab = static_cast<Quenvar::DisplayObject*>(Self::get_private_scoretab(self));
    struct Step {
        int32_t clock, pointclimb;
        ScoringGame::Sound sound;
    };
    std::vector<Step> steps;
    std::vector<int32_t> introClock;
    int32_t tabClock = 0;
    for (int pass = 0; pass < 600; ++pass) {
        const int32_t now = Self::get_private_syncTimer(self);
        const int32_t before = Self::get_private_pointclimb(self);
        const bool shown = Display::call_get_visible(tab);
        ASSERT_EQ(scoring.game.errorOf([&] { scoring.tallyPass(); }), 0) << now;
        if (!shown && Display::call_get_visible(tab)) tabClock = now;
        if (Self::get_private_pointclimb(self) != before)
            steps.push_back({now, Self::get_private_pointclimb(self), scoring.latestSound()});
        if (Self::get_private_animstarted(self) && introClock.empty()) introClock.push_back(now);
    }
    EXPECT_EQ(tabClock, 1760);
    EXPECT_NEAR(Self::get_private_scoretabx(self),
                300 * std::cos(38 * M_PI / 180) - 200 * std::sin(38 * M_PI / 180) + 405, 1e-9);
    EXPECT_NEAR(
        Self::get_private_scoretaby(self),
        (300 * std::sin(38 * M_PI / 180) + 200 * std::cos(38 * M_PI / 180)) * 0.38 - 290 * 0.3 + 279 - 50,
        1e-9);
    EXPECT_EQ(Display::call_get_x(flag), 300);
    ASSERT_EQ(steps.size(), 20u);
    for (size_t i = 0; i < steps.size(); ++i) {
        const int32_t climb = int32_t(200 * (i + 1));
        EXPECT_EQ(steps[i].pointclimb, climb);
        // Every second pass from 2000 to 3000, then 1200 later and every second pass on.
        const int32_t expected = climb <= 3000 ? 2000 + 32 * int32_t(i) : 3680 + 32 * (int32_t(i) - 15);
        EXPECT_EQ(steps[i].clock, expected) << climb;
        const ScoringGame::Sound tick =
            climb < 4000 ? ScoringGame::Sound{"biff1", 0.4, 0.3} : ScoringGame::Sound{"biff1", 1, 0.3};
        EXPECT_EQ(steps[i].sound, tick) << climb;
    }
    EXPECT_EQ(Self::get_private_medalcount(self), 0);
    // The medal of a hole in one shown once, and marked presented.
    EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_medals(self), 3)), 2);
    auto* medal = static_cast<Quenvar::DisplayObject*>(Self::get_private_medal(self));
    EXPECT_TRUE(Display::call_get_visible(medal));
    EXPECT_EQ(scoring.frameOf(medal), 4);
    EXPECT_EQ(Display::call_get_scaleX(medal), 4) << "a phone's medal";
    EXPECT_EQ(abcblock::medalselect_base::medalselect_base::instance::get_medal(medal), 3);
    // The count ends at 3808; the medal numbers are stepped from the first pass after
    // 3808 + 900, one a pass, medal 3 shown at 4752 for 2600; then medals 4 to 16, one a
    // pass from 7360, end the show at 7552, past the pause of 1500: hole 2's pose, once.
    EXPECT_EQ(steps.back().clock, 3808);
    ASSERT_EQ(introClock.size(), 1u);
    EXPECT_EQ(introClock.front(), 7552);
    EXPECT_EQ(Self::get_private_holecamsc(self), 2.2);
    EXPECT_EQ(Self::get_private_camweight(self), 0);
    EXPECT_EQ(scoring.game.player.traces, std::vector<std::string>{"START_ANIM_2_2.2"});
}

// The word announced once the strokes' share is counted follows the result frame: a hole
// without collectables ends its count on it, and the record is saved then.
TEST(GameMain, TheResultWordFollowsTheResultFrame) {
    const struct {
        int32_t strokes;
        ScoringGame::Sound word;
    } cases[] = {{1, {"albatross", 0.8, -0.3}}, {2, {"eagle", 0.8, -0.3}}, {3, {"birdie", 0.3, -0.3}},
                 {4, {"par", 0.7, -0.3}},       {5, {"bogey", 0.7, -0.3}}, {9, {"bogey", 0.7, -0.3}}};
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    scoring.flagPoint("lev06", "hole01", 100, 100);
    Atom data = propertyOf(scoring.game, Self::get_private_mySharedObject(self)->toAtom(), "data");
    for (const auto& row : cases) {
        Self::set_private_medalcount(self, 0);
        scoring.sinkHole(2, row.strokes, 0, 1600);
        Self::set_private_unlocked(self, row.strokes);
        int passes = 0;
        while (Self::get_private_pointclimb(self) < Self::get_private_holepoints(self) && passes++ < 200)
            ASSERT_EQ(scoring.game.errorOf([&] { scoring.tallyPass(); }), 0) << row.strokes;
        EXPECT_EQ(scoring.latestSound(), row.word) << row.strokes;
        EXPECT_EQ(scoring.game.number(propertyOf(scoring.game, data, "unlocked")), row.strokes);
        auto* banner =
            static_cast<Quenvar::DisplayObject*>(scoring.child(Self::get_private_scoretab(self), "boostup"));
        EXPECT_TRUE(Display::call_get_visible(banner));
        EXPECT_EQ(Self::get_private_medalcount(self), 1) << "the medal show follows";
    }
    EXPECT_TRUE(scoring.game.player.traces.empty()) << scoring.game.player.traces.front();
}

// Three under par with all four collectables: the count passes 6000, turns pink with the
// collectables' sound named for their number, drains the hole's meter and fills the
// rainbow at each thousand, and ends gold at 10000 with its five digits.
TEST(GameMain, ACountOfTenThousandEndsGold) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    scoring.flagPoint("lev03", "hole02", 50, 60);
    namespace Shared = abcblock::myData::myData::statics;
    Quenvar::ScriptObject* shared =
        Quenvar::atomObject(scoring.game.toplevel->getDefinitionByName(scoring.game.string("myData")));
    // The collectables of the hole just played and of the course, as their clips count
    // themselves in.
    const double holeCount = 4, courseCount = 40;
    scoring.setEntry(Shared::get_ctotsArray(shared), 12, holeCount);
    Shared::set_colcount(shared, int32_t(courseCount));
    Self::set_private_collected(self, int32_t(courseCount / 2));
    scoring.sinkHole(12, 4, 4, 1600);
    ASSERT_EQ(Self::get_private_holepoints(self), 10000);
    Quenvar::ScriptObject* tab = Self::get_private_scoretab(self);
    Atom counter = scoring.child(tab, "pointszoom")->toAtom();
    Atom meter = scoring.child(tab, "glimmerpoints")->toAtom();
    auto tint = [&] {
        namespace Tint = abcblock::Api::vantor_geom_ColorTransform::instance;
        Quenvar::ScriptObject* given = Self::get_private_ClipTransform(self);
        return std::vector<double>{Tint::get_redMultiplier(given), Tint::get_greenMultiplier(given),
                                   Tint::get_blueMultiplier(given)};
    };
    std::vector<std::string> collectableSounds;
    int passes = 0;
    while (Self::get_private_pointclimb(self) < 10000 && passes++ < 400) {
        const int32_t before = Self::get_private_pointclimb(self);
        ASSERT_EQ(scoring.game.errorOf([&] { scoring.tallyPass(); }), 0);
        const int32_t climb = Self::get_private_pointclimb(self);
        if (climb == before) continue;
        if (climb <= 6000)
            EXPECT_EQ(
                Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Quenvar::atomObject(meter))),
                false)
                << climb;
        if (climb == 6200) {
            EXPECT_EQ(
                Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Quenvar::atomObject(meter))),
                true);
            EXPECT_EQ(tint(), (std::vector<double>{1, 0.25, 0.8}));
        }
        // The meter drained to 0 stands on its first frame.
        if (climb > 6000)
            EXPECT_EQ(scoring.frameOf(Quenvar::atomObject(meter)),
                      std::max(1, 100 - int32_t((climb - 6000) * 0.001 / holeCount * 100)))
                << climb;
        if (climb == 5000)
            EXPECT_EQ(scoring.frameOf(Quenvar::atomObject(counter)), 4) << "the counter plays up";
    }
    EXPECT_EQ(tint(), (std::vector<double>{1.5, 1, 0}));
    EXPECT_EQ(scoring.latestSound(), (ScoringGame::Sound{"gold", 0.5, 0}));
    EXPECT_NEAR(Display::call_get_scaleX(static_cast<Quenvar::DisplayObject*>(Quenvar::atomObject(counter))),
                3.2, 1e-3);
    Atom rainbow = scoring.child(Self::get_private_gamebg(self), "rainbow")->toAtom();
    EXPECT_EQ(scoring.frameOf(Quenvar::atomObject(rainbow)),
              101 - int32_t(int32_t(courseCount / 2) / courseCount * 100));
    Atom places = scoring.child(Quenvar::atomObject(counter), "points")->toAtom();
    const double x[] = {-21, -10.5, 0, 10.5, 21};
    for (int32_t a = 1; a <= 5; ++a) {
        auto* digit = static_cast<Quenvar::DisplayObject*>(
            scoring.child(Quenvar::atomObject(places), ("num" + std::to_string(a)).c_str()));
        EXPECT_EQ(scoring.frameOf(digit), a == 1 ? 2 : 1) << a;
        EXPECT_EQ(Display::call_get_x(digit), x[a - 1]) << a;
        EXPECT_NEAR(Display::call_get_y(digit), x[a - 1] * 0.297, 0.05) << a;
    }
    // A count below five places stands right-aligned, the leading places blank.
    scoring.sinkHole(12, 9, 0, 1600);
    passes = 0;
    while (Self::get_private_pointclimb(self) < 200 && passes++ < 100) scoring.tallyPass();
    auto* first = static_cast<Quenvar::DisplayObject*>(scoring.child(Quenvar::atomObject(places), "num1"));
    auto* third = static_cast<Quenvar::DisplayObject*>(scoring.child(Quenvar::atomObject(places), "num3"));
    EXPECT_EQ(scoring.frameOf(first), 11);
    EXPECT_EQ(scoring.frameOf(third), 3);
    EXPECT_EQ(Display::call_get_x(third), 10.5 * 3 - 5.25 * 8);
}

// No points, no count: nothing starts the medal show. Medals not won or already shown
// cost no time.
TEST(GameMain, ANoughtPointHoleStartsNoMedalShow) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    scoring.flagPoint("lev04", "hole01", 0, 0);
    scoring.sinkHole(1, 5, 0, 1600);
    Self::set_private_holepoints(self, 0);
    for (int pass = 0; pass < 100; ++pass) scoring.tallyPass();
    EXPECT_EQ(Self::get_private_pointclimb(self), 0);
    EXPECT_EQ(Self::get_private_medalcount(self), 0);
    EXPECT_FALSE(Self::get_private_animstarted(self)) << "the pause of the sunk hole holds the intro";
    // A show over medals of which only 16 was won and 2 shown before: 15 passes to 16.
    scoring.setEntry(Self::get_private_medals(self), 2, 2);
    scoring.setEntry(Self::get_private_medals(self), 16, 1);
    Self::set_private_medalcount(self, 1);
    Self::set_private_medalstopwatch(self, 0);
    for (int pass = 0; pass < 15; ++pass) scoring.tallyPass();
    EXPECT_EQ(Self::get_private_medalcount(self), 16);
    EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_medals(self), 2)), 2);
    const int32_t shownAt = Self::get_private_syncTimer(self);
    scoring.tallyPass();
    EXPECT_EQ(Self::get_private_medalcount(self), 0);
    EXPECT_EQ(Self::get_private_medalstopwatch(self), shownAt + 2600);
    EXPECT_EQ(scoring.latestSound(), (ScoringGame::Sound{"trophy", 2, 0}));
    EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_medals(self), 16)), 2);
}

// The course's end, once the medals are shown: the game ranked among the best and the
// record saved. After a completed course the rainbow drains a frame a pass to its last.
TEST(GameMain, TheCourseEndRanksTheGameAndTheRainbowDrains) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    Self::set_private_syncFrame(self, 100);
    Self::set_private_syncTimer(self, 1600);
    Self::set_private_hole(self, 19);
    Self::set_private_md(self, 2);
    Self::set_private_adtime(self, 1e9);
    scoring.setBank(0, 80000, 20000, 200000, -10);
    Self::set_private_completestopwatch(self, 1600);
    Self::set_private_medalcount(self, 3);
    Self::set_private_medalstopwatch(self, 0);
    while (Self::get_private_medalcount(self) != 0) {
        EXPECT_EQ(Self::get_private_completestopwatch(self), 1600) << Self::get_private_medalcount(self);
        scoring.tallyPass();
    }
    EXPECT_EQ(Self::get_private_completestopwatch(self), 0) << "the pass that ends the show ends the course";
    EXPECT_TRUE(Self::get_private_showncontrols(self));
    EXPECT_EQ(scoring.bankTotal(Self::get_private_points(self), 2), 80000);
    EXPECT_EQ(scoring.game.number(scoring.game.at(Self::get_private_parresult(self), 2)), -10);
    Atom data = propertyOf(scoring.game, Self::get_private_mySharedObject(self)->toAtom(), "data");
    EXPECT_EQ(propertyOf(scoring.game, data, "showncontrols"), Quenvar::kTrueAtom);

    Self::set_private_completeonce(self, true);
    Self::set_private_hole(self, 3);
    Self::set_private_md(self, 0);
    Atom rainbow = scoring.child(Self::get_private_gamebg(self), "rainbow")->toAtom();
    auto* shown = static_cast<Quenvar::MovieClipObject*>(Quenvar::atomObject(rainbow));
    ScoreClip::call_gotoAndStop(shown, Quenvar::intToAtom(1), nullptr);
    for (int pass = 1; pass <= 100; ++pass) {
        scoring.tallyPass();
        EXPECT_EQ(scoring.frameOf(shown), 1 + pass);
        EXPECT_EQ(Self::get_private_rainbowempty(self), pass == 100) << pass;
    }
    scoring.tallyPass();
    EXPECT_EQ(scoring.frameOf(shown), 101);
    EXPECT_TRUE(scoring.game.player.traces.empty()) << scoring.game.player.traces.front();
}

// The frame loop runs the tally in each of its passes: one step of 200 a displayed frame.
TEST(GameMain, TheFrameLoopRunsTheTally) {
    ScoringGame scoring;
    Quenvar::MovieClipObject* self = scoring.self;
    scoring.flagPoint("lev04", "hole01", 300, 200);
    scoring.sinkHole(1, 5, 0, 1600);
    Self::set_private_time(self, 1e9);
    std::vector<int32_t> counts;
    for (int frame = 0; frame < 24; ++frame) {
        ASSERT_EQ(scoring.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frame;
        counts.push_back(Self::get_private_pointclimb(self));
    }
    // The tab at 1760 (frame 5), the first step at 2000 (frame 12), then one a frame.
    EXPECT_TRUE(
        Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_scoretab(self))));
    const std::vector<int32_t> expected = {0,    0,    0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    200,  400,  600,  800,
                                           1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400};
    EXPECT_EQ(counts, expected);
    EXPECT_TRUE(scoring.game.player.traces.empty()) << scoring.game.player.traces.front();
}

}  // namespace

namespace {

namespace CourseSounds = abcblock::SFX::SFX::statics;

// Main on a dedicated hit map, with the game's own ball group (its vanishing ball, ripple
// and shadow) and sound player. A sub-step's course half runs as the frame loop runs it,
// over Main's own method environment and a frame loop activation of its own.
struct CourseGame {
    explicit CourseGame(const std::vector<CourseFloor>& floors, MainScreen screen = kDesign)
        : game("iPhone6,1", screen) {
        self = game.root();
        game.giveLayersAtRest();
        giveAimClips(game);
        const Atom group = game.toplevel->getDefinitionByName(game.string("Maskedplay"));
        Atom receiver[] = {group};
        Self::set_private_masked(self,
                                 Quenvar::atomObject(Quenvar::atomObject(group)->construct(0, receiver)));
        sounds =
            Quenvar::atomObject(game.toplevel->getDefinitionByName(game.string("SFX")))->asClassClosure();
        giveHitMap(game, floors);
        env = Quenvar::TypedCalls::virtualMethod(self, Self::dispatch::private_mainloop);
        locals = Quenvar::aotNewActivation(env);
        Self::set_private_surface(self, game.string("Sft"));
    }
    // The ball at rest in the air or on the ground at (x, y, z) on `floor`, moving by (xv, yv).
    void putBall(double floor, double x, double y, double z, double xv = 0, double yv = 0) {
        Self::set_private_cfloor(self, floor);
        Self::set_private_xp(self, x);
        Self::set_private_yp(self, y);
        Self::set_private_zp(self, z);
        Self::set_private_xv(self, xv);
        Self::set_private_yv(self, yv);
        Self::set_private_zv(self, 0);
        Self::set_private_elev(self, 0);
        Self::set_private_shad(self, 0);
        Self::set_private_md(self, 1);
    }
    int32_t testFloors() {
        return game.errorOf([&] {
            Quenvar::MethodFrameScope scope(game.core, env);
            abcblock::Main::code::testFloors(scope.frame(), self, env);
        });
    }
    // The zone lookup of `element` on the floor clip `floorClip` and the zone test: 1 in
    // the zone, 0 out of it, or the error the lookup raised as a negative number.
    int32_t inZone(const char* floorClip, const char* element) {
        bool inside = false;
        const int32_t error = game.errorOf([&] {
            Quenvar::MethodFrameScope scope(game.core, env);
            abcblock::Main::code::lookUpZone(scope.frame(), self, env, game.string(floorClip),
                                             game.string(element));
            inside = abcblock::Main::code::ballInZone(scope.frame(), self, env);
        });
        return error ? -error : inside ? 1 : 0;
    }
    int32_t collideWithWalls() {
        return game.errorOf([&] {
            Quenvar::MethodFrameScope scope(game.core, env);
            abcblock::Main::code::collideWithWalls(scope.frame(), self, locals, env);
        });
    }
    // The class of the sound the sound player made last.
    std::string latestSound() {
        Quenvar::ScriptObject* made = CourseSounds::get_private_mysoundobj(sounds);
        return made ? text(made->vtable()->traits()->name()) : "";
    }
    // The volume the sound player's shared transform was given last.
    double latestVolume() {
        return abcblock::Api::vantor_media_SoundTransform::instance::call_get_volume(
            static_cast<Quenvar::SoundTransformObject*>(CourseSounds::get_strans(sounds)));
    }
    Quenvar::DisplayObject* ballChild(const char* name) {
        return HitMapContainer::call_getChildByName(
            static_cast<Quenvar::ContainerObject*>(Self::get_private_masked(self)), game.string(name));
    }
    // Where the board projection puts the course point (x, y) at the height `z`.
    std::pair<double, double> boardPoint(double x, double y, double z) {
        const double cos = Self::get_private_cos(self), sin = Self::get_private_sin(self);
        return {Self::get_private_xworld(self) + (x * cos - y * sin),
                Self::get_private_yworld(self) + (Self::get_private_yscale(self) * (x * sin + y * cos) -
                                                  z * Self::get_private_zgap(self))};
    }
    ::testing::AssertionResult ballStateIsANumber() {
        const double values[] = {Self::get_private_xp(self),  Self::get_private_yp(self),
                                 Self::get_private_zp(self),  Self::get_private_xv(self),
                                 Self::get_private_yv(self),  Self::get_private_zv(self),
                                 Self::get_private_cfz(self), Self::get_private_elev(self)};
        for (double value : values)
            if (std::isnan(value)) return ::testing::AssertionFailure() << "NaN in the ball's state";
        return ::testing::AssertionSuccess();
    }

    MainMovie game;
    Quenvar::MovieClipObject* self = nullptr;
    Quenvar::ClassClosure* sounds = nullptr;
    Quenvar::MethodEnv* env = nullptr;
    Quenvar::ScriptObject* locals = nullptr;
};

// Each hole's start lies in the middle of the screen, 706 units high: the offsets are
// half the screen less four times the start, truncated toward zero, with the fixed
// shifts of holes 11 (only while its start is pending), 13, 15 and 17. The hit map moves
// there, and a course point is then tested four stage units a unit from the offsets.
TEST(GameMain, SortLayersCentresEachHolesStartOnTheHitMap) {
    const struct {
        int32_t hole;
        bool holestart;
        double oxp, oyp;
        int32_t xoff, yoff;  // on a 1024 by 768 screen
    } cases[] = {{1, true, 100, 50, 70, 153},     {11, true, 100, 50, 1670, 1753},
                 {11, false, 100, 50, 70, 153},   {13, true, 100, 50, -230, -447},
                 {15, false, 100, 50, -130, -47}, {17, true, 100, 50, 670, 853},
                 {4, true, 200, 100, -329, -47},  {2, true, -10.4, 0, 512, 353}};
    CourseGame course({{1, {{95, 45, 10, 10}}, {}}}, {1024, 768});
    Quenvar::MovieClipObject* self = course.self;
    auto* levs = static_cast<Quenvar::DisplayObject*>(Self::get_private_levs(self));
    for (const auto& row : cases) {
        Self::set_private_hole(self, row.hole);
        Self::set_private_holestart(self, row.holestart);
        Self::set_private_oxp(self, row.oxp);
        Self::set_private_oyp(self, row.oyp);
        course.game.player.traces.clear();
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_SortLayers(self); }), 0) << row.hole;
        EXPECT_EQ(Self::get_private_xoff(self), row.xoff) << row.hole;
        EXPECT_EQ(Self::get_private_yoff(self), row.yoff) << row.hole;
        EXPECT_EQ(Display::call_get_x(levs), row.xoff) << row.hole;
        EXPECT_EQ(Display::call_get_y(levs), row.yoff) << row.hole;
        EXPECT_EQ(course.game.player.traces,
                  std::vector<std::string>{"SortLayers_for_" + std::to_string(row.hole)});
    }
    // Hole 1 again: its start stands on the 10-unit square of ground about it, a point
    // just inside its edge too, one just outside not.
    Self::set_private_hole(self, 1);
    Self::set_private_oxp(self, 100);
    Self::set_private_oyp(self, 50);
    Self::call_private_SortLayers(self);
    const struct {
        double x, y;
        double shad;
    } points[] = {{100, 50, 1}, {104.9, 54.9, 1}, {95.1, 50, 1}, {105.1, 50, 0}, {100, 44.9, 0}};
    for (const auto& point : points) {
        course.putBall(1, point.x, point.y, 0);
        ASSERT_EQ(course.testFloors(), 0);
        EXPECT_EQ(Self::get_private_shad(self), point.shad) << point.x << "," << point.y;
        EXPECT_EQ(Self::get_private_cfloor(self), 1);
    }
}

// The ground is tested from floor 9 down, each floor after the one above it has run: a
// ball on its floor's ground casts its shadow; one without ground that has sunk within
// a unit of its floor's base drops to the floor below, and on to the next while it
// misses again; on floor 1 the ball drops only below the ground, to floor 0. Above the
// top floor a ball within a unit of floor 10's base comes down to floor 9 first.
TEST(GameMain, TheGroundIsTestedFromFloorNineDown) {
    // Floor 9 has ground left of x = 50, floor 8 from 50 to 100, floor 4 and floor 1 all
    // over; the floors between have none.
    CourseGame course({{9, {{-200, -200, 250, 400}}, {}},
                       {8, {{50, -200, 50, 400}}, {}},
                       {4, {{-200, -200, 400, 400}}, {}},
                       {1, {{-200, -200, 400, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        const char* name;
        double floor, x, z;
        double floorAfter, shad;
    } cases[] = {
        {"on floor 9's ground", 9, 25, 800, 9, 1},
        {"a unit above floor 9's base, no ground", 9, 75, 801, 9, 0},
        {"just within a unit, onto floor 8's ground", 9, 75, 800.99, 8, 1},
        {"onto floor 8 without ground", 9, 150, 800.5, 8, 0},
        {"through floors 9 to 5 in one sub-step", 9, 150, 350, 4, 1},
        {"floor 1 keeps a ball above its ground", 1, 250, 0.5, 1, 0},
        {"floor 1 drops a ball below its ground", 1, 250, -0.5, 0, 0},
        {"from above the top floor onto floor 9's ground", 10, 25, 900.5, 9, 1},
        {"high above the top floor", 10, 25, 901, 10, 0},
        {"below the course", 0, 25, -50, 0, 0},
    };
    for (const auto& row : cases) {
        course.putBall(row.floor, row.x, 0, row.z);
        Self::set_private_cfz(self, -1);
        ASSERT_EQ(course.testFloors(), 0) << row.name;
        EXPECT_EQ(Self::get_private_cfloor(self), row.floorAfter) << row.name;
        EXPECT_EQ(Self::get_private_shad(self), row.shad) << row.name;
        const double cfz = row.floorAfter == row.floor ? -1 : (row.floorAfter - 1) * 100;
        EXPECT_EQ(Self::get_private_cfz(self), cfz) << row.name << ": set by a drop only";
        EXPECT_EQ(Self::get_private_zp(self), row.z) << row.name;
    }
    // A floor clip without its ground child ends the sub-step with 1010, as the script's
    // read of the missing child does.
    Quenvar::ScriptObject* floor4 = Quenvar::atomObject(course.game.toplevel->getPublicProperty(
        Self::get_private_levs(self)->toAtom(), course.game.string("lev04")));
    course.game.toplevel->setPublicProperty(floor4->toAtom(), course.game.string("floor"),
                                            Quenvar::kUndefinedAtom);
    course.putBall(4, 0, 0, 300);
    EXPECT_EQ(course.testFloors(), 1010);
}

// A ball rolling off the edge of floor 2's ground falls to floor 1 below and comes to
// rest on its ground: the frame loop's sub-steps drop it a floor once it has sunk to
// floor 2's base, and land it on floor 1 with a hit sound.
TEST(GameMain, ABallRollingOffItsFloorFallsToTheFloorBelow) {
    CourseGame course({{2, {{-200, -200, 300, 400}}, {}}, {1, {{-200, -200, 400, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    course.putBall(2, 95, 0, 100, 2, 0);
    int frames = 0;
    bool dropped = false;
    while (Self::get_private_md(self) == 1 && frames < 400) {
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frames;
        ASSERT_TRUE(course.ballStateIsANumber()) << frames;
        if (!dropped && Self::get_private_cfloor(self) == 1) {
            dropped = true;
            EXPECT_GT(Self::get_private_xp(self), 100) << "off the ground's edge";
            EXPECT_LT(Self::get_private_zp(self), 101);
        }
        ++frames;
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(Self::get_private_md(self), 0) << "at rest after " << frames << " frames";
    EXPECT_EQ(Self::get_private_cfloor(self), 1);
    // The sub-step that rests the ball still moves it under gravity once.
    EXPECT_NEAR(Self::get_private_zp(self), 0, 0.5);
    EXPECT_EQ(Self::get_private_cfz(self), 0);
    EXPECT_GT(Self::get_private_xp(self), 100);
    EXPECT_EQ(Self::get_private_shad(self), 1);
    const std::string hit = course.latestSound();
    EXPECT_TRUE(hit == "Sft_Hit1" || hit == "Sft_Hit2") << hit;
    EXPECT_TRUE(course.game.player.traces.empty()) << course.game.player.traces.front();
}

// A straight wall whose edge passes `gap` units from the ball at (0, 0), on the side of
// the ring direction `angle` (degrees from +y toward +x, as the ring's points are laid):
// a square of 60 whose near side is that edge.
CourseArea wallToward(double angle, double gap) {
    const double radians = angle * M_PI / 180;
    const double nx = std::sin(radians), ny = std::cos(radians);  // into the wall
    const double tx = ny, ty = -nx;                               // along it
    const double ex = gap * nx, ey = gap * ny;
    return {0,
            0,
            0,
            0,
            {{ex - 30 * tx, ey - 30 * ty},
             {ex + 30 * tx, ey + 30 * ty},
             {ex + 30 * tx + 60 * nx, ey + 30 * ty + 60 * ny},
             {ex - 30 * tx + 60 * nx, ey - 30 * ty + 60 * ny}}};
}

// The walls of a floor bounce a ball moving toward them: the ring points within 3.045
// units of the wall (those within 59.5 degrees of its direction) and their fine
// neighbours on each side give its direction, and the speed toward the wall comes back
// as 0.8 of it, the speed along it kept, with a hit sound of a quarter of the speed
// toward it. Along the axes the shape test finds the ring's points exactly as the
// geometry has them, so the direction is exact; across them the hit map's raster of an
// eighth of a unit decides points near the edge, and the direction is found within
// six degrees. A ball moving away and a ball on raised ground (elev 55 or more) keep
// their velocity.
TEST(GameMain, WallsBounceABallMovingTowardThem) {
    const struct {
        const char* name;
        double wall;      // the wall's direction from the ball
        double approach;  // the ball's direction of motion from the wall's
        double speed;
        double elev;
        bool bounces;
        double tolerance;  // of the wall's direction
    } cases[] = {
        {"head-on along +y", 0, 0, 4, 0, true, 1e-12},
        {"head-on along -y", 180, 0, 2, 0, true, 1e-12},
        {"glancing along -x", 270, 30, 5, 0, true, 1e-12},
        {"steeply glancing", 90, -60, 3, 0, true, 1e-12},
        {"a slow touch", 0, -10, 0.5, 0, true, 1e-12},
        {"a hard hit", 180, 20, 12, 0, true, 1e-12},
        {"across the axes", 22.5, 30, 5, 0, true, 0.1},
        {"on a diagonal", 315, 45, 6, 0, true, 0.1},
        {"on the other diagonal", 135, -15, 2, 0, true, 0.1},
        {"moving away", 90, 120, 3, 0, false, 0},
        {"on raised ground", 0, 0, 4, 55, false, 0},
        {"just below raised ground", 0, 0, 4, 54.9, true, 1e-12},
    };
    CourseGame course({});
    Quenvar::MovieClipObject* self = course.self;
    for (const auto& row : cases) {
        giveHitMap(course.game, {{1, {{-200, -200, 400, 400}}, {wallToward(row.wall, 3.045)}}});
        const double heading = (row.wall + row.approach) * M_PI / 180;
        const double xv = row.speed * std::sin(heading), yv = row.speed * std::cos(heading);
        course.putBall(1, 0, 0, 0, xv, yv);
        Self::set_private_elev(self, row.elev);
        Self::set_private_col(self, 0);
        Self::set_private_vol(self, -1);
        ASSERT_EQ(course.collideWithWalls(), 0) << row.name;
        ASSERT_TRUE(course.ballStateIsANumber()) << row.name;
        EXPECT_EQ(Self::get_private_lcol(self), 0) << row.name;
        if (!row.bounces) {
            EXPECT_EQ(Self::get_private_xv(self), xv) << row.name;
            EXPECT_EQ(Self::get_private_yv(self), yv) << row.name;
            EXPECT_EQ(Self::get_private_vol(self), -1) << row.name << ": no sound";
            continue;
        }
        EXPECT_GT(Self::get_private_col(self), 0) << row.name;
        EXPECT_LT(Self::get_private_col(self), 16) << row.name;
        EXPECT_NEAR(Self::get_private_nx(self), std::sin(row.wall * M_PI / 180), row.tolerance) << row.name;
        EXPECT_NEAR(Self::get_private_ny(self), std::cos(row.wall * M_PI / 180), row.tolerance) << row.name;
        // The reflection about the direction found.
        const double nx = Self::get_private_nx(self), ny = Self::get_private_ny(self);
        const double toward = xv * nx + yv * ny;
        EXPECT_NEAR(toward, row.speed * std::cos(row.approach * M_PI / 180), row.speed * row.tolerance)
            << row.name;
        EXPECT_NEAR(Self::get_private_dotp(self), toward, 1e-12) << row.name;
        EXPECT_NEAR(Self::get_private_xv(self), xv - 1.8 * toward * nx, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_yv(self), yv - 1.8 * toward * ny, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_xv(self) * nx + Self::get_private_yv(self) * ny, -0.8 * toward, 1e-9)
            << row.name;
        EXPECT_NEAR(Self::get_private_vol(self), std::min(1.0, toward * 0.25), 1e-9) << row.name;
        const std::string hit = course.latestSound();
        EXPECT_TRUE(hit == "Sft_Hit1" || hit == "Sft_Hit2") << row.name << ": " << hit;
        // The direction of the first contact, the ring point behind the ball.
        const double can = std::fmod(std::atan2(xv, yv) * 180 / M_PI + 180, 360);
        EXPECT_NEAR(Self::get_private_can(self), can, 1e-9) << row.name;
        EXPECT_EQ(Self::get_private_startcol(self), int32_t(can / 22.5)) << row.name;
    }
}

// A contact keeps the ring point of its first sub-step while it lasts; a new one takes
// the ball's direction: straight along +y gives the point behind it, 8, along -y 0.
TEST(GameMain, AContactKeepsTheDirectionOfItsFirstSubStep) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {wallToward(0, 3.87), wallToward(180, 3.87)}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        double yv;
        int32_t colBefore, startcolBefore;
        double can;
        int32_t startcol;
    } cases[] = {{1, 0, 3, 180, 8}, {-1, 0, 3, 0, 0}, {1, 6, 3, -1, 3}};
    for (const auto& row : cases) {
        course.putBall(1, 0, 0, 0, 0, row.yv);
        Self::set_private_col(self, row.colBefore);
        Self::set_private_startcol(self, row.startcolBefore);
        Self::set_private_can(self, -1);
        ASSERT_EQ(course.collideWithWalls(), 0);
        EXPECT_EQ(Self::get_private_lcol(self), row.colBefore);
        EXPECT_EQ(Self::get_private_col(self), 11) << "6 and 5 points, point 0 counted twice";
        EXPECT_EQ(Self::get_private_can(self), row.can) << row.yv << " " << row.colBefore;
        EXPECT_EQ(Self::get_private_startcol(self), row.startcol) << row.yv << " " << row.colBefore;
        // Between leaves its counter, Main's `a`, one past the last fine point.
        EXPECT_EQ(Self::get_private_a(self), 8);
    }
    // A ball buried in a wall has every point touching, 17 with the first repeated: no
    // bounce.
    CourseGame buried({{1, {{-200, -200, 400, 400}}, {{-20, -20, 40, 40}}}});
    buried.putBall(1, 0, 0, 0, 3, 1);
    Self::set_private_col(buried.self, 0);
    ASSERT_EQ(buried.collideWithWalls(), 0);
    EXPECT_EQ(Self::get_private_col(buried.self), 17);
    EXPECT_EQ(Self::get_private_xv(buried.self), 3);
    EXPECT_EQ(Self::get_private_yv(buried.self), 1);
}

// Two posts touching the ring at opposite points, 2 and 10, whose directions cancel to
// the last bit: the wall direction has length 0, its unit vector and the speed toward
// it are NaN, so the ball is not deflected and makes no sound, and its velocity stays a
// number.
TEST(GameMain, TouchingPointsThatCancelLeaveTheVelocityAlone) {
    const double post = 6 * std::sin(M_PI / 4);
    CourseGame course({{1,
                        {{-200, -200, 400, 400}},
                        {{post - 0.15, post - 0.15, 0.3, 0.3}, {-post - 0.15, -post - 0.15, 0.3, 0.3}}}});
    Quenvar::MovieClipObject* self = course.self;
    for (auto [xv, yv] : {std::pair{1.0, 0.5}, std::pair{-2.0, 3.0}, std::pair{0.0, -4.0}}) {
        course.putBall(1, 0, 0, 0, xv, yv);
        Self::set_private_col(self, 0);
        Self::set_private_vol(self, -1);
        ASSERT_EQ(course.collideWithWalls(), 0);
        EXPECT_EQ(Self::get_private_col(self), 2);
        EXPECT_EQ(Self::get_private_avx(self), 0);
        EXPECT_EQ(Self::get_private_avy(self), 0);
        EXPECT_EQ(Self::get_private_dis(self), 0);
        EXPECT_TRUE(std::isnan(Self::get_private_nx(self)));
        EXPECT_TRUE(std::isnan(Self::get_private_dotp(self)));
        EXPECT_EQ(Self::get_private_xv(self), xv);
        EXPECT_EQ(Self::get_private_yv(self), yv);
        EXPECT_EQ(Self::get_private_vol(self), -1);
        EXPECT_TRUE(course.ballStateIsANumber());
    }
}

// A ball at -100 or lower vanishes where it is, at the board point of its ground, and
// comes back at rest where its last stroke was played; at -99.9 it keeps falling. The
// slope push of the sub-step is taken off the velocity, except on a conveyor.
TEST(GameMain, ALostBallComesBackToItsLastStroke) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    for (double z : {-100.0, -99.9}) {
        course.putBall(0, 30, 40, z, 2, 1);
        Self::set_private_cfz(self, -100);
        Self::set_private_pxp(self, 10);
        Self::set_private_pyp(self, 20);
        Self::set_private_pzp(self, 5);
        Self::set_private_pcfloor(self, 1);
        Self::set_private_lyp(self, -7);
        ASSERT_EQ(course.collideWithWalls(), 0) << z;
        const bool lost = z <= -100;
        EXPECT_EQ(Self::get_private_md(self), lost ? 0 : 1) << z;
        EXPECT_EQ(Self::get_private_xp(self), lost ? 10 : 30) << z;
        EXPECT_EQ(Self::get_private_zp(self), lost ? 5 : z) << z;
        EXPECT_EQ(Self::get_private_xv(self), lost ? 0 : 2) << z;
        EXPECT_EQ(Self::get_private_lyp(self), lost ? 20 : -7) << z;
        EXPECT_EQ(Self::get_private_cfloor(self), lost ? 1 : 0) << z;
    }
    Quenvar::DisplayObject* drop = course.ballChild("balldrop");
    ASSERT_NE(drop, nullptr);
    const auto [x, y] = course.boardPoint(30, 40, -100);
    EXPECT_NEAR(Display::call_get_x(drop), x, 0.05);
    EXPECT_NEAR(Display::call_get_y(drop), y, 0.05);
    EXPECT_EQ(abcblock::Api::vantor_display_MovieClip::instance::call_get_currentFrame(
                  static_cast<Quenvar::MovieClipObject*>(drop)),
              47)
        << "at its \"vapour\" label";
    EXPECT_EQ(course.latestSound(), "vanish");

    for (bool onConveyor : {false, true}) {
        course.putBall(1, 0, 0, 0, 2, 1);
        Self::set_private_xvstore(self, 0.5);
        Self::set_private_yvstore(self, -1);
        Self::set_private_onconv(self, onConveyor);
        ASSERT_EQ(course.collideWithWalls(), 0);
        EXPECT_EQ(Self::get_private_xv(self), onConveyor ? 2 : 1.75) << onConveyor;
        EXPECT_EQ(Self::get_private_yv(self), onConveyor ? 1 : 1.5) << onConveyor;
    }
    EXPECT_TRUE(course.game.player.traces.empty()) << course.game.player.traces.front();
}

// Through the frame loop: a ball rolling off the only ground of the course falls to
// floor 0, lands on -100 and is back where it was struck, ready for the next stroke.
TEST(GameMain, ABallOffTheCourseIsReturnedByTheFrameLoop) {
    CourseGame course({{1, {{-200, -200, 260, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    course.putBall(1, 50, 0, 0, 3, 0);
    Self::set_private_pxp(self, 50);
    Self::set_private_pyp(self, 0);
    Self::set_private_pzp(self, 0);
    Self::set_private_pcfloor(self, 1);
    int frames = 0;
    while (Self::get_private_md(self) == 1 && frames < 400) {
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frames;
        ASSERT_TRUE(course.ballStateIsANumber()) << frames;
        ++frames;
    }
    EXPECT_EQ(Self::get_private_md(self), 0);
    EXPECT_EQ(Self::get_private_xp(self), 50);
    EXPECT_EQ(Self::get_private_zp(self), 0);
    EXPECT_EQ(Self::get_private_cfloor(self), 1);
    EXPECT_EQ(course.latestSound(), "vanish");
    EXPECT_TRUE(course.game.player.traces.empty()) << course.game.player.traces.front();
}

// The climb to the floor above at an elevation of 55 or more, once a call; the surface
// kind of the hole's row, kept for any code but 1, 2 and 3 (strictly compared); the
// water ripple at the ball's ground point at the size asked.
TEST(GameMain, ElevationSurfaceAndRippleFollowTheCourse) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        double elev;
        double elevAfter, floorAfter, rampup;
    } climbs[] = {{55, -45, 4, 1}, {54.99, 54.99, 3, 0}, {60, -40, 4, 1}, {160, 60, 4, 1}};
    for (const auto& row : climbs) {
        Self::set_private_cfloor(self, 3);
        Self::set_private_elev(self, row.elev);
        Self::set_private_rampup(self, 0);
        Self::set_private_cfz(self, 200 + row.elev);
        Self::call_private_elevThresh(self);
        EXPECT_EQ(Self::get_private_elev(self), row.elevAfter) << row.elev;
        EXPECT_EQ(Self::get_private_cfloor(self), row.floorAfter) << row.elev;
        EXPECT_EQ(Self::get_private_rampup(self), row.rampup) << row.elev;
        EXPECT_DOUBLE_EQ(Self::get_private_cfz(self), 200 + row.elev) << row.elev << ": the climb keeps cfz";
    }

    auto* holes = course.game.newArray(19);
    Self::set_private_holes(self, holes);
    Self::set_private_hole(self, 2);
    const struct {
        Atom code;
        const char* surface;
    } codes[] = {{Quenvar::intToAtom(0), ""},
                 {Quenvar::intToAtom(2), "Ice"},
                 {Quenvar::intToAtom(4), "Ice"},
                 {Quenvar::intToAtom(1), "Sft"},
                 {Quenvar::intToAtom(3), "Hrd"},
                 {Quenvar::stringToAtom(course.game.string("1")), "Hrd"},
                 {course.game.core->doubleToAtom(2.0), "Ice"}};
    Self::set_private_surface(self, course.game.string(""));
    for (const auto& row : codes) {
        auto* cells = course.game.newArray(13);
        cells->setUintProperty(12, row.code);
        holes->setUintProperty(2, cells->toAtom());
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_PickSurface(self); }), 0);
        EXPECT_EQ(text(Self::get_private_surface(self)), row.surface);
    }
    Self::set_private_hole(self, 5);
    EXPECT_EQ(course.game.errorOf([&] { Self::call_private_PickSurface(self); }), 1010) << "no row";
    Self::set_private_holes(self, nullptr);
    EXPECT_EQ(course.game.errorOf([&] { Self::call_private_PickSurface(self); }), 1009) << "no table";

    Self::set_private_xp(self, 100);
    Self::set_private_yp(self, 200);
    Self::set_private_zp(self, 40);
    Self::set_private_cfz(self, 25);
    Quenvar::DisplayObject* ripple = course.ballChild("ballripple");
    ASSERT_NE(ripple, nullptr);
    for (int32_t size : {1, 2}) {
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_Ballripple(self, size); }), 0);
        EXPECT_NEAR(Display::call_get_scaleX(ripple), size * 0.55, 1e-3) << size;
        EXPECT_NEAR(Display::call_get_scaleY(ripple), size * 0.25, 1e-3) << size;
        const auto [x, y] = course.boardPoint(100, 200, 25);
        EXPECT_NEAR(Display::call_get_x(ripple), x, 0.05) << size;
        EXPECT_NEAR(Display::call_get_y(ripple), y, 0.05) << size;
        EXPECT_EQ(abcblock::Api::vantor_display_MovieClip::instance::call_get_currentFrame(
                      static_cast<Quenvar::MovieClipObject*>(ripple)),
                  3);
        const std::string splash = course.latestSound();
        EXPECT_TRUE(splash == "Waterhit1" || splash == "Waterhit2") << splash;
    }
    EXPECT_TRUE(course.game.player.traces.empty()) << course.game.player.traces.front();
}

// A course element's zone is the shape of its clip among the floor clip's "ramps": the
// ball's centre alone decides, however close the ball's edge or high the ball. A floor
// clip the hit map lacks raises 1009 at the read of its "ramps", an element it lacks
// 1009 at the zone test, and a child that is no movie clip fails the conversion (1034).
TEST(GameMain, AnElementsZoneHoldsTheBallsCentreOnly) {
    CourseGame course({{9, {{-200, -200, 400, 400}}, {}, {{"ramp05", {10, 10, 20, 20}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        double x, y, z;
        int32_t answer;
    } cases[] = {
        {20, 20, 800, 1}, {10.2, 29.8, 800, 1}, {9.8, 20, 800, 0}, {20, 31, 800, 0}, {20, 20, 5000, 1}};
    for (const auto& row : cases) {
        course.putBall(9, row.x, row.y, row.z);
        EXPECT_EQ(course.inZone("lev09", "ramp05"), row.answer) << row.x << "," << row.y << "," << row.z;
    }
    auto* element = static_cast<Quenvar::DisplayObject*>(Self::get_private_clip1(self));
    EXPECT_EQ(text(Display::call_get_name(element)), "ramp05") << "clip1 is the element's clip";
    EXPECT_EQ(course.inZone("lev10", "ramp05"), -1009);
    EXPECT_EQ(course.inZone("lev09", "ramp99"), -1009);
    Quenvar::ScriptObject* floor9 = Quenvar::atomObject(course.game.toplevel->getPublicProperty(
        Self::get_private_levs(self)->toAtom(), course.game.string("lev09")));
    Quenvar::ScriptObject* shape = course.game.newApi(abcblock::Api::vantor_display_Shape::classIndex);
    Display::call_set_name(static_cast<Quenvar::DisplayObject*>(shape), course.game.string("flat"));
    HitMapContainer::call_addChild(
        static_cast<Quenvar::ContainerObject*>(Quenvar::atomObject(
            course.game.toplevel->getPublicProperty(floor9->toAtom(), course.game.string("ramps")))),
        static_cast<Quenvar::DisplayObject*>(shape));
    EXPECT_EQ(course.inZone("lev09", "flat"), -1034);
}

// The element clip `element` of floor clip `floorClip`, to move or scale it.
Quenvar::DisplayObject* courseElementClip(CourseGame& course, const char* floorClip, const char* element) {
    Quenvar::ScriptObject* floorObject = Quenvar::atomObject(course.game.toplevel->getPublicProperty(
        Self::get_private_levs(course.self)->toAtom(), course.game.string(floorClip)));
    auto* ramps = static_cast<Quenvar::ContainerObject*>(Quenvar::atomObject(
        course.game.toplevel->getPublicProperty(floorObject->toAtom(), course.game.string("ramps"))));
    return HitMapContainer::call_getChildByName(ramps, course.game.string(element));
}

// The ground state a test sets before calling an element, as the surface reset leaves it.
void resetCourseSurface(Quenvar::MovieClipObject* self) {
    Self::set_private_elev(self, 0);
    Self::set_private_fric(self, 0.02);
    Self::set_private_rampup(self, 0);
    Self::set_private_onconv(self, false);
    Self::set_private_xvstore(self, 0);
    Self::set_private_yvstore(self, 0);
    Self::set_private_cfz(self, 0);
}

// A ramp L = 100 units long (its clip's vertical scale 1) at the origin: its height at the
// ball is its profile at t = 1 − fdir × (clip − ball) / L along its axis, times its
// height; the push stored is the profile's slope times 0.18 of height over length, and
// only while the ball touches the ramp (within 4 units above it) off a conveyor. Ground
// at 55 or more is the floor above; once the ball has climbed, later ramps keep away.
TEST(GameMain, ARampRaisesTheGroundAlongItsAxisAndPushesDownhill) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}, {{"ramp01", {-100, -100, 200, 200}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        const char* name;
        int32_t fperc, fdir;
        const char* axis;
        int32_t curve;
        double x, y, z;
        double elevBefore;
        bool onconv, rampup;
        double elev, xvstore, yvstore, cfloor;
    } cases[] = {
        {"straight, falling toward -x", 40, 1, "x", 0, -50, 0, 0, 0, false, false, 20, 0.072, 0, 1},
        {"straight, falling toward +x", 40, -1, "x", 0, 25, 0, 0, 0, false, false, 30, -0.072, 0, 1},
        {"along y", 40, 1, "y", 0, 30, -50, 0, 0, false, false, 20, 0, 0.072, 1},
        {"any other axis is y", 40, 1, "z", 0, 30, -50, 0, 0, false, false, 20, 0, 0.072, 1},
        {"flat at the low end", 40, 1, "x", -1, -50, 0, 0, 0, false, false, 40 * (1 - std::sqrt(0.75)),
         0.072 * 4 * (1 - std::sqrt(0.75)), 0, 1},
        {"flat at the top", 40, 1, "x", 1, -50, 0, 0, 0, false, false, 40 * std::sqrt(0.75),
         0.072 * 4 * (1 - std::sqrt(0.75)), 0, 1},
        {"an S, steepest halfway", 40, 1, "x", 2, -50, 0, 0, 0, false, false, 20, 0.144, 0, 1},
        {"in the air above it: no push", 40, 1, "x", 0, -50, 0, 24, 0, false, false, 20, 0, 0, 1},
        {"just touching", 40, 1, "x", 0, -50, 0, 23.9, 0, false, false, 20, 0.072, 0, 1},
        {"on a conveyor: height, no push", 40, 1, "x", 0, -50, 0, 0, 0, true, false, 20, 0, 0, 1},
        {"below higher ground", 40, 1, "x", 0, -50, 0, 0, 30, false, false, 30, 0, 0, 1},
        {"after a climb", 40, 1, "x", 0, -50, 0, 0, 0, false, true, 0, 0, 0, 1},
        {"at 55 the floor above", 100, 1, "x", 0, -45, 0, 0, 0, false, false, -45, 0.18, 0, 2},
        {"just under 55", 100, 1, "x", 0, -45.01, 0, 0, 0, false, false, 54.99, 0.18, 0, 1},
        {"outside the zone", 40, 1, "x", 0, -150, 0, 0, 0, false, false, 0, 0, 0, 1},
    };
    for (const auto& row : cases) {
        course.putBall(1, row.x, row.y, row.z);
        resetCourseSurface(self);
        Self::set_private_elev(self, row.elevBefore);
        Self::set_private_onconv(self, row.onconv);
        Self::set_private_rampup(self, row.rampup ? 1 : 0);
        ASSERT_EQ(course.game.errorOf([&] {
            Self::call_private_ramp(self, course.game.string("lev01"), course.game.string("ramp01"),
                                    row.fperc, row.fdir, course.game.string(row.axis), row.curve);
        }),
                  0)
            << row.name;
        ASSERT_TRUE(course.ballStateIsANumber()) << row.name;
        EXPECT_NEAR(Self::get_private_elev(self), row.elev, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_xvstore(self), row.xvstore, 1e-12) << row.name;
        EXPECT_NEAR(Self::get_private_yvstore(self), row.yvstore, 1e-12) << row.name;
        EXPECT_EQ(Self::get_private_cfloor(self), row.cfloor) << row.name;
        if (row.cfloor == 2) {
            EXPECT_EQ(Self::get_private_rampup(self), 1) << row.name;
            EXPECT_NEAR(Self::get_private_cfz(self), 55, 1e-9)
                << row.name << ": the ground stays where it was";
        }
    }
    // The length is the clip's vertical scale times 100, and the high end its position.
    Quenvar::DisplayObject* clip = courseElementClip(course, "lev01", "ramp01");
    Display::call_set_scaleY(clip, 2);
    Display::call_set_x(clip, 50);
    course.putBall(1, 0, 0, 0);
    resetCourseSurface(self);
    Self::call_private_ramp(self, course.game.string("lev01"), course.game.string("ramp01"), 40, 1,
                            course.game.string("x"), 0);
    EXPECT_NEAR(Self::get_private_elev(self), 40 * 0.75, 1e-9);
    EXPECT_NEAR(Self::get_private_xvstore(self), 40 * 0.18 / 200, 1e-12);
}

// A vortex of outer radius R = 100 at the origin: t runs from 0 at the outer rim to 1 at
// the inner one (R × finner); a mound rises toward the centre and pushes outward, a funnel
// sinks below the ground around it and pulls inward, and holds a ball at its bottom with
// friction 0.2. The ring profile is 0 at both rims and tops halfway, where the push turns;
// fflip turns the profile over. A ball exactly at the centre feels no push.
TEST(GameMain, AVortexMakesAMoundOrAFunnelAboutItsCentre) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}, {{"vort01", {-100, -100, 200, 200}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        const char* name;
        int32_t fperc, curve;
        double inner;
        bool flip;
        double x, y;
        double elev, xvstore, yvstore, fric;
        int32_t side;  // the ring profile's side in `a`; 0 for the others
    } cases[] = {
        {"a mound pushes outward", 40, 0, 0, false, 50, 0, 20, -0.072, 0, 0.02, 0},
        {"a funnel pulls inward", -50, 0, 0.5, false, 0, 75, -25, 0, 0.18, 0.02, 0},
        {"the bottom of a funnel holds the ball", -50, 0, 0.5, false, 0, 50.5, -49.5, 0, 0, 0.2, 0},
        {"inside the inner rim, at the bottom", -50, 0, 0.5, false, 0, 10, -50, 0, 0, 0.02, 0},
        {"a ring, outer half", 40, 2, 0, false, 0, 75, 20, 0, -0.144, 0.02, 1},
        {"a ring, inner half", 40, 2, 0, false, 0, 25, 20, 0, 0.144, 0.02, -1},
        {"a flipped funnel, near its inner rim", -50, 0, 0.5, true, 0, 60, -10, 0, -0.18, 0.02, 0},
        {"a flipped funnel is deepest at the outer rim", -50, 0, 0.5, true, 0, 99, -49, 0, -0.18, 0.02, 0},
        {"height 0 never acts", 0, 0, 0, false, 50, 0, 0, 0, 0, 0.02, 0},
        {"at the very centre of a mound", 40, 0, 0, false, 0, 0, 40, 0, 0, 0.02, 0},
        {"at the very centre of a ringed mound", 40, 0, 0.5, false, 0, 0, 40, 0, 0, 0.02, 0},
    };
    for (const auto& row : cases) {
        course.putBall(1, row.x, row.y, -100);
        resetCourseSurface(self);
        Self::set_private_a(self, 0);
        ASSERT_EQ(course.game.errorOf([&] {
            Self::call_private_vortex(self, course.game.string("lev01"), course.game.string("vort01"),
                                      row.fperc, row.curve, row.inner, row.flip);
        }),
                  0)
            << row.name;
        ASSERT_TRUE(course.ballStateIsANumber()) << row.name;
        EXPECT_NEAR(Self::get_private_elev(self), row.elev, 1e-6) << row.name;
        EXPECT_NEAR(Self::get_private_xvstore(self), row.xvstore, 1e-12) << row.name;
        EXPECT_NEAR(Self::get_private_yvstore(self), row.yvstore, 1e-12) << row.name;
        EXPECT_FALSE(std::isnan(Self::get_private_xvstore(self)) ||
                     std::isnan(Self::get_private_yvstore(self)))
            << row.name;
        EXPECT_EQ(Self::get_private_fric(self), row.fric) << row.name;
        EXPECT_EQ(Self::get_private_a(self), row.side) << row.name;
    }
    // A funnel under higher ground lowers it; a mound under higher ground leaves it.
    course.putBall(1, 50, 0, -100);
    resetCourseSurface(self);
    Self::set_private_elev(self, 30);
    Self::call_private_vortex(self, course.game.string("lev01"), course.game.string("vort01"), 40, 0, 0,
                              false);
    EXPECT_EQ(Self::get_private_elev(self), 30);
    EXPECT_EQ(Self::get_private_xvstore(self), 0);
}

// The helix about its clip: its height is (fbase + the ball's angle about it) × 10/27,
// turned over when it winds the other way; a ball on the spiral is lifted and pushed
// along it (at 55 it climbs to the floor above), one more than 5 units below its surface
// (allowing for twice its vertical speed) drops through to the floor below.
TEST(GameMain, TheHelixLiftsTheBallAlongItsSpiral) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}, {{"helix01", {-100, -100, 200, 200}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const double third = 90 * 0.37037037037037035, twoThirds = 180 * 0.37037037037037035;
    const struct {
        const char* name;
        int32_t cwise;
        double x, y, z, zv;
        double cfloor, elev, xv, yv;
    } cases[] = {
        {"a quarter turn up", 1, 0, -50, 30, 0, 1, third, 0.05, 0},
        {"half a turn up, to the floor above", 1, -50, 0, 65, 0, 2, twoThirds - 100, 0, -0.05},
        {"three quarters up", 1, 0, 50, 96, 0, 2, 0, -0.05, 0},
        {"wound the other way", -1, 0, -50, 65, 0, 2, 100 - third - 100, -0.05, 0},
        {"above the spiral: lifted, no push", 1, 0, -50, 40, 0, 1, third, 0, 0},
        {"too far below it drops", 1, 0, -50, 28, 0, 0, 0, 0, 0},
        {"falling fast drops too", 1, 0, -50, 30, 10, 0, 0, 0, 0},
        {"where its height is 0 drops", 1, 50, 0, 30, 0, 0, 0, 0, 0},
    };
    for (const auto& row : cases) {
        course.putBall(1, row.x, row.y, row.z);
        resetCourseSurface(self);
        Self::set_private_zv(self, row.zv);
        ASSERT_EQ(course.game.errorOf([&] {
            Self::call_private_helix(self, course.game.string("lev01"), course.game.string("helix01"), 100,
                                     row.cwise, 90);
        }),
                  0)
            << row.name;
        ASSERT_TRUE(course.ballStateIsANumber()) << row.name;
        EXPECT_EQ(Self::get_private_cfloor(self), row.cfloor) << row.name;
        EXPECT_NEAR(Self::get_private_elev(self), row.elev, 1e-6) << row.name;
        EXPECT_NEAR(Self::get_private_xv(self), row.xv, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_yv(self), row.yv, 1e-9) << row.name;
    }
}

// A platform raises lower ground to its height and nothing more: no push, no climb.
TEST(GameMain, APlatformRaisesLowerGroundOnly) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}, {{"plat01", {-10, -10, 20, 20}}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        int32_t height;
        double x, elevBefore, elev;
    } cases[] = {{50, 0, 0, 50}, {50, 0, 60, 60}, {70, 0, 0, 70}, {50, 20, 0, 0}};
    for (const auto& row : cases) {
        course.putBall(1, row.x, 0, 0);
        resetCourseSurface(self);
        Self::set_private_elev(self, row.elevBefore);
        ASSERT_EQ(course.game.errorOf([&] {
            Self::call_private_platform(self, course.game.string("lev01"), course.game.string("plat01"),
                                        row.height);
        }),
                  0);
        EXPECT_EQ(Self::get_private_elev(self), row.elev) << row.height << " at " << row.x;
        EXPECT_EQ(Self::get_private_cfloor(self), 1);
        EXPECT_EQ(Self::get_private_xvstore(self), 0);
        EXPECT_EQ(Self::get_private_rampup(self), 0);
    }
}

// A ball on a floor's ground runs that floor's rows in their order with their own
// arguments: floor 3's S-shaped ramp of 100 falling toward +x, floor 2's platform of 50
// under which its later, lower ramps change nothing while a higher ramp overrides a lower
// one's push, floor 8's helix up to floor 9. A ball off the ground runs none.
TEST(GameMain, TheFloorsRowsRunInOrderWhileTheBallHasGround) {
    const CourseArea all{-200, -200, 400, 400};
    CourseGame course({{3, {all}, {}, {{"ramp01", {0, -50, 100, 100}}}},
                       {2,
                        {all},
                        {},
                        {{"ramp08", {-100, -100, 100, 100}},
                         {"ramp07", {-100, -100, 100, 100}},
                         {"plat01", {-30, -90, 20, 20}}}},
                       {8, {all}, {}, {{"helix01", {-100, -100, 200, 200}}}},
                       {7, {{150, 150, 10, 10}}, {}, {{"ramp01", all}}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        const char* name;
        double floor, x, y, z;
        double cfloor, elev, xvstore, yvstore, shad;
    } cases[] = {
        {"floor 3's ramp halfway", 3, 50, 0, 200, 3, 50, -0.36, 0, 1},
        {"floor 2: the higher of two ramps", 2, -20, -50, 100, 2, 40, 0.09, 0, 1},
        {"floor 2: the platform under lower ramps", 2, -20, -80, 100, 2, 50, 0, 0, 1},
        {"floor 8's helix to floor 9", 8, -50, 0, 765, 9, 180 * 0.37037037037037035 - 100, 0, 0, 1},
        {"floor 7 without ground under the ball", 7, 0, 0, 650, 7, 0, 0, 0, 0},
    };
    for (const auto& row : cases) {
        course.putBall(row.floor, row.x, row.y, row.z);
        resetCourseSurface(self);
        ASSERT_EQ(course.testFloors(), 0) << row.name;
        ASSERT_TRUE(course.ballStateIsANumber()) << row.name;
        EXPECT_EQ(Self::get_private_cfloor(self), row.cfloor) << row.name;
        EXPECT_NEAR(Self::get_private_elev(self), row.elev, 1e-9) << row.name;
        EXPECT_NEAR(Self::get_private_xvstore(self), row.xvstore, 1e-12) << row.name;
        EXPECT_NEAR(Self::get_private_yvstore(self), row.yvstore, 1e-12) << row.name;
        EXPECT_EQ(Self::get_private_shad(self), row.shad) << row.name;
    }
    // A floor clip without an element its rows name ends the sub-step with 1009.
    Quenvar::DisplayObject* plat = courseElementClip(course, "lev02", "plat01");
    Display::call_set_name(plat, course.game.string("gone"));
    course.putBall(2, -20, -50, 100);
    EXPECT_EQ(course.testFloors(), 1009);
}

// A ball rolled into one of floor 1's funnels is drawn toward its centre and comes to rest
// at its bottom, the frame loop never meeting a script error or a NaN.
TEST(GameMain, ABallRolledIntoAFunnelRestsAtItsBottom) {
    CourseGame course({{1, {{-400, -400, 800, 800}}, {}, {{"vort01", {-100, -100, 200, 200}}}}});
    Quenvar::MovieClipObject* self = course.self;
    course.putBall(1, 150, 0, 0, -2, 0.3);
    int frames = 0;
    while (Self::get_private_md(self) == 1 && frames < 600) {
        ASSERT_EQ(course.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0) << frames;
        ASSERT_TRUE(course.ballStateIsANumber()) << frames;
        ++frames;
    }
    EXPECT_EQ(Self::get_private_md(self), 0) << "at rest after " << frames << " frames";
    EXPECT_LT(std::hypot(Self::get_private_xp(self), Self::get_private_yp(self)), 10);
    EXPECT_LT(Self::get_private_elev(self), -15);
}

// The course layout's row `order` of floor `floor`.
const game::course::Element& courseRow(int floor, int order) {
    for (const game::course::Element& row : game::course::kElements)
        if (row.floor == floor && row.order == order) return row;
    ADD_FAILURE() << "no row " << order << " on floor " << floor;
    return game::course::kElements[0];
}

// A row runs while its condition holds: floor 9's ice cups and magnets for their own hole
// only, floor 8's block while `blockstate` is true, the others always. Its arguments read
// the slots they name at the moment of the call, as the declared parameters take them.
TEST(GameMain, AnElementRowRunsOnItsConditionWithItsArgumentsReadNow) {
    CourseGame course({{1, {{-200, -200, 400, 400}}, {}}});
    Quenvar::MovieClipObject* self = course.self;
    const struct {
        int floor, order;
        int32_t hole;
        bool blockstate, runs;
    } conditions[] = {
        {9, 4, 5, true, true},   {9, 5, 5, true, true},    {9, 4, 6, true, false}, {9, 6, 6, true, true},
        {9, 7, 5, true, false},  {9, 7, 1, true, false},   {8, 17, 1, true, true}, {8, 17, 1, false, false},
        {9, 26, 1, false, true}, {8, 16, 18, false, true}, {8, 1, 9, false, true}, {8, 1, 10, false, false},
    };
    for (const auto& row : conditions) {
        Self::set_private_hole(self, row.hole);
        Self::set_private_blockstate(self, row.blockstate);
        EXPECT_EQ(abcblock::Main::code::elementRowHolds(self, courseRow(row.floor, row.order)), row.runs)
            << "floor " << row.floor << " row " << row.order << " on hole " << row.hole;
    }
    Self::set_private_xv(self, 3);
    Self::set_private_yv(self, 2);
    Self::set_private_xp(self, 10);
    Self::set_private_yp(self, -20);
    Self::set_private_pcfloor(self, 4);
    ASSERT_EQ(course.game.errorOf([&] {
        Quenvar::MethodFrameScope scope(course.game.core, course.env);
        auto call = [&](int floor, int order) {
            return abcblock::Main::code::ElementCall{scope.frame(), self, course.env,
                                                     courseRow(floor, order)};
        };
        EXPECT_EQ(call(9, 26).number(2), -3) << "minus abs(xv)";
        Self::set_private_xv(self, -3);
        EXPECT_EQ(call(9, 26).number(2), -3) << "minus abs(xv)";
        EXPECT_EQ(call(8, 8).number(6), -2) << "minus yv";
        EXPECT_EQ(call(8, 8).integer(2), 9);
        EXPECT_EQ(call(5, 1).number(3), 176) << "xp + 166";
        EXPECT_NEAR(call(5, 1).number(4), 192.3, 1e-12) << "yp + 212.3";
        EXPECT_EQ(call(5, 1).number(6), -3) << "xv";
        EXPECT_EQ(text(call(5, 1).text(0)), "lev05");
        EXPECT_EQ(call(4, 3).integer(2), 4) << "pcfloor";
        EXPECT_TRUE(call(5, 2).flag(5)) << "floor 5's flipped funnel";
        EXPECT_FALSE(call(1, 2).flag(5));
        EXPECT_NEAR(call(9, 8).number(4), 0.2, 1e-15);
        EXPECT_EQ(text(call(8, 16).text(1)), "helix01");
    }),
              0);
    for (auto operation : {game::course::Operation::Ramp, game::course::Operation::Vortex,
                           game::course::Operation::Helix, game::course::Operation::Platform})
        EXPECT_NE(abcblock::Main::code::elementCaller(operation), nullptr);
}

}  // namespace

namespace {

namespace HoleCheckClip = abcblock::Api::vantor_display_MovieClip::instance;

// Main on floor 4's ground with the cups and transfer holes the test places, the game's
// own score tab and scenery, and the holes' table start-up fills: a hole is a circle of
// its radius about its clip's point, among the floor clip's own children.
struct HoleCheckGame {
    HoleCheckGame() : course({{4, {{-2000, -2000, 4000, 4000}}, {}}}) {
        self = course.self;
        Self::set_private_scoretab(self, made("Infotab"));
        Self::set_private_gamebg(self, made("Gamebg"));
        Self::set_private_hole(self, 1);
        Self::set_private_par(self, 5);
        Self::set_private_syncTimer(self, 1000);
    }
    Quenvar::ScriptObject* made(const char* className) {
        const Atom type = course.game.toplevel->getDefinitionByName(course.game.string(className));
        Atom receiver[] = {type};
        return Quenvar::atomObject(Quenvar::atomObject(type)->construct(0, receiver));
    }
    Quenvar::DisplayObject* child(Quenvar::ScriptObject* holder, const char* name) {
        return HitMapContainer::call_getChildByName(static_cast<Quenvar::ContainerObject*>(holder),
                                                    course.game.string(name));
    }
    void placeHole(const char* floorName, const char* holeName, double x, double y, double radius = 8) {
        auto* floorClip = child(Self::get_private_levs(self), floorName);
        Quenvar::DisplayObject* hole = child(floorClip, holeName);
        if (!hole) {
            hole = course.game.newClip();
            Display::call_set_name(hole, course.game.string(holeName));
            HitMapContainer::call_addChild(static_cast<Quenvar::ContainerObject*>(floorClip), hole);
        }
        Display::call_set_x(hole, x);
        Display::call_set_y(hole, y);
        auto* shape = static_cast<Quenvar::ShapeObject*>(
            course.game.newApi(abcblock::Api::vantor_display_Shape::classIndex));
        auto* graphics = static_cast<Quenvar::GraphicsObject*>(
            abcblock::Api::vantor_display_Shape::instance::call_get_graphics(shape));
        HitMapGraphics::call_beginFill(graphics, 0x202020, 1);
        HitMapGraphics::call_drawCircle(graphics, 0, 0, radius);
        HitMapGraphics::call_endFill(graphics);
        HitMapContainer::call_addChild(static_cast<Quenvar::ContainerObject*>(hole), shape);
    }
    // The ball on floor 4's ground (or `above` it) at (x, y), moving along +x at `speed`.
    void rollBall(double x, double y, double speed, double above = 0) {
        course.putBall(4, x, y, 300 + above, speed, 0);
        Self::set_private_cfz(self, 300);
        Self::set_private_speed(self, speed);
        for (const char* picture : {"ball02", "ballmo1", "shadow01"})
            Display::call_set_visible(course.ballChild(picture), true);
    }
    struct Return {
        int32_t floor;
        double xp, yp, zp, xv, yv, zv, wait;
    };
    int32_t holecheck(const char* floorName, const char* holeName, const Return& to, double flag) {
        return course.game.errorOf([&] {
            Self::call_private_holecheck(self, course.game.string(floorName), course.game.string(holeName),
                                         to.floor, to.xp, to.yp, to.zp, to.xv, to.yv, to.zv, to.wait, flag);
        });
    }
    int32_t holecheckflag(int32_t hole) {
        return course.game.errorOf([&] { Self::call_private_holecheckflag(self, hole); });
    }
    int32_t frameOf(Quenvar::DisplayObject* clip) {
        return HoleCheckClip::call_get_currentFrame(static_cast<Quenvar::MovieClipObject*>(clip));
    }
    double bankEntry(Quenvar::ScriptObject* banks, int32_t index) {
        return course.game.number(course.game.at(Quenvar::atomObject(course.game.at(banks, 0)), index));
    }
    void setBankEntry(Quenvar::ScriptObject* banks, int32_t index, double value) {
        Quenvar::atomObject(course.game.at(banks, 0))
            ->setUintProperty(uint32_t(index), course.game.core->doubleToAtom(value));
    }
    // The cup of `hole` as its row of the holes' table names it.
    void placeCupOf(int32_t hole, double x, double y) {
        auto* row = Quenvar::atomObject(course.game.at(Self::get_private_holes(self), hole));
        placeHole(text(Quenvar::atomString(row->getUintProperty(1))).c_str(),
                  text(Quenvar::atomString(row->getUintProperty(2))).c_str(), x, y);
    }
    double medal(int32_t number) {
        return course.game.number(course.game.at(Self::get_private_medals(self), number));
    }

    CourseGame course;
    Quenvar::MovieClipObject* self = nullptr;
};

// Cups and shafts (flag 0 and up) take a ball slower than `rebound` 8 and throw a faster
// one back up at 60 % of its speed; a flag of -1 takes any ball; water (-2 and lower)
// takes a ball slower than 3.5 and lets a faster one skip (only -2 ripples). A taken
// ball waits where it comes back, for the hole's wait.
TEST(GameMain, HolesTakeASlowBallAndRejectAFastOne) {
    HoleCheckGame holes;
    Quenvar::MovieClipObject* self = holes.self;
    holes.placeHole("lev04", "hole05", 100, 50);
    const HoleCheckGame::Return back{6, 445, 30, 505, 1.5, -2, 3, 700};
    enum Outcome { Taken, JumpsOut, Skips, Ignored };
    const struct {
        double flag, speed;
        Outcome outcome;
    } cases[] = {{1, 8.0, JumpsOut}, {0, 7.9, Taken},    {0, 8.0, JumpsOut}, {0, 12, JumpsOut},
                 {-1, 7.9, Taken},   {-1, 30, Taken},    {-2, 3.4, Taken},   {-2, 3.5, Skips},
                 {-3, 3.4, Taken},   {-3, 3.5, Ignored}, {-1.5, 20, Taken}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << row.flag << " at speed " << row.speed);
        holes.rollBall(100, 50, row.speed);
        Quenvar::DisplayObject* drop = holes.course.ballChild("balldrop");
        HoleCheckClip::call_gotoAndStop(static_cast<Quenvar::MovieClipObject*>(drop), Quenvar::intToAtom(58),
                                        nullptr);
        ASSERT_EQ(holes.holecheck("lev04", "hole05", back, row.flag), 0);
        ASSERT_TRUE(holes.course.ballStateIsANumber());
        switch (row.outcome) {
            case Taken:
                EXPECT_EQ(Self::get_private_md(self), 2);
                EXPECT_EQ(Self::get_private_time(self), 1700);
                EXPECT_EQ(Self::get_private_cfloor(self), 6);
                EXPECT_EQ(Self::get_private_ocfloor(self), 6);
                EXPECT_EQ(Self::get_private_cfz(self), 500);
                EXPECT_EQ(Self::get_private_xp(self), 445);
                EXPECT_EQ(Self::get_private_zp(self), 505);
                EXPECT_EQ(Self::get_private_lyp(self), 30);
                EXPECT_EQ(Self::get_private_oxv(self), 1.5);
                EXPECT_EQ(Self::get_private_ozv(self), 3);
                EXPECT_EQ(Self::get_private_xv(self), 1.5);
                EXPECT_EQ(holes.course.latestVolume(), 0) << "the rolling loop falls silent";
                EXPECT_EQ(Display::call_get_visible(holes.course.ballChild("ball02")), row.flag == -1);
                // Only water (-2) drowns the ball where it is; other holes drop it into their centre.
                EXPECT_EQ(holes.frameOf(drop), row.flag == -1 ? 58 : row.flag == -2 ? 7 : 1);
                if (row.flag == -2) EXPECT_EQ(holes.course.latestSound(), "Drip");
                break;
            case JumpsOut:
                EXPECT_EQ(Self::get_private_md(self), 1);
                EXPECT_EQ(Self::get_private_zp(self), 301);
                EXPECT_DOUBLE_EQ(Self::get_private_xv(self), row.speed * 0.6);
                EXPECT_EQ(Self::get_private_zv(self), 6);
                EXPECT_EQ(holes.course.latestSound(), "Hrd_Hit1");
                break;
            case Skips:
                EXPECT_EQ(Self::get_private_md(self), 1);
                EXPECT_EQ(Self::get_private_zp(self), 301);
                EXPECT_DOUBLE_EQ(Self::get_private_zv(self), 3.2);
                EXPECT_EQ(Self::get_private_xv(self), row.speed);
                break;
            case Ignored:
                EXPECT_EQ(Self::get_private_md(self), 1);
                EXPECT_EQ(Self::get_private_zp(self), 300);
                EXPECT_EQ(Self::get_private_zv(self), 0);
                break;
        }
    }
    // Off the hole, or a unit or more above its ground, nothing happens.
    for (auto [x, above] : {std::pair{109.0, 0.0}, std::pair{100.0, 1.0}}) {
        holes.rollBall(x, 50, 1, above);
        ASSERT_EQ(holes.holecheck("lev04", "hole05", back, 0), 0);
        EXPECT_EQ(Self::get_private_md(self), 1) << x;
        EXPECT_EQ(Self::get_private_zp(self), 300 + above) << x;
    }
    // A floor the hit map lacks is the script's null read; a hole it lacks is one for a
    // ball on the ground only, at the hit test.
    EXPECT_EQ(holes.holecheck("lev10", "hole05", back, 0), 1009);
    EXPECT_EQ(holes.holecheck("lev04", "hole99", back, 0), 0);
    holes.rollBall(100, 50, 1);
    EXPECT_EQ(holes.holecheck("lev04", "hole99", back, 0), 1009);
}

// A cup or shaft draws a taken ball more than 3 units from its centre toward it, the
// ball hanging 7.2 - 0.8 x dis below the ground; within 3 units it drops. A -1 hole and
// every hole on hole 18 take it at once, hole 18 at any height.
TEST(GameMain, ATakenBallRollsInWithinThreeUnits) {
    HoleCheckGame holes;
    Quenvar::MovieClipObject* self = holes.self;
    holes.placeHole("lev04", "hole05", 100, 50);
    const HoleCheckGame::Return back{6, 445, 30, 505, 0, 0, 0, 500};
    const struct {
        int32_t hole;
        double flag, offset, above;
        bool drops;
    } cases[] = {{1, 0, 3.5, 0, false}, {1, 0, 3.0, 0, true}, {1, 0, 6, 0, false}, {1, -1, 6, 0, true},
                 {18, 0, 6, 0, true},   {18, 0, 0, 40, true}, {1, 0, 0, 40, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "hole " << row.hole << " flag " << row.flag << " " << row.offset
                                        << " from the centre, " << row.above << " up");
        Self::set_private_hole(self, row.hole);
        holes.rollBall(100 - row.offset, 50, 2, row.above);
        ASSERT_EQ(holes.holecheck("lev04", "hole05", back, row.flag), 0);
        ASSERT_TRUE(holes.course.ballStateIsANumber());
        EXPECT_EQ(Self::get_private_md(self), row.drops ? 2 : 1);
        if (row.drops || row.above > 0) continue;
        EXPECT_DOUBLE_EQ(Self::get_private_dis(self), row.offset);
        EXPECT_DOUBLE_EQ(Self::get_private_xv(self), 2 * 0.97 + 0.4);
        EXPECT_DOUBLE_EQ(Self::get_private_yv(self), 0);
        EXPECT_DOUBLE_EQ(Self::get_private_zp(self), 300 - 7.2 + row.offset * 0.8);
    }
}

// A transferred ball comes back at the hole's values once game time has passed its
// wait, and rolls on from there.
TEST(GameMain, ATransferredBallComesBackAfterItsWait) {
    HoleCheckGame holes;
    Quenvar::MovieClipObject* self = holes.self;
    holes.placeHole("lev04", "hole05", 100, 50);
    Self::set_private_syncFrame(self, 0);
    Self::set_private_syncTimer(self, 0);
    Self::set_private_holestart(self, false);
    holes.rollBall(100, 50, 1);
    ASSERT_EQ(holes.holecheck("lev04", "hole05", {4, -300, -200, 300, 2, 0, 0, 500}, 0), 0);
    EXPECT_EQ(Self::get_private_time(self), 500);
    int frames = 0;
    while (Self::get_private_md(self) == 2 && frames < 60) {
        ASSERT_EQ(holes.course.game.errorOf([&] { Self::call_private_mainloop(self, nullptr); }), 0)
            << frames;
        ASSERT_TRUE(holes.course.ballStateIsANumber()) << frames;
        if (Self::get_private_md(self) == 2) {
            EXPECT_EQ(Self::get_private_xp(self), -300) << frames;
            EXPECT_LE(Self::get_private_syncTimer(self), 532) << frames;
        }
        ++frames;
    }
    EXPECT_EQ(Self::get_private_md(self), 1);
    EXPECT_GT(Self::get_private_syncTimer(self), 500);
    EXPECT_NEAR(Self::get_private_xp(self), -300, 4) << "back at its place, rolling on";
    EXPECT_GT(Self::get_private_xp(self), -300);
    EXPECT_EQ(Self::get_private_cfloor(self), 4);
}

// Two transfer holes have a picture of their own: the city's shaft on floor 9 runs its
// lift, the crater's hole on floor 4 vaporises the ball where it went in; the ball still
// waits at the hole's values.
TEST(GameMain, TwoTransferHolesShowTheirOwnPictures) {
    HoleCheckGame holes;
    Quenvar::MovieClipObject* self = holes.self;
    holes.placeHole("lev09", "hole04", 100, 50);
    holes.placeHole("lev04", "hole03", -100, 50);
    auto* gamebg = Self::get_private_gamebg(self);
    auto* lift = holes.child(holes.child(holes.child(gamebg, "citymove"), "crater"), "liftdown");
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(holes.frameOf(lift), 1);
    holes.rollBall(100, 50, 2);
    ASSERT_EQ(holes.holecheck("lev09", "hole04", {7, 745, 681, 650, 2, 0, 0, 1900}, -1), 0);
    EXPECT_EQ(holes.frameOf(lift), 2);
    EXPECT_EQ(Self::get_private_md(self), 2);
    EXPECT_EQ(Self::get_private_time(self), 2900);

    holes.rollBall(-100, 50, 2);
    ASSERT_EQ(holes.holecheck("lev04", "hole03", {5, 20, 30, 405, 0, 0, 0, 500}, -1), 0);
    Quenvar::DisplayObject* drop = holes.course.ballChild("balldrop");
    EXPECT_EQ(holes.frameOf(drop), 47) << "at its \"vapour\" label";
    const auto [x, y] = holes.course.boardPoint(-100, 50, 300);
    EXPECT_NEAR(Display::call_get_x(drop), x, 0.05);
    EXPECT_NEAR(Display::call_get_y(drop), y, 0.05);
    EXPECT_EQ(holes.course.latestSound(), "vanish");
    EXPECT_EQ(Self::get_private_md(self), 2) << "waiting, not at rest";
    EXPECT_EQ(Self::get_private_xp(self), 20);
    EXPECT_EQ(Self::get_private_time(self), 1500);
}

// The cup of the hole being played scores it: the strokes, never better than three
// under par, give its points and result frame; the hole moves on with its par, the
// ball waits at the next hole's start for 25 s, the tally is armed and the cup sounds.
// The cup of another hole on the same floor is not a cup for this hole.
TEST(GameMain, TheCupOfTheHoleBeingPlayedScoresIt) {
    const struct {
        int32_t hole, strokes;
        int32_t recorded;
        double points;
        bool holeInOne;
    } cases[] = {{1, 1, 2, 6000, false}, {2, 1, 1, 6000, true},  {1, 5, 5, 3000, false},
                 {2, 5, 5, 2000, false}, {1, 9, 9, 1000, false}, {2, 3, 3, 4000, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "hole " << row.hole << " in " << row.strokes);
        HoleCheckGame holes;
        Quenvar::MovieClipObject* self = holes.self;
        holes.placeCupOf(row.hole, 300, 200);
        holes.placeCupOf(15, 300, 200);
        Self::set_private_hole(self, row.hole);
        Self::set_private_par(self, row.hole == 1 ? 5 : 4);
        Self::set_private_stroke(self, row.strokes);
        Self::set_private_unlocked(self, 1);
        // Floor 4 holds the cup of hole 15 too: it does nothing for this hole.
        holes.rollBall(300, 200, 1);
        ASSERT_EQ(holes.holecheckflag(15), 0);
        EXPECT_EQ(Self::get_private_md(self), 1);
        EXPECT_EQ(Self::get_private_hole(self), row.hole);
        holes.course.game.player.traces.clear();
        ASSERT_EQ(holes.holecheckflag(row.hole), 0);
        ASSERT_TRUE(holes.course.ballStateIsANumber());
        EXPECT_EQ(Self::get_private_md(self), 2);
        EXPECT_EQ(Self::get_private_hole(self), row.hole + 1);
        EXPECT_EQ(Self::get_private_unlocked(self), row.hole + 1);
        EXPECT_EQ(Self::get_private_par(self), 4) << "the next hole's par";
        EXPECT_EQ(Self::get_private_stroke(self), 0);
        EXPECT_EQ(holes.course.game.number(holes.course.game.at(Self::get_private_scores(self), row.hole)),
                  row.recorded);
        EXPECT_EQ(holes.bankEntry(Self::get_private_points(self), row.hole), row.points);
        EXPECT_EQ(Self::get_private_parpoints(self), row.points);
        EXPECT_EQ(holes.medal(3), row.holeInOne ? 1 : 0);
        // The next hole's start: row `hole` of the table.
        const double startX = row.hole == 1 ? 910 : 934;
        EXPECT_EQ(Self::get_private_xp(self), startX);
        EXPECT_EQ(Self::get_private_oxp(self), startX);
        EXPECT_EQ(Self::get_private_cfloor(self), 5);
        EXPECT_EQ(Self::get_private_zv(self), row.hole == 1 ? -25 : -20);
        EXPECT_EQ(Self::get_private_time(self), 26000);
        EXPECT_EQ(Self::get_private_tabstopwatch(self), 1000);
        EXPECT_EQ(Self::get_private_holestopwatch(self), 2500);
        EXPECT_EQ(Self::get_private_adtime(self), 101000);
        EXPECT_TRUE(Self::get_private_holestart(self));
        EXPECT_EQ(holes.course.latestSound(), "hole1");
        EXPECT_FALSE(
            Display::call_get_visible(static_cast<Quenvar::DisplayObject*>(Self::get_private_medal(self))));
        auto* digits = holes.child(holes.child(Self::get_private_scoretab(self), "pointszoom"), "points");
        ASSERT_NE(digits, nullptr);
        for (const char* digit : {"num1", "num3", "num5"})
            EXPECT_EQ(holes.frameOf(holes.child(digits, digit)), 11);
        std::vector<std::string> traces = {"gold_0"};
        if (row.holeInOne) traces.push_back("MEDAL_grp.achievement03");
        traces.push_back("SortLayers_for_" + std::to_string(row.hole + 1));
        EXPECT_EQ(holes.course.game.player.traces, traces);
    }
}

// The medals of a sunk hole and of the whole course, each won once: the ninth and the
// last hole, gold holes counted 1, 3, 6 and 9, three holes in a row at three under par
// or with every collectable; a course finished in under three minutes, the 4th, 8th and
// 12th completion (the 4th and 12th ask for a rating), and the course's totals. A game
// started at a later hole completes the course only the first time.
TEST(GameMain, ASunkHoleWinsItsMedalsOnce) {
    const struct {
        const char* name;
        int32_t hole, overPar, starthole, completes;
        int32_t goldsBefore, sixThousandsBefore;
        bool glimmerRow;
        double glimmerHere;
        bool perfectCourse;
        double gametime;
        std::vector<int32_t> won;
        int32_t completesAfter;
        bool review;
    } cases[] = {
        {"the ninth hole", 9, 0, 1, 0, 0, 0, false, 0, false, 9e5, {1}, 0, false},
        {"a first gold hole", 4, -3, 1, 0, 0, 0, false, 4000, false, 9e5, {4}, 0, false},
        {"the third gold hole", 4, -3, 1, 0, 2, 0, false, 4000, false, 9e5, {13}, 0, false},
        {"the sixth gold hole", 4, -3, 1, 0, 5, 0, false, 4000, false, 9e5, {14}, 0, false},
        {"the ninth gold hole", 4, -3, 1, 0, 8, 0, false, 4000, false, 9e5, {5}, 0, false},
        {"a tenth gold hole", 4, -3, 1, 0, 9, 0, false, 4000, false, 9e5, {}, 0, false},
        {"three in a row at three under", 4, -3, 1, 0, 0, 2, false, 0, false, 9e5, {15}, 0, false},
        {"two in a row at three under", 4, -3, 1, 0, 0, 1, false, 0, false, 9e5, {}, 0, false},
        {"three in a row with every collectable", 4, 0, 1, 0, 0, 0, true, 4000, false, 9e5, {16}, 0, false},
        {"the fourth completion, fast", 18, 0, 1, 3, 0, 0, false, 0, false, 179999, {2, 6, 7}, 4, true},
        {"the eighth completion", 18, 0, 1, 7, 0, 0, false, 0, false, 9e5, {2, 8}, 8, false},
        {"the twelfth completion", 18, 0, 1, 11, 0, 0, false, 0, false, 180000, {2, 9}, 12, true},
        {"a later start completes only once", 18, 0, 5, 3, 0, 0, false, 0, false, 9e5, {2}, 3, false},
        {"a later start's first completion", 18, 0, 5, 0, 0, 0, false, 0, false, 9e5, {2}, 1, false},
        {"every hole perfect", 18, -3, 1, 0, 0, 0, false, 4000, true, 9e5, {2, 10, 11, 12, 15, 16}, 1, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HoleCheckGame holes;
        Quenvar::MovieClipObject* self = holes.self;
        Quenvar::ScriptObject* points = Self::get_private_points(self);
        Quenvar::ScriptObject* glimmer = Self::get_private_glimmer(self);
        const int32_t par =
            int32_t(holes.course.game.number(holes.course.game.at(Self::get_private_pars(self), row.hole)));
        Self::set_private_hole(self, row.hole);
        Self::set_private_par(self, par);
        Self::set_private_stroke(self, par + row.overPar);
        Self::set_private_starthole(self, row.starthole);
        Self::set_private_completes(self, row.completes);
        Self::set_private_gametime(self, int32_t(row.gametime));
        // Gold holes after hole 9; the holes just before at 6000 or with every collectable.
        for (int32_t h = 0; h < row.goldsBefore; ++h) {
            holes.setBankEntry(points, 10 + h, 7000);
            holes.setBankEntry(glimmer, 10 + h, 3000);
        }
        for (int32_t h = row.hole - row.sixThousandsBefore; h < row.hole; ++h)
            holes.setBankEntry(points, h, 6000);
        if (row.glimmerRow)
            for (int32_t h = row.hole - 2; h < row.hole; ++h) holes.setBankEntry(glimmer, h, 4000);
        if (row.perfectCourse)
            for (int32_t h = 1; h < row.hole; ++h) {
                holes.setBankEntry(points, h, 6000);
                holes.setBankEntry(glimmer, h, 4000);
            }
        holes.setBankEntry(glimmer, row.hole, row.glimmerHere);
        holes.placeCupOf(row.hole, 300, 200);
        holes.rollBall(300, 200, 1);
        ASSERT_EQ(holes.holecheckflag(row.hole), 0);
        ASSERT_EQ(Self::get_private_md(self), 2);
        std::vector<int32_t> won;
        for (int32_t m = 1; m <= 16; ++m)
            if (holes.medal(m) == 1) won.push_back(m);
        EXPECT_EQ(won, row.won);
        EXPECT_EQ(Self::get_private_completes(self), row.completesAfter);
        EXPECT_EQ(Self::get_private_preorderReview(self), row.review);
        for (int32_t m : row.won) {
            const std::string id =
                std::string("MEDAL_grp.achievement") + (m <= 9 ? "0" : "") + std::to_string(m);
            EXPECT_NE(
                std::find(holes.course.game.player.traces.begin(), holes.course.game.player.traces.end(), id),
                holes.course.game.player.traces.end())
                << id;
        }
    }
    // A medal already won keeps its state and is not reported again.
    HoleCheckGame again;
    Self::get_private_medals(again.self)->setUintProperty(1, Quenvar::intToAtom(2));
    Self::set_private_hole(again.self, 9);
    Self::set_private_par(again.self, 5);
    Self::set_private_stroke(again.self, 5);
    again.placeCupOf(9, 300, 200);
    again.rollBall(300, 200, 1);
    ASSERT_EQ(again.holecheckflag(9), 0);
    EXPECT_EQ(again.medal(1), 2);
    EXPECT_EQ(again.course.game.player.traces, (std::vector<std::string>{"gold_0", "SortLayers_for_10"}));
}

// Golds counts the holes whose par points and glimmer points add up to 10000 exactly; an
// achievement is reported only while Game Center is in use, by its two-digit number.
TEST(GameMain, GoldHolesAndAchievementsAreCountedAndNamed) {
    HoleCheckGame holes;
    Quenvar::MovieClipObject* self = holes.self;
    holes.setBankEntry(Self::get_private_points(self), 2, 7000);
    holes.setBankEntry(Self::get_private_glimmer(self), 2, 3000);
    holes.setBankEntry(Self::get_private_points(self), 3, 6000);
    holes.setBankEntry(Self::get_private_glimmer(self), 3, 3000);
    holes.setBankEntry(Self::get_private_points(self), 18, 6000);
    holes.setBankEntry(Self::get_private_glimmer(self), 18, 4000);
    int32_t golds = -1;
    ASSERT_EQ(holes.course.game.errorOf([&] { golds = Self::call_private_Golds(self); }), 0);
    EXPECT_EQ(golds, 2);
    const struct {
        bool inUse;
        int32_t medal;
        const char* id;
    } cases[] = {{true, 7, "grp.achievement07"},
                 {true, 12, "grp.achievement12"},
                 {true, 9, "grp.achievement09"},
                 {false, 10, ""}};
    for (const auto& row : cases) {
        Self::set_private_enableNewGC(self, row.inUse);
        Self::set_private_achievementString(self, holes.course.game.string(""));
        Self::set_private_achievementNumber(self, 0);
        holes.course.game.player.traces.clear();
        ASSERT_EQ(holes.course.game.errorOf([&] { Self::call_private_WinMedal(self, row.medal); }), 0);
        EXPECT_EQ(holes.medal(row.medal), 1) << row.medal;
        EXPECT_EQ(text(Self::get_private_achievementString(self)), row.id);
        EXPECT_EQ(Self::get_private_achievementNumber(self), row.inUse ? 100 : 0);
        EXPECT_EQ(holes.course.game.player.traces,
                  row.inUse ? std::vector<std::string>{std::string("MEDAL_") + row.id}
                            : std::vector<std::string>{});
    }
    // Signed in without a local player, nothing is sent and nothing fails.
    Self::set_private_enableNewGC(self, true);
    Self::set_private_authGC(self, true);
    EXPECT_EQ(holes.course.game.errorOf([&] { Self::call_private_HostStatSubmit(self, 3); }), 0);
}

// The force and friction zones of floor 2, each the shape of its clip among the floor
// clip's "ramps": a magnet about its clip's point, two damping zones that overlap, a
// belt, the block and the blower duct, apart from each other.
struct ZoneGame {
    ZoneGame()
        : course({{2,
                   {{-2000, -2000, 4000, 4000}},
                   {},
                   {{"mag01", {-40, -40, 80, 80}},
                    {"damp01", {100, -20, 40, 40}},
                    {"damp02", {120, -20, 40, 40}},
                    {"conv01", {200, -20, 40, 40}},
                    {"block01", {300, -20, 40, 40}},
                    {"airduct01", {400, -20, 40, 40}}}}}) {
        self = course.self;
    }
    // The ball on floor 2, `above` its ground, at (x, y) moving by (xv, yv, zv).
    void putBall(double x, double y, double above, double xv, double yv, double zv) {
        course.putBall(2, x, y, 100 + above, xv, yv);
        Self::set_private_zv(self, zv);
        Self::set_private_cfz(self, 100);
        Self::set_private_fric(self, 0.02);
        Self::set_private_onconv(self, false);
    }
    Quenvar::String* string(const char* value) { return course.game.string(value); }
    int32_t run(const std::function<void()>& call) { return course.game.errorOf(call); }

    CourseGame course;
    Quenvar::MovieClipObject* self = nullptr;
};

// Each zone acts only on a ball whose centre it holds, in one sub-step of two: a magnet
// pulls by its strength over `its` toward its point, not within 3 units of it, and sets
// the friction; a damping zone sets the friction, the one called last winning; a belt
// drives a ball less than 5 units above it along its axis and marks the sub-step as on
// a conveyor even in the air, a blowing belt raising the wind; a block sets the
// horizontal velocity outright with a knock; the duct pushes in full and lifts by
// 0.006 a unit below 100 above the ground, off the ground, with the wind as loud.
TEST(GameMain, ForceAndFrictionZonesActOnTheBallInThem) {
    ZoneGame zones;
    Quenvar::MovieClipObject* self = zones.self;
    const struct {
        const char* name;
        double x, above, xv, yv, zv;
        std::function<void()> call;
        double xvAfter, yvAfter, zvAfter, aboveAfter, fric;
        bool onconv;
    } cases[] = {
        {"a magnet 10 units off its point", 10, 0, 0, 0, 0,
         [&] { Self::call_private_magnet(self, zones.string("lev02"), zones.string("mag01"), -0.03, 0.05); },
         -0.015, 0, 0, 0, 0.05, false},
        {"a magnet 10 units off its point, high up", 10, 300, 1, 0, 0,
         [&] { Self::call_private_magnet(self, zones.string("lev02"), zones.string("mag01"), -0.06, 0.05); },
         0.97, 0, 0, 300, 0.05, false},
        {"a magnet within 3 units", 2, 0, 1, 0, 0,
         [&] { Self::call_private_magnet(self, zones.string("lev02"), zones.string("mag01"), -0.03, 0.05); },
         1, 0, 0, 0, 0.05, false},
        {"outside a magnet", 50, 0, 1, 0, 0,
         [&] { Self::call_private_magnet(self, zones.string("lev02"), zones.string("mag01"), -0.03, 0.05); },
         1, 0, 0, 0, 0.02, false},
        {"two damping zones", 130, 0, 1, 0, 0,
         [&] {
             Self::call_private_damp(self, zones.string("lev02"), zones.string("damp01"), 0.04);
             Self::call_private_damp(self, zones.string("lev02"), zones.string("damp02"), 0.06);
         },
         1, 0, 0, 0, 0.06, false},
        {"a belt along y", 210, 0, 0, 1, 0,
         [&] {
             Self::call_private_conveyor(self, zones.string("lev02"), zones.string("conv01"), 1, -3,
                                         zones.string("y"), 0);
         },
         0, 0.97, 0, 0, 0.02, true},
        {"a belt along x, 4.9 above it", 210, 4.9, 0, 0, 0,
         [&] {
             Self::call_private_conveyor(self, zones.string("lev02"), zones.string("conv01"), 1, 2,
                                         zones.string("x"), 0);
         },
         0.02, 0, 0, 4.9, 0.02, true},
        {"a ball flying over a belt", 210, 5, 0, 0, 0,
         [&] {
             Self::call_private_conveyor(self, zones.string("lev02"), zones.string("conv01"), 1, 2,
                                         zones.string("x"), 0);
         },
         0, 0, 0, 5, 0.02, true},
        {"outside a belt", 250, 0, 0, 0, 0,
         [&] {
             Self::call_private_conveyor(self, zones.string("lev02"), zones.string("conv01"), 1, 2,
                                         zones.string("x"), 0);
         },
         0, 0, 0, 0, 0.02, false},
        {"the block", 310, 0, 5, 3, 2,
         [&] { Self::call_private_block(self, zones.string("lev02"), zones.string("block01"), -5, 0); }, -5,
         0, 2, 0, 0.02, false},
        {"the duct, on the ground", 410, 0, 0, 0, 0,
         [&] {
             Self::call_private_airduct(self, zones.string("lev02"), zones.string("airduct01"), 0, -0.01);
         },
         0, -0.01, 0.6, 1, 0.02, false},
        {"the duct, 50 up", 410, 50, 1, 0, 0,
         [&] { Self::call_private_airduct(self, zones.string("lev02"), zones.string("airduct01"), 0.5, 0); },
         1.5, 0, 0.3, 50, 0.02, false},
        {"the duct, 150 up", 410, 150, 0, 0, 0,
         [&] { Self::call_private_airduct(self, zones.string("lev02"), zones.string("airduct01"), 0, 0); }, 0,
         0, -0.3, 150, 0.02, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        zones.putBall(row.x, 0, row.above, row.xv, row.yv, row.zv);
        ASSERT_EQ(zones.run(row.call), 0);
        ASSERT_TRUE(zones.course.ballStateIsANumber());
        EXPECT_NEAR(Self::get_private_xv(self), row.xvAfter, 1e-12);
        EXPECT_NEAR(Self::get_private_yv(self), row.yvAfter, 1e-12);
        EXPECT_NEAR(Self::get_private_zv(self), row.zvAfter, 1e-12);
        EXPECT_EQ(Self::get_private_zp(self), 100 + row.aboveAfter);
        EXPECT_EQ(Self::get_private_fric(self), row.fric);
        EXPECT_EQ(Self::get_private_onconv(self), row.onconv);
    }
    // The sounds: a knock for each sub-step in the block, the wind of a blowing belt at
    // 0.1 whether or not the ball is on it, the duct's as strong as its lift.
    zones.putBall(310, 0, 0, 1, 1, 0);
    ASSERT_EQ(zones.run([&] {
        Self::call_private_block(self, zones.string("lev02"), zones.string("block01"), 0, -10.5);
    }),
              0);
    EXPECT_EQ(zones.course.latestSound(), "putt1");
    for (double above : {0.0, 20.0}) {
        zones.putBall(210, 0, above, 0, 0, 0);
        ASSERT_EQ(zones.run([&] {
            Self::call_private_conveyor(self, zones.string("lev02"), zones.string("conv01"), 1, -3,
                                        zones.string("x"), 1);
        }),
                  0);
        EXPECT_NEAR(zones.course.latestVolume(), 0.1, 1e-12) << above;
    }
    zones.putBall(410, 0, 50, 0, 0, 0);
    ASSERT_EQ(zones.run([&] {
        Self::call_private_airduct(self, zones.string("lev02"), zones.string("airduct01"), 0, 0);
    }),
              0);
    EXPECT_NEAR(zones.course.latestVolume(), 0.3, 1e-12);
    // A zone the floor lacks is the script's null read at the zone test.
    EXPECT_EQ(zones.run([&] {
        Self::call_private_damp(self, zones.string("lev02"), zones.string("damp09"), 0.04);
    }),
              1009);
    EXPECT_TRUE(zones.course.game.player.traces.empty()) << zones.course.game.player.traces.front();
}

}  // namespace
