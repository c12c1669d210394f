// The legacy filter classes: each property written and read back through its native
// with its limits, the constructors' defaults and argument orders, the gradient stops,
// the convolution size and divisor, the displacement map's bitmap and mode, clones, and
// a clip's `filters` Array round trip.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "avm1/natives/LegacyBitmapData.h"
#include "avm1/natives/LegacyFilterArrays.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/ConvolutionFilter.h"
#include "render/soft/filters/DisplacementMapFilter.h"
#include "render/soft/filters/DropShadowFilter.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/GradientFilter.h"
#include "tests/avm1/MovieClipNativesFixture.h"

namespace avm1 {
namespace {

// Drives the native handlers directly, with no script running. A handler gets an object and an
// index: 0 constructs (1000 for the gradient bevel), and from there property p is read at 2p + 1
// and written at 2p + 2. For the drop shadow, distance is property 0 at 1 and 2, and hideObject is
// property 10 at 21 and 22. Tests either read back through the getters or look into the render
// filter behind legacyFilterOf.
class FilterNativesTest : public MovieClipNativesTest {
protected:
    // load and runCode belong to the base fixture, so its own SetUp has to finish before they are
    // used.
    void SetUp() override {
        MovieClipNativesTest::SetUp();
        load(nestedClips(8));
        // The filter natives are exercised at SWF version 8; the nested clips loaded before it
        // serve the last test, which works on outer().
        runCode(8);
    }

    // A new filter object of the handler's class from the arguments, kept by the global
    // object.
    ScriptObject* construct(NativeHandler handler, ValueList args = {}, uint64_t index = 0) {
        // The object is stored under the global object before the handler runs, so it stays
        // reachable through whatever the constructor allocates.
        ScriptObject* self = player->createObject(0);
        keep(object(self));
        // The final true marks a construct call. Without it the handler leaves the object plain,
        // as the end of the first test checks.
        callHandler(handler, object(self), index, args, true);
        return self;
    }
    // The result is not kept. A caller that goes on using an object result wraps the call in keep,
    // as the tests reading back a bitmap or a filters Array do.
    ScriptAtom get(NativeHandler handler, ScriptObject* self, uint64_t index) {
        return callHandler(handler, object(self), index, {});
    }
    void set(NativeHandler handler, ScriptObject* self, uint64_t index, ScriptAtom value) {
        ValueList args;
        args.items[args.count++] = value;
        callHandler(handler, object(self), index, args);
    }
    double numberOf(ScriptAtom value) { return player->atomToNumber(value, 0); }
    // Stores the value under a fresh name, kept1, kept2 and so on, so a later call does not
    // replace an earlier value and release it. It returns its argument so that a call can be
    // wrapped in place.
    ScriptAtom keep(ScriptAtom value) {
        player->getGlobalObject()->setMember(name(("kept" + std::to_string(++kept)).c_str()), value, 0);
        return value;
    }
    ScriptAtom arrayOf(std::initializer_list<double> numbers) {
        ScriptObject* array = player->createArray(uint32_t(numbers.size()));
        // The array is made reachable before the loop, since number() and setElementAt may
        // allocate while it is being filled.
        keep(object(array));
        int32_t i = 0;
        for (double value : numbers) array->setElementAt(i++, number(value));
        return object(array);
    }
    // A value that holds no object gives an empty vector, because the loop tests the pointer
    // first. A comparison with a filled list then fails normally instead of dereferencing null.
    std::vector<double> numbersOf(ScriptAtom value) {
        std::vector<double> out;
        ScriptObject* array = objectOf(value);
        for (int32_t i = 0; array && i < array->getLength(); ++i) {
            ScriptAtom element;
            array->getElementAt(i, element);
            out.push_back(numberOf(element));
        }
        return out;
    }

