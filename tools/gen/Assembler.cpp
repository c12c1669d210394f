/*
 * Assembles the textual instructions of one method body into AVM2 bytecode, with its exception
 * table and frame sizes. An Assembly first reads the lines, turning operands into bytes and labels
 * into instruction indices; it then lays out byte offsets, encodes the code with its branch
 * distances, and finally follows the paths through it to check and measure the stack and scope
 * depths. The opcodes table steers these steps through operand formats, stack effects and flags.
 * Constants, names, methods and classes go through AsmOperands, which gives the index to write.
 * Faults are thrown as DeclError with a source position.
 */
#include "tools/gen/Assembler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>

#include "tools/abc/AbcBytes.h"

namespace abcgen::decl {

namespace {

// The shape of an instruction's operands, in the source and in the bytes. read() has a case for
// each; layout() and encode() treat only Branch and Switch apart, because label distances are
// unknown until all sizes are.
enum class Format {
    None,
    Byte,   // signed byte (pushbyte) or unsigned byte (getscopeobject)
    Short,  // pushshort: low 16 bits, sign-extended by the reader
    U30,    // a count, slot or line
    Register,
    Int,
    UInt,
    Double,
    String,
    Namespace,
    Name,      // a multiname
    NameArgc,  // a multiname and an argument count
    Argc,
    MethodArgc,  // callstatic
    DispArgc,    // callmethod
    Method,      // newfunction
    Class,       // newclass
    Branch,
    Switch,
    TwoRegisters,
    Debug,
};

namespace Flag {
// Flags are single bits, so that a row can combine them. After an instruction with this one,
// analyse() goes on only to its branch targets, if it has some.
inline constexpr unsigned Ends = 1;           // no fall-through
// The row's own pops leave the arguments out: call pops 2 there, so with three arguments it takes
// 5 values.
inline constexpr unsigned PopsArgc = 2;       // pops the argument count as well
// Each property takes a name and a value, so a count of 3 pops 6.
inline constexpr unsigned PopsTwiceArgc = 4;  // newobject
// How many parts there are depends on the name, so the number comes from the operand and not from
// the table.
inline constexpr unsigned PopsRuntime = 8;    // pops the runtime parts of its name
inline constexpr unsigned PushesScope = 16;
inline constexpr unsigned PopsScope = 32;
// This flag and the next do not touch the depths; encode() passes them on as facts about the whole
// method.
inline constexpr unsigned SetsDxns = 64;
inline constexpr unsigned Activation = 128;
}  // namespace Flag

// One row of the instruction table. A new instruction needs correct pops, pushes and flags here,
// as the depth checks and the computed maxStack rest on them.
struct Opcode {
    const char* name;
    uint8_t byte;
    Format format;
    // The values popped whatever the operands are; the Pops flags add the variable part.
    int pops;
    int pushes;
    unsigned flags;
    // These instructions carry no register operand, so read() learns from this field which local
    // they touch. It is -1 for the others.
    int fixedRegister;  // getlocal0 .. setlocal3
};

constexpr unsigned R = Flag::PopsRuntime;
constexpr unsigned A = Flag::PopsArgc;

// Lookups by name and by byte both scan from the top and stop at the first match, so a name or
// byte must not be given to two rows.
const Opcode opcodes[] = {
    {"bkpt", 0x01, Format::None, 0, 0, 0, -1},
    {"nop", 0x02, Format::None, 0, 0, 0, -1},
    {"throw", 0x03, Format::None, 1, 0, Flag::Ends, -1},
    {"getsuper", 0x04, Format::Name, 1, 1, R, -1},
    {"setsuper", 0x05, Format::Name, 2, 0, R, -1},
    {"dxns", 0x06, Format::String, 0, 0, Flag::SetsDxns, -1},
    {"dxnslate", 0x07, Format::None, 1, 0, Flag::SetsDxns, -1},
    {"kill", 0x08, Format::Register, 0, 0, 0, -1},
    {"label", 0x09, Format::None, 0, 0, 0, -1},
    {"ifnlt", 0x0C, Format::Branch, 2, 0, 0, -1},
    {"ifnle", 0x0D, Format::Branch, 2, 0, 0, -1},
    {"ifngt", 0x0E, Format::Branch, 2, 0, 0, -1},
    {"ifnge", 0x0F, Format::Branch, 2, 0, 0, -1},
    {"jump", 0x10, Format::Branch, 0, 0, Flag::Ends, -1},
    {"iftrue", 0x11, Format::Branch, 1, 0, 0, -1},
    {"iffalse", 0x12, Format::Branch, 1, 0, 0, -1},
    {"ifeq", 0x13, Format::Branch, 2, 0, 0, -1},
    {"ifne", 0x14, Format::Branch, 2, 0, 0, -1},
    {"iflt", 0x15, Format::Branch, 2, 0, 0, -1},
    {"ifle", 0x16, Format::Branch, 2, 0, 0, -1},
    {"ifgt", 0x17, Format::Branch, 2, 0, 0, -1},
    {"ifge", 0x18, Format::Branch, 2, 0, 0, -1},
    {"ifstricteq", 0x19, Format::Branch, 2, 0, 0, -1},
    {"ifstrictne", 0x1A, Format::Branch, 2, 0, 0, -1},
    {"lookupswitch", 0x1B, Format::Switch, 1, 0, Flag::Ends, -1},
    {"pushwith", 0x1C, Format::None, 1, 0, Flag::PushesScope, -1},
    {"popscope", 0x1D, Format::None, 0, 0, Flag::PopsScope, -1},
    {"nextname", 0x1E, Format::None, 2, 1, 0, -1},
    {"hasnext", 0x1F, Format::None, 2, 1, 0, -1},
    {"pushnull", 0x20, Format::None, 0, 1, 0, -1},
    {"pushundefined", 0x21, Format::None, 0, 1, 0, -1},
    {"nextvalue", 0x23, Format::None, 2, 1, 0, -1},
    {"pushbyte", 0x24, Format::Byte, 0, 1, 0, -1},
    {"pushshort", 0x25, Format::Short, 0, 1, 0, -1},
    {"pushtrue", 0x26, Format::None, 0, 1, 0, -1},
    {"pushfalse", 0x27, Format::None, 0, 1, 0, -1},
    {"pushnan", 0x28, Format::None, 0, 1, 0, -1},
    {"pop", 0x29, Format::None, 1, 0, 0, -1},
    {"dup", 0x2A, Format::None, 1, 2, 0, -1},
    {"swap", 0x2B, Format::None, 2, 2, 0, -1},
    {"pushstring", 0x2C, Format::String, 0, 1, 0, -1},
    {"pushint", 0x2D, Format::Int, 0, 1, 0, -1},
    {"pushuint", 0x2E, Format::UInt, 0, 1, 0, -1},
    {"pushdouble", 0x2F, Format::Double, 0, 1, 0, -1},
    {"pushscope", 0x30, Format::None, 1, 0, Flag::PushesScope, -1},
    {"pushnamespace", 0x31, Format::Namespace, 0, 1, 0, -1},
    {"hasnext2", 0x32, Format::TwoRegisters, 0, 1, 0, -1},
    {"li8", 0x35, Format::None, 1, 1, 0, -1},
    {"li16", 0x36, Format::None, 1, 1, 0, -1},
    {"li32", 0x37, Format::None, 1, 1, 0, -1},
    {"lf32", 0x38, Format::None, 1, 1, 0, -1},
    {"lf64", 0x39, Format::None, 1, 1, 0, -1},
    {"si8", 0x3A, Format::None, 2, 0, 0, -1},
    {"si16", 0x3B, Format::None, 2, 0, 0, -1},
    {"si32", 0x3C, Format::None, 2, 0, 0, -1},
    {"sf32", 0x3D, Format::None, 2, 0, 0, -1},
    {"sf64", 0x3E, Format::None, 2, 0, 0, -1},
    {"newfunction", 0x40, Format::Method, 0, 1, 0, -1},
    {"call", 0x41, Format::Argc, 2, 1, A, -1},
    {"construct", 0x42, Format::Argc, 1, 1, A, -1},
    {"callmethod", 0x43, Format::DispArgc, 1, 1, A, -1},
    {"callstatic", 0x44, Format::MethodArgc, 1, 1, A, -1},
    {"callsuper", 0x45, Format::NameArgc, 1, 1, A | R, -1},
    {"callproperty", 0x46, Format::NameArgc, 1, 1, A | R, -1},
    {"returnvoid", 0x47, Format::None, 0, 0, Flag::Ends, -1},
    {"returnvalue", 0x48, Format::None, 1, 0, Flag::Ends, -1},
    {"constructsuper", 0x49, Format::Argc, 1, 0, A, -1},
    {"constructprop", 0x4A, Format::NameArgc, 1, 1, A | R, -1},
    {"callproplex", 0x4C, Format::NameArgc, 1, 1, A | R, -1},
    {"callsupervoid", 0x4E, Format::NameArgc, 1, 0, A | R, -1},
    {"callpropvoid", 0x4F, Format::NameArgc, 1, 0, A | R, -1},
    {"sxi1", 0x50, Format::None, 1, 1, 0, -1},
    {"sxi8", 0x51, Format::None, 1, 1, 0, -1},
    {"sxi16", 0x52, Format::None, 1, 1, 0, -1},
    {"applytype", 0x53, Format::Argc, 1, 1, A, -1},
    {"newobject", 0x55, Format::Argc, 0, 1, Flag::PopsTwiceArgc, -1},
    {"newarray", 0x56, Format::Argc, 0, 1, A, -1},
    {"newactivation", 0x57, Format::None, 0, 1, Flag::Activation, -1},
    {"newclass", 0x58, Format::Class, 1, 1, 0, -1},
    {"getdescendants", 0x59, Format::Name, 1, 1, R, -1},
    {"newcatch", 0x5A, Format::U30, 0, 1, 0, -1},
    {"findpropstrict", 0x5D, Format::Name, 0, 1, R, -1},
    {"findproperty", 0x5E, Format::Name, 0, 1, R, -1},
    {"finddef", 0x5F, Format::Name, 0, 1, 0, -1},
    {"getlex", 0x60, Format::Name, 0, 1, 0, -1},
    {"setproperty", 0x61, Format::Name, 2, 0, R, -1},
    {"getlocal", 0x62, Format::Register, 0, 1, 0, -1},
    {"setlocal", 0x63, Format::Register, 1, 0, 0, -1},
    {"getglobalscope", 0x64, Format::None, 0, 1, 0, -1},
    {"getscopeobject", 0x65, Format::Byte, 0, 1, 0, -1},
    {"getproperty", 0x66, Format::Name, 1, 1, R, -1},
    {"getouterscope", 0x67, Format::U30, 0, 1, 0, -1},
    {"initproperty", 0x68, Format::Name, 2, 0, R, -1},
    {"deleteproperty", 0x6A, Format::Name, 1, 1, R, -1},
    {"getslot", 0x6C, Format::U30, 1, 1, 0, -1},
    {"setslot", 0x6D, Format::U30, 2, 0, 0, -1},
    {"getglobalslot", 0x6E, Format::U30, 0, 1, 0, -1},
    {"setglobalslot", 0x6F, Format::U30, 1, 0, 0, -1},
    {"convert_s", 0x70, Format::None, 1, 1, 0, -1},
    {"esc_xelem", 0x71, Format::None, 1, 1, 0, -1},
    {"esc_xattr", 0x72, Format::None, 1, 1, 0, -1},
    {"convert_i", 0x73, Format::None, 1, 1, 0, -1},
    {"convert_u", 0x74, Format::None, 1, 1, 0, -1},
    {"convert_d", 0x75, Format::None, 1, 1, 0, -1},
    {"convert_b", 0x76, Format::None, 1, 1, 0, -1},
    {"convert_o", 0x77, Format::None, 1, 1, 0, -1},
    {"checkfilter", 0x78, Format::None, 1, 1, 0, -1},
    {"coerce", 0x80, Format::Name, 1, 1, 0, -1},
    {"coerce_b", 0x81, Format::None, 1, 1, 0, -1},
    {"coerce_a", 0x82, Format::None, 1, 1, 0, -1},
    {"coerce_i", 0x83, Format::None, 1, 1, 0, -1},
    {"coerce_d", 0x84, Format::None, 1, 1, 0, -1},
    {"coerce_s", 0x85, Format::None, 1, 1, 0, -1},
    {"astype", 0x86, Format::Name, 1, 1, 0, -1},
    {"astypelate", 0x87, Format::None, 2, 1, 0, -1},
    {"coerce_u", 0x88, Format::None, 1, 1, 0, -1},
    {"coerce_o", 0x89, Format::None, 1, 1, 0, -1},
    {"negate", 0x90, Format::None, 1, 1, 0, -1},
    {"increment", 0x91, Format::None, 1, 1, 0, -1},
    {"inclocal", 0x92, Format::Register, 0, 0, 0, -1},
    {"decrement", 0x93, Format::None, 1, 1, 0, -1},
    {"declocal", 0x94, Format::Register, 0, 0, 0, -1},
    {"typeof", 0x95, Format::None, 1, 1, 0, -1},
    {"not", 0x96, Format::None, 1, 1, 0, -1},
    {"bitnot", 0x97, Format::None, 1, 1, 0, -1},
    {"add", 0xA0, Format::None, 2, 1, 0, -1},
    {"subtract", 0xA1, Format::None, 2, 1, 0, -1},
    {"multiply", 0xA2, Format::None, 2, 1, 0, -1},
    {"divide", 0xA3, Format::None, 2, 1, 0, -1},
    {"modulo", 0xA4, Format::None, 2, 1, 0, -1},
    {"lshift", 0xA5, Format::None, 2, 1, 0, -1},
    {"rshift", 0xA6, Format::None, 2, 1, 0, -1},
    {"urshift", 0xA7, Format::None, 2, 1, 0, -1},
    {"bitand", 0xA8, Format::None, 2, 1, 0, -1},
    {"bitor", 0xA9, Format::None, 2, 1, 0, -1},
    {"bitxor", 0xAA, Format::None, 2, 1, 0, -1},
    {"equals", 0xAB, Format::None, 2, 1, 0, -1},
    {"strictequals", 0xAC, Format::None, 2, 1, 0, -1},
    {"lessthan", 0xAD, Format::None, 2, 1, 0, -1},
    {"lessequals", 0xAE, Format::None, 2, 1, 0, -1},
    {"greaterthan", 0xAF, Format::None, 2, 1, 0, -1},
    {"greaterequals", 0xB0, Format::None, 2, 1, 0, -1},
    {"instanceof", 0xB1, Format::None, 2, 1, 0, -1},
    {"istype", 0xB2, Format::Name, 1, 1, 0, -1},
    {"istypelate", 0xB3, Format::None, 2, 1, 0, -1},
    {"in", 0xB4, Format::None, 2, 1, 0, -1},
    {"increment_i", 0xC0, Format::None, 1, 1, 0, -1},
    {"decrement_i", 0xC1, Format::None, 1, 1, 0, -1},
    {"inclocal_i", 0xC2, Format::Register, 0, 0, 0, -1},
    {"declocal_i", 0xC3, Format::Register, 0, 0, 0, -1},
    {"negate_i", 0xC4, Format::None, 1, 1, 0, -1},
    {"add_i", 0xC5, Format::None, 2, 1, 0, -1},
    {"subtract_i", 0xC6, Format::None, 2, 1, 0, -1},
    {"multiply_i", 0xC7, Format::None, 2, 1, 0, -1},
    {"getlocal0", 0xD0, Format::None, 0, 1, 0, 0},
    {"getlocal1", 0xD1, Format::None, 0, 1, 0, 1},
    {"getlocal2", 0xD2, Format::None, 0, 1, 0, 2},
    {"getlocal3", 0xD3, Format::None, 0, 1, 0, 3},
    {"setlocal0", 0xD4, Format::None, 1, 0, 0, 0},
    {"setlocal1", 0xD5, Format::None, 1, 0, 0, 1},
    {"setlocal2", 0xD6, Format::None, 1, 0, 0, 2},
    {"setlocal3", 0xD7, Format::None, 1, 0, 0, 3},
    {"debug", 0xEF, Format::Debug, 0, 0, 0, -1},
    {"debugline", 0xF0, Format::U30, 0, 0, 0, -1},
    {"debugfile", 0xF1, Format::String, 0, 0, 0, -1},
    {"bkptline", 0xF2, Format::U30, 0, 0, 0, -1},
    {"timestamp", 0xF3, Format::None, 0, 0, 0, -1},
};

// The spelling must match exactly. Null means there is no such instruction, which read() reports
// at its line.
const Opcode* findOpcode(const std::string& name) {
    for (const Opcode& op : opcodes)
        if (name == op.name) return &op;
    return nullptr;
}

// One instruction after its operands are read; labels are resolved once every
// instruction's size is known.
struct Instruction {
    // Points into the static table, so it stays valid for as long as the instruction does.
    const Opcode* op = nullptr;
    SourcePos pos;
    // The opcode byte is not in here either; layout() adds 1 for it.
    std::vector<uint8_t> fixedOperands;  // everything but branch offsets
    std::vector<std::string> targets;    // Branch: one; Switch: default then cases
    // Runs parallel to targets, so that an undefined label is reported where it was written.
    std::vector<SourcePos> targetPos;
    // Kept beside its encoded form because analyse() needs the number to work out the pops.
    int argc = 0;
    int runtimeParts = 0;
    // Counted in bytes from the start of the code; this and size hold nothing useful before
    // layout() has run.
    size_t offset = 0;
    size_t size = 0;
};

// One exception line. The labels stay as text because they may be defined further down; encode()
// turns them into offsets. A type of 0 stands for any type, and a variable of 0 for none.
struct Handler {
    std::string from, to, target;
    SourcePos pos;
    uint32_t type = 0;
    uint32_t variable = 0;
};

// The depths before or after an instruction. The scope counts only what this code pushes itself,
// starting from 0 and not from the method's initial scope depth.
struct FrameState {
    int stack = 0;
    int scope = 0;
};

// Holds the work on one body and serves for a single run(), since the instructions, labels and
// highest register pile up in its fields. It keeps references to its three arguments, which must
// outlive it.
class Assembly {
public:
    Assembly(const AsmBody& body, const AsmFrame& frame, AsmOperands& operands)
        : m_body(body), m_frame(frame), m_operands(operands) {}

