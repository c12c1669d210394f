// Program upload through the shader layer's checker, the one installed from the start:
// a valid pair is accepted with its usage, and a broken pair is refused with the first
// fault in the checking order (fragment, vertex, linkage, then the native limits of the
// baseline profiles, vertex first) and its message.

#include <gtest/gtest.h>

#include "tests/stage3d/Context3DTestSupport.h"
#include "tests/stage3d/VessikCorpus.h"
#include "tests/stage3d/VessikWorld.h"

namespace stage3d::vessiktest {
namespace checker_test {

using stage3dtest::RecordingContext3D;

// Pairs of programs are uploaded to a recording context of a chosen profile, and the outcome is
// read from the raised error, the program's validity and its usage summaries. The upload helper
// runs one pair and reduces the result to an error number, which lets a table of pairs cover the
// checking order. Cases that need the usage, the render state or the message text call
// uploadAndBind themselves. That call takes the vertex program first although the fragment program
// is checked first.
class ProgramChecking : public VessikWorld {
protected:
    // The error an upload raises, 0 when it is accepted.
    int32_t upload(Profile profile, const VessikProgram& vertex, const VessikProgram& fragment,
                   bool accepts) {
        RecordingContext3D context{uint32_t(profile)};
        ProgramCore* program = context.createProgram();
        // The upload is wrapped in a lambda so that it can run either directly or inside raised,
        // which has to be around the call to catch the error.
        auto run = [&] {
            return program->uploadAndBind(vertex.data(), uint32_t(vertex.size()), fragment.data(),
                                          uint32_t(fragment.size()), toplevel);
        };
        int32_t errorId = 0;
        if (accepts)
            EXPECT_TRUE(run());
        else
            errorId = raised(run).errorId;
        // Validity has to agree with the expected outcome, so a refused upload that left the
        // program valid would also fail here.
        EXPECT_EQ(program->isValid(), accepts);
        // The reference from createProgram is dropped while the context, a local of this function,
        // is still alive.
        program->release();
        return errorId;
    }
};

// A fragment program of `count` texture reads of varying 0.
VessikProgram textureReads(int count) {
    VessikProgram fragment(kFragmentProgram);
    for (int i = 0; i < count; ++i)
        fragment.op(kTex, out(kTemporary, uint16_t(i % 7)), reg(kVarying, 0), sampler2D(0));
    // The move reads temporary 0, which the first pass of the loop writes, so count has to be at
    // least 1.
    fragment.op(kMov, out(kOutput, 0), reg(kTemporary, 0));
    return fragment;
}

TEST_F(ProgramChecking, AValidPairIsAcceptedWithItsUsage) {
    for (const ProgramPair& pair : validProgramPairs()) {
        SCOPED_TRACE(pair.name);
        RecordingContext3D context{uint32_t(Profile::Standard)};
        ProgramCore* program = context.createProgram();
        // The program is made current before the upload, so the upload happens on a program the
        // context is already using.
        context.setProgram(program);
        ASSERT_TRUE(program->uploadAndBind(pair.vertex.data(), uint32_t(pair.vertex.size()),
                                           pair.fragment.data(), uint32_t(pair.fragment.size()), toplevel));
        EXPECT_TRUE(program->isValid());
        EXPECT_EQ(program->fragmentUsage.programType, kFragmentProgram);
        EXPECT_EQ(program->vertexUsage.programType, kVertexProgram);
        EXPECT_EQ(program->vertexUsage.attributes[0], 0xF);
        EXPECT_EQ(program->fragmentUsage.outputs[0], 0xF);
        // The context lets go of the program before the test drops its own reference.
        context.setProgram(nullptr);
        program->release();
    }
    // The sampler declarations reach the core and the current program's render state.
    const ProgramPair textured = validProgramPairs()[1];
    RecordingContext3D context{uint32_t(Profile::Standard)};
    ProgramCore* program = context.createProgram();
    context.setProgram(program);
    ASSERT_TRUE(program->uploadAndBind(textured.vertex.data(), uint32_t(textured.vertex.size()),
                                       textured.fragment.data(), uint32_t(textured.fragment.size()),
                                       toplevel));
    // The expected token is assembled again from its fields and must equal the stored declaration
    // in full, while the render state is checked below for the declared flag and the dimension.
    const uint64_t cube = sampler({.number = 2, .dimension = 1, .filter = 0});
    EXPECT_EQ(program->fragmentUsage.fragmentSamplers[2], cube);
    EXPECT_TRUE(sampler::isDeclared(context.renderState().samplers[2]));
    EXPECT_EQ(sampler::dimension(context.renderState().samplers[2]), 1u);
    context.setProgram(nullptr);
    program->release();
}

TEST_F(ProgramChecking, ABrokenPairIsRefusedWithTheFirstFaultInCheckingOrder) {
    VessikProgram badMagic = minimalFragment();
    badMagic.bytes[0] = 0;
    VessikProgram shortVertex = minimalVertex();
    shortVertex.bytes.resize(30);
    // Varying 3 is read here, and passThrough(1) does not write it, so each program is valid alone
    // and the fault appears only when the two are linked.
    VessikProgram unwrittenVarying(kFragmentProgram);
    unwrittenVarying.op(kMov, out(kOutput, 0), reg(kVarying, 3));
    VessikProgram tooManyVertexInstructions(kVertexProgram);
    // At four slots a product, 130 products take 520 slots, well over the constrained vertex limit
    // of 256.
    tooManyVertexInstructions.repeat(130, kM44, out(kOutput, 0), reg(kAttribute, 0), reg(kConstant, 0));
    // This writes varying 0, which textureReads samples with. Without it the pair would be refused
    // at linkage, before the native limits are reached.
    tooManyVertexInstructions.op(kMov, out(kVarying, 0), reg(kAttribute, 1));
    // An errorId of 0 marks a pair that has to be accepted.
    struct Case {
        const char* name;
        Profile profile;
        VessikProgram vertex, fragment;
        int32_t errorId;
    };
    // Several rows carry two faults at once to fix the order: 3616 wins over 3615, and the vertex
    // limit 3715 wins over the texture limit 3717. Other rows repeat a pair under another profile,
    // as with the 33 textures that give 3717 under BaselineConstrained and 0 under Baseline.
    const Case cases[] = {
        {"a fragment fault comes before a vertex fault", Profile::Standard, shortVertex, badMagic, 3616},
        {"a vertex fault", Profile::Standard, shortVertex, minimalFragment(), 3615},
        {"a varying the vertex program does not write", Profile::Standard, passThrough(1), unwrittenVarying,
         3632},
        {"versions that differ", Profile::Standard, minimalVertex(2), minimalFragment(1), 3757},
        {"version 2 under a baseline profile", Profile::Baseline, minimalVertex(2), minimalFragment(2), 3725},
        {"too many textures for baselineConstrained", Profile::BaselineConstrained, passThrough(1),
         textureReads(33), 3717},
        {"the same under baseline", Profile::Baseline, passThrough(1), textureReads(33), 0},
        {"the vertex program's native limit first", Profile::BaselineConstrained, tooManyVertexInstructions,
         textureReads(33), 3715},
        {"no native limits under baselineExtended", Profile::BaselineExtended, tooManyVertexInstructions,
         textureReads(33), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(upload(c.profile, c.vertex, c.fragment, c.errorId == 0), c.errorId);
    }
}

TEST_F(ProgramChecking, TheRefusalCarriesTheMessageOfItsKind) {
    debugged();
    VessikProgram badOpcode = minimalFragment();
    // The bad operation is appended after the valid one, which is why the message places it at
    // token 2. 0x40 appears there in decimal, as 64.
    badOpcode.op(0x40, out(kTemporary, 0), reg(kVarying, 0));
    // The constrained profile is needed for the second message, since its limit of 32 is what 33
    // reads exceed.
    RecordingContext3D context{uint32_t(Profile::BaselineConstrained)};
    ProgramCore* program = context.createProgram();
    const VessikProgram vertex = passThrough(1);
    // One program object serves all the uploads of this case. Each is refused, so the last check
    // also shows that none of them left it valid.
    auto messageOf = [&](const VessikProgram& v, const VessikProgram& f) {
        return raised([&] {
                   program->uploadAndBind(v.data(), uint32_t(v.size()), f.data(), uint32_t(f.size()),
                                          toplevel);
               })
            .message;
    };
    EXPECT_EQ(messageOf(vertex, badOpcode),
              "Error #3620: Vessik validation failed: Invalid opcode, value out of range: 64 at token 2 of "
              "fragment program.");
    EXPECT_EQ(
        messageOf(vertex, textureReads(33)),
        "Error #3717: Too many texture instructions in native shader. Detected 33 but can only support 32 "
        "for fragment program.");
    // Without a toplevel the upload only fails.
    EXPECT_FALSE(program->uploadAndBind(vertex.data(), uint32_t(vertex.size()), badOpcode.data(),
                                        uint32_t(badOpcode.size()), nullptr));
    EXPECT_FALSE(program->isValid());
    program->release();
}

}  // namespace checker_test
}  // namespace stage3d::vessiktest
