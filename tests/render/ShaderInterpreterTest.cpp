#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/soft/shader/ShaderInterpreter.h"
#include "tests/render/ShaderProgramBuilder.h"

namespace render::testing {
namespace {

using Lanes = std::array<float, 4>;
using IntLanes = std::array<int32_t, 4>;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265f;

ShaderRecord record(uint8_t opcode, uint32_t r1 = 0, uint32_t r2 = 0, uint32_t r3 = 0, uint32_t r4 = 0) {
    return op(opcode, r1, r2, r3, r4);
}

ShaderRecord withBytes(ShaderRecord result, uint8_t mask, uint8_t input, uint8_t flags = 0) {
    result.mask = mask;
    result.input = input;
    result.flags = flags;
    return result;
}

ShaderRecord interpreterConstant(uint32_t r, float value) {
    return constant(r, value);
}

ShaderRecord coordinateX(uint32_t r, uint8_t input) {
    return withBytes(record(kShaderCoordinateX, r), 0, input);
}

// The header, then the body.
std::vector<ShaderRecord> program(uint32_t registers, std::initializer_list<ShaderRecord> body) {
    std::vector<ShaderRecord> records{record(kShaderHeader, uint32_t(body.size() + 1), 0, registers)};
    records.insert(records.end(), body);
    return records;
}

// A 4x4 output of 8-bit channels and the input table that names it first.
struct ShaderWorld {
    uint8_t output[4 * 4 * 4] = {};
    std::array<ShaderImage, ShaderInterpreter::kMaxInputs> table{};

    ShaderWorld() { table[0] = {4, 4, ShaderImage::formatWord(kShaderChannels8, 4, 16), output}; }
    void setInput(int index, int width, int height, ShaderChannelType type, int channels, uint32_t stride,
                  void* pixels) {
        table[index] = {uint16_t(width), uint16_t(height), ShaderImage::formatWord(type, channels, stride),
                        pixels};
    }
};

// Runs one pass of four lanes where r0 takes the lanes of `a` and r1 those of `b` (as
// the x coordinates of inputs 0 and 1), then `body`.
struct LaneRun {
    ShaderWorld world;
    uint8_t input[4] = {};
    std::unique_ptr<ShaderInterpreter> interpreter;

