// The enumeration classes of vantor.display: each constant reads back as the value the
// display properties compare against, and no constant can be assigned.

#include <string>
#include <utility>
#include <vector>

#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

// The fixture reads constants through the script side: a test looks up a class object with
// definition(), reads a property from it and compares the result as text. Nothing is constructed,
// because the constants sit on the class object itself and not on an instance.
class DisplayEnumerationsTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        // The base world is set up first because loadApiLibrary works on this fixture. The
        // vantor.display classes are looked up only afterwards, in the test bodies.
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    // Turns the property's value into text whatever its type, so one table can hold string and
    // numeric constants alike. The price is that a comparison through it cannot tell the number 2
    // from the string "2".
    std::string textAt(Atom object, const char* name) { return textOf(get(object, name)); }
};

TEST_F(DisplayEnumerationsTest, TheDisplayEnumerationsHoldTheirConstants) {
    // One row per class. Only the constants listed in a row are read, so a constant left out of
    // the table goes unnoticed by this test.
    struct Case {
        const char* className;
        // Pairs of constant name and expected text. Numeric constants are written as their decimal
        // digits, such as {"LINE_TO", "2"}.
        std::vector<std::pair<const char*, const char*>> constants;
    };
    const Case cases[] = {
        {"GradientType", {{"LINEAR", "linear"}, {"RADIAL", "radial"}}},
        {"SpreadMethod", {{"PAD", "pad"}, {"REFLECT", "reflect"}, {"REPEAT", "repeat"}}},
        {"InterpolationMethod", {{"RGB", "rgb"}, {"LINEAR_RGB", "linearRGB"}}},
        {"LineScaleMode",
         {{"NORMAL", "normal"}, {"VERTICAL", "vertical"}, {"HORIZONTAL", "horizontal"}, {"NONE", "none"}}},
        {"CapsStyle", {{"ROUND", "round"}, {"NONE", "none"}, {"SQUARE", "square"}}},
        {"JointStyle", {{"ROUND", "round"}, {"BEVEL", "bevel"}, {"MITER", "miter"}}},
        {"BitmapDataChannel", {{"RED", "1"}, {"GREEN", "2"}, {"BLUE", "4"}, {"ALPHA", "8"}}},
        {"PixelSnapping", {{"NEVER", "never"}, {"ALWAYS", "always"}, {"AUTO", "auto"}}},
        {"SWFVersion", {{"VANTOR1", "1"}, {"VANTOR9", "9"}, {"VANTOR12", "12"}}},
        {"ActionScriptVersion", {{"ACTIONSCRIPT2", "2"}, {"ACTIONSCRIPT3", "3"}}},
        {"StageAlign",
         {{"TOP", "T"},
          {"LEFT", "L"},
          {"BOTTOM", "B"},
          {"RIGHT", "R"},
          {"TOP_LEFT", "TL"},
          {"TOP_RIGHT", "TR"},
          {"BOTTOM_LEFT", "BL"},
          {"BOTTOM_RIGHT", "BR"}}},
        {"StageAspectRatio", {{"PORTRAIT", "portrait"}, {"LANDSCAPE", "landscape"}, {"ANY", "any"}}},
        {"StageOrientation",
         {{"DEFAULT", "default"},
          {"ROTATED_RIGHT", "rotatedRight"},
          {"ROTATED_LEFT", "rotatedLeft"},
          {"UPSIDE_DOWN", "upsideDown"},
          {"UNKNOWN", "unknown"}}},
        {"StageQuality",
         {{"LOW", "low"},
          {"MEDIUM", "medium"},
          {"HIGH", "high"},
          {"BEST", "best"},
          {"HIGH_8X8", "8x8"},
          {"HIGH_8X8_LINEAR", "8x8linear"},
          {"HIGH_16X16", "16x16"},
          {"HIGH_16X16_LINEAR", "16x16linear"}}},
        {"StageScaleMode",
         {{"SHOW_ALL", "showAll"},
          {"EXACT_FIT", "exactFit"},
          {"NO_BORDER", "noBorder"},
          {"NO_SCALE", "noScale"}}},
        {"StageDisplayState",
         {{"FULL_SCREEN", "fullScreen"},
          {"FULL_SCREEN_INTERACTIVE", "fullScreenInteractive"},
          {"NORMAL", "normal"}}},
        {"NativeWindowResize",
         {{"TOP", "T"},
          {"LEFT", "L"},
          {"BOTTOM", "B"},
          {"RIGHT", "R"},
          {"TOP_LEFT", "TL"},
          {"TOP_RIGHT", "TR"},
          {"BOTTOM_LEFT", "BL"},
          {"BOTTOM_RIGHT", "BR"},
          {"NONE", ""}}},
        {"NativeWindowRenderMode", {{"AUTO", "auto"}, {"CPU", "cpu"}, {"DIRECT", "direct"}, {"GPU", "gpu"}}},
        {"NativeWindowType", {{"NORMAL", "normal"}, {"LIGHTWEIGHT", "lightweight"}, {"UTILITY", "utility"}}},
        {"NativeWindowSystemChrome",
         {{"NONE", "none"}, {"STANDARD", "standard"}, {"ALTERNATE", "alternate"}}},
        {"NativeWindowDisplayState",
         {{"NORMAL", "normal"}, {"MAXIMIZED", "maximized"}, {"MINIMIZED", "minimized"}}},
        {"GraphicsPathCommand",
         {{"NO_OP", "0"},
          {"MOVE_TO", "1"},
          {"LINE_TO", "2"},
          {"CURVE_TO", "3"},
          {"WIDE_MOVE_TO", "4"},
          {"WIDE_LINE_TO", "5"},
          {"CUBIC_CURVE_TO", "6"}}},
        {"GraphicsPathWinding", {{"EVEN_ODD", "evenOdd"}, {"NON_ZERO", "nonZero"}}},
        {"TriangleCulling", {{"NONE", "none"}, {"POSITIVE", "positive"}, {"NEGATIVE", "negative"}}},
        {"ShaderPrecision", {{"FULL", "full"}, {"FAST", "fast"}}},
        {"ShaderParameterType",
         {{"FLOAT", "float"},
          {"FLOAT4", "float4"},
          {"INT2", "int2"},
          {"BOOL3", "bool3"},
          {"MATRIX2X2", "matrix2x2"},
          {"MATRIX4X4", "matrix4x4"}}},
        {"BitmapEncodingColorSpace",
         {{"COLORSPACE_AUTO", "auto"},
          {"COLORSPACE_4_4_4", "4:4:4"},
          {"COLORSPACE_4_2_2", "4:2:2"},
          {"COLORSPACE_4_2_0", "4:2:0"}}},
        {"FocusDirection", {{"TOP", "top"}, {"BOTTOM", "bottom"}, {"NONE", "none"}}},
    };
    for (const Case& c : cases) {
        // Each class is looked up in the one package vantor.display, so a class of another package
        // cannot simply be added as a row.
        const Atom classObject = definition(c.className, "vantor.display");
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong constant
        // by its class and name.
        for (const auto& [name, value] : c.constants)
            EXPECT_EQ(textAt(classObject, name), value) << c.className << "." << name;
    }
    const Atom channel = definition("BitmapDataChannel", "vantor.display");
    // The channel values are bits that combine into a mask: RED 1 | BLUE 4 = 5.
    EXPECT_EQ(core->toInt32(get(channel, "RED")) | core->toInt32(get(channel, "BLUE")), 5);
    // The table compares text only, so the type behind it is pinned here: this constant has to be
    // a real string.
    EXPECT_TRUE(isStringAtom(get(definition("NativeWindowResize", "vantor.display"), "NONE")));
    // Likewise a path command has to be an integer, since the string "2" would also have matched
    // the table.
    EXPECT_TRUE(isIntegerAtom(get(definition("GraphicsPathCommand", "vantor.display"), "LINE_TO")));
}

TEST_F(DisplayEnumerationsTest, AssigningAnEnumerationConstantIsAReferenceError) {
    const Atom align = definition("StageAlign", "vantor.display");
    // raised() runs the assignment and hands back the class and id of the script error it throws,
    // which the next two checks read.
    const Raised error = raised([&] { set(align, "TOP", text("B")); });
    EXPECT_EQ(error.classId, Toplevel::kReferenceErrorClass);
    EXPECT_EQ(error.errorId, 1074);
    // The read after the error shows that the refused write left the old value in place: still
    // "T", not "B".
    EXPECT_EQ(textAt(align, "TOP"), "T");
}

}  // namespace
}  // namespace Quenvar
