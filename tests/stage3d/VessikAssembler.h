#pragma once
// A small writer of Vessik programs for the tests: registers and samplers as 64-bit
// operands in the token layout, instructions appended one 24-byte token at a time.
//
//   VessikProgram vertex(kVertexProgram);
//   vertex.op(kM44, out(kOutput, 0), reg(kAttribute, 0), reg(kConstant, 0));

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "stage3d/shaders/VessikFormat.h"

namespace stage3d::vessiktest {

using namespace stage3d::vessik;

// Swizzles written as the four selectors, x first.
constexpr uint8_t swizzle(int x, int y, int z, int w) {
    return uint8_t(x | y << 2 | z << 4 | w << 6);
}
constexpr uint8_t kXYZW = kIdentitySwizzle;

// A direct read.
constexpr uint64_t reg(uint8_t type, uint16_t number, uint8_t sw = kXYZW) {
    return Source{number, 0, sw, type, 0, 0, 0}.encode();
}
// An indirect read of constant `base` + the index register's component + nothing else.
constexpr uint64_t indirect(uint8_t indexType, uint16_t indexNumber, uint8_t component, int8_t offset,
                            uint8_t sw = kXYZW) {
    return Source{indexNumber, offset, sw, kConstant, indexType, component, kIndirectFlag}.encode();
}

struct SamplerFields {
    uint16_t number = 0;
    int8_t bias = 0;
    uint8_t readMode = 0;
    uint8_t dimension = 0;
    uint8_t flags = 0;
    uint8_t wrapping = 0;
    uint8_t mipmapping = 0;
    uint8_t filter = 1;
};
constexpr uint64_t sampler(SamplerFields f) {
    return uint64_t(f.number) | uint64_t(uint8_t(f.bias)) << 16 | uint64_t(kSampler) << 32 |
           uint64_t(f.readMode & 15) << 40 | uint64_t(f.dimension & 15) << 44 | uint64_t(f.flags & 15) << 48 |
           uint64_t(f.wrapping & 15) << 52 | uint64_t(f.mipmapping & 15) << 56 |
           uint64_t(f.filter & 15) << 60;
}
constexpr uint64_t sampler2D(uint16_t number) {
    return sampler({.number = number});
}

constexpr Destination out(uint8_t type, uint16_t number, uint8_t mask = kFullMask) {
    return {type, number, mask};
}

class VessikProgram {
public:
    explicit VessikProgram(uint8_t programType, uint32_t version = 1) {
        bytes = {
            kMagic,   uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16), uint8_t(version >> 24),
            kTypeTag, programType};
    }
    VessikProgram& op(uint32_t opcode, Destination d, uint64_t source1 = 0, uint64_t source2 = 0) {
        Token token{opcode, d.number, d.mask, d.type, source1, source2};
        const size_t at = bytes.size();
        bytes.resize(at + kTokenSize);
        token.write(bytes.data() + at);
        return *this;
    }
    // A condition or `els`/`eif`, which have no destination.
    VessikProgram& cond(uint32_t opcode, uint64_t source1 = 0, uint64_t source2 = 0) {
        return op(opcode, kNoDestination, source1, source2);
    }
    VessikProgram& repeat(int times, uint32_t opcode, Destination d, uint64_t source1 = 0,
                          uint64_t source2 = 0) {
        for (int i = 0; i < times; ++i) op(opcode, d, source1, source2);
        return *this;
    }
    const uint8_t* data() const { return bytes.data(); }
    size_t size() const { return bytes.size(); }

    std::vector<uint8_t> bytes;
};

// The smallest whole programs: the position from attribute 0, the color from varying 0
// (or from a constant).
inline VessikProgram minimalVertex(uint32_t version = 1) {
    VessikProgram program(kVertexProgram, version);
    program.op(kMov, out(kOutput, 0), reg(kAttribute, 0));
    return program;
}
inline VessikProgram minimalFragment(uint32_t version = 1) {
    VessikProgram program(kFragmentProgram, version);
    program.op(kMov, out(kOutput, 0), reg(kConstant, 0));
    return program;
}

}  // namespace stage3d::vessiktest
