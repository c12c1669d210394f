#pragma once

// Assembles the body of a ": bytecode { ... }" method. One instruction per
// line (or per ';'), written by its mnemonic and its operands; a line may
// start with labels ("loop:"). Operands:
// - registers, counts, slots and bytes as numbers;
// - pushint, pushuint, pushdouble and pushstring take the value itself, which
//   goes to its pool;
// - names (getproperty, callproperty, coerce, ...) as the block's names:
//   "x" is x in the public namespace, "a.b::C" is C in package a.b,
//   "private::x", "protected::x", "internal::x" are the enclosing class's,
//   "ns::x" is x in a declared namespace, "{a.b, public}::x" is a name in a
//   namespace set, "@x" an attribute, "Vector.<T>" a type name, and "[rt]x",
//   "[rt]" and "{...}::[rt]" are the runtime forms (namespace, name, or both at
//   run time);
// - branch targets as labels; lookupswitch takes the default label, then the
//   case labels;
// - newfunction takes the name of a closure of the method, newclass a class.
// The directive "exception from, to, target[, type[, name]]" adds a handler.
//
// The stack size, local count and scope depths are computed from the code by
// following every path (a handler starts with one value on the stack and an
// empty local scope). Sizes given in the body header are kept, but one below
// what the code needs is refused, and so is a join of two paths with different
// stack or scope depths.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/abc/AbcEntries.h"
#include "tools/gen/DeclModel.h"

namespace abcgen::decl {

// What the assembler needs from the block it writes into.
class AsmOperands {
public:
    virtual ~AsmOperands() = default;
    // Reads one name from tokens[at...]; runtimeParts is set to the number of
    // values the name takes from the stack (0, 1 or 2).
    virtual uint32_t multiname(const std::vector<Token>& tokens, size_t& at, const SourcePos& linePos,
                               int& runtimeParts) = 0;
    virtual uint32_t string(const std::string& text) = 0;
    virtual uint32_t intConstant(int32_t value) = 0;
    virtual uint32_t uintConstant(uint32_t value) = 0;
    virtual uint32_t doubleConstant(double value) = 0;
    virtual uint32_t namespaceOperand(const Token& name) = 0;
    virtual uint32_t classOperand(const Token& name) = 0;
    virtual uint32_t methodOperand(const Token& name) = 0;
};

struct AsmFrame {
    uint32_t paramCount = 0;
    bool hasRestOrArguments = false;
    uint32_t defaultInitScopeDepth = 0;
};

struct AsmResult {
    std::vector<uint8_t> code;
    uint32_t maxStack = 0;
    uint32_t localCount = 0;
    uint32_t initScopeDepth = 0;
    uint32_t maxScopeDepth = 0;
    std::vector<ExceptionEntry> exceptions;
    bool setsDxns = false;         // the code uses dxns or dxnslate
    bool makesActivation = false;  // the code uses newactivation
};

AsmResult assemble(const AsmBody& body, const AsmFrame& frame, AsmOperands& operands);

// The mnemonic the assembler writes as `byte`, or nullptr when it writes no instruction
// with that byte.
const char* mnemonicOf(uint8_t byte);

}  // namespace abcgen::decl
