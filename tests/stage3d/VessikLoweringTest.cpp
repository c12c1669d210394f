// The lowering pass: what each rule writes, the iterations, and that every output is a
// valid internal program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage3d/shaders/VessikLowering.h"
#include "stage3d/shaders/VessikValidation.h"
#include "tests/stage3d/VessikAssembler.h"

namespace stage3d::vessiktest {
namespace lowering_test {

namespace Option = VessikLoweringOption;

// Skips the header and reads tokens of fixed size. The bound is tested for a whole token, so an
// empty buffer gives no tokens and a rest shorter than a token is not read.
std::vector<Token> tokensOf(const std::vector<uint8_t>& bytes) {
    std::vector<Token> tokens;
    for (size_t at = kHeaderSize; at + kTokenSize <= bytes.size(); at += kTokenSize)
        tokens.push_back(Token::read(bytes.data() + at));
    return tokens;
}

// An unchanged program has no tokens here: the pass leaves its output empty when there is nothing
// to rewrite, and the tokens are read from that output and not from the input. Check changed or
// the token count before indexing.
struct Lowered {
    bool ok;
    bool changed;
    std::vector<Token> tokens;
};

// The usage is collected from the input program before the pass runs, as the pass takes it as an
// argument. The firstTemporary is the first internal temporary the rewrites may use.
Lowered lower(const VessikProgram& program, uint64_t options, int firstTemporary = 0) {
    VessikUsage usage;
    computeVessikUsage(program.data(), program.size(), usage);
    std::vector<uint8_t> output;
    const bool ok =
        lowerVessikProgram(program.data(), program.size(), options, output, usage, firstTemporary);
    return {ok, !output.empty(), tokensOf(output)};
}

const uint64_t a0 = reg(kAttribute, 0), lc0 = reg(kConstant, 0), lv0 = reg(kVarying, 0);
const Destination lo0 = out(kOutput, 0);
const uint64_t intt0 = reg(kInternalTemporary, 0);
// A swizzle packs two bits per component with x lowest. 0xA4 is 10 10 01 00 in binary, which reads
// as xyzz.
uint8_t swizzleOf(uint64_t bits) {
    return Source::decode(bits).swizzle;
}
uint8_t swizzleOfSource(uint64_t bits) {
    return swizzleOf(bits);
}

// Compares the opcode and the destination only. Sources are left to the caller, because many of
// them are checked for a single field such as the swizzle or the register number.
void expectToken(const Token& token, uint32_t opcode, Destination d, const char* what) {
    EXPECT_EQ(token.opcode, opcode) << what;
    EXPECT_EQ(token.destinationType, d.type) << what;
    EXPECT_EQ(token.destinationNumber, d.number) << what;
    EXPECT_EQ(token.destinationMask, d.mask) << what;
}

TEST(VessikLowering, AProgramTheGLSLBitsDoNotTouchIsUnchanged) {
    VessikProgram vertex(kVertexProgram);
    vertex.op(kAdd, out(kTemporary, 0), a0, lc0).op(kMov, lo0, reg(kTemporary, 0));
    const Lowered lowered = lower(vertex, Option::kGLSLVertex);
    EXPECT_TRUE(lowered.ok);
    // Success and change are separate answers: the pass reports success here with an empty output,
    // and a caller then goes on with its original program.
    EXPECT_FALSE(lowered.changed);
}

TEST(VessikLowering, MatrixInstructionsBecomeOneDotProductPerRow) {
    VessikProgram vertex(kVertexProgram);
    vertex.op(kM44, lo0, a0, reg(kConstant, 4));
    const Lowered lowered = lower(vertex, Option::kGLSLVertex);
    ASSERT_TRUE(lowered.ok);
    // Four rows and the move make five. The check is fatal because the loop below indexes the
    // tokens directly.
    ASSERT_EQ(lowered.tokens.size(), 5u);
    for (int k = 0; k < 4; ++k) {
        // Row k writes a single component: the masks are 1, 2, 4 and 8, paired with constants 4 to
        // 7.
        expectToken(lowered.tokens[k], kDp4, out(kInternalTemporary, 0, uint8_t(1u << k)), "row");
        EXPECT_EQ(lowered.tokens[k].source1, a0);
        EXPECT_EQ(Source::decode(lowered.tokens[k].source2).number, 4 + k);
    }
    expectToken(lowered.tokens[4], kMov, lo0, "move");
    EXPECT_EQ(lowered.tokens[4].source1, intt0);

    // m33 reads xyz of both sides: the w selectors repeat z, and the move repeats z.
    VessikProgram m33(kVertexProgram);
    // With mask 7 there are three dp3 rows and a move, followed by the untouched mov to the
    // output, again five tokens. The move has to repeat z because no row has written w of the
    // internal temporary.
    m33.op(kM33, out(kTemporary, 1, 7), a0, lc0).op(kMov, lo0, a0);
    const Lowered rows = lower(m33, Option::kGLSLVertex);
    ASSERT_EQ(rows.tokens.size(), 5u);
    EXPECT_EQ(rows.tokens[0].opcode, kDp3);
    EXPECT_EQ(swizzleOf(rows.tokens[0].source1), 0xA4);
    EXPECT_EQ(swizzleOf(rows.tokens[3].source1), 0xA4);
}

// If the condition is false, varying 3 would reach the fragment stage without a value. The zeroing
// goes in front of the whole program, so it runs on both paths, and the four original tokens
// follow it.
TEST(VessikLowering, AVaryingWrittenOnlyUnderAConditionStartsAtZero) {
    VessikProgram vertex(kVertexProgram, 2);
    vertex.op(kMov, lo0, a0);
    vertex.cond(kIfe, reg(kConstant, 0, kXXXX), reg(kConstant, 1, kXXXX))
        .op(kMov, out(kVarying, 3), a0)
        .cond(kEif);
    const Lowered lowered = lower(vertex, Option::kGLSLVertex);
    ASSERT_TRUE(lowered.ok);
    ASSERT_EQ(lowered.tokens.size(), 5u);
    expectToken(lowered.tokens[0], kMov, out(kVarying, 3), "zeroing");
    EXPECT_EQ(lowered.tokens[0].source1, reg(kLiteralConstant, 0, kXXXX));
}

TEST(VessikLowering, ASeparateAlphaTextureFillsAllFourComponents) {
    VessikProgram fragment(kFragmentProgram);
    // Only xy are asked for, yet the final move writes all four components of temporary 0, so a
    // later read of z or w finds a value as well.
    fragment.op(kTex, out(kTemporary, 0, 3), lv0, sampler({.readMode = 2}));
    fragment.op(kMov, lo0, reg(kTemporary, 0, kXXXX));
    const Lowered lowered = lower(fragment, Option::kGLSLFragment | Option::kSeparateAlpha);
    ASSERT_TRUE(lowered.ok);
    ASSERT_EQ(lowered.tokens.size(), 5u);
    expectToken(lowered.tokens[0], kTex, out(kInternalTemporary, 0), "alpha texture");
    // The flag marks a sampler that has been lowered already. The pass runs again after a change,
    // and the mark tells this tex from one that still has to be split.
    EXPECT_TRUE(lowered.tokens[0].source2 & Sampler::kLoweredFlag);
    // The order matters: the alpha texture fills the internal temporary, its value goes to w, and
    // the color texture then writes xyz only. With the color read first, the whole write of the
    // alpha texture would overwrite it.
    expectToken(lowered.tokens[1], kMov, out(kInternalTemporary, 0, 8), "alpha into w");
    expectToken(lowered.tokens[2], kTex, out(kInternalTemporary, 0, 7), "color texture");
    expectToken(lowered.tokens[3], kMov, out(kTemporary, 0), "all four components");
}

TEST(VessikLowering, SwizzlesFitToTheComponentsThatMatter) {
    VessikProgram fragment(kFragmentProgram);
    fragment.op(kMov, out(kTemporary, 1), lv0);
    // 0x6C selects x, w, z, y. The destination mask is x alone, so only the first selector counts
    // and both sources can be rewritten as xxxx without an extra token.
    fragment.op(kAdd, out(kTemporary, 0, 1), reg(kTemporary, 1, 0x6C), reg(kVarying, 0, kIdentitySwizzle));
    fragment.op(kMov, lo0, reg(kTemporary, 0, kXXXX));
    const Lowered lowered = lower(fragment, Option::bit(27));
    ASSERT_TRUE(lowered.ok);
    ASSERT_EQ(lowered.tokens.size(), 3u);
    EXPECT_EQ(lowered.tokens[1].opcode, kAdd);
    EXPECT_EQ(swizzleOfSource(lowered.tokens[1].source1), 0x00);
    EXPECT_EQ(swizzleOfSource(lowered.tokens[1].source2), 0x00);

    // A full mask leaves nothing to fit: the odd source goes through T one component at a time.
    VessikProgram full(kFragmentProgram);
    full.op(kMov, out(kTemporary, 1), lv0);
    full.op(kAdd, out(kTemporary, 0), reg(kTemporary, 1, 0x6C), lv0).op(kMov, lo0, reg(kTemporary, 0));
    const Lowered moved = lower(full, Option::bit(27));
    ASSERT_TRUE(moved.ok);
    ASSERT_EQ(moved.tokens.size(), 7u);
    for (int c = 0; c < 4; ++c) {
        expectToken(moved.tokens[1 + c], kMov, out(kInternalTemporary, 0, uint8_t(1u << c)), "component");
        // Multiplying a selector by 0x55 copies it into all four positions. For component 1 of
        // 0x6C the selector is 3, and 3 * 0x55 = 0xFF, that is wwww.
        EXPECT_EQ(swizzleOfSource(moved.tokens[1 + c].source1), uint8_t(selectorOf(0x6C, c) * 0x55));
    }
    // The add now reads the temporary with the identity swizzle, since the four moves have already
    // put the components in order.
    EXPECT_EQ(moved.tokens[5].source1, intt0);
}

TEST(VessikLowering, ArithmeticRewritesOfTheNativeModel) {
    VessikProgram vertex(kVertexProgram);
    vertex.op(kDiv, out(kTemporary, 0), a0, lc0);
    vertex.op(kSat, out(kTemporary, 1), reg(kTemporary, 0));
    vertex.op(kSne, out(kTemporary, 2), reg(kTemporary, 0), reg(kTemporary, 1));
    vertex.op(kMov, lo0, reg(kTemporary, 2));
    const Lowered lowered = lower(vertex, Option::kNativeVertexConstrained);
    ASSERT_TRUE(lowered.ok);
    std::vector<uint32_t> opcodes;
    for (const Token& token : lowered.tokens) opcodes.push_back(token.opcode);
    // div: rcp (one per component, as the scalar operations run), mul; sat: mov, min,
    // max; sne: slt, slt, max.
    EXPECT_EQ(opcodes, (std::vector<uint32_t>{kRcp, kRcp, kRcp, kRcp, kMul, kMov, kMin, kMax, kSlt, kSlt,
                                              kMax, kMov}));
    // The two slt results have to exist at the same time for max to compare them, so the second
    // may not share a register with the first.
    EXPECT_EQ(lowered.tokens[9].destinationNumber, 1) << "T2 is the next internal temporary";
}

TEST(VessikLowering, IndirectReadsGoThroughTheIndexRegister) {
    VessikProgram vertex(kVertexProgram);
    // Both reads use a2.y as the index and differ only in the offset, 3 and 5. The offset stays on
    // the read and is not added into the index register, which is what lets one load serve both.
    vertex.op(kAdd, out(kTemporary, 0), indirect(kAttribute, 2, 1, 3), a0);
    vertex.op(kAdd, out(kTemporary, 1), indirect(kAttribute, 2, 1, 5), reg(kTemporary, 0));
    vertex.op(kMov, lo0, reg(kTemporary, 1));
    const Lowered lowered = lower(vertex, Option::bit(8));
    ASSERT_TRUE(lowered.ok);
    ASSERT_EQ(lowered.tokens.size(), 4u) << "the second read reuses the loaded index";
    expectToken(lowered.tokens[0], kMov, out(kIndexRegister, 0, 1), "index load");
    EXPECT_EQ(lowered.tokens[0].source1, reg(kAttribute, 2, kYYYY));
    const Source read = Source::decode(lowered.tokens[1].source1);
    EXPECT_EQ(read.indexType, kIndexRegister);
    EXPECT_EQ(read.offset, 3);
}

TEST(VessikLowering, RefusesAFirstTemporaryPastTheLast) {
    // The iteration after a change runs with the next temporary, so a change needs two.
    VessikProgram vertex(kVertexProgram);
    vertex.op(kM44, lo0, a0, lc0);
    // The rewrite uses temporary 24 and the following iteration starts at 25, which is still
    // accepted. Starting at 25 would send that iteration to 26.
    EXPECT_TRUE(lower(vertex, Option::kGLSLVertex, 24).ok);
    EXPECT_FALSE(lower(vertex, Option::kGLSLVertex, 25).ok);
    EXPECT_TRUE(lower(minimalVertex(), Option::kGLSLVertex, 25).ok);
    // The range is checked even when the program needs no rewrite, so 26 is refused here although
    // 25 passes with the same program.
    EXPECT_FALSE(lower(minimalVertex(), Option::kGLSLVertex, 26).ok);
}

TEST(VessikLowering, EveryOptionSetLowersASpreadOfProgramsIntoValidOnes) {
    const uint64_t optionSets[] = {Option::kGLSLVertex,     Option::kGLSLFragment | Option::kSeparateAlpha,
                                   Option::kNativeVertex,   Option::kNativeVertexConstrained,
                                   Option::kNativeFragment, Option::kNativeFragmentConstrained};
    VessikProgram vertex(kVertexProgram, 2);
    vertex.op(kM33, out(kTemporary, 0, 7), reg(kAttribute, 1, 0x1B), lc0);
    // m33 wrote only xyz of temporary 0, so the swizzle avoids w and repeats x in its place. The
    // same care is needed for any read added to this program, or it fails validation before the
    // lowering starts.
    vertex.op(kNrm, out(kVarying, 0, 7), reg(kTemporary, 0, swizzle(2, 1, 0, 0)));
    vertex.op(kMov, out(kVarying, 0, 8), a0);
    vertex.op(kPow, out(kVarying, 1), reg(kAttribute, 1, 0x39), reg(kConstant, 5));
    vertex.op(kCrs, out(kTemporary, 1, 7), a0, reg(kAttribute, 1, 0x4E));
    vertex.op(kSqt, out(kTemporary, 1, 8), reg(kAttribute, 2, 0x93));
    // Temporary 1 is complete at this point: crs supplied xyz and sqt supplied w. The negative
    // offset is covered here through a3 and component x is not involved, so each option set sees
    // an indexed read next to a reversed swizzle.
    vertex.op(kAdd, lo0, indirect(kAttribute, 1, 3, -2), reg(kTemporary, 1, swizzle(3, 2, 1, 0)));
    VessikProgram fragment(kFragmentProgram, 2);
    fragment.op(kAdd, out(kTemporary, 0), lv0, reg(kVarying, 1, 0x27));
    fragment.op(kTex, out(kTemporary, 1, 5), reg(kVarying, 0, 0x1E), sampler({.readMode = 5, .filter = 1}));
    fragment.op(kTex, out(kTemporary, 2, 15), lc0, sampler({.number = 1, .readMode = 1}));
    fragment.cond(kKil, reg(kTemporary, 1, kZZZZ));
    fragment.op(kSeq, out(kTemporary, 3, 3), reg(kTemporary, 0, 0x8D), reg(kConstant, 1));
    // 0x44 selects x, y, x, y, which stays within the two components that seq has just written
    // with mask 3.
    fragment.op(kSat, out(kDepthOutput, 0, 1), reg(kTemporary, 3, 0x44));
    fragment.op(kMul, lo0, reg(kTemporary, 2, 0x72), reg(kTemporary, 0));
    for (const VessikProgram* program : {&vertex, &fragment}) {
        // The sources have to be valid before the lowering is judged, and a failure here ends the
        // test. Otherwise a refused lowering could be blamed on the pass when the input was wrong.
        ASSERT_TRUE(
            validateVessikProgram(program->data(), program->size(), false, 3, nullptr, nullptr, nullptr));
        // Every set runs on both programs, including the sets meant for the other stage, so a rule
        // must cope with a program that it does not apply to.
        for (uint64_t options : optionSets) {
            const Lowered lowered = lower(*program, options);
            EXPECT_TRUE(lowered.ok) << std::hex << options << " type " << int(program->bytes[6]);
        }
    }
}

}  // namespace lowering_test
}  // namespace stage3d::vessiktest
