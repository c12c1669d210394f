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

// Each test starts from a worker world with the API library loaded and reads classes out of it the
// way script would: definition finds the class object, get reads a property, construct makes an
// instance. Values come back as Atoms, which the tests compare directly or through textOf and
// core->toNumber. The enumeration test is driven by a table, the error test by a short list of
// class names, and the settings test checks one class, including a constructor call that has to
// fail. No test relies on what another has left behind.
class EnumerationsTest : public WorkerWorldTest {
protected:
    // Overriding SetUp replaces the base version, so the base has to be called by hand. It runs
    // before loadApiLibrary, which is given this fixture to load into. Googletest makes a new
    // fixture object for every test, so the library is loaded again each time.
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
};

// The checks are non-fatal, so one run reports all the constants that differ, each under its class
// and constant name, instead of stopping at the first.
TEST_F(EnumerationsTest, EachEnumerationHoldsItsConstants) {
    // In a pair, the first text is the constant's name and the second its value. Constants are
    // looked up by name, so the order of the pairs carries no meaning, and a constant that a class
    // has but no pair lists goes unnoticed.
    struct Case {
        const char* package;
        const char* className;
        std::vector<std::pair<const char*, const char*>> constants;
    };
    // Values are written out in full because they can't be derived from the names by one rule.
    // ON_DEMAND is "onDemand", but DARK_COLOR is just "dark", DOLBY_DIGITAL starts with a capital
    // as "DolbyDigital", FILE_PATHACCESS gains a capital inside a word as "filePathAccess", and
    // the IMEConversionMode values repeat their names in upper case. A new row needs the exact
    // text, not a converted name.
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
        {"vantor.system",
         "SecurityPanel",
         {{"DEFAULT", "default"},
          {"PRIVACY", "privacy"},
          {"LOCAL_STORAGE", "localStorage"},
          {"MICROPHONE", "microphone"},
          {"CAMERA", "camera"},
          {"DISPLAY", "display"},
          {"SETTINGS_MANAGER", "settingsManager"}}},
        {"vantor.system", "TouchscreenType", {{"FINGER", "finger"}, {"STYLUS", "stylus"}, {"NONE", "none"}}},
        {"vantor.system",
         "IMEConversionMode",
         {{"ALPHANUMERIC_FULL", "ALPHANUMERIC_FULL"},
          {"ALPHANUMERIC_HALF", "ALPHANUMERIC_HALF"},
          {"CHINESE", "CHINESE"},
          {"JAPANESE_HIRAGANA", "JAPANESE_HIRAGANA"},
          {"JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_FULL"},
          {"JAPANESE_KATAKANA_HALF", "JAPANESE_KATAKANA_HALF"},
          {"KOREAN", "KOREAN"},
          {"UNKNOWN", "UNKNOWN"}}},
        {"vantor.system",
         "SecurityPrivilege",
         {{"FILE", "file"},
          {"FILE_READ", "fileRead"},
          {"FILE_WRITE", "fileWrite"},
          {"FILE_APPSTORE", "fileAppstore"},
          {"FILE_PATHACCESS", "filePathAccess"},
          {"FILE_TEMP", "fileTemp"},
          {"FILE_WRITE_RESOURCE", "fileWriteResource"},
          {"HTTP_ALL", "httpAll"},
          {"HTML", "html"},
          {"WINDOW", "window"},
          {"SCREEN", "screen"}}},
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
        {"vantor.text",
         "FontType",
         {{"EMBEDDED", "embedded"}, {"EMBEDDED_CFF", "embeddedCFF"}, {"DEVICE", "device"}}},
        {"vantor.text",
         "TextFieldAutoSize",
         {{"NONE", "none"}, {"LEFT", "left"}, {"CENTER", "center"}, {"RIGHT", "right"}}},
        {"vantor.text", "TextFieldType", {{"INPUT", "input"}, {"DYNAMIC", "dynamic"}}},
        {"vantor.text", "TextFormatDisplay", {{"INLINE", "inline"}, {"BLOCK", "block"}}},
        {"vantor.text",
         "TextFormatAlign",
         {{"LEFT", "left"},
          {"CENTER", "center"},
          {"RIGHT", "right"},
          {"JUSTIFY", "justify"},
          {"START", "start"},
          {"END", "end"}}},
        {"vantor.text", "TextInteractionMode", {{"NORMAL", "normal"}, {"SELECTION", "selection"}}},
        {"vantor.text", "AntiAliasType", {{"NORMAL", "normal"}, {"ADVANCED", "advanced"}}},
        {"vantor.text", "GridFitType", {{"NONE", "none"}, {"PIXEL", "pixel"}, {"SUBPIXEL", "subpixel"}}},
        {"vantor.text", "TextColorType", {{"DARK_COLOR", "dark"}, {"LIGHT_COLOR", "light"}}},
        {"vantor.text", "TextDisplayMode", {{"LCD", "lcd"}, {"CRT", "crt"}, {"DEFAULT", "default"}}},
        {"vantor.text",
         "FontStyle",
         {{"REGULAR", "regular"}, {"BOLD", "bold"}, {"ITALIC", "italic"}, {"BOLD_ITALIC", "boldItalic"}}},
        {"vantor.text.engine",
         "BreakOpportunity",
         {{"AUTO", "auto"}, {"ANY", "any"}, {"NONE", "none"}, {"ALL", "all"}}},
        {"vantor.text.engine",
         "DigitCase",
         {{"DEFAULT", "default"}, {"LINING", "lining"}, {"OLD_STYLE", "oldStyle"}}},
        {"vantor.text.engine",
         "DigitWidth",
         {{"DEFAULT", "default"}, {"PROPORTIONAL", "proportional"}, {"TABULAR", "tabular"}}},
        {"vantor.text.engine", "FontLookup", {{"DEVICE", "device"}, {"EMBEDDED_CFF", "embeddedCFF"}}},
        {"vantor.text.engine", "FontPosture", {{"NORMAL", "normal"}, {"ITALIC", "italic"}}},
        {"vantor.text.engine", "FontWeight", {{"NORMAL", "normal"}, {"BOLD", "bold"}}},
        {"vantor.text.engine",
         "JustificationStyle",
         {{"PUSH_IN_KINSOKU", "pushInKinsoku"},
          {"PUSH_OUT_ONLY", "pushOutOnly"},
          {"PRIORITIZE_LEAST_ADJUSTMENT", "prioritizeLeastAdjustment"}}},
        {"vantor.text.engine", "Kerning", {{"ON", "on"}, {"OFF", "off"}, {"AUTO", "auto"}}},
        {"vantor.text.engine",
         "LigatureLevel",
         {{"NONE", "none"},
          {"MINIMUM", "minimum"},
          {"COMMON", "common"},
          {"UNCOMMON", "uncommon"},
          {"EXOTIC", "exotic"}}},
        {"vantor.text.engine",
         "TextLineCreationResult",
         {{"SUCCESS", "success"},
          {"EMERGENCY", "emergency"},
          {"COMPLETE", "complete"},
          {"INSUFFICIENT_WIDTH", "insufficientWidth"}}},
        {"vantor.text.engine",
         "LineJustification",
         {{"UNJUSTIFIED", "unjustified"},
          {"ALL_BUT_LAST", "allButLast"},
          {"ALL_INCLUDING_LAST", "allIncludingLast"},
          {"ALL_BUT_MANDATORY_BREAK", "allButMandatoryBreak"}}},
        {"vantor.text.engine",
         "TabAlignment",
         {{"START", "start"}, {"CENTER", "center"}, {"END", "end"}, {"DECIMAL", "decimal"}}},
        {"vantor.text.engine",
         "TextBaseline",
         {{"ROMAN", "roman"},
          {"ASCENT", "ascent"},
          {"DESCENT", "descent"},
          {"IDEOGRAPHIC_TOP", "ideographicTop"},
          {"IDEOGRAPHIC_CENTER", "ideographicCenter"},
          {"IDEOGRAPHIC_BOTTOM", "ideographicBottom"},
          {"USE_DOMINANT_BASELINE", "useDominantBaseline"}}},
        {"vantor.text.engine",
         "TextLineValidity",
         {{"VALID", "valid"},
          {"POSSIBLY_INVALID", "possiblyInvalid"},
          {"INVALID", "invalid"},
          {"STATIC", "static"}}},
        {"vantor.text.engine",
         "TextRotation",
         {{"ROTATE_0", "rotate0"},
          {"ROTATE_90", "rotate90"},
          {"ROTATE_180", "rotate180"},
          {"ROTATE_270", "rotate270"},
          {"AUTO", "auto"}}},
        {"vantor.text.engine",
         "TypographicCase",
         {{"DEFAULT", "default"},
          {"TITLE", "title"},
          {"CAPS", "caps"},
          {"SMALL_CAPS", "smallCaps"},
          {"UPPERCASE", "uppercase"},
          {"LOWERCASE", "lowercase"},
          {"CAPS_AND_SMALL_CAPS", "capsAndSmallCaps"}}},
        {"vantor.desktop", "SystemIdleMode", {{"NORMAL", "normal"}, {"KEEP_AWAKE", "keepAwake"}}},
        {"vantor.desktop",
         "InvokeEventReason",
         {{"LOGIN", "login"},
          {"NOTIFICATION", "notification"},
          {"OPEN_URL", "openUrl"},
          {"STANDARD", "standard"}}},
        {"vantor.desktop",
         "NotificationType",
         {{"INFORMATIONAL", "informational"}, {"CRITICAL", "critical"}}},
        {"vantor.filesystem",
         "FileMode",
         {{"READ", "read"}, {"WRITE", "write"}, {"UPDATE", "update"}, {"APPEND", "append"}}},
        {"vantor.notifications",
         "NotificationStyle",
         {{"ALERT", "alert"}, {"SOUND", "sound"}, {"BADGE", "badge"}}},
        {"vantor.permissions",
         "PermissionStatus",
         {{"UNKNOWN", "unknown"}, {"GRANTED", "granted"}, {"DENIED", "denied"}}},
    };
    for (const Case& c : cases) {
        // The package is part of the lookup, as the classes in the table are spread over several
        // packages. The class object is fetched once per row and then serves for all its constants
        // and for the construct call.
        const Atom classObject = definition(c.className, c.package);
        for (const auto& [name, value] : c.constants) {
            // The read goes to the class object, not to an instance, so the constant has to be a
            // static of the class.
            const Atom constant = get(classObject, name);
            // The type is checked apart from the text because textOf also answers for values that
            // are not strings; for an Array it gives the joined elements. Without this check a
            // constant of another type with the same text form would pass.
            EXPECT_TRUE(isStringAtom(constant)) << c.className << "." << name;
            // The comparison is case-sensitive: for DEFAULT_ON a value of "defaulton" fails
            // against "defaultOn".
            EXPECT_EQ(textOf(constant), value) << c.className << "." << name;
        }
        // Runs once per class, after its constants, with no arguments: an enumeration class is not
        // abstract, and script that instantiates one gets an ordinary object instead of an error.
        EXPECT_TRUE(isObjectAtom(construct(classObject))) << c.className << " constructs";
    }
}