    LaneRun(const Lanes& a, const Lanes& b, std::initializer_list<ShaderRecord> body) {
        world.setInput(1, 1, 1, kShaderChannels8, 4, 4, input);
        std::vector<ShaderRecord> records = program(8, {coordinateX(0, 0), coordinateX(1, 1)});
        records.insert(records.end(), body);
        records.push_back(record(kShaderEndOfPass));
        records[0].operand[0] = uint32_t(records.size());
        interpreter = std::make_unique<ShaderInterpreter>(records, world.table, 2);
        EXPECT_TRUE(interpreter->hasProgram());
        std::memcpy(interpreter->steppings[0].x, a.data(), sizeof(a));
        std::memcpy(interpreter->steppings[1].x, b.data(), sizeof(b));
        interpreter->run(4, 1, 4);
    }
    Lanes floats(uint32_t r) const {
        Lanes lanes;
        for (int k = 0; k < 4; ++k) lanes[k] = interpreter->floatLane(r, k);
        return lanes;
    }
    IntLanes ints(uint32_t r) const {
        IntLanes lanes;
        for (int k = 0; k < 4; ++k) lanes[k] = interpreter->intLane(r, k);
        return lanes;
    }
};

void expectLanesNear(const Lanes& actual, const Lanes& expected, const char* what) {
    for (int k = 0; k < 4; ++k) {
        if (std::isinf(expected[k]) || expected[k] == 0) {
            EXPECT_EQ(actual[k], expected[k]) << what << " lane " << k;
        } else {
            EXPECT_NEAR(actual[k], expected[k], std::fabs(expected[k]) * 1e-5f) << what << " lane " << k;
        }
    }
}

TEST(ShaderInterpreter, FloatOperationsTakeAFromOperandThreeAndBFromOperandTwo) {
    struct Case {
        const char* name;
        uint8_t opcode;
        Lanes a, b, expected;
    };
    const Case cases[] = {
        {"add", kShaderAdd, {1, 2, -3, 0.5f}, {2, 2, 1, 0.25f}, {3, 4, -2, 0.75f}},
        {"subtract", kShaderSubtract, {1, 2, -3, 0.5f}, {2, 2, 1, 0.25f}, {-1, 0, -4, 0.25f}},
        {"multiply", kShaderMultiply, {1, 2, -3, 0.5f}, {2, 2, 1, 0.25f}, {2, 4, -3, 0.125f}},
        {"divide", kShaderDivide, {1, -1, 0, 6}, {0, 0, 4, 3}, {kInf, -kInf, 0, 2}},
        {"min", kShaderMin, {1, 5, -3, 2}, {2, 4, -4, 2}, {1, 4, -4, 2}},
        {"max", kShaderMax, {1, 5, -3, 2}, {2, 4, -4, 2}, {2, 5, -3, 2}},
        {"mod", kShaderMod, {7, -7, 7.5f, 1}, {3, 3, 2, 1}, {1, 2, 1.5f, 0}},
        {"pow", kShaderPow, {2, 9, 2, 1}, {10, 0.5f, -1, 1e9f}, {1024, 3, 0.5f, 1}},
        {"step", kShaderStep, {1, 2, 3, -1}, {2, 2, 2, -2}, {0, 1, 1, 1}},
        {"atan2", kShaderAtan2, {1, 0, -1, 0}, {0, 1, 0, -1}, {kPi / 2, 0, -kPi / 2, kPi}},
        {"abs", kShaderAbs, {}, {-1.5f, 2, -0.0f, 3}, {1.5f, 2, 0, 3}},
        {"reciprocal", kShaderReciprocal, {}, {2, 4, -0.5f, 0}, {0.5f, 0.25f, -2, kInf}},
        {"sin", kShaderSin, {}, {0, kPi / 2, kPi / 6, -kPi / 2}, {0, 1, 0.5f, -1}},
        {"cos", kShaderCos, {}, {0, kPi, kPi / 3, 2 * kPi}, {1, -1, 0.5f, 1}},
        {"tan", kShaderTan, {}, {0, kPi / 4, -kPi / 4, 1}, {0, 1, -1, 1.5574077f}},
        {"asin", kShaderAsin, {}, {0, 1, 0.5f, -1}, {0, kPi / 2, kPi / 6, -kPi / 2}},
        {"acos", kShaderAcos, {}, {1, 0, -1, 0.5f}, {0, kPi / 2, kPi, kPi / 3}},
        {"atan", kShaderAtan, {}, {0, 1, -1, kInf}, {0, kPi / 4, -kPi / 4, kPi / 2}},
        {"sign", kShaderSign, {}, {-3, 0, 5, -0.0f}, {-1, 0, 1, 0}},
        {"sqrt", kShaderSqrt, {}, {4, 2, 0, 9}, {2, 1.4142135f, 0, 3}},
        {"reciprocal sqrt", kShaderReciprocalSqrt, {}, {4, 16, 1, 0}, {0.5f, 0.25f, 1, kInf}},
        {"exp", kShaderExp, {}, {0, 1, -1, 2}, {1, 2.7182818f, 0.36787944f, 7.3890561f}},
        {"exp2", kShaderExp2, {}, {3, -1, 0, 0.5f}, {8, 0.5f, 1, 1.4142135f}},
        {"log", kShaderLog, {}, {1, 2.7182818f, 0, 10}, {0, 1, -kInf, 2.3025851f}},
        {"log2", kShaderLog2, {}, {8, 1, 0.5f, 1024}, {3, 0, -1, 10}},
        {"floor", kShaderFloor, {}, {1.5f, -1.5f, 2, -0.2f}, {1, -2, 2, -1}},
        {"ceil", kShaderCeil, {}, {1.5f, -1.5f, 2, 0.2f}, {2, -1, 2, 1}},
        {"fract", kShaderFract, {}, {1.25f, -1.25f, 3, 0.5f}, {0.25f, 0.75f, 0, 0.5f}},
        {"copy", kShaderCopy, {}, {1.25f, -1.25f, kInf, 0.5f}, {1.25f, -1.25f, kInf, 0.5f}},
    };
    for (const Case& c : cases) {
        LaneRun run(c.a, c.b, {record(c.opcode, 2, 1, 0)});
        expectLanesNear(run.floats(2), c.expected, c.name);
    }
}

TEST(ShaderInterpreter, FloatComparisonsGiveIntegerOneOrZero) {
    struct Case {
        uint8_t opcode;
        IntLanes expected;
    };
    const Lanes a{1, 2, 3, NAN};
    const Lanes b{2, 2, 2, NAN};
    for (auto [opcode, expected] : {Case{kShaderFloatEqual, {0, 1, 0, 0}},
                                    {kShaderFloatNotEqual, {1, 0, 1, 1}},
                                    {kShaderFloatLess, {1, 0, 0, 0}},
                                    {kShaderFloatLessEqual, {1, 1, 0, 0}}}) {
        LaneRun run(a, b, {record(opcode, 2, 1, 0)});
        EXPECT_EQ(run.ints(2), expected) << int(opcode);
    }
}

// r2 = int(A), r3 = int(B), then the operation into r4.
TEST(ShaderInterpreter, IntegerOperationsWrapTruncateAndDivideByZeroToZero) {
    struct Case {
        const char* name;
        uint8_t opcode;
        Lanes a, b;
        IntLanes expected;
    };
    const float intMin = -2147483648.0f;
    const Case cases[] = {
        {"add", kShaderIntAdd, {5, -3, 0, 7}, {2, 4, -1, -7}, {7, 1, -1, 0}},
        {"subtract", kShaderIntSubtract, {5, -3, 0, 7}, {2, 4, -1, -7}, {3, -7, 1, 14}},
        {"multiply", kShaderIntMultiply, {5, -3, 0, 7}, {2, 4, -1, -7}, {10, -12, 0, -49}},
        {"divide", kShaderIntDivide, {7, -7, 7, 0}, {2, 2, -2, 0}, {3, -3, -3, 0}},
        {"divide by zero", kShaderIntDivide, {7, -7, 0, intMin}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"divide overflowing",
         kShaderIntDivide,
         {intMin, intMin, 1, -1},
         {-1, 1, -1, -1},
         {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(), -1, 1}},
        {"not", kShaderIntNot, {}, {0, -1, 5, -6}, {-1, 0, -6, 5}},
        {"or", kShaderIntOr, {12, 0, -1, 1}, {10, 0, 0, 2}, {14, 0, -1, 3}},
        {"and", kShaderIntAnd, {12, 0, -1, 1}, {10, 0, 6, 2}, {8, 0, 6, 0}},
        {"xor", kShaderIntXor, {12, 0, -1, 1}, {10, 0, 6, 3}, {6, 0, -7, 2}},
        {"equal", kShaderIntEqual, {1, 2, -1, 0}, {2, 2, 1, 0}, {0, 1, 0, 1}},
        {"not equal", kShaderIntNotEqual, {1, 2, -1, 0}, {2, 2, 1, 0}, {1, 0, 1, 0}},
        {"less", kShaderIntLess, {1, 2, -1, 0}, {2, 2, 1, 0}, {1, 0, 1, 0}},
        {"less or equal", kShaderIntLessEqual, {1, 2, -1, 3}, {2, 2, 1, 0}, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        LaneRun run(
            c.a, c.b,
            {record(kShaderFloatToInt, 2, 0), record(kShaderFloatToInt, 3, 1), record(c.opcode, 4, 3, 2)});
        EXPECT_EQ(run.ints(4), c.expected) << c.name;
    }
}

TEST(ShaderInterpreter, ConversionsRoundToNearestEvenAndSaturate) {
    LaneRun toInt({}, {2.5f, 3.5f, -2.5f, 1e10f}, {record(kShaderFloatToInt, 2, 1)});
    EXPECT_EQ(toInt.ints(2), (IntLanes{2, 4, -2, std::numeric_limits<int32_t>::max()}));
    // 2^24 + 1 has no float: it rounds to 2^24.
    LaneRun toFloat({}, {-7, 0, -1e10f, 3},
                    {record(kShaderFloatToInt, 2, 1), record(kShaderIntToFloat, 3, 2),
                     record(kShaderConstant, 4, 0, 0, 16777217), record(kShaderIntToFloat, 5, 4)});
    EXPECT_EQ(toFloat.floats(3), (Lanes{-7, 0, -2147483648.0f, 3}));
    EXPECT_EQ(toFloat.floats(5), (Lanes{16777216, 16777216, 16777216, 16777216}));
}

// Conditions as integers in r2 (from B), choices A in r0 and the interpreterConstant 9 in r5.
TEST(ShaderInterpreter, SelectAndClearIfFalseFollowTheIntegerCondition) {
    struct Case {
        const char* name;
        ShaderRecord operation;
        Lanes expected;
    };
    const Lanes a{1, 2, 3, 4};
    const Lanes conditions{1, 0, 2, -1};
    for (const Case& c : {Case{"select", record(kShaderSelect, 6, 2, 0, 5), {1, 9, 9, 9}},
                          Case{"clear if false", record(kShaderClearIfFalse, 0, 2), {1, 0, 3, 4}}}) {
        LaneRun run(a, conditions, {interpreterConstant(5, 9), record(kShaderFloatToInt, 2, 1), c.operation});
        EXPECT_EQ(run.floats(c.operation.operand[0]), c.expected) << c.name;
    }
}

// Samples of input 1 into r4..r7 (red, green, blue, alpha).
struct SampleCase {
    const char* name;
    ShaderChannelType type;
    int channels;
    bool sequential;
    uint8_t flags;
    uint8_t mask;
    Lanes x, y;
    std::array<Lanes, 4> expected;  // red, green, blue, alpha registers; NAN: kept
};

TEST(ShaderInterpreter, SamplesReadChannelsByTypeCoordinatesAndMask) {
    // A 2x2 image in each type: pixel (column, row) has red 10 + column, green 20 + row,
    // blue 30, alpha 255 (8 and 16 bits: /255).
    uint8_t bytes[2 * 2 * 4];
    uint16_t words[2 * 2 * 4];
    float floats[2 * 2 * 4];
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            const int p = (row * 2 + column) * 4;
            const int red = 10 + column * 100, green = 20 + row * 100;
            bytes[p] = words[p] = 30;
            bytes[p + 1] = words[p + 1] = uint8_t(green);
            bytes[p + 2] = words[p + 2] = uint8_t(red);
            bytes[p + 3] = words[p + 3] = 255;
            floats[p] = float(red);
            floats[p + 1] = float(green);
            floats[p + 2] = 30;
            floats[p + 3] = 255;
        }
    const float k = 1 / 255.0f;
    const Lanes keep{NAN, NAN, NAN, NAN};
    const Lanes opaque{1, 1, 1, 1};
    const Lanes blue{30 * k, 30 * k, 30 * k, 30 * k};
    const SampleCase cases[] = {
        {"nearest 8-bit clamps to the edges",
         kShaderChannels8,
         4,
         false,
         0,
         15,
         {-3.7f, 0.4f, 1.6f, 12},
         {0, 1.5f, -1, 9},
         {Lanes{10 * k, 10 * k, 110 * k, 110 * k}, Lanes{20 * k, 120 * k, 20 * k, 120 * k}, blue, opaque}},
        {"nearest 16-bit with the mask",
         kShaderChannels16,
         4,
         false,
         0,
         9,
         {0, 1, 0, 1},
         {0, 0, 1, 1},
         {Lanes{10 * k, 110 * k, 10 * k, 110 * k}, keep, keep, opaque}},
        {"nearest float maps channels to the selected registers",
         kShaderChannelsFloat,
         4,
         false,
         0,
         5,
         {0, 1, 0, 1},
         {0, 0, 1, 1},
         {keep, Lanes{10, 110, 10, 110}, keep, Lanes{20, 20, 120, 120}}},
        {"bilinear 8-bit halfway",
         kShaderChannels8,
         4,
         false,
         1,
         14,
         {1, 1, 0.5f, 2},
         {0.5f, 1, 1, 1},
         {Lanes{60 * k, 60 * k, 10 * k, 110 * k}, Lanes{20 * k, 70 * k, 70 * k, 70 * k}, blue, keep}},
        {"bilinear float",
         kShaderChannelsFloat,
         4,
         false,
         1,
         12,
         {1, 0.75f, 0, 5},
         {1, 0.5f, 0, 5},
         {Lanes{60, 35, 10, 110}, Lanes{70, 20, 20, 120}, keep, keep}},
        {"bilinear 16-bit keeps the registers",
         kShaderChannels16,
         4,
         false,
         1,
         15,
         {1, 1, 1, 1},
         {1, 1, 1, 1},
         {keep, keep, keep, keep}},
        {"sequential 8-bit reads the pixels in order",
         kShaderChannels8,
         4,
         true,
         0,
         15,
         {},
         {},
         {Lanes{10 * k, 110 * k, 10 * k, 110 * k}, Lanes{20 * k, 20 * k, 120 * k, 120 * k}, blue, opaque}},
        {"sequential float",
         kShaderChannelsFloat,
         4,
         true,
         0,
         8,
         {},
         {},
         {Lanes{10, 110, 10, 110}, keep, keep, keep}},
    };
    for (const SampleCase& c : cases) {
        ShaderWorld world;
        void* pixels = c.type == kShaderChannels8    ? static_cast<void*>(bytes)
                       : c.type == kShaderChannels16 ? static_cast<void*>(words)
                                                     : static_cast<void*>(floats);
        const uint32_t pixelSize = c.type == kShaderChannels8 ? 4 : c.type == kShaderChannels16 ? 8 : 16;
        // Sequentially the four pixels are one row.
        if (c.sequential)
            world.setInput(1, 4, 1, c.type, c.channels, 4 * pixelSize, pixels);
        else
            world.setInput(1, 2, 2, c.type, c.channels, 2 * pixelSize, pixels);
        const auto records = program(
            8,
            {interpreterConstant(4, NAN), interpreterConstant(5, NAN), interpreterConstant(6, NAN),
             interpreterConstant(7, NAN), coordinateX(0, 2), withBytes(record(kShaderCoordinateY, 1), 0, 2),
             withBytes(record(kShaderSample, 4, 0, 1), c.mask, 1, c.flags), record(kShaderEndOfPass)});
        ShaderInterpreter interpreter(records, world.table, 3);
        ASSERT_TRUE(interpreter.hasProgram());
        // Input 2 has no pixels: its coordinates only carry the lanes.
        std::memcpy(interpreter.steppings[2].x, c.x.data(), sizeof(c.x));
        std::memcpy(interpreter.steppings[2].y, c.y.data(), sizeof(c.y));
        if (c.sequential) interpreter.steppings[1].flags = ShaderStepping::kSequential;
        interpreter.run(4, 1, 4);
        for (int channel = 0; channel < 4; ++channel)
            for (int lane = 0; lane < 4; ++lane) {
                const float want = c.expected[channel][lane];
                const float got = interpreter.floatLane(4 + channel, lane);
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(got)) << c.name << " channel " << channel << " lane " << lane;
                } else {
                    EXPECT_NEAR(got, want, 1e-6f) << c.name << " channel " << channel << " lane " << lane;
                }
            }
    }
}