    // Incremented before use, so the first name is kept1. GoogleTest builds a new fixture object
    // per test, which restarts the count.
    int kept = 0;
};

TEST_F(FilterNativesTest, EveryClassConstructsItsKindWithTheClassDefaults) {
    struct Case {
        const char* what;
        NativeHandler handler;
        // The constructing index, not an accessor. It matters for the gradient handler, where 0
        // makes kind 32 and 1000 makes kind 33.
        uint64_t index;
        uint8_t kind;
        uint64_t getter;
        double expected;
    };
    // Each row pins one default. Some classes have several rows because their defaults differ:
    // blur starts at 4 for the blur and gradient glow filters but at 6 for the glow.
    const Case cases[] = {
        {"drop shadow distance", dropShadowFilterNativeHandler, 0, 28, 1, 4},
        {"drop shadow alpha", dropShadowFilterNativeHandler, 0, 28, 7, 1},
        {"drop shadow strength", dropShadowFilterNativeHandler, 0, 28, 19, 1},
        {"blur quality", blurFilterNativeHandler, 0, 29, 5, 1},
        {"blur x", blurFilterNativeHandler, 0, 29, 1, 4},
        {"glow colour", glowFilterNativeHandler, 0, 30, 1, 0xFF0000},
        {"glow blur y", glowFilterNativeHandler, 0, 30, 13, 6},
        {"glow strength", glowFilterNativeHandler, 0, 30, 15, 2},
        {"bevel highlight", bevelFilterNativeHandler, 0, 31, 5, 0xFFFFFF},
        {"bevel shadow", bevelFilterNativeHandler, 0, 31, 9, 0},
        {"gradient glow blur x", gradientFilterNativeHandler, 0, 32, 11, 4},
        {"gradient bevel distance", gradientFilterNativeHandler, 1000, 33, 1, 4},
        {"convolution divisor", convolutionFilterNativeHandler, 0, 34, 7, 1},
        {"convolution alpha", convolutionFilterNativeHandler, 0, 34, 17, 0},
        {"displacement scale x", displacementMapFilterNativeHandler, 0, 36, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptObject* made = construct(c.handler, {}, c.index);
        EXPECT_EQ(made->kind, c.kind);
        // Ends the test here if no filter was attached, since the getter below would only report a
        // less clear mismatch.
        ASSERT_NE(legacyFilterOf(object(made)), nullptr);
        EXPECT_EQ(numberOf(get(c.handler, made, c.getter)), c.expected);
    }
    ScriptObject* shadow = construct(dropShadowFilterNativeHandler);
    // The angle is held in radians and converted on reading. The default is 0.785398163 rather
    // than a full pi / 4, and times 180 / pi that gives this number, so an exact 45 would fail the
    // comparison.
    EXPECT_EQ(numberOf(get(dropShadowFilterNativeHandler, shadow, 3)), 44.99999997722789);
    EXPECT_EQ(textOf(get(bevelFilterNativeHandler, construct(bevelFilterNativeHandler), 23)), "inner");
    EXPECT_EQ(
        textOf(get(displacementMapFilterNativeHandler, construct(displacementMapFilterNativeHandler), 13)),
        "wrap");
    // Four rows of five numbers with a 1 at positions 0, 6, 12 and 18: the identity matrix, in
    // which each channel takes only itself and adds no offset.
    EXPECT_EQ(numbersOf(get(colorMatrixFilterNativeHandler, construct(colorMatrixFilterNativeHandler), 1)),
              (std::vector<double>{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}));

    // Not constructing, or on an object that is no plain object: nothing is made.
    ScriptObject* plain = player->createObject(0);
    keep(object(plain));
    callHandler(blurFilterNativeHandler, object(plain), 0, {}, false);
    // The kind has to be untouched as well as the filter absent, because the kind is what marks an
    // object as a filter to the other natives.
    EXPECT_EQ(plain->kind, kPlainObjectKind);
    EXPECT_EQ(legacyFilterOf(object(plain)), nullptr);
}

TEST_F(FilterNativesTest, SettersLimitTheirValuesAsTheyStoreThem) {
    ScriptObject* shadow = construct(dropShadowFilterNativeHandler);
    struct Case {
        const char* value;
        uint64_t setter;
        double readBack;
    };
    // Alpha is stored as a byte: 0.5 * 255 = 127.5 is cut to 127. Strength is stored in 256ths, so
    // 0.5 becomes 128 and comes back exact. Quality drops its fraction and stays within 0..15. A
    // colour keeps its low 24 bits, so 16777216 (0x1000000) becomes 0. An angle loses full turns,
    // so 405 reads 45, while -30 keeps its sign.
    const Case cases[] = {
        {"2", 8, 1},
        {"-0.5", 8, 0},
        {"0.5", 8, 127.0 / 255},
        {"300", 16, 255},
        {"-3", 16, 0},
        {"300", 20, 255},
        {"0.5", 20, 0.5},
        {"-2", 20, 0},
        {"20", 10, 15},
        {"-1", 10, 0},
        {"7.9", 10, 7},
        {"12.5", 2, 12.5},
        {"16777216", 6, 0},
        {"16711935", 6, 0xFF00FF},
        {"405", 4, 45},
        {"-30", 4, -30},
    };
    // The rows share one filter and run in order; the distance of 12.5 written here is still
    // expected further down.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " into setter " + std::to_string(c.setter));
        set(dropShadowFilterNativeHandler, shadow, c.setter, value(c.value));
        // A property's getter index is one below its setter index. The tolerance is for the angle,
        // which goes through radians and back.
        EXPECT_NEAR(numberOf(get(dropShadowFilterNativeHandler, shadow, c.setter - 1)), c.readBack, 1e-9);
    }
    // The cast relies on the object having been made by the drop shadow handler; legacyFilterOf
    // returns only the common base.
    auto* record = static_cast<render::DropShadowFilter*>(legacyFilterOf(object(shadow)));
    set(dropShadowFilterNativeHandler, shadow, 20, number(300));
    // 300 is limited to 255 first and then scaled: 255 * 256 = 65280.
    EXPECT_EQ(record->record.strength, 65280);
    set(dropShadowFilterNativeHandler, shadow, 8, number(0.5));
    set(dropShadowFilterNativeHandler, shadow, 6, number(0x123456));
    // Alpha 0.5 put 0x7F in the top byte, and the colour setter replaced only the lower 24 bits
    // with 0x123456.
    EXPECT_EQ(record->record.color, 0x7F123456u) << "the colour keeps the alpha byte";

    // hideObject is kept as a show-object flag; a setter without an argument changes
    // nothing; an index past the class's properties does nothing.
    set(dropShadowFilterNativeHandler, shadow, 22, number(1));
    // compositeSource is the opposite of hideObject: writing 1 stores 0, and the getter inverts it
    // again to give true.
    EXPECT_EQ(record->record.compositeSource, 0);
    EXPECT_TRUE(get(dropShadowFilterNativeHandler, shadow, 21).booleanValue());
    callHandler(dropShadowFilterNativeHandler, object(shadow), 2, {});
    // 12.5 is what the distance row of the table left. Treating the absent argument as undefined
    // or 0 would have changed it.
    EXPECT_EQ(numberOf(get(dropShadowFilterNativeHandler, shadow, 1)), 12.5);
    // hideObject is the last property, at 21 and 22, so 23 would be the getter of a property the
    // class does not have.
    EXPECT_TRUE(get(dropShadowFilterNativeHandler, shadow, 23).isUndefined());

    // A getter of another class's handler finds no filter of its kind.
    EXPECT_TRUE(get(blurFilterNativeHandler, shadow, 1).isUndefined());
}

// Every class's accessors: the setter at 2p + 2 writes what the getter at 2p + 1 reads,
// limited as the property's encoding says; the rows of one class run on one object in
// order, so a setter that wrote a neighbouring field would show in a later row.
TEST_F(FilterNativesTest, EachClassReadsBackWhatItsSettersStored) {
    struct Case {
        const char* what;
        NativeHandler handler;
        uint64_t setter;
        double value;
        double readBack;
    };
    // Rows of one class must stay together, because a change of handler starts a new filter.
    // Limits differ by property: displacement scales stop at -65535 and 65535, the convolution
    // bias takes a negative number as it is, and colours such as 0x1FF fit in 24 bits and come
    // back whole.
    const Case cases[] = {
        {"blur blurX", blurFilterNativeHandler, 2, 300, 255},
        {"blur blurY", blurFilterNativeHandler, 4, 7, 7},
        {"blur quality", blurFilterNativeHandler, 6, 20, 15},
        {"glow color", glowFilterNativeHandler, 2, 0x00FF00, 0x00FF00},
        {"glow alpha", glowFilterNativeHandler, 4, 2, 1},
        {"glow quality", glowFilterNativeHandler, 6, 3, 3},
        {"glow inner", glowFilterNativeHandler, 8, 1, 1},
        {"glow knockout", glowFilterNativeHandler, 10, 1, 1},
        {"glow blurX", glowFilterNativeHandler, 12, -1, 0},
        {"glow blurY", glowFilterNativeHandler, 14, 9, 9},
        {"glow strength", glowFilterNativeHandler, 16, 300, 255},
        {"bevel distance", bevelFilterNativeHandler, 2, 7, 7},
        {"bevel angle", bevelFilterNativeHandler, 4, 90, 90},
        {"bevel highlightColor", bevelFilterNativeHandler, 6, 0x123456, 0x123456},
        {"bevel highlightAlpha", bevelFilterNativeHandler, 8, 0.5, 127 / 255.0},
        {"bevel shadowColor", bevelFilterNativeHandler, 10, 0x654321, 0x654321},
        {"bevel shadowAlpha", bevelFilterNativeHandler, 12, -1, 0},
        {"bevel quality", bevelFilterNativeHandler, 14, 2, 2},
        {"bevel strength", bevelFilterNativeHandler, 16, 2, 2},
        {"bevel knockout", bevelFilterNativeHandler, 18, 1, 1},
        {"bevel blurX", bevelFilterNativeHandler, 20, 3, 3},
        {"bevel blurY", bevelFilterNativeHandler, 22, 5, 5},
        {"gradient distance", gradientFilterNativeHandler, 2, 3, 3},
        {"gradient angle", gradientFilterNativeHandler, 4, 30, 30},
        {"gradient blurX", gradientFilterNativeHandler, 12, 5, 5},
        {"gradient blurY", gradientFilterNativeHandler, 14, 6, 6},
        {"gradient quality", gradientFilterNativeHandler, 16, 2, 2},
        {"gradient strength", gradientFilterNativeHandler, 18, 3, 3},
        {"gradient knockout", gradientFilterNativeHandler, 20, 1, 1},
        {"convolution divisor", convolutionFilterNativeHandler, 8, 2.5, 2.5},
        {"convolution bias", convolutionFilterNativeHandler, 10, -3, -3},
        {"convolution preserveAlpha", convolutionFilterNativeHandler, 12, 0, 0},
        {"convolution clamp", convolutionFilterNativeHandler, 14, 0, 0},
        {"convolution color", convolutionFilterNativeHandler, 16, 0x1FF, 0x1FF},
        {"convolution alpha", convolutionFilterNativeHandler, 18, 0.5, 127 / 255.0},
        {"displacement componentX", displacementMapFilterNativeHandler, 6, 2, 2},
        {"displacement componentY", displacementMapFilterNativeHandler, 8, 4, 4},
        {"displacement scaleX", displacementMapFilterNativeHandler, 10, -1e9, -65535},
        {"displacement scaleY", displacementMapFilterNativeHandler, 12, 3.5, 3.5},
        {"displacement color", displacementMapFilterNativeHandler, 16, 0xFF, 0xFF},
        {"displacement alpha", displacementMapFilterNativeHandler, 18, 1, 1},
    };
    // Null matches no handler, so the first row is sure to construct a filter.
    NativeHandler current = nullptr;
    ScriptObject* filter = nullptr;
    std::vector<const Case*> written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.handler != current) {
            current = c.handler;
            filter = construct(c.handler);
            // The collected rows name setters of the previous class; read through the new handler
            // they would reach unrelated properties.
            written.clear();
        }
        set(c.handler, filter, c.setter, number(c.value));
        written.push_back(&c);
        // Reads back the row just written and the ones before it on the same filter. An overlap
        // between two fields therefore shows right after the write that caused it, and the message
        // names the damaged property. The last bevel row, for example, is followed by eleven
        // reads.
        for (const Case* earlier : written)
            EXPECT_NEAR(numberOf(get(c.handler, filter, earlier->setter - 1)), earlier->readBack, 1e-9)
                << earlier->what;
    }
}

