// Test automation where no harness replays input or captures the stage: actions keep
// what they are made with, a capture event keeps, clones and shows its fields, the
// generator and the stage capture are inert, and the configuration class answers the
// process's empty configuration and keeps no device configuration.

#include <string>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

// Builds automation objects by script construction and reads them back through script properties
// and calls, so what is checked is what a script would see. SetUp has to finish the base world
// before loading the API library, because loading uses that world's core and toplevel and the
// class lookup depends on the loaded classes. The tests then look up a class, construct it with a
// short or a full argument list, and compare what comes back. Objects used over several calls go
// through keep, while class constants are read from the class object itself.
class AutomationClassesTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    Atom automation(const char* name) { return definition(name, "vantor.automation"); }
};

TEST_F(AutomationClassesTest, ActionsKeepWhatTheyAreMadeWith) {
    const Atom onlyType = keep(construct(automation("MouseAutomationAction"), {text("mouseDown")}));
    EXPECT_EQ(textOf(get(onlyType, "type")), "mouseDown");
    // With only a type given, the numeric fields read as 0 rather than NaN.
    for (const char* name : {"stageX", "stageY", "delta"})
        EXPECT_EQ(core->toNumber(get(onlyType, name)), 0) << name;

    // The fraction in 12.5 and the negative -3 show that stage coordinates are neither rounded nor
    // clamped, and -2 that delta keeps its sign.
    const Atom wheel = keep(construct(automation("MouseAutomationAction"),
                                      {text("mouseWheel"), number(12.5), number(-3), intToAtom(-2)}));
    EXPECT_EQ(core->toNumber(get(wheel, "stageX")), 12.5);
    EXPECT_EQ(core->toNumber(get(wheel, "stageY")), -3);
    EXPECT_EQ(core->toNumber(get(wheel, "delta")), -2);
    set(wheel, "type", text("mouseUp"));
    EXPECT_EQ(textOf(get(wheel, "type")), "mouseUp");

    const Atom key =
        keep(construct(automation("KeyboardAutomationAction"), {text("keyDown"), intToAtom(65)}));
    EXPECT_EQ(textOf(get(key, "type")), "keyDown");
    EXPECT_EQ(core->toNumber(get(key, "keyCode")), 65);
    EXPECT_EQ(textOf(get(keep(construct(automation("AutomationAction"))), "type")), "");

    EXPECT_EQ(textOf(get(automation("MouseAutomationAction"), "RIGHT_MOUSE_UP")), "rightMouseUp");
    EXPECT_EQ(textOf(get(automation("KeyboardAutomationAction"), "KEY_UP")), "keyUp");
}

TEST_F(AutomationClassesTest, ACaptureEventKeepsClonesAndShowsItsFields) {
    // The arguments after the type are bubbles, cancelable, url, checksum and pts. The checksum
    // 4000000000 lies above 2147483647, so a signed 32-bit field would read back as -294967296.
    const Atom made = keep(construct(automation("StageCaptureEvent"),
                                     {text("capture"), kTrueAtom, kFalseAtom, text("file:///shot.png"),
                                      number(4000000000.0), number(1.25)}));
    const Atom copy = keep(call(made, "clone"));
    for (Atom event : {made, copy}) {
        EXPECT_EQ(textOf(get(event, "url")), "file:///shot.png");
        EXPECT_EQ(core->toNumber(get(event, "checksum")), 4000000000.0);
        EXPECT_EQ(core->toNumber(get(event, "pts")), 1.25);
        EXPECT_EQ(textOf(get(event, "type")), "capture");
        EXPECT_EQ(get(event, "bubbles"), kTrueAtom);
    }
    // Object atoms compare by identity, so this tells a real clone from a method returning its own
    // event.
    EXPECT_NE(copy, made);
    // The text leaves pts out, although the event carries 1.25.
    EXPECT_EQ(textOf(call(made, "toString")),
              "[StageCaptureEvent type=\"capture\" bubbles=true cancelable=false eventPhase=2 "
              "url=\"file:///shot.png\" checksum=4000000000]");
    const Atom plain = keep(construct(automation("StageCaptureEvent"), {text("capture")}));
    EXPECT_EQ(textOf(get(plain, "url")), "");
    EXPECT_EQ(core->toNumber(get(plain, "pts")), 0);
    EXPECT_EQ(textOf(get(automation("StageCaptureEvent"), "CAPTURE")), "capture");
}

TEST_F(AutomationClassesTest, TheGeneratorAndTheCaptureAreInert) {
    const Atom generator = keep(construct(automation("ActionGenerator")));
    const Atom action = keep(construct(automation("KeyboardAutomationAction"), {text("keyDown")}));
    EXPECT_EQ(call(generator, "generateAction", {action}), kUndefinedAtom);
    // Nothing is read back here: the call passes by raising no error.
    call(generator, "generateActions", {keep(construct(definition("Array"), {action}))});

    const Atom capture = keep(construct(automation("StageCapture")));
    call(capture, "capture", {text("current")});
    call(capture, "cancel");
    set(capture, "fileNameBase", text("shot"));
    set(capture, "captureSource", text("stage"));
    set(capture, "capturePTS", number(5));
    // Two of these were just assigned and clipRect was not, yet all three read null, so the
    // setters accept a value and drop it.
    for (const char* name : {"fileNameBase", "clipRect", "captureSource"})
        EXPECT_TRUE(isNullAtom(get(capture, name))) << name;
    EXPECT_EQ(core->toNumber(get(capture, "capturePTS")), 0);
    EXPECT_TRUE(isNullAtom(call(capture, "captureBitmapData")));
    const char* modes[][2] = {{"CURRENT", "current"}, {"NEXT", "next"},   {"MULTIPLE", "multiple"},
                              {"RASTER", "raster"},   {"STAGE", "stage"}, {"SCREEN", "screen"}};
    // Each pair is the constant's name on the class, then the string it holds.
    for (const auto& mode : modes) EXPECT_EQ(textOf(get(automation("StageCapture"), mode[0])), mode[1]);

    // The class object is used directly, as both properties are static.
    const Atom configuration = automation("Configuration");
    EXPECT_EQ(textOf(get(configuration, "testAutomationConfiguration")), "") << "no harness gave one";
    set(configuration, "deviceConfiguration", text("phone"));
    EXPECT_TRUE(isNullAtom(get(configuration, "deviceConfiguration")));
    EXPECT_EQ(raised([&] { construct(configuration); }).errorId, 2012) << "Configuration is not constructed";
}

}  // namespace
}  // namespace Quenvar
