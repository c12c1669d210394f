// The vantor.filters classes: constructor defaults, the setters' clamps and NaN rules,
// clones that carry the converted values, and the enumerations.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "api/filters/FilterObjects.h"
#include "render/soft/filters/BlurFilter.h"
#include "render/soft/filters/DropShadowFilter.h"
#include "render/soft/filters/GradientFilter.h"
#include "render/soft/filters/ShaderFilter.h"
#include "render/soft/shader/ShaderProgram.h"
#include "tests/api/ApiWorldTestSupport.h"
#include "tests/api/PlacedScriptObjects.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/render/ShaderProgramBuilder.h"
#include "tools/swf/MovieWriter.h"

namespace Quenvar {
namespace {

// The filters are built and driven as script objects, so property reads and writes pass through
// the same accessors and conversions that a script would meet. The base SetUp has to run before
// loadApiLibrary, which works on the prepared fixture.
class FilterClassesTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    Atom filterClass(const char* name) { return definition(name, "vantor.filters"); }
    // Applies the script's ToNumber to the property, so a boolean would arrive as 0 or 1. Flags
    // such as hideObject are therefore compared as atoms instead.
    double numberAt(Atom object, const char* name) { return core->toNumber(get(object, name)); }
};

// The first part reads objects constructed without arguments; the last looks at the engine record,
// to show that constructor arguments are limited just as assigned values are.
TEST_F(FilterClassesTest, ConstructorsStoreTheirDefaults) {
    const Atom blur = construct(filterClass("BlurFilter"));
    EXPECT_EQ(numberAt(blur, "blurX"), 4);
    EXPECT_EQ(numberAt(blur, "blurY"), 4);
    EXPECT_EQ(numberAt(blur, "quality"), 1);
    const Atom glow = construct(filterClass("GlowFilter"));
    // 16711680 is 0xFF0000, pure red with no alpha byte; the alpha is read through its own
    // property.
    EXPECT_EQ(numberAt(glow, "color"), 16711680);
    EXPECT_EQ(numberAt(glow, "alpha"), 1);
    EXPECT_EQ(numberAt(glow, "blurX"), 6);
    EXPECT_EQ(numberAt(glow, "strength"), 2);
    const Atom shadow = construct(filterClass("DropShadowFilter"));
    // Compared with a tolerance because the angle need not come back bit for bit.
    EXPECT_NEAR(numberAt(shadow, "angle"), 45, 1e-9);
    EXPECT_EQ(numberAt(shadow, "distance"), 4);
    EXPECT_EQ(get(shadow, "hideObject"), kFalseAtom);
    // The engine record behind the object holds the converted values.
    auto* record = static_cast<const render::BlurFilter*>(
        static_cast<BitmapFilterObject*>(
            atomObject(construct(filterClass("BlurFilter"), {number(300), number(-5), number(20)})))
            ->engineFilter());
    // The arguments 300, -5 and 20 come out as 255, 0 and 15: both blurs are held to 0..255 and
    // the quality to 0..15.
    EXPECT_EQ(record->blurX, 255);
    EXPECT_EQ(record->blurY, 0);
    EXPECT_EQ(record->quality, 15);
}

// Table-driven: one property is set on a new filter and read back, so what is checked is the pair
// of setter and getter. The colour, alpha and hideObject interplay needs several sets on one
// object and follows the table.
TEST_F(FilterClassesTest, SettersClampAndConvert) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* className;
        const char* property;
        double value;
        double readBack;  // NaN: reads back NaN
    };
    // Alpha is kept in steps of 1/255 and strength in steps of 1/256, both truncated: 0.5 x 255 =
    // 127.5 gives 127, and 1.3 x 256 = 332.8 gives 332. Angles lose whole turns but keep their
    // sign, so 450 reads 90 while -90 stays -90. A colour loses its top byte, 0xAB123456 becoming
    // 0x123456. NaN turns into 0 for alpha and strength but survives in a blur. 1e308 * 10 is
    // infinity, which distance accepts.
    const Case cases[] = {
        {"BlurFilter", "blurX", 1000, 255},
        {"BlurFilter", "blurY", -3, 0},
        {"BlurFilter", "blurX", nan, nan},  // kept, and blurs nothing
        {"BlurFilter", "quality", 99, 15},
        {"BlurFilter", "quality", -2, 0},
        {"DropShadowFilter", "angle", 450, 90},
        {"DropShadowFilter", "angle", -90, -90},
        {"DropShadowFilter", "angle", 720, 0},
        {"DropShadowFilter", "alpha", 0.5, 127 / 255.0},
        {"DropShadowFilter", "alpha", 2, 1},
        {"DropShadowFilter", "alpha", -1, 0},
        {"DropShadowFilter", "alpha", nan, 0},
        {"DropShadowFilter", "strength", 300, 255},
        {"DropShadowFilter", "strength", 1.3, 332 / 256.0},
        {"DropShadowFilter", "strength", nan, 0},
        {"DropShadowFilter", "distance", 1e308 * 10, 1e308 * 10},  // stored as given
        {"GlowFilter", "color", double(0xAB123456u), double(0x123456)},
        {"GlowFilter", "blurY", 7.25, 7.25},
    };
    for (const Case& c : cases) {
        // A new filter per row keeps one row's value from reaching the next.
        const Atom filter = construct(filterClass(c.className));
        set(filter, c.property, number(c.value));
        const double got = numberAt(filter, c.property);
        // NaN equals nothing, itself included, so it needs its own branch. In the other branch the
        // infinite distance passes only through ==, since infinity minus infinity is NaN and fails
        // the tolerance test.
        if (std::isnan(c.readBack))
            EXPECT_TRUE(std::isnan(got)) << c.className << "." << c.property;
        else
            EXPECT_TRUE(got == c.readBack || std::abs(got - c.readBack) < 1e-9)
                << c.className << "." << c.property << " = " << c.value << " read back " << got;
    }
    // A colour keeps the alpha it had; the alpha keeps the colour.
    const Atom glow = construct(filterClass("GlowFilter"));
    set(glow, "alpha", number(0.5));
    set(glow, "color", number(0x00FF00));
    // 0x00FF00 has a zero top byte. If the colour setter replaced the whole ARGB value, alpha
    // would read 0 here instead of 127/255.
    EXPECT_NEAR(numberAt(glow, "alpha"), 127 / 255.0, 1e-12);
    set(glow, "alpha", number(1));
    EXPECT_EQ(numberAt(glow, "color"), 0x00FF00);
    // hideObject is the negation of drawing the object with its shadow.
    const Atom shadow = construct(filterClass("DropShadowFilter"));
    set(shadow, "hideObject", kTrueAtom);
    // The static_cast is unchecked, so the record type named here must match the class that was
    // constructed. The pointer is borrowed from the script object.
    auto* record = static_cast<const render::DropShadowFilter*>(
        static_cast<BitmapFilterObject*>(atomObject(shadow))->engineFilter());
    // The property and the record have opposite senses: hideObject true is stored as
    // compositeSource 0.
    EXPECT_EQ(record->record.compositeSource, 0);
}

