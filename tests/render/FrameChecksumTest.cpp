// Painted frames compared byte for byte with checksums recorded from the rasterizer
// before its scan was made faster: every change to the scan must leave the pixels of
// these frames exactly as they were. The frames cover both fill rules, lines and
// curves, thin slivers, strokes with every join and cap, clip chains, translucent and
// gradient fills, a multiply group, the pixel-aligned fast path, a partial paint clip,
// the dithered 15-bit target and the benchmark's game-like vector frame, at scales 1,
// 2, 4 and 8 (16 for the small shapes), and curves cut by a paint clip's top, stepped
// in fixed point and in float, and a frame of opaque solids alone (the drawing API's
// circles and strokes), at scales 1 to 16. A mismatch prints every frame's
// checksum, so a deliberate change of the pixels can record the new ones.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/geom/SRECT.h"
#include "render/soft/fills/GradRampHashTable.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "render/soft/raster/StrokeBuilder.h"
#include "tests/render/FrameChecksums.h"
#include "tests/render/RasterTestSupport.h"
#include "tests/render/VectorScene.h"

namespace render::testing {
namespace {

// A frame at one scale over an opaque background, its context open for
// shapes.
struct Frame {
    Frame(int32_t width, int32_t height, int32_t scale, uint32_t kind = Canvas::kAlpha32,
          const Zunder::SRECT* clip = nullptr)
        : canvas(width, height, kind), context(globals, slots), scale(scale) {
        context.gradientRamps = &ramps;
        context.beginPaint(&canvas.canvas, clip, scale);
        context.resetEdges();
        context.setBackground(0xF0E8D0, 0, nullptr, 0);
    }
    // Pixels to sub-pixels.
    Zunder::SPOINT at(double x, double y) const {
        return {int32_t(std::lround(x * scale)), int32_t(std::lround(y * scale))};
    }
    void polygon(SolidShape& shape, std::initializer_list<std::pair<double, double>> points) const {
        std::vector<Zunder::SPOINT> sub;
        for (auto [x, y] : points) sub.push_back(at(x, y));
        for (size_t i = 0; i < sub.size(); ++i) shape.builder.addLine(sub[i], sub[(i + 1) % sub.size()]);
    }
    void star(SolidShape& shape, double cx, double cy, double radius) const {
        std::vector<Zunder::SPOINT> corners;
        for (int i = 0; i < 5; ++i) {
            const double angle = -M_PI / 2 + 2 * M_PI * double(i * 2) / 5;
            corners.push_back(at(cx + radius * std::cos(angle), cy + radius * std::sin(angle)));
        }
        for (size_t i = 0; i < corners.size(); ++i)
            shape.builder.addLine(corners[i], corners[(i + 1) % corners.size()]);
    }
    void blob(SolidShape& shape, double cx, double cy, double radius) const {
        Zunder::SPOINT from = at(cx + radius, cy);
        for (int i = 1; i <= 6; ++i) {
            const double a0 = 2 * M_PI * (i - 1) / 6, a1 = 2 * M_PI * i / 6, am = (a0 + a1) / 2;
            const double r = radius * (i % 2 ? 1.45 : 0.7);
            const Zunder::SPOINT to = at(cx + radius * std::cos(a1), cy + radius * std::sin(a1));
            shape.builder.addCurve(from, at(cx + r * std::cos(am), cy + r * std::sin(am)), to);
            from = to;
        }
    }
    uint64_t finish() {
        context.flush();
        return frameChecksum(canvas.bytes());
    }