    AsmResult run() {
        for (const AsmLine& line : m_body.lines) read(line);
        // Offsets must be fixed before encode() can measure branches. The analysis works on
        // instruction indices and needs no offsets.
        layout();
        AsmResult result;
        encode(result);
        analyse(result);
        return result;
    }

private:
    [[noreturn]] static void fail(const SourcePos& pos, const std::string& message) {
        throw DeclError(pos, message);
    }

    // A reading position in one line's operands. It refers to the line's tokens without copying
    // them, and its methods other than current() may be called at the end.
    struct Cursor {
        const std::vector<Token>& tokens;
        size_t at = 0;
        SourcePos linePos;

        bool atEnd() const { return at >= tokens.size(); }
        const Token& current() const { return tokens[at]; }
        // At the end there is no token to point at, so the fault is put at the line itself.
        SourcePos pos() const { return atEnd() ? linePos : tokens[at].pos; }
        // Commas between operands are optional. Only one is skipped, so a second in a row is met
        // as an unexpected token.
        void skipComma() {
            if (!atEnd() && tokens[at].isPunct(",")) ++at;
        }
    };

    // Reads an optional minus and a whole number, decimal or hexadecimal, and accepts low to high
    // inclusive. The 64-bit result lets one function serve both signed and unsigned 32-bit
    // operands.
    int64_t number(Cursor& c, const char* what, int64_t low, int64_t high) {
        c.skipComma();
        bool negative = false;
        SourcePos pos = c.pos();
        if (!c.atEnd() && c.current().isPunct("-")) {
            negative = true;
            ++c.at;
        }
        if (c.atEnd() || c.current().kind != TokenKind::Number) fail(pos, std::string("expected ") + what);
        const std::string& text = c.current().text;
        bool hex = text.size() > 2 && (text[1] == 'x' || text[1] == 'X');
        // An e is a digit in hexadecimal, so the test is left out there: 0x1E is 30, while 1e3 is
        // refused as a fraction.
        if (!hex && text.find_first_of(".eE") != std::string::npos)
            fail(pos, std::string("expected ") + what + ", not a fraction");
        // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
        // otherwise fail a good number.
        errno = 0;
        unsigned long long magnitude = std::strtoull(text.c_str(), nullptr, hex ? 16 : 10);
        ++c.at;
        // Holding the magnitude to 32 bits keeps the conversion to a signed 64-bit number and its
        // negation exact.
        if (errno == ERANGE || magnitude > 0xFFFFFFFFull) fail(pos, std::string(what) + " is out of range");
        int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (value < low || value > high)
            fail(pos, std::string(what) + " " + std::to_string(value) + " is out of range " +
                          std::to_string(low) + ".." + std::to_string(high));
        return value;
    }

