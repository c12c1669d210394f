// Game controllers as script sees them through GameInput, GameInputDevice and
// GameInputControl, over the platform's manager on a player on virtual time: controllers
// of the game-controller stand-in connect, move and disconnect as a test says, and each
// frame step is the manager's per-frame update.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/ui/GameInputManager.h"
#include "base/memory/GCWeakRef.h"
#include "base/vmpi/ClockSource.h"
#include "host/gamecontroller/GameController.h"
#include "ios/devices/CTGameInputManager.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/ContentOfVersion.h"
#include "tests/api/ScriptVectors.h"
#include "tests/support/TestTime.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

using host::GCController;
using Profile = host::GCController::Profile;

// Everything runs on one thread of virtual time: nothing reaches script until a test calls
// frame(), and no timer comes due until it advances the clock.
class GameInputTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        // The virtual clock is installed before the base SetUp, which creates the player through
        // createCore, so the player lives on virtual time from the start.
        m_clockScope = std::make_unique<Zunder::ScopedClockSource>(clock);
        clock.advance(1000 * kMillisecond);
        // The controller service is shared by the whole process. It is reset before the manager
        // exists, so that controllers left from elsewhere are not seen by this test.
        host::GCControllerService::shared().reset();
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
        listeners = std::make_unique<Listeners>(*this);
        // The player takes ownership of the manager, which tests then reach through manager().
        player->setGameInputManager(std::make_unique<ios::CTGameInputManager>(*player));
    }
    void TearDown() override {
        // The order matters: the listeners were built on this world and go first, the player goes
        // next with its manager and timers, and the clock is released last, when nothing that ran
        // on it remains.
        listeners.reset();
        player.reset();
        WorkerWorldTest::TearDown();
        host::GCControllerService::shared().reset();
        m_clockScope.reset();
    }
    // The fixture owns the player and the core gets only a bare pointer to it, so the core must
    // not use the player once TearDown has reset it.
    AvmCore* createCore(Zunder::GC* collector) override {
        player = std::make_unique<coreplayer::CorePlayer>(collector);
        return new coreplayer::PlayerAvmCore(player.get());
    }

    coreplayer::GameInputManager* manager() { return player->gameInputManager(); }
    // Stands in for the player's frame step by calling the manager's update directly, so each call
    // is exactly one frame.
    void frame() { manager()->update(); }
    Atom ui(const char* name) { return definition(name, "vantor.ui"); }
    Atom gameInput() { return ui("GameInput"); }
    // A GameInput whose "deviceAdded" and "deviceRemoved" go to the recorder's `listener`.
    Atom newGameInput(const char* listener) {
        const Atom made = construct(gameInput());
        listen(made, "deviceAdded", listener);
        listen(made, "deviceRemoved", listener);
        return made;
    }
    void listen(Atom dispatcher, const char* type, const char* listener) {
        // Listeners are told apart by name: the recorder logs the name in calls() and the event
        // type in types(), in the order of delivery.
        call(dispatcher, "addEventListener", {text(type), listeners->listener(listener)});
    }
    // The service is told at once, but the device is listed and announced only by the next
    // frame(). Passing std::nullopt makes a controller without a vendor name, which is different
    // from an empty one.
    std::shared_ptr<GCController> connect(Profile profile, std::optional<std::u16string> vendor = u"Pad") {
        std::shared_ptr<GCController> controller = GCController::make(profile, std::move(vendor));
        host::GCControllerService::shared().connect(controller);
        return controller;
    }
    void disconnect(const std::shared_ptr<GCController>& controller) {
        host::GCControllerService::shared().disconnect(controller);
    }
    // An index outside the list raises InvalidRange, while a listed device without a script object
    // comes back as null.
    Atom deviceAt(int32_t index) { return call(gameInput(), "getDeviceAt", {intToAtom(index)}); }
    int32_t numDevices() { return core->toInt32(get(gameInput(), "numDevices")); }
    Atom controlAt(Atom device, int32_t index) { return call(device, "getControlAt", {intToAtom(index)}); }
    double value(Atom control) { return core->toNumber(get(control, "value")); }
    Atom names(const std::vector<const char*>& ids) { return keep(stringVectorAtom(toplevel, ids)); }
    Atom newBytes() { return keep(construct(definition("ByteArray", "vantor.utils"))); }
    // Reads whole doubles from the current position to the end and then puts the position back, so
    // a test can look at the bytes without disturbing a later check or read. Fewer than 8 bytes at
    // the end are ignored.
    std::vector<double> doublesOf(Atom bytes) {
        auto* array = static_cast<ByteArrayObject*>(atomObject(bytes));
        const uint32_t position = array->get_position();
        std::vector<double> values;
        while (array->get_bytesAvailable() >= 8) values.push_back(array->readDouble());
        array->set_position(position);
        return values;
    }
    // The logs are static and grow across frames, so clear them before a step whose events are to
    // be checked alone.
    static std::vector<std::string>& calls() { return Listeners::calls(); }
    static std::vector<std::string>& types() { return Listeners::types(); }
    static void clearLog() {
        calls().clear();
        types().clear();
    }

    // Declared before the scope that installs it, and so destroyed after it.
    Zunder::VirtualClock clock;
    std::unique_ptr<coreplayer::CorePlayer> player;
    std::unique_ptr<Listeners> listeners;

