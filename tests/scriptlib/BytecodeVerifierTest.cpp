// Bytecode methods written byte by byte with the block writer, one fault per method,
// verified as their first call asks: each fault raises its VerifyError with its
// arguments, and the trace of a verification under the "verify" option.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/vm/CapturingStream.h"
#include "tools/abc/AbcWriter.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/core/ErrorMessageTable.h"
#include "vm/core/VerboseOptions.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/CodeContext.h"
#include "vm/runtime/DomainEnv.h"

namespace Quenvar {
namespace {

using abcgen::AbcWriter;
using abcgen::ExceptionEntry;

// One method body: the script initializer of a block of its own, with a closure (method
// 1) for the instructions that need one.
struct Body {
    std::vector<uint8_t> code;
    uint32_t maxStack = 4;
    uint32_t localCount = 2;
    uint32_t initScope = 0;
    uint32_t maxScope = 2;
    std::vector<ExceptionEntry> handlers = {};
};

class BytecodeVerifierTest : public BuiltinWorldTest {
protected:
    void SetUp() override {
        BuiltinWorldTest::SetUp();
        // Messages with their arguments, from the VM's own table.
        host->errorMessages = [this](int32_t errorId) -> String* {
            return core->findErrorText(errorId, ErrorMessageTable::entries(),
                                       ErrorMessageTable::kMessageCount, ErrorMessageTable::textsOf(0));
        };
        domainEnv = toplevel->builtinMainScript()->abcEnv()->domainEnv();
        codeContext = new (gc) CodeContext(domainEnv, core->defaultCompatibilityFlags);
        keep(Atom(codeContext));
    }
    void TearDown() override {
        host->errorMessages = nullptr;
        core->verboseFlags = 0;
        core->setConsoleStream(nullptr);
        BuiltinWorldTest::TearDown();
    }

    // The entry script of a block whose initializer has `body`.
    ScriptEnv* load(const Body& body) {
        AbcWriter writer;
        const uint32_t name = writer.qname(writer.namespaceEntry(abcgen::NamespaceKind::Package, ""), "x");
        (void)name;
        const uint32_t init = writer.addMethod({});
        const uint32_t closure = writer.addMethod({});
        writer.addScript({init, {}});
        abcgen::MethodBody initBody;
        initBody.method = init;
        initBody.code = body.code;
        initBody.maxStack = body.maxStack;
        initBody.localCount = body.localCount;
        initBody.initScopeDepth = body.initScope;
        initBody.maxScopeDepth = body.maxScope;
        initBody.exceptions = body.handlers;
        writer.addBody(initBody);
        abcgen::MethodBody closureBody;
        closureBody.method = closure;
        closureBody.code = {0x47};
        closureBody.maxStack = 1;
        closureBody.localCount = 1;
        writer.addBody(closureBody);
        blocks.push_back(std::make_unique<std::vector<uint8_t>>(writer.bytes()));
        auto* code = new (gc) CodeBuffer(blocks.back()->data(), blocks.back()->size());
        BlockNatives natives(core, nullptr, nullptr, 0, 0);
        return core->handleActionBlock(code, toplevel, domainEnv->domain(), codeContext, 0, &natives);
    }
    // Loading the block and running its script: what was raised.
    Raised verifyFault(const Body& body) {
        return raised([&] { load(body)->initializedGlobal(); });
    }

