#pragma once
// Hand-assembled shader programs for the tests: one record from its opcode, operands,
// channel mask and input; a constant; and the header put in front of a body.

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/soft/shader/ShaderInterpreter.h"

namespace render::testing {

inline ShaderRecord op(uint8_t opcode, uint32_t r1 = 0, uint32_t r2 = 0, uint32_t r3 = 0, uint32_t r4 = 0,
                       uint8_t mask = 0, uint8_t input = 0) {
    ShaderRecord r;
    r.opcode = opcode;
    r.operand[0] = r1;
    r.operand[1] = r2;
    r.operand[2] = r3;
    r.operand[3] = r4;
    r.mask = mask;
    r.input = input;
    return r;
}

inline ShaderRecord constant(uint32_t r, float value) {
    return op(kShaderConstant, r, 0, 0, std::bit_cast<uint32_t>(value));
}

inline std::vector<ShaderRecord> withHeader(std::vector<ShaderRecord> body, uint32_t registers) {
    body.insert(body.begin(), op(kShaderHeader, uint32_t(body.size() + 1), 0, registers));
    return body;
}

// Registers 0-1 the coordinates of input 1 (a filter's source), 2-5 its sample there
// (red, green, blue, alpha).
inline std::vector<ShaderRecord> sampleOfInputOneHere(uint8_t flags = 0) {
    ShaderRecord sample = op(kShaderSample, 2, 0, 1, 0, 15, 1);
    sample.flags = flags;
    return {op(kShaderCoordinateX, 0, 0, 0, 0, 0, 1), op(kShaderCoordinateY, 1, 0, 0, 0, 0, 1), sample};
}

// Premultiplied inversion of input 1: each colour channel becomes alpha less itself.
inline std::vector<ShaderRecord> invertingProgram() {
    std::vector<ShaderRecord> body = sampleOfInputOneHere();
    body.insert(body.end(),
                {op(kShaderSubtract, 6, 2, 5), op(kShaderSubtract, 7, 3, 5), op(kShaderSubtract, 8, 4, 5),
                 op(kShaderCopy, 9, 5), op(kShaderWriteOutput, 6, 0, 0, 0, 15), op(kShaderEndOfPass)});
    return withHeader(std::move(body), 10);
}

}  // namespace render::testing