private:
    std::unique_ptr<Zunder::ScopedClockSource> m_clockScope;
};

// One controller's session, frame by frame: what each step sends to two GameInput
// listeners ("a", "b") and to the listeners of two controls ("c" on Button A, "d" on the
// pause button).
TEST_F(GameInputTest, AControllerSessionSendsItsEventsOncePerFrame) {
    // "a" registers before "b", and the expected logs hold them in that order.
    newGameInput("a");
    newGameInput("b");
    std::shared_ptr<GCController> pad = connect(Profile::Extended);
    // Filled in by the first step's check and captured by reference in the later steps, so the
    // steps depend on one another and must run in order.
    Atom device = 0, buttonA = 0, pause = 0;
    // `act` runs before the frame and `check` after it. `calls` and `types` are parallel: entry i
    // of one names the listener and entry i of the other the event it got.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> calls;
        std::vector<std::string> types;
        std::function<void()> check;
    };
    const Step steps[] = {
        {"connect",
         [] {},
         {"a", "b"},
         {"deviceAdded", "deviceAdded"},
         [&] {
             EXPECT_EQ(numDevices(), 1);
             device = deviceAt(0);
             // Inside a lambda a failed ASSERT leaves only the lambda, so the later steps would
             // still run, with `device` null.
             ASSERT_FALSE(isNullAtom(device));
             set(device, "enabled", kTrueAtom);
             // Control indexes are fixed by position; 5 is Button A and 0 the pause button.
             buttonA = controlAt(device, 5);
             pause = controlAt(device, 0);
             listen(buttonA, "change", "c");
             // The pause control differs from an ordinary button: each press in the steps below
             // sends a change, even in successive frames, whereas setting Button A to 1 twice
             // sends only one.
             listen(pause, "change", "d");
             EXPECT_EQ(textOf(get(buttonA, "id")), "Button A");
             EXPECT_EQ(get(buttonA, "device"), device);
         }},
        {"press A",
         [&] { pad->gamepad()->buttonNamed("buttonA")->setValue(1); },
         {"c"},
         {"change"},
         [&] { EXPECT_EQ(value(buttonA), 1); }},
        {"press A again", [&] { pad->gamepad()->buttonNamed("buttonA")->setValue(1); }, {}, {}, [] {}},
        {"half A twice",
         [&] {
             // Two moves within one frame make a single event, and only the last value, 0.5, is
             // seen by script.
             pad->gamepad()->buttonNamed("buttonA")->setValue(0.25f);
             pad->gamepad()->buttonNamed("buttonA")->setValue(0.5f);
         },
         {"c"},
         {"change"},
         [&] { EXPECT_EQ(value(buttonA), 0.5); }},
        {"pause", [&] { pad->pressPause(); }, {"d"}, {"change"}, [&] { EXPECT_EQ(value(pause), 1); }},
        {"pause again", [&] { pad->pressPause(); }, {"d"}, {"change"}, [] {}},
        {"idle", [] {}, {}, {}, [] {}},
        {"disconnect",
         [&] {
             disconnect(pad);
             // Until the frame removes it, the old objects find no native.
             EXPECT_EQ(core->toInt32(get(device, "numControls")), 0);
             EXPECT_TRUE(isNullAtom(get(buttonA, "id")));
             // The list is changed by the frame and not by the disconnect, so the device still
             // counts although its native side is gone.
             EXPECT_EQ(numDevices(), 1);
         },
         {"a", "b"},
         {"deviceRemoved", "deviceRemoved"},
         [&] {
             EXPECT_EQ(numDevices(), 0);
             // Script may still hold the removed objects. They answer with resting values, false
             // and 0, and raise nothing.
             EXPECT_EQ(get(device, "enabled"), kFalseAtom);
             EXPECT_EQ(value(buttonA), 0);
         }},
    };
    // The logs are compared before check() runs, since a check may add listeners or read
    // properties of its own.
    for (const Step& step : steps) {
        clearLog();
        step.act();
        frame();
        EXPECT_EQ(calls(), step.calls) << step.what;
        EXPECT_EQ(types(), step.types) << step.what;
        step.check();
    }
}