    DomainEnv* domainEnv = nullptr;
    CodeContext* codeContext = nullptr;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks;
};

struct FaultRow {
    const char* fault;
    Body body;
    int32_t errorId;
    const char* message;
};

// Branch offsets are little-endian 24-bit values counted from the end of the branch.
const FaultRow kFaults[] = {
    {"stack underflow", {{0x29, 0x47}}, 1024, "Stack underflow occurred."},
    {"stack overflow", {{0x24, 1, 0x24, 2, 0x47}, 1}, 1023, "Stack overflow occurred."},
    {"falling off the end", {{0x02}}, 1020, "Code cannot fall off the end of a method."},
    {"branch past the code",
     {{0x10, 100, 0, 0, 0x47}},
     1021,
     "At least one branch target was not on a valid instruction in the method."},
    {"backward branch to an instruction that is no label",
     {{0x02, 0x10, 0xFB, 0xFF, 0xFF}},
     1021,
     "At least one branch target was not on a valid instruction in the method."},
    {"illegal opcode",
     {{0x02, 0xFF}},
     1011,
     "Method global$init() contained illegal opcode 255 at offset 1."},
    {"code emitted only by the verifier",
     {{0x5C, 1, 0x47}},
     1011,
     "Method global$init() contained illegal opcode 92 at offset 0."},
    {"truncated operand", {{0x24}}, 1012, "The last instruction exceeded code size."},
    {"handler target inside its range",
     {{0x02, 0x02, 0x47}, 4, 2, 0, 2, {{0, 2, 1}}},
     1054,
     "Illegal range or target offsets in exception handler."},
    {"handler range reversed",
     {{0x02, 0x02, 0x47}, 4, 2, 0, 2, {{2, 1, 2}}},
     1054,
     "Illegal range or target offsets in exception handler."},
    {"handler target past the code",
     {{0x02, 0x47}, 4, 2, 0, 2, {{0, 1, 2}}},
     1054,
     "Illegal range or target offsets in exception handler."},
    {"scope stack underflow", {{0x1D, 0x47}}, 1018, "Scope stack underflow occurred."},
    {"scope stack overflow", {{0xD0, 0x30, 0x47}, 4, 2, 1, 1}, 1017, "Scope stack overflow occurred."},
    {"stack depths differ at a join",
     {{0x26, 0x12, 2, 0, 0, 0x24, 1, 0x47}},
     1030,
     "Stack depth is unbalanced. 1 != 0."},
    {"scope depths differ at a join",
     {{0x26, 0x12, 2, 0, 0, 0xD0, 0x30, 0x47}},
     1031,
     "Scope depth is unbalanced. 1 != 0."},
    {"a with scope meets a plain scope at a join",
     {{0x26, 0x12, 6, 0, 0, 0xD0, 0x1C, 0x10, 2, 0, 0, 0xD0, 0x30, 0x47}},
     1068,
     "global and global cannot be reconciled."},
    {"hasnext2 with one register twice",
     {{0x24, 0, 0xD5, 0x32, 1, 1, 0x29, 0x47}},
     1124,
     "OP_hasnext2 requires object and index to be distinct registers."},
    {"hasnext2 with an untyped index",
     {{0x32, 0, 1, 0x29, 0x47}},
     1058,
     "Illegal operand type: * must be int."},
    {"register past the locals", {{0x62, 5, 0x29, 0x47}}, 1025, "An invalid register 5 was accessed."},
    {"fewer locals than the receiver needs",
     {{0x47}, 4, 0},
     1107,
     "The ABC data is corrupt, attempt to read out of bounds."},
    {"integer constant out of range", {{0x2D, 7, 0x29, 0x47}}, 1032, "Cpool index 7 is out of range 0."},
    {"name index out of range", {{0xD0, 0x66, 9, 0x29, 0x47}}, 1032, "Cpool index 9 is out of range 2."},
    {"callmethod with dispatch index 0", {{0xD0, 0x43, 0, 0, 0x29, 0x47}}, 1072, "Disp_id 0 is illegal."},
    {"callmethod on a receiver of known type",
     {{0xD0, 0x43, 1, 0, 0x29, 0x47}},
     1051,
     "Illegal early binding access to global."},
    {"newactivation without its flag",
     {{0x57, 0x29, 0x47}},
     1113,
     "OP_newactivation used in method without NEED_ACTIVATION flag."},
    {"findproperty with no scope",
     {{0x5E, 1, 0x29, 0x47}},
     1013,
     "Cannot call OP_findproperty when scopeDepth is 0."},
    {"getscopeobject past the scope stack",
     {{0x65, 0, 0x29, 0x47}},
     1019,
     "Getscopeobject 0 is out of bounds."},
    {"lookupswitch on a Boolean",
     {{0x26, 0x1B, 5, 0, 0, 0, 5, 0, 0, 0x47}},
     1058,
     "Illegal operand type: Boolean must be int."},
    {"newfunction of a method the block lacks",
     {{0x40, 9, 0x29, 0x47}},
     1027,
     "Method_info 9 exceeds method_count=2."},
    {"newclass of a class the block lacks",
     {{0x20, 0x58, 0, 0x29, 0x47}},
     1060,
     "ClassInfo 0 exceeds class_count=0."},
    {"one closure created over two different scope stacks",
     {{0xD0, 0x30, 0x40, 1, 0x29, 0xD0, 0x30, 0x40, 1, 0x29, 0x47}},
     1107,
     "The ABC data is corrupt, attempt to read out of bounds."},
    {"dxns without its flag",
     {{0x06, 1, 0x47}},
     1015,
     "Method global$init() cannot set default xml namespace"},
};

TEST_F(BytecodeVerifierTest, EachMalformedBodyRaisesItsVerifyError) {
    for (const FaultRow& row : kFaults) {
        SCOPED_TRACE(row.fault);
        const Raised error = verifyFault(row.body);
        EXPECT_EQ(error.classId, Toplevel::kVerifyErrorClass);
        EXPECT_EQ(error.errorId, row.errorId);
        EXPECT_EQ(error.message, row.message);
    }
}

// A backward branch is legal to a label, and to the start of a block already known.
TEST_F(BytecodeVerifierTest, BackwardBranchesToLabelsAndKnownBlocksAreAccepted) {
    const Body bodies[] = {
        // label; pushfalse; iftrue back to the label; returnvoid
        {{0x09, 0x27, 0x11, 0xFA, 0xFF, 0xFF, 0x47}},
        // pushfalse; iftrue L; returnvoid; L: pushfalse; iftrue L; returnvoid
        {{0x27, 0x11, 1, 0, 0, 0x47, 0x27, 0x11, 0xFB, 0xFF, 0xFF, 0x47}},
    };
    for (const Body& body : bodies) {
        ScriptEnv* script = load(body);
        EXPECT_NE(script->initializedGlobal(), nullptr);
    }
}

// The first failure's trace is written again with the verbose option on, up to the
// fault; a state with more than 20 stack entries shows only the top 20.
TEST_F(BytecodeVerifierTest, AFailureWritesTheWholeTraceOfItsMethod) {
    std::string trace;
    auto* stream = new (gc) CapturingStream(&trace);
    core->setConsoleStream(stream);
    Body body;
    for (int i = 0; i < 25; ++i) body.code.push_back(0x26);  // pushtrue
    body.code.push_back(0x29);
    body.maxStack = 25;
    const Raised error = verifyFault(body);
    EXPECT_EQ(error.errorId, 1020);
    EXPECT_NE(trace.find("\ntypecheck global$init()\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("  24:pushtrue\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("  25:pop\n"), std::string::npos) << trace;
    // Registers at frame 0..1, two scope entries, so the first shown stack entry of 25 is
    // frame index 4 + 5.
    EXPECT_NE(trace.find("(...9: Boolean Boolean"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("\nverify global$init"), std::string::npos) << trace;
}

// A join where one path pushed null and the other a String is a String; null and an int
// is any, so what follows sees an untyped value.
TEST_F(BytecodeVerifierTest, JoinsTakeTheCommonBaseOfTheirTypes) {
    std::string trace;
    core->setConsoleStream(new (gc) CapturingStream(&trace));
    core->verboseFlags = kVerboseVerify;
    // pushtrue; iffalse A; pushnull; jump J; A: pushstring "s"; J: pop; returnvoid
    // (the string "x" is string 1, the name's)
    load({{0x26, 0x12, 5, 0, 0, 0x20, 0x10, 2, 0, 0, 0x2C, 1, 0x29, 0x47}})->initializedGlobal();
    EXPECT_NE(trace.find("AFTER MERGE B12:       [global~ *] {} (String)"), std::string::npos) << trace;
    trace.clear();
    load({{0x26, 0x12, 5, 0, 0, 0x20, 0x10, 2, 0, 0, 0x24, 3, 0x29, 0x47}})->initializedGlobal();
    EXPECT_NE(trace.find("AFTER MERGE B12:       [global~ *] {} (*)"), std::string::npos) << trace;
}

}  // namespace
}  // namespace Quenvar
