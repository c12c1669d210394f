// The usage record of validated programs and the linkage of a vertex and a fragment
// program.

#include <gtest/gtest.h>

#include "stage3d/shaders/VessikValidation.h"
#include "tests/stage3d/VessikAssembler.h"
#include "tests/stage3d/VessikWorld.h"

namespace stage3d::vessiktest {
namespace usage_test {

// Does not validate the program first, so a test must pass one that is well formed.
VessikUsage usageOf(const VessikProgram& program) {
    VessikUsage usage;
    computeVessikUsage(program.data(), program.size(), usage);
    return usage;
}

TEST(VessikUsage, RecordsWhatEachInstructionReadsAndWrites) {
    VessikProgram vertex(kVertexProgram, 2);
    // The matrix operand names only c4, but the four rows c4 to c7 are read in full. The vector
    // operand selects x alone, which gives attribute 1 the mask 1.
    vertex.op(kM44, out(kTemporary, 0), reg(kAttribute, 1, kXXXX), reg(kConstant, 4));
    vertex.op(kSin, out(kVarying, 2), reg(kTemporary, 0, swizzle(1, 1, 2, 2)));
    vertex.op(kMov, out(kOutput, 0), reg(kTemporary, 0));
    const VessikUsage usage = usageOf(vertex);
    EXPECT_EQ(usage.programType, kVertexProgram);
    EXPECT_EQ(usage.version, 2u);
    EXPECT_EQ(usage.tokenCount, 3u);
    EXPECT_EQ(usage.attributes[1], 1);
    for (int row = 4; row < 8; ++row) EXPECT_EQ(usage.constants[row], 15) << row;
    // Row 8 is the first one after the matrix, so this catches a row too many.
    EXPECT_EQ(usage.constants[8], 0);
    EXPECT_EQ(usage.temporaries[0], 15);
    EXPECT_EQ(usage.varyings[2], 15);
    // Counts the varyings in use, not the highest number plus one: varying 2 alone gives 1.
    EXPECT_EQ(usage.varyingCount, 1u);
    EXPECT_EQ(usage.outputs[0], 15);
    EXPECT_TRUE(usage.usesSinCos);
    ASSERT_EQ(usage.constantRangeCount, 1u);
    EXPECT_EQ(usage.constantRanges[0].first, 4);
    EXPECT_EQ(usage.constantRanges[0].count, 4);
}

TEST(VessikUsage, AnIndirectReadUsesEveryConstantAndMarksItsIndexComponent) {
    VessikProgram vertex(kVertexProgram);
    // The constant's index is taken from component 2 of attribute 3 when the shader runs. The
    // record can't know which row that selects, so all 250 are marked as one range.
    vertex.op(kMov, out(kOutput, 0), indirect(kAttribute, 3, 2, 10));
    const VessikUsage usage = usageOf(vertex);
    EXPECT_TRUE(usage.usesIndirect);
    // Component 2 is bit 1 << 2, which is 4.
    EXPECT_EQ(usage.attributes[3], 4) << "only the selected component";
    EXPECT_EQ(usage.constants[0], 15);
    EXPECT_EQ(usage.constants[249], 15);
    ASSERT_EQ(usage.constantRangeCount, 1u);
    EXPECT_EQ(usage.constantRanges[0].count, 250);
}

TEST(VessikUsage, PastEightRangesTheLastRangeGrows) {
    VessikProgram fragment(kFragmentProgram);
    // Reads c0, c3, c6 and so on up to c27, ten separate runs of one register each, two more than
    // the eight ranges the record holds.
    for (uint16_t run = 0; run < 10; ++run)
        fragment.op(kAdd, out(kTemporary, 0), reg(kVarying, 0), reg(kConstant, uint16_t(run * 3)));
    const VessikUsage usage = usageOf(fragment);
    ASSERT_EQ(usage.constantRangeCount, 8u);
    EXPECT_EQ(usage.constantRanges[6].first, 18);
    EXPECT_EQ(usage.constantRanges[6].count, 1);
    EXPECT_EQ(usage.constantRanges[7].first, 21);
    // The last range starts at c21 and is stretched over c24 and c27, so it counts 7 registers,
    // including the unread ones between them.
    EXPECT_EQ(usage.constantRanges[7].count, 27 - 21 + 1);
}

TEST(VessikUsage, VaryingsWrittenOnlyUnderAConditionStayMarked) {
    VessikProgram vertex(kVertexProgram, 2);
    const uint64_t cx0 = reg(kConstant, 0, kXXXX), cx1 = reg(kConstant, 1, kXXXX);
    vertex.op(kMov, out(kVarying, 0), reg(kAttribute, 0));
    // Inside the block, varying 0 gets x and y again and varying 1 gets z and w for the first
    // time.
    vertex.cond(kIfe, cx0, cx1).op(kMov, out(kVarying, 0, 3), reg(kAttribute, 0));
    vertex.op(kMov, out(kVarying, 1, 12), reg(kAttribute, 0)).cond(kEif);
    const VessikUsage usage = usageOf(vertex);
    EXPECT_EQ(usage.varyingsInConditional[0], 0) << "also written unconditionally";
    // The mask holds components whose only writes are inside a block. The full write before the
    // block clears varying 0, while varying 1 keeps z and w, 4 + 8 = 12.
    EXPECT_EQ(usage.varyingsInConditional[1], 12);
    EXPECT_EQ(usage.varyings[1], 12);
    EXPECT_EQ(usage.varyingCount, 2u);
}

TEST(VessikUsage, SamplersAndCountsOfTheFragmentInstructions) {
    VessikProgram fragment(kFragmentProgram);
    const uint64_t cube = sampler({.number = 3, .dimension = 1, .filter = 0});
    fragment.op(kTex, out(kTemporary, 0), reg(kVarying, 1), cube);
    fragment.cond(kKil, reg(kTemporary, 0, kWWWW));
    fragment.op(kSge, out(kTemporary, 1), reg(kTemporary, 0), reg(kConstant, 0));
    const VessikUsage usage = usageOf(fragment);
    // The sampler operand is kept bit for bit under its register number, so the dimension and
    // filter can be read from the record later.
    EXPECT_EQ(usage.fragmentSamplers[3], cube);
    EXPECT_EQ(usage.textureCount, 1u);
    EXPECT_EQ(usage.killCount, 1u);
    // Both the kKil and the kSge are present, so this does not tell which of the two set the flag.
    EXPECT_TRUE(usage.usesCompareOrKill);
    EXPECT_EQ(usage.varyings[1], 15);
}

class VessikLinkageTest : public VessikWorld {
protected:
    // Returns 0 for a pair that links, and otherwise the id held by the deferred report. The
    // expectation ties the two answers together: a refusal without a recorded error fails the
    // test, as does an error on a linked pair.
    uint32_t linkFailure(const VessikProgram& fragment, const VessikProgram& vertex) {
        VessikErrorReport report = deferredReport();
        const bool linked = checkVessikLinkage(usageOf(fragment), usageOf(vertex), &report, playerCore());
        EXPECT_EQ(linked, !report.failed());
        return linked ? 0 : report.errorId;
    }
};

TEST_F(VessikLinkageTest, VaryingsOutputsAndVersionsMustAgree) {
    const uint64_t a0 = reg(kAttribute, 0), fc0 = reg(kConstant, 0);
    // A mask of 0 leaves the varying instruction out altogether, which differs from writing some
    // of its components.
    auto vertexWriting = [&](uint8_t varyingMask, uint32_t version = 1) {
        VessikProgram vertex(kVertexProgram, version);
        vertex.op(kMov, out(kOutput, 0), a0);
        if (varyingMask) vertex.op(kMov, out(kVarying, 0, varyingMask), a0);
        return vertex;
    };
    auto fragmentReading = [&](uint8_t sw) {
        VessikProgram fragment(kFragmentProgram);
        fragment.op(kMov, out(kOutput, 0), reg(kVarying, 0, sw));
        return fragment;
    };
    // Skips output 1, so the color outputs have a gap.
    VessikProgram outputs0And2(kFragmentProgram, 2);
    outputs0And2.op(kMov, out(kOutput, 0), fc0).op(kMov, out(kOutput, 2), fc0);
    VessikProgram noOutput(kFragmentProgram);
    noOutput.op(kMov, out(kTemporary, 0), fc0);
    VessikProgram vertexWithoutPosition(kVertexProgram);
    vertexWithoutPosition.op(kMov, out(kVarying, 0), a0);
    struct Case {
        const char* name;
        VessikProgram fragment;
        VessikProgram vertex;
        uint32_t error;
    };
    // The masks must match exactly: a fragment that reads x while the vertex program writes x and
    // y is refused, although all it reads is written. The pairs for the color and version rules
    // are built so that their varyings agree.
    const Case cases[] = {
        {"linked", fragmentReading(kXYZW), vertexWriting(15), 0},
        {"two vertex programs", vertexWriting(15), vertexWriting(15), 3630},
        {"two fragment programs", fragmentReading(kXYZW), fragmentReading(kXYZW), 3631},
        {"varying not written", fragmentReading(kXYZW), vertexWriting(0), 3632},
        {"varying .x read, .xy written", fragmentReading(kXXXX), vertexWriting(3), 3633},
        {"no color", noOutput, vertexWriting(0), 3634},
        {"color outputs 0 and 2", outputs0And2, vertexWriting(0, 2), 3775},
        {"no position", fragmentReading(kXYZW), vertexWithoutPosition, 3635},
        {"versions differ", fragmentReading(kXYZW), vertexWriting(15, 2), 3757},
    };
    for (const Case& row : cases) EXPECT_EQ(linkFailure(row.fragment, row.vertex), row.error) << row.name;
}

TEST_F(VessikLinkageTest, AVaryingErrorNamesTheVarying) {
    debugged();
    VessikProgram vertex(kVertexProgram);
    vertex.op(kMov, out(kOutput, 0), reg(kAttribute, 0));
    VessikProgram fragment(kFragmentProgram);
    fragment.op(kMov, out(kOutput, 0), reg(kVarying, 7));
    const Quenvar::Raised error = raised([&] {
        // This report raises from inside the check, so the call sits within raised() and its
        // return value is not used.
        VessikErrorReport report = raisingReport();
        checkVessikLinkage(usageOf(fragment), usageOf(vertex), &report, playerCore());
    });
    EXPECT_EQ(error.errorId, 3632);
    EXPECT_EQ(
        error.message,
        "Error #3632: Vessik linkage: Varying 7 is read in the fragment shader but not written to by the "
        "vertex shader.");
}

}  // namespace usage_test
}  // namespace stage3d::vessiktest
