#pragma once
// One bytecode instruction as the traces print it: its name and its operands, with
// names, constants, branch targets and case tables spelled out. Indices outside the
// pool print an "invalid" text instead of failing.

#include <cstdint>

namespace Quenvar {

class PoolObject;
class PrintWriter;

// `position` is the instruction's opcode byte, `codeOffset` its offset in the code.
void formatOpcode(PrintWriter& writer, const uint8_t* position, const uint8_t* codeEnd, uint8_t opcode,
                  int32_t codeOffset, PoolObject* pool);
void formatMultinameIndex(PrintWriter& writer, uint32_t index, PoolObject* pool);

}  // namespace Quenvar