class UnkeptGameInputTest : public GameInputTest {
protected:
    // Kept out of line so that the pointer to the new object stays in this function's stack frame.
    // Inlined, a leftover copy in the test's frame could keep the object alive for a collector
    // that scans the stack.
    __attribute__((noinline)) Zunder::GCWeakRef* unkeptGameInput() {
        // Element 0 is the receiver, which is not counted, so the argument count passed to
        // construct is 0.
        Atom argv[1] = {gameInput()};
        ScriptObject* made = atomObject(atomObject(gameInput())->construct(0, argv));
        Zunder::GCWeakRef* ref = gc->getWeakRef(made);
        // Keeps the weak reference itself, so that peek() can still be called; the GameInput it
        // points to is not kept by this.
        keep(Atom(ref));
        return ref;
    }
};

// A collected GameInput stays in the list but hears nothing; the live one is the first
// live listener and makes the announcement.
TEST_F(UnkeptGameInputTest, ACollectedListenerIsPassedOver) {
    Zunder::GCWeakRef* gone = unkeptGameInput();
    // One pass may not be enough, since an object can also wait in the zero count table; each
    // round collects and then reaps that table. The loop ends once the object is gone, or after
    // four rounds.
    for (int i = 0; i < 4 && gone->peek(); ++i) {
        gc->collect(false, true);
        gc->zct().reap(false);
    }
    // The rest of the test means nothing if the object survived, so it stops here in that case.
    ASSERT_EQ(gone->peek(), nullptr);
    newGameInput("b");
    // The count includes the dead entry: one collected and one live listener make 2, until
    // purgeListeners drops the first.
    EXPECT_EQ(manager()->listenerCount(), 2u);
    connect(Profile::Gamepad);
    frame();
    EXPECT_EQ(calls(), (std::vector<std::string>{"b"}));
    // The device has a script object because a live listener was there to announce it to.
    EXPECT_FALSE(isNullAtom(deviceAt(0)));
    manager()->purgeListeners();
    EXPECT_EQ(manager()->listenerCount(), 1u);
}

