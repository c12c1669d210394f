#pragma once
// What one validated Vessik program reads and writes, register by register: the
// component masks (bit 0 x to bit 3 w) of every register bank, the sampler operands it
// declares and what it needs of the translators. All zero before filling; the program
// core keeps one per program and replaces it with the usage of the lowered program when
// a translation lowers it.

#include <cstdint>

namespace stage3d {

struct VessikUsage {
    struct ConstantRange {
        uint16_t first;
        uint16_t count;
    };
    static constexpr int kMaxConstantRanges = 8;

    uint8_t programType;
    uint32_t version;
    uint32_t tokenCount;
    uint32_t varyingCount;
    uint64_t fragmentSamplers[16];
    uint64_t vertexSamplers[4];
    uint8_t attributes[16];
    uint8_t varyings[10];
    uint8_t varyingsInConditional[10];
    uint8_t constants[250];
    uint8_t outputs[4];
    uint8_t temporaries[26];
    uint8_t depthOutput;
    uint8_t literals[4];
    uint8_t internalTemporaries[4];
    uint8_t indexRegister;
    uint8_t usesIndirect;
    uint8_t usesSinCos;
    uint8_t usesCompareOrKill;
    uint8_t usesDerivatives;
    uint8_t usesInstanceId;
    uint32_t textureCount;
    uint32_t killCount;
    uint32_t constantRangeCount;
    ConstantRange constantRanges[kMaxConstantRanges];
};

}  // namespace stage3d