TEST_F(FilterNativesTest, TypeTextOtherThanInnerOrOuterMakesTheEffectFull) {
    ScriptObject* bevel = construct(bevelFilterNativeHandler);
    // The leading apostrophe makes value() produce text. The order matters: 'Inner comes right
    // after outer, and 'OUTER right after inner, so reading full proves that unknown text replaces
    // the old type instead of leaving it, and that case counts.
    for (auto [given, read] : {std::pair{"'outer", "outer"},
                               {"'Inner", "full"},
                               {"'inner", "inner"},
                               {"'OUTER", "full"},
                               {"'", "full"},
                               {"'outer", "outer"}}) {
        SCOPED_TRACE(given);
        set(bevelFilterNativeHandler, bevel, 24, value(given));
        EXPECT_EQ(textOf(get(bevelFilterNativeHandler, bevel, 23)), read);
    }
}

// Argument order differs from accessor order. For the drop shadow, quality is the fifth property,
// with setter 10, but the eighth argument, so a constructor cannot simply run through the setters
// by index.
TEST_F(FilterNativesTest, ConstructorsTakeTheirArgumentsInTheClassOrder) {
    // distance, angle, color, alpha, blurX, blurY, strength, quality (inner, knockout and
    // hideObject follow).
    ScriptObject* shadow =
        construct(dropShadowFilterNativeHandler, values({"10", "90", "255", "0.5", "300", "2", "3", "20"}));
    auto* record = static_cast<render::DropShadowFilter*>(legacyFilterOf(object(shadow)));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->record.distance, 10);
    // The argument is in degrees and the record in radians: 90 becomes pi / 2.
    EXPECT_NEAR(record->record.angle, M_PI / 2, 1e-12);
    // Alpha 0.5 gives the top byte 0x7F and colour 255 gives 0x0000FF. Both arguments end up in
    // this one field.
    EXPECT_EQ(record->record.color, 0x7F0000FFu);
    // Constructor arguments pass the same limits as the setters: blurX 300 becomes 255, and below,
    // quality 20 becomes 15.
    EXPECT_EQ(record->record.blurX, 255);
    EXPECT_EQ(record->record.blurY, 2);
    // Strength 3 in 256ths is 768.
    EXPECT_EQ(record->record.strength, 768);
    EXPECT_EQ(record->record.quality, 15);
    // Only eight arguments were given, so inner and the show-object flag keep their defaults of 0
    // and 1.
    EXPECT_EQ(record->record.inner, 0);
    EXPECT_EQ(record->record.compositeSource, 1);

    // color, alpha, blurX, blurY, strength, quality, inner, knockout
    ScriptObject* glow =
        construct(glowFilterNativeHandler, values({"65280", "0.25", "1", "2", "1", "3", "1", "1"}));
    // A glow is held in the same render type as a drop shadow, told apart by the kind of the
    // script object.
    auto* glowRecord = static_cast<render::DropShadowFilter*>(legacyFilterOf(object(glow)));
    // 0.25 * 255 = 63.75 is cut to 63, which is 0x3F, and 65280 is 0x00FF00.
    EXPECT_EQ(glowRecord->record.color, 0x3F00FF00u);
    EXPECT_EQ(glowRecord->record.quality, 3);
    EXPECT_EQ(glowRecord->record.inner, 1);
    EXPECT_EQ(glowRecord->record.knockout, 1);

    // The valueOf of an object argument runs once, before the next argument is read.
    ScriptObject* counted = player->createObject(0);
    keep(object(counted));
    int calls = 0;
    // The lambda has no captures and cannot reach the local counter, but it can use a static. The
    // pointer is set again on each run of the test, before the function can be called.
    static int* callCount = nullptr;
    callCount = &calls;
    ScriptObject* valueOf = nativeFunction([](NativeCallInfo& info) {
        ++*callCount;
        info.result.setNumber(info.player->collector(), 9);
    });
    counted->setMember(player->interned().valueOf, object(valueOf), 0);
    ValueList args;
    args.items[args.count++] = object(counted);
    ScriptObject* blur = construct(blurFilterNativeHandler, args);
    // Converting the argument once to test it and again to store it would count 2, which a script
    // could observe.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(numberOf(get(blurFilterNativeHandler, blur, 1)), 9);
}