    GradRampHashTable ramps;
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
    int32_t scale;
};

uint64_t shapesFrame(int32_t scale, uint8_t rule) {
    Frame frame(64, 64, scale);
    SolidShape convex(0xFF204080, rule), concave(0xFF802020, rule), star(0xFF000000, rule),
        curves(0xFF108010, rule), sliver(0xFF303030, rule), flat(0xFF606000, rule), overlap(0xFF000060, rule);
    frame.polygon(convex, {{10, 6}, {50, 12}, {56, 40}, {30, 58}, {6, 34}});
    frame.polygon(concave, {{6, 6}, {58, 8}, {30, 30}, {56, 56}, {8, 52}, {20, 30}});
    frame.star(star, 32, 33, 28);
    frame.blob(curves, 32, 32, 18);
    frame.polygon(sliver, {{4, 10}, {60, 50}, {60, 50.6}});
    frame.polygon(flat, {{2, 30}, {62, 33}, {62, 33.4}, {2, 30.3}});
    frame.polygon(overlap, {{8, 8}, {40, 8}, {40, 40}, {8, 40}});
    frame.polygon(overlap, {{24, 24}, {56, 24}, {56, 56}, {24, 56}});
    for (SolidShape* shape : {&convex, &concave, &star, &curves, &sliver, &flat, &overlap})
        shape->addTo(frame.context);
    return frame.finish();
}

// Translucent layers, a gradient and a multiply group over one another.
uint64_t layersFrame(int32_t scale) {
    Frame frame(64, 64, scale);
    SolidShape back(0xFF3060C0, REdge::kNonZeroWinding), glass(0x80FF8000, REdge::kNonZeroWinding),
        gradient(0xFF000000, REdge::kEvenOdd), dark(0xFF808080, REdge::kEvenOdd);
    frame.blob(back, 30, 30, 20);
    frame.star(glass, 36, 34, 26);
    frame.polygon(gradient, {{4, 40}, {60, 36.5}, {58, 60}, {6, 61}});
    frame.polygon(dark, {{20.25, 2}, {44, 10}, {40, 62}, {18, 50}});
    back.addTo(frame.context);
    glass.addTo(frame.context);
    GradientRecord ramp;
    ramp.count = 2;
    ramp.ratio[1] = 255;
    ramp.colour[0] = 0xFF0000FF;
    ramp.colour[1] = 0x80FFFF00;
    gradient.colour.setGradient(nullptr, true, 0, 0, Zunder::MATRIX(), ramp);
    Zunder::MATRIX& inverse = gradient.colour.gradientData()->inverse;
    inverse._fixed.a = inverse._fixed.d = (0x20000 << 16) / (64 * scale);
    inverse.tx = -(1 << 22);
    gradient.addTo(frame.context);
    LayerGroupStack groups;
    groups.push(kBlendMultiply);
    frame.context.pushLayerId(groups);
    dark.addTo(frame.context, 0, &groups);
    const uint64_t sum = frame.finish();
    gradient.colour.freeData();
    return sum;
}

// A star clip over a blob and a rectangle.
uint64_t clipFrame(int32_t scale) {
    Frame frame(64, 64, scale);
    SolidShape clip(0xFF000000, REdge::kNonZeroWinding);
    clip.colour.setKind(RColor::kClip);
    clip.colour.clipChain = RColor::kEndOfClipChain;
    frame.star(clip, 32, 32, 30);
    clip.colour.buildCache(&frame.context);
    frame.context.addShape(clip.builder.edges(), &clip.colour, RColor::kEndOfClipChain, nullptr);
    SolidShape blob(0xFF00A040, REdge::kNonZeroWinding), bar(0xC0A00000, REdge::kEvenOdd);
    frame.blob(blob, 28, 30, 16);
    frame.polygon(bar, {{0, 20.5}, {64, 20.5}, {64, 44}, {0, 44}});
    blob.addTo(frame.context, reinterpret_cast<uintptr_t>(&clip.colour));
    bar.addTo(frame.context, reinterpret_cast<uintptr_t>(&clip.colour));
    return frame.finish();
}

// The stroke cases of the cairo comparison: an open zigzag with a curve, a closed
// triangle, every join and cap, and a thin stroke.
uint64_t strokesFrame(int32_t scale) {
    Frame frame(64, 64, scale);
    using S = StrokeBuilder;
    const uint16_t flags[] = {S::kJoinRound, uint16_t(S::kJoinBevel | S::kStartCapNone | S::kEndCapNone),
                              uint16_t(S::kJoinMiter | S::kStartCapSquare | S::kEndCapSquare)};
    std::vector<std::unique_ptr<RColor>> colours;
    std::vector<std::unique_ptr<StrokeBuilder>> builders;
    for (int i = 0; i < 7; ++i) {
        auto& colour = *colours.emplace_back(std::make_unique<RColor>());
        colour.setKind(RColor::kSolid);
        colour.setSolid(nullptr, 40 * i, 200 - 20 * i, 90, i == 3 ? 160 : 255);
        colour.buildCache(&frame.context);
        const bool closed = i >= 3 && i < 6;
        auto& builder = *builders.emplace_back(
            std::make_unique<StrokeBuilder>(scale, flags[i % 3], i % 3 == 2 ? 10 * 256 : 0));
        builder.setLineStyle(i == 6 ? scale / 2 : (2 + i) * scale, &colour);
        const double dx = (i % 3) * 3.5, dy = (i % 2) * 2.25;
        if (closed) {
            const Zunder::SPOINT a = frame.at(12 + dx, 14 + dy), b = frame.at(54 - dx, 20 + dy),
                                 c = frame.at(24 + dx, 52 - dy);
            builder.addCurve(lineCurve(a, b));
            builder.addCurve(lineCurve(b, c));
            builder.addCurve(lineCurve(c, a));
        } else {
            const Zunder::SPOINT a = frame.at(10 + dx, 12 + dy), b = frame.at(30 + dx, 40 - dy),
                                 c = frame.at(46 - dx, 14 + dy), d = frame.at(56 - dx, 50 - dy);
            builder.addCurve(lineCurve(a, b));
            builder.addCurve(lineCurve(b, c));
            builder.addCurve(quadCurve(c, frame.at(60 - dx, 26 + dy), d));
        }
        builder.finish();
        frame.context.addShape(builder.edges(), &colour, 0, nullptr);
    }
    return frame.finish();
}

// Pixel-aligned rectangles (the aligned fast path) with one unaligned among them, on a
// 15-bit or 32-bit target, painted through a paint clip.
uint64_t alignedFrame(int32_t scale, uint32_t kind) {
    const Zunder::SRECT clip{3, 61, 2, 57};
    Frame frame(64, 64, scale, kind, &clip);
    SolidShape a(0xFF808080, REdge::kEvenOdd), b(0x90200080, REdge::kEvenOdd), c(0xFF10A0F0, REdge::kEvenOdd);
    frame.polygon(a, {{0, 0}, {40, 0}, {40, 30}, {0, 30}});
    frame.polygon(b, {{20, 10}, {64, 10}, {64, 64}, {20, 64}});
    frame.polygon(c, {{30.5, 20}, {50, 20}, {50, 47.75}, {30.5, 47.75}});
    for (SolidShape* shape : {&a, &b, &c}) shape->addTo(frame.context);
    return frame.finish();
}

// The shapes through a paint clip whose top cuts through their curves, so that edges
// starting above it are stepped down to it first; content up to SWF 12 steps in fixed
// point, later content in float.
uint64_t clippedShapesFrame(int32_t scale, int32_t swfVersion) {
    const Zunder::SRECT clip{3, 61, 21, 50};
    Frame frame(64, 64, scale, Canvas::kAlpha32, &clip);
    frame.context.effectiveSwfVersion = swfVersion;
    SolidShape star(0xFF000000, REdge::kNonZeroWinding), curves(0xFF108010, REdge::kEvenOdd),
        ring(0xC02040A0, REdge::kEvenOdd);
    frame.star(star, 32, 33, 28);
    frame.blob(curves, 32, 32, 18);
    frame.blob(ring, 28, 30, 25);
    frame.blob(ring, 28, 30, 11);
    for (SolidShape* shape : {&star, &curves, &ring}) shape->addTo(frame.context);
    return frame.finish();
}

// Opaque plain solids alone, as a frame drawn by script: overlapping circles of eight
// quadratic arcs by both fill rules, round-joined zigzag strokes crossing them and each
// other, and one shape whose edges bound two colours of one depth (a middle edge
// leaving one and entering the other, a third colour of that depth over both),
// reaching past a paint clip on both sides.
uint64_t opaqueSolidsFrame(int32_t scale, bool clipped) {
    const Zunder::SRECT clip{5, 59, 3, 61};
    Frame frame(64, 64, scale, Canvas::kAlpha32, clipped ? &clip : nullptr);
    std::vector<std::unique_ptr<SolidShape>> circles;
    for (int i = 0; i < 6; ++i) {
        SolidShape& circle = *circles.emplace_back(
            std::make_unique<SolidShape>(0xFF000000u | uint32_t(i * 0x2A3B17 + 0x104080),
                                         i % 2 ? REdge::kEvenOdd : REdge::kNonZeroWinding));
        const double cx = 8.3 + i * 9.7, cy = 12.6 + (i * 23) % 40, r = 6.2 + (i % 3) * 4.1;
        Zunder::SPOINT from = frame.at(cx + r, cy);
        for (int arc = 1; arc <= 8; ++arc) {
            const double a1 = M_PI * arc / 4, am = M_PI * (arc - 0.5) / 4, rc = r / std::cos(M_PI / 8);
            const Zunder::SPOINT to = frame.at(cx + r * std::cos(a1), cy + r * std::sin(a1));
            circle.builder.addCurve(from, frame.at(cx + rc * std::cos(am), cy + rc * std::sin(am)), to);
            from = to;
        }
        circle.addTo(frame.context);
    }
    RColor left, right, over;
    for (RColor* colour : {&left, &right, &over}) colour->setKind(RColor::kSolid);
    left.setSolid(nullptr, 200, 40, 30, 255);
    right.setSolid(nullptr, 30, 60, 200, 255);
    over.setSolid(nullptr, 20, 160, 60, 255);
    left.nextInShape = &right;
    right.nextInShape = &over;
    EdgeBuilder split(&left, REdge::kTwoColours);
    split.addLine(frame.at(-2, 40.3), frame.at(-2, 58.6));
    split.setColour(&right);
    split.addLine(frame.at(66, 40.3), frame.at(66, 58.6));
    split.setColour(&left);
    split.addLine(frame.at(30.4, 40.3), frame.at(34.9, 58.6));
    split.setColour(&over);
    split.addLine(frame.at(20.6, 44.2), frame.at(18.1, 55.5));
    split.addLine(frame.at(44.3, 44.2), frame.at(47.8, 55.5));
    REdge* edges = split.edges();
    edges->next->next->colour2 = &right;
    for (RColor* colour : {&left, &right, &over}) colour->buildCache(&frame.context);
    frame.context.addShape(edges, &left, 0, nullptr);
    std::vector<std::unique_ptr<RColor>> colours;
    std::vector<std::unique_ptr<StrokeBuilder>> builders;
    for (int j = 0; j < 5; ++j) {
        RColor& colour = *colours.emplace_back(std::make_unique<RColor>());
        colour.setKind(RColor::kSolid);
        colour.setSolid(nullptr, 50 * j, 220 - 40 * j, 40 + 30 * j, 255);
        colour.buildCache(&frame.context);
        StrokeBuilder& builder =
            *builders.emplace_back(std::make_unique<StrokeBuilder>(scale, StrokeBuilder::kJoinRound, 0));
        builder.setLineStyle(2 * scale, &colour);
        const double x0 = -3 + j * 2.7, y0 = 9.4 + j * 10.9;
        for (int k = 0; k < 8; ++k)
            builder.addCurve(lineCurve(frame.at(x0 + 9.1 * k, y0 + (k % 2 ? 6.3 : -6.3)),
                                       frame.at(x0 + 9.1 * (k + 1), y0 + (k % 2 ? -6.3 : 6.3))));
        builder.finish();
        frame.context.addShape(builder.edges(), &colour, 0, nullptr);
    }
    const uint64_t sum = frame.finish();
    for (RColor* colour : {&left, &right, &over}) colour->nextInShape = nullptr;
    return sum;
}

uint64_t vectorSceneFrame(int32_t scale) {
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas(vectorscene::kWidth, vectorscene::kHeight, Canvas::kAlpha32);
    RasterContext context(globals, slots);
    vectorscene::RasterScene scene(scale);
    scene.paintFrame(context, canvas.canvas);
    return frameChecksum(canvas.bytes());
}

struct FrameCase {
    std::string name;
    std::function<uint64_t()> paint;
};

std::vector<FrameCase> frameCases() {
    std::vector<FrameCase> cases;
    auto add = [&](std::string name, std::function<uint64_t()> paint) {
        cases.push_back({std::move(name), std::move(paint)});
    };
    for (int32_t scale : {1, 2, 4, 8, 16}) {
        const std::string at = "AtScale" + std::to_string(scale);
        add("ShapesEvenOdd" + at, [=] { return shapesFrame(scale, REdge::kEvenOdd); });
        add("ShapesNonZero" + at, [=] { return shapesFrame(scale, REdge::kNonZeroWinding); });
        add("CutFixed" + at, [=] { return clippedShapesFrame(scale, 12); });
        add("CutFloat" + at, [=] { return clippedShapesFrame(scale, 13); });
        add("OpaqueSolids" + at, [=] { return opaqueSolidsFrame(scale, false); });
        add("OpaqueSolidsClipped" + at, [=] { return opaqueSolidsFrame(scale, true); });
        if (scale > 8) continue;
        add("Layers" + at, [=] { return layersFrame(scale); });
        add("Clip" + at, [=] { return clipFrame(scale); });
        add("Strokes" + at, [=] { return strokesFrame(scale); });
        add("Aligned32" + at, [=] { return alignedFrame(scale, Canvas::kAlpha32); });
        add("Aligned15" + at, [=] { return alignedFrame(scale, Canvas::kRGB555); });
        add("VectorScene" + at, [=] { return vectorSceneFrame(scale); });
    }
    return cases;
}

// Recorded from the rasterizer before its scan was made faster (the cut curves before
// their steps lost their branches); the vector scene's again when strokes of curves that
// turn back on themselves, and whose halving ran out of depth at the apex, were first cut
// there (18 of its curves, 12 at scale 1).
const RecordedChecksum kRecorded[] = {
    {"ShapesEvenOddAtScale1", 0x75fdc578f6b20e95ull},
    {"ShapesNonZeroAtScale1", 0xa852d52c156c27f5ull},
    {"LayersAtScale1", 0x2869ca9671285629ull},
    {"ClipAtScale1", 0x749e3bb842a982efull},
    {"StrokesAtScale1", 0xb5dc50bfaa0dae44ull},
    {"Aligned32AtScale1", 0x53bcf87905849c4aull},
    {"Aligned15AtScale1", 0xe596e20b9087e8c1ull},
    {"VectorSceneAtScale1", 0x588dff5fe6d73440ull},
    {"ShapesEvenOddAtScale2", 0x617220f881fe53b3ull},
    {"ShapesNonZeroAtScale2", 0x9fdf9c5253eb5c9full},
    {"LayersAtScale2", 0xd248683c5be08004ull},
    {"ClipAtScale2", 0xb1292d02fae6bf05ull},
    {"StrokesAtScale2", 0xf3fe111fe2c2a274ull},
    {"Aligned32AtScale2", 0xf3376c09550ad7a2ull},
    {"Aligned15AtScale2", 0x93b24d82b6a5d099ull},
    {"VectorSceneAtScale2", 0x303067536f8b318cull},
    {"ShapesEvenOddAtScale4", 0x548fedfb007550a2ull},
    {"ShapesNonZeroAtScale4", 0x850d3d032267c40dull},
    {"LayersAtScale4", 0x93e88d5983882e5aull},
    {"ClipAtScale4", 0x5dbb32c717c06f1full},
    {"StrokesAtScale4", 0xe19b2809e0dadc67ull},
    {"Aligned32AtScale4", 0x10ff6407a909c3e1ull},
    {"Aligned15AtScale4", 0x66e42ac8b9c2537full},
    {"VectorSceneAtScale4", 0xbc3650b7b595c87dull},
    {"ShapesEvenOddAtScale8", 0x2fd3235a56f30d21ull},
    {"ShapesNonZeroAtScale8", 0x012eec089605419full},
    {"LayersAtScale8", 0x9095f128892b6798ull},
    {"ClipAtScale8", 0xe769d1e461eff066ull},
    {"StrokesAtScale8", 0x7b8f6466fb23c424ull},
    {"Aligned32AtScale8", 0x10ff6407a909c3e1ull},
    {"Aligned15AtScale8", 0x66e42ac8b9c2537full},
    {"VectorSceneAtScale8", 0xb8b3c4273aacd6b1ull},
    {"ShapesEvenOddAtScale16", 0x1c1bd09bc8de2323ull},
    {"ShapesNonZeroAtScale16", 0xc3082d4b3b0e8a26ull},
    {"CutFixedAtScale1", 0xf458f29a9240a95full},
    {"CutFloatAtScale1", 0xf458f29a9240a95full},
    {"CutFixedAtScale2", 0x8f600091c2d4fd47ull},
    {"CutFloatAtScale2", 0xb18761a816ca8dfbull},
    {"CutFixedAtScale4", 0x162dece533eb3ca1ull},
    {"CutFloatAtScale4", 0x85e068757c931929ull},
    {"CutFixedAtScale8", 0xb2f0c0579ff3ded0ull},
    {"CutFloatAtScale8", 0x3f5924cf0e5097b6ull},
    {"CutFixedAtScale16", 0x541861680edfb378ull},
    {"CutFloatAtScale16", 0x1fe03fbe8af393e2ull},
    {"OpaqueSolidsAtScale1", 0x9882bc0e843a14e3ull},
    {"OpaqueSolidsClippedAtScale1", 0x676ca01a13e1e730ull},
    {"OpaqueSolidsAtScale2", 0xa34691ed961c4a98ull},
    {"OpaqueSolidsClippedAtScale2", 0x36c015602c5acb5eull},
    {"OpaqueSolidsAtScale4", 0xdebc087e76e4642eull},
    {"OpaqueSolidsClippedAtScale4", 0x44047ece01ed6c85ull},
    {"OpaqueSolidsAtScale8", 0xe834eb642e60fb9dull},
    {"OpaqueSolidsClippedAtScale8", 0xf922fc5deaee5f69ull},
    {"OpaqueSolidsAtScale16", 0x32ec8e46abfde91full},
    {"OpaqueSolidsClippedAtScale16", 0xa04c3ec810ab5374ull},
};

TEST(FrameChecksum, EveryFramePaintsTheBytesRecordedBeforeTheScanWasMadeFaster) {
    std::vector<std::pair<std::string, uint64_t>> actual;
    for (const FrameCase& frame : frameCases()) actual.emplace_back(frame.name, frame.paint());
    expectRecordedChecksums(actual, kRecorded);
}

}  // namespace
}  // namespace render::testing