TEST(ShaderInterpreter, ACopyProgramLeavesAnImageAsItIs) {
    ShaderWorld world;
    uint8_t source[4 * 4 * 4];
    for (int i = 0; i < int(sizeof(source)); ++i) source[i] = uint8_t(i * 37 % 256);
    for (int p = 0; p < 16; ++p) source[p * 4 + 3] = 255;
    world.setInput(1, 4, 4, kShaderChannels8, 4, 16, source);
    const auto records =
        program(4, {withBytes(record(kShaderSample, 0), 15, 1),
                    withBytes(record(kShaderWriteOutput, 0), 15, 0), record(kShaderEndOfPass)});
    ShaderInterpreter interpreter(records, world.table, 2);
    interpreter.steppings[1].flags = ShaderStepping::kSequential;
    interpreter.run(4, 4, 4);
    EXPECT_EQ(std::memcmp(world.output, source, sizeof(source)), 0);
}

TEST(ShaderInterpreter, OutputsClampColourToAlphaAndWriteOpaqueWithoutAlpha) {
    struct Case {
        const char* name;
        ShaderChannelType type;
        uint8_t mask;
        Lanes rgba;
        std::array<float, 4> stored;  // in memory order: blue, green, red, alpha; floats red first
        float alphaRegister;
    };
    const Case cases[] = {
        {"8-bit red over alpha", kShaderChannels8, 15, {2.0f, 0.25f, -1, 0.5f}, {0, 64, 128, 128}, 0.5f},
        {"8-bit without alpha", kShaderChannels8, 14, {2.0f, 0.5f, 0.1f, 0.25f}, {26, 128, 255, 255}, 1.0f},
        {"8-bit without green", kShaderChannels8, 11, {1, 1, 1, 1}, {255, 0, 255, 255}, 1.0f},
        {"16-bit red over alpha", kShaderChannels16, 15, {2.0f, 0.25f, -1, 0.5f}, {0, 64, 128, 128}, 0.5f},
        {"float copies unclamped",
         kShaderChannelsFloat,
         13,
         {2.0f, 0.25f, -1, 0.5f},
         {2.0f, 0.25f, 0, 0.5f},
         0.5f},
        {"float with no mask is zero", kShaderChannelsFloat, 0, {2.0f, 0.25f, -1, 0.5f}, {0, 0, 0, 0}, 0.5f},
    };
    for (const Case& c : cases) {
        ShaderWorld world;
        alignas(16) uint8_t pixel[16];
        std::memset(pixel, 0xAB, sizeof(pixel));
        const uint32_t pixelSize = c.type == kShaderChannels8 ? 4 : c.type == kShaderChannels16 ? 8 : 16;
        world.setInput(0, 1, 1, c.type, 4, pixelSize, pixel);
        const auto records =
            program(4, {interpreterConstant(0, c.rgba[0]), interpreterConstant(1, c.rgba[1]),
                        interpreterConstant(2, c.rgba[2]), interpreterConstant(3, c.rgba[3]),
                        withBytes(record(kShaderWriteOutput, 0), c.mask, 0), record(kShaderEndOfPass)});
        ShaderInterpreter interpreter(records, world.table, 1);
        interpreter.run(1, 1, 1);
        std::array<float, 4> written;
        for (int i = 0; i < 4; ++i) {
            if (c.type == kShaderChannels8) {
                written[i] = pixel[i];
            } else if (c.type == kShaderChannels16) {
                uint16_t lane;
                std::memcpy(&lane, pixel + 2 * i, 2);
                written[i] = lane;
            } else {
                std::memcpy(&written[i], pixel + 4 * i, 4);
            }
        }
        EXPECT_EQ(written, c.stored) << c.name;
        EXPECT_EQ(interpreter.floatLane(3, 0), c.alphaRegister) << c.name;
    }
}

