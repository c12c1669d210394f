#include "vm/verify/OpcodeTable.h"

#include "vm/abc/PoolObject.h"

namespace Quenvar {

namespace {

struct Row {
    uint8_t code;
    int8_t operandCount;
    int8_t canThrow;
    int8_t stackEffect;
    const char* name;
};

// The legal opcodes and the named illegal ones; every other code is illegal and named
// by its hexadecimal value.
constexpr Row kRows[] = {
    {0x01, 0, 0, 0, "bkpt"}, {0x02, 0, 0, 0, "nop"}, {0x03, 0, 1, -1, "throw"},
    {0x04, 1, 1, 0, "getsuper"}, {0x05, 1, 1, -2, "setsuper"}, {0x06, 1, 1, 0, "dxns"},
    {0x07, 0, 1, -1, "dxnslate"}, {0x08, 1, 0, 0, "kill"}, {0x09, 0, 0, 0, "label"},
    {0x0C, 1, 1, -2, "ifnlt"}, {0x0D, 1, 1, -2, "ifnle"}, {0x0E, 1, 1, -2, "ifngt"}, {0x0F, 1, 1, -2, "ifnge"},
    {0x10, 1, 0, 0, "jump"}, {0x11, 1, 0, -1, "iftrue"}, {0x12, 1, 0, -1, "iffalse"},
    {0x13, 1, 1, -2, "ifeq"}, {0x14, 1, 1, -2, "ifne"}, {0x15, 1, 1, -2, "iflt"}, {0x16, 1, 1, -2, "ifle"},
    {0x17, 1, 1, -2, "ifgt"}, {0x18, 1, 1, -2, "ifge"}, {0x19, 1, 0, -2, "ifstricteq"},
    {0x1A, 1, 0, -2, "ifstrictne"}, {0x1B, 2, 0, -1, "lookupswitch"}, {0x1C, 0, 1, -1, "pushwith"},
    {0x1D, 0, 0, 0, "popscope"}, {0x1E, 0, 1, -1, "nextname"}, {0x1F, 0, 1, -1, "hasnext"},
    {0x20, 0, 0, 1, "pushnull"}, {0x21, 0, 0, 1, "pushundefined"}, {0x22, -1, 0, 0, "DISABLED_pushfloat"},
    {0x23, 0, 1, -1, "nextvalue"}, {0x24, 1, 0, 1, "pushbyte"}, {0x25, 1, 0, 1, "pushshort"},
    {0x26, 0, 0, 1, "pushtrue"}, {0x27, 0, 0, 1, "pushfalse"}, {0x28, 0, 0, 1, "pushnan"},
    {0x29, 0, 0, -1, "pop"}, {0x2A, 0, 0, 1, "dup"}, {0x2B, 0, 0, 0, "swap"}, {0x2C, 1, 0, 1, "pushstring"},
    {0x2D, 1, 0, 1, "pushint"}, {0x2E, 1, 0, 1, "pushuint"}, {0x2F, 1, 0, 1, "pushdouble"},
    {0x30, 0, 1, -1, "pushscope"}, {0x31, 1, 0, 1, "pushnamespace"}, {0x32, 2, 1, 1, "hasnext2"},
    {0x33, -1, 1, 0, "lix8"}, {0x34, -1, 1, 0, "lix16"}, {0x35, 0, 1, 0, "li8"}, {0x36, 0, 1, 0, "li16"},
    {0x37, 0, 1, 0, "li32"}, {0x38, 0, 1, 0, "lf32"}, {0x39, 0, 1, 0, "lf64"}, {0x3A, 0, 1, -2, "si8"},
    {0x3B, 0, 1, -2, "si16"}, {0x3C, 0, 1, -2, "si32"}, {0x3D, 0, 1, -2, "sf32"}, {0x3E, 0, 1, -2, "sf64"},
    {0x40, 1, 1, 1, "newfunction"}, {0x41, 1, 1, -1, "call"}, {0x42, 1, 1, 0, "construct"},
    {0x43, 2, 1, 0, "callmethod"}, {0x44, 2, 1, 0, "callstatic"}, {0x45, 2, 1, 0, "callsuper"},
    {0x46, 2, 1, 0, "callproperty"}, {0x47, 0, 0, 0, "returnvoid"}, {0x48, 0, 1, -1, "returnvalue"},
    {0x49, 1, 1, -1, "constructsuper"}, {0x4A, 2, 1, 0, "constructprop"}, {0x4B, -1, 1, 0, "callsuperid"},
    {0x4C, 2, 1, 0, "callproplex"}, {0x4D, -1, 1, 0, "callinterface"}, {0x4E, 2, 1, -1, "callsupervoid"},
    {0x4F, 2, 1, -1, "callpropvoid"}, {0x50, 0, 1, 0, "sxi1"}, {0x51, 0, 1, 0, "sxi8"}, {0x52, 0, 1, 0, "sxi16"},
    {0x53, 1, 1, 0, "applytype"}, {0x54, -1, 0, 0, "DISABLED_pushfloat4"}, {0x55, 1, 1, 1, "newobject"},
    {0x56, 1, 1, 1, "newarray"}, {0x57, 0, 1, 1, "newactivation"}, {0x58, 1, 1, 0, "newclass"},
    {0x59, 1, 1, 0, "getdescendants"}, {0x5A, 1, 1, 1, "newcatch"}, {0x5B, -1, 1, 1, "findpropglobalstrict"},
    {0x5C, -1, 1, 1, "findpropglobal"}, {0x5D, 1, 1, 1, "findpropstrict"}, {0x5E, 1, 1, 1, "findproperty"},
    {0x5F, 1, 1, 1, "finddef"}, {0x60, 1, 1, 1, "getlex"}, {0x61, 1, 1, -2, "setproperty"},
    {0x62, 1, 0, 1, "getlocal"}, {0x63, 1, 0, -1, "setlocal"}, {0x64, 0, 0, 1, "getglobalscope"},
    {0x65, 1, 0, 1, "getscopeobject"}, {0x66, 1, 1, 0, "getproperty"}, {0x67, 1, 0, 1, "getouterscope"},
    {0x68, 1, 1, -2, "initproperty"}, {0x6A, 1, 1, 0, "deleteproperty"}, {0x6C, 1, 1, 0, "getslot"},
    {0x6D, 1, 1, -2, "setslot"}, {0x6E, 1, 0, 1, "getglobalslot"}, {0x6F, 1, 1, -1, "setglobalslot"},
    {0x70, 0, 1, 0, "convert_s"}, {0x71, 0, 1, 0, "esc_xelem"}, {0x72, 0, 1, 0, "esc_xattr"},
    {0x73, 0, 1, 0, "convert_i"}, {0x74, 0, 1, 0, "convert_u"}, {0x75, 0, 1, 0, "convert_d"},
    {0x76, 0, 1, 0, "convert_b"}, {0x77, 0, 1, 0, "convert_o"}, {0x78, 0, 1, 0, "checkfilter"},
    {0x79, -1, 0, 0, "DISABLED_convert_f"}, {0x7A, -1, 0, 0, "DISABLED_unplus"},
    {0x7B, -1, 0, 0, "DISABLED_convert_f4"}, {0x80, 1, 1, 0, "coerce"}, {0x81, 0, 1, 0, "coerce_b"},
    {0x82, 0, 1, 0, "coerce_a"}, {0x83, 0, 1, 0, "coerce_i"}, {0x84, 0, 1, 0, "coerce_d"},
    {0x85, 0, 1, 0, "coerce_s"}, {0x86, 1, 1, 0, "astype"}, {0x87, 0, 1, -1, "astypelate"},
    {0x88, 0, 1, 0, "coerce_u"}, {0x89, 0, 1, 0, "coerce_o"}, {0x90, 0, 1, 0, "negate"},
    {0x91, 0, 1, 0, "increment"}, {0x92, 1, 1, 0, "inclocal"}, {0x93, 0, 1, 0, "decrement"},
    {0x94, 1, 1, 0, "declocal"}, {0x95, 0, 0, 0, "typeof"}, {0x96, 0, 0, 0, "not"}, {0x97, 0, 1, 0, "bitnot"},
    {0xA0, 0, 1, -1, "add"}, {0xA1, 0, 1, -1, "subtract"}, {0xA2, 0, 1, -1, "multiply"},
    {0xA3, 0, 1, -1, "divide"}, {0xA4, 0, 1, -1, "modulo"}, {0xA5, 0, 1, -1, "lshift"},
    {0xA6, 0, 1, -1, "rshift"}, {0xA7, 0, 1, -1, "urshift"}, {0xA8, 0, 1, -1, "bitand"},
    {0xA9, 0, 1, -1, "bitor"}, {0xAA, 0, 1, -1, "bitxor"}, {0xAB, 0, 1, -1, "equals"},
    {0xAC, 0, 1, -1, "strictequals"}, {0xAD, 0, 1, -1, "lessthan"}, {0xAE, 0, 1, -1, "lessequals"},
    {0xAF, 0, 1, -1, "greaterthan"}, {0xB0, 0, 1, -1, "greaterequals"}, {0xB1, 0, 1, -1, "instanceof"},
    {0xB2, 1, 1, 0, "istype"}, {0xB3, 0, 1, -1, "istypelate"}, {0xB4, 0, 1, -1, "in"},
    {0xC0, 0, 1, 0, "increment_i"}, {0xC1, 0, 1, 0, "decrement_i"}, {0xC2, 1, 1, 0, "inclocal_i"},
    {0xC3, 1, 1, 0, "declocal_i"}, {0xC4, 0, 1, 0, "negate_i"}, {0xC5, 0, 1, -1, "add_i"},
    {0xC6, 0, 1, -1, "subtract_i"}, {0xC7, 0, 1, -1, "multiply_i"}, {0xD0, 0, 0, 1, "getlocal0"},
    {0xD1, 0, 0, 1, "getlocal1"}, {0xD2, 0, 0, 1, "getlocal2"}, {0xD3, 0, 0, 1, "getlocal3"},
    {0xD4, 0, 0, -1, "setlocal0"}, {0xD5, 0, 0, -1, "setlocal1"}, {0xD6, 0, 0, -1, "setlocal2"},
    {0xD7, 0, 0, -1, "setlocal3"}, {0xEF, 4, 1, 0, "debug"}, {0xF0, 1, 1, 0, "debugline"},
    {0xF1, 1, 1, 0, "debugfile"}, {0xF2, 1, 0, 0, "bkptline"}, {0xF3, 0, 0, 0, "timestamp"},
    {0xF4, -1, 1, 1, "restargc"}, {0xF5, -1, 1, 1, "restarg"},
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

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
        for (int code = 0; code < 256; ++code) entries[code] = {-1, 0, 0, kHexNames.text[code]};
        for (const Row& row : kRows) entries[row.code] = {row.operandCount, row.canThrow, row.stackEffect, row.name};
    }
};
constexpr Table kTable;

}  // namespace

const OpcodeInfo opcodeTable[256] = {
#define ROW(n) kTable.entries[n]
#define ROW8(n) ROW(n), ROW(n + 1), ROW(n + 2), ROW(n + 3), ROW(n + 4), ROW(n + 5), ROW(n + 6), ROW(n + 7)
#define ROW64(n) ROW8(n), ROW8(n + 8), ROW8(n + 16), ROW8(n + 24), ROW8(n + 32), ROW8(n + 40), ROW8(n + 48), ROW8(n + 56)
    ROW64(0), ROW64(64), ROW64(128), ROW64(192),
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
    if (opcode == OP_debug || opcode == OP_pushbyte) {
        out.byteOperand = *position++;
        --count;
    }
    if (count <= 0) return;
    if (opcode >= 12 && opcode <= 27)
        out.first = uint32_t(readS24(position));
    else
        out.first = PoolObject::readU30(position);
    if (opcode == OP_debug) {
        out.second = *position++;
        PoolObject::readU30(position);
    } else if (count == 2) {
        out.second = PoolObject::readU30(position);
    }
}

}  // namespace Quenvar
