#pragma once
// The Vessik shader bytecode: a 7-byte header (magic 0xA0, a 32-bit little-endian
// version, tag 0xA1, program type 0 vertex or 1 fragment) followed by 24-byte tokens.
// A token is an opcode (u32), a destination (register u16, write mask u8, type u8) and
// two 64-bit source operands. A source holds its register number (u16), a signed
// indirect offset, a swizzle of four 2-bit selectors, its type, the index register's
// type and component, and 0x80 in its last byte when it is read indirectly. Source 2 of
// a texture instruction is a sampler operand instead, whose fields are bit ranges.
//
// Everything here reads bytes that came from a script: the readers take any bytes and
// never look past a token.

#include <cstdint>
#include <cstring>

namespace stage3d::vessik {

inline constexpr uint32_t kHeaderSize = 7;
inline constexpr uint32_t kTokenSize = 24;
inline constexpr uint32_t kMinimumProgramSize = kHeaderSize + kTokenSize;
inline constexpr uint8_t kMagic = 0xA0;
inline constexpr uint8_t kTypeTag = 0xA1;
inline constexpr uint32_t kCurrentVersion = 4;
inline constexpr uint8_t kVertexProgram = 0;
inline constexpr uint8_t kFragmentProgram = 1;
inline constexpr uint8_t kIdentitySwizzle = 0xE4;
inline constexpr uint8_t kXXXX = 0x00, kYYYY = 0x55, kZZZZ = 0xAA, kWWWW = 0xFF;
inline constexpr uint8_t kFullMask = 15;
inline constexpr uint8_t kIndirectFlag = 0x80;

enum Opcode : uint32_t {
    kMov = 0x00,
    kAdd,
    kSub,
    kMul,
    kDiv,
    kRcp,
    kMin,
    kMax,
    kFrc,
    kSqt,
    kRsq,
    kPow,
    kLog,
    kExp,
    kNrm,
    kSin,
    kCos,
    kCrs,
    kDp3,
    kDp4,
    kAbs,
    kNeg,
    kSat,
    kM33,
    kM44,
    kM43,
    kDdx,
    kDdy,
    kIfe,
    kIne,
    kIfg,
    kIfl,
    kEls,
    kEif,
    kReserved22,
    kReserved23,
    kReserved24,
    kReserved25,
    kTed,
    kKil,
    kTex,
    kSge,
    kSlt,
    kSgn,
    kSeq,
    kSne,
    kTld,
    kOpcodeCount
};

enum RegisterType : uint8_t {
    kAttribute = 0,
    kConstant = 1,
    kTemporary = 2,
    kOutput = 3,
    kVarying = 4,
    kSampler = 5,
    kDepthOutput = 6,
    kInstanceId = 7,
    kLiteralConstant = 17,
    kInternalTemporary = 18,
    kInlineTemporary = 19,
    kIndexRegister = 22,
};

// The registers of the programs the lowering pass writes.
inline bool isInternalType(uint8_t type) {
    return type == kLiteralConstant || type == kInternalTemporary || type == kInlineTemporary ||
           type == kIndexRegister;
}

// How an instruction uses one of its source operands.
enum class SourceKind : uint8_t { None, Value, Scalar, Sampler, Block3, Block4 };

struct OpcodeInfo {
    const char* name;
    SourceKind source1;
    SourceKind source2;
    bool source1NoIndirect;
    bool source2NoIndirect;
};
// The row of an opcode below kOpcodeCount.
const OpcodeInfo& opcodeInfo(uint32_t opcode);

inline bool readsSource2(uint32_t opcode) {
    return opcodeInfo(opcode).source2 != SourceKind::None;
}
inline bool opensConditional(uint32_t opcode) {
    return opcode >= kIfe && opcode <= kIfl;
}
// `ife` to `eif` and `kil` have no destination: their 32 destination bits are zero.
inline bool hasNoDestination(uint32_t opcode) {
    return (opcode >= kIfe && opcode <= kEif) || opcode == kKil;
}
// `els` to `ted`: the instructions whose sources the constant and indirect rules skip.
inline bool isElseToTed(uint32_t opcode) {
    return opcode >= kEls && opcode <= kTed;
}
inline bool isTextureInstruction(uint32_t opcode) {
    return opcode == kTex || opcode == kTld || opcode == kTed;
}
inline bool isBroadcastSwizzle(uint8_t swizzle) {
    return swizzle == 0x00 || swizzle == 0x55 || swizzle == 0xAA || swizzle == 0xFF;
}
// The selector (0 x to 3 w) a swizzle gives component `component`.
inline uint8_t selectorOf(uint8_t swizzle, int component) {
    return (swizzle >> (2 * component)) & 3;
}
// The components a swizzle names over all four places.
inline uint8_t componentsOf(uint8_t swizzle) {
    uint8_t mask = 0;
    for (int component = 0; component < 4; ++component) mask |= uint8_t(1u << selectorOf(swizzle, component));
    return mask;
}

inline uint32_t readU32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;  // the formats here are little-endian, as the hosts are
}
inline uint64_t readU64(const uint8_t* bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, 8);
    return value;
}