// Red is written as the output's x coordinate, which steps 1/255 per pixel and 10/255
// per row, so every pixel shows which column and row wrote it.
TEST(ShaderInterpreter, RunsWalkRowsAndPassesOfTheGivenWidth) {
    ShaderWorld world;
    uint8_t output[6 * 2 * 4] = {};
    world.setInput(0, 6, 2, kShaderChannels8, 4, 24, output);
    const auto records = program(
        4, {coordinateX(0, 0), withBytes(record(kShaderWriteOutput, 0), 8, 0), record(kShaderEndOfPass)});
    ShaderInterpreter interpreter(records, world.table, 1);
    ASSERT_TRUE(interpreter.hasProgram());
    auto startAt = [&](int column) {
        ShaderStepping& s = interpreter.steppings[0];
        s.stepXa = 1 / 255.0f;
        s.stepYa = 10 / 255.0f;
        for (int k = 0; k < 4; ++k) s.x[k] = s.rowX[k] = float(column + k) / 255.0f;
    };
    // Width 6: the bulk of width 4 in passes of 4, then the remaining 2 in one pass of 2.
    startAt(0);
    interpreter.run(4, 2, 4);
    interpreter.inputs[0].pixels = output + 16;
    startAt(4);
    interpreter.run(2, 2, 2);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 6; ++column) {
            const uint8_t* p = output + row * 24 + column * 4;
            EXPECT_EQ(p[2], column + 10 * row) << column << "," << row;
            EXPECT_EQ(p[0] + p[1], 0) << column << "," << row;
            EXPECT_EQ(p[3], 255) << column << "," << row;
        }
}

