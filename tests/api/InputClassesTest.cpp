// The input-mode names and the game-input classes as script sees them on a platform
// without game input: the class constants, the manager's statics that list no device,
// device and control objects that answer as ones whose controller is gone, and the
// event that would announce a device.

#include <functional>
#include <string>

#include "api/ui/GameInputControlObject.h"
#include "api/ui/GameInputDeviceObject.h"
#include "player/script/PlayerErrorId.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {
namespace {

class InputClassesTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }

    Atom ui(const char* name) { return definition(name, "vantor.ui"); }
    Atom gameInputEvent() { return definition("GameInputEvent", "vantor.events"); }
    // A native object of the class, as the engine would make one for a connected device.
    template <class Instance>
    Atom nativeInstance(Atom classObject) {
        return keep(createNativeInstance<Instance>(atomObject(classObject))->toAtom());
    }
};

TEST_F(InputClassesTest, TheConstantsHoldTheirValuesAndRefuseWrites) {
    struct Case {
        const char* className;
        const char* package;
        const char* constant;
        const char* value;
    };
    const Case cases[] = {
        {"MultitouchInputMode", "vantor.ui", "NONE", "none"},
        {"MultitouchInputMode", "vantor.ui", "GESTURE", "gesture"},
        {"MultitouchInputMode", "vantor.ui", "TOUCH_POINT", "touchPoint"},
        {"MouseCursor", "vantor.ui", "AUTO", "auto"},
        {"MouseCursor", "vantor.ui", "ARROW", "arrow"},
        {"MouseCursor", "vantor.ui", "BUTTON", "button"},
        {"MouseCursor", "vantor.ui", "HAND", "hand"},
        {"MouseCursor", "vantor.ui", "IBEAM", "ibeam"},
        {"GameInputDevice", "vantor.ui", "MAX_BUFFER_SIZE", "32000"},
        {"GameInputEvent", "vantor.events", "DEVICE_ADDED", "deviceAdded"},
        {"GameInputEvent", "vantor.events", "DEVICE_REMOVED", "deviceRemoved"},
        {"GameInputEvent", "vantor.events", "DEVICE_UNUSABLE", "deviceUnusable"},
    };
    for (const Case& c : cases) {
        const Atom classObject = definition(c.className, c.package);
        EXPECT_EQ(textOf(get(classObject, c.constant)), c.value) << c.className << "." << c.constant;
        const Raised error = raised([&] { set(classObject, c.constant, text("changed")); });
        EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass) << c.constant;
        EXPECT_EQ(error.errorId, ErrorId::WriteToReadOnlyProperty) << c.constant;
        EXPECT_EQ(textOf(get(classObject, c.constant)), c.value) << c.constant;
    }
}

TEST_F(InputClassesTest, GameInputListsNoDeviceAndIsNotSupported) {
    const Atom gameInput = ui("GameInput");
    EXPECT_EQ(core->toInt32(get(gameInput, "numDevices")), 0);
    EXPECT_EQ(get(gameInput, "isSupported"), kFalseAtom);
    for (int32_t index : {0, 1, -1})
        EXPECT_TRUE(isNullAtom(call(gameInput, "getDeviceAt", {intToAtom(index)}))) << index;
    // A GameInput is an event dispatcher that hears of no device.
    const Atom listener = construct(gameInput);
    call(listener, "addEventListener", {text("deviceAdded"), get(listener, "hasEventListener")});
    EXPECT_EQ(call(listener, "hasEventListener", {text("deviceAdded")}), kTrueAtom);
}

TEST_F(InputClassesTest, ScriptsCannotMakeADeviceOrAControl) {
    for (const char* name : {"GameInputDevice", "GameInputControl"})
        EXPECT_EQ(raised([&] { construct(ui(name)); }).errorId, ErrorId::CannotInstantiate) << name;
}

// Without a controller a device is not enabled, so what needs an enabled device raises
// Error 2037, and the reads answer nothing.
TEST_F(InputClassesTest, ADeviceWithoutAControllerAnswersNothingAndRefusesItsCache) {
    const Atom device = nativeInstance<GameInputDeviceObject>(ui("GameInputDevice"));
    EXPECT_EQ(core->toInt32(get(device, "numControls")), 0);
    EXPECT_TRUE(isNullAtom(call(device, "getControlAt", {intToAtom(0)})));
    EXPECT_EQ(core->toInt32(get(device, "sampleInterval")), 0);
    set(device, "enabled", kTrueAtom);
    EXPECT_EQ(get(device, "enabled"), kFalseAtom);
    EXPECT_TRUE(isNullAtom(get(device, "id")));
    EXPECT_TRUE(isNullAtom(get(device, "name")));
    const Atom bytes = keep(construct(definition("ByteArray", "vantor.utils")));
    struct Case {
        const char* what;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"startCachingSamples",
         [&] {
             call(device, "startCachingSamples", {intToAtom(1), kNullObjectAtom});
         }},
        {"stopCachingSamples", [&] { call(device, "stopCachingSamples"); }},
        {"getCachedSamples", [&] { call(device, "getCachedSamples", {bytes}); }},
        {"sampleInterval", [&] { set(device, "sampleInterval", intToAtom(10)); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raised(c.body).errorId, coreplayer::PlayerErrorId::CallsOutOfSequence) << c.what;
}

TEST_F(InputClassesTest, AControlWithoutAControllerReadsZeroAndNoDevice) {
    const Atom control = nativeInstance<GameInputControlObject>(ui("GameInputControl"));
    for (const char* name : {"value", "minValue", "maxValue"})
        EXPECT_EQ(core->toNumber(get(control, name)), 0) << name;
    EXPECT_TRUE(isNullAtom(get(control, "device")));
    EXPECT_TRUE(isNullAtom(get(control, "id")));
}

// The event keeps its device; Event's clone and description, which it keeps, know
// nothing of it.
TEST_F(InputClassesTest, AGameInputEventCarriesItsDeviceAndClonesAsAPlainEvent) {
    const Atom device = nativeInstance<GameInputDeviceObject>(ui("GameInputDevice"));
    const Atom event = construct(gameInputEvent(), {text("deviceAdded"), kFalseAtom, kFalseAtom, device});
    EXPECT_EQ(get(event, "device"), device);
    EXPECT_EQ(get(event, "bubbles"), kFalseAtom);
    const Atom copy = call(event, "clone");
    EXPECT_EQ(textOf(get(copy, "type")), "deviceAdded");
    EXPECT_EQ(get(copy, "constructor"), definition("Event", "vantor.events"));
    EXPECT_EQ(textOf(call(event, "toString")),
              "[Event type=\"deviceAdded\" bubbles=false cancelable=false eventPhase=2]");
    const Atom bare = construct(gameInputEvent(), {text("deviceRemoved")});
    EXPECT_TRUE(isNullAtom(get(bare, "device")));
}

}  // namespace
}  // namespace Quenvar