// Both constructor parameters are optional, so each class is made twice, once without arguments to
// see the defaults and once with both to see them stored.
TEST_F(EnumerationsTest, ThePlayersErrorsKeepTheirMessageAndId) {
    // The three classes share one contract, so they run through the same checks; the name streamed
    // into each check tells which class failed.
    for (const char* name : {"StackOverflowError", "ScriptTimeoutError", "InvalidSWFError"}) {
        const Atom errorClass = definition(name, "vantor.errors");
        const Atom bare = keep(construct(errorClass));
        EXPECT_EQ(textOf(get(bare, "message")), "") << name;
        // The atoms are compared as they are, with no conversion to a number first, so the default
        // id has to be the integer 0.
        EXPECT_EQ(get(bare, "errorID"), intToAtom(0)) << name;
        // Both arguments differ from the defaults, "" and 0, so a constructor that ignored either
        // of them would fail the two checks below.
        const Atom given = keep(construct(errorClass, {text("too deep"), intToAtom(5)}));
        EXPECT_EQ(textOf(get(given, "message")), "too deep") << name;
        EXPECT_EQ(get(given, "errorID"), intToAtom(5)) << name;
    }
}

// The modulation settings keep what they are made with, unchecked; all three are needed.
TEST_F(EnumerationsTest, ModulationSettingsKeepTheirThreeValues) {
    const Atom settingsClass = definition("CSMSettings", "vantor.text");
    // The three values all differ, and the cutoffs differ just in sign, so a swapped pair or a
    // lost sign shows up. 0.5 and -0.5 are exact in binary floating point, which lets the checks
    // below use plain equality without a tolerance.
    const Atom settings = keep(construct(settingsClass, {intToAtom(12), number(0.5), number(-0.5)}));
    // Reading through toNumber leaves open whether the size is held as an integer or as a
    // floating-point atom; the numeric value is what counts here.
    EXPECT_EQ(core->toNumber(get(settings, "fontSize")), 12);
    EXPECT_EQ(core->toNumber(get(settings, "insideCutoff")), 0.5);
    EXPECT_EQ(core->toNumber(get(settings, "outsideCutoff")), -0.5);
    // Two of the three arguments are given. raised runs the lambda and hands back the error it
    // ends in, so the missing third value has to stop the construction instead of being filled
    // with a default.
    const Raised error = raised([&] { construct(settingsClass, {intToAtom(12), number(0.5)}); });
    // The error's message is printed just when the check fails, to show which error came instead.
    EXPECT_EQ(error.errorId, ErrorId::ArgumentCountMismatch) << error.message;
}

}  // namespace
}  // namespace Quenvar
