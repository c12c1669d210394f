// The game's document class as the root of a movie: the movie names the blocks of the
// shared data, the Game Center controller and Main, and binds its root to Main. The
// tests run Main's methods on that root over layers they give it, on virtual time: the
// constructor's values and tables, the clock and text helpers, phones told from tablets,
// the placement on screens of several shapes, the camera's poses and easing, the input
// handlers' tables, two passes of game time per displayed frame.

#include "tests/player/GameMainFixture.h"

namespace {

// The constructor gives the computed fields their values and makes the tables empty.
TEST(GameMain, TheRootIsMainWithItsComputedFieldsAndEmptyTables) {
    MainMovie game;
    Quenvar::MovieClipObject* self = game.root();
    ASSERT_NE(self, nullptr);
    // The shared data's line on a phone of neither tablet model (the rating kit's
    // extension is not there: the kit is not supported and says nothing), then the lines
    // of the course pieces' defaults: the hit map laid out for no hole, the ball's first
    // colour.
    EXPECT_EQ(game.startupTraces, (std::vector<std::string>{"device not detected", "SortLayers_for_0",
                                                            "medal7_0", "val_0", "bcol_0"}));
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
        if (row.pow > 7) {
            EXPECT_EQ(Self::get_private_arotarg(self), row.arotarg) << row.name;
        }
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
        // The course pieces' defaults lay the hit map out last: before a hole its origin
        // is the middle of the screen in design units (942 by 706).
        EXPECT_EQ(Self::get_private_xoff(self), 471);
        EXPECT_EQ(Self::get_private_yoff(self), 353);
        double pars = 0;
        for (int32_t h = 1; h <= 18; ++h) pars += game.number(game.at(Self::get_private_pars(self), h));
        EXPECT_EQ(pars, 88);
        EXPECT_TRUE(Quenvar::isUndefinedAtom(game.at(Self::get_private_pars(self), 0)));
        EXPECT_EQ(textOf(game, game.at(Self::get_private_rankpar(self), 4)), "PAR ");
        EXPECT_EQ(textOf(game, game.at(Self::get_private_ranktime(self), 1)), "LIGHTNING");
        EXPECT_EQ(textOf(game, game.at(Self::get_private_scores(self), 18)), "0")
            << "the game about to start";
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
        EXPECT_EQ(Self::get_private_a(self), 6) << "the counter of the defaults' last loop, over five stones";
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