// A clone must start from the values already clamped and truncated, and must own its record, so
// that a later change to either object stays there.
TEST_F(FilterClassesTest, ClonesCarryTheConvertedValues) {
    const Atom blur = construct(filterClass("BlurFilter"), {number(300), number(2.5), number(3)});
    const Atom copy = call(blur, "clone");
    // An ASSERT, because the checks below mean nothing if clone returned the same object: setting
    // blurY on the copy would then change the original too.
    ASSERT_NE(copy, blur);
    EXPECT_EQ(numberAt(copy, "blurX"), 255);
    EXPECT_EQ(numberAt(copy, "blurY"), 2.5);
    EXPECT_EQ(numberAt(copy, "quality"), 3);
    set(copy, "blurY", number(9));
    // The copy's blurY is now 9; the original still reading 2.5 shows that the two do not share a
    // record.
    EXPECT_EQ(numberAt(blur, "blurY"), 2.5);
    // The first eight arguments are in the order of the names compared below. The angle 405 is one
    // turn plus 45, so the clone should read 45. The ninth argument reads back as inner and the
    // eleventh as hideObject.
    const Atom shadow = construct(filterClass("DropShadowFilter"),
                                  {number(7), number(405), number(0x123456), number(0.5), number(3),
                                   number(5), number(1.5), number(2), kTrueAtom, kFalseAtom, kTrueAtom});
    const Atom shadowCopy = call(shadow, "clone");
    // Exact equality is intended. Alpha 0.5 is held as 127/255, and a clone that converted such a
    // value a second time could lose a step to truncation.
    for (const char* name : {"distance", "angle", "color", "alpha", "blurX", "blurY", "strength", "quality"})
        EXPECT_EQ(numberAt(shadowCopy, name), numberAt(shadow, name)) << name;
    EXPECT_NEAR(numberAt(shadowCopy, "angle"), 45, 1e-9);
    EXPECT_EQ(get(shadowCopy, "inner"), kTrueAtom);
    EXPECT_EQ(get(shadowCopy, "hideObject"), kTrueAtom);
    const Atom glowCopy = call(construct(filterClass("GlowFilter"), {number(0xFF), number(0.25)}), "clone");
    EXPECT_EQ(numberAt(glowCopy, "color"), 0xFF);
    // 0.25 x 255 = 63.75, truncated to 63.
    EXPECT_NEAR(numberAt(glowCopy, "alpha"), 63 / 255.0, 1e-12);
}

// The constants are read from the class objects themselves; no instance is constructed.
TEST_F(FilterClassesTest, EnumerationsHoldTheirConstants) {
    const Atom type = filterClass("BitmapFilterType");
    EXPECT_EQ(textOf(get(type, "INNER")), "inner");
    EXPECT_EQ(textOf(get(type, "OUTER")), "outer");
    EXPECT_EQ(textOf(get(type, "FULL")), "full");
    const Atom quality = filterClass("BitmapFilterQuality");
    EXPECT_EQ(numberAt(quality, "LOW"), 1);
    EXPECT_EQ(numberAt(quality, "MEDIUM"), 2);
    EXPECT_EQ(numberAt(quality, "HIGH"), 3);
}