    // Takes NaN and Infinity as words besides numbers. The sign is applied to the finished double,
    // so -0 becomes negative zero and -Infinity needs no case of its own.
    double doubleValue(Cursor& c) {
        c.skipComma();
        SourcePos pos = c.pos();
        bool negative = false;
        if (!c.atEnd() && c.current().isPunct("-")) {
            negative = true;
            ++c.at;
        }
        if (c.atEnd()) fail(pos, "expected a number");
        const Token& t = c.current();
        double value = 0;
        if (t.isWord("NaN"))
            value = std::numeric_limits<double>::quiet_NaN();
        else if (t.isWord("Infinity"))
            value = std::numeric_limits<double>::infinity();
        else if (t.kind == TokenKind::Number)
            value = (t.text.size() > 2 && (t.text[1] == 'x' || t.text[1] == 'X'))
                        ? static_cast<double>(std::strtoull(t.text.c_str(), nullptr, 16))
                        : std::strtod(t.text.c_str(), nullptr);
        else
            fail(pos, "expected a number");
        ++c.at;
        return negative ? -value : value;
    }

    // Takes one identifier and moves past it. The reference is to the token in the line, not to a
    // copy.
    const Token& word(Cursor& c, const char* what) {
        c.skipComma();
        if (c.atEnd() || c.current().kind != TokenKind::Identifier)
            fail(c.pos(), std::string("expected ") + what);
        return c.tokens[c.at++];
    }

