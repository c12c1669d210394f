/*
 * Checks a shader program once, then interprets it for the pixels of an output image, a few lanes
 * at a time. The constructor keeps the program only if it passes the check, and `run` then goes
 * from `startRun` to `runRow`, which feeds records to `execute` until one ends the pass or the
 * row. Records communicate through the shared register file, while `m_firstLane` and `m_laneLimit`
 * tell each operation which lanes it may touch. Conditions narrow that range to one lane and
 * replay their block per lane. The caller fills `steppings` after construction and before `run`,
 * because `startRun` derives strides and data pointers from them.
 */
#include "render/soft/shader/ShaderInterpreter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "vm/conversion/MathUtils.h"

namespace render {

namespace {

constexpr float kInverse255 = 0.003921569f;

// Which operands of a record name registers (bit k: operand k + 1) and whether its input
// byte names an input. Sample and output records name blocks of registers as well.
struct OperandUse {
    // Bits 0 to 3 stand for operand[0] to operand[3]; 7, for example, means the first three
    // operands are register numbers.
    uint8_t registers;
    bool namesInput;
};

// Must agree with what the operations really index, since they use the register file unchecked. An
// opcode that starts reading another operand needs its bit added here.
OperandUse operandUse(uint8_t opcode) {
    switch (opcode) {
        case kShaderCopy:
        case kShaderFloatToInt:
        case kShaderIntNot:
        case kShaderIntToFloat:
        case kShaderClearIfFalse:
            return {3, false};
        case kShaderConstant:
        case kShaderIf:
            return {1, false};
        // The bits cover the two coordinate operands, 1 and 2. The destination in operand[0] is a
        // block whose length depends on the mask, so lastBlockRegister bounds it instead.
        case kShaderSample:
            return {6, true};
        case kShaderCoordinateX:
        case kShaderCoordinateY:
            return {1, true};
        case kShaderSelect:
            return {15, false};
        default:
            break;
    }
    if (opcode >= kShaderAbs && opcode <= kShaderFract) return {3, false};
    if (opcode <= kShaderAtan2 || (opcode >= kShaderFloatEqual && opcode <= kShaderFloatLessEqual) ||
        (opcode >= kShaderIntAdd && opcode <= kShaderIntLessEqual))
        return {7, false};
    // Headers, pass ends, else, end-if and unknown opcodes name no registers by bit; unknown ones
    // are accepted and do nothing when executed.
    return {0, false};
}

// The last register of the block a sample writes (the channels its mask selects, red
// first) or an output reads (all four: an output without alpha stores 1.0 there).
std::optional<uint64_t> lastBlockRegister(const ShaderRecord& record) {
    const uint32_t mask = record.mask & 15;
    // The lowest set mask bit is the last channel stored. Mask 12 (red and green) has two trailing
    // zeros, so the block ends at operand[0] + 1; mask 1 (alpha alone) ends at operand[0] + 3. The
    // sum is 64 bits wide so that an operand near the uint32 maximum cannot wrap to a small,
    // valid-looking register.
    if (record.opcode == kShaderSample && mask != 0)
        return uint64_t(record.operand[0]) + 3 - std::countr_zero(mask);
    if (record.opcode == kShaderWriteOutput) return uint64_t(record.operand[0]) + 3;
    return std::nullopt;
}

// Round to nearest, ties to even, saturated to the int32 range; NaN gives 0.
int32_t roundToInt(double value) {
    // Ties go to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The range checks
    // come before the cast because converting an out-of-range double to int32_t is undefined.
    const double rounded = std::nearbyint(value);
    if (!(rounded == rounded)) return 0;
    if (rounded <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (rounded >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}

// Clamped to [low, high]; NaN gives low.
float clampTo(float value, float low, float high) {
    // The comparison is written so that a NaN fails `value > low`; swapping the tests around would
    // let NaN through to the pixel conversion.
    return value > low ? (value < high ? value : high) : low;
}

// Bytes per channel. An unknown type gives 0, which makes the pixel stride 0 as well, and the
// sample and output code skips such types.
uint32_t channelSize(uint32_t type) {
    switch (type) {
        case kShaderChannels8:
            return 1;
        case kShaderChannels16:
            return 2;
        case kShaderChannelsFloat:
            return 4;
        default:
            return 0;
    }
}

// Red, green, blue and alpha of an 8-bit (blue, green, red, alpha) or RGBI pixel.
void readPacked(const uint8_t* pixel, uint32_t type, float (&rgba)[4]) {
    // Both layouts use the same 1/255 scale, so a 16-bit lane holding 510 reads as about 2.0
    // rather than being cut at 1.0.
    if (type == kShaderChannels16) {
        uint16_t lanes[4];
        std::memcpy(lanes, pixel, sizeof(lanes));
        // Index 2 - c swaps blue and red: c = 0 reads lane 2 (red), c = 2 reads lane 0 (blue), and
        // alpha stays at 3.
        for (int c = 0; c < 4; ++c) rgba[c] = float(lanes[c == 3 ? 3 : 2 - c]) * kInverse255;
    } else {
        for (int c = 0; c < 4; ++c) rgba[c] = float(pixel[c == 3 ? 3 : 2 - c]) * kInverse255;
    }
}

// Channel 0 is red and sits in bit 3 of the mask, so the channel order runs opposite to the bit
// order.
bool selects(uint8_t mask, int channel) {
    return (mask >> (3 - channel) & 1) != 0;
}

}  // namespace

ShaderInterpreter::ShaderInterpreter(std::span<const ShaderRecord> program,
                                     std::span<const ShaderImage, kMaxInputs> table, int inputCount)
    : m_inputCount(inputCount) {
    // The table is copied even when the program is refused; hasProgram() is what tells the two
    // outcomes apart.
    std::copy(table.begin(), table.end(), inputs);
    const std::optional<uint32_t> registersUsed = wellFormedRegisterCount(program, inputCount);
    if (!registersUsed) return;
    // Records past the header's count are dropped here, so later loops can use the size of
    // m_program as the end of the program.
    m_program.assign(program.begin(), program.begin() + program[0].operand[0]);
    // Registers past the last one named are never read, so the file stops there.
    m_registers.resize(*registersUsed);
}

// Walks the counted records once, rejecting at the first bad one and tracking the highest register
// named. With N = 100, an add on registers 2, 0 and 1 and an output block starting at 4, the
// result is 8, and 8 registers are allocated instead of 100.
std::optional<uint32_t> ShaderInterpreter::wellFormedRegisterCount(std::span<const ShaderRecord> program,
                                                                   int inputCount) {
    if (program.empty() || inputCount < 1 || inputCount > kMaxInputs) return std::nullopt;
    const ShaderRecord& header = program[0];
    const uint32_t count = header.operand[0];
    // The count is compared with the records given before `first(count)` uses it, as a larger
    // count would read past the span.
    if (header.opcode != kShaderHeader || count == 0 || count > program.size()) return std::nullopt;
    const uint64_t registerCount = header.operand[2];
    if (registerCount > kMaxRegisters) return std::nullopt;
    uint64_t used = 0;
    bool endsPass = false;
    for (const ShaderRecord& record : program.first(count)) {
        endsPass = endsPass || record.opcode == kShaderEndOfPass;
        const OperandUse use = operandUse(record.opcode);
        for (int k = 0; k < 4; ++k) {
            if (!(use.registers >> k & 1)) continue;
            if (record.operand[k] >= registerCount) return std::nullopt;
            used = std::max(used, uint64_t(record.operand[k]) + 1);
        }
        if (use.namesInput && record.input >= inputCount) return std::nullopt;
        if (const std::optional<uint64_t> last = lastBlockRegister(record)) {
            if (*last >= registerCount) return std::nullopt;
            used = std::max(used, *last + 1);
        }
    }
    // The end-of-pass record is what advances m_x, so without one the loop in runRow would not
    // finish.
    if (!endsPass) return std::nullopt;
    return uint32_t(used);
}

float ShaderInterpreter::floatLane(uint32_t r, int k) const {
    return std::bit_cast<float>(m_registers[r].lane[k]);
}

void ShaderInterpreter::setFloat(uint32_t r, int k, float value) {
    m_registers[r].lane[k] = std::bit_cast<uint32_t>(value);
}

void ShaderInterpreter::run(int width, int height, int passWidth) {
    if (!hasProgram() || passWidth < 1 || passWidth > kMaxPassWidth) return;
    // With a width that is a multiple of passWidth the last pass ends exactly on the row's end, so
    // no lane writes beyond it. Input 0 is the output and must have pixels.
    if (width < 0 || width % passWidth != 0 || !inputs[0].pixels) return;
    m_width = width;
    m_passWidth = passWidth;
    startRun();
    for (int row = 0; row < height; ++row) {
        // Checked before the counter goes up, so a row that is not started because of a cancel is
        // not counted as progress.
        if (cancel && cancel->load(std::memory_order_acquire)) break;
        if (progress) progress->fetch_add(1, std::memory_order_release);
        runRow();
    }
}

// Prepares what stays fixed over the run. Data pointers restart at the image's first pixel, but x,
// y, rowX and rowY are left as they are, so the caller sets them before each run.
void ShaderInterpreter::startRun() {
    // Counts the leading entries that have pixels. A program may still name an input between this
    // count and m_inputCount; sample() then ends the row.
    m_runInputs = 0;
    while (m_runInputs < m_inputCount && inputs[m_runInputs].pixels) ++m_runInputs;
    for (int i = 0; i < m_runInputs; ++i) {
        const ShaderImage& image = inputs[i];
        ShaderStepping& stepping = steppings[i];
        stepping.passStepX = 4 * stepping.stepXa;
        stepping.passStepY = 4 * stepping.stepXb;
        stepping.data = static_cast<uint8_t*>(image.pixels);
        stepping.pixelStride = 0;
        if (i == 0 || (stepping.flags & ShaderStepping::kSequential)) {
            // A sequential input moves with the output from the first pass on, whether or
            // not a row samples it, so `data` stays on the output's pixel.
            if (i != 0) stepping.flags |= ShaderStepping::kAdvancePerPass;
            if (!(stepping.flags & ShaderStepping::kSamePixel))
                stepping.pixelStride = int32_t(channelSize(image.channelType())) * image.channels();
            // A same-pixel input reads one pixel per row, so its rows step by the stride.
            stepping.rowSkip = int32_t(image.rowStride()) - stepping.pixelStride * m_width;
        }
    }
    // Constants are loaded once per run, the same bits in all four lanes, and their records do
    // nothing when executed. A program that overwrites a constant's register therefore sees the
    // new value in later passes, and if two constants name one register the later record wins.
    for (const ShaderRecord& record : m_program) {
        if (record.opcode != kShaderConstant) continue;
        for (uint32_t& lane : m_registers[record.operand[0]].lane) lane = record.operand[3];
    }
}

// Restores the full lane range too, since a pass that ended inside a condition leaves it narrowed
// to a single lane. Register contents are not cleared between passes.
void ShaderInterpreter::startPass() {
    m_skip.clear();
    m_masked = false;
    m_firstLane = 0;
    m_laneLimit = m_passWidth;
}

void ShaderInterpreter::runRow() {
    uint8_t* rowStart[kMaxInputs];
    // Filled for the first m_runInputs entries, the same range endRow reads back.
    for (int i = 0; i < m_runInputs; ++i) rowStart[i] = steppings[i].data;
    m_x = 0;
    const uint32_t count = uint32_t(m_program.size());
    while (m_x < m_width) {
        startPass();
        Step step = Step::kNext;
        for (uint32_t index = 0; index < count && step != Step::kEndPass && step != Step::kEndRow;) {
            uint32_t next = index + 1;
            // `next` starts as the following record, and endIf may set it back to replay a block
            // for another lane.
            step = execute(index, next);
            index = next;
        }
        if (step == Step::kEndRow) break;
    }
    endRow(rowStart);
}

// A row ended early leaves its remaining pixels, but the next row still starts on its own
// first pixel: `data` is placed from the row's start, not from where the row stopped.
void ShaderInterpreter::endRow(uint8_t* const* rowStart) {
    for (int i = 0; i < m_runInputs; ++i) {
        ShaderStepping& stepping = steppings[i];
        if (i == 0 || (stepping.flags & ShaderStepping::kSequential))
            stepping.data = rowStart[i] + stepping.pixelStride * m_width + stepping.rowSkip;
    }
    // Goes through every entry, not just those with pixels, because a coordinate record may name
    // an input that has none.
    for (ShaderStepping& stepping : steppings) {
        if (!(stepping.flags & ShaderStepping::kCoordinatesInUse)) continue;
        for (int k = 0; k < kMaxPassWidth; ++k) {
            stepping.rowX[k] += stepping.stepYa;
            stepping.rowY[k] += stepping.stepYb;
            // Each row restarts from its own start coordinates, so neither a row cut short nor
            // rounding gathered along x carries over to the next row.
            stepping.x[k] = stepping.rowX[k];
            stepping.y[k] = stepping.rowY[k];
        }
    }
}

// Advances everything that moves along the row. The result ends the record loop for this pass;
// runRow then starts another pass while m_x is below the width.
ShaderInterpreter::Step ShaderInterpreter::endOfPass() {
    m_x += m_passWidth;
    // Inputs read by coordinate have no kAdvancePerPass flag set here and keep `data` at the
    // image's start, since their samplers address pixels from the image itself.
    for (int i = 0; i < m_runInputs; ++i) {
        ShaderStepping& stepping = steppings[i];
        if (i == 0 || (stepping.flags & ShaderStepping::kAdvancePerPass))
            stepping.data += stepping.pixelStride * m_passWidth;
    }
    for (ShaderStepping& stepping : steppings) {
        if (!(stepping.flags & ShaderStepping::kCoordinatesInUse)) continue;
        for (int k = 0; k < m_passWidth; ++k) {
            stepping.x[k] += stepping.passStepX;
            stepping.y[k] += stepping.passStepY;
        }
    }
    return Step::kEndPass;
}

ShaderInterpreter::Step ShaderInterpreter::execute(uint32_t index, uint32_t& next) {
    const ShaderRecord& record = m_program[index];
    // These records are handled before the mask test: conditions nested in a skipped block must
    // still be pushed and popped, or an inner end-if would close the outer block.
    switch (record.opcode) {
        case kShaderEndOfPass:
            return endOfPass();
        case kShaderIf:
            return beginIf(record, index);
        case kShaderElse:
            if (!m_skip.empty()) {
                // Flips the innermost condition alone. If the outer condition is skipping, the
                // outer flag stays 1 and both branches of the inner one remain masked.
                m_skip.back() ^= 1;
                recomputeMasked();
            }
            return Step::kNext;
        case kShaderEndIf:
            return endIf(next);
        default:
            break;
    }
    if (m_masked) return Step::kNext;
    switch (record.opcode) {
        case kShaderSample:
            return sample(record);
        case kShaderWriteOutput:
            writeOutput(record);
            return Step::kNext;
        case kShaderCoordinateX:
        case kShaderCoordinateY:
            coordinates(record, record.opcode == kShaderCoordinateY);
            return Step::kNext;
        default:
            arithmetic(record);
            return Step::kNext;
    }
}

void ShaderInterpreter::recomputeMasked() {
    m_masked = std::find(m_skip.begin(), m_skip.end(), uint8_t(1)) != m_skip.end();
}

// Pushes one skip flag, taken from the current lane of the condition register: zero skips the
// block, any other value runs it. An outermost `if` also narrows the lane range, so lanes with
// different conditions can take different branches.
ShaderInterpreter::Step ShaderInterpreter::beginIf(const ShaderRecord& record, uint32_t index) {
    if (m_skip.empty()) {
        // The nesting limit comes from the first outermost `if` executed and is kept for the life
        // of the interpreter; the operand of later ones is ignored.
        if (!m_conditionCapacitySet) {
            m_conditionCapacity = record.operand[1];
            m_conditionCapacitySet = true;
        }
        // The block runs once per lane, each time for that lane alone.
        m_laneLimit = m_firstLane + 1;
        // Remembered on the first lane's visit, as the place endIf jumps back to; the replays for
        // lanes 1 and up arrive at the same record.
        if (m_firstLane == 0) m_outermostIf = index;
    }
    // Nesting deeper than the limit gives up the rest of the row. A limit of 0 does so at the
    // first `if`.
    if (m_skip.size() >= m_conditionCapacity) return Step::kEndRow;
    m_skip.push_back(intLane(record.operand[0], m_firstLane) == 0 ? 1 : 0);
    recomputeMasked();
    return Step::kNext;
}

// Closes the innermost condition and, when it was the outermost, repeats the block for the next
// lane. With passWidth 4 the block from `if` to end-if runs four times, for lanes 0, 1, 2 and 3,
// before the program goes on with all lanes.
ShaderInterpreter::Step ShaderInterpreter::endIf(uint32_t& next) {
    // An end-if with no open condition is ignored, which keeps pop_back from running on an empty
    // stack.
    if (m_skip.empty()) return Step::kNext;
    m_skip.pop_back();
    recomputeMasked();
    if (!m_skip.empty()) return Step::kNext;
    if (m_firstLane + 1 < m_passWidth) {
        ++m_firstLane;
        m_laneLimit = m_firstLane + 1;
        next = m_outermostIf;
        return Step::kJump;
    }
    // The last lane is done, so the records after the block work on the whole pass again.
    m_firstLane = 0;
    m_laneLimit = m_passWidth;
    return Step::kNext;
}

void ShaderInterpreter::coordinates(const ShaderRecord& record, bool wantY) {
    ShaderStepping& stepping = steppings[record.input];
    // Raising this flag makes endOfPass and endRow step this input's coordinates; inputs whose
    // coordinates no record has asked for are left alone.
    stepping.flags |= ShaderStepping::kCoordinatesInUse;
    for (int k = m_firstLane; k < m_laneLimit; ++k)
        setFloat(record.operand[0], k, wantY ? stepping.y[k] : stepping.x[k]);
}

// Computes each active lane from the same lane of its sources, so the destination may be one of
// the source registers. Opcodes without a case leave the registers unchanged.
void ShaderInterpreter::arithmetic(const ShaderRecord& record) {
    const uint32_t d = record.operand[0];
    // Operand order is reversed: operand[2] is the left side and operand[1] the right. A subtract
    // with operands 5, 1, 2 computes r5 = r2 - r1. Unary operations read operand[1].
    const uint32_t b = record.operand[1];
    const uint32_t a = record.operand[2];
    auto lanes = [&](auto op) {
        for (int k = m_firstLane; k < m_laneLimit; ++k) m_registers[d].lane[k] = op(k);
    };
    auto floatBinary = [&](auto op) {
        lanes([&](int k) { return std::bit_cast<uint32_t>(float(op(floatLane(a, k), floatLane(b, k)))); });
    };
    // Evaluated in double and narrowed to float once at the end.
    auto unary = [&](auto op) {
        lanes([&](int k) { return std::bit_cast<uint32_t>(float(op(double(floatLane(b, k))))); });
    };
    // Comparisons store the integer 1 or 0, not a float, which is the form `if` and select test.
    auto floatCompare = [&](auto op) {
        lanes([&](int k) { return uint32_t(op(floatLane(a, k), floatLane(b, k)) ? 1 : 0); });
    };
    // Integer arithmetic wraps, as the lanes are two's complement words.
    auto intBinary = [&](auto op) {
        lanes([&](int k) { return uint32_t(op(m_registers[a].lane[k], m_registers[b].lane[k])); });
    };
    auto intCompare = [&](auto op) {
        lanes([&](int k) { return uint32_t(op(intLane(a, k), intLane(b, k)) ? 1 : 0); });
    };
    switch (record.opcode) {
        case kShaderCopy:
            return lanes([&](int k) { return m_registers[b].lane[k]; });
        case kShaderAdd:
            return floatBinary([](float x, float y) { return x + y; });
        case kShaderSubtract:
            return floatBinary([](float x, float y) { return x - y; });
        case kShaderMultiply:
            return floatBinary([](float x, float y) { return x * y; });
        case kShaderDivide:
            return floatBinary([](float x, float y) { return x / y; });
        case kShaderMin:
            // If either value is a NaN the comparison fails and the right-hand one, operand[1], is
            // returned; max behaves the same way.
            return floatBinary([](float x, float y) { return x < y ? x : y; });
        case kShaderMax:
            return floatBinary([](float x, float y) { return x > y ? x : y; });
        case kShaderMod:
            // The result takes the sign of the divisor, unlike std::fmod: -1 mod 3 is -1 - 3 *
            // floor(-1/3) = 2.
            return floatBinary([](float x, float y) { return x - y * std::floor(x / y); });
        case kShaderPow:
            return floatBinary([](float x, float y) { return Quenvar::MathUtils::pow(x, y); });
        case kShaderStep:
            // The threshold is operand[1] and the tested value operand[2]; equal values give 1.
            return floatBinary([](float x, float y) { return x < y ? 0.0f : 1.0f; });
        case kShaderAtan2:
            return floatBinary([](float x, float y) { return std::atan2(double(x), double(y)); });
        case kShaderAbs:
            return unary([](double x) { return std::fabs(x); });
        case kShaderReciprocal:
            return lanes([&](int k) { return std::bit_cast<uint32_t>(1.0f / floatLane(b, k)); });
        case kShaderSin:
            return unary([](double x) { return std::sin(x); });
        case kShaderCos:
            return unary([](double x) { return std::cos(x); });
        case kShaderTan:
            return unary([](double x) { return std::tan(x); });
        case kShaderAsin:
            return unary([](double x) { return std::asin(x); });
        case kShaderAcos:
            return unary([](double x) { return std::acos(x); });
        case kShaderAtan:
            return unary([](double x) { return std::atan(x); });
        case kShaderSign:
            return unary([](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; });
        case kShaderSqrt:
            return unary([](double x) { return std::sqrt(x); });
        case kShaderReciprocalSqrt:
            return unary([](double x) { return 1.0 / std::sqrt(x); });
        case kShaderExp:
            return unary([](double x) { return std::exp(x); });
        case kShaderExp2:
            return unary([](double x) { return std::pow(2.0, x); });
        case kShaderLog:
            return unary([](double x) { return std::log(x); });
        case kShaderLog2:
            return unary([](double x) { return std::log(x) / 0.6931472; });
        case kShaderFloor:
            return unary([](double x) { return std::floor(x); });
        case kShaderCeil:
            return unary([](double x) { return std::ceil(x); });
        case kShaderFract:
            // Stays non-negative for negative input: -0.25 - floor(-0.25) gives 0.75.
            return unary([](double x) { return x - std::floor(x); });
        case kShaderFloatEqual:
            return floatCompare([](float x, float y) { return x == y; });
        case kShaderFloatNotEqual:
            return floatCompare([](float x, float y) { return x != y; });
        case kShaderFloatLess:
            return floatCompare([](float x, float y) { return x < y; });
        case kShaderFloatLessEqual:
            return floatCompare([](float x, float y) { return x <= y; });
        case kShaderFloatToInt:
            return lanes([&](int k) { return uint32_t(roundToInt(floatLane(b, k))); });
        case kShaderIntAdd:
            return intBinary([](uint32_t x, uint32_t y) { return x + y; });
        case kShaderIntSubtract:
            return intBinary([](uint32_t x, uint32_t y) { return x - y; });
        case kShaderIntMultiply:
            return intBinary([](uint32_t x, uint32_t y) { return x * y; });
        case kShaderIntDivide:
            return intBinary([](uint32_t x, uint32_t y) {
                const int32_t dividend = int32_t(x);
                const int32_t divisor = int32_t(y);
                // Division by zero is undefined in C++, so it is given the fixed result 0.
                if (divisor == 0) return 0u;
                // The one quotient that does not fit wraps to the dividend.
                if (divisor == -1) return 0u - x;
                return uint32_t(dividend / divisor);
            });
        case kShaderIntNot:
            // Bitwise, not logical: a comparison's 1 becomes -2 and its 0 becomes -1. Both count
            // as true for `if` and as not 1 for select.
            return lanes([&](int k) { return ~m_registers[b].lane[k]; });
        case kShaderIntOr:
            return intBinary([](uint32_t x, uint32_t y) { return x | y; });
        case kShaderIntAnd:
            return intBinary([](uint32_t x, uint32_t y) { return x & y; });
        case kShaderIntXor:
            return intBinary([](uint32_t x, uint32_t y) { return x ^ y; });
        case kShaderIntEqual:
            return intCompare([](int32_t x, int32_t y) { return x == y; });
        case kShaderIntNotEqual:
            return intCompare([](int32_t x, int32_t y) { return x != y; });
        case kShaderIntLess:
            return intCompare([](int32_t x, int32_t y) { return x < y; });
        case kShaderIntLessEqual:
            return intCompare([](int32_t x, int32_t y) { return x <= y; });
        case kShaderIntToFloat:
            return lanes([&](int k) { return std::bit_cast<uint32_t>(float(intLane(b, k))); });
        case kShaderClearIfFalse:
            // Keeps the destination's own value where the condition is non-zero, so this is the
            // one operation here that reads operand[0].
            return lanes([&](int k) { return m_registers[b].lane[k] == 0 ? 0u : m_registers[d].lane[k]; });
        case kShaderSelect: {
            const uint32_t whenFalse = record.operand[3];
            // Picks operand[2] only when the condition is exactly 1; other non-zero values choose
            // operand[3], although `if` would treat them as true.
            return lanes([&](int k) { return m_registers[intLane(b, k) == 1 ? a : whenFalse].lane[k]; });
        }
        default:
            return;
    }
}

// Chooses the reader by how the input is walked. A sequential input ignores the coordinate
// operands, though they must still name valid registers for the program to be accepted.
ShaderInterpreter::Step ShaderInterpreter::sample(const ShaderRecord& record) {
    if (record.input >= m_runInputs) return Step::kEndRow;
    const ShaderImage& image = inputs[record.input];
    ShaderStepping& stepping = steppings[record.input];
    if (stepping.flags & ShaderStepping::kSequential) {
        sampleSequential(record, stepping, image);
        return Step::kNext;
    }
    // An image without pixels has no edge to clamp to.
    if (image.width == 0 || image.height == 0) return Step::kEndRow;
    if (record.flags & 1)
        sampleBilinear(record, stepping, image);
    else
        sampleNearest(record, stepping, image);
    return Step::kNext;
}

// Registers keep the channel's position: with mask 9, red goes to operand[0] and alpha to
// operand[0] + 3, and the two between are untouched.
void ShaderInterpreter::storeChannels(const ShaderRecord& record, int k, const float (&rgba)[4]) {
    for (int c = 0; c < 4; ++c)
        if (selects(record.mask, c)) setFloat(record.operand[0] + c, k, rgba[c]);
}

// The k-th channel of a float pixel goes to the k-th register the mask selects.
void ShaderInterpreter::storeFloatChannels(const ShaderRecord& record, int k, const float* channels,
                                           int count) {
    // For mask 5 (green and alpha) and two channels, channel 0 goes to operand[0] + 1 and channel
    // 1 to operand[0] + 3.
    int taken = 0;
    for (int c = 0; c < 4 && taken < count; ++c)
        if (selects(record.mask, c)) setFloat(record.operand[0] + c, k, channels[taken++]);
}

// Reads lane k beside `data` without moving it, so several samples in one pass see the same
// pixels. With a same-pixel input the stride is 0 and every lane reads one pixel.
void ShaderInterpreter::sampleSequential(const ShaderRecord& record, ShaderStepping& stepping,
                                         const ShaderImage& image) {
    const uint32_t type = image.channelType();
    for (int k = m_firstLane; k < m_laneLimit; ++k) {
        const uint8_t* pixel = stepping.data + k * stepping.pixelStride;
        float rgba[4];
        if (type == kShaderChannelsFloat)
            std::memcpy(rgba, pixel, sizeof(rgba));
        else if (type == kShaderChannels8 || type == kShaderChannels16)
            readPacked(pixel, type, rgba);
        else
            continue;
        storeChannels(record, k, rgba);
    }
}

void ShaderInterpreter::sampleNearest(const ShaderRecord& record, const ShaderStepping& stepping,
                                      const ShaderImage& image) {
    const uint32_t type = image.channelType();
    const auto* pixels = static_cast<const uint8_t*>(image.pixels);
    // The mask contributes at most 4, which bounds the local channel array; the signed channel
    // count may be negative, hence the test for more than 0 below.
    const int floatChannels = std::min(image.channels(), std::popcount(uint32_t(record.mask & 15)));
    for (int k = m_firstLane; k < m_laneLimit; ++k) {
        const float x = floatLane(record.operand[1], k) + stepping.sampleOffsetX;
        const float y = floatLane(record.operand[2], k) + stepping.sampleOffsetY;
        // Works in 1/256 pixel steps. Coordinate 2.5 with the default offset -0.5 gives (2.0 +
        // 0.5) * 256 = 640, and 640 >> 8 is column 2. The shift rounds down, so a slightly
        // negative position becomes -1 and is clamped to 0.
        const int32_t column = std::clamp(roundToInt((x + 0.5f) * 256.0f) >> 8, 0, image.width - 1);
        const int32_t row = std::clamp(roundToInt((y + 0.5f) * 256.0f) >> 8, 0, image.height - 1);
        const uint8_t* line = pixels + size_t(row) * image.rowStride();
        if (type == kShaderChannels8 || type == kShaderChannels16) {
            float rgba[4];
            readPacked(line + size_t(column) * (type == kShaderChannels8 ? 4 : 8), type, rgba);
            storeChannels(record, k, rgba);
        } else if (type == kShaderChannelsFloat && floatChannels > 0) {
            float channels[4];
            std::memcpy(channels, line + size_t(column) * image.channels() * 4,
                        floatChannels * sizeof(float));
            storeFloatChannels(record, k, channels, floatChannels);
        }
    }
}

void ShaderInterpreter::sampleBilinear(const ShaderRecord& record, const ShaderStepping& stepping,
                                       const ShaderImage& image) {
    const uint32_t type = image.channelType();
    // Other types are not filtered, and their destination registers keep the values they had.
    if (type != kShaderChannels8 && type != kShaderChannelsFloat) return;
    const auto* pixels = static_cast<const uint8_t*>(image.pixels);
    const int floatChannels = std::min(image.channels(), std::popcount(uint32_t(record.mask & 15)));
    const size_t pixelSize = type == kShaderChannels8 ? 4 : size_t(std::max(image.channels(), 0)) * 4;
    for (int k = m_firstLane; k < m_laneLimit; ++k) {
        // Fixed point with 8 fraction bits: coordinate 2.75 with offset -0.5 gives 2.25 * 256 =
        // 576, which is column 2 with weight 64 of 256 for the right neighbour. Positions left of
        // the first pixel become 0, weight included.
        const int32_t fx =
            std::max(roundToInt((floatLane(record.operand[1], k) + stepping.sampleOffsetX) * 256.0f), 0);
        const int32_t fy =
            std::max(roundToInt((floatLane(record.operand[2], k) + stepping.sampleOffsetY) * 256.0f), 0);
        const int32_t column = std::min(fx >> 8, image.width - 1);
        const int32_t row = std::min(fy >> 8, image.height - 1);
        const int32_t wx = fx & 255;
        const int32_t wy = fy & 255;
        // On the last column or row the neighbour offset is 0, so the edge pixel blends with
        // itself and nothing outside the image is read.
        const size_t right = column + 1 < image.width ? pixelSize : 0;
        const size_t below = row + 1 < image.height ? image.rowStride() : 0;
        const uint8_t* p00 = pixels + size_t(row) * image.rowStride() + size_t(column) * pixelSize;
        if (type == kShaderChannels8) {
            float rgba[4];
            for (int c = 0; c < 4; ++c) {
                const int byte = c == 3 ? 3 : 2 - c;
                // Blends in integers, horizontally and then vertically. Values 100 and 200 with
                // weight 64 give 100 + (6400 >> 8) = 125.
                const int top = p00[byte] + ((p00[right + byte] - p00[byte]) * wx >> 8);
                const int bottom =
                    p00[below + byte] + ((p00[below + right + byte] - p00[below + byte]) * wx >> 8);
                rgba[c] = float((top + ((bottom - top) * wy >> 8)) & 255) * kInverse255;
            }
            storeChannels(record, k, rgba);
        } else if (floatChannels > 0) {
            const float u = float(wx) / 256.0f;
            const float v = float(wy) / 256.0f;
            float channels[4];
            for (int c = 0; c < floatChannels; ++c) {
                auto at = [&](size_t offset) {
                    float value;
                    std::memcpy(&value, p00 + offset + size_t(c) * 4, sizeof(value));
                    return value;
                };
                const float top = at(0) + (at(right) - at(0)) * u;
                const float bottom = at(below) + (at(below + right) - at(below)) * u;
                channels[c] = top + (bottom - top) * v;
            }
            storeFloatChannels(record, k, channels, floatChannels);
        }
    }
}

// Replaces whole pixels: a colour the mask leaves out is written as 0 rather than kept from the
// image. Packed outputs are clamped and rounded, float outputs are stored as they are.
void ShaderInterpreter::writeOutput(const ShaderRecord& record) {
    const ShaderImage& output = inputs[0];
    const ShaderStepping& stepping = steppings[0];
    const uint32_t type = output.channelType();
    const uint32_t first = record.operand[0];
    const uint8_t mask = record.mask;
    for (int k = m_firstLane; k < m_laneLimit; ++k) {
        uint8_t* pixel = stepping.data + k * stepping.pixelStride;
        if (type == kShaderChannels8 || type == kShaderChannels16) {
            const bool writesAlpha = selects(mask, 3);
            // This changes the register itself, so records after this one also read 1.0 there.
            if (!writesAlpha) setFloat(first + 3, k, 1.0f);
            const float alpha = writesAlpha ? clampTo(floatLane(first + 3, k), 0, 1) : 1.0f;
            uint16_t lanes[4];  // blue, green, red, alpha
            for (int c = 0; c < 3; ++c) {
                // Colours are limited to alpha, as premultiplied pixels require. Red 0.8 with
                // alpha 0.5 is cut to 0.5, and 127.5 rounds to the even 128 in both lanes.
                const float value = selects(mask, c) ? clampTo(floatLane(first + c, k), 0, alpha) : 0.0f;
                lanes[2 - c] = uint16_t(roundToInt(value * 255.0f));
            }
            lanes[3] = uint16_t(roundToInt(alpha * 255.0f));
            if (type == kShaderChannels16) {
                std::memcpy(pixel, lanes, sizeof(lanes));
            } else {
                for (int c = 0; c < 4; ++c) pixel[c] = uint8_t(lanes[c]);
            }
        } else if (type == kShaderChannelsFloat) {
            // An alpha channel the mask leaves out is written as 0 here, while the packed formats
            // write it as 1.0.
            const int channels = std::clamp(output.channels(), 0, 4);
            for (int c = 0; c < channels; ++c) {
                const float value = selects(mask, c) ? floatLane(first + c, k) : 0.0f;
                std::memcpy(pixel + c * 4, &value, sizeof(value));
            }
        }
    }
}

}  // namespace render