// Input 1 is sampled only from row 1 on (where the y coordinate of input 2 is above 0.5),
// and still that row's pixels are read.
TEST(ShaderInterpreter, ASequentialInputKeepsItsRowWhenARowDoesNotSampleIt) {
    ShaderWorld world;
    uint8_t source[4 * 2 * 4];
    for (int i = 0; i < int(sizeof(source)); ++i) source[i] = i % 4 == 3 ? 255 : uint8_t(i * 5);
    world.setInput(1, 4, 2, kShaderChannels8, 4, 16, source);
    const auto records = program(
        8, {withBytes(record(kShaderCoordinateY, 0), 0, 2), interpreterConstant(1, 0.5f),
            record(kShaderFloatLess, 2, 0, 1), record(kShaderIf, 2, 1),
            withBytes(record(kShaderSample, 4), 15, 1), withBytes(record(kShaderWriteOutput, 4), 15, 0),
            record(kShaderEndIf), record(kShaderEndOfPass)});
    ShaderInterpreter interpreter(records, world.table, 3);
    ASSERT_TRUE(interpreter.hasProgram());
    interpreter.steppings[1].flags = ShaderStepping::kSequential;
    interpreter.run(4, 2, 4);
    EXPECT_EQ(std::memcmp(world.output + 16, source + 16, 16), 0);
    EXPECT_EQ(world.output[3], 0);
}