// Devices are listed only once a listener exists; one announced without a listener never
// gets a script object.
TEST_F(GameInputTest, AControllerConnectedBeforeAnyListenerHasNoScriptObject) {
    // The frame passes with nobody to tell, and the announcement is not made up for later.
    connect(Profile::Extended);
    frame();
    EXPECT_EQ(numDevices(), 0);
    newGameInput("a");
    // The count goes from 0 to 1 without another frame: the device was already known to the
    // manager, and the new listener only makes it visible.
    EXPECT_EQ(numDevices(), 1);
    // The slot exists but holds null, so code walking the list has to allow for null entries. The
    // frame below does not fill it either.
    EXPECT_TRUE(isNullAtom(deviceAt(0)));
    frame();
    EXPECT_TRUE(calls().empty());
}

TEST_F(GameInputTest, ControllersOfOneFrameAreAnnouncedInOrderAndAnEarlyDisconnectIsMissed) {
    newGameInput("a");
    connect(Profile::Extended, u"First");
    std::shared_ptr<GCController> second = connect(Profile::Gamepad, u"Second");
    // Not listed yet: the disconnect finds no device, and the device stays.
    disconnect(second);
    frame();
    // Two calls to the one listener, one for each controller, in the same frame.
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "a"}));
    // The second controller is still listed though it has gone, because its disconnect came before
    // the frame that listed it. The names that follow show connection order.
    ASSERT_EQ(numDevices(), 2);
    EXPECT_EQ(textOf(get(deviceAt(0), "name")), "First");
    EXPECT_EQ(textOf(get(deviceAt(1), "name")), "Second");
    // With two devices the valid indexes are 0 and 1, so these are the nearest values outside on
    // both sides.
    for (int32_t index : {-1, 2})
        EXPECT_EQ(raised([&] { deviceAt(index); }).errorId, ErrorId::InvalidRange) << index;
}

// A controller that goes and comes back before the frame leaves one device to remove.
TEST_F(GameInputTest, AControllerThatReconnectsBeforeTheFrameIsRemovedOnce) {
    newGameInput("a");
    std::shared_ptr<GCController> pad = connect(Profile::Gamepad);
    // This frame lists the pad, so the first disconnect below finds a device to remove.
    frame();
    disconnect(pad);
    host::GCControllerService::shared().connect(pad);
    disconnect(pad);
    clearLog();
    frame();
    // Within the frame the addition is sent before the removal. The counts go 1 + 1 - 1 = 1: the
    // device left over is the one made by the reconnect.
    EXPECT_EQ(types(), (std::vector<std::string>{"deviceAdded", "deviceRemoved"}));
    EXPECT_EQ(numDevices(), 1);
}

