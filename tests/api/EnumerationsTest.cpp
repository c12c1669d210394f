// The enumeration classes of the other packages: each constant reads back as the exact
// text the members taking or answering it compare against, letter case included; and
// the player's error classes, which keep the message and id they are made with; and the
// modulation settings of a font size.

#include <string>
#include <utility>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

class EnumerationsTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
};

TEST_F(EnumerationsTest, EachEnumerationHoldsItsConstants) {
    struct Case {
        const char* package;
        const char* className;
        std::vector<std::pair<const char*, const char*>> constants;
    };
    const Case cases[] = {
        {"vantor.display",
         "BlendMode",
         {{"NORMAL", "normal"},
          {"LAYER", "layer"},
          {"MULTIPLY", "multiply"},
          {"SCREEN", "screen"},
          {"LIGHTEN", "lighten"},
          {"DARKEN", "darken"},
          {"ADD", "add"},
          {"SUBTRACT", "subtract"},
          {"DIFFERENCE", "difference"},
          {"INVERT", "invert"},
          {"OVERLAY", "overlay"},
          {"HARDLIGHT", "hardlight"},
          {"ALPHA", "alpha"},
          {"ERASE", "erase"},
          {"SHADER", "shader"}}},
        {"vantor.display", "ColorCorrection", {{"DEFAULT", "default"}, {"ON", "on"}, {"OFF", "off"}}},
        {"vantor.display",
         "ColorCorrectionSupport",
         {{"UNSUPPORTED", "unsupported"}, {"DEFAULT_ON", "defaultOn"}, {"DEFAULT_OFF", "defaultOff"}}},
        {"vantor.text.engine", "CFFHinting", {{"NONE", "none"}, {"HORIZONTAL_STEM", "horizontalStem"}}},
        {"vantor.text.engine", "RenderingMode", {{"NORMAL", "normal"}, {"CFF", "cff"}}},
        {"vantor.system", "ImageDecodingPolicy", {{"ON_DEMAND", "onDemand"}, {"ON_LOAD", "onLoad"}}},
        {"vantor.media",
         "AudioPlaybackMode",
         {{"AMBIENT", "ambient"}, {"MEDIA", "media"}, {"VOICE", "voice"}}},
        {"vantor.media", "CameraPosition", {{"FRONT", "front"}, {"BACK", "back"}, {"UNKNOWN", "unknown"}}},
        {"vantor.media",
         "AudioDecoder",
         {{"DOLBY_DIGITAL", "DolbyDigital"},
          {"DOLBY_DIGITAL_PLUS", "DolbyDigitalPlus"},
          {"DTS", "DTS"},
          {"DTS_EXPRESS", "DTSExpress"},
          {"DTS_HD_HIGH_RESOLUTION_AUDIO", "DTSHDHighResolutionAudio"},
          {"DTS_HD_MASTER_AUDIO", "DTSHDMasterAudio"}}},
        {"vantor.utils", "Endian", {{"BIG_ENDIAN", "bigEndian"}, {"LITTLE_ENDIAN", "littleEndian"}}},
        {"vantor.filters",
         "DisplacementMapFilterMode",
         {{"WRAP", "wrap"}, {"CLAMP", "clamp"}, {"IGNORE", "ignore"}, {"COLOR", "color"}}},
    };
    for (const Case& c : cases) {
        const Atom classObject = definition(c.className, c.package);
        for (const auto& [name, value] : c.constants) {
            const Atom constant = get(classObject, name);
            EXPECT_TRUE(isStringAtom(constant)) << c.className << "." << name;
            EXPECT_EQ(textOf(constant), value) << c.className << "." << name;
        }
        EXPECT_TRUE(isObjectAtom(construct(classObject))) << c.className << " constructs";
    }
}

TEST_F(EnumerationsTest, ThePlayersErrorsKeepTheirMessageAndId) {
    for (const char* name : {"StackOverflowError", "ScriptTimeoutError", "InvalidSWFError"}) {
        const Atom errorClass = definition(name, "vantor.errors");
        const Atom bare = keep(construct(errorClass));
        EXPECT_EQ(textOf(get(bare, "message")), "") << name;
        EXPECT_EQ(get(bare, "errorID"), intToAtom(0)) << name;
        const Atom given = keep(construct(errorClass, {text("too deep"), intToAtom(5)}));
        EXPECT_EQ(textOf(get(given, "message")), "too deep") << name;
        EXPECT_EQ(get(given, "errorID"), intToAtom(5)) << name;
    }
}

// The modulation settings keep what they are made with, unchecked; all three are needed.
TEST_F(EnumerationsTest, ModulationSettingsKeepTheirThreeValues) {
    const Atom settingsClass = definition("CSMSettings", "vantor.text");
    const Atom settings = keep(construct(settingsClass, {intToAtom(12), number(0.5), number(-0.5)}));
    EXPECT_EQ(core->toNumber(get(settings, "fontSize")), 12);
    EXPECT_EQ(core->toNumber(get(settings, "insideCutoff")), 0.5);
    EXPECT_EQ(core->toNumber(get(settings, "outsideCutoff")), -0.5);
    const Raised error = raised([&] { construct(settingsClass, {intToAtom(12), number(0.5)}); });
    EXPECT_EQ(error.errorId, ErrorId::ArgumentCountMismatch) << error.message;
}

}  // namespace
}  // namespace Quenvar