// Two writes in one pass land on the same pixels; the row below stays untouched.
TEST(ShaderInterpreter, AProgramWritingTwiceInAPassRewritesItsPixels) {
    ShaderWorld world;
    const auto records =
        program(8, {interpreterConstant(0, 1), interpreterConstant(3, 1), interpreterConstant(5, 1),
                    interpreterConstant(7, 1), withBytes(record(kShaderWriteOutput, 0), 9, 0),
                    withBytes(record(kShaderWriteOutput, 4), 5, 0), record(kShaderEndOfPass)});
    ShaderInterpreter interpreter(records, world.table, 1);
    interpreter.run(4, 1, 4);
    for (int p = 0; p < 8; ++p) {
        const uint8_t want[4] = {0, uint8_t(p < 4 ? 255 : 0), 0, uint8_t(p < 4 ? 255 : 0)};
        EXPECT_EQ(std::memcmp(world.output + p * 4, want, 4), 0) << p;
    }
}

// The first end of pass ends the pass: the red write after it never runs, so the row is
// white and x and the output move once per pass.
TEST(ShaderInterpreter, TheEndOfPassEndsThePass) {
    ShaderWorld world;
    const auto records =
        program(8, {interpreterConstant(0, 1), interpreterConstant(1, 1), interpreterConstant(2, 1),
                    interpreterConstant(3, 1), interpreterConstant(4, 0.5f), interpreterConstant(7, 1),
                    withBytes(record(kShaderWriteOutput, 0), 15, 0), record(kShaderEndOfPass),
                    withBytes(record(kShaderWriteOutput, 4), 9, 0), record(kShaderEndOfPass)});
    ShaderInterpreter interpreter(records, world.table, 1);
    interpreter.run(4, 1, 1);
    for (int p = 0; p < 8; ++p) EXPECT_EQ(world.output[p * 4], p < 4 ? 255 : 0) << p;
}

