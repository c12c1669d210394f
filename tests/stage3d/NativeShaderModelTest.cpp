// The native shader limits of the baseline profiles: what the counted stream of a
// program holds and which limit refuses it first.

#include <gtest/gtest.h>

#include "stage3d/shaders/NativeShaderModel.h"
#include "stage3d/shaders/VessikValidation.h"
#include "tests/stage3d/VessikAssembler.h"
#include "tests/stage3d/VessikWorld.h"

namespace stage3d::vessiktest {
namespace native_test {

// Each case assembles a small program in memory and passes it to buildFor, which validates it,
// derives its usage, builds the native model from both and checks the resulting counts against the
// limits. The counts and the first exceeded limit come back together in one value, so a case can
// compare both. The last case skips the assembler: it fills a set of counts by hand and calls
// checkNativeLimits directly, once with a report that raises and once with one that keeps the
// fault.
struct Built {
    bool built;
    NativeShaderCounts counts;
    uint32_t error;  // the first limit exceeded, 0 for none
};

// Validation runs at level 0 for the constrained profile and at level 1 otherwise. A program that
// fails it is reported as a test failure, but the helper still goes on to build the model.
Built buildFor(const VessikProgram& program, bool constrained) {
    EXPECT_TRUE(validateVessikProgram(program.data(), program.size(), false, constrained ? 0 : 1, nullptr,
                                      nullptr, nullptr));
    VessikUsage usage;
    computeVessikUsage(program.data(), program.size(), usage);
    NativeShaderModel model(constrained, false);
    // Byte 6 of the program is its type, vertex or fragment. It selects the kind of model here and
    // the wording of the report below.
    const bool built = model.build(program.bytes[6], program.data(), program.size(), usage);
    VessikErrorReport report{};
    const bool vertex = program.bytes[6] == kVertexProgram;
    // A failed build skips the limit check and also ends with error 0, so a case expecting 0 tells
    // the two apart only by looking at built.
    const bool within = !built || checkNativeLimits(model.counts, &report, vertex);
    return {built, model.counts, within ? 0 : report.errorId};
}

const uint64_t na0 = reg(kAttribute, 0), nv0 = reg(kVarying, 0);
const Destination no0 = out(kOutput, 0), nt0 = out(kTemporary, 0);

TEST(NativeShaderModel, ThirtyThreeTexturesExceedTheConstrainedFragmentLimit) {
    VessikProgram fragment(kFragmentProgram);
    // The destinations cycle through temporaries 0 to 6, so the number of texture reads grows
    // while the number of registers stays at seven.
    for (int i = 0; i < 33; ++i) fragment.op(kTex, out(kTemporary, uint16_t(i % 7)), nv0, sampler2D(0));
    fragment.op(kMov, no0, reg(kTemporary, 0));
    const Built constrained = buildFor(fragment, true);
    ASSERT_TRUE(constrained.built);
    EXPECT_EQ(constrained.counts.textureSlots, 33u);
    EXPECT_EQ(constrained.error, 3717u);
    EXPECT_EQ(constrained.counts.textureLimit, 32u);
    const Built baseline = buildFor(fragment, false);
    // This rules out the texture limit alone and says nothing about other limits under the
    // baseline profile.
    EXPECT_NE(baseline.error, 3717u);
}

TEST(NativeShaderModel, ASineOfFourComponentsCostsFortySlotsAndDefinesTheLiterals) {
    VessikProgram fragment(kFragmentProgram);
    fragment.op(kSin, nt0, nv0).op(kMov, no0, reg(kTemporary, 0));
    const Built built = buildFor(fragment, true);
    ASSERT_TRUE(built.built);
    EXPECT_EQ(built.counts.instructionSlots, 40u + 1u) << "and the move to the color";
    // Literals 0 to 3 at constants 28 to 31: the highest is not counted.
    EXPECT_EQ(built.counts.constants, 3u);
    EXPECT_EQ(built.error, 0u);
}

TEST(NativeShaderModel, RegisterCountsLeaveOutTheHighestOfEachClass) {
    VessikProgram onlyTemporaryZero(kFragmentProgram);
    onlyTemporaryZero.op(kMov, nt0, nv0).op(kMov, no0, reg(kTemporary, 0));
    EXPECT_EQ(buildFor(onlyTemporaryZero, false).counts.temporaries, 0u);

    // Temporaries 0 to 7, and the position temporary 12 above them, uncounted.
    VessikProgram vertex(kVertexProgram);
    for (uint16_t i = 0; i < 8; ++i) vertex.op(kMov, out(kTemporary, i), na0);
    vertex.op(kMov, no0, reg(kTemporary, 7));
    const Built built = buildFor(vertex, false);
    EXPECT_EQ(built.counts.temporaries, 8u);
    EXPECT_EQ(built.counts.inputs, 0u) << "one attribute, the highest input";
}

TEST(NativeShaderModel, LimitsRefuseInTheirOrder) {
    // 65 matrix products of four slots: over the constrained vertex limit of 256.
    VessikProgram vertex(kVertexProgram);
    vertex.repeat(64, kM44, nt0, na0, reg(kConstant, 0));
    vertex.op(kMov, no0, reg(kTemporary, 0));
    const Built constrained = buildFor(vertex, true);
    // The 64 products take 256 slots, the move takes one and the model counts one more: 258, over
    // the limit of 256.
    EXPECT_EQ(constrained.counts.instructionSlots, 64u * 4 + 1 + 1);
    EXPECT_EQ(constrained.error, 3715u);
    EXPECT_EQ(buildFor(vertex, false).error, 0u);

    // Texture coordinates in temporaries: each read depends on the one before.
    VessikProgram chain(kFragmentProgram);
    // The first read takes its coordinates from a varying and so is not a dependent one. The four
    // in the loop sample at the result of the read before, which gives the count of 4.
    chain.op(kTex, nt0, nv0, sampler2D(0));
    for (uint16_t i = 1; i <= 4; ++i)
        chain.op(kTex, out(kTemporary, i), reg(kTemporary, uint16_t(i - 1)), sampler2D(0));
    chain.op(kMov, no0, reg(kTemporary, 4));
    const Built dependent = buildFor(chain, true);
    EXPECT_EQ(dependent.counts.dependentReads, 4u);
    EXPECT_EQ(dependent.error, 3721u);
}

// The fixture supplies raised and the two kinds of report, which the cases above do without.
class NativeShaderLimitTest : public VessikWorld {};

TEST_F(NativeShaderLimitTest, AnExceededLimitRaisesWithTheProgramNameAndBothCounts) {
    debugged();
    NativeShaderCounts counts{};
    // These four limits are set far above their counts, which stay 0, so that just the temporaries
    // (13 over 12) and the dependent reads (9 over 4) can be refused.
    counts.instructionLimit = counts.aluLimit = counts.textureLimit = counts.constantLimit = 100;
    counts.temporaryLimit = 12;
    counts.inputLimit = 8;
    counts.dependentReadLimit = 4;
    counts.temporaries = 13;
    counts.dependentReads = 9;
    const Quenvar::Raised error = raised([&] {
        VessikErrorReport report = raisingReport();
        checkNativeLimits(counts, &report, true);
    });
    EXPECT_EQ(error.errorId, 3719) << "temporaries come before dependent reads";
    EXPECT_EQ(error.message,
              "Error #3719: Too many temporary registers used in native shader. Detected 13 but can only "
              "support 12 "
              "for vertex program.");
    VessikErrorReport report = deferredReport();
    // With the temporaries cleared, the dependent reads are the one excess left, and their limit
    // of 4 is reported as 3.
    counts.temporaries = 0;
    EXPECT_FALSE(checkNativeLimits(counts, &report, false));
    EXPECT_EQ(report.limit, 3u) << "reported with the limit minus one";
}

}  // namespace native_test
}  // namespace stage3d::vessiktest