// The gradient's three arrays are properties 2, 3 and 4: colors at 5 and 6, alphas at 7 and 8,
// ratios at 9 and 10. They share one stop count, which the colors set and the ratios may lower.
TEST_F(FilterNativesTest, GradientStopsFollowTheColorsArrayAndAtMostSixteen) {
    ScriptObject* glow = construct(gradientFilterNativeHandler);
    auto* gradient = static_cast<render::GradientFilter*>(legacyFilterOf(object(glow)));
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->count, 0);
    ScriptAtom twenty = arrayOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    set(gradientFilterNativeHandler, glow, 6, twenty);
    // Twenty colours are given and the first sixteen make stops.
    EXPECT_EQ(gradient->count, 16);
    set(gradientFilterNativeHandler, glow, 6, arrayOf({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0}));
    // A shorter array lowers the count again, so the count follows the latest colors and is not a
    // high-water mark.
    EXPECT_EQ(gradient->count, 5);
    set(gradientFilterNativeHandler, glow, 8, arrayOf({1, 0.5, -1, 2}));
    // Alphas are rounded here, not cut: 0.5 * 255 = 127.5 becomes 128, where the single alpha
    // properties give 127. -1 and 2 are limited to 0 and 1, and the fifth stop, for which no alpha
    // was given, becomes 1.
    EXPECT_EQ(numbersOf(get(gradientFilterNativeHandler, glow, 7)),
              (std::vector<double>{1, 128 / 255.0, 0, 1, 1}))
        << "past the end opaque";
    set(gradientFilterNativeHandler, glow, 10, arrayOf({0, 300, 128}));
    EXPECT_EQ(gradient->count, 3) << "ratios may drop stops";
    // 300 is limited to 255. Three ratios for five stops leave three, and the colors read next
    // lose their last two entries.
    EXPECT_EQ(numbersOf(get(gradientFilterNativeHandler, glow, 9)), (std::vector<double>{0, 255, 128}));
    EXPECT_EQ(numbersOf(get(gradientFilterNativeHandler, glow, 5)),
              (std::vector<double>{0xFF0000, 0x00FF00, 0x0000FF}));
    set(gradientFilterNativeHandler, glow, 6, number(3));
    EXPECT_EQ(gradient->count, 3) << "a non-object changes nothing";

    // The constructor's colours make stops of alpha 0 until alphas are given.
    ValueList args;
    args.items[args.count++] = number(2);
    args.items[args.count++] = number(45);
    args.items[args.count++] = arrayOf({0xFF0000, 0x0000FF});
    // construct takes the list by value, so args still holds its three entries and the alphas and
    // ratios can be appended to it for the second bevel.
    ScriptObject* bevel = construct(gradientFilterNativeHandler, args, 1000);
    EXPECT_EQ(bevel->kind, 33);
    EXPECT_EQ(numbersOf(get(gradientFilterNativeHandler, bevel, 7)), (std::vector<double>{0, 0}));
    args.items[args.count++] = arrayOf({1, 1});
    args.items[args.count++] = arrayOf({0, 255});
    ScriptObject* full = construct(gradientFilterNativeHandler, args, 1000);
    auto* fullGradient = static_cast<render::GradientFilter*>(legacyFilterOf(object(full)));
    EXPECT_EQ(fullGradient->colors[1], 0xFF0000FFu);
    // The second stop sits at ratio 255, so the last ramp entry must be exactly its colour. A ramp
    // built before the alphas and ratios were read would not have it.
    EXPECT_EQ(fullGradient->ramp[255], 0xFF0000FFu) << "the ramp is rebuilt";
}