// r6 = A where the condition is not 0, else -1; inside, r7 = A where also A < 2.5.
TEST(ShaderInterpreter, ConditionsRunTheirBlockPerLane) {
    LaneRun run({1, 2, 3, 4}, {1, 0, 1, 1},
                {interpreterConstant(4, 2.5f), interpreterConstant(5, -1), interpreterConstant(6, 7),
                 interpreterConstant(7, 7), record(kShaderFloatToInt, 2, 1),
                 record(kShaderFloatLess, 3, 4, 0), record(kShaderIf, 2, 4), record(kShaderCopy, 6, 0),
                 record(kShaderIf, 3), record(kShaderCopy, 7, 0), record(kShaderEndIf), record(kShaderElse),
                 record(kShaderCopy, 6, 5), record(kShaderEndIf), record(kShaderAdd, 5, 0, 0)});
    EXPECT_EQ(run.floats(6), (Lanes{1, -1, 3, 4}));
    EXPECT_EQ(run.floats(7), (Lanes{1, 7, 7, 7}));
    // After the outermost endif every lane runs again.
    EXPECT_EQ(run.floats(5), (Lanes{2, 4, 6, 8}));
}

// Each pass writes a pixel and then opens two nested conditions. A row ended early leaves
// the rest of its pixels, and the next row starts at its own first pixel.
TEST(ShaderInterpreter, AConditionDeeperThanItsCapacityEndsTheRow) {
    struct Case {
        uint32_t capacity;
        const char* written;  // per pixel of the first two rows
    };
    for (auto [capacity, written] : {Case{1, "10001000"}, {2, "11111111"}}) {
        ShaderWorld world;
        const auto records = program(
            5, {interpreterConstant(0, 1), interpreterConstant(3, 1), record(kShaderConstant, 4, 0, 0, 1),
                withBytes(record(kShaderWriteOutput, 0), 9, 0), record(kShaderIf, 4, capacity),
                record(kShaderIf, 4), record(kShaderEndIf), record(kShaderEndIf), record(kShaderEndOfPass)});
        ShaderInterpreter interpreter(records, world.table, 1);
        interpreter.run(4, 2, 1);
        std::string pixels;
        for (int p = 0; p < 8; ++p) pixels += world.output[p * 4 + 2] == 255 ? '1' : '0';
        EXPECT_EQ(pixels, written) << capacity;
    }
}

// The base program fills the output with white from input 1; each case changes one record.
TEST(ShaderInterpreter, ProgramsNamingRegistersOrInputsTheyDoNotHaveAreRefused) {
    struct Case {
        const char* name;
        size_t index;
        ShaderRecord replacement;
        int inputCount;
        bool taken;
    };
    const ShaderRecord sample = withBytes(record(kShaderSample, 0, 1, 2), 15, 1);
    const ShaderRecord end = record(kShaderEndOfPass);
    const Case cases[] = {
        {"the base program", 1, interpreterConstant(0, 1), 2, true},
        {"a copy's unused operand", 1, record(kShaderCopy, 0, 1, 99), 2, true},
        {"a sample of red into the last register", 2, withBytes(record(kShaderSample, 3, 1, 2), 8, 1), 2,
         true},
        {"a record count of 0", 0, record(kShaderHeader, 0, 0, 4), 2, false},
        {"a first record that is no header", 0, record(kShaderCopy, 5, 0, 4), 2, false},
        {"more records than given", 0, record(kShaderHeader, 6, 0, 4), 2, false},
        {"more registers than the limit", 0,
         record(kShaderHeader, 5, 0, ShaderInterpreter::kMaxRegisters + 1), 2, false},
        {"no end of pass", 4, record(kShaderCopy, 0, 0), 2, false},
        {"a constant into register N", 1, interpreterConstant(4, 1), 2, false},
        {"an add reading register N", 1, record(kShaderAdd, 0, 1, 4), 2, false},
        {"a select choosing register N", 1, record(kShaderSelect, 0, 1, 2, 4), 2, false},
        {"an if on register N", 1, record(kShaderIf, 4, 1), 2, false},
        {"sample coordinates from register N", 2, withBytes(record(kShaderSample, 0, 4, 2), 15, 1), 2, false},
        {"a sample of alpha past the last register", 2, withBytes(record(kShaderSample, 1, 1, 2), 1, 1), 2,
         false},
        {"an output block past the last register", 3, withBytes(record(kShaderWriteOutput, 1), 8, 0), 2,
         false},
        {"a sample of input 2 of 2", 2, withBytes(record(kShaderSample, 0, 1, 2), 15, 2), 2, false},
        {"a sample of input 16", 2, withBytes(record(kShaderSample, 0, 1, 2), 15, 16), 16, false},
        {"a coordinate of input 16", 1, coordinateX(0, 16), 16, false},
        {"an input count above 16", 1, interpreterConstant(0, 1), 17, false},
    };
    uint8_t white[4] = {255, 255, 255, 255};
    for (const Case& c : cases) {
        ShaderWorld world;
        world.setInput(1, 1, 1, kShaderChannels8, 4, 4, white);
        auto records = program(
            4, {interpreterConstant(0, 1), sample, withBytes(record(kShaderWriteOutput, 0), 15, 0), end});
        records[c.index] = c.replacement;
        ShaderInterpreter interpreter(records, world.table, c.inputCount);
        EXPECT_EQ(interpreter.hasProgram(), c.taken) << c.name;
        interpreter.run(4, 4, 4);
        EXPECT_EQ(world.output[2], c.taken ? 255 : 0) << c.name;
    }
}