    // Only notes the name and its place; whether the label exists is checked when labelIndex()
    // looks it up, so forward branches work.
    void label(Cursor& c, Instruction& in) {
        const Token& t = word(c, "a label");
        in.targets.push_back(t.text);
        in.targetPos.push_back(t.pos);
    }

    // Appends the value in the format's variable-length form, seven bits to a byte with the low
    // ones first: 5 takes one byte and 300 takes two, AC 02. An instruction's size therefore
    // depends on its operand values.
    void u30(Instruction& in, uint32_t value) {
        std::vector<uint8_t> bytes = AbcBytes::encodeU32(value);
        in.fixedOperands.insert(in.fixedOperands.end(), bytes.begin(), bytes.end());
    }

    // Every register operand read here raises the highest register seen, from which analyse()
    // derives the number of locals.
    void reg(Instruction& in, Cursor& c) {
        uint32_t r = static_cast<uint32_t>(number(c, "a register", 0, AbcBytes::u30Limit - 1));
        m_maxRegister = std::max<int64_t>(m_maxRegister, r);
        u30(in, r);
    }

    void read(const AsmLine& line) {
        // A label stands for the index of the next instruction to be added. Several labels may
        // share one, and a label after the last instruction gets the instruction count, which
        // means the end of the code.
        for (const std::string& l : line.labels) {
            if (m_labelAt.count(l)) fail(line.pos, "label " + l + " is defined twice");
            m_labelAt[l] = m_instructions.size();
        }
        if (line.mnemonic.empty()) return;
        Cursor c{line.operands, 0, line.pos};
        // An exception line is not an instruction: it adds no bytes, and labels around it still
        // refer to the next real instruction.
        if (line.mnemonic == "exception") {
            handler(c, line.pos);
            return;
        }
        const Opcode* op = findOpcode(line.mnemonic);
        if (!op) fail(line.pos, "unknown instruction " + line.mnemonic);
        Instruction in;
        in.op = op;
        in.pos = line.pos;
        if (op->fixedRegister >= 0) m_maxRegister = std::max<int64_t>(m_maxRegister, op->fixedRegister);
        switch (op->format) {
            case Format::None:
                break;
            case Format::Byte:
                // pushbyte takes a signed value and getscopeobject an unsigned one, but both are
                // written as one plain byte, so -1 becomes FF.
                in.fixedOperands.push_back(static_cast<uint8_t>(
                    op->byte == 0x24 ? number(c, "a byte", -128, 127) : number(c, "a scope index", 0, 255)));
                break;
            case Format::Short:
                // The mask drops the sign extension, so -2 is written as 65534 and not as a 32-bit
                // number.
                u30(in, static_cast<uint32_t>(number(c, "a short", -32768, 32767)) & 0xFFFF);
                break;
            case Format::U30:
                u30(in, static_cast<uint32_t>(number(c, "a number", 0, AbcBytes::u30Limit - 1)));
                break;
            case Format::Register:
                reg(in, c);
                break;
            case Format::Int:
                // What is written is the index of the constant, not the number; the cases for
                // unsigned, double and string operands do the same.
                u30(in,
                    m_operands.intConstant(static_cast<int32_t>(number(c, "an int", INT32_MIN, INT32_MAX))));
                break;
            case Format::UInt:
                u30(in, m_operands.uintConstant(static_cast<uint32_t>(number(c, "a uint", 0, UINT32_MAX))));
                break;
            case Format::Double:
                u30(in, m_operands.doubleConstant(doubleValue(c)));
                break;
            case Format::String:
                c.skipComma();
                if (c.atEnd() || c.current().kind != TokenKind::String) fail(c.pos(), "expected a string");
                u30(in, m_operands.string(c.tokens[c.at++].text));
                break;
            case Format::Namespace:
                u30(in, m_operands.namespaceOperand(word(c, "a namespace")));
                break;
            case Format::Name:
            case Format::NameArgc:
                c.skipComma();
                if (c.atEnd()) fail(c.pos(), "expected a name");
                // This call moves the cursor past the name's tokens and reports how many of its
                // parts are taken from the stack at run time.
                u30(in, m_operands.multiname(c.tokens, c.at, line.pos, in.runtimeParts));
                if (op->format == Format::NameArgc) {
                    in.argc = static_cast<int>(number(c, "an argument count", 0, AbcBytes::u30Limit - 1));
                    u30(in, static_cast<uint32_t>(in.argc));
                }
                break;
            case Format::Argc:
                in.argc = static_cast<int>(number(c, "an argument count", 0, AbcBytes::u30Limit - 1));
                u30(in, static_cast<uint32_t>(in.argc));
                break;
            case Format::MethodArgc:
                // The method may be given by its number or by a name that the operands resolve.
                if (!c.atEnd() && c.current().kind == TokenKind::Number)
                    u30(in, static_cast<uint32_t>(number(c, "a method index", 0, AbcBytes::u30Limit - 1)));
                else
                    u30(in, m_operands.methodOperand(word(c, "a method")));
                in.argc = static_cast<int>(number(c, "an argument count", 0, AbcBytes::u30Limit - 1));
                u30(in, static_cast<uint32_t>(in.argc));
                break;
            case Format::DispArgc:
                u30(in, static_cast<uint32_t>(number(c, "a dispatch index", 0, AbcBytes::u30Limit - 1)));
                in.argc = static_cast<int>(number(c, "an argument count", 0, AbcBytes::u30Limit - 1));
                u30(in, static_cast<uint32_t>(in.argc));
                break;
            case Format::Method:
                u30(in, m_operands.methodOperand(word(c, "a closure")));
                break;
            case Format::Class:
                u30(in, m_operands.classOperand(word(c, "a class")));
                break;
            case Format::Branch:
                label(c, in);
                break;
            case Format::Switch:
                label(c, in);
                while (!c.atEnd()) label(c, in);
                // The format stores the number of cases less one, so a switch without a case
                // cannot be written, and the subtraction in layout() would wrap around.
                if (in.targets.size() < 2)
                    fail(line.pos, "lookupswitch needs a default label and at least one case label");
                break;
            case Format::TwoRegisters:
                reg(in, c);
                reg(in, c);
                break;
            case Format::Debug: {
                // The order is kind, name, register, number. The register here is one plain byte,
                // hence the limit of 255, and it counts towards the locals like others.
                in.fixedOperands.push_back(static_cast<uint8_t>(number(c, "a debug kind", 0, 255)));
                c.skipComma();
                if (c.atEnd() || c.current().kind != TokenKind::String)
                    fail(c.pos(), "expected the register name as a string");
                u30(in, m_operands.string(c.tokens[c.at++].text));
                int64_t r = number(c, "a register", 0, 255);
                m_maxRegister = std::max<int64_t>(m_maxRegister, r);
                in.fixedOperands.push_back(static_cast<uint8_t>(r));
                u30(in, static_cast<uint32_t>(number(c, "a number", 0, AbcBytes::u30Limit - 1)));
                break;
            }
        }
        // One comma at the end of the line is let through; whatever else is left over is a fault,
        // so that a mistaken extra operand is not dropped.
        c.skipComma();
        if (!c.atEnd()) fail(c.pos(), "unexpected operand after " + line.mnemonic);
        m_instructions.push_back(std::move(in));
    }