TEST_F(GameInputTest, ADeviceIsNamedFromItsVendorWithTheControlsOfItsProfile) {
    newGameInput("a");
    struct Case {
        std::optional<std::u16string> vendor;
        Profile profile;
        const char* name;
        int32_t controls;
    };
    // The expected names fit each UTF-16 unit being cut to its low byte: U+0141 gives 0x41, "A",
    // and U+0120 gives 0x20, a space. The byte 0xE9 is outside ASCII and shows as "?", the slash
    // becomes a hyphen and the tab a space. Only a missing vendor gets the default name; an empty
    // one stays empty.
    const Case cases[] = {
        {std::nullopt, Profile::Extended, "Game Controller", 17},
        {u"Pad/One", Profile::Gamepad, "Pad-One", 11},
        {u"Caf\u00e9\u0141", Profile::None, "Caf?A", 7},
        {u"A\tB\u0120", Profile::Extended, "A B ", 17},
        {u"", Profile::Gamepad, "", 11},
    };
    // All are connected before one frame, so device i in the list belongs to row i of the table.
    for (const Case& c : cases) connect(c.profile, c.vendor);
    frame();
    ASSERT_EQ(numDevices(), int32_t(std::size(cases)));
    std::string firstId = textOf(get(deviceAt(0), "id"));
    // An id is the name, an underscore and a number. Where the numbering starts is not assumed:
    // the first number is read from device 0 and the others must follow it one by one. The search
    // is from the right because a name could hold an underscore too.
    const int number = std::stoi(firstId.substr(firstId.rfind('_') + 1));
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
        const Atom device = deviceAt(i);
        EXPECT_EQ(textOf(get(device, "name")), cases[i].name) << i;
        EXPECT_EQ(textOf(get(device, "id")), std::string(cases[i].name) + "_" + std::to_string(number + i));
        EXPECT_EQ(core->toInt32(get(device, "numControls")), cases[i].controls) << i;
        // The control count is itself the first index out of range.
        EXPECT_EQ(raised([&] { controlAt(device, cases[i].controls); }).errorId, ErrorId::InvalidRange) << i;
    }
    // The position in this array is the control's index, and the other tests use these indexes
    // directly, such as 5 for Button A and 16 for the right trigger.
    const char* ids[] = {"Pause Button",
                         "DirectionPad Up",
                         "DirectionPad Down",
                         "DirectionPad Left",
                         "DirectionPad Right",
                         "Button A",
                         "Button X",
                         "Button B",
                         "Button Y",
                         "Left Shoulder",
                         "Right Shoulder",
                         "Left Thumbstick X Axis",
                         "Left Thumbstick Y Axis",
                         "Right Thumbstick X Axis",
                         "Right Thumbstick Y Axis",
                         "Left Trigger",
                         "Right Trigger"};
    // Pairs of minimum and maximum by control index. Direction pad up (1) and left (3) run from -1
    // to 0, down and right from 0 to 1, and the four stick axes from -1 to 1.
    const double bounds[][2] = {{0, 1}, {-1, 0}, {0, 1},  {-1, 0}, {0, 1},  {0, 1},  {0, 1}, {0, 1}, {0, 1},
                                {0, 1}, {0, 1},  {-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}, {0, 1}, {0, 1}};
    const Atom extended = deviceAt(0);
    for (int32_t index = 0; index < 17; ++index) {
        const Atom control = controlAt(extended, index);
        EXPECT_EQ(textOf(get(control, "id")), ids[index]);
        EXPECT_EQ(core->toNumber(get(control, "minValue")), bounds[index][0]) << ids[index];
        EXPECT_EQ(core->toNumber(get(control, "maxValue")), bounds[index][1]) << ids[index];
        // Asking twice must give the same object, or listeners added through one lookup would not
        // be on the control found by the next.
        EXPECT_EQ(controlAt(extended, index), control) << "one script object per control";
    }
}

// What each element's move publishes on which control: up and left run negative, and so
// does a stick's Y axis pushed up.
TEST_F(GameInputTest, ElementValuesReachTheirControlsWithTheirSigns) {
    newGameInput("a");
    std::shared_ptr<GCController> pad = connect(Profile::Extended);
    frame();
    const Atom device = deviceAt(0);
    host::GCExtendedGamepad* elements = pad->extendedGamepad();
    // `control` is the index to read after the move, and `value` what it should show.
    struct Case {
        const char* what;
        std::function<void()> move;
        int32_t control;
        double value;
    };
    // The platform counts up as positive and script counts it as negative, so Y is negated: a
    // stick Y of 1 reads as -1, and -0.25 as 0.25. X keeps its sign. The fractions are exact in
    // binary, so float to double loses nothing and plain equality works.
    const Case cases[] = {
        {"pad up", [&] { elements->dpad()->setValue(0, 1); }, 1, -1},
        {"pad down", [&] { elements->dpad()->setValue(0, -0.5f); }, 2, 0.5},
        {"pad left", [&] { elements->dpad()->setValue(-1, 0); }, 3, -1},
        {"pad right", [&] { elements->dpad()->setValue(0.75f, 0); }, 4, 0.75},
        {"stick up", [&] { elements->thumbstickNamed("leftThumbstick")->setValue(0, 1); }, 12, -1},
        {"stick right", [&] { elements->thumbstickNamed("leftThumbstick")->setValue(0.5f, 0); }, 11, 0.5},
        {"right stick down", [&] { elements->thumbstickNamed("rightThumbstick")->setValue(0, -0.25f); }, 14,
         0.25},
        {"right stick left", [&] { elements->thumbstickNamed("rightThumbstick")->setValue(-1, 0); }, 13, -1},
        {"trigger", [&] { elements->buttonNamed("rightTrigger")->setValue(0.25f); }, 16, 0.25},
        {"shoulder", [&] { elements->buttonNamed("leftShoulder")->setValue(1); }, 9, 1},
    };
    // Moved while disabled, published on the first frame after enabling.
    for (const Case& c : cases) {
        c.move();
        frame();
        // Reading a value needs an enabled device and raises otherwise. It also shows that the
        // frame just run did not make the moved value readable.
        EXPECT_EQ(raised([&] { value(controlAt(device, c.control)); }).errorId,
                  coreplayer::PlayerErrorId::CallsOutOfSequence)
            << c.what;
        set(device, "enabled", kTrueAtom);
        // Enabling alone is not enough; the value arrives with the next frame. The device is then
        // disabled again, so each row starts from the same state.
        frame();
        EXPECT_EQ(value(controlAt(device, c.control)), c.value) << c.what;
        set(device, "enabled", kFalseAtom);
    }
}

