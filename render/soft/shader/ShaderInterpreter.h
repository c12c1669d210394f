#pragma once
// The CPU interpreter of shader programs: a list of 20-byte instruction records working
// on a file of scalar registers, each register holding one 32-bit lane (a float or an
// integer) for each of up to four pixels of a pass.
//
// Record 0 is the header (opcode kHeader): operand 1 is the number of records including
// it, operand 3 the number of registers N. The interpreter takes a program only when it
// is well formed: the header is there, its record count is at least 1 and no more than
// the records given, N is at most kMaxRegisters (the program comes from outside, and its
// register file is allocated up front), some record ends the pass, every operand that
// names a register names one below N and every input byte names an input below the input
// count. A program that is not taken leaves the interpreter without a program, and its
// runs do nothing. Because a taken program names only registers below N and inputs below
// the input count, the operations index the register file and the tables unchecked.
//
// A run walks the output row by row, passWidth pixels per pass; the records run from the
// first up to the first end-of-pass record taken, which steps x once per pass. A pass
// starts with no open condition, so a condition left open by one pass never masks the
// next; the end of a pass is taken even inside a skipped block, so every pass advances x
// by passWidth and a run always ends. The output is
// written like a sequential input is read, lane k at `data` + k x pixelStride, and `data`
// moves once per pass: a program that writes twice in a pass rewrites its pixels instead
// of running past the end of the row.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace render {

// One instruction record, in the little-endian layout the program producer writes.
struct ShaderRecord {
    uint8_t opcode = 0;
    uint8_t flags = 0;  // sampling: bit 0 bilinear
    uint8_t mask = 0;   // sampling and output: bit 3 red, bit 2 green, bit 1 blue, bit 0 alpha
    uint8_t input = 0;  // the input a sample or a coordinate reads
    uint32_t operand[4] = {};
};
static_assert(sizeof(ShaderRecord) == 20);

enum ShaderOpcode : uint8_t {
    kShaderCopy = 0,
    kShaderAdd = 1,
    kShaderSubtract = 2,
    kShaderMultiply = 3,
    kShaderDivide = 4,
    kShaderMin = 5,
    kShaderMax = 6,
    kShaderMod = 7,
    kShaderPow = 8,
    kShaderStep = 9,
    kShaderAtan2 = 10,
    kShaderAbs = 11,
    kShaderReciprocal = 12,
    kShaderSin = 13,
    kShaderCos = 14,
    kShaderTan = 15,
    kShaderAsin = 16,
    kShaderAcos = 17,
    kShaderAtan = 18,
    kShaderSign = 19,
    kShaderSqrt = 20,
    kShaderReciprocalSqrt = 21,
    kShaderExp = 22,
    kShaderExp2 = 23,
    kShaderLog = 24,
    kShaderLog2 = 25,
    kShaderFloor = 26,
    kShaderCeil = 27,
    kShaderFract = 28,
    kShaderFloatEqual = 29,
    kShaderFloatNotEqual = 30,
    kShaderFloatLess = 31,
    kShaderFloatLessEqual = 32,
    kShaderFloatToInt = 33,
    kShaderIntAdd = 48,
    kShaderIntSubtract = 49,
    kShaderIntMultiply = 50,
    kShaderIntDivide = 51,
    kShaderIntNot = 52,
    kShaderIntOr = 53,
    kShaderIntAnd = 54,
    kShaderIntXor = 55,
    kShaderIntEqual = 56,
    kShaderIntNotEqual = 57,
    kShaderIntLess = 58,
    kShaderIntLessEqual = 59,
    kShaderIntToFloat = 60,
    kShaderClearIfFalse = 61,
    kShaderHeader = 129,
    kShaderEndOfPass = 130,
    kShaderConstant = 131,
    kShaderSample = 132,
    kShaderCoordinateX = 133,
    kShaderCoordinateY = 134,
    kShaderWriteOutput = 135,
    kShaderSelect = 136,
    kShaderIf = 137,
    kShaderElse = 138,
    kShaderEndIf = 139,
};

// The channel types of an image's format word.
enum ShaderChannelType : uint32_t {
    kShaderChannels8 = 0,      // bytes blue, green, red, alpha
    kShaderChannels16 = 1,     // RGBI lanes blue, green, red, alpha
    kShaderChannelsFloat = 2,  // floats red, green, blue, alpha
};

// One entry of the input table; entry 0 is the output. The format word holds the channel
// type in bits 0-3, the channels per pixel (signed) in bits 4-7 and the row stride in
// bytes in bits 8-31. An entry without pixels ends the table.
struct ShaderImage {
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t format = 0;
    void* pixels = nullptr;