struct Source {
    uint16_t number;
    int8_t offset;
    uint8_t swizzle;
    uint8_t type;
    uint8_t indexType;
    uint8_t indexComponent;
    uint8_t indirectByte;

    static constexpr Source decode(uint64_t bits) {
        Source source{};
        source.number = uint16_t(bits);
        source.offset = int8_t(uint8_t(bits >> 16));
        source.swizzle = uint8_t(bits >> 24);
        source.type = uint8_t(bits >> 32);
        source.indexType = uint8_t(bits >> 40);
        source.indexComponent = uint8_t(bits >> 48);
        source.indirectByte = uint8_t(bits >> 56);
        return source;
    }
    constexpr uint64_t encode() const {
        return uint64_t(number) | uint64_t(uint8_t(offset)) << 16 | uint64_t(swizzle) << 24 |
               uint64_t(type) << 32 | uint64_t(indexType) << 40 | uint64_t(indexComponent) << 48 |
               uint64_t(indirectByte) << 56;
    }
    bool isIndirect() const { return indirectByte == kIndirectFlag; }
};

struct Sampler {
    static uint16_t number(uint64_t bits) { return uint16_t(bits); }
    static int8_t bias(uint64_t bits) { return int8_t(uint8_t(bits >> 16)); }
    static uint8_t type(uint64_t bits) { return uint8_t(bits >> 32); }
    static uint8_t readMode(uint64_t bits) { return uint8_t(bits >> 40) & 15; }
    static uint8_t dimension(uint64_t bits) { return uint8_t(bits >> 44) & 15; }
    static uint8_t specialFlags(uint64_t bits) { return uint8_t(bits >> 48) & 15; }
    static uint8_t wrapping(uint64_t bits) { return uint8_t(bits >> 52) & 15; }
    static uint8_t mipmapping(uint64_t bits) { return uint8_t(bits >> 56) & 15; }
    static uint8_t filter(uint64_t bits) { return uint8_t(bits >> 60) & 15; }
    static constexpr uint64_t kSpecialFlagBits = uint64_t(15) << 48;
    // Flag bit 3 marks a sampler whose read mode was already rewritten by the lowering.
    static constexpr uint64_t kLoweredFlag = uint64_t(8) << 48;
    static constexpr uint8_t kDimension2D = 0;
    static constexpr uint8_t kDimensionCube = 1;
};

struct Destination {
    uint8_t type;
    uint16_t number;
    uint8_t mask;
};
// The 32 destination bits of `ife` to `eif` and `kil`.
inline constexpr Destination kNoDestination{0, 0, 0};

struct Token {
    uint32_t opcode;
    uint16_t destinationNumber;
    uint8_t destinationMask;
    uint8_t destinationType;
    uint64_t source1;
    uint64_t source2;

    static Token read(const uint8_t* bytes) {
        Token token;
        token.opcode = readU32(bytes);
        token.destinationNumber = uint16_t(bytes[4] | bytes[5] << 8);
        token.destinationMask = bytes[6];
        token.destinationType = bytes[7];
        token.source1 = readU64(bytes + 8);
        token.source2 = readU64(bytes + 16);
        return token;
    }
    void write(uint8_t* bytes) const {
        std::memcpy(bytes, &opcode, 4);
        bytes[4] = uint8_t(destinationNumber);
        bytes[5] = uint8_t(destinationNumber >> 8);
        bytes[6] = destinationMask;
        bytes[7] = destinationType;
        std::memcpy(bytes + 8, &source1, 8);
        std::memcpy(bytes + 16, &source2, 8);
    }
    uint32_t destinationBits() const {
        return uint32_t(destinationNumber) | uint32_t(destinationMask) << 16 |
               uint32_t(destinationType) << 24;
    }
};

inline uint32_t versionOf(const uint8_t* program) {
    return readU32(program + 1);
}
inline uint32_t tokenCountOf(size_t length) {
    return length < kHeaderSize ? 0 : uint32_t((length - kHeaderSize) / kTokenSize);
}

// One row of the limits a program is held to; six levels, 0 to 5.
struct LimitRow {
    uint16_t attributes;
    uint16_t vertexConstants;
    uint16_t fragmentConstants;
    uint16_t temporaries;
    uint16_t varyings;
    uint16_t fragmentSamplers;
    uint16_t colorOutputs;
    uint16_t depthOutputs;
    uint16_t tokens;
    uint16_t nesting;
    uint16_t vertexSamplers;
};
inline constexpr int kLimitLevelCount = 6;
const LimitRow& limitRow(int level);
// The level a program of `version` is held to under `profileLevel` (0 to 5; any other
// value counts as 1).
int limitLevelFor(uint32_t version, int profileLevel);

// The four values of literal constant register 0 to 3 of the lowered programs.
const float* literalValues(int literal);

}  // namespace stage3d::vessik