// Rows are taken once per frame at interval 0; a full cache keeps the newest rows, every
// column of a row in that row.
TEST_F(GameInputTest, TheSampleCacheKeepsTheNewestRowsOfItsControls) {
    newGameInput("a");
    std::shared_ptr<GCController> pad = connect(Profile::Extended);
    frame();
    const Atom device = deviceAt(0);
    set(device, "enabled", kTrueAtom);
    // A cache of four rows with one column for each named control, in the order of the names.
    call(device, "startCachingSamples", {intToAtom(4), names({"Button A", "Left Trigger"})});
    // Ten frames go into four rows, so rows 1 to 6 are overwritten and 7 to 10 remain. The values
    // also show that samples are not limited to the control's bounds of 0 and 1.
    for (int i = 1; i <= 10; ++i) {
        pad->gamepad()->buttonNamed("buttonA")->setValue(float(i));
        pad->gamepad()->buttonNamed("leftTrigger")->setValue(float(-i));
        frame();
    }
    const Atom bytes = newBytes();
    // The result counts rows and not numbers: 4 rows of 2 columns are 8 doubles.
    EXPECT_EQ(core->toInt32(call(device, "getCachedSamples", {bytes})), 4);
    EXPECT_EQ(doublesOf(bytes), (std::vector<double>{7, -7, 8, -8, 9, -9, 10, -10}));
    // Nothing changed since: the read writes nothing and still empties the array.
    frame();
    EXPECT_EQ(core->toInt32(call(device, "getCachedSamples", {bytes})), 0);
    EXPECT_EQ(core->toInt32(get(bytes, "length")), 0);
    // The unread row stays; an appended read starts at the old end and leaves the
    // position there.
    call(bytes, "writeDouble", {number(42)});
    pad->gamepad()->buttonNamed("buttonA")->setValue(0.5f);
    frame();
    // The two rows are the 10, -10 sampled in the idle frame, which the read before left in the
    // cache, and the 0.5, -10 of the frame just run.
    EXPECT_EQ(core->toInt32(call(device, "getCachedSamples", {bytes, kTrueAtom})), 2);
    // The 42 written above fills bytes 0 to 7, so the appended rows begin at 8. doublesOf starts
    // from that position and does not return the 42.
    EXPECT_EQ(core->toInt32(get(bytes, "position")), 8);
    EXPECT_EQ(doublesOf(bytes), (std::vector<double>{10, -10, 0.5, -10}));
    // One row kept: each sample replaces it.
    call(device, "startCachingSamples", {intToAtom(1), names({"Button A"})});
    for (float v : {0.25f, 0.75f}) {
        pad->gamepad()->buttonNamed("buttonA")->setValue(v);
        frame();
    }
    // This read does not append, so the earlier contents of the array are replaced. Of the two
    // samples only 0.75 is left.
    EXPECT_EQ(core->toInt32(call(device, "getCachedSamples", {bytes})), 1);
    EXPECT_EQ(doublesOf(bytes), (std::vector<double>{0.75}));
    // Naming a control twice caches it twice.
    call(device, "startCachingSamples", {intToAtom(2), names({"Button A", "Button A"})});
    pad->gamepad()->buttonNamed("buttonA")->setValue(1);
    frame();
    // One row with two equal columns, so the count is 1 although two numbers are written.
    EXPECT_EQ(core->toInt32(call(device, "getCachedSamples", {bytes})), 1);
    EXPECT_EQ(doublesOf(bytes), (std::vector<double>{1, 1}));
}

