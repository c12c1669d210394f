/*
 * Builds small Vessik binaries with the assembler and hands them out as plain values, in two sets.
 * The valid set pairs a vertex program with a fragment program, and a caller validates, translates
 * and links both halves together. The failing set puts the raw bytes next to the profile level to
 * validate at and the error id and kind that are expected. Nothing here calls the validator, so an
 * expectation is only a number until a test compares it. The functions share no state: each call
 * assembles its programs again and returns its own vector.
 */
#pragma once
// One minimal program per validation error: each case breaks exactly one rule of an
// otherwise valid program, at the profile level given. The validation tests run them
// all, and the fuzz target's seeds are written from them.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/stage3d/VessikAssembler.h"

namespace stage3d::vessiktest {

// One failing program with its expected result. The bytes are a copy of the assembled program, so
// a case outlives the program it was built from. An errorId may occur in several cases (3621 has
// three, 3725 has three), so look a case up by its name and not by its id.
struct CorpusCase {
    std::string name;
    std::vector<uint8_t> bytes;
    // This is an input to the validation and not a result. It has to be high enough for the
    // program's version, or the version itself is refused with 3725 before the intended rule is
    // tested.
    int profileLevel;
    uint32_t errorId;
    uint32_t kind;
};

// Both programs of a pair use the same version and are meant to be linked with each other, so a
// varying the fragment reads must be written by the vertex program beside it. The name is a bare
// pointer and has to be a string literal.
struct ProgramPair {
    const char* name;
    VessikProgram vertex;
    VessikProgram fragment;
};

// A vertex program writing the position and varyings 0 and 1 whole.
inline VessikProgram passThrough(uint32_t version) {
    const uint64_t a0 = reg(kAttribute, 0), a1 = reg(kAttribute, 1);
    const Destination o0 = out(kOutput, 0);
    VessikProgram vertex(kVertexProgram, version);
    // The matrix operand names only its first register: m44 reads constants 0 to 3, one row each,
    // so this program uses four constants.
    vertex.op(kM44, o0, a0, reg(kConstant, 0));
    vertex.op(kMov, out(kVarying, 0), a1);
    // The reversed swizzle makes varying 1 the position attribute as wzyx, which gives the vertex
    // side an odd swizzle as well.
    vertex.op(kMov, out(kVarying, 1), reg(kAttribute, 0, swizzle(3, 2, 1, 0)));
    return vertex;
}

// Valid pairs over the opcode families, odd swizzles, partial masks, indirect constants,
// conditionals, kil, derivatives and both sampler dimensions.
inline std::vector<ProgramPair> validProgramPairs() {
    const uint64_t cx0 = reg(kConstant, 0, kXXXX), cy1 = reg(kConstant, 1, kYYYY);
    const Destination o0 = out(kOutput, 0);
    std::vector<ProgramPair> pairs;
    auto fragment = [](uint32_t version = 1) { return VessikProgram(kFragmentProgram, version); };
    const uint64_t v0 = reg(kVarying, 0), v1 = reg(kVarying, 1), t0 = reg(kTemporary, 0);
    const Destination tt0 = out(kTemporary, 0), tt1 = out(kTemporary, 1);
    {
        VessikProgram arithmetic = fragment();
        // The masks count x as 1, y as 2, z as 4 and w as 8. These three writes (3, 4 and 8) fill
        // temporary 0 piece by piece, and only after the third may it be read whole, as min does
        // below. Removing one of them would make the later reads fail as unwritten components.
        arithmetic.op(kAdd, out(kTemporary, 0, 3), v0, reg(kConstant, 2, swizzle(2, 3, 0, 1)));
        arithmetic.op(kSub, out(kTemporary, 0, 4), v1, reg(kVarying, 0, kWWWW));
        arithmetic.op(kMul, out(kTemporary, 0, 8), v0, v1);
        arithmetic.op(kDiv, tt1, v0, reg(kConstant, 3));
        // Source and destination are the same register here: rcp reads .y, which div has just
        // written, and replaces .x only.
        arithmetic.op(kRcp, out(kTemporary, 1, 1), reg(kTemporary, 1, kYYYY));
        arithmetic.op(kMin, out(kTemporary, 1, 2), t0, v1);
        arithmetic.op(kMax, out(kTemporary, 1, 12), t0, reg(kTemporary, 1, swizzle(1, 0, 3, 2)));
        arithmetic.op(kFrc, out(kTemporary, 2), v0);
        arithmetic.op(kSqt, out(kTemporary, 2, 3), v1);
        arithmetic.op(kRsq, out(kTemporary, 2, 4), v1);
        arithmetic.op(kPow, out(kTemporary, 2, 8), v0, v1);
        arithmetic.op(kLog, out(kTemporary, 3), v0);
        arithmetic.op(kExp, out(kTemporary, 3, 5), v1);
        arithmetic.op(kSin, out(kTemporary, 4), v0).op(kCos, out(kTemporary, 4, 6), v1);
        arithmetic.op(kAbs, out(kTemporary, 5), reg(kTemporary, 4)).op(kNeg, out(kTemporary, 5, 9), v0);
        arithmetic.op(kSat, out(kTemporary, 6), reg(kTemporary, 5));
        // nrm may not write w (error 3628), so it takes mask 7 and a mov supplies w. Both are
        // needed because crs reads temporary 7 with the full swizzle.
        arithmetic.op(kNrm, out(kTemporary, 7, 7), v0).op(kMov, out(kTemporary, 7, 8), v1);
        arithmetic.op(kCrs, out(kTemporary, 0, 7), reg(kTemporary, 7), v1);
        arithmetic.op(kDp3, out(kTemporary, 1, 1), t0, v1).op(kDp4, out(kTemporary, 1, 2), t0, v1);
        arithmetic.op(kSge, out(kTemporary, 2), t0, v1).op(kSlt, out(kTemporary, 3, 2), t0, v1);
        arithmetic.op(kSeq, out(kTemporary, 3, 13), t0, v1).op(kSne, out(kTemporary, 4), t0, v1);
        // Mask 7 fits the three rows that m33 and m43 produce. Temporaries 5 and 6 were written
        // whole before, so their w components still hold the earlier values when the final add
        // reads all four.
        arithmetic.op(kM33, out(kTemporary, 5, 7), t0, reg(kConstant, 4));
        arithmetic.op(kM43, out(kTemporary, 6, 7), t0, reg(kConstant, 4));
        arithmetic.op(kAdd, o0, reg(kTemporary, 5), reg(kTemporary, 6));
        pairs.push_back({"arithmetic", passThrough(1), arithmetic});
    }
    {
        VessikProgram textures = fragment();
        // The bias counts in eighths, so 3 asks for a level-of-detail bias of 0.375.
        textures.op(kTex, tt0, v0, sampler({.number = 0, .bias = 3, .wrapping = 1, .mipmapping = 2}));
        // Sampler 2 is a cube (dimension 1) and leaves the wrapping field alone, as a cube that
        // wraps is refused with 3662. Number 1 stays unused, so the pair also covers a gap in the
        // sampler numbers. Only xy of temporary 1 are written, which is why the add below reads it
        // as xxxx.
        textures.op(kTex, out(kTemporary, 1, 3), reg(kVarying, 1, swizzle(1, 0, 2, 3)),
                    sampler({.number = 2, .dimension = 1, .filter = 0}));
        textures.cond(kKil, reg(kTemporary, 0, kWWWW));
        textures.op(kAdd, o0, t0, reg(kTemporary, 1, kXXXX));
        pairs.push_back({"textures and kil", passThrough(1), textures});
    }
    {
        VessikProgram conditional = fragment(2);
        // Temporary 0 gets a value before the first condition, so it is defined on both paths
        // through the blocks that follow.
        conditional.op(kMov, tt0, v0);
        conditional.cond(kIfg, reg(kVarying, 0, kXXXX), cy1).op(kMul, tt0, t0, v1);
        // The texture coordinates come straight from a varying, because inside a block a tex that
        // reads a temporary is refused with 3741. Temporary 1 is written and read within this same
        // inner branch.
        conditional.cond(kIfl, reg(kVarying, 1, kZZZZ), cx0).op(kTex, tt1, v1, sampler2D(1));
        conditional.op(kAdd, tt0, t0, reg(kTemporary, 1)).cond(kEls).op(kSub, tt0, t0, v0).cond(kEif);
        conditional.cond(kEif);
        // The derivatives wait until both blocks are closed, since ddx inside a block is error
        // 3742. The color output below has to stay outside for the same kind of reason (3751).
        conditional.op(kDdx, out(kTemporary, 2), v0).op(kDdy, out(kTemporary, 3, 3), v1);
        conditional.cond(kKil, reg(kTemporary, 2, kYYYY));
        conditional.op(kMov, out(kDepthOutput, 0, 1), reg(kVarying, 0, kZZZZ));
        conditional.op(kAdd, o0, t0, reg(kTemporary, 2));
        VessikProgram vertex = passThrough(2);
        // The arguments of the indirect read are index register type, index register, component
        // and offset: this one reads the constant at a1.x + 8, so a1.x = 4 selects constant 12.
        // The kAttribute type describes the index and not the value that is read.
        vertex.op(kAdd, out(kTemporary, 0), indirect(kAttribute, 1, 0, 8), reg(kAttribute, 1, kWWWW));
        // The fragment program of this pair reads varyings 0 and 1 only, so the link also has to
        // accept a varying that the vertex stage writes and nobody reads.
        vertex.op(kMov, out(kVarying, 2), reg(kTemporary, 0));
        pairs.push_back({"conditionals, derivatives and indirect constants", vertex, conditional});
    }
    return pairs;
}

// Many programs stop at the token that breaks the rule. Where that leaves a conditional open, the
// expected id is still the one of the offending token, because the missing eif (3739) can be known
// only at the end of the program. A new case has to satisfy the rules that are checked before its
// own: a sufficient level, scalar conditions, two different constants in a comparison, and written
// temporaries.
inline std::vector<CorpusCase> validationCorpus() {
    std::vector<CorpusCase> cases;
    // Takes the program by const reference and copies its bytes, so both a named program and the
    // result of a chained op call on a temporary can be passed.
    auto add = [&](const char* name, const VessikProgram& program, int level, uint32_t id, uint32_t kind) {
        cases.push_back({name, program.bytes, level, id, kind});
    };
    auto vertex = [](uint32_t version = 1) { return VessikProgram(kVertexProgram, version); };
    auto fragment = [](uint32_t version = 1) { return VessikProgram(kFragmentProgram, version); };
    const uint64_t a0 = reg(kAttribute, 0), fc0 = reg(kConstant, 0), fc1 = reg(kConstant, 1);
    const uint64_t v0 = reg(kVarying, 0), t0 = reg(kTemporary, 0);
    const Destination o0 = out(kOutput, 0), tt0 = out(kTemporary, 0);

    {
        VessikProgram shortProgram = minimalVertex();
        // Dropping one byte leaves the last token incomplete while everything before it is intact.
        shortProgram.bytes.pop_back();
        add("short", shortProgram, 1, 3615, 1);
        VessikProgram magic = minimalVertex();
        magic.bytes[0] = 0xA1;
        add("magic", magic, 1, 3616, 1);
        add("version5", minimalVertex(5), 5, 3617, 2);
        VessikProgram tag = minimalVertex();
        tag.bytes[5] = 0;
        add("type tag", tag, 1, 3618, 1);
        VessikProgram type = minimalVertex();
        // Byte 6 selects the stage, and it is the same byte the translation tests pass on as the
        // program type.
        type.bytes[6] = 2;
        add("shader type", type, 1, 3619, 1);
    }
    add("opcode 47", vertex().op(47, o0, a0), 5, 3620, 2);
    add("reserved opcode", vertex().op(kReserved23, kNoDestination), 5, 3621, 3);
    add("ted refused", fragment().op(kTed, kNoDestination), 5, 3621, 3);
    add("sgn refused", vertex().op(kSgn, o0, a0), 5, 3621, 3);
    add("kil in vertex", vertex().op(kMov, o0, a0).cond(kKil, reg(kAttribute, 0, kXXXX)), 5, 3622, 3);
    add("eif alone", fragment(2).cond(kEif).op(kMov, o0, fc0), 2, 3623, 2);
    {
        VessikProgram deep = fragment(2);
        // Each condition compares c0.x with c1.x, which is scalar and not constant, so only the
        // depth can fail. None of the five blocks is closed: 3624 has to be reported on opening
        // the fifth, before the end of the program is reached.
        for (int i = 0; i < 5; ++i) deep.cond(kIfe, reg(kConstant, 0, kXXXX), reg(kConstant, 1, kXXXX));
        add("nesting 5", deep, 2, 3624, 2);
    }
    add("add two constants", fragment().op(kAdd, o0, fc0, fc1), 1, 3625, 2);
    add("rcp of a constant", fragment().op(kRcp, o0, fc0), 1, 3625, 2);
    // Two indirect reads are two constants, which only a condition may compare.
    add("two indirect reads",
        vertex(2).cond(kIfe, indirect(kAttribute, 0, 0, 0), indirect(kAttribute, 1, 0, 0)), 2, 3626, 3);
    // Goes through op instead of cond, because op takes a destination and the conditional form
    // does not.
    add("ife with a destination",
        fragment(2).op(kIfe, tt0, reg(kConstant, 0, kXXXX), reg(kConstant, 1, kXXXX)), 2, 3627, 3);
    add("nrm writes w", vertex().op(kNrm, tt0, a0), 1, 3628, 3);
    {
        VessikProgram many = vertex();
        many.repeat(201, kMov, o0, a0);
        add("201 tokens", many, 1, 3629, 2);
    }
    add("mov with a second operand", vertex().op(kMov, o0, a0, a0), 1, 3636, 6);
    add("sampler read by a vertex mov", vertex().op(kMov, tt0, sampler2D(0)), 1, 3637, 6);
    add("sampler read by a fragment mov", fragment().op(kMov, tt0, sampler2D(0)), 1, 3638, 6);
    add("indirect in fragment", fragment().op(kMov, o0, indirect(kAttribute, 0, 0, 0)), 1, 3639, 6);
    {
        // Starts from a well-formed indirect source, changes one field and encodes it again. This
        // yields a source that stays correct in its other fields, so the register type alone is at
        // fault.
        Source temporary = Source::decode(indirect(kAttribute, 0, 0, 0));
        temporary.type = kTemporary;
        add("indirect into a temporary", vertex().op(kMov, o0, temporary.encode()), 1, 3640, 6);
    }
    // tld needs a version 4 program, and version 4 is refused below level 5, so this is the lowest
    // level at which the index itself is judged.
    add("indirect tld coordinates", vertex(4).op(kTld, tt0, indirect(kAttribute, 0, 0, 0), sampler2D(0)), 5,
        3641, 6);
    add("index from an output", vertex().op(kMov, o0, indirect(kOutput, 0, 0, 0)), 1, 3642, 6);
    {
        Source offset = Source::decode(a0);
        offset.offset = 1;
        add("offset on a direct read", vertex().op(kMov, o0, offset.encode()), 1, 3643, 6);
    }
    add("varying read in vertex", vertex().op(kMov, o0, v0), 1, 3644, 6);
    add("attribute read in fragment", fragment().op(kMov, o0, a0), 1, 3645, 6);
    add("output read", vertex().op(kMov, o0, reg(kOutput, 0)), 1, 3646, 6);
    add("temporary unwritten", vertex().op(kMov, o0, t0), 1, 3647, 6);
    // Component tracking is per component and not per register: only t0.x is written, and yyyy
    // makes the second mov read t0.y although its own mask is x.
    add("temporary .y unwritten",
        vertex()
            .op(kMov, out(kTemporary, 0, 1), a0)
            .op(kMov, out(kTemporary, 1, 1), reg(kTemporary, 0, kYYYY)),
        1, 3648, 6);
    add("sampler written", fragment().op(kMov, out(kSampler, 0), fc0), 1, 3649, 6);
    add("varying written in fragment", fragment().op(kMov, out(kVarying, 0), fc0), 1, 3650, 6);
    add("attribute written", vertex().op(kMov, out(kAttribute, 0), a0), 1, 3651, 6);
    add("constant written", vertex().op(kMov, out(kConstant, 0), a0), 1, 3652, 6);
    add("zero write mask", vertex().op(kMov, out(kTemporary, 0, 0), a0), 1, 3653, 6);
    // 0x1F is the full mask 0xF with one more bit set above the four components.
    add("reserved mask bits", vertex().op(kMov, out(kTemporary, 0, 0x1F), a0), 1, 3654, 6);
    add("undefined source type", vertex().op(kMov, o0, reg(8, 0)), 1, 3655, 6);
    add("fragment sampler 16", fragment(4).op(kTex, tt0, v0, sampler2D(16)), 5, 3656, 6);
    add("varying 10", vertex().op(kMov, out(kVarying, 10), a0), 5, 3657, 6);
    add("attribute 16", vertex().op(kMov, o0, reg(kAttribute, 16)), 5, 3658, 6);
    // Vertex constants run from 0 to 249, the size of the array the translation declares for
    // indirect reads. The program has version 1 and is checked at level 5, so a high level does
    // not widen the range.
    add("vertex constant 250", vertex().op(kMov, o0, reg(kConstant, 250)), 5, 3659, 6);
    add("vertex output 1", vertex().op(kMov, out(kOutput, 1), a0), 5, 3660, 6);
    add("temporary 26", vertex().op(kMov, out(kTemporary, 26), a0), 5, 3661, 6);
    add("cube sampler that wraps", fragment().op(kTex, tt0, v0, sampler({.dimension = 1, .wrapping = 1})), 1,
        3662, 6);
    add("sampler dimension 2", fragment().op(kTex, tt0, v0, sampler({.dimension = 2})), 1, 3664, 6);
    add("filter 6", fragment().op(kTex, tt0, v0, sampler({.filter = 6})), 1, 3665, 6);
    add("mipmap 3", fragment().op(kTex, tt0, v0, sampler({.mipmapping = 3})), 1, 3666, 6);
    add("wrapping 4", fragment().op(kTex, tt0, v0, sampler({.wrapping = 4})), 1, 3667, 6);
    add("special flag 1", fragment().op(kTex, tt0, v0, sampler({.flags = 1})), 1, 3668, 6);
    add("m44 with a swizzled matrix", vertex().op(kM44, o0, a0, reg(kConstant, 0, 0x1B)), 1, 3689, 3);
    add("tex from a constant", fragment().op(kTex, tt0, v0, fc0), 1, 3693, 6);
    // Both samplers default to number 0 and differ only in wrapping. Repeating the same settings
    // would be a plain second use of the sampler.
    add("sampler redeclared",
        fragment()
            .op(kTex, tt0, v0, sampler({.wrapping = 0}))
            .op(kTex, out(kTemporary, 1), v0, sampler({.wrapping = 1})),
        1, 3696, 2);
    add("color output masked", fragment().op(kMov, out(kOutput, 0, 7), fc0), 1, 3701, 6);
    add("condition not scalar", fragment(2).cond(kIfe, fc0, reg(kConstant, 1, kXXXX)), 2, 3703, 6);
    add("version 2 under baseline", minimalVertex(2), 1, 3725, 2);
    add("version 3 under standard", minimalVertex(3), 3, 3725, 2);
    add("version 4 under standardExtended", minimalVertex(4), 4, 3725, 2);
    add("ife in version 1", fragment().cond(kIfe, reg(kConstant, 0, kXXXX), reg(kConstant, 1, kXXXX)), 5,
        3726, 3);
    add("open conditional",
        fragment(2).cond(kIfe, reg(kConstant, 0, kXXXX), reg(kConstant, 1, kXXXX)).op(kMov, tt0, fc0), 2,
        3739, 1);
    add("tex from a temporary in a block",
        fragment(2)
            .op(kMov, tt0, v0)
            .cond(kIfe, reg(kConstant, 0, kXXXX), reg(kConstant, 1, kXXXX))
            .op(kTex, out(kTemporary, 1), t0, sampler2D(0)),
        2, 3741, 2);
    add("ddx in a block",
        fragment(2).cond(kIfe, reg(kConstant, 0, kXXXX), reg(kConstant, 1, kXXXX)).op(kDdx, tt0, v0), 2, 3742,
        2);
    add("color written twice", fragment().op(kMov, o0, fc0).op(kMov, o0, fc1), 1, 3744, 2);
    add("empty branch", fragment(2).cond(kIfe, reg(kConstant, 0, kXXXX), reg(kConstant, 1, kXXXX)).cond(kEif),
        2, 3748, 2);
    add("depth output 1", fragment(2).op(kMov, out(kDepthOutput, 1, 1), reg(kConstant, 0, kXXXX)), 3, 3749,
        6);
    add("depth output in vertex", vertex().op(kMov, out(kDepthOutput, 0, 1), a0), 5, 3750, 6);
    add("output in a block",
        fragment(2).cond(kIfe, reg(kConstant, 0, kXXXX), reg(kConstant, 1, kXXXX)).op(kMov, o0, fc0), 2, 3751,
        2);
    add("els alone", fragment(2).cond(kEls), 2, 3752, 2);
    add("second els",
        fragment(2)
            .cond(kIfe, reg(kConstant, 0, kXXXX), reg(kConstant, 1, kXXXX))
            .op(kMov, tt0, fc0)
            .cond(kEls)
            .op(kMov, tt0, fc0)
            .cond(kEls),
        2, 3752, 2);
    add("depth output masked", fragment(2).op(kMov, out(kDepthOutput, 0, 3), fc0), 3, 3756, 6);
    // Both sides are c0.x, so the outcome would be the same for every run. The other conditions in
    // this list compare c0.x with c1.x to keep clear of this rule.
    add("constant condition", fragment(2).cond(kIfe, reg(kConstant, 0, kXXXX), reg(kConstant, 0, kXXXX)), 2,
        3758, 2);
    add("instance id written", vertex().op(kMov, out(kInstanceId, 0), a0), 1, 3786, 6);
    add("instance id in fragment", fragment().op(kMov, o0, reg(kInstanceId, 0)), 1, 3788, 6);
    add("instance id index in version 2", vertex(2).op(kMov, o0, indirect(kInstanceId, 0, 0, 0)), 2, 3789, 6);
    add("tld in fragment", fragment(4).op(kTld, tt0, v0, sampler2D(0)), 5, 3803, 3);
    add("anisotropic vertex sampler", vertex(4).op(kTld, tt0, a0, sampler({.filter = 2})), 5, 3804, 6);
    add("tld in version 0", vertex(0).op(kTld, tt0, a0, sampler2D(0)), 5, 3805, 1);
    return cases;
}

}  // namespace stage3d::vessiktest
