// Shader fills: small hand-assembled programs (a constant colour, a sample of an input
// image, a gradient of the coordinates) over spans and over a painted rectangle, each
// pixel against the same program run alone on that pixel's centre computed here in
// double precision; the set-up, the origin correction and the blending fetch.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "render/soft/fills/ShaderFill.h"
#include "render/soft/raster/BlendModes.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/raster/RasterThreadSlots.h"
#include "render/soft/shader/ShaderInterpreterSet.h"
#include "tests/render/RasterTestSupport.h"
#include "tests/render/ShaderProgramBuilder.h"

namespace render::testing {
namespace {

using Table = std::array<ShaderImage, ShaderInterpreter::kMaxInputs>;

// Red 0.75, green 0.5, blue 0.25 at alpha 0.75.
std::vector<ShaderRecord> constantColour() {
    // Registers 0 to 3 hold the four channels, and the write takes them from register 0 onwards,
    // with mask 15 selecting all four. The number given to withHeader is one past the highest
    // register used, in this and the next two programs.
    return withHeader({constant(0, 0.75f), constant(1, 0.5f), constant(2, 0.25f), constant(3, 0.75f),
                       op(kShaderWriteOutput, 0, 0, 0, 0, 15), op(kShaderEndOfPass)},
                      4);
}

// The nearest pixel of input 1 at the output's own coordinates.
std::vector<ShaderRecord> sampleOfImage() {
    // The coordinates go to registers 0 and 1, and the sampled pixel fills registers 2 to 5, which
    // makes six registers.
    return withHeader(
        {op(kShaderCoordinateX, 0, 0, 0, 0, 0, 0), op(kShaderCoordinateY, 1, 0, 0, 0, 0, 0),
         op(kShaderSample, 2, 0, 1, 0, 15, 1), op(kShaderWriteOutput, 2, 0, 0, 0, 15), op(kShaderEndOfPass)},
        6);
}

// Red x / 16, green y / 8, blue 0.25, opaque.
std::vector<ShaderRecord> coordinateGradient() {
    // Registers 0 and 1 receive the coordinates, 6 and 7 the scale factors, and the products with
    // two constants end up in 2 to 5 as red, green, blue and alpha. At x = 4 the red would be
    // 0.25.
    return withHeader({op(kShaderCoordinateX, 0, 0, 0, 0, 0, 0), op(kShaderCoordinateY, 1, 0, 0, 0, 0, 0),
                       constant(6, 1.0f / 16), constant(7, 1.0f / 8), op(kShaderMultiply, 2, 6, 0),
                       op(kShaderMultiply, 3, 7, 1), constant(4, 0.25f), constant(5, 1.0f),
                       op(kShaderWriteOutput, 2, 0, 0, 0, 15), op(kShaderEndOfPass)},
                      8);
}

// A 5 x 4 image of 8-bit channels (blue, green, red, alpha), each pixel its own.
struct InputImage {
    uint8_t bytes[5 * 4 * 4];
    InputImage() {
        // Pixel i is column i % 5 of row i / 5. With i up to 19 the channels reach 190, 200 and 57
        // at most, so none wraps in its byte.
        for (int i = 0; i < 20; ++i) {
            bytes[4 * i] = uint8_t(10 * i);
            bytes[4 * i + 1] = uint8_t(200 - 5 * i);
            bytes[4 * i + 2] = uint8_t(3 * i);
            bytes[4 * i + 3] = 255;
        }
    }
    // Slot 0 stays empty because the interpreter's output goes there. The entry points into this
    // object's bytes, so the InputImage has to outlive whatever uses the table. A row is 5 pixels
    // of 4 bytes, hence 20.
    Table table() {
        Table t{};
        t[1] = {5, 4, ShaderImage::formatWord(kShaderChannels8, 4, 20), bytes};
        return t;
    }
};

// An affine map from device to fill space in 16.16 fixed point: x' = a x + c y + tx and y' = b x +
// d y + ty.
struct Mapping {
    const char* name;
    int32_t a, b, c, d, tx, ty;
};

// In plain numbers, 0x8000 is 0.5 and 0x4000 is 0.25; the translation is (-2.25, 1.25), the mirror
// gives x' = 16 - x, and the rotation gives x' = 8 - y, y' = x.
const Mapping kFillMappings[] = {
    {"identity", 0x10000, 0, 0, 0x10000, 0, 0},
    {"scale 0.5", 0x8000, 0, 0, 0x8000, 0x4000, 0},
    {"translated", 0x10000, 0, 0, 0x10000, -0x24000, 0x14000},
    {"mirror", -0x10000, 0, 0, 0x10000, 0x100000, 0},
    {"rotation", 0, 0x10000, -0x10000, 0, 0x80000, 0},
};

// The centre of device pixel (x, row) in fill space, exactly.
std::array<double, 2> centreOf(const Mapping& m, int32_t x, int32_t row) {
    // Halves and 16.16 integers of this size are exact in a double, and so is the division by
    // 65536. For "scale 0.5", pixel (0, 0) has its centre at (0.5, 0.25).
    const double px = x + 0.5, py = row + 0.5;
    return {(m.a * px + m.c * py + m.tx) / 65536.0, (m.b * px + m.d * py + m.ty) / 65536.0};
}

// The program run alone over one pixel whose lanes sit at `centre`.
RGBI runAlone(const std::vector<ShaderRecord>& program, Table table, std::array<double, 2> centre) {
    // The table is taken by value, so pointing its slot 0 at the local result does not disturb the
    // caller's. The output is one pixel of four 16-bit channels, which is 8 bytes a row.
    RGBI out{};
    table[0] = {1, 1, ShaderImage::formatWord(kShaderChannels16, 4, 8), &out};
    ShaderInterpreter alone(program, table, 2);
    // Every stepping gets the same centre in lane 0, both as the current position and as the start
    // of the row, so whichever one the program reads, it sees this pixel.
    for (ShaderStepping& s : alone.steppings) {
        s.x[0] = s.rowX[0] = float(centre[0]);
        s.y[0] = s.rowY[0] = float(centre[1]);
    }
    alone.run(1, 1, 1);
    return out;
}

// A shader fill prepared for a 32-bit context.
struct ShaderFrame {
    // Members are built in declaration order: the context refers to the globals and slots, and the
    // colour borrows the interpreters, so each comes after what it depends on and is destroyed
    // before it.
    ShaderFrame(const std::vector<ShaderRecord>& program, const Table& table, const Mapping& m,
                bool perThread = false)
        : canvas(64, 8, Canvas::kAlpha32),
          context(globals, slots),
          interpreters(std::make_unique<ShaderInterpreterSet>(program, table, 2, perThread)) {
        context.beginPaint(&canvas.canvas, nullptr, 1);
        colour.setShader(nullptr, Zunder::MATRIX(), interpreters.get());
        // Has to stand between the two calls around it: setShader sets up the shader data that
        // holds the matrix, and buildCache derives the origin correction from the matrix it finds.
        setInverse(m);
        colour.buildCache(&context);
    }
    ~ShaderFrame() { colour.freeData(); }
    void setInverse(const Mapping& m) {
        Zunder::MATRIX& inverse = colour.shaderData()->inverse;
        inverse.setFixedIdentity();
        inverse._fixed = {m.a, m.b, m.c, m.d};
        inverse.tx = m.tx;
        inverse.ty = m.ty;
    }
    // `under` is what the run contains before the fetch. It matters to the modes that blend and
    // defaults to transparent black.
    std::vector<RGBI> fetch(int32_t x0, int32_t x1, int32_t row, RGBI under = RGBI{}) {
        return fetchRow(context, colour, x0, x1, row, under);
    }

    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas;
    RasterContext context;
    std::unique_ptr<ShaderInterpreterSet> interpreters;
    RColor colour;
};

struct ProgramCase {
    const char* name;
    std::vector<ShaderRecord> program;
};

TEST(ShaderFill, EveryPixelOfASpanIsTheProgramRunAloneOnThatPixelsCentre) {
    InputImage image;
    const ProgramCase programs[] = {
        {"constant", constantColour()}, {"sample", sampleOfImage()}, {"gradient", coordinateGradient()}};
    // Spans of whole passes, of a remainder only, and of both.
    const std::array<int32_t, 2> spans[] = {{0, 16}, {5, 6}, {-3, 10}, {2, 257}};
    for (const ProgramCase& p : programs) {
        for (const Mapping& m : kFillMappings) {
            ShaderFrame frame(p.program, image.table(), m);
            ASSERT_TRUE(frame.colour.isPrepared());
            for (const auto& [x0, x1] : spans) {
                for (int32_t row : {0, 3}) {
                    const std::vector<RGBI> run = frame.fetch(x0, x1, row);
                    // Stays within the 256 pixels that one run's output row can hold; the longest
                    // span here is 255, so every pixel gets compared.
                    for (int32_t x = x0; x < std::min(x1, x0 + 256); ++x) {
                        // The comparison is for exact equality, so coordinates stepped along a
                        // span must give the same colours as a centre computed directly for each
                        // pixel.
                        const RGBI want = runAlone(p.program, image.table(), centreOf(m, x, row));
                        ASSERT_EQ(run[size_t(x - x0)], want) << p.name << " " << m.name << " span " << x0
                                                             << ".." << x1 << " at " << x << "," << row;
                        // fetchPixel is handed a column and no row; it takes the row from the
                        // context, so this must be set first.
                        frame.context.pixelRow = row;
                        frame.colour.fetchPixel(&frame.colour, x);
                        ASSERT_EQ(frame.colour.color, want) << p.name << " " << m.name << " pixel " << x;
                    }
                }
            }
        }
    }
}

// The programs' own arithmetic at a few centres, so the comparison above is not only
// the interpreter against itself.
TEST(ShaderFill, TheProgramsWriteTheirColoursAtThePixelCentres) {
    InputImage image;
    const Mapping& identity = kFillMappings[0];
    ShaderFrame constantFrame(constantColour(), image.table(), identity);
    // Channels are scaled by 255 and rounded, and listed blue first: 0.25 gives 63.75 and so 64,
    // 0.5 gives 127.5 and so 128, and 0.75 gives 191.25 and so 191.
    EXPECT_EQ(constantFrame.fetch(0, 1, 0)[0], (RGBI{64, 128, 191, 191}));
    ShaderFrame gradient(coordinateGradient(), image.table(), kFillMappings[1]);
    const std::vector<RGBI> run = gradient.fetch(0, 8, 2);
    for (int32_t x = 0; x < 8; ++x) {
        // The 0.5 scale with its quarter offset, applied to the centre of a pixel in row 2. At x =
        // 0, cx is 0.5 and red is 0.5 / 16 * 255, about 7.97, hence 8; cy is 1.25 and green rounds
        // to 40.
        const double cx = (x + 0.5) / 2 + 0.25, cy = 2.5 / 2;
        EXPECT_EQ(run[size_t(x)],
                  (RGBI{64, uint16_t(std::lrint(cy / 8 * 255)), uint16_t(std::lrint(cx / 16 * 255)), 255}))
            << x;
    }
    ShaderFrame sample(sampleOfImage(), image.table(), identity);
    const std::vector<RGBI> sampled = sample.fetch(-1, 7, 1);
    for (int32_t x = -1; x < 7; ++x) {
        // Columns outside the image repeat its edge, and adding 5 selects row 1. For x = -1, i is
        // 5 and the pixel is (50, 175, 15).
        const int i = std::clamp(x, 0, 4) + 5;
        EXPECT_EQ(sampled[size_t(x + 1)],
                  (RGBI{uint16_t(10 * i), uint16_t(200 - 5 * i), uint16_t(3 * i), 255}))
            << x;
    }
}

TEST(ShaderFill, SetUpPreparesTheFirstInterpreterAndPreparationCorrectsTheOrigin) {
    InputImage image;
    struct OriginCase {
        Mapping m;
        int32_t originX, originY;
    };
    // The expected corrections equal (a + c - 1) / 2 and (b + d - 1) / 2 in 16.16, with tx and ty
    // left out. Scale 0.5 gives (0.5 - 1) / 2 = -0.25, which is -0x4000; the mirror gives (-1 - 1)
    // / 2 = -1 in x and 0 in y.
    const OriginCase cases[] = {{kFillMappings[0], 0, 0},
                                {kFillMappings[1], -0x4000, -0x4000},
                                {kFillMappings[3], -0x10000, 0},
                                {kFillMappings[4], -0x10000, 0}};
    for (const OriginCase& c : cases) {
        ShaderFrame frame(coordinateGradient(), image.table(), c.m);
        EXPECT_EQ(frame.colour.kind, RColor::kShader);
        EXPECT_EQ(frame.colour.blendMode, 1);
        EXPECT_EQ(frame.colour.shaderData()->originX, c.originX) << c.m.name;
        EXPECT_EQ(frame.colour.shaderData()->originY, c.originY) << c.m.name;
    }
    auto set = std::make_unique<ShaderInterpreterSet>(coordinateGradient(), image.table(), 2, false);
    // One stepping is spoiled on purpose before setShader, so the checks below show that set-up
    // writes the values itself and does not rely on what it finds.
    ShaderStepping& stepping = set->first().steppings[7];
    stepping.stepXa = 3;
    stepping.sampleOffsetX = 0;
    stepping.flags = ShaderStepping::kSequential | ShaderStepping::kSamePixel;
    RColor colour;
    colour.setShader(nullptr, Zunder::MATRIX(), set.get());
    const ShaderImage& output = set->first().inputs[0];
    // A row of 256 pixels with four 16-bit channels takes 256 * 8 = 2048 bytes. The pixel pointer
    // is still null because set-up describes the output without choosing a destination.
    EXPECT_EQ(
        (std::array<uint32_t, 4>{output.width, output.height, output.rowStride(), output.channelType()}),
        (std::array<uint32_t, 4>{256, 1, 2048, kShaderChannels16}));
    EXPECT_EQ(output.channels(), 4);
    EXPECT_EQ(output.pixels, nullptr);
    EXPECT_EQ((std::array<float, 5>{stepping.stepXa, stepping.stepXb, stepping.stepYa, stepping.stepYb,
                                    stepping.sampleOffsetX}),
              (std::array<float, 5>{1, 0, 0, 1, -0.5f}));
    // Set-up clears the sequential flag but keeps the same-pixel flag, so it may not simply
    // overwrite the whole word.
    EXPECT_EQ(stepping.flags, uint32_t(ShaderStepping::kSamePixel));
    // Released, the fill forgets the interpreters it borrowed.
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas(8, 1, Canvas::kAlpha32);
    RasterContext context(globals, slots);
    context.beginPaint(&canvas.canvas, nullptr, 1);
    colour.buildCache(&context);
    EXPECT_TRUE(colour.isPrepared());
    // The interpreters still belong to `set`; releasing the fill just drops its pointer to them.
    colour.freeData();
    EXPECT_EQ(colour.shaderData()->interpreters, nullptr);
}

TEST(ShaderFill, AThreadPaintsWithAnInstanceOfItsOwnOrNothing) {
    InputImage image;
    for (bool perThread : {true, false}) {
        ShaderFrame frame(constantColour(), image.table(), kFillMappings[0], perThread);
        RasterContext worker(frame.globals, frame.slots);
        worker.beginPaint(&frame.canvas.canvas, nullptr, 1);
        // A thread index of 0 or more stands for a rendering thread; -1, restored below, stands
        // for the main thread.
        worker.threadIndex = 2;
        // The colour as a rendering thread's copy sees it: painting for that thread.
        frame.colour.context = &worker;
        // Starts out as transparent black, so when the set keeps no instance per thread, a fetch
        // that paints nothing leaves exactly the value expected below.
        RGBI run[6] = {};
        frame.colour.fetchRun(&frame.colour, 0, 6, run);
        // Put back before anything else uses the colour, because the worker context belongs to
        // this loop pass and the frame is still needed for the main-thread fetch.
        frame.colour.context = &frame.context;
        const RGBI want = perThread ? RGBI{64, 128, 191, 191} : RGBI{};
        for (const RGBI& pixel : run) EXPECT_EQ(pixel, want) << perThread;
        worker.threadIndex = -1;
        // Painted per thread, even by the main thread, the template is only read.
        frame.fetch(3, 9, 1);
        const ShaderInterpreter& model = frame.interpreters->first();
        // Without instances per thread the main thread runs the first interpreter itself, which
        // leaves an output pointer and lane positions behind in it. With them a copy does the work
        // and the first one keeps its untouched state.
        EXPECT_EQ(model.inputs[0].pixels == nullptr, perThread);
        EXPECT_EQ(model.steppings[0].x[1] == 0, perThread);
    }
}

TEST(ShaderFill, AShaderRectangleIsPaintedThroughTheRasterizer) {
    InputImage image;
    const std::vector<ShaderRecord> program = coordinateGradient();
    const Mapping& m = kFillMappings[1];
    RasterGlobals globals;
    RasterThreadSlots slots;
    PaintCanvas canvas(32, 8, Canvas::kAlpha32);
    RasterContext context(globals, slots);
    context.beginPaint(&canvas.canvas, nullptr, 1);
    context.resetEdges();
    context.setBackground(0xFFFFFF, 0, nullptr, 0);
    ShaderInterpreterSet interpreters(program, image.table(), 2, false);
    SolidShape shape(0xFF000000, REdge::kEvenOdd);
    // The interpreters are a local declared ahead of the shape, so they outlive the colour that
    // borrows them. As in ShaderFrame, the order is setShader, then the inverse, then buildCache,
    // and here addShape follows.
    shape.colour.setShader(nullptr, Zunder::MATRIX(), &interpreters);
    Zunder::MATRIX& inverse = shape.colour.shaderData()->inverse;
    inverse._fixed = {m.a, m.b, m.c, m.d};
    inverse.tx = m.tx;
    inverse.ty = m.ty;
    shape.rectangle(3, 1, 29, 7);
    shape.colour.buildCache(&context);
    ASSERT_TRUE(context.addShape(shape.builder.edges(), &shape.colour, 0, nullptr));
    context.flush();
    // The rectangle covers columns 3 to 28 and rows 1 to 6, its right and bottom edges excluded.
    // The gradient is opaque, so the white background does not show through and the canvas can be
    // compared with the program's own colour.
    for (int y = 1; y < 7; ++y)
        for (int x = 3; x < 29; ++x)
            ASSERT_EQ(canvas.pixel32(x, y), runAlone(program, image.table(), centreOf(m, x, y)).toWord())
                << x << "," << y;
    // The column just left of the rectangle keeps the background.
    EXPECT_EQ(canvas.pixel32(2, 3), 0xFFFFFFFFu);
    shape.colour.freeData();
}

// The blending fetches of the fills that paint through them: over the run in normal
// mode, through the mode's blend otherwise; the single-pixel fetch reads what the run
// reads.
TEST(ShaderFill, TheBlendingFetchLaysThePixelsOverTheRunOrBlendsThemWithTheMode) {
    InputImage image;
    struct BlendCase {
        uint8_t mode;
        RGBI under;
    };
    const BlendCase cases[] = {{kBlendNormalTransparent, {255, 255, 255, 255}},
                               {kBlendNormalTransparent, {0, 0, 0, 0}},
                               {kBlendMultiply, {255, 255, 255, 255}},
                               {kBlendDifference, {40, 80, 120, 255}},
                               {kBlendErase, {40, 80, 120, 255}}};
    for (const BlendCase& c : cases) {
        // The translation puts the nine centres at x from -1.75 to 6.25 in an image 5 wide, so the
        // run includes repeated edge pixels on both sides as well as interior ones.
        ShaderFrame frame(sampleOfImage(), image.table(), kFillMappings[2]);
        // Fetched while the fill still has the mode that setShader gave it, which yields the
        // shader's own pixels for use as the blend source.
        const std::vector<RGBI> plain = frame.fetch(0, 9, 2);
        frame.colour.blendMode = c.mode;
        const std::vector<RGBI> blended = frame.fetch(0, 9, 2, c.under);
        std::vector<RGBI> want(plain.size(), c.under);
        // Builds the reference by blending the plain pixels in place over a row filled with
        // `under`, using the mode that the fill was given.
        blendRun(plain.data(), want.data(), int(want.size()), c.mode, false, nullptr);
        EXPECT_EQ(blended, want) << int(c.mode);
    }
}

}  // namespace
}  // namespace render::testing