TEST_F(FilterNativesTest, ConvolutionSizesGrowTheMatrixAndTheDivisorDefaultsToItsSum) {
    ScriptAtom nine = arrayOf({1, 1, 1, 1, 1, 1, 1, 1, 1});
    ValueList sumArgs;
    sumArgs.items[sumArgs.count++] = number(3);
    sumArgs.items[sumArgs.count++] = number(3);
    sumArgs.items[sumArgs.count++] = nine;
    ScriptObject* summed = construct(convolutionFilterNativeHandler, sumArgs);
    // Without a divisor argument the nine ones are added up to 9.
    EXPECT_EQ(numberOf(get(convolutionFilterNativeHandler, summed, 7)), 9);
    // The fourth argument is the divisor. An explicit 0 is kept as 0 and does not fall back to the
    // sum.
    ValueList zeroArgs = sumArgs;
    zeroArgs.items[zeroArgs.count++] = number(0);
    EXPECT_EQ(
        numberOf(get(convolutionFilterNativeHandler, construct(convolutionFilterNativeHandler, zeroArgs), 7)),
        0);
    // With sizes but no entries the sum is 0, unlike construction without arguments, where the
    // divisor is 1.
    ScriptObject* sizesOnly = construct(convolutionFilterNativeHandler, values({"2", "2"}));
    EXPECT_EQ(numberOf(get(convolutionFilterNativeHandler, sizesOnly, 7)), 0) << "no matrix, sum 0";

    // A colour given to the constructor is opaque unless the alpha follows.
    ValueList colourArgs = zeroArgs;
    // The three zeros fill bias, preserveAlpha and clamp, which stand between the divisor and the
    // colour; 16711680 is 0xFF0000.
    for (const char* entry : {"0", "0", "0", "16711680"}) colourArgs.items[colourArgs.count++] = value(entry);
    // The filter pointer outlives this statement because construct keeps its object under the
    // global object.
    auto* coloured = static_cast<render::ConvolutionFilter*>(
        legacyFilterOf(object(construct(convolutionFilterNativeHandler, colourArgs))));
    EXPECT_EQ(coloured->color, 0xFFFF0000u);

    // matrixX and matrixY are held to 0..15 and grow the entries; a new matrix drops them.
    auto* filter = static_cast<render::ConvolutionFilter*>(legacyFilterOf(object(summed)));
    set(convolutionFilterNativeHandler, summed, 2, number(20));
    EXPECT_EQ(filter->matrixX, 15);
    // matrixX is now 15 and matrixY still 3, so 45 entries are needed where nine were given.
    EXPECT_EQ(filter->matrix.size(), 45u);
    set(convolutionFilterNativeHandler, summed, 2, number(2));
    EXPECT_EQ(filter->matrix.size(), 45u) << "a smaller size keeps the entries";
    set(convolutionFilterNativeHandler, summed, 6, arrayOf({5, 6}));
    // The sizes are 2 and 3, so six entries are expected. The two given come first, zeros fill the
    // rest, and nothing of the earlier 45 shows through.
    EXPECT_EQ(numbersOf(get(convolutionFilterNativeHandler, summed, 5)),
              (std::vector<double>{5, 6, 0, 0, 0, 0}));
}

