#pragma once
// The shader resources of the two baseline profiles. A validated Vessik program is
// translated once more into the instruction stream of the shader model those profiles
// stand for (shader model 2.0 for "baselineConstrained", 2.x for "baseline", 3.0 for
// Vessik version 2 and later); the stream is only counted (instruction, ALU and texture
// slots, constant, temporary and input registers, dependent texture reads) and compared
// with fixed limits. A program the translation cannot express is not tested.

#include <cstddef>
#include <cstdint>

#include "stage3d/shaders/VessikErrorReport.h"
#include "stage3d/shaders/VessikUsage.h"

namespace stage3d {

// Each detected value beside its limit, for one program.
struct NativeShaderCounts {
    uint32_t instructionSlots, instructionLimit;
    uint32_t aluSlots, aluLimit;
    uint32_t textureSlots, textureLimit;
    uint32_t constants, constantLimit;
    uint32_t temporaries, temporaryLimit;
    uint32_t inputs, inputLimit;
    uint32_t dependentReads, dependentReadLimit;
};

class NativeShaderModel {
public:
    NativeShaderModel(bool constrained, bool compactAttributes);

    // Builds and counts the stream of one program; false when it cannot be expressed.
    // A program the lowering changes is counted lowered, and `usage` becomes its usage.
    bool build(uint8_t programType, const uint8_t* bytes, size_t length, VessikUsage& usage);

    uint8_t constrained;
    uint8_t compactAttributes;
    NativeShaderCounts counts{};
    uint16_t literalBase = 0;
    uint16_t internalBase = 0;
    uint16_t positionTemp = 0;
    uint16_t positionConstant = 254;
    uint16_t attributeMap[16]{};
    int16_t instanceInput = -1;
    uint32_t version;
};

// False after recording the first limit the counts exceed in `report`.
bool checkNativeLimits(const NativeShaderCounts& counts, VessikErrorReport* report, bool isVertex);

}  // namespace stage3d
