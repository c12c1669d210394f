#pragma once
// The table of the 256 opcode bytes of the bytecode format: for each, its operand
// count, whether it can throw, its stack effect and its name. The verifier checks and
// decodes instructions with it, the opcode printer of traces names them with it. Every
// named byte has one row in OpcodeTable.inc, from which this table, the `Opcode` enum
// and the interpreter's dispatch table are all built. An opcode is an input opcode,
// legal in the code the verifier reads, exactly when its operand count is not
// negative; the interpreter has a dispatch entry for exactly the input opcodes. The
// codes the verifier emits itself (findpropglobalstrict, findpropglobal, callsuperid,
// callinterface, lix8, lix16, restargc, restarg) are illegal in input; only code
// writers see them.

#include <cstdint>

namespace Quenvar {

struct OpcodeInfo {
    int8_t operandCount;
    int8_t canThrow;
    int8_t stackEffect;
    const char* name;
};

extern const OpcodeInfo opcodeTable[256];

// Input and Emitted rows of OpcodeTable.inc, as OP_name = byte.
enum Opcode : uint8_t {
#define VM_OPCODE(code, name, kind, operandCount, canThrow, stackEffect) \
    VM_OPCODE_ENUMERATOR_##kind(code, name)
#define VM_OPCODE_ENUMERATOR_Input(code, name) OP_##name = code,
#define VM_OPCODE_ENUMERATOR_Emitted(code, name) OP_##name = code,
#define VM_OPCODE_ENUMERATOR_Reserved(code, name)
#include "vm/verify/OpcodeTable.inc"
#undef VM_OPCODE_ENUMERATOR_Reserved
#undef VM_OPCODE_ENUMERATOR_Emitted
#undef VM_OPCODE_ENUMERATOR_Input
#undef VM_OPCODE
};

// The byte may appear in input code: its row's kind is Input.
inline bool isInputOpcode(uint8_t code) {
    return opcodeTable[code].operandCount >= 0;
}

// A signed 24-bit little-endian branch offset.
inline int32_t readS24(const uint8_t*& position) {
    const int32_t value = int32_t(position[0] | (position[1] << 8) | (int8_t(position[2]) * 65536));
    position += 3;
    return value;
}

// The operands of one instruction as traces and the verifier read them.
struct DecodedOperands {
    uint8_t opcode = 0;
    uint32_t first = 0;   // a u30, or the branch offset (as its 32-bit pattern)
    uint32_t second = 0;  // the second u30 (debug: the register byte's u30 follows)
    uint32_t byteOperand = 0;
};
// Reads the instruction at `position`, which moves past it; lookupswitch's case table
// is not read.
void readOperands(const uint8_t*& position, DecodedOperands& out);

}  // namespace Quenvar