    // Reads the start, end and handler labels, then an optional type and an optional variable. The
    // variable can only be given after a type, for which * means any.
    void handler(Cursor& c, const SourcePos& pos) {
        Handler h;
        h.pos = pos;
        h.from = word(c, "the label where the handled range starts").text;
        h.to = word(c, "the label where the handled range ends").text;
        h.target = word(c, "the handler's label").text;
        c.skipComma();
        if (!c.atEnd()) {
            int runtimeParts = 0;
            // The star leaves the type at 0, the same as writing no type.
            if (c.current().isPunct("*"))
                ++c.at;
            else
                h.type = m_operands.multiname(c.tokens, c.at, pos, runtimeParts);
            c.skipComma();
            if (!c.atEnd()) h.variable = m_operands.multiname(c.tokens, c.at, pos, runtimeParts);
            // A handler starts with nothing but the exception on the stack, so there are no values
            // from which a name could be completed.
            if (runtimeParts) fail(pos, "a handler's type and variable are names known before run time");
        }
        c.skipComma();
        if (!c.atEnd()) fail(c.pos(), "unexpected operand after exception");
        m_handlers.push_back(h);
    }

    // The result may equal the number of instructions, for a label at the very end, so it must not
    // be used as an index untested.
    size_t labelIndex(const std::string& name, const SourcePos& pos) const {
        auto it = m_labelAt.find(name);
        if (it == m_labelAt.end()) fail(pos, "label " + name + " is not defined");
        return it->second;
    }

