// Translated Vessik programs compile and link on Mesa's software driver through the
// program builder, in GLSL ES 1.00 and, for version 2 programs, in GLSL ES 3.00: one
// pair per opcode family, with odd swizzles, partial masks, indirect constants, matrix
// instructions, nested conditionals, kil, derivatives and each sampler dimension.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gpu/context/GLFunctions.h"
#include "stage3d/GLSLProgramBuilder.h"
#include "stage3d/shaders/VessikGLSLTranslation.h"
#include "stage3d/shaders/VessikValidation.h"
#include "tests/gpu/HeadlessEGL.h"
#include "tests/stage3d/VessikAssembler.h"

namespace stage3d::vessiktest {
namespace mesa_test {

render::GLFunctions mesaFunctions() {
    render::GLFunctions gl;
#define RESOLVE_ENTRY(type, name) gl.name = reinterpret_cast<type>(eglGetProcAddress(#name));
    RENDER_GPU_CORE_GL_ENTRY_POINTS(RESOLVE_ENTRY)
#undef RESOLVE_ENTRY
    return gl;
}

struct ProgramPair {
    const char* name;
    VessikProgram vertex;
    VessikProgram fragment;
};

const uint64_t a0 = reg(kAttribute, 0), a1 = reg(kAttribute, 1);
const uint64_t cx0 = reg(kConstant, 0, kXXXX), cy1 = reg(kConstant, 1, kYYYY);
const Destination o0 = out(kOutput, 0);

// A vertex program writing the position and varyings 0 and 1 whole.
VessikProgram passThrough(uint32_t version) {
    VessikProgram vertex(kVertexProgram, version);
    vertex.op(kM44, o0, a0, reg(kConstant, 0));
    vertex.op(kMov, out(kVarying, 0), a1);
    vertex.op(kMov, out(kVarying, 1), reg(kAttribute, 0, swizzle(3, 2, 1, 0)));
    return vertex;
}

std::vector<ProgramPair> programPairs() {
    std::vector<ProgramPair> pairs;
    auto fragment = [](uint32_t version = 1) { return VessikProgram(kFragmentProgram, version); };
    const uint64_t v0 = reg(kVarying, 0), v1 = reg(kVarying, 1), t0 = reg(kTemporary, 0);
    const Destination tt0 = out(kTemporary, 0), tt1 = out(kTemporary, 1);
    {
        VessikProgram arithmetic = fragment();
        arithmetic.op(kAdd, out(kTemporary, 0, 3), v0, reg(kConstant, 2, swizzle(2, 3, 0, 1)));
        arithmetic.op(kSub, out(kTemporary, 0, 4), v1, reg(kVarying, 0, kWWWW));
        arithmetic.op(kMul, out(kTemporary, 0, 8), v0, v1);
        arithmetic.op(kDiv, tt1, v0, reg(kConstant, 3));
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
        arithmetic.op(kNrm, out(kTemporary, 7, 7), v0).op(kMov, out(kTemporary, 7, 8), v1);
        arithmetic.op(kCrs, out(kTemporary, 0, 7), reg(kTemporary, 7), v1);
        arithmetic.op(kDp3, out(kTemporary, 1, 1), t0, v1).op(kDp4, out(kTemporary, 1, 2), t0, v1);
        arithmetic.op(kSge, out(kTemporary, 2), t0, v1).op(kSlt, out(kTemporary, 3, 2), t0, v1);
        arithmetic.op(kSeq, out(kTemporary, 3, 13), t0, v1).op(kSne, out(kTemporary, 4), t0, v1);
        arithmetic.op(kM33, out(kTemporary, 5, 7), t0, reg(kConstant, 4));
        arithmetic.op(kM43, out(kTemporary, 6, 7), t0, reg(kConstant, 4));
        arithmetic.op(kAdd, o0, reg(kTemporary, 5), reg(kTemporary, 6));
        pairs.push_back({"arithmetic", passThrough(1), arithmetic});
    }
    {
        VessikProgram textures = fragment();
        textures.op(kTex, tt0, v0, sampler({.number = 0, .bias = 3, .wrapping = 1, .mipmapping = 2}));
        textures.op(kTex, out(kTemporary, 1, 3), reg(kVarying, 1, swizzle(1, 0, 2, 3)),
                    sampler({.number = 2, .dimension = 1, .filter = 0}));
        textures.cond(kKil, reg(kTemporary, 0, kWWWW));
        textures.op(kAdd, o0, t0, reg(kTemporary, 1, kXXXX));
        pairs.push_back({"textures and kil", passThrough(1), textures});
    }
    {
        VessikProgram conditional = fragment(2);
        conditional.op(kMov, tt0, v0);
        conditional.cond(kIfg, reg(kVarying, 0, kXXXX), cy1).op(kMul, tt0, t0, v1);
        conditional.cond(kIfl, reg(kVarying, 1, kZZZZ), cx0).op(kTex, tt1, v1, sampler2D(1));
        conditional.op(kAdd, tt0, t0, reg(kTemporary, 1)).cond(kEls).op(kSub, tt0, t0, v0).cond(kEif);
        conditional.cond(kEif);
        conditional.op(kDdx, out(kTemporary, 2), v0).op(kDdy, out(kTemporary, 3, 3), v1);
        conditional.cond(kKil, reg(kTemporary, 2, kYYYY));
        conditional.op(kMov, out(kDepthOutput, 0, 1), reg(kVarying, 0, kZZZZ));
        conditional.op(kAdd, o0, t0, reg(kTemporary, 2));
        VessikProgram vertex = passThrough(2);
        vertex.op(kAdd, out(kTemporary, 0), indirect(kAttribute, 1, 0, 8), reg(kAttribute, 1, kWWWW));
        vertex.op(kMov, out(kVarying, 2), reg(kTemporary, 0));
        pairs.push_back({"conditionals, derivatives and indirect constants", vertex, conditional});
    }
    return pairs;
}

class VessikGLSLOnMesa : public ::testing::Test {
protected:
    void SetUp() override {
        if (!egl.ready() || !egl.makeCurrent()) GTEST_SKIP() << "no headless GL ES context";
        gl = mesaFunctions();
    }
    // The builder's link of both translated stages; the driver's log when it fails.
    std::string linkFailure(const ProgramPair& pair, int glslLevel) {
        GLSLProgramBuilder builder(gl);
        for (const VessikProgram* program : {&pair.vertex, &pair.fragment}) {
            EXPECT_TRUE(
                validateVessikProgram(program->data(), program->size(), false, 5, nullptr, nullptr, nullptr))
                << pair.name;
            VessikUsage usage;
            computeVessikUsage(program->data(), program->size(), usage);
            VessikShaderText text;
            VessikTranslationTarget target;
            target.glslLevel = glslLevel;
            if (!translateVessikToGLSL(program->bytes[6], program->data(), program->size(), usage, target,
                                       text))
                return "translation failed";
            text.applyTo(builder, program->bytes[6]);
        }
        if (builder.link()) return "";
        return builder.lastError() + "\n" + builder.source(0) + "\n" + builder.source(1);
    }

    gputest::HeadlessEGL egl{4, 4};
    render::GLFunctions gl;
};

TEST_F(VessikGLSLOnMesa, EveryPairCompilesAndLinksInBothDialects) {
    for (const ProgramPair& pair : programPairs()) {
        EXPECT_EQ(linkFailure(pair, 2), "") << pair.name << " in GLSL ES 1.00";
        EXPECT_EQ(linkFailure(pair, 3), "") << pair.name << " at GLSL level 3";
    }
}

}  // namespace mesa_test
}  // namespace stage3d::vessiktest
