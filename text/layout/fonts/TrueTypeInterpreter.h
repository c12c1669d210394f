#pragma once
// The TrueType bytecode interpreter: it runs the font program (`fpgm`, which may only
// define functions and instructions), the control value program (`prep`, once per size)
// and each glyph's program over two point zones, the twilight zone and the glyph zone.
//
// Programs are outside input, so every run is bounded: at most 10,000,000 instructions
// (the last one fails with 4381), 9,999 taken jumps (4359) and 99 nested calls (4358);
// every pop and push is checked against the stack (4368, 4369), every point, cvt entry,
// storage slot, function number and zone number against its table. A failing run stores
// one error code, ends at once (also out of every nested call) and leaves what it did so
// far; arithmetic wraps or saturates and never traps. Nothing throws.
//
// Numbers: coordinates and distances are 26.6 pixels, vectors 2.14 pairs, scale factors
// 16.16, font-unit values signed 16-bit.

#include <cstdint>

#include "text/layout/fonts/OutlineSink.h"
#include "text/layout/fonts/TrueTypeGlyphLoader.h"

namespace coreplayer {

// The interpreter's error codes.
enum TtProgramError : int32_t {
    kTtUndefinedInstruction = 4353,
    kTtDivideByZero = 4355,
    kTtMissingEndf = 4356,
    kTtMissingEif = 4357,
    kTtCallsTooDeep = 4358,
    kTtTooManyJumps = 4359,
    kTtFdefInGlyph = 4360,
    kTtIdefInGlyph = 4361,
    kTtJumpBeforeStart = 4363,
    kTtNotAllowedInFpgm = 4364,
    kTtAdvanceOutsideGlyph = 4365,
    kTtStackUnderflow = 4368,
    kTtStackOverflow = 4369,
    kTtBadPoint = 4370,
    kTtBadStackIndex = 4371,
    kTtBadFunction = 4372,
    kTtUndefinedCall = 4373,
    kTtBadZone = 4374,
    kTtBadIdefOpcode = 4375,
    kTtIdefTableFull = 4376,
    kTtBadStorage = 4377,
    kTtBadContour = 4378,
    kTtBadCvt = 4379,
    kTtNotAllowedHere = 4380,
    kTtInstructionBudget = 4381,
    kTtPushPastEnd = 4382,
};

// Flags a run ORs into the instance record's result word.
enum TtResultFlag : uint32_t {
    kTtGridFitOff = 0x400,
    kTtMovedOnPlainAxis = 0x800,
    kTtSetUpProgramFailed = 0x1000,
    kTtGlyphProgramFailed = 0x2000,
};

enum TtProgramKind : uint8_t { kTtPrep = 0, kTtFpgm = 1, kTtGlyphProgram = 2 };

// A point zone: zone 0 is the twilight zone, zone 1 the glyph zone (whose last eight
// points are the phantom points: last contour point + 1 the horizontal origin, + 2 the
// advance). The arrays belong to the caller.
struct TtZone {
    FontPoint* current = nullptr;   // being hinted, 26.6
    FontPoint* unhinted = nullptr;  // scaled, before hinting, 26.6
    FontPoint* fontUnits = nullptr;
    const uint16_t* contourEnds = nullptr;
    uint8_t* onCurve = nullptr;  // bit 0 on the curve
    uint8_t* touch = nullptr;    // bit 0 touched in x, bit 1 in y
    int32_t contourCount = 0;
    uint32_t pointCount = 0;
};

struct TtFunctionDef {
    uint32_t offset = 0;
    uint16_t length = 0;
    uint16_t program = 2;  // kTtPrep, kTtFpgm, or 2: not defined
};

struct TtInstructionDef {
    uint32_t offset = 0;
    uint16_t length = 0;
    uint8_t program = 0;
    uint8_t opcode = 0;
};

enum class TtRound : uint8_t { Grid, HalfGrid, DoubleGrid, DownToGrid, UpToGrid, Off, Super, Super45 };

struct TtGraphicsState {
    int32_t controlValueCutIn = 68;
    int32_t singleWidthCutIn = 0;
    int32_t singleWidthValue = 0;
    int32_t minimumDistance = 64;
    TtRound round = TtRound::Grid;
    uint32_t instructionControl = 0;
    uint32_t scanWord = 0;  // scan control in the low half, scan type in the upper half
    int32_t period = 0, phase = 0, threshold = 0;
    int16_t period45 = 0;  // 2.14 period of the 45-degree grid
    uint16_t deltaBase = 9;
    uint16_t deltaShift = 3;
    uint8_t autoFlip = 1;
    int16_t singleWidthFontUnits = 0;
    uint16_t angleWeight = 128;
};

// What every program of one font instance shares. The arrays belong to the owner (the
// hinting engine of the instance); counts are the maxp limits.
struct TtGlobalState {
    int32_t* stack = nullptr;
    uint32_t stackSize = 0;
    int32_t* storage = nullptr;
    uint32_t storageCount = 0;
    int32_t* cvt = nullptr;
    uint32_t cvtCount = 0;
    TtFunctionDef* functions = nullptr;
    uint32_t functionCount = 0;
    TtInstructionDef* instructions = nullptr;
    uint32_t instructionCount = 0;
    uint32_t instructionCapacity = 0;
    const uint8_t* fpgm = nullptr;
    uint32_t fpgmLength = 0;
    const uint8_t* prep = nullptr;
    uint32_t prepLength = 0;
    TtGraphicsState defaults;
    TtGraphicsState current;
    int32_t compensation[4] = {};  // gray, black, white, reserved
    uint16_t pixelsPerEm = 0;
    uint16_t pointSize = 0;
    uint8_t program = kTtGlyphProgram;
    bool setUpProgramRunning = false;
    TtScaler scaleX, scaleY, scaleLarger;
    bool scalesEqual = true;
    int32_t ratioX = kFixedOne, ratioY = kFixedOne;  // 1.0 on the larger axis
    uint8_t transformFlags = 0;                      // bit 0 rotated, bit 1 stretched
    bool grayscale = false;
    bool interpolateScaled = false;
    int32_t jumpBudget = 10000;
    int32_t callBudget = 100;
    int32_t instructionBudget = 10000000;
};

// The interpreter's view of the instance.
struct TtInstanceRecord {
    uint32_t mode = 0;  // 7 in the anti-aliased rendering modes, else 0
    uint32_t oversamplingX = 1, oversamplingY = 1;
    uint32_t resultFlags = 0;
};

// Runs the program `code[codeStart, codeEnd)` of kind `global.program`; 0 or an error
// code. The run's result flags are ORed into `instance.resultFlags`.
int32_t ttRunProgram(const TtZone& twilight, const TtZone& glyph, const uint8_t* code, uint32_t codeStart,
                     uint32_t codeEnd, TtGlobalState& global, TtInstanceRecord& instance);

}  // namespace coreplayer