    // A label at the very end has no instruction, and its offset is the size of the code. This
    // lets a handled range cover the last instruction.
    size_t offsetOf(size_t instruction) const {
        return instruction < m_instructions.size() ? m_instructions[instruction].offset : m_codeSize;
    }

    // One pass is enough, because a branch offset takes three bytes however far it goes; no size
    // depends on a distance.
    void layout() {
        size_t offset = 0;
        for (Instruction& in : m_instructions) {
            in.offset = offset;
            in.size = 1 + in.fixedOperands.size();
            if (in.op->format == Format::Branch) in.size += 3;
            // A switch has its default offset, the count of cases less one, and an offset per
            // case. With three cases that is 1 + 3 + 1 + 9 = 14 bytes, the opcode included.
            if (in.op->format == Format::Switch)
                in.size += 3 + AbcBytes::encodedLength(static_cast<uint32_t>(in.targets.size() - 2)) +
                           3 * (in.targets.size() - 1);
            offset += in.size;
        }
        m_codeSize = offset;
    }

    // Writes a signed 24-bit number, low byte first: -2 becomes FE FF FF. The range is -8388608 to
    // 8388607, and a distance outside it is a fault and not cut off.
    static void appendS24(std::vector<uint8_t>& out, int64_t value, const SourcePos& pos) {
        if (value < -(1 << 23) || value >= (1 << 23)) fail(pos, "branch offset does not fit in 24 bits");
        uint32_t bits = static_cast<uint32_t>(value) & 0xFFFFFF;
        out.push_back(static_cast<uint8_t>(bits));
        out.push_back(static_cast<uint8_t>(bits >> 8));
        out.push_back(static_cast<uint8_t>(bits >> 16));
    }