TEST_F(FilterNativesTest, DisplacementMapsHoldTheBitmapAndReadTheirModeExactly) {
    ScriptObject* bitmap = player->createObject(0);
    keep(object(bitmap));
    // Constructs a 4 by 4 bitmap through its own native, so the filter setter receives a real
    // BitmapData object.
    callHandler(bitmapDataNativeHandler, object(bitmap), 0, values({"4", "4"}), true);
    ASSERT_EQ(bitmap->kind, kBitmapDataObjectKind);
    ScriptObject* map = construct(displacementMapFilterNativeHandler);
    auto* filter = static_cast<render::DisplacementMapFilter*>(legacyFilterOf(object(map)));
    set(displacementMapFilterNativeHandler, map, 2, object(bitmap));
    // Comparing pointers shows that the filter shares the core instead of copying the pixels, so
    // later drawing into the bitmap reaches the filter too.
    EXPECT_EQ(filter->map, legacyBitmapCoreOf(object(bitmap))) << "the same pixels, one more use";
    set(displacementMapFilterNativeHandler, map, 2, number(1));
    EXPECT_NE(filter->map, nullptr) << "a value of no bitmap changes nothing";

    // 'CLAMP follows clamp and 'x follows ignore, so reading wrap shows that unknown text resets
    // the mode and does not keep the previous one.
    for (auto [given, read] : {std::pair{"'clamp", "clamp"},
                               {"'CLAMP", "wrap"},
                               {"'color", "color"},
                               {"'ignore", "ignore"},
                               {"'x", "wrap"}}) {
        SCOPED_TRACE(given);
        set(displacementMapFilterNativeHandler, map, 14, value(given));
        EXPECT_EQ(textOf(get(displacementMapFilterNativeHandler, map, 13)), read);
    }
    set(displacementMapFilterNativeHandler, map, 10, number(1e9));
    // The upper end of the range whose lower end, -65535, is checked in the accessor table.
    EXPECT_EQ(numberOf(get(displacementMapFilterNativeHandler, map, 9)), 65535);

    // The map bitmap reads back as a new BitmapData of the class, over the same core.
    ScriptObject* vantor = player->createObject(0);
    ScriptObject* display = player->createObject(0);
    ScriptObject* bitmapClass = player->createObject(0);
    player->getGlobalObject()->setMember(name("vantor"), object(vantor), 0);
    vantor->setMember(name("display"), object(display), 0);
    display->setMember(name("BitmapData"), object(bitmapClass), 0);
    const ScriptAtom read = keep(get(displacementMapFilterNativeHandler, map, 1));
    EXPECT_EQ(legacyBitmapCoreOf(read), legacyBitmapCoreOf(object(bitmap)));
    // Two script objects over one core: a script comparing them sees different objects, yet
    // drawing into one changes the other.
    EXPECT_NE(objectOf(read), bitmap);
}

