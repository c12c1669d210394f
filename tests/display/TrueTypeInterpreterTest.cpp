// The TrueType bytecode interpreter on small hand-assembled programs: arithmetic and
// rounding, the stack, point moves and interpolation, deltas, the anti-aliased grid,
// and hostile programs that must end with their error code instead of hanging.

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "text/layout/fonts/TrueTypeInterpreter.h"

namespace coreplayer {
namespace {

// Opcodes used below.
enum : uint8_t {
    SVTCA_Y = 0x00,
    SVTCA_X = 0x01,
    SPVTL = 0x06,
    SPVTL_PERP = 0x07,
    GPV = 0x0C,
    SRP0 = 0x10,
    SRP1 = 0x11,
    SRP2 = 0x12,
    SZP0 = 0x13,
    SZP2 = 0x15,
    SLOOP = 0x17,
    RTG = 0x18,
    RTHG = 0x19,
    SMD = 0x1A,
    ELSE = 0x1B,
    JMPR = 0x1C,
    DUP = 0x20,
    POP = 0x21,
    SWAP = 0x23,
    DEPTH = 0x24,
    CINDEX = 0x25,
    MINDEX = 0x26,
    LOOPCALL = 0x2A,
    CALL = 0x2B,
    FDEF = 0x2C,
    ENDF = 0x2D,
    MDAP_R = 0x2F,
    IUP_Y = 0x30,
    IUP_X = 0x31,
    SHPIX = 0x38,
    IP = 0x39,
    ALIGNRP = 0x3C,
    RTDG = 0x3D,
    MIAP_R = 0x3F,
    NPUSHB = 0x40,
    NPUSHW = 0x41,
    WS = 0x42,
    RS = 0x43,
    RCVT = 0x45,
    GC_CUR = 0x46,
    MD_CUR = 0x49,
    MPPEM = 0x4B,
    DEBUG = 0x4F,
    EQ = 0x54,
    IF = 0x58,
    EIF = 0x59,
    DELTAP1 = 0x5D,
    ADD = 0x60,
    SUB = 0x61,
    DIV = 0x62,
    MUL = 0x63,
    ABS = 0x64,
    NEG = 0x65,
    FLOOR = 0x66,
    CEILING = 0x67,
    ROUND_GRAY = 0x68,
    NROUND = 0x6C,
    SROUND = 0x76,
    S45ROUND = 0x77,
    ROFF = 0x7A,
    RUTG = 0x7C,
    RDTG = 0x7D,
    SANGW = 0x7E,
    AA = 0x7F,
    FLIPRGOFF = 0x82,
    GETINFO = 0x88,
    IDEF = 0x89,
    ROLL = 0x8A,
    MAX = 0x8B,
    MIN = 0x8C,
    PUSHB_1 = 0xB0,
    MDRP_ROUND = 0xC4,
    MIRP_ROUND_MIN = 0xEC,
};

// Bytes of a program; a type of its own, so joining two with + names no other test's
// operator on byte vectors.
struct Code : std::vector<uint8_t> {
    using std::vector<uint8_t>::vector;
    Code(std::vector<uint8_t> bytes) : std::vector<uint8_t>(std::move(bytes)) {}
};

Code operator+(Code a, const Code& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// NPUSHW of the values, in order (the last ends on top).
Code push(std::initializer_list<int32_t> values) {
    Code code{NPUSHW, static_cast<uint8_t>(values.size())};
    for (int32_t v : values) {
        code.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        code.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return code;
}

// A global state with small tables, a glyph zone and a twilight zone of four points.
struct InterpreterRig {
    std::vector<int32_t> stack = std::vector<int32_t>(64), storage = std::vector<int32_t>(32),
                         cvt = {0, 64, 100, 150, 200, 20, 30, 40};
    std::vector<TtFunctionDef> functions = std::vector<TtFunctionDef>(8);
    std::vector<TtInstructionDef> instructions = std::vector<TtInstructionDef>(4);
    std::vector<FontPoint> current, unhinted, units;
    std::vector<uint8_t> onCurve, touch;
    std::vector<uint16_t> ends;
    std::vector<FontPoint> twilightPoints = std::vector<FontPoint>(4);
    std::vector<FontPoint> twilightUnhinted = std::vector<FontPoint>(4),
                           twilightUnits = std::vector<FontPoint>(4);
    std::vector<uint8_t> twilightOn = std::vector<uint8_t>(4), twilightTouch = std::vector<uint8_t>(4);
    uint16_t twilightEnd = 3;
    Code fpgm, prep;
    TtGlobalState global;
    TtInstanceRecord instance;

    // Points in 26.6 (font units equal to them), contours given by their ends.
    explicit InterpreterRig(std::vector<FontPoint> points = {{0, 0}, {100, 0}, {200, 50}, {300, 100}},
                            std::vector<uint16_t> contourEnds = {3}) {
        current = unhinted = units = points;
        onCurve.assign(points.size(), 1);
        touch.assign(points.size(), 0);
        ends = contourEnds;
        global.stack = stack.data();
        global.stackSize = uint32_t(stack.size());
        global.storage = storage.data();
        global.storageCount = uint32_t(storage.size());
        global.cvt = cvt.data();
        global.cvtCount = uint32_t(cvt.size());
        global.functions = functions.data();
        global.functionCount = uint32_t(functions.size());
        global.instructions = instructions.data();
        global.instructionCapacity = uint32_t(instructions.size());
        global.pixelsPerEm = 12;
        global.pointSize = 72;
        // 64 font units to the pixel: font-unit distances equal 26.6 ones.
        global.scaleX = global.scaleY = global.scaleLarger = {64 << 16, 4096};
    }

    TtZone glyphZone() {
        TtZone z;
        z.current = current.data();
        z.unhinted = unhinted.data();
        z.fontUnits = units.data();
        z.contourEnds = ends.data();
        z.onCurve = onCurve.data();
        z.touch = touch.data();
        z.contourCount = int32_t(ends.size());
        z.pointCount = uint32_t(current.size());
        return z;
    }
    TtZone twilightZone() {
        TtZone z;
        z.current = twilightPoints.data();
        z.unhinted = twilightUnhinted.data();
        z.fontUnits = twilightUnits.data();
        z.contourEnds = &twilightEnd;
        z.onCurve = twilightOn.data();
        z.touch = twilightTouch.data();
        z.contourCount = 1;
        z.pointCount = 4;
        return z;
    }

    int32_t runAs(uint8_t program, const Code& code) {
        global.program = program;
        global.setUpProgramRunning = program != kTtGlyphProgram;
        if (program == kTtFpgm) {
            fpgm = code;
            global.fpgm = fpgm.data();
            global.fpgmLength = uint32_t(fpgm.size());
        } else if (program == kTtPrep) {
            prep = code;
            global.prep = prep.data();
            global.prepLength = uint32_t(prep.size());
        }
        const Code& bytes = program == kTtFpgm ? fpgm : program == kTtPrep ? prep : code;
        return ttRunProgram(twilightZone(), glyphZone(), bytes.data(), 0, uint32_t(bytes.size()), global,
                            instance);
    }
    int32_t run(const Code& code) { return runAs(kTtGlyphProgram, code); }
    // Runs `code` and stores the value it leaves on top into storage[0].
    int32_t evaluate(const Code& code) {
        storage[0] = 0x5A5A5A5A;
        EXPECT_EQ(run(code + Code{PUSHB_1, 0, SWAP, WS}), 0);
        return storage[0];
    }
};

TEST(TrueTypeInterpreter, ArithmeticWrapsSaturatesAndRoundsAsTheInstructionSetSays) {
    struct Case {
        Code code;
        int32_t expected;
    };
    const Case cases[] = {
        {push({5, 7}) + Code{ADD}, 12},
        {push({5, 7}) + Code{SUB}, -2},
        {push({96, 128}) + Code{MUL}, 192},  // 1.5 × 2.0
        {push({-96, 128}) + Code{MUL}, -192},
        {push({1, 32}) + Code{MUL}, 1},    // (32 + 32) >> 6
        {push({-1, 32}) + Code{MUL}, -1},  // the sign applies to the rounded magnitude
        {push({64, 128}) + Code{DIV}, 32},
        {push({-64, 3}) + Code{DIV}, -1365},  // truncated toward zero
        {push({0x7FFF, 0x7FFF}) + Code{MUL, PUSHB_1, 1, DIV, PUSHB_1, 1, DIV}, 0x7FFFFFFF},  // saturates
        {push({-100}) + Code{ABS}, 100},
        {push({100}) + Code{NEG}, -100},
        {push({-65}) + Code{FLOOR}, -128},
        {push({65}) + Code{CEILING}, 128},
        {push({-7, 3}) + Code{MAX}, 3},
        {push({-7, 3}) + Code{MIN}, -7},
        {push({3, 3}) + Code{EQ}, 1},
        {push({96}) + Code{0x56}, 0},  // ODD: 96 rounds to 128
        {push({96}) + Code{0x57}, 1},  // EVEN
        {push({1}) + Code{GETINFO}, 37},
    };
    for (const Case& c : cases) {
        InterpreterRig rig;
        EXPECT_EQ(rig.evaluate(c.code), c.expected) << testing::PrintToString(c.code);
    }
}

TEST(TrueTypeInterpreter, RoundingModesKeepTheSignAndUseTheirGrid) {
    struct Case {
        Code state;
        int32_t value, expected;
    };
    const Case cases[] = {
        {{RTG}, 95, 64},
        {{RTG}, 96, 128},
        {{RTG}, -96, -128},
        {{RTG}, 20, 0},
        {{RTHG}, 10, 32},
        {{RTHG}, 100, 96},
        {{RTHG}, -10, -32},
        {{RTDG}, 40, 32},
        {{RTDG}, 50, 64},
        {{RDTG}, 127, 64},
        {{RDTG}, -127, -64},
        {{RUTG}, 65, 128},
        {{RUTG}, -1, -64},
        {{ROFF}, 77, 77},
        // SROUND 0x48: period 64, phase 0, threshold (64 × 4 + 4) >> 3 = 32: round to grid.
        {{PUSHB_1, 0x48, SROUND}, 95, 64},
        // Period bits 3: period 999, threshold 998: (5 + 998) AND −999.
        {{PUSHB_1, 0xC0, SROUND}, 5, 1003 & -999},
        // SROUND 0x5F: period 64, phase 16, threshold 88: from 16 up in steps of 64.
        {{PUSHB_1, 0x5F, SROUND}, 1, 80},
        // S45ROUND with period bits 3: period 4 (2.14 period 999), threshold 2:
        // (12 × 16384 / 999) with the low 6 bits cleared is 192; 192 × 999 in 2.14 is 12.
        {{PUSHB_1, 0xC8, S45ROUND}, 10, 12},
    };
    for (const Case& c : cases) {
        InterpreterRig rig;
        int32_t result = rig.evaluate(c.state + push({c.value}) + Code{ROUND_GRAY});
        EXPECT_EQ(result, c.expected) << testing::PrintToString(c.state) << " " << c.value;
    }
}

TEST(TrueTypeInterpreter, StackInstructionsAddressFromTheTop) {
    struct Case {
        Code code;
        int32_t expected;
    };
    const Case cases[] = {
        {push({1, 2}) + Code{SWAP, POP}, 2},
        {push({1, 2, 3}) + Code{DEPTH}, 3},
        {push({1, 2, 3}) + Code{ROLL}, 1},
        {push({10, 20, 30, 3}) + Code{CINDEX}, 10},
        {push({10, 20, 30, 3}) + Code{MINDEX, SUB, ADD}, 40},  // 20 30 10: 20 + (30 − 10)
        {push({4}) + Code{DUP, ADD}, 8},
    };
    for (const Case& c : cases) {
        InterpreterRig rig;
        EXPECT_EQ(rig.evaluate(c.code), c.expected) << testing::PrintToString(c.code);
    }
}

TEST(TrueTypeInterpreter, HostileProgramsEndWithTheirErrorCode) {
    Code pushTooMany = Code{NPUSHB, 65};
    pushTooMany.resize(pushTooMany.size() + 65, 1);
    struct Case {
        const char* name;
        Code code;
        int32_t error;
    };
    const Case cases[] = {
        {"pop from an empty stack", {POP}, kTtStackUnderflow},
        {"push past the stack", pushTooMany, kTtStackOverflow},
        {"push data past the end", {0xB2, 1, 2}, kTtPushPastEnd},
        {"NPUSHB without count", {NPUSHB}, kTtPushPastEnd},
        {"CINDEX 0", push({1, 0}) + Code{CINDEX}, kTtBadStackIndex},
        {"CINDEX beyond the depth", push({1, 5}) + Code{CINDEX}, kTtStackUnderflow},
        {"divide by zero", push({1, 0}) + Code{DIV}, kTtDivideByZero},
        {"endless jump", Code{0xB8, 0xFF, 0xFD, JMPR}, kTtTooManyJumps},
        {"jump before the start", push({-10}) + Code{JMPR}, kTtJumpBeforeStart},
        {"IF without EIF", push({0}) + Code{IF, POP}, kTtMissingEif},
        {"ELSE without EIF", Code{ELSE, POP}, kTtMissingEif},
        {"point outside the zone", push({4}) + Code{MDAP_R}, kTtBadPoint},
        {"twilight point outside", push({9, 0}) + Code{SZP0, MDAP_R}, kTtBadPoint},
        {"zone 2", push({2}) + Code{SZP0}, kTtBadZone},
        {"storage outside", push({32, 1}) + Code{WS}, kTtBadStorage},
        {"negative storage", push({-1}) + Code{RS}, kTtBadStorage},
        {"cvt write outside", push({8, 1}) + Code{0x44}, kTtBadCvt},
        {"MIAP cvt outside", push({0, 8}) + Code{MIAP_R}, kTtBadCvt},
        {"RCVT at 256", push({256}) + Code{RCVT}, kTtBadCvt},
        {"call outside the table", push({8}) + Code{CALL}, kTtBadFunction},
        {"call of an undefined function", push({2}) + Code{CALL}, kTtUndefinedCall},
        {"FDEF in a glyph program", push({0}) + Code{FDEF, ENDF}, kTtFdefInGlyph},
        {"IDEF in a glyph program", push({0x83}) + Code{IDEF, ENDF}, kTtIdefInGlyph},
        {"undefined opcode", {0x83}, kTtUndefinedInstruction},
        {"ENDF outside a definition", {ENDF}, kTtUndefinedInstruction},
        {"contour outside", push({1}) + Code{0x34}, kTtBadContour},
        {"DELTAP with too few pairs", push({1, 2}) + Code{DELTAP1}, kTtStackUnderflow},
    };
    for (const Case& c : cases) {
        InterpreterRig rig;
        EXPECT_EQ(rig.run(c.code), c.error) << c.name;
        EXPECT_TRUE(rig.instance.resultFlags & kTtGlyphProgramFailed) << c.name;
    }
}

TEST(TrueTypeInterpreter, BudgetsBoundJumpsInstructionsAndCallDepth) {
    {
        // 9,999 taken jumps pass, the 10,000th fails.
        InterpreterRig rig;
        rig.global.jumpBudget = 10000;
        // storage[1] counts down; JROT jumps back while it is non-zero.
        Code body = push({1, 1}) + Code{RS, PUSHB_1, 1, SUB, WS} + push({-18, 1}) + Code{RS, 0x78};
        ASSERT_EQ(body.size(), 19u);
        EXPECT_EQ(rig.run(push({1, 10000}) + Code{WS} + body), 0);
        InterpreterRig again;
        EXPECT_EQ(again.run(push({1, 10001}) + Code{WS} + body), kTtTooManyJumps);
    }
    {
        // The budget counts instructions: the Nth one fails.
        InterpreterRig rig;
        rig.global.instructionBudget = 4;
        EXPECT_EQ(rig.run({PUSHB_1, 1, POP, PUSHB_1, 1, POP}), kTtInstructionBudget);
        InterpreterRig enough;
        enough.global.instructionBudget = 5;
        EXPECT_EQ(enough.run({PUSHB_1, 1, POP, PUSHB_1, 1, POP}), 0);
    }
    {
        // An endless LOOPCALL ends at the default budget of 10,000,000 instructions.
        InterpreterRig rig;
        ASSERT_EQ(rig.runAs(kTtFpgm, push({0}) + Code{FDEF, PUSHB_1, 0, POP, ENDF}), 0);
        EXPECT_EQ(rig.run(push({0x7FFF, 0x7FFF}) + Code{MUL} + push({0}) + Code{LOOPCALL}),
                  kTtInstructionBudget);
    }
    // Recursion: function 0 decrements storage[0] and calls itself while it is non-zero.
    Code recursive = push({0}) + Code{FDEF} + push({0, 0}) + Code{RS, PUSHB_1, 1, SUB, WS} + push({0}) +
                     Code{RS, IF} + push({0}) + Code{CALL, EIF, ENDF};
    for (int32_t depth : {99, 100}) {
        InterpreterRig rig;
        ASSERT_EQ(rig.runAs(kTtFpgm, recursive), 0);
        EXPECT_EQ(rig.run(push({0, depth}) + Code{WS} + push({0}) + Code{CALL}),
                  depth == 99 ? 0 : kTtCallsTooDeep)
            << depth;
    }
    {
        // Direct self-recursion without a base case.
        InterpreterRig rig;
        ASSERT_EQ(rig.runAs(kTtFpgm, push({1}) + Code{FDEF} + push({1}) + Code{CALL, ENDF}), 0);
        EXPECT_EQ(rig.run(push({1}) + Code{CALL}), kTtCallsTooDeep);
    }
    {
        // Repetitions of an empty function and skipped code cost budget too: a LOOPCALL
        // of an empty body, or of one that skips a long false branch, ends with 4381.
        InterpreterRig empty;
        ASSERT_EQ(empty.runAs(kTtFpgm, push({0}) + Code{FDEF, ENDF}), 0);
        EXPECT_EQ(empty.run(push({0x7FFF, 0x7FFF}) + Code{MUL} + push({0}) + Code{LOOPCALL}),
                  kTtInstructionBudget);
        Code skipping = push({0}) + Code{FDEF, PUSHB_1, 0, IF};
        skipping.resize(skipping.size() + 20000, DUP);
        skipping = skipping + Code{EIF, ENDF};
        InterpreterRig skipper;
        ASSERT_EQ(skipper.runAs(kTtFpgm, skipping), 0);
        EXPECT_EQ(skipper.run(push({0x7FFF, 0x7FFF}) + Code{MUL} + push({0}) + Code{LOOPCALL}),
                  kTtInstructionBudget);
    }
    {
        // LOOPCALL with a count of 0 does nothing.
        InterpreterRig rig;
        ASSERT_EQ(rig.runAs(kTtFpgm, push({0}) + Code{FDEF, POP, ENDF}), 0);
        EXPECT_EQ(rig.run(push({0, 0}) + Code{LOOPCALL}), 0);
    }
}

TEST(TrueTypeInterpreter, TheFontProgramOnlyDefines) {
    InterpreterRig rig;
    // Bodies are skipped, not executed, while defining: their DIV by zero is fine.
    EXPECT_EQ(rig.runAs(kTtFpgm, push({3}) + Code{FDEF, PUSHB_1, 0, DUP, DIV, ENDF}), 0);
    EXPECT_EQ(rig.functions[3].program, kTtFpgm);
    EXPECT_EQ(rig.functions[3].length, 4u);
    InterpreterRig other;
    EXPECT_EQ(other.runAs(kTtFpgm, push({1, 2}) + Code{ADD}), kTtNotAllowedInFpgm);
    EXPECT_TRUE(other.instance.resultFlags & kTtSetUpProgramFailed);
    InterpreterRig unterminated;
    EXPECT_EQ(unterminated.runAs(kTtFpgm, push({1}) + Code{FDEF, DUP}), kTtMissingEndf);
    InterpreterRig outside;
    EXPECT_EQ(outside.runAs(kTtFpgm, push({8}) + Code{FDEF, ENDF}), kTtBadFunction);
}

TEST(TrueTypeInterpreter, InstructionDefinitionsRunOnlyForUndefinedOpcodes) {
    // IDEF for 0x83 (an undefined opcode) pushes 7; IDEFs for DEBUG, NROUND, SANGW, AA and
    // FLIPRGOFF are never run.
    Code fpgm;
    for (uint8_t op : Code{0x83, DEBUG, NROUND, SANGW, AA, FLIPRGOFF})
        fpgm = fpgm + Code{PUSHB_1, op, IDEF, PUSHB_1, 7, ENDF};
    InterpreterRig rig;
    rig.instructions.resize(8);
    rig.global.instructions = rig.instructions.data();
    rig.global.instructionCapacity = 8;
    ASSERT_EQ(rig.runAs(kTtFpgm, fpgm), 0);
    EXPECT_EQ(rig.evaluate({0x83}), 7);
    for (uint8_t op : Code{DEBUG, NROUND, SANGW, AA, FLIPRGOFF})
        EXPECT_EQ(rig.run({op}), kTtUndefinedInstruction) << int(op);
    // Redefining replaces; a full table refuses a new opcode.
    InterpreterRig small;
    small.global.instructionCapacity = 1;
    EXPECT_EQ(small.runAs(kTtFpgm, Code{PUSHB_1, 0x83, IDEF, ENDF, PUSHB_1, 0x83, IDEF, ENDF}), 0);
    EXPECT_EQ(small.global.instructionCount, 1u);
    EXPECT_EQ(small.runAs(kTtFpgm, Code{PUSHB_1, 0x84, IDEF, ENDF}), kTtIdefTableFull);
    EXPECT_EQ(small.runAs(kTtFpgm, push({256}) + Code{IDEF, ENDF}), kTtBadIdefOpcode);
}

TEST(TrueTypeInterpreter, FlowControlSkipsPushDataAndEndsAtTheRangeEnd) {
    InterpreterRig rig;
    // The false branch holds NPUSHB data equal to ELSE, IF and EIF.
    Code code =
        push({0}) + Code{IF, NPUSHB, 3, ELSE, IF, EIF, POP, POP, POP, ELSE} + push({1, 42}) + Code{WS, EIF};
    EXPECT_EQ(rig.run(code), 0);
    EXPECT_EQ(rig.storage[1], 42);
    // A jump to the end or beyond ends the program normally.
    InterpreterRig jumper;
    EXPECT_EQ(jumper.run(push({100}) + Code{JMPR, POP}), 0);
    // Programs at 1 pixel per em do nothing at all.
    InterpreterRig tiny;
    tiny.global.pixelsPerEm = 1;
    EXPECT_EQ(tiny.run(push({1, 0}) + Code{DIV}), 0);
    // RCVT of an index past the table but below 256 reads 0.
    InterpreterRig reader;
    EXPECT_EQ(reader.evaluate(push({200}) + Code{RCVT}), 0);
    EXPECT_EQ(reader.evaluate(push({2}) + Code{RCVT}), 100);
}

TEST(TrueTypeInterpreter, VectorsFromLinesAreNormalised) {
    struct Case {
        std::vector<FontPoint> points;
        uint8_t op;
        int32_t x, y;
    };
    const Case cases[] = {
        {{{0, 0}, {0, 0}}, SPVTL, 16384, 0},         // zero length: the x axis
        {{{0, 0}, {0, 64}}, SPVTL_PERP, -16384, 0},  // (0, 1) turned a quarter
        {{{0, 0}, {64, 64}}, SPVTL, 11585, 11585},
        {{{0, 0}, {300, -400}}, SPVTL, 9830, -13107},
    };
    for (const Case& c : cases) {
        InterpreterRig rig(c.points, {1});
        // The second popped point minus the first: push 1 (second) then 0.
        EXPECT_EQ(rig.run(push({3, 1, 0}) + Code{c.op, GPV} + push({2}) + Code{SWAP, WS, WS}), 0);
        EXPECT_NEAR(rig.storage[3], c.x, 1);
        EXPECT_NEAR(rig.storage[2], c.y, 1);
    }
}

TEST(TrueTypeInterpreter, PointMoversRoundKeepMinimumDistancesAndInterpolate) {
    {
        // MDAP[1] rounds point 1 (x 100) to 128 and touches it in x.
        InterpreterRig rig;
        EXPECT_EQ(rig.run(push({1}) + Code{SVTCA_X, MDAP_R}), 0);
        EXPECT_EQ(rig.current[1].x, 128);
        EXPECT_EQ(rig.touch[1], 1);
    }
    {
        // MDRP[rnd] from rp0 = 0 to point 1: 100 rounds to 128.
        InterpreterRig rig;
        EXPECT_EQ(rig.run(push({1, 0}) + Code{SVTCA_X, SRP0, MDRP_ROUND}), 0);
        EXPECT_EQ(rig.current[1].x, 128);
        EXPECT_EQ(rig.current[0].x, 0);
    }
    {
        // MIRP[min, rnd] with cvt 5 (20): the cut-in test keeps the cvt value only when
        // close; here the measured 100 wins, rounds to 128.
        InterpreterRig rig;
        EXPECT_EQ(rig.run(push({1, 5, 0}) + Code{SVTCA_X, SRP0, MIRP_ROUND_MIN}), 0);
        EXPECT_EQ(rig.current[1].x, 128);
        // With cvt 2 (100 = the distance) the cvt value is used.
        InterpreterRig close({{0, 0}, {90, 0}, {0, 0}, {0, 0}});
        EXPECT_EQ(close.run(push({1, 2, 0}) + Code{SVTCA_X, SRP0, MIRP_ROUND_MIN}), 0);
        EXPECT_EQ(close.current[1].x, 128);
        // A tiny distance grows to the minimum distance (64).
        InterpreterRig tiny({{0, 0}, {10, 0}, {0, 0}, {0, 0}});
        EXPECT_EQ(tiny.run(push({1, 0}) + Code{SVTCA_X, SRP0, 0xCC}), 0);
        EXPECT_EQ(tiny.current[1].x, 64);
    }
    {
        // SLOOP 2 then SHPIX 64 moves two points; the loop is back to 1 afterwards.
        InterpreterRig rig;
        EXPECT_EQ(rig.run(push({1, 2, 64, 2}) + Code{SVTCA_Y, SLOOP, SHPIX} + push({3, 64}) + Code{SHPIX}),
                  0);
        EXPECT_EQ(rig.current[1].y, 64);
        EXPECT_EQ(rig.current[2].y, 114);
        EXPECT_EQ(rig.current[3].y, 164);
        // After SLOOP 0, SHPIX pops only its amount.
        InterpreterRig none;
        EXPECT_EQ(none.run(push({7, 64, 0}) + Code{SLOOP, SHPIX} + push({2}) + Code{SWAP, WS}), 0);
        EXPECT_EQ(none.storage[2], 7);
    }
    {
        // IP: rp1 = 0 stays, rp2 = 3 moves from 300 to 600; point 1 (100) goes to 200.
        InterpreterRig rig;
        EXPECT_EQ(rig.run(push({3, 300}) + Code{SVTCA_X, SHPIX} + push({1, 0, 3}) + Code{SRP2, SRP1, IP}), 0);
        EXPECT_EQ(rig.current[1].x, 200);
    }
    {
        // IUP in x: points 0 and 2 touched and moved; 1 interpolates, 3 lies beyond the
        // higher end and takes its shift.
        InterpreterRig rig;
        EXPECT_EQ(rig.run(push({0, 20, 2, 40}) + Code{SVTCA_X, SHPIX, SHPIX, IUP_X}), 0);
        EXPECT_EQ(rig.current[0].x, 20);
        EXPECT_EQ(rig.current[1].x, 130);  // 20 + (240 − 20) × 100 / 200
        EXPECT_EQ(rig.current[2].x, 240);
        EXPECT_EQ(rig.current[3].x, 340);
        // One touched point shifts its whole contour; an untouched contour stays.
        InterpreterRig two({{0, 0}, {10, 10}, {20, 0}, {50, 50}, {60, 60}}, {2, 4});
        EXPECT_EQ(two.run(push({1, 32}) + Code{SVTCA_Y, SHPIX, IUP_Y}), 0);
        EXPECT_EQ(two.current[0].y, 32);
        EXPECT_EQ(two.current[2].y, 32);
        EXPECT_EQ(two.current[3].y, 50);
        // Two touched points with the same coordinate shift the points between them by
        // the second one's shift.
        InterpreterRig same({{0, 0}, {50, 0}, {100, 0}, {0, 0}}, {3});
        EXPECT_EQ(same.run(push({0, 10, 3, 30}) + Code{SVTCA_X, SHPIX, SHPIX, IUP_X}), 0);
        EXPECT_EQ(same.current[1].x, 50 + 30);
    }
    {
        // ALIGNRP after SLOOP 0 pops nothing and moves nothing.
        InterpreterRig rig;
        EXPECT_EQ(rig.run(push({9, 0, 0}) + Code{SRP0, SLOOP, ALIGNRP} + push({2}) + Code{SWAP, WS}), 0);
        EXPECT_EQ(rig.storage[2], 9);
        EXPECT_EQ(rig.current[1].x, 100);
    }
    {
        // IUP and SHC are refused outside glyph programs unless on the twilight zone.
        InterpreterRig rig;
        EXPECT_EQ(rig.runAs(kTtPrep, Code{IUP_X}), kTtNotAllowedHere);
        InterpreterRig twilight;
        EXPECT_EQ(twilight.runAs(kTtPrep, push({0}) + Code{SZP2, IUP_X}), 0);
    }
}

TEST(TrueTypeInterpreter, DeltasApplyAtTheirSizeOnly) {
    // DELTAP1 at 12 pixels per em with delta base 9: size 3. Argument 0x3F moves by
    // (15 − 7) × 64 >> 3 = 64; 0x47 (size 4) does nothing at 12.
    // (0x47: (7 − 8) × 64 >> 3 = −8 at 13.) The pairs are sorted by size from the deepest.
    for (auto [ppem, expected] : {std::pair{12, 100 + 64}, std::pair{13, 100 - 8}, std::pair{14, 100}}) {
        InterpreterRig rig;
        rig.global.pixelsPerEm = uint16_t(ppem);
        EXPECT_EQ(rig.run(push({0x3F, 1, 0x47, 1, 2}) + Code{SVTCA_X, DELTAP1}), 0);
        EXPECT_EQ(rig.current[1].x, expected) << ppem;
    }
    // DELTAC1 adds to the cvt entry.
    InterpreterRig rig;
    EXPECT_EQ(rig.run(push({0x3F, 2, 1}) + Code{0x73}), 0);
    EXPECT_EQ(rig.cvt[2], 164);
}

TEST(TrueTypeInterpreter, TheAntiAliasedModeRoundsOnTheFineGridAlongTheOversampledAxis) {
    for (auto [axis, expected] : {std::pair{SVTCA_X, 100}, std::pair{SVTCA_Y, 128}}) {
        std::vector<FontPoint> points = {{0, 0}, {101, 101}, {0, 0}, {0, 0}};
        InterpreterRig rig(points);
        rig.instance.mode = 7;
        rig.instance.oversamplingX = 8;
        EXPECT_EQ(rig.run(push({1, 0}) + Code{axis, SRP0, MDRP_ROUND}), 0);
        int32_t moved = axis == SVTCA_X ? rig.current[1].x : rig.current[1].y;
        EXPECT_EQ(moved, expected);
    }
    // MDAP along y raises 0x800; along the oversampled x it does not.
    for (auto [axis, flagged] : {std::pair{SVTCA_X, false}, std::pair{SVTCA_Y, true}}) {
        InterpreterRig rig;
        rig.instance.mode = 7;
        rig.instance.oversamplingX = 8;
        EXPECT_EQ(rig.run(push({1}) + Code{axis, MDAP_R}), 0);
        EXPECT_EQ((rig.instance.resultFlags & kTtMovedOnPlainAxis) != 0, flagged);
    }
    // DELTAP in a glyph program along the oversampled axis does nothing; along y a
    // 1/8-pixel delta is ignored and a whole pixel applies.
    for (auto [axis, argument, moved] : {std::tuple{SVTCA_X, 0x3F, false}, std::tuple{SVTCA_Y, 0x39, false},
                                         std::tuple{SVTCA_Y, 0x3F, true}}) {
        InterpreterRig rig;
        rig.instance.mode = 7;
        rig.instance.oversamplingX = 8;
        EXPECT_EQ(rig.run(push({argument, 1, 1}) + Code{axis, DELTAP1}), 0);
        bool changed = rig.current[1].x != 100 || rig.current[1].y != 0;
        EXPECT_EQ(changed, moved) << int(axis) << " " << argument;
    }
}

TEST(TrueTypeInterpreter, TheAntiAliasedModeMeetsItsPatternsByteForByte) {
    // SHPIX inside the function MPPEM EQ IF SHPIX ELSE POP POP EIF does not move.
    Code fpgm = push({0}) + Code{FDEF, MPPEM, EQ, IF, SHPIX, ELSE, POP, POP, EIF, ENDF};
    for (uint32_t mode : {0u, 7u}) {
        InterpreterRig rig;
        rig.instance.mode = mode;
        rig.instance.oversamplingX = mode == 7 ? 8 : 1;
        ASSERT_EQ(rig.runAs(kTtFpgm, fpgm), 0);
        EXPECT_EQ(rig.run(push({1, 64, 12, 0}) + Code{SVTCA_Y, CALL}), 0);
        EXPECT_EQ(rig.current[1].y, mode == 7 ? 0 : 64) << mode;
    }
    // WCVTF of cvt 0 followed by exactly these 21 bytes ends `prep` with 4379 and
    // switches grid-fitting off; in mode 0 the same bytes run on (and end short of
    // values for their WS).
    Code ending = {0xB0, 0x00, 0x45, 0xB0, 0x0A, 0x8B, 0x1B, 0xB0, 0x00, 0x59, 0xB1,
                   0x21, 0x01, 0x88, 0x52, 0x58, 0xB0, 0x08, 0x63, 0x59, 0x42};
    for (uint32_t mode : {0u, 7u}) {
        InterpreterRig prep;
        prep.instance.mode = mode;
        int32_t error = prep.runAs(kTtPrep, push({0, 10}) + Code{0x70} + ending);
        EXPECT_EQ(error, mode == 7 ? kTtBadCvt : kTtStackUnderflow) << mode;
        EXPECT_EQ((prep.instance.resultFlags & kTtGridFitOff) != 0, mode == 7) << mode;
    }
    // RS 22 at the start of a glyph program reads 0 in mode 7.
    InterpreterRig rig;
    rig.instance.mode = 7;
    rig.storage[22] = 5;
    EXPECT_EQ(rig.run(Code{PUSHB_1, 22, RS, IF} + push({1, 9}) + Code{WS, EIF}), 0);
    EXPECT_EQ(rig.storage[1], 0);
}

}  // namespace
}  // namespace coreplayer
