/*
 * Paints filled rectangles through a RasterContext into a 16 x 16 canvas and compares single
 * pixels with values worked out by hand. ShapesFrame prepares the context and background; a test
 * then adds its shapes, calls flush and only afterwards reads pixels with at. Clips, layer groups
 * and the linear-light switch are set up between those steps. The blend and hit-test cases need no
 * frame: they call blendRun on short pixel arrays and hitTestEdges on a shape's edge list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "render/soft/shader/ShaderInterpreter.h"
#include "tests/render/RasterTestSupport.h"

namespace render::testing {
namespace {

// An unscaled 16 x 16 frame over an opaque background colour.
struct ShapesFrame {
    // Shape coordinates are in sub-pixels, `scale` of them to a pixel: at the default of 1 they
    // equal pixel positions, at 8 an x of 4 is the middle of pixel 0.
    explicit ShapesFrame(uint32_t background, int32_t scale = 1)
        : canvas(16, 16, Canvas::kAlpha32), context(globals, slots) {
        context.beginPaint(&canvas.canvas, nullptr, scale);
        context.resetEdges();
        context.setBackground(background, 0, nullptr, 0);
    }
    // Pixels read back as 0xAARRGGBB, so an untouched pixel over background 0xFFFFFF is
    // 0xFFFFFFFF.
    uint32_t at(int x, int y) const { return canvas.pixel32(x, y); }

    // The context is constructed from globals and slots, and members are initialised in
    // declaration order, so these two have to stay above it.
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
};

TEST(Shapes, TheLaterOfTwoOverlappingOpaqueShapesIsOnTop) {
    ShapesFrame frame(0xFFFFFF);
    SolidShape red(0xFFFF0000, REdge::kEvenOdd), blue(0xFF0000FF, REdge::kEvenOdd);
    red.rectangle(2, 2, 10, 10);
    blue.rectangle(6, 6, 14, 14);
    red.addTo(frame.context);
    blue.addTo(frame.context);
    frame.context.flush();
    // One probe for each region: red alone, the overlap, blue alone, and neither.
    EXPECT_EQ(frame.at(3, 3), 0xFFFF0000u);
    EXPECT_EQ(frame.at(8, 8), 0xFF0000FFu);
    EXPECT_EQ(frame.at(12, 12), 0xFF0000FFu);
    EXPECT_EQ(frame.at(1, 1), 0xFFFFFFFFu);
}

TEST(Shapes, TwoSubpathsOfOneDirectionOverlapFilledByWindingAndEmptyByEvenOdd) {
    for (uint8_t rule : {REdge::kNonZeroWinding, REdge::kEvenOdd}) {
        ShapesFrame frame(0xFFFFFF);
        SolidShape shape(0xFF000000, rule);
        shape.rectangle(2, 2, 10, 10);
        shape.rectangle(6, 6, 14, 14);
        shape.addTo(frame.context);
        frame.context.flush();
        // Both squares contain (8, 8), so its winding number is 2: not zero, hence filled by
        // winding, but even, hence empty by even-odd. The rule is cast to int because a uint8_t
        // would print as a character.
        EXPECT_EQ(frame.at(8, 8), rule == REdge::kNonZeroWinding ? 0xFF000000u : 0xFFFFFFFFu) << int(rule);
        EXPECT_EQ(frame.at(3, 3), 0xFF000000u) << int(rule);
    }
}

TEST(Shapes, AColourWithAClipChainPaintsOnlyInsideItsClip) {
    ShapesFrame frame(0xFFFFFF);
    SolidShape clip(0xFF000000, REdge::kEvenOdd);
    // The clip is a shape of its own kind with its own edges, ending its own chain. Its black must
    // never show.
    clip.colour.setKind(RColor::kClip);
    clip.colour.clipChain = RColor::kEndOfClipChain;
    clip.rectangle(4, 0, 12, 16);
    clip.colour.buildCache(&frame.context);
    frame.context.addShape(clip.builder.edges(), &clip.colour, RColor::kEndOfClipChain, nullptr);
    SolidShape green(0xFF00FF00, REdge::kEvenOdd);
    green.rectangle(0, 4, 16, 12);
    // The chain is passed as the address of the clip's colour, so `clip` has to stay alive until
    // the flush. The visible part is the intersection, x and y both from 4 to 12.
    green.addTo(frame.context, reinterpret_cast<uintptr_t>(&clip.colour));
    frame.context.flush();
    EXPECT_EQ(frame.at(8, 8), 0xFF00FF00u);
    EXPECT_EQ(frame.at(2, 8), 0xFFFFFFFFu);
    // Inside the clip but above the green: the background here shows that the clip itself paints
    // nothing.
    EXPECT_EQ(frame.at(8, 2), 0xFFFFFFFFu);
}

// The display code opens one level per object with a blend mode and one per child,
// and stamps each with the layer number it begins at.
LayerGroupStack groupOf(RasterContext& context, uint8_t mode,
                        const Zunder::ColorTransform* transform = nullptr) {
    LayerGroupStack groups;
    groups.push(mode, transform);
    context.pushLayerId(groups);
    return groups;
}

TEST(Shapes, AMultiplyGroupLeavesWhiteUnchangedAndDarkensElsewhere) {
    ShapesFrame frame(0x808080);
    LayerGroupStack groups = groupOf(frame.context, kBlendMultiply);
    SolidShape white(0xFFFFFFFF, REdge::kEvenOdd), red(0xFFFF0000, REdge::kEvenOdd);
    white.rectangle(0, 0, 8, 16);
    red.rectangle(8, 0, 16, 8);
    white.addTo(frame.context, 0, &groups);
    red.addTo(frame.context, 0, &groups);
    frame.context.flush();
    // Multiplying by white gives 0x80 * 255 / 255 = 0x80 in each lane; red keeps only the red
    // lane. At (12, 12) the group holds no shape and must leave the background alone.
    EXPECT_EQ(frame.at(3, 3), 0xFF808080u);
    EXPECT_EQ(frame.at(12, 3), 0xFF800000u);
    EXPECT_EQ(frame.at(12, 12), 0xFF808080u);
}

TEST(Shapes, ALayerGroupIsFlattenedBeforeItsColourTransformIsApplied) {
    ShapesFrame frame(0xFFFFFF);
    Zunder::ColorTransform half;
    half.pairs[Zunder::ColorTransform::kAlpha].multiplier = 128;
    // The multiplier was written directly, so the flags are brought up to date before the
    // transform is used.
    half.updateFlags();
    LayerGroupStack object = groupOf(frame.context, kBlendLayer, &half);
    SolidShape red(0xFFFF0000, REdge::kEvenOdd), blue(0xFF0000FF, REdge::kEvenOdd);
    red.rectangle(0, 0, 10, 16);
    blue.rectangle(6, 0, 16, 16);
    // Both children copy the object's stack after its level was stamped, so they share one outer
    // layer number and differ only in the level pushed next. A separate groupOf for each would
    // make two groups.
    LayerGroupStack redGroups = object, blueGroups = object;
    redGroups.push(kBlendNormal);
    frame.context.pushLayerId(redGroups);
    red.addTo(frame.context, 0, &redGroups);
    blueGroups.push(kBlendNormal);
    frame.context.pushLayerId(blueGroups);
    blue.addTo(frame.context, 0, &blueGroups);
    frame.context.flush();
    // The overlap shows the blue at half strength over white, like blue alone: the red
    // beneath it was hidden inside the group before the group became translucent.
    EXPECT_EQ(frame.at(8, 8), frame.at(12, 8));
    // Guards against a lost transform, which would leave opaque blue and still satisfy the
    // equality above.
    EXPECT_NE(frame.at(8, 8), 0xFF0000FFu);
    EXPECT_NE(frame.at(3, 8), frame.at(12, 8));
}

// The stack has a single level, so there is no enclosing layer whose alpha the group could change.
TEST(Shapes, AnAlphaOrEraseGroupAtTheTopIsNotPainted) {
    for (uint8_t mode : {kBlendAlpha, kBlendErase}) {
        ShapesFrame frame(0xFFFFFF);
        LayerGroupStack groups = groupOf(frame.context, mode);
        SolidShape black(0xFF000000, REdge::kEvenOdd);
        black.rectangle(2, 2, 14, 14);
        black.addTo(frame.context, 0, &groups);
        frame.context.flush();
        EXPECT_EQ(frame.at(8, 8), 0xFFFFFFFFu) << int(mode);
    }
}

TEST(BlendModes, AddSaturatesEveryLaneAndSubtractStopsAtZero) {
    const RGBI source{200, 10, 100, 200};
    RGBI added{100, 250, 10, 100};
    blendRun(&source, &added, 1, kBlendAdd, false, nullptr);
    // The result replaces the destination: 100 + 200, 250 + 10 and 100 + 200 stop at 255, while 10
    // + 100 stays 110.
    EXPECT_EQ(added, (RGBI{255, 255, 110, 255}));
    RGBI subtracted{100, 250, 10, 100};
    blendRun(&source, &subtracted, 1, kBlendSubtract, false, nullptr);
    // The colour lanes give 100 - 200 = 0, 250 - 10 = 240 and 10 - 100 = 0, but alpha is still
    // added, 100 + 200 stopping at 255.
    EXPECT_EQ(subtracted, (RGBI{0, 240, 0, 255}));
}

TEST(BlendModes, OverlayAtHalfTheDestinationAlphaTakesTheDarkeningFormula) {
    // d = da / 2 exactly: r = R1(d (255 - sa) + s (255 - da + 2d)).
    const RGBI source{100, 100, 100, 200};
    RGBI destination{100, 100, 100, 200};
    blendRun(&source, &destination, 1, kBlendOverlay, false, nullptr);
    const int v = 100 * 55 + 100 * (255 - 200 + 200);
    // v is 5500 + 25500 = 31000, and the shift form divides by 255 without a division, dropping
    // the fraction: 121.
    EXPECT_EQ(destination.red, (v + (v >> 8) + 1) >> 8);
}

// A blend shader that copies one of its inputs: input 1 is the destination, input 2 the
// source, over a run of four pixels and a remainder of two.
TEST(BlendModes, TheShaderModeRunsTheBlendShaderOverTheDestinationAndTheSource) {
    auto copyOf = [](uint8_t input) {
        ShaderRecord header, sample, write, end;
        header.opcode = kShaderHeader;
        // The count includes the header itself, so it must match the length of the returned
        // vector.
        header.operand[0] = 4;  // records
        header.operand[2] = 4;  // registers
        sample.opcode = kShaderSample;
        sample.mask = 15;
        sample.input = input;
        write.opcode = kShaderWriteOutput;
        write.mask = 15;
        end.opcode = kShaderEndOfPass;
        return std::vector<ShaderRecord>{header, sample, write, end};
    };
    const RGBI source[6] = {{10, 20, 30, 255}, {0, 0, 0, 0},         {40, 40, 40, 128},
                            {1, 2, 3, 255},    {255, 255, 255, 255}, {5, 5, 5, 5}};
    const RGBI below{100, 110, 120, 255};
    std::array<ShaderImage, ShaderInterpreter::kMaxInputs> table{};
    for (uint8_t input : {uint8_t(1), uint8_t(2)}) {
        // With `constant` set, the first source pixel serves the whole run, so input 2 is expected
        // to yield source[0] six times.
        for (bool constant : {false, true}) {
            const auto records = copyOf(input);
            ShaderInterpreter shader(records, table, 3);
            ASSERT_TRUE(shader.hasProgram());
            RGBI destination[6];
            // blendRun writes in place, so every combination starts from a freshly filled
            // destination.
            std::fill(std::begin(destination), std::end(destination), below);
            blendRun(source, destination, 6, kBlendShader, constant, &shader);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(destination[i], input == 1 ? below : source[constant ? 0 : i])
                    << int(input) << constant << " " << i;
        }
    }
    // Without a shader the mode falls back to plain compositing. The translucent source[2] is used
    // because its result differs from both the source and the destination.
    RGBI destination = below;
    blendRun(&source[2], &destination, 1, kBlendShader, false, nullptr);
    EXPECT_EQ(destination, compositeOver(source[2], below));
}

}  // namespace
}  // namespace render::testing

namespace render::testing {
namespace {

TEST(HitTest, APointIsInsideByTheFillRuleOfItsEdges) {
    struct Case {
        uint8_t rule;
        Zunder::SPOINT point;
        bool inside;
    };
    // Two overlapping squares of one direction: (2, 2)-(10, 10) and (6, 6)-(14, 14).
    for (auto [rule, point, inside] : {Case{REdge::kNonZeroWinding, {8, 8}, true},
                                       {REdge::kEvenOdd, {8, 8}, false},
                                       {REdge::kEvenOdd, {3, 3}, true},
                                       {REdge::kNonZeroWinding, {1, 8}, false},
                                       {REdge::kNonZeroWinding, {12, 12}, true}}) {
        SolidShape shape(0xFF000000, rule);
        shape.rectangle(2, 2, 10, 10);
        shape.rectangle(6, 6, 14, 14);
        EXPECT_EQ(hitTestEdges(shape.builder.edges(), &shape.colour, point), inside)
            << int(rule) << " " << point.x << "," << point.y;
        // The count kept in the colour must be back at zero whether the point was inside or not,
        // leaving the colour ready for another walk over its edges.
        EXPECT_EQ(shape.colour.insideCount, 0);
    }
}

}  // namespace
}  // namespace render::testing

namespace render::testing {
namespace {

TEST(Shapes, LinearLightAveragesAHalfCoveredPixelBrighter) {
    // Black over the left half of pixel 0 on white, at scale 8: the plain average is
    // half white; in linear light it is half of linear white taken back to sRGB.
    for (const bool linearLight : {false, true}) {
        ShapesFrame frame(0xFFFFFF, 8);
        frame.context.linearLightAA = linearLight;
        SolidShape black(0xFF000000, REdge::kEvenOdd);
        // Four of pixel 0's eight columns, and 128 / 8 = 16 full rows, so each row of the canvas
        // has the same half coverage.
        black.rectangle(0, 0, 4, 128);
        black.addTo(frame.context);
        frame.context.flush();
        const int red = int((frame.at(0, 8) >> 16) & 0xFF);
        if (linearLight) {
            // Half of linear white is about 0.735 in sRGB, and 0.735 * 255 is about 187; the plain
            // average is 255 / 2, about 127.
            EXPECT_NEAR(red, 187, 2);
        } else {
            EXPECT_NEAR(red, 127, 1);
        }
    }
}

}  // namespace
}  // namespace render::testing