TEST_F(FilterNativesTest, ACloneHasTheSameKindPrototypeAndAFilterOfItsOwn) {
    ScriptObject* prototype = player->createObject(0);
    keep(object(prototype));
    ScriptObject* glow = construct(glowFilterNativeHandler, values({"65280"}));
    // The prototype is set on the instance itself, as no script class is involved; the clone has
    // to take it from there.
    glow->setMember(player->interned().proto, object(prototype), 0);
    const ScriptAtom copy = keep(callHandler(filterCloneNativeHandler, object(glow), 1, {}));
    ScriptObject* made = objectOf(copy);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, 30);
    EXPECT_EQ(made->protoObject(), prototype);
    ASSERT_NE(legacyFilterOf(copy), nullptr);
    // A different filter object with equal contents. Sharing the pointer would pass the equality
    // check below but let a write to the clone change the original.
    EXPECT_NE(legacyFilterOf(copy), legacyFilterOf(object(glow)));
    EXPECT_TRUE(legacyFilterOf(copy)->equals(*legacyFilterOf(object(glow))));
    set(glowFilterNativeHandler, made, 2, number(0xFF));
    EXPECT_EQ(numberOf(get(glowFilterNativeHandler, glow, 1)), 0xFF00) << "the original keeps its colour";

    // Index 0 and objects of other kinds make nothing.
    EXPECT_TRUE(callHandler(filterCloneNativeHandler, object(glow), 0, {}).isUndefined());
    // The prototype is a plain object without a filter, so there is nothing to clone.
    EXPECT_TRUE(callHandler(filterCloneNativeHandler, object(prototype), 1, {}).isUndefined());
}