    static uint32_t formatWord(ShaderChannelType type, int channels, uint32_t rowStride) {
        return uint32_t(type) | (uint32_t(channels) & 15) << 4 | rowStride << 8;
    }
    uint32_t channelType() const { return format & 15; }
    int channels() const { return int(int8_t(uint8_t(format & 0xF0))) >> 4; }
    uint32_t rowStride() const { return format >> 8; }
};

// How one input is walked over a run; set by the code that starts the run.
struct ShaderStepping {
    enum Flags : uint32_t {
        kCoordinatesInUse = 1,  // a coordinate record read this input's coordinates
        kSequential = 2,        // read through `data`, pixel after pixel
        kSamePixel = 4,         // a sequential input that repeats one pixel along the row
        kAdvancePerPass = 8,    // `data` moves per pass: set on every sequential input at run start
    };

    float x[4] = {};
    float y[4] = {};
    float rowX[4] = {};
    float rowY[4] = {};
    // (stepXa, stepXb) is added to a lane's coordinates per pixel, (stepYa, stepYb) to the
    // row start per row.
    float stepXa = 1;
    float stepXb = 0;
    float stepYa = 0;
    float stepYb = 1;
    float passStepX = 0;
    float passStepY = 0;
    float sampleOffsetX = -0.5f;
    float sampleOffsetY = -0.5f;
    uint8_t* data = nullptr;
    int32_t pixelStride = 0;
    int32_t rowSkip = 0;
    uint32_t flags = 0;
};

class ShaderInterpreter {
public:
    static constexpr int kMaxInputs = 16;
    static constexpr int kMaxPassWidth = 4;
    static constexpr uint32_t kMaxRegisters = 65536;

    // `inputCount` is the number of input table entries the program may name, the output
    // included (at most kMaxInputs).
    ShaderInterpreter(std::span<const ShaderRecord> program, std::span<const ShaderImage, kMaxInputs> inputs,
                      int inputCount);
    ShaderInterpreter(const ShaderInterpreter&) = delete;
    ShaderInterpreter& operator=(const ShaderInterpreter&) = delete;

    bool hasProgram() const { return !m_program.empty(); }

    // Runs the program over width x height output pixels, passWidth (1..4) at a time;
    // width is a multiple of passWidth.
    void run(int width, int height, int passWidth);

    ShaderImage inputs[kMaxInputs];
    ShaderStepping steppings[kMaxInputs];
    // The owner of a run may watch it from another thread through these (either may be
    // null): the counter goes up once per row as the row starts, and a set flag stops the
    // run before its next row, leaving the rows after it as they were.
    std::atomic<uint32_t>* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;

    // Lane k of register r as a float or an integer.
    float floatLane(uint32_t r, int k) const;
    int32_t intLane(uint32_t r, int k) const { return int32_t(m_registers[r].lane[k]); }

private:
    struct alignas(16) Register {
        uint32_t lane[4];
    };
    enum class Step { kNext, kJump, kEndPass, kEndRow };

    // The registers a well-formed program needs (one past the highest it names), or none
    // when the program is not taken.
    static std::optional<uint32_t> wellFormedRegisterCount(std::span<const ShaderRecord> program,
                                                           int inputCount);
    void startRun();
    void runRow();
    void endRow(uint8_t* const* rowStart);
    void startPass();
    Step execute(uint32_t index, uint32_t& next);
    void arithmetic(const ShaderRecord& record);
    Step sample(const ShaderRecord& record);
    void sampleSequential(const ShaderRecord& record, ShaderStepping& stepping, const ShaderImage& image);
    void sampleNearest(const ShaderRecord& record, const ShaderStepping& stepping, const ShaderImage& image);
    void sampleBilinear(const ShaderRecord& record, const ShaderStepping& stepping, const ShaderImage& image);
    void storeChannels(const ShaderRecord& record, int k, const float (&rgba)[4]);
    void storeFloatChannels(const ShaderRecord& record, int k, const float* channels, int count);
    void writeOutput(const ShaderRecord& record);
    void coordinates(const ShaderRecord& record, bool wantY);
    Step endOfPass();
    Step beginIf(const ShaderRecord& record, uint32_t index);
    Step endIf(uint32_t& next);
    void recomputeMasked();
    void setFloat(uint32_t r, int k, float value);

    std::vector<ShaderRecord> m_program;
    std::vector<Register> m_registers;
    int m_inputCount = 0;
    int m_runInputs = 0;
    int m_width = 0;
    int m_passWidth = 0;
    int m_x = 0;
    int m_firstLane = 0;
    int m_laneLimit = 0;
    // The condition stack: one skip flag per open `if`; `m_masked` is their OR.
    std::vector<uint8_t> m_skip;
    uint32_t m_conditionCapacity = 0;
    bool m_conditionCapacitySet = false;
    uint32_t m_outermostIf = 0;
    bool m_masked = false;
};

}  // namespace render