// With an interval the player's timer takes the rows, not the frames; stopping cancels it.
TEST_F(GameInputTest, ASampleIntervalSamplesOnThePlayersTimer) {
    newGameInput("a");
    std::shared_ptr<GCController> pad = connect(Profile::Gamepad);
    frame();
    const Atom device = deviceAt(0);
    set(device, "enabled", kTrueAtom);
    set(device, "sampleInterval", intToAtom(100));
    // The interval is set while the device is enabled and before caching starts; it is in
    // milliseconds, matching the clock steps below.
    EXPECT_EQ(core->toInt32(get(device, "sampleInterval")), 100);
    // The timer belongs to the calling movie.
    asContentOfVersion(*this, player.get(), 30, [&] {
        call(device, "startCachingSamples", {intToAtom(8), names({"Button B"})});
    });
    // The frame publishes the new value first, and the timer, due 100 ms later, then samples it.
    // If frames took rows as well, there would be more than the three expected.
    for (int i = 1; i <= 3; ++i) {
        pad->gamepad()->buttonNamed("buttonB")->setValue(float(i) / 4);
        frame();
        clock.advance(100 * kMillisecond);
        player->intervalManager.fireDueTimers();
    }
    const Atom bytes = newBytes();
    EXPECT_EQ(core->toInt32(call(device, "getCachedSamples", {bytes})), 3);
    EXPECT_EQ(doublesOf(bytes), (std::vector<double>{0.25, 0.5, 0.75}));
    call(device, "stopCachingSamples");
    // Time moves past one more interval and due timers are fired, so a timer that survived the
    // stop would have had its chance; none is left.
    clock.advance(100 * kMillisecond);
    player->intervalManager.fireDueTimers();
    EXPECT_EQ(player->intervalManager.timerCount(), 0u);
    // A timer still running when the player closes goes with the player.
    asContentOfVersion(*this, player.get(), 30, [&] {
        call(device, "startCachingSamples", {intToAtom(8), names({"Button B"})});
    });
    // The timer is left running on purpose of the check: TearDown then destroys the player with it
    // still active.
    EXPECT_EQ(player->intervalManager.timerCount(), 1u);
}