TEST_F(FilterNativesTest, AClipsFiltersComeBackAsObjectsOfTheirScriptClasses) {
    // `_global.vantor.filters.BlurFilter` with a prototype; GlowFilter is missing.
    ScriptObject* vantor = player->createObject(0);
    ScriptObject* filters = player->createObject(0);
    ScriptObject* blurClass = player->createObject(0);
    ScriptObject* blurPrototype = player->createObject(0);
    player->getGlobalObject()->setMember(name("vantor"), object(vantor), 0);
    vantor->setMember(name("filters"), object(filters), 0);
    filters->setMember(name("BlurFilter"), object(blurClass), 0);
    blurClass->setMember(player->interned().prototype, object(blurPrototype), 0);

    ScriptObject* blur = construct(blurFilterNativeHandler, values({"7", "3", "2"}));
    ScriptObject* glow = construct(glowFilterNativeHandler);
    ScriptObject* list = player->createArray(2);
    keep(object(list));
    list->setElementAt(0, object(blur));
    list->setElementAt(1, object(glow));
    // The setter turns the Array into the clip's own filter list; the two script objects play no
    // part in the read that follows.
    callWith(outer(), MovieClipMethod::kSetFilters, {object(list)});
    ASSERT_NE(outer()->filterList(), nullptr);
    EXPECT_EQ(outer()->filterList()->count, 2);

    const ScriptAtom read = keep(call(outer(), MovieClipMethod::kGetFilters));
    ScriptObject* array = objectOf(read);
    ASSERT_NE(array, nullptr);
    // Guards the two element reads below, whose results are dereferenced.
    ASSERT_EQ(array->getLength(), 2);
    ScriptAtom first, second;
    array->getElementAt(0, first);
    array->getElementAt(1, second);
    EXPECT_EQ(objectOf(first)->protoObject(), blurPrototype);
    EXPECT_EQ(numberOf(get(blurFilterNativeHandler, objectOf(first), 1)), 7);
    // Index 5 is quality, the third constructor argument, so the values survive the round trip and
    // not just the class.
    EXPECT_EQ(numberOf(get(blurFilterNativeHandler, objectOf(first), 5)), 2);
    EXPECT_EQ(objectOf(second)->kind, 30);
    EXPECT_EQ(objectOf(second)->protoObject(), nullptr) << "no class, a plain object holding the filter";
    // Compared by value, since the clip holds its own filters and the pointers need not match.
    EXPECT_TRUE(legacyFilterOf(second)->equals(*legacyFilterOf(object(glow))));
}

}  // namespace
}  // namespace avm1
