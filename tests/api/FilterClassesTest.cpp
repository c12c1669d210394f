// The vantor.filters classes: constructor defaults, the setters' clamps and NaN rules,
// clones that carry the converted values, and the enumerations.

#include <cmath>
#include <limits>
#include <string>

#include "api/filters/FilterObjects.h"
#include "render/soft/filters/BlurFilter.h"
#include "render/soft/filters/DropShadowFilter.h"
#include "tests/api/ApiWorldTestSupport.h"

namespace Quenvar {
namespace {

class FilterClassesTest : public WorkerWorldTest {
protected:
    void SetUp() override {
        WorkerWorldTest::SetUp();
        loadApiLibrary(*this);
    }
    Atom filterClass(const char* name) { return definition(name, "vantor.filters"); }
    double numberAt(Atom object, const char* name) { return core->toNumber(get(object, name)); }
};

TEST_F(FilterClassesTest, ConstructorsStoreTheirDefaults) {
    const Atom blur = construct(filterClass("BlurFilter"));
    EXPECT_EQ(numberAt(blur, "blurX"), 4);
    EXPECT_EQ(numberAt(blur, "blurY"), 4);
    EXPECT_EQ(numberAt(blur, "quality"), 1);
    const Atom glow = construct(filterClass("GlowFilter"));
    EXPECT_EQ(numberAt(glow, "color"), 16711680);
    EXPECT_EQ(numberAt(glow, "alpha"), 1);
    EXPECT_EQ(numberAt(glow, "blurX"), 6);
    EXPECT_EQ(numberAt(glow, "strength"), 2);
    const Atom shadow = construct(filterClass("DropShadowFilter"));
    EXPECT_NEAR(numberAt(shadow, "angle"), 45, 1e-9);
    EXPECT_EQ(numberAt(shadow, "distance"), 4);
    EXPECT_EQ(get(shadow, "hideObject"), kFalseAtom);
    // The engine record behind the object holds the converted values.
    auto* record = static_cast<const render::BlurFilter*>(
        static_cast<BitmapFilterObject*>(
            atomObject(construct(filterClass("BlurFilter"), {number(300), number(-5), number(20)})))
            ->engineFilter());
    EXPECT_EQ(record->blurX, 255);
    EXPECT_EQ(record->blurY, 0);
    EXPECT_EQ(record->quality, 15);
}

TEST_F(FilterClassesTest, SettersClampAndConvert) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* className;
        const char* property;
        double value;
        double readBack;  // NaN: reads back NaN
    };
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
        const Atom filter = construct(filterClass(c.className));
        set(filter, c.property, number(c.value));
        const double got = numberAt(filter, c.property);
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
    EXPECT_NEAR(numberAt(glow, "alpha"), 127 / 255.0, 1e-12);
    set(glow, "alpha", number(1));
    EXPECT_EQ(numberAt(glow, "color"), 0x00FF00);
    // hideObject is the negation of drawing the object with its shadow.
    const Atom shadow = construct(filterClass("DropShadowFilter"));
    set(shadow, "hideObject", kTrueAtom);
    auto* record = static_cast<const render::DropShadowFilter*>(
        static_cast<BitmapFilterObject*>(atomObject(shadow))->engineFilter());
    EXPECT_EQ(record->record.compositeSource, 0);
}

TEST_F(FilterClassesTest, ClonesCarryTheConvertedValues) {
    const Atom blur = construct(filterClass("BlurFilter"), {number(300), number(2.5), number(3)});
    const Atom copy = call(blur, "clone");
    ASSERT_NE(copy, blur);
    EXPECT_EQ(numberAt(copy, "blurX"), 255);
    EXPECT_EQ(numberAt(copy, "blurY"), 2.5);
    EXPECT_EQ(numberAt(copy, "quality"), 3);
    set(copy, "blurY", number(9));
    EXPECT_EQ(numberAt(blur, "blurY"), 2.5);
    const Atom shadow = construct(filterClass("DropShadowFilter"),
                                  {number(7), number(405), number(0x123456), number(0.5), number(3),
                                   number(5), number(1.5), number(2), kTrueAtom, kFalseAtom, kTrueAtom});
    const Atom shadowCopy = call(shadow, "clone");
    for (const char* name : {"distance", "angle", "color", "alpha", "blurX", "blurY", "strength", "quality"})
        EXPECT_EQ(numberAt(shadowCopy, name), numberAt(shadow, name)) << name;
    EXPECT_NEAR(numberAt(shadowCopy, "angle"), 45, 1e-9);
    EXPECT_EQ(get(shadowCopy, "inner"), kTrueAtom);
    EXPECT_EQ(get(shadowCopy, "hideObject"), kTrueAtom);
    const Atom glowCopy = call(construct(filterClass("GlowFilter"), {number(0xFF), number(0.25)}), "clone");
    EXPECT_EQ(numberAt(glowCopy, "color"), 0xFF);
    EXPECT_NEAR(numberAt(glowCopy, "alpha"), 63 / 255.0, 1e-12);
}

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

}  // namespace
}  // namespace Quenvar
