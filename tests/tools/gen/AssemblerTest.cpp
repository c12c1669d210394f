#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/gen/Assembler.h"
#include "tools/gen/DeclParser.h"

namespace abcgen::decl {
namespace {

// Pool entries get fixed numbers so that the bytes are easy to write out.
class FixedOperands : public AsmOperands {
public:
    // A name is a single token here. The call must move at past it, or the operands that follow
    // would be read from the wrong token. runtimeParts is the number of stack values the name
    // itself takes.
    uint32_t multiname(const std::vector<Token>& tokens, size_t& at, const SourcePos&,
                       int& runtimeParts) override {
        // "late" stands for a name whose namespace comes at run time.
        runtimeParts = tokens[at].text == "late" ? 1 : 0;
        ++at;
        return 7;
    }
    // A different number for each kind of entry shows in the bytes which lookup an operand went
    // through.
    uint32_t string(const std::string&) override { return 3; }
    uint32_t intConstant(int32_t) override { return 4; }
    uint32_t uintConstant(uint32_t) override { return 5; }
    uint32_t doubleConstant(double) override { return 6; }
    uint32_t namespaceOperand(const Token&) override { return 8; }
    uint32_t classOperand(const Token&) override { return 9; }
    uint32_t methodOperand(const Token&) override { return 10; }
};

AsmResult assembleBody(const std::string& body, uint32_t params = 1) {
    std::string source = "package { function f() : bytecode {\n" + body + "\n} }";
    DeclFile file = parseDeclarations(source, "asm.decl");
    FixedOperands operands;
    AsmFrame frame;
    frame.paramCount = params;
    frame.defaultInitScopeDepth = 1;
    return assemble(file.packages.at(0).definitions.at(0).function.body.code, frame, operands);
}

// An empty result means that the body assembled, so a case that should fail cannot match its
// message by accident.
std::string assemblyFault(const std::string& body) {
    try {
        assembleBody(body);
    } catch (const DeclError& e) {
        return e.located();
    }
    return "";
}

TEST(Assembler, ComputesFrameSizesFromTheCode) {
    AsmResult r = assembleBody(R"(
        getlocal0
        pushscope
        findpropstrict f
        pushbyte 1
        pushint 100000
        callproperty f, 2
        pop
        getlocal 5
        pushnull
        newobject 1
        pushwith
        popscope
        returnvoid)");
    EXPECT_EQ(r.maxStack, 3u);    // receiver and two arguments of the call
    EXPECT_EQ(r.localCount, 6u);  // register 5 is used
    EXPECT_EQ(r.initScopeDepth, 1u);
    EXPECT_EQ(r.maxScopeDepth, 3u);  // pushscope, then pushwith on top
    // pushbyte holds its value in the code (0x24, 1), while pushint 100000 holds the pool number 4
    // that the stub gave (0x2D, 4).
    EXPECT_EQ(r.code, (std::vector<uint8_t>{0xD0, 0x30, 0x5D, 7, 0x24, 1,    0x2D, 4,    0x46, 7,
                                            2,    0x29, 0x62, 5, 0x20, 0x55, 1,    0x1C, 0x1D, 0x47}));
}

TEST(Assembler, TheParametersAndRestSetTheLeastLocalCount) {
    // Three parameters and the receiver in register 0 make four, though the code touches no
    // register. Below, two parameters, the rest array and the receiver make four as well.
    EXPECT_EQ(assembleBody("returnvoid", 3).localCount, 4u);
    DeclFile file = parseDeclarations("package { function f() : bytecode { returnvoid } }", "asm.decl");
    FixedOperands operands;
    AsmFrame frame;
    frame.paramCount = 2;
    frame.hasRestOrArguments = true;
    EXPECT_EQ(assemble(file.packages[0].definitions[0].function.body.code, frame, operands).localCount, 4u);
}

TEST(Assembler, BranchOffsetsCountFromTheNextInstruction) {
    AsmResult forward = assembleBody(R"(
        getlocal1
        iffalse skip
        pushbyte 7
        pop
    skip:
        returnvoid)");
    // iffalse starts at byte 1 and takes 4, so the offset counts from 5. skip is at 8, which gives
    // 3, stored in three little-endian bytes.
    EXPECT_EQ(forward.code, (std::vector<uint8_t>{0xD1, 0x12, 3, 0, 0, 0x24, 7, 0x29, 0x47}));

    AsmResult backward = assembleBody(R"(
    top:
        getlocal1
        iftrue top
        returnvoid)");
    // -5: back over iftrue (4 bytes) and getlocal1.
    EXPECT_EQ(backward.code, (std::vector<uint8_t>{0xD1, 0x11, 0xFB, 0xFF, 0xFF, 0x47}));
}

TEST(Assembler, SwitchOffsetsCountFromTheSwitchItself) {
    AsmResult r = assembleBody(R"(
        getlocal1
        lookupswitch other, zero, one
    zero: returnvoid
    one: returnvoid
    other: returnvoid)");
    // The switch starts at byte 1 and is 11 bytes long, so zero, one and other, at 12, 13 and 14,
    // are 11, 12 and 13 away from it. The 1 before the case offsets is the number of cases less
    // one.
    EXPECT_EQ(r.code, (std::vector<uint8_t>{0xD1, 0x1B, 13, 0, 0, 1, 11, 0, 0, 12, 0, 0, 0x47, 0x47, 0x47}));
    EXPECT_EQ(r.maxStack, 1u);
}

TEST(Assembler, HandlersStartWithTheExceptionOnAnEmptyScope) {
    AsmResult r = assembleBody(R"(
        exception from, to, handler, Error, e
    from:
        getlocal0
        pushscope
        getlocal0
        getlocal0
        pop
        pop
    to:
        returnvoid
    handler:
        getlocal0
        pushscope
        pop
        returnvoid)");
    ASSERT_EQ(r.exceptions.size(), 1u);
    EXPECT_EQ(r.exceptions[0].from, 0u);
    EXPECT_EQ(r.exceptions[0].to, 6u);
    EXPECT_EQ(r.exceptions[0].target, 7u);
    EXPECT_EQ(r.exceptions[0].type, 7u);
    EXPECT_EQ(r.exceptions[0].variableName, 7u);
    // The handler starts with the exception as one value, and getlocal0 makes two. Its scope
    // starts again at the initial 1, so its pushscope reaches 2 and not 3.
    EXPECT_EQ(r.maxStack, 2u);
    EXPECT_EQ(r.maxScopeDepth, 2u);
}

TEST(Assembler, KeepsGivenSizesThatSuffice) {
    AsmResult r = assembleBody("maxStack 4 locals 9 scope 3..6\ngetlocal0\npushscope\nreturnvoid");
    EXPECT_EQ(r.maxStack, 4u);
    EXPECT_EQ(r.localCount, 9u);
    EXPECT_EQ(r.initScopeDepth, 3u);
    EXPECT_EQ(r.maxScopeDepth, 6u);
}

TEST(Assembler, ReportsDxnsAndActivationUse) {
    AsmResult dxns = assembleBody("dxns \"x\"\nreturnvoid");
    EXPECT_TRUE(dxns.setsDxns);
    EXPECT_FALSE(dxns.makesActivation);
    AsmResult activation = assembleBody("newactivation\npop\nreturnvoid");
    EXPECT_TRUE(activation.makesActivation);
}

TEST(Assembler, RefusesCodeThatCannotRun) {
    struct Case {
        const char* body;
        const char* fault;
    };
    const Case cases[] = {
        {"pop\nreturnvoid", "2:1: pop needs 1 values but the stack holds 0"},
        {"getlocal0\ngetproperty late\nreturnvalue", "3:1: getproperty needs 2 values but the stack holds 1"},
        {"getlocal1\niffalse join\npushnull\njoin:\nreturnvoid",
         "5:1: paths meet here with different depths (stack 0 and 1, scope 0 and 0)"},
        {"jump nowhere", "2:6: label nowhere is not defined"},
        {"fly", "2:1: unknown instruction fly"},
        {"a:\na: returnvoid", "2:1: label a is defined twice"},
        {"maxStack 1\npushnull\npushnull\npop\npop\nreturnvoid",
         "1:35: maxStack 1 is below the 2 the code needs"},
        {"locals 1\ngetlocal 3\nreturnvalue",
         "1:35: locals 1 is below the 4 the parameters and registers need"},
        {"pushnull\npop", "3:1: the code runs past its last instruction"},
        {"popscope\nreturnvoid", "2:1: popscope with an empty local scope"},
        {"getlocal1\nlookupswitch d\nd: returnvoid",
         "3:1: lookupswitch needs a default label and at least one case label"},
        {"returnvoid 3", "2:12: unexpected operand after returnvoid"},
        {"pushbyte 200\nreturnvoid", "2:10: a byte 200 is out of range -128..127"},
        {"getlocal\nreturnvoid", "2:1: expected a register"},
        {"pushstring 3\nreturnvoid", "2:12: expected a string"},
        {"a: b: returnvoid\nexception b, a, a", "3:1: the handled range is empty: b does not come before a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(assemblyFault(c.body), c.fault);
    }
}

}  // namespace
}  // namespace abcgen::decl
