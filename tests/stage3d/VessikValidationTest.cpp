// Validation of Vessik programs: every error id from its minimal program, the limits of
// each profile level at N and N+1, the conditional rules and the raised script errors.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "stage3d/shaders/VessikValidation.h"
#include "tests/stage3d/VessikCorpus.h"
#include "tests/stage3d/VessikWorld.h"

namespace stage3d::vessiktest {
namespace validation_test {

using Quenvar::Raised;

class VessikValidationTest : public VessikWorld {
protected:
    // The id the program fails with at `level`, 0 when it validates.
    uint32_t failureOf(const VessikProgram& program, int level, bool internal = false) {
        return failureOf(program.bytes, level, internal);
    }
    // Works on raw bytes so that truncated programs can be passed too. The deferred report keeps
    // the error instead of raising it, and the expectation demands that the report has failed
    // exactly when the answer is false. The name "vertex" is passed for fragment programs as well,
    // which has no bearing on the id.
    uint32_t failureOf(const std::vector<uint8_t>& bytes, int level, bool internal = false) {
        VessikErrorReport report = deferredReport();
        const bool valid = validateVessikProgram(bytes.data(), bytes.size(), internal, level, &report,
                                                 playerCore(), text("vertex"));
        EXPECT_EQ(valid, !report.failed());
        return valid ? 0 : report.errorId;
    }
};

const uint64_t a0 = reg(kAttribute, 0), fc0 = reg(kConstant, 0), v0 = reg(kVarying, 0);
// Conditions in these tests compare a single repeated component, hence the constants with an x
// swizzle.
const uint64_t cx0 = reg(kConstant, 0, kXXXX), cx1 = reg(kConstant, 1, kXXXX);
const Destination o0 = out(kOutput, 0), tt0 = out(kTemporary, 0);

TEST_F(VessikValidationTest, EachCorpusProgramFailsWithItsErrorAndKind) {
    for (const CorpusCase& row : validationCorpus()) {
        // A fresh report for each row, so that an error from one program can't be taken for the
        // next one's.
        VessikErrorReport report = deferredReport();
        EXPECT_FALSE(validateVessikProgram(row.bytes.data(), row.bytes.size(), false, row.profileLevel,
                                           &report, playerCore(), nullptr))
            << row.name;
        EXPECT_EQ(report.errorId, row.errorId) << row.name;
        EXPECT_EQ(report.kind, row.kind) << row.name;
    }
}

TEST_F(VessikValidationTest, TheCorpusCoversEveryValidationError) {
    std::set<uint32_t> covered;
    // Gathers the ids the corpus claims, while the test above proves that each row really fails
    // with its id. An id listed below without a corpus row fails here, but an additional id in the
    // corpus goes unnoticed.
    for (const CorpusCase& row : validationCorpus()) covered.insert(row.errorId);
    for (uint32_t id :
         {3615, 3616, 3617, 3618, 3619, 3620, 3621, 3622, 3623, 3624, 3625, 3626, 3627, 3628, 3629,
          3636, 3637, 3638, 3639, 3640, 3641, 3642, 3643, 3644, 3645, 3646, 3647, 3648, 3649, 3650,
          3651, 3652, 3653, 3654, 3655, 3656, 3657, 3658, 3659, 3660, 3661, 3662, 3664, 3665, 3666,
          3667, 3668, 3689, 3693, 3696, 3701, 3703, 3725, 3726, 3739, 3741, 3742, 3744, 3748, 3749,
          3750, 3751, 3752, 3756, 3758, 3786, 3788, 3789, 3803, 3804, 3805})
        EXPECT_TRUE(covered.count(id)) << id;
}

TEST_F(VessikValidationTest, WithoutACoreAFailureIsOnlyTheAnswer) {
    const CorpusCase row = validationCorpus().front();
    VessikErrorReport report = deferredReport();
    EXPECT_FALSE(
        validateVessikProgram(row.bytes.data(), row.bytes.size(), false, 1, &report, nullptr, nullptr));
    // Without a core nothing is recorded, so a report that has not failed is no proof of a valid
    // program. Callers that pass no core must go by the return value.
    EXPECT_FALSE(report.failed());
    EXPECT_FALSE(
        validateVessikProgram(row.bytes.data(), row.bytes.size(), false, 1, nullptr, nullptr, nullptr));
}

TEST_F(VessikValidationTest, MinimalProgramsValidateAtEveryLevel) {
    for (int level = 0; level <= 5; ++level) {
        // Pins the size that the raised-error test relies on when it cuts this program to 20 bytes
        // to fall below the minimum length.
        EXPECT_EQ(minimalVertex().size(), 31u);
        EXPECT_EQ(failureOf(minimalVertex(), level), 0u) << level;
        EXPECT_EQ(failureOf(minimalFragment(), level), 0u) << level;
    }
}

TEST_F(VessikValidationTest, VersionZeroIsHeldToTheProfileLevel) {
    // Version 0 passes the header and takes the profile's own limits, like versions 3 and 4.
    VessikProgram vertex(kVertexProgram, 0);
    // Register 15 is the sixteenth attribute, so it passes only where the limit is at least 16.
    vertex.op(kMov, o0, reg(kAttribute, 15));
    EXPECT_EQ(failureOf(vertex, 5), 0u);
    EXPECT_EQ(failureOf(vertex, 3), 3658u);
}

// One program per limit and level: the last register (or count) of the row passes and the
// next fails. Levels 0 and 1 run version 1, 2 and 3 version 2, 4 version 3, 5 version 4.
struct LimitCase {
    // Selects the program in usingRegister(), so the text must match one of the names there
    // exactly. A name it does not know ends up in the nesting program.
    const char* limit;
    uint32_t error;
    // A pointer to member, so one table of limits can be read against the row of each level.
    uint16_t LimitRow::*field;
};

uint32_t versionForLevel(int level) {
    return level <= 1 ? 1 : level <= 3 ? 2 : level == 4 ? 3 : 4;
}

// Builds a program whose highest register is `number`. For a limit of n, number n - 1 is therefore
// the last that passes and n the first that fails. Tokens and nesting are counts, so those
// programs use number + 1 of them to keep the same scheme.
VessikProgram usingRegister(const char* limit, int level, int number) {
    const uint32_t version = versionForLevel(level);
    VessikProgram vertex(kVertexProgram, version), fragment(kFragmentProgram, version);
    const std::string name = limit;
    const uint16_t n = uint16_t(number);
    if (name == "attributes") return vertex.op(kMov, o0, reg(kAttribute, n));
    if (name == "vertex constants") return vertex.op(kMov, o0, reg(kConstant, n));
    if (name == "fragment constants") return fragment.op(kMov, o0, reg(kConstant, n));
    // Written before it is read, because reading an unwritten temporary would fail with 3647 and
    // hide the limit.
    if (name == "temporaries")
        return vertex.op(kMov, out(kTemporary, n), a0).op(kMov, o0, reg(kTemporary, n));
    if (name == "varyings") return vertex.op(kMov, o0, a0).op(kMov, out(kVarying, n), a0);
    if (name == "fragment samplers")
        return fragment.op(kTex, tt0, v0, sampler2D(n)).op(kMov, o0, reg(kTemporary, 0));
    if (name == "color outputs") return fragment.op(kMov, out(kOutput, n), fc0);
    if (name == "depth outputs") return fragment.op(kMov, out(kDepthOutput, n, 1), cx0);
    if (name == "vertex samplers") return vertex.op(kTld, tt0, a0, sampler2D(n)).op(kMov, o0, a0);
    // With number = n - 1 this makes exactly n tokens.
    if (name == "tokens") return vertex.repeat(number + 1, kMov, o0, a0);
    // nesting: `number` + 1 blocks, one inside the other
    for (int i = 0; i <= number; ++i) fragment.cond(kIfe, cx0, cx1).op(kMov, tt0, fc0);
    for (int i = 0; i <= number; ++i) fragment.cond(kEif);
    // Only after all blocks are closed is the output written, so it does not depend on a
    // condition.
    return fragment.op(kMov, o0, fc0);
}

TEST_F(VessikValidationTest, EachLimitOfEachLevelIsReachedButNotExceeded) {
    const LimitCase limits[] = {
        {"attributes", 3658, &LimitRow::attributes},
        {"vertex constants", 3659, &LimitRow::vertexConstants},
        {"fragment constants", 3659, &LimitRow::fragmentConstants},
        {"temporaries", 3661, &LimitRow::temporaries},
        {"varyings", 3657, &LimitRow::varyings},
        {"fragment samplers", 3656, &LimitRow::fragmentSamplers},
        {"color outputs", 3660, &LimitRow::colorOutputs},
        {"depth outputs", 3749, &LimitRow::depthOutputs},
        {"tokens", 3629, &LimitRow::tokens},
        {"nesting", 3624, &LimitRow::nesting},
        {"vertex samplers", 3637, &LimitRow::vertexSamplers},
    };
    for (int level = 0; level <= 5; ++level) {
        const LimitRow& row = limitRow(level);
        for (const LimitCase& limit : limits) {
            // Parsed as row.*(limit.field), the value this level allows.
            const int n = row.*limit.field;
            uint32_t overError = limit.error;
            // Levels without these registers refuse their first use by other rules.
            if (limit.error == 3624 && level <= 1) overError = 3726;
            // At level 5 a vertex program may use samplers, so a number past the end breaks the
            // sampler limit and not the ban on vertex samplers.
            if (limit.error == 3637 && level == 5) overError = 3656;
            // A limit of 0 has no last valid register: n - 1 would be -1, which turns into 65535
            // as a 16-bit number.
            if (n > 0) {
                EXPECT_EQ(failureOf(usingRegister(limit.limit, level, n - 1), level), 0u)
                    << limit.limit << " at level " << level;
            }
            if (limit.error == 3637 && level < 5) continue;  // any number passes there (below)
            EXPECT_EQ(failureOf(usingRegister(limit.limit, level, n), level), overError)
                << limit.limit << " at level " << level;
        }
    }
}

TEST_F(VessikValidationTest, WithoutVertexSamplersAnySamplerNumberFailsAsAVertexSampler) {
    // Below level 5 the vertex sampler bound is computed in 16 bits from 0.
    VessikProgram vertex(kVertexProgram, 1);
    // In 16 bits 0 - 1 is 0xFFFF, so even the highest sampler number does not exceed the bound.
    // The answer is then 3637 and not the 3656 of a number out of range.
    vertex.op(kMov, tt0, sampler2D(0xFFFF));
    for (int level = 0; level <= 4; ++level) EXPECT_EQ(failureOf(vertex, level), 3637u) << level;
}

TEST_F(VessikValidationTest, ConditionalsNestFourDeepAndMergeWhatBothBranchesWrote) {
    VessikProgram bothBranches(kFragmentProgram, 2);
    // Both branches write t0, so the read after the block is covered whichever one runs.
    bothBranches.cond(kIfe, cx0, cx1).op(kMov, tt0, fc0).cond(kEls).op(kMov, tt0, fc0).cond(kEif);
    bothBranches.op(kMov, o0, reg(kTemporary, 0));
    EXPECT_EQ(failureOf(bothBranches, 2), 0u);

    VessikProgram thenOnly(kFragmentProgram, 2);
    // If the condition is false t0 stays unwritten, so the later read must be refused.
    thenOnly.cond(kIfe, cx0, cx1).op(kMov, tt0, fc0).cond(kEif).op(kMov, o0, reg(kTemporary, 0));
    EXPECT_EQ(failureOf(thenOnly, 2), 3647u) << "a block without els gives its parent nothing";

    // The else branch of an outermost block starts from its then-state, so what the then
    // branch wrote counts as written on both paths.
    VessikProgram elseStartsFromThen(kFragmentProgram, 2);
    elseStartsFromThen.cond(kIfe, cx0, cx1).op(kMov, tt0, fc0).cond(kEls).op(kMov, out(kTemporary, 1), fc0);
    elseStartsFromThen.cond(kEif).op(kMov, o0, reg(kTemporary, 0));
    EXPECT_EQ(failureOf(elseStartsFromThen, 2), 0u);

    // Nested: the inner else starts from the enclosing then-state, which lacks t1.
    VessikProgram nested(kFragmentProgram, 2);
    nested.cond(kIfe, cx0, cx1).op(kMov, tt0, fc0);
    // On entry t0 is written. The inner then-branch adds t1, but the inner else starts again from
    // t0 alone, so its read of t1 is the error.
    nested.cond(kIfe, cx0, cx1)
        .op(kMov, out(kTemporary, 1), fc0)
        .cond(kEls)
        .op(kMov, out(kTemporary, 2), reg(kTemporary, 1));
    nested.cond(kEif).cond(kEif).op(kMov, o0, fc0);
    EXPECT_EQ(failureOf(nested, 2), 3647u);

    VessikProgram elseRightAfterIf(kFragmentProgram, 2);
    // The then-branch is empty here, yet the program passes because the else has an instruction.
    elseRightAfterIf.cond(kIfe, cx0, cx1).cond(kEls).op(kMov, tt0, fc0).cond(kEif).op(kMov, o0, fc0);
    EXPECT_EQ(failureOf(elseRightAfterIf, 2), 0u) << "only an empty block before eif is refused";
    // The number 3 opens blocks 0 to 3, which is four.
    EXPECT_EQ(failureOf(usingRegister("nesting", 2, 3), 2), 0u) << "four blocks deep";
}

TEST_F(VessikValidationTest, TheOperandRulesOfTheOpcodeTable) {
    struct Case {
        const char* name;
        VessikProgram program;
        int level;
        uint32_t error;
    };
    // The m43 starts at c126 and also reads c127 and c128, so it can fail although its first row
    // is in range. Swizzle (0, 1, 0, 0) names y, which was never written, and that counts although
    // only x is stored. For the indirect index the mask 2 writes y, which is exactly component 1
    // of the temporary. Two uses of one sampler don't conflict when only their flags differ.
    const Case cases[] = {
        {"ife of two constants",
         VessikProgram(kFragmentProgram, 2)
             .cond(kIfe, cx0, cx1)
             .op(kMov, tt0, fc0)
             .cond(kEif)
             .op(kMov, o0, fc0),
         2, 0},
        {"mov of a constant", minimalFragment(), 1, 0},
        {"m44 writes all four", VessikProgram(kVertexProgram).op(kM44, o0, a0, fc0), 1, 0},
        {"m33 writes w", VessikProgram(kVertexProgram).op(kM33, tt0, a0, fc0), 1, 3628},
        {"m43 matrix past the constants",
         VessikProgram(kVertexProgram).op(kM43, out(kTemporary, 0, 7), a0, reg(kConstant, 126)), 1, 3659},
        {"the full swizzle counts, not the mask",
         VessikProgram(kVertexProgram)
             .op(kMov, out(kTemporary, 0, 1), a0)
             .op(kMov, out(kTemporary, 1, 1), reg(kTemporary, 0, swizzle(0, 1, 0, 0))),
         1, 3648},
        {"indirect index from an unwritten temporary",
         VessikProgram(kVertexProgram).op(kMov, o0, indirect(kTemporary, 0, 0, 0)), 1, 3647},
        {"indirect index component written",
         VessikProgram(kVertexProgram)
             .op(kMov, out(kTemporary, 0, 2), a0)
             .op(kMov, o0, indirect(kTemporary, 0, 1, 5)),
         1, 0},
        {"same sampler, only the flags differ",
         VessikProgram(kFragmentProgram)
             .op(kTex, tt0, v0, sampler({.flags = 4}))
             .op(kTex, out(kTemporary, 1), v0, sampler({}))
             .op(kMov, o0, reg(kTemporary, 1)),
         1, 0},
        {"kil of a constant", VessikProgram(kFragmentProgram).cond(kKil, cx0).op(kMov, o0, fc0), 1, 3625},
        {"tex in a block from a varying",
         VessikProgram(kFragmentProgram, 2)
             .cond(kIfe, cx0, cx1)
             .op(kTex, tt0, v0, sampler2D(0))
             .cond(kEif)
             .op(kMov, o0, fc0),
         2, 0},
        {"internal temporary outside the lowering",
         VessikProgram(kVertexProgram).op(kMov, out(kInternalTemporary, 0), a0).op(kMov, o0, a0), 5, 3654},
    };
    for (const Case& row : cases) EXPECT_EQ(failureOf(row.program, row.level), row.error) << row.name;
}

// The same bytes are validated twice and only the internal flag changes, so the flag alone decides
// whether internal temporaries and literal constants are accepted.
TEST_F(VessikValidationTest, InternalProgramsMayUseTheLoweringsRegisters) {
    VessikProgram lowered(kVertexProgram, 1);
    lowered.op(kMov, out(kInternalTemporary, 0), reg(kLiteralConstant, 0, kYYYY));
    lowered.op(kRcp, out(kInternalTemporary, 1), reg(kConstant, 3));
    lowered.op(kMov, o0, reg(kInternalTemporary, 0));
    // Brings the program to 303 instructions in total, which the internal run must accept as well.
    lowered.repeat(300, kMov, o0, a0);
    EXPECT_EQ(failureOf(lowered, 5, true), 0u);
    // The first instruction already writes an internal temporary, and this is the error reported.
    EXPECT_EQ(failureOf(lowered, 5, false), 3654u);
}

TEST_F(VessikValidationTest, RaisedErrorsCarryTheirIdsAndFilledMessages) {
    // Called before the error is raised, as in the other tests that compare complete message
    // texts.
    debugged();
    struct Case {
        std::vector<uint8_t> bytes;
        int level;
        int32_t id;
        const char* message;
    };
    VessikProgram shortProgram = minimalVertex();
    // Keeps the valid header and cuts into the only token.
    shortProgram.bytes.resize(20);
    // Tokens and source operands are counted from 1 in the messages. The unknown mipmap mode 7
    // appears twice: in a vertex program the sampler itself is refused first, with 3637, while the
    // tex of a fragment program gets as far as the mode and reports 3666.
    const Case cases[] = {
        {shortProgram.bytes, 1, 3615,
         "Error #3615: Vessik validation failed: Program size below minimum length for vertex program."},
        {minimalVertex(2).bytes, 1, 3725,
         "Error #3725: The requested Vessik version (2) is not valid under the Context3D profile. For "
         "example "
         "Vessik version 2 requires standard profile."},
        {VessikProgram(kVertexProgram).op(kMov, o0, a0).op(kNrm, tt0, a0).bytes, 1, 3628,
         "Error #3628: Vessik validation failed: The destination operand for the nrm instruction must mask w "
         "(use "
         ".xyz or less) at token 2 of vertex program."},
        {VessikProgram(kVertexProgram).op(kMov, o0, a0, a0).bytes, 1, 3636,
         "Error #3636: Vessik validation failed: Unused operand is not set to zero for source operand 2 at "
         "token 1 "
         "of vertex program."},
        {VessikProgram(kVertexProgram).op(kMov, out(kConstant, 0), a0).bytes, 1, 3652,
         "Error #3652: Vessik validation failed: Constant registers can not be written to for destination "
         "operand "
         "at token 1 of vertex program."},
        {VessikProgram(kVertexProgram).op(kMov, tt0, sampler({.mipmapping = 7})).bytes, 5, 3637,
         "Error #3637: Vessik validation failed: Sampler registers only allowed in fragment programs for "
         "source "
         "operand 1 at token 1 of vertex program."},
        {VessikProgram(kFragmentProgram).op(kTex, tt0, v0, sampler({.mipmapping = 7})).bytes, 5, 3666,
         "Error #3666: Vessik validation failed: Unknown mipmap mode in sampler: 7 for source operand 2 at "
         "token 1 "
         "of vertex program."},
    };
    // The name passed is "vertex" for every row, which is why the message for the fragment program
    // also ends in "vertex program".
    for (const Case& row : cases) {
        // The raising report leaves validation by way of the error, so there is no answer to
        // compare.
        const Raised error = raised([&] {
            VessikErrorReport report = raisingReport();
            validateVessikProgram(row.bytes.data(), row.bytes.size(), false, row.level, &report, playerCore(),
                                  text("vertex"));
        });
        EXPECT_EQ(error.classId, int(Quenvar::Toplevel::kErrorClass)) << row.id;
        EXPECT_EQ(error.errorId, row.id);
        EXPECT_EQ(error.message, row.message);
    }
}

TEST_F(VessikValidationTest, ADeferredReportRaisesLater) {
    VessikErrorReport report = deferredReport();
    // No validation has run that could supply the name, so it is set by hand for the end of the
    // message.
    report.programName = text("fragment");
    // The limit comes first and the detected count second: 32 are supported and 33 were found.
    report.setNativeLimitError(3717, 32, 33, false);
    debugged();
    // Nothing is raised before this call, as the report has only stored the id and its numbers.
    const Raised error = raised([&] { report.raise(); });
    EXPECT_EQ(error.errorId, 3717);
    EXPECT_EQ(error.message,
              "Error #3717: Too many texture instructions in native shader. Detected 33 but can only support "
              "32 for "
              "fragment program.");
}

TEST_F(VessikValidationTest, ArbitraryBytesEndInAnAnswer) {
    // Mutations of the corpus and random tails: every run stops with true or one error.
    std::mt19937 random(130);
    for (const CorpusCase& row : validationCorpus()) {
        for (int round = 0; round < 20; ++round) {
            // A copy per round, so flips do not pile up from one round to the next. Each corpus
            // program needs at least one byte, because the position is taken modulo the size.
            std::vector<uint8_t> bytes = row.bytes;
            // Flips up to four bits. Two flips may hit the same bit and cancel out, so a mutated
            // program can still be valid.
            for (int flips = 0; flips < 4; ++flips)
                bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
            // Rounds 0, 5, 10 and 15 cut the program to a length between 0 and its full size, so
            // the empty program is possible too.
            if (round % 5 == 0) bytes.resize(random() % (bytes.size() + 1));
            VessikErrorReport report = deferredReport();
            // Even rounds run as internal programs. The level is drawn from -1 to 6, one step
            // outside the range 0 to 5 at either end, so levels out of range must also end in an
            // answer.
            const bool valid = validateVessikProgram(bytes.data(), bytes.size(), round % 2 == 0,
                                                     int(random() % 8) - 1, &report, playerCore(), nullptr);
            // Exactly one of the two must hold: a valid program without an error, or a refusal
            // with one.
            EXPECT_NE(valid, report.failed());
            if (!valid) {
                // 3615 is the lowest validation id, so a refusal that left the id at 0 is caught
                // here.
                EXPECT_GE(report.errorId, 3615u);
            }
        }
    }
}

}  // namespace validation_test
}  // namespace stage3d::vessiktest
