/*
 * Builds the table of all 256 opcode bytes at compile time from a sorted row list, and decodes an
 * instruction's operands with it. Bytes without a row get a hexadecimal name and the operand count
 * -1, which marks them as illegal input. That count also drives readOperands, with branches, debug
 * and pushbyte handled apart.
 */
#include "vm/verify/OpcodeTable.h"

#include <cstddef>
#include <iterator>

#include "vm/abc/PoolObject.h"

namespace Quenvar {

namespace {

enum class OpcodeKind : uint8_t { Input, Emitted, Reserved };

struct OpcodeRow {
    uint8_t code;
    OpcodeKind kind;
    int8_t operandCount;
    int8_t canThrow;
    int8_t stackEffect;
    const char* name;
};

// The rows of OpcodeTable.inc; every other code is illegal and named by its hexadecimal
// value.
constexpr OpcodeRow kOpcodeRows[] = {
#define VM_OPCODE(code, name, kind, operandCount, canThrow, stackEffect) \
    {code, OpcodeKind::kind, operandCount, canThrow, stackEffect, #name},
#include "vm/verify/OpcodeTable.inc"
#undef VM_OPCODE
};

constexpr bool codesStrictlyIncrease() {
    for (size_t i = 1; i < std::size(kOpcodeRows); ++i)
        if (kOpcodeRows[i - 1].code >= kOpcodeRows[i].code) return false;
    return true;
}
static_assert(codesStrictlyIncrease(), "a code with two rows would keep only its last");

constexpr bool operandCountMarksInputOpcodes() {
    for (const OpcodeRow& row : kOpcodeRows)
        if ((row.kind == OpcodeKind::Input) != (row.operandCount >= 0)) return false;
    return true;
}
static_assert(operandCountMarksInputOpcodes(), "isInputOpcode reads the kind from the operand count");

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Storage for the names of bytes without a row, since the table keeps only pointers. Byte 0xA7
// splits into 10 and 7, which gives "0xA7" and a closing zero.
struct HexNames {
    char text[256][5];
    constexpr HexNames() : text{} {
        for (int code = 0; code < 256; ++code) {
            text[code][0] = '0';
            text[code][1] = 'x';
            text[code][2] = kHexDigits[code >> 4];
            text[code][3] = kHexDigits[code & 15];
            text[code][4] = 0;
        }
    }
};
constexpr HexNames kHexNames;

struct Table {
    OpcodeInfo entries[256];
    constexpr Table() : entries{} {
        // Each entry is first filled as illegal, then the rows overwrite theirs; the other order
        // would wipe the rows.
        for (int code = 0; code < 256; ++code) entries[code] = {-1, 0, 0, kHexNames.text[code]};
        for (const OpcodeRow& row : kOpcodeRows)
            entries[row.code] = {row.operandCount, row.canThrow, row.stackEffect, row.name};
    }
};
constexpr Table kTable;

}  // namespace

// Constant expressions fill the array, so it is ready before any dynamic initializer runs.
const OpcodeInfo opcodeTable[256] = {
#define ROW(n) kTable.entries[n]
#define ROW8(n) ROW(n), ROW(n + 1), ROW(n + 2), ROW(n + 3), ROW(n + 4), ROW(n + 5), ROW(n + 6), ROW(n + 7)
#define ROW64(n) \
    ROW8(n), ROW8(n + 8), ROW8(n + 16), ROW8(n + 24), ROW8(n + 32), ROW8(n + 40), ROW8(n + 48), ROW8(n + 56)
    ROW64(0),
    ROW64(64),
    ROW64(128),
    ROW64(192),
#undef ROW64
#undef ROW8
#undef ROW
};

// debug and pushbyte take a single byte as their first operand.
void readOperands(const uint8_t*& position, DecodedOperands& out) {
    const uint8_t opcode = *position++;
    out = {};
    out.opcode = opcode;
    int count = opcodeTable[opcode].operandCount;
    // The raw byte uses up one operand, so an opcode with a count of one is finished after it.
    if (opcode == OP_debug || opcode == OP_pushbyte) {
        out.byteOperand = *position++;
        --count;
    }
    if (count <= 0) return;
    // Offsets keep their sign as a 32-bit pattern: -4 is stored as 0xFFFFFFFC and casts back to
    // -4.
    if (opcode >= OP_ifnlt && opcode <= OP_lookupswitch)
        out.first = uint32_t(readS24(position));
    else
        out.first = PoolObject::readU30(position);
    if (opcode == OP_debug) {
        out.second = *position++;
        // This last operand is read only to move `position` past it.
        PoolObject::readU30(position);
    } else if (count == 2) {
        out.second = PoolObject::readU30(position);
    }
}

}  // namespace Quenvar