TEST_F(GameInputTest, TheNativesCheckTheirArgumentsAndTheDevicesState) {
    newGameInput("a");
    connect(Profile::Extended);
    frame();
    const Atom device = deviceAt(0);
    const Atom bytes = newBytes();
    const Atom two = names({"Button A", "Button B"});
    // The first name is valid and the second is not: one unknown name is enough to refuse the
    // whole call.
    const Atom unknown = names({"Button A", "Button Q"});
    const Atom none = names({});
    namespace PlayerErrorId = coreplayer::PlayerErrorId;
    // `enabled` is the device's state during `body`, and the two ids are the class and the code of
    // the error it must raise.
    struct Case {
        const char* what;
        bool enabled;
        std::function<void()> body;
        int classId;
        int errorId;
    };
    // "read into null" runs on a disabled device yet expects the argument error, so the null check
    // comes before the state check. Sample counts fail differently at each end: 0 is a RangeError
    // and 2001 a MemoryError.
    const Case cases[] = {
        {"start while disabled", false,
         [&] {
             call(device, "startCachingSamples", {intToAtom(1), two});
         },
         Toplevel::kIOErrorClass, PlayerErrorId::CallsOutOfSequence},
        {"stop while disabled", false, [&] { call(device, "stopCachingSamples"); }, Toplevel::kIOErrorClass,
         PlayerErrorId::CallsOutOfSequence},
        {"read while disabled", false, [&] { call(device, "getCachedSamples", {bytes}); },
         Toplevel::kIOErrorClass, PlayerErrorId::CallsOutOfSequence},
        {"interval while disabled", false, [&] { set(device, "sampleInterval", intToAtom(5)); },
         Toplevel::kIOErrorClass, PlayerErrorId::CallsOutOfSequence},
        {"read into null", false, [&] { call(device, "getCachedSamples", {kNullObjectAtom}); },
         Toplevel::kArgumentErrorClass, ErrorId::InvalidArgumentValue},
        {"no controls", true,
         [&] {
             call(device, "startCachingSamples", {intToAtom(1), none});
         },
         Toplevel::kArgumentErrorClass, ErrorId::InvalidArgumentValue},
        {"null controls", true,
         [&] {
             call(device, "startCachingSamples", {intToAtom(1), kNullObjectAtom});
         },
         Toplevel::kArgumentErrorClass, ErrorId::InvalidArgumentValue},
        {"no samples", true,
         [&] {
             call(device, "startCachingSamples", {intToAtom(0), two});
         },
         Toplevel::kRangeErrorClass, ErrorId::IndexOutOfRange},
        {"too many samples", true,
         [&] {
             call(device, "startCachingSamples", {intToAtom(2001), two});
         },
         Toplevel::kMemoryErrorClass, ErrorId::IndexOutOfBounds},
        {"unknown control", true,
         [&] {
             call(device, "startCachingSamples", {intToAtom(1), unknown});
         },
         Toplevel::kArgumentErrorClass, ErrorId::InvalidArgumentValue},
        {"negative interval", true, [&] { set(device, "sampleInterval", intToAtom(-1)); },
         Toplevel::kRangeErrorClass, ErrorId::IndexOutOfRange},
        {"control below 0", true, [&] { controlAt(device, -1); }, Toplevel::kRangeErrorClass,
         ErrorId::InvalidRange},
    };
    for (const Case& c : cases) {
        set(device, "enabled", c.enabled ? kTrueAtom : kFalseAtom);
        // The state was set just before for this row, so no row relies on what an earlier one left
        // behind.
        const Raised error = raised(c.body);
        EXPECT_EQ(error.classId, c.classId) << c.what;
        EXPECT_EQ(error.errorId, c.errorId) << c.what;
    }
    // The bound itself passes, and the readers of a disabled device do not throw.
    set(device, "enabled", kTrueAtom);
    call(device, "startCachingSamples", {intToAtom(2000), two});
    set(device, "enabled", kFalseAtom);
    EXPECT_EQ(get(device, "enabled"), kFalseAtom);
    // Still 0, so neither the attempt while disabled nor the negative value changed the interval.
    EXPECT_EQ(core->toInt32(get(device, "sampleInterval")), 0);
    // A control's bounds can be read while its device is disabled, unlike its value. Index 11 is
    // the left stick's X axis.
    EXPECT_EQ(core->toNumber(get(controlAt(device, 11), "minValue")), -1);
}

TEST_F(GameInputTest, GameInputIsSupportedAboveContentLevel55) {
    for (int32_t level : {55, 56}) {
        // The level is changed on the same player between reads, so isSupported has to follow the
        // current level: 55 gives false and 56 true.
        player->swfVersionLevel = level;
        EXPECT_EQ(get(gameInput(), "isSupported") == kTrueAtom, level > 55) << level;
    }
}

}  // namespace
}  // namespace Quenvar