    // Must write exactly the bytes that layout() counted for each instruction; otherwise the
    // distances and the exception offsets point to the wrong places.
    void encode(AsmResult& result) {
        std::vector<uint8_t>& out = result.code;
        for (const Instruction& in : m_instructions) {
            out.push_back(in.op->byte);
            if (in.op->flags & Flag::SetsDxns) result.setsDxns = true;
            if (in.op->flags & Flag::Activation) result.makesActivation = true;
            if (in.op->format == Format::Branch) {
                size_t target = offsetOf(labelIndex(in.targets[0], in.targetPos[0]));
                // A branch counts from the instruction after it. A jump at offset 10 ends at 14,
                // so a target at 20 is written as 6 and a target at 0 as -14.
                appendS24(out, static_cast<int64_t>(target) - static_cast<int64_t>(in.offset + in.size),
                          in.pos);
            } else if (in.op->format == Format::Switch) {
                // Switch offsets count from the instruction itself.
                auto relative = [&](size_t i) {
                    return static_cast<int64_t>(offsetOf(labelIndex(in.targets[i], in.targetPos[i]))) -
                           static_cast<int64_t>(in.offset);
                };
                appendS24(out, relative(0), in.pos);
                // The same value as in layout(), where its encoded length is part of the size.
                std::vector<uint8_t> count =
                    AbcBytes::encodeU32(static_cast<uint32_t>(in.targets.size() - 2));
                out.insert(out.end(), count.begin(), count.end());
                for (size_t i = 1; i < in.targets.size(); ++i) appendS24(out, relative(i), in.pos);
            } else {
                out.insert(out.end(), in.fixedOperands.begin(), in.fixedOperands.end());
            }
        }
        // The table keeps the order of the exception lines.
        for (const Handler& h : m_handlers) {
            ExceptionEntry e;
            e.from = static_cast<uint32_t>(offsetOf(labelIndex(h.from, h.pos)));
            e.to = static_cast<uint32_t>(offsetOf(labelIndex(h.to, h.pos)));
            e.target = static_cast<uint32_t>(offsetOf(labelIndex(h.target, h.pos)));
            // Offsets are compared, not names, so two labels on the same instruction also make an
            // empty range.
            if (e.from >= e.to)
                fail(h.pos, "the handled range is empty: " + h.from + " does not come before " + h.to);
            e.type = h.type;
            e.variableName = h.variable;
            result.exceptions.push_back(e);
        }
    }