// Both matrix filters take a script array, convert its elements to numbers and give an array back.
// The colour matrix has a fixed 20 entries, while the kernel's length follows matrixX x matrixY,
// with a twist when it shrinks.
TEST_F(FilterClassesTest, MatricesReadFromArrays) {
    const Atom arrayClass = definition("Array");
    auto arrayOf = [&](std::initializer_list<double> values) {
        const Atom array = construct(arrayClass);
        for (double v : values) call(array, "push", {number(v)});
        return array;
    };
    // Copies a script array into a vector so that length and contents are compared at once.
    // Elements are fetched by their index as a property name: "0", "1" and so on.
    auto values = [&](Atom array) {
        std::vector<double> out;
        const int32_t length = core->toInt32(get(array, "length"));
        for (int32_t i = 0; i < length; ++i)
            out.push_back(core->toNumber(get(array, std::to_string(i).c_str())));
        return out;
    };
    // The identity until a matrix is given; a short array reads 0 past its end.
    const Atom matrix = construct(filterClass("ColorMatrixFilter"));
    std::vector<double> identity(20, 0.0);
    // Four rows of five entries: the diagonal of row r is at r x 5 + r, which gives 0, 6, 12 and
    // 18. The fifth entry in a row stays 0.
    for (int i : {0, 6, 12, 18}) identity[i] = 1;
    EXPECT_EQ(values(get(matrix, "matrix")), identity);
    set(matrix, "matrix", arrayOf({2, 0.5}));
    // The 18 entries that were not given become 0 rather than keeping their identity values, so
    // index 6 goes from 1 to 0.
    std::vector<double> shortOne(20, 0.0);
    shortOne[0] = 2;
    shortOne[1] = 0.5;
    EXPECT_EQ(values(get(matrix, "matrix")), shortOne);
    EXPECT_EQ(raised([&] { set(matrix, "matrix", kNullObjectAtom); }).errorId, 2007);

    // The kernel takes its size first; a smaller size keeps the longer matrix.
    const Atom kernel = construct(filterClass("ConvolutionFilter"),
                                  {number(3), number(2), arrayOf({1, 2, 3, 4, 5, 6, 7}), number(0)});
    // 3 x 2 makes six coefficients, so the seventh element is dropped.
    EXPECT_EQ(values(get(kernel, "matrix")), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(numberAt(kernel, "divisor"), 0);  // accepted, and acts as 1 when drawn
    set(kernel, "matrixX", number(1));
    // The size is now 1 x 2, which needs two coefficients, yet the six already held remain visible
    // through the getter.
    EXPECT_EQ(values(get(kernel, "matrix")).size(), 6u);
    set(kernel, "matrixY", number(99));  // clamped to 15: 15 coefficients
    EXPECT_EQ(numberAt(kernel, "matrixY"), 15);
    // 1 x 15 needs fifteen coefficients, more than the six held, so the matrix grows: the old six
    // keep their places and nine zeros follow.
    EXPECT_EQ(values(get(kernel, "matrix")),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(get(kernel, "preserveAlpha"), kTrueAtom);
    const Atom copy = call(kernel, "clone");
    // The kernel has been resized and padded by now, so the clone is compared with its current
    // state and not with the constructor's arguments.
    EXPECT_EQ(values(get(copy, "matrix")), values(get(kernel, "matrix")));
    EXPECT_EQ(numberAt(copy, "matrixX"), 1);
}

// An element whose conversion throws leaves the matrix as it was, and the next
// assignment still takes effect: the in-progress mark does not stay up.
TEST_F(FilterClassesTest, AThrowingElementDoesNotLockTheMatrix) {
    // A plain object whose conversion to a number is made to fail, so that an error is raised
    // while the matrix setter is still reading its array.
    const Atom element = construct(definition("Object"));
    // Number's toString called on a plain object throws; as valueOf it throws inside ToNumber.
    set(element, "valueOf", get(get(definition("Number"), "prototype"), "toString"));
    for (const char* className : {"ColorMatrixFilter", "ConvolutionFilter"}) {
        const Atom filter = construct(filterClass(className));
        // A 2 x 1 kernel gives the convolution filter room for both elements of the bad array; the
        // colour matrix needs no sizing.
        if (std::string(className) == "ConvolutionFilter") {
            set(filter, "matrixX", number(2));
            set(filter, "matrixY", number(1));
        }
        const Atom bad = construct(definition("Array"));
        // The good element comes first on purpose: 0.25 converts, then the second throws. A setter
        // that wrote straight into the matrix would leave 0.25 at index 0.
        call(bad, "push", {number(0.25), element});
        const Raised error = raised([&] { set(filter, "matrix", bad); });
        // Only the fact that an error was raised matters here; its id is not fixed by the test.
        EXPECT_NE(error.errorId, 0) << className;
        // Index 0 still has its value from before the failed set: 0 in the kernel, 1 in the colour
        // matrix's identity.
        EXPECT_EQ(core->toNumber(get(get(filter, "matrix"), "0")),
                  std::string(className) == "ConvolutionFilter" ? 0 : 1)
            << className;
        const Atom good = construct(definition("Array"));
        call(good, "push", {number(0.75)});
        set(filter, "matrix", good);
        EXPECT_EQ(core->toNumber(get(get(filter, "matrix"), "0")), 0.75) << className;
        // Changing the kernel's width must work after the failure as well, so matrixX is set and
        // read once more.
        if (std::string(className) == "ConvolutionFilter") {
            set(filter, "matrixX", number(3));
            EXPECT_EQ(numberAt(filter, "matrixX"), 3);
        }
    }
}

// Filters used on bitmaps, in a player whose root movie is loaded.
TEST_F(FilterClassesTest, BevelTypesAndColours) {
    const Atom bevel = construct(filterClass("BevelFilter"));
    EXPECT_EQ(textOf(get(bevel, "type")), "inner");
    EXPECT_EQ(numberAt(bevel, "highlightColor"), 0xFFFFFF);
    EXPECT_EQ(numberAt(bevel, "shadowAlpha"), 1);
    const struct {
        const char* given;
        const char* readBack;
    } types[] = {
        {"outer", "outer"}, {"inner", "inner"}, {"full", "full"}, {"Inner", "full"}, {"sideways", "full"}};
    // The names are case-sensitive: "Inner" is not "inner" and reads back as "full". An unknown
    // string raises no error here, unlike the displacement filter's mode.
    for (const auto& t : types) {
        set(bevel, "type", text(t.given));
        EXPECT_EQ(textOf(get(bevel, "type")), t.readBack) << t.given;
    }
    EXPECT_EQ(raised([&] { set(bevel, "type", kNullObjectAtom); }).errorId, 2007);
    EXPECT_EQ(textOf(get(bevel, "type")), "full");  // unchanged
    // The type is the eleventh constructor argument, so the ten before it must be given to reach
    // it. A null there is refused with 2007, as it is by the setter.
    EXPECT_EQ(raised([&] {
                  construct(filterClass("BevelFilter"),
                            {number(4), number(45), number(0), number(1), number(0), number(1), number(4),
                             number(4), number(1), number(1), kNullObjectAtom});
              }).errorId,
              2007);
    // The shadow colour keeps its alpha; the two colours are separate.
    set(bevel, "shadowAlpha", number(0.5));
    set(bevel, "shadowColor", number(double(0xFF123456u)));
    // The colour is given with a top byte of 0xFF. That byte is dropped; had it reached the alpha,
    // the next check would read 1 instead of 127/255.
    EXPECT_EQ(numberAt(bevel, "shadowColor"), 0x123456);
    EXPECT_NEAR(numberAt(bevel, "shadowAlpha"), 127 / 255.0, 1e-12);
    EXPECT_EQ(numberAt(bevel, "highlightColor"), 0xFFFFFF);
    const Atom copy = call(bevel, "clone");
    EXPECT_EQ(textOf(get(copy, "type")), "full");
    EXPECT_EQ(numberAt(copy, "shadowColor"), 0x123456);
}

// The gradient stops: `colors` alone makes them, `alphas` fills in (opaque past its
// end), `ratios` clamps and may drop stops but never adds one.
TEST_F(FilterClassesTest, GradientStopsFollowTheirArrays) {
    auto arrayOf = [&](std::initializer_list<double> values) {
        const Atom array = construct(definition("Array"));
        for (double value : values) call(array, "push", {number(value)});
        return array;
    };
    // Reads a script array back as plain numbers, so stops can be compared by count and value
    // together.
    auto numbers = [&](Atom array) {
        std::vector<double> out;
        for (uint32_t i = 0, n = uint32_t(numberAt(array, "length")); i < n; ++i)
            out.push_back(core->toNumber(get(array, std::to_string(i).c_str())));
        return out;
    };
    // Both gradient classes obey the same stop rules, so one body serves them; SCOPED_TRACE names
    // the class in a failure.
    for (const char* className : {"GradientGlowFilter", "GradientBevelFilter"}) {
        SCOPED_TRACE(className);
        const Atom made =
            construct(filterClass(className),
                      {number(4), number(45), arrayOf({double(0xFF112233u), 0x00FF00, 0x0000FF}),
                       arrayOf({0.5, 1.5}), arrayOf({300, -5, 128})});
        // The first colour loses its 0xFF top byte, which does not become an alpha.
        EXPECT_EQ(numbers(get(made, "colors")), (std::vector<double>{0x112233, 0x00FF00, 0x0000FF}));
        // 0.5 x 255 truncates to 127, 1.5 is held to 1, and the third stop, for which no alpha was
        // given, is opaque.
        EXPECT_EQ(numbers(get(made, "alphas")), (std::vector<double>{127 / 255.0, 1, 1}));
        // 300 and -5 are held to 255 and 0. The ratios keep the order given; they are not sorted.
        EXPECT_EQ(numbers(get(made, "ratios")), (std::vector<double>{255, 0, 128}));
        EXPECT_EQ(textOf(get(made, "type")), "inner");

        set(made, "ratios", arrayOf({10, 20}));
        // Two ratios for three stops cut the count to two.
        EXPECT_EQ(numbers(get(made, "ratios")), (std::vector<double>{10, 20}));
        set(made, "ratios", arrayOf({1, 2, 3}));
        // The count is two at this point, so the third ratio is ignored.
        EXPECT_EQ(numbers(get(made, "ratios")), (std::vector<double>{1, 2})) << "ratios never add stops";
        set(made, "colors", arrayOf({1, 2, 3}));
        // Dropping a stop lowers the count without erasing what it held. Three colours raise the
        // count to three again, and the third ratio is still the 128 given at construction.
        EXPECT_EQ(numbers(get(made, "ratios")), (std::vector<double>{1, 2, 128}))
            << "the old third stop is back";
        // The hidden third alpha comes back in the same way.
        EXPECT_EQ(numbers(get(made, "alphas")), (std::vector<double>{127 / 255.0, 1, 1}));

        const Atom fresh = construct(filterClass(className));
        set(fresh, "alphas", arrayOf({1}));
        set(fresh, "colors", arrayOf({0xFF0000}));
        // With no stops yet, the alpha of 1 has nowhere to go. The stop that the colour then makes
        // has alpha 0 until alphas is set again.
        EXPECT_EQ(numbers(get(fresh, "alphas")), (std::vector<double>{0}))
            << "alphas before colours do nothing";
        set(fresh, "colors",
            arrayOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
        // Twenty colours are given and sixteen kept, the most stops a gradient holds.
        EXPECT_EQ(numbers(get(fresh, "colors")).size(), 16u);
        for (const char* name : {"colors", "alphas", "ratios"})
            EXPECT_EQ(raised([&] { set(fresh, name, kNullObjectAtom); }).errorId, 2007) << name;
        EXPECT_EQ(numbers(get(fresh, "colors")).size(), 16u) << "a refused array changes nothing";

        const Atom copy = call(made, "clone");
        EXPECT_NE(copy, made);
        // The clone has to be an instance of the same script class, so glow must not turn into
        // bevel or the reverse.
        EXPECT_EQ(get(copy, "constructor"), filterClass(className));
        for (const char* name : {"colors", "alphas", "ratios"})
            EXPECT_EQ(numbers(get(copy, name)), numbers(get(made, name))) << name;
        auto* record = static_cast<const render::GradientFilter*>(
            static_cast<BitmapFilterObject*>(atomObject(copy))->engineFilter());
        // Both classes are backed by one record type; only the bevel flag tells them apart, so a
        // clone that lost it would draw as the other filter.
        EXPECT_EQ(record->record.bevel, std::string(className) == "GradientBevelFilter" ? 1 : 0);
        EXPECT_EQ(record->count, 3);
    }
}

// Bitmap operations and display objects need a player, so this fixture loads a minimal root movie
// and offers helpers for building the script values that the calls take.
class BitmapFilterUseTest : public PlayerStageWorld<> {
protected:
    void beforeStage() override {
        swfwriter::MovieDescription movie;
        movie.version = 16;
        // Movie rectangles are measured in twentieths of a pixel, so this is a 200 x 100 pixel
        // frame.
        movie.frameSize = swfwriter::Rect{0, 4000, 0, 2000};
        movie.frames.push_back(swfwriter::Frame{std::nullopt, {}});
        loadRootMovie(*this, *player, swfwriter::writeMovie(movie));
    }
    Atom filterClass(const char* name) { return definition(name, "vantor.filters"); }
    double numberAt(Atom object, const char* name) { return core->toNumber(get(object, name)); }
    // The fill colour is 0, so a transparent bitmap starts fully clear and only the pixels a test
    // writes add to a result.
    Atom bitmap(int32_t width, int32_t height, bool transparent) {
        return keep(
            construct(definition("BitmapData", "vantor.display"),
                      {number(width), number(height), transparent ? kTrueAtom : kFalseAtom, number(0)}));
    }
    Atom rectangle(double x, double y, double width, double height) {
        return construct(definition("Rectangle", "vantor.geom"),
                         {number(x), number(y), number(width), number(height)});
    }
    Atom point(double x, double y) {
        return construct(definition("Point", "vantor.geom"), {number(x), number(y)});
    }
    uint32_t alphaAt(Atom bitmapData, int32_t x, int32_t y) {
        // A pixel with alpha 128 or more is negative as an int32. The cast to uint32_t comes
        // before the shift so that 0xFF000000 gives 255 and not a sign-extended -1.
        return uint32_t(core->toInt32(call(bitmapData, "getPixel32", {number(x), number(y)}))) >> 24;
    }
};

// How far each filter grows a 20 x 10 bitmap's rectangle (clipped to the bitmap first).
TEST_F(BitmapFilterUseTest, GenerateFilterRectGrowsByTheMargins) {
    struct Case {
        const char* name;
        Atom filter;
        double x, y, width, height;  // the rectangle asked about
        double ox, oy, ow, oh;       // the rectangle answered
    };
    // An inner shadow is drawn within the object's own shape, so its rectangle is expected not to
    // grow.
    const Atom innerShadow = construct(filterClass("DropShadowFilter"));
    set(innerShadow, "inner", kTrueAtom);
    // A default blur of 4 at quality 1 reaches (4 x 1 + 1) >> 1 = 2 on each side, and at quality 0
    // it reaches (0 + 1) >> 1 = 0. For the clipped row, (-5, -5, 10, 10) is first cut to (0, 0, 5,
    // 5) and then grown by 2 to (-2, -2, 9, 9). The huge blur reaches 1786 >> 1 = 893 across and 8
    // >> 1 = 4 down. A 3 x 5 kernel reaches 1 across and 2 down. The colour matrix works pixel by
    // pixel, so nothing is added.
    const Case cases[] = {
        {"blur", construct(filterClass("BlurFilter")), 0, 0, 20, 10, -2, -2, 24, 14},
        {"blur quality 0", construct(filterClass("BlurFilter"), {number(4), number(4), number(0)}), 0, 0, 20,
         10, 0, 0, 20, 10},
        {"clipped, then grown", construct(filterClass("BlurFilter")), -5, -5, 10, 10, -2, -2, 9, 9},
        // Held to 255: lrint(255 x 7 + 1) >> 1; a blur of 1 still reaches lrint(1 x 7 + 1) >> 1.
        {"huge blur", construct(filterClass("BlurFilter"), {number(1000), number(1), number(15)}), 0, 0, 20,
         10, -893, -4, 1806, 18},
        // Offset (2.83, 2.83) with a reach of 2: only the right and bottom grow.
        {"drop shadow", construct(filterClass("DropShadowFilter")), 0, 0, 20, 10, 0, 0, 24, 14},
        {"inner shadow", innerShadow, 0, 0, 20, 10, 0, 0, 20, 10},
        {"glow", construct(filterClass("GlowFilter")), 0, 0, 20, 10, -4, -4, 28, 18},
        {"convolution", construct(filterClass("ConvolutionFilter"), {number(3), number(5)}), 0, 0, 20, 10, -1,
         -2, 22, 14},
        {"colour matrix", construct(filterClass("ColorMatrixFilter")), 2, 3, 4, 5, 2, 3, 4, 5},
    };
    const Atom bitmapData = bitmap(20, 10, true);
    for (const Case& c : cases) {
        const Atom out =
            call(bitmapData, "generateFilterRect", {rectangle(c.x, c.y, c.width, c.height), c.filter});
        EXPECT_EQ(numberAt(out, "x"), c.ox) << c.name;
        EXPECT_EQ(numberAt(out, "y"), c.oy) << c.name;
        EXPECT_EQ(numberAt(out, "width"), c.ow) << c.name;
        EXPECT_EQ(numberAt(out, "height"), c.oh) << c.name;
    }
    EXPECT_EQ(raised([&] {
                  call(bitmapData, "generateFilterRect", {rectangle(0, 0, 1, 1), kNullObjectAtom});
              }).errorId,
              2007);
}

// A blurred pixel stays centred where it was: the filter's result for source point p
// lands at destPoint + p, also when the bitmap filters itself.
TEST_F(BitmapFilterUseTest, ApplyFilterKeepsThePictureInPlace) {
    // Filtering a bitmap into itself is the harder case: written pixels must not be read back as
    // source. Both runs must give the same numbers.
    for (bool self : {true, false}) {
        const Atom source = bitmap(9, 9, true);
        // One opaque white pixel in the centre of a clear 9 x 9 bitmap. The blur reaches two
        // pixels, so no part of the result touches an edge.
        call(source, "setPixel32", {number(4), number(4), number(double(0xFFFFFFFFu))});
        const Atom target = self ? source : bitmap(9, 9, true);
        call(target, "applyFilter",
             {source, rectangle(0, 0, 9, 9), point(0, 0), construct(filterClass("BlurFilter"))});
        // Weights 8, 16, 16, 16, 8 over 64 on each axis.
        EXPECT_EQ(alphaAt(target, 4, 4), 255u * 16 / 64 * 16 / 64) << self;
        // Equal values on both sides of the centre show that the result has not shifted by a
        // pixel.
        EXPECT_EQ(alphaAt(target, 3, 4), alphaAt(target, 5, 4)) << self;
        // The integer divisions truncate after each axis: 255 x 16 / 64 = 63, then 63 x 8 / 64 =
        // 7. The centre is 63 x 16 / 64 = 15. Three pixels away the weight is zero.
        EXPECT_EQ(alphaAt(target, 4, 2), (255u * 16 / 64) * 8 / 64) << self;
        EXPECT_EQ(alphaAt(target, 4, 1), 0u) << self;
    }
    // The filter is copied: changing it afterwards does not matter, and a filter that
    // cannot draw into an opaque bitmap fails with 2077.
    const Atom opaque = bitmap(8, 8, false);
    EXPECT_EQ(raised([&] {
                  call(opaque, "applyFilter",
                       {bitmap(8, 8, true), rectangle(0, 0, 8, 8), point(0, 0),
                        construct(filterClass("GlowFilter"))});
              }).errorId,
              2077);
    EXPECT_EQ(raised([&] {
                  call(opaque, "applyFilter",
                       {bitmap(8, 8, true), rectangle(0, 0, 8, 8), point(0, 0), kNullObjectAtom});
              }).errorId,
              2007);
    // A destination point that pushes the result past 32 bits is an invalid bitmap.
    EXPECT_EQ(raised([&] {
                  // 2147483647 is the largest 32-bit signed integer, so an eight-pixel rectangle
                  // placed there ends beyond the range. A blur is used because a glow would
                  // already fail on this opaque target with 2077.
                  call(opaque, "applyFilter",
                       {bitmap(8, 8, true), rectangle(0, 0, 8, 8), point(2147483647.0, 0),
                        construct(filterClass("BlurFilter"))});
              }).errorId,
              2015);
}

}  // namespace
}  // namespace Quenvar

namespace Quenvar {
namespace {

// The displacement map's accessors: the mode names, the clamps, the point's truncation,
// and the map held by the filter rather than by any BitmapData object.
TEST_F(BitmapFilterUseTest, DisplacementMapAccessors) {
    const Atom filter = construct(filterClass("DisplacementMapFilter"));
    EXPECT_EQ(textOf(get(filter, "mode")), "wrap");
    EXPECT_EQ(get(filter, "mapBitmap"), kNullObjectAtom);
    // "wrap" comes last so that it is tested as a real change from "color" and not merely as the
    // default.
    for (const char* mode : {"clamp", "ignore", "color", "wrap"}) {
        set(filter, "mode", text(mode));
        EXPECT_EQ(textOf(get(filter, "mode")), mode);
    }
    set(filter, "mode", text("clamp"));
    // Mode names are case-sensitive, and an unknown one raises an error.
    EXPECT_EQ(raised([&] { set(filter, "mode", text("CLAMP")); }).errorId, 2008);
    EXPECT_EQ(textOf(get(filter, "mode")), "clamp") << "a refused mode changes nothing";
    for (const char* name : {"mode", "mapBitmap", "mapPoint"})
        EXPECT_EQ(raised([&] { set(filter, name, kNullObjectAtom); }).errorId, 2007) << name;

    set(filter, "mapPoint", point(1.9, -1.9));
    // Truncation is toward zero: -1.9 becomes -1, where rounding down would give -2.
    EXPECT_EQ(numberAt(get(filter, "mapPoint"), "x"), 1);
    EXPECT_EQ(numberAt(get(filter, "mapPoint"), "y"), -1);
    set(filter, "scaleX", number(100000));
    set(filter, "scaleY", number(-100000));
    EXPECT_EQ(numberAt(filter, "scaleX"), 65535);
    EXPECT_EQ(numberAt(filter, "scaleY"), -65535);
    set(filter, "alpha", number(0.2));
    EXPECT_NEAR(numberAt(filter, "alpha"), 51 / 255.0, 1e-12);

    const Atom map = bitmap(4, 4, false);
    set(filter, "mapBitmap", map);
    const Atom first = get(filter, "mapBitmap"), second = get(filter, "mapBitmap");
    // Reading mapBitmap makes a new BitmapData object each time, so scripts must not compare the
    // results by identity.
    EXPECT_NE(first, second);
    EXPECT_NE(first, map);
    EXPECT_EQ(numberAt(first, "width"), 4);
    call(map, "dispose");
    // A disposed bitmap is refused as a map with 2015. The filter keeps the map it was given
    // before the dispose.
    EXPECT_EQ(raised([&] { set(filter, "mapBitmap", map); }).errorId, 2015);
    // The map's pixels went with the dispose; a clone still copies the filter as it is.

    const Atom copy = call(filter, "clone");
    EXPECT_EQ(get(copy, "constructor"), filterClass("DisplacementMapFilter"));
    EXPECT_EQ(textOf(get(copy, "mode")), "clamp");
    EXPECT_EQ(numberAt(copy, "scaleX"), 65535);
    EXPECT_EQ(numberAt(get(copy, "mapPoint"), "y"), -1);
    // The map was disposed before the clone was made, and the copy still reports a map, not null.
    EXPECT_NE(get(copy, "mapBitmap"), kNullObjectAtom);
    // The same path with a live map: the clone's map has its real width.
    const Atom fresh = call(construct(filterClass("DisplacementMapFilter"), {bitmap(2, 2, true)}), "clone");
    EXPECT_EQ(numberAt(get(fresh, "mapBitmap"), "width"), 2);
}

// The shader filter's accessors: each extension moves only its own edge, a negative one
// is refused with 2006 and changes nothing; a null shader is 2007, and a Shader, which
// never holds byte code here, 2171; the clone is the base class's null.
TEST_F(BitmapFilterUseTest, ShaderFilterAccessorsAndErrors) {
    const Atom filter = construct(filterClass("ShaderFilter"));
    // The C++ object gives access to the stored extension and to set_shader, which are checked
    // directly further down.
    auto* object = static_cast<ShaderFilterObject*>(atomObject(filter));
    EXPECT_EQ(get(filter, "shader"), kNullObjectAtom);
    const char* const names[] = {"leftExtension", "topExtension", "rightExtension", "bottomExtension"};
    for (const char* name : names) EXPECT_EQ(numberAt(filter, name), 0) << name;
    // The steps build on each other: a row lists all four edges as they stand after it and the
    // rows before it, so the rows cannot be reordered on their own.
    const struct {
        const char* name;
        double value;
        int32_t error;
        double left, top, right, bottom;  // read back after the set
    } steps[] = {
        {"leftExtension", 5, 0, 5, 0, 0, 0},
        {"rightExtension", 7, 0, 5, 0, 7, 0},
        {"topExtension", -1, 2006, 5, 0, 7, 0},
        {"bottomExtension", 3.7, 0, 5, 0, 7, 3},  // an int parameter: truncated
        {"leftExtension", 9, 0, 9, 0, 7, 3},      // past the right extension: still its own edge
        {"topExtension", 2, 0, 9, 2, 7, 3},
    };
    for (const auto& step : steps) {
        if (step.error)
            EXPECT_EQ(raised([&] { set(filter, step.name, number(step.value)); }).errorId, step.error)
                << step.name;
        else
            set(filter, step.name, number(step.value));
        const double expected[] = {step.left, step.top, step.right, step.bottom};
        // All four edges are read after each step, which catches a setter that moves a neighbour
        // as well as its own edge.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(numberAt(filter, names[i]), expected[i]) << step.name << " " << names[i];
    }
    const render::ShaderFilter::Extension extension = object->shaderFilter().extendBy;
    // The record's order is left, right, top, bottom, unlike the script names above: left 9, right
    // 7, top 2, bottom 3.
    EXPECT_EQ(extension, (render::ShaderFilter::Extension{9, 7, 2, 3}));

    EXPECT_EQ(raised([&] { set(filter, "shader", kNullObjectAtom); }).errorId, 2007);
    // The setter is called directly with an ordinary object, which carries no byte code, so it
    // fails with 2171 and not with the 2007 of a null.
    EXPECT_EQ(raised([&] { object->set_shader(atomObject(construct(definition("Object")))); }).errorId, 2171);
    EXPECT_EQ(call(filter, "clone"), kNullObjectAtom);
    // The constructor accepts a null shader, although the property setter refuses one.
    EXPECT_EQ(numberAt(construct(filterClass("ShaderFilter"), {kNullObjectAtom}), "leftExtension"), 0);
}

// Without a program the filter cannot be used (2171); with one, set from code here,
// `applyFilter` runs it: an inversion over a 4 x 4 bitmap, the right extension reading
// the transparent border, and `filters` keeps a copy that reads back as a ShaderFilter.
TEST_F(BitmapFilterUseTest, ShaderFilterRunsOnlyWithAProgram) {
    const Atom filter = construct(filterClass("ShaderFilter"));
    const Atom source = bitmap(4, 4, true);
    call(source, "fillRect", {rectangle(0, 0, 4, 4), number(double(0xFF102030u))});
    // Two columns wider than the source: one will take the right extension, and the other must
    // stay untouched.
    const Atom target = bitmap(6, 4, true);
    call(target, "fillRect", {rectangle(0, 0, 6, 4), number(double(0xFF00FF00u))});
    auto applyTo = [&](Atom destination) {
        call(destination, "applyFilter", {source, rectangle(0, 0, 4, 4), point(0, 0), filter});
    };
    const Atom sprite = construct(definition("Sprite", "vantor.display"));
    auto assignFilters = [&] {
        const Atom list = construct(definition("Array"));
        call(list, "push", {filter});
        set(sprite, "filters", list);
    };
    EXPECT_EQ(raised([&] { applyTo(target); }).errorId, 2171);
    EXPECT_EQ(raised(assignFilters).errorId, 2171);
    // The refused applyFilter must not have drawn anything; the target still has its green fill.
    EXPECT_EQ(core->toNumber(call(target, "getPixel32", {number(0), number(0)})), double(0xFF00FF00u));

    // The program is put into the same filter object that both lambdas use, so the calls that
    // failed above now succeed.
    static_cast<ShaderFilterObject*>(atomObject(filter))
        ->shaderFilter()
        .setProgram(nullptr, std::make_shared<render::ShaderProgram>(render::testing::invertingProgram()));
    set(filter, "rightExtension", number(1));
    applyTo(target);
    for (int32_t x = 0; x < 6; ++x) {
        // Columns 0 to 3 hold the inverted source: 0x10, 0x20, 0x30 become 0xEF, 0xDF, 0xCF with
        // alpha unchanged. Column 4 comes from the extension over the transparent border and is 0,
        // replacing the green instead of blending with it. Column 5 lies outside the result and
        // stays green.
        const double expected = x < 4 ? double(0xFFEFDFCFu) : x == 4 ? 0 : double(0xFF00FF00u);
        EXPECT_EQ(core->toNumber(call(target, "getPixel32", {number(x), number(2)})), expected) << x;
    }
    assignFilters();
    // Read back through the sprite, so the extension of 1 shows that the stored copy carries the
    // filter's settings.
    const Atom kept = get(get(sprite, "filters"), "0");
    EXPECT_EQ(get(kept, "constructor"), filterClass("ShaderFilter"));
    EXPECT_EQ(numberAt(kept, "rightExtension"), 1);
}

}  // namespace
}  // namespace Quenvar
