#pragma once
// The game movie with Main as its root, for the tests of Main: the movie written once per
// frame rate, a player whose application container is a folder of its own, the layers a
// test gives the root, hit maps of a test's own. Helpers live in an unnamed namespace, one
// copy per test source; those a source does not use draw no warning.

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
#include "RatingKitCode.h"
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
#include "display/swf/ScriptPlayer.h"
#include "game/GameBlocks.h"
#include "game/main/CourseElements.h"
#include "game/main/MainCourse.h"
#include "game/main/MainElements.h"
#include "game/main/MainScore.h"
#include "medalselect_baseCalls.h"
#include "myDataCalls.h"
#include "player/globals/PosixFileManager.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"

namespace {

namespace sw = swfwriter;
namespace Self = abcblock::Main::Main::instance;
namespace Display = abcblock::Api::vantor_display_DisplayObject::instance;
namespace DisplayContainer = abcblock::Api::vantor_display_DisplayObjectContainer::instance;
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
    tags.push_back(movietest::writerStub(abcblock::RatingKit::record));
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

// When set, the folder the next container starts as a copy of: a later launch on the
// same device.
std::string& containerSeed() {
    static std::string folder;
    return folder;
}

// A phone whose application container is a folder of its own, where the saved scores go.
class ContainerPlayer final : public movietest::TouchPlayer {
public:
    explicit ContainerPlayer(Zunder::VirtualClock& clock) : TouchPlayer(clock) {
        char pattern[] = "/tmp/gamemain-XXXXXX";
        root = mkdtemp(pattern);
        if (!containerSeed().empty())
            std::filesystem::copy(
                containerSeed(), root,
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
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
    // The view stands in `orientation` when the movie loads. `beforeLoad` readies the
    // player (its process globals, say) before the movie loads.
    explicit MainMovie(
        const char* model = "iPhone6,1", MainScreen screen = kDesign, int framesPerSecond = 30,
        bool frameLoop = false,
        coreplayer::ViewClient::Orientation orientation = coreplayer::ViewClient::Orientation::kDefault,
        const std::function<void(ContainerPlayer&)>& beforeLoad = nullptr) {
        player.deviceProfile.systemVersion = "7.1";
        player.deviceProfile.model = model;
        if (beforeLoad) beforeLoad(player);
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

    // Every layer PositionVisuals places but the cover, a clip of its own, and the course clock's lock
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
        // The opening over, as a run in play finds it: the cover gone, the instructions
        // panel closed.
        Self::set_private_whitefade(self, nullptr);
        Self::set_private_introstage(self, 4);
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
        for (const char* name : {"arm1", "arm2", "arm3"}) setChild(chain, name, newClip());
        // The holders of the scenery lifts' pictures, without the pictures.
        Quenvar::MovieClipObject* temple = newClip();
        setChild(temple, "aztec", newClip());
        setChild(Self::get_private_gamebg(self), "aztecmove", temple);
        for (const char* name : {"rocketstuff", "quirenwater"})
            setChild(Self::get_private_gamebg(self), name, newClip());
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
        // The layers hold none of the holes' scenery: every hole's events count as played.
        for (uint32_t hole = 1; hole <= 18; ++hole)
            Self::get_private_stages(self)->setUintProperty(hole, Quenvar::intToAtom(9));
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

// `levs` in place of Main's hit map, placed as start-up places the game's: Main's bottom
// child, hidden, scaled by `resol`, at (`xoff`, `yoff`).
void placeHitMap(MainMovie& game, Quenvar::DisplayObject* levs, int32_t xoff = 471, int32_t yoff = 353) {
    Quenvar::MovieClipObject* self = game.root();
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
}

// A hit map of the test's own in place of the game's, placed as start-up places the
// game's: Main's bottom child, hidden, scaled by `resol`, at (`xoff`, `yoff`). Each of the
// nine floor clips "lev0K" holds its ground in its child "floor" and its elements in its
// child "ramps", each border clip "lev0Kborder" the floor's walls, every area a shape of
// its own inside them as a timeline clip holds its drawing; floors the test leaves out
// are empty. Both clips of a floor hold a "temps" with an empty zone and wall for each
// lift of the floor's rows.
Quenvar::MovieClipObject* giveHitMap(MainMovie& game, const std::vector<CourseFloor>& floors,
                                     int32_t xoff = 471, int32_t yoff = 353) {
    auto* levs = game.newClip();
    placeHitMap(game, levs, xoff, yoff);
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
        // The lifts the floor's rows name, each an empty zone and an empty wall.
        Quenvar::MovieClipObject* lifts = namedClip(floorClip, "temps");
        Quenvar::MovieClipObject* liftWalls = namedClip(border, "temps");
        for (const game::course::Element& row : game::course::kElements) {
            if (row.floor != k || row.operation != game::course::Operation::Lift) continue;
            const std::string name = std::string("lift") + row.arguments[1].text;
            namedClip(lifts, name);
            namedClip(liftWalls, name);
        }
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

namespace Container2 = abcblock::Api::vantor_display_DisplayObjectContainer::instance;

// A new instance of the game's symbol class `className`, with its timeline children.
Quenvar::ScriptObject* newSymbol(MainMovie& game, const char* className) {
    const Atom type = game.toplevel->getDefinitionByName(game.string(className));
    Atom receiver[] = {type};
    return Quenvar::atomObject(Quenvar::atomObject(type)->construct(0, receiver));
}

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
        Self::set_private_masked(self, newSymbol(game, "Maskedplay"));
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

}  // namespace

#pragma GCC diagnostic pop