    // Follows every path from the first instruction and from each handler and
    // records the deepest stack and local scope any path reaches.
    void analyse(AsmResult& result) {
        // The depths with which each instruction is first reached; empty means not reached yet. An
        // instruction enters the work list only at that moment, so loops in the code end the walk.
        // Code that no path reaches is not checked.
        std::vector<std::optional<FrameState>> entry(m_instructions.size());
        std::vector<size_t> work;
        int maxStack = 0;
        int maxScope = 0;
        auto reach = [&](size_t index, FrameState state, const SourcePos& from) {
            // Reached by falling through the last instruction or by branching to a label at the
            // very end.
            if (index >= m_instructions.size()) fail(from, "the code runs past its last instruction");
            if (!entry[index]) {
                entry[index] = state;
                work.push_back(index);
                return;
            }
            // A later path must arrive with the same depths, as one frame layout holds for each
            // instruction. A loop that leaves one more value each round is refused here, with
            // stack 0 and 1 for instance.
            if (entry[index]->stack != state.stack || entry[index]->scope != state.scope)
                fail(m_instructions[index].pos,
                     "paths meet here with different depths (stack " + std::to_string(entry[index]->stack) +
                         " and " + std::to_string(state.stack) + ", scope " +
                         std::to_string(entry[index]->scope) + " and " + std::to_string(state.scope) + ")");
        };
        if (!m_instructions.empty()) reach(0, {}, m_body.pos);
        // A handler begins with the exception as its one stack value and an empty local scope,
        // whatever the depths were in the handled range.
        for (const Handler& h : m_handlers) reach(labelIndex(h.target, h.pos), {1, 0}, h.pos);
        maxStack = m_handlers.empty() ? 0 : 1;

        while (!work.empty()) {
            size_t index = work.back();
            work.pop_back();
            const Instruction& in = m_instructions[index];
            FrameState state = *entry[index];
            // Adds up the fixed and variable parts. A callproperty with two arguments and a name
            // with one runtime part pops 1 + 2 + 1 = 4.
            int pops = in.op->pops;
            if (in.op->flags & Flag::PopsArgc) pops += in.argc;
            if (in.op->flags & Flag::PopsTwiceArgc) pops += 2 * in.argc;
            if (in.op->flags & Flag::PopsRuntime) pops += in.runtimeParts;
            // Tested before the pushes are added, so that dup on an empty stack is caught although
            // it leaves more than it takes.
            if (state.stack < pops)
                fail(in.pos, std::string(in.op->name) + " needs " + std::to_string(pops) +
                                 " values but the stack holds " + std::to_string(state.stack));
            state.stack += in.op->pushes - pops;
            if (in.op->flags & Flag::PushesScope) ++state.scope;
            if (in.op->flags & Flag::PopsScope) {
                // Only scopes pushed by this body may be popped, not those the method starts with.
                if (state.scope == 0) fail(in.pos, "popscope with an empty local scope");
                --state.scope;
            }
            maxStack = std::max({maxStack, state.stack, entry[index]->stack});
            maxScope = std::max(maxScope, state.scope);
            // Targets get the depths after the pops, as the condition or switch index is gone by
            // then.
            for (size_t t = 0; t < in.targets.size(); ++t)
                reach(labelIndex(in.targets[t], in.targetPos[t]), state, in.pos);
            // A conditional branch goes on to the next instruction as well, so both ways are
            // followed.
            if (!(in.op->flags & Flag::Ends)) reach(index + 1, state, in.pos);
        }

        // Register 0 is the receiver, followed by the parameters and one more for the rest array
        // or arguments. Two parameters with a rest need 4 locals; code that also touches register
        // 5 raises this to 6.
        uint32_t neededLocals =
            std::max<uint32_t>(static_cast<uint32_t>(m_maxRegister + 1),
                               m_frame.paramCount + 1 + (m_frame.hasRestOrArguments ? 1 : 0));
        result.maxStack = static_cast<uint32_t>(maxStack);
        result.localCount = neededLocals;
        result.initScopeDepth = m_frame.defaultInitScopeDepth;
        // A limit stated in the body may be higher than needed and is then kept as written; a
        // lower one is refused. The number of locals below follows the same rule.
        if (m_body.maxStack) {
            if (*m_body.maxStack < result.maxStack)
                fail(m_body.pos, "maxStack " + std::to_string(*m_body.maxStack) + " is below the " +
                                     std::to_string(result.maxStack) + " the code needs");
            result.maxStack = *m_body.maxStack;
        }
        if (m_body.localCount) {
            if (*m_body.localCount < neededLocals)
                fail(m_body.pos, "locals " + std::to_string(*m_body.localCount) + " is below the " +
                                     std::to_string(neededLocals) + " the parameters and registers need");
            result.localCount = *m_body.localCount;
        }
        // The body states both scope depths or neither: the maximum is read without a test of its
        // own. A scope of 4..6 leaves room for two pushes, so a path that holds three at once is
        // refused.
        if (m_body.initScopeDepth) {
            result.initScopeDepth = *m_body.initScopeDepth;
            if (*m_body.maxScopeDepth < *m_body.initScopeDepth + static_cast<uint32_t>(maxScope))
                fail(m_body.pos, "scope " + std::to_string(*m_body.initScopeDepth) + ".." +
                                     std::to_string(*m_body.maxScopeDepth) +
                                     " leaves room for fewer than the " + std::to_string(maxScope) +
                                     " scopes the code pushes");
            result.maxScopeDepth = *m_body.maxScopeDepth;
        } else {
            // Without a stated scope, the maximum is the frame's default depth plus the deepest
            // nesting found.
            result.maxScopeDepth = result.initScopeDepth + static_cast<uint32_t>(maxScope);
        }
    }

    const AsmBody& m_body;
    const AsmFrame& m_frame;
    AsmOperands& m_operands;
    // In code order; the indices in m_labelAt and in the analysis refer to this list.
    std::vector<Instruction> m_instructions;
    std::vector<Handler> m_handlers;
    std::map<std::string, size_t> m_labelAt;
    // The highest register touched. Starting at -1 makes the count derived from it 0 when no
    // instruction uses one.
    int64_t m_maxRegister = -1;
    // Set by layout(); before that, the offset of a label at the end would be wrong.
    size_t m_codeSize = 0;
};

}  // namespace

// Makes a new Assembly for each body, so no labels or registers carry over from one to the next.
// The operands object is the caller's and is used directly.
AsmResult assemble(const AsmBody& body, const AsmFrame& frame, AsmOperands& operands) {
    return Assembly(body, frame, operands).run();
}

// The reverse of findOpcode(), for a byte of the code. Null means the table has no instruction
// with that byte, so callers must test the result before using it as text.
const char* mnemonicOf(uint8_t byte) {
    for (const Opcode& op : opcodes)
        if (op.byte == byte) return op.name;
    return nullptr;
}

}  // namespace abcgen::decl