// A program that writes opaque red to the output after `work` rounds of sines, so that
// a row takes a while.
std::vector<ShaderRecord> slowRedProgram(int work) {
    std::vector<ShaderRecord> body{constant(0, 1.0f), constant(1, 0.0f), constant(2, 0.0f), constant(3, 1.0f),
                                   constant(4, 0.5f)};
    for (int i = 0; i < work; ++i) body.push_back(op(kShaderSin, 4, 4));
    body.insert(body.end(), {op(kShaderWriteOutput, 0, 0, 0, 0, 15), op(kShaderEndOfPass)});
    return withHeader(std::move(body), 5);
}

// The rows of a 4-pixel-wide 8-bit output that hold the program's opaque red, counted
// from the top while they do; `rest` tells whether every row below is untouched.
int32_t redRowsFromTheTop(const std::vector<uint8_t>& output, int32_t height, bool& restUntouched) {
    const uint8_t red[4] = {0, 0, 255, 255};
    int32_t rows = 0;
    while (rows < height && std::memcmp(output.data() + size_t(rows) * 16 + 12, red, 4) == 0 &&
           std::memcmp(output.data() + size_t(rows) * 16, red, 4) == 0)
        ++rows;
    restUntouched =
        std::all_of(output.begin() + ptrdiff_t(rows) * 16, output.end(), [](uint8_t b) { return b == 0; });
    return rows;
}

// The progress counter goes up once per row of every run; a cancel flag set before a run
// stops it before its first row, and one set from another thread while a long run goes
// stops it before its next row, the rows it did not reach left as they were.
TEST(ShaderInterpreter, TheProgressCounterCountsRowsAndTheCancelFlagStopsTheRun) {
    std::array<ShaderImage, ShaderInterpreter::kMaxInputs> table{};
    constexpr int32_t kRows = 6;
    std::vector<uint8_t> small(size_t(6) * 4 * kRows, 0);
    table[0] = {6, uint16_t(kRows), ShaderImage::formatWord(kShaderChannels8, 4, 24), small.data()};
    ShaderInterpreter interpreter(slowRedProgram(1), table, 1);
    ASSERT_TRUE(interpreter.hasProgram());
    std::atomic<uint32_t> progress{0};
    std::atomic<bool> cancel{false};
    interpreter.progress = &progress;
    interpreter.cancel = &cancel;
    interpreter.run(4, kRows, 4);
    interpreter.inputs[0].pixels = small.data() + 16;
    interpreter.run(2, kRows, 2);
    EXPECT_EQ(progress.load(), uint32_t(2 * kRows));
    EXPECT_EQ(std::count(small.begin(), small.end(), 255), 2 * 6 * kRows);

    std::fill(small.begin(), small.end(), 0);
    progress = 0;
    cancel = true;
    interpreter.inputs[0].pixels = small.data();
    interpreter.run(4, kRows, 4);
    EXPECT_EQ(progress.load(), 0u);
    EXPECT_EQ(std::count(small.begin(), small.end(), 0), ptrdiff_t(small.size()));

    // A long run, cancelled by a watcher once it has seen some rows done.
    constexpr int32_t kLongRows = 60000;
    std::vector<uint8_t> tall(size_t(16) * kLongRows, 0);
    table[0] = {4, uint16_t(kLongRows), ShaderImage::formatWord(kShaderChannels8, 4, 16), tall.data()};
    ShaderInterpreter longJob(slowRedProgram(400), table, 1);
    ASSERT_TRUE(longJob.hasProgram());
    progress = 0;
    cancel = false;
    longJob.progress = &progress;
    longJob.cancel = &cancel;
    std::thread runner([&] { longJob.run(4, kLongRows, 4); });
    while (progress.load() < 20) std::this_thread::yield();
    cancel = true;
    runner.join();
    const uint32_t started = progress.load();
    EXPECT_GE(started, 20u);
    EXPECT_LT(started, uint32_t(kLongRows)) << "the run stopped before its end";
    bool restUntouched = false;
    EXPECT_EQ(redRowsFromTheTop(tall, kLongRows, restUntouched), int32_t(started));
    EXPECT_TRUE(restUntouched);
}

}  // namespace
}  // namespace render::testing
