// Translated Vessik programs compile and link on Mesa's software driver through the
// program builder, in GLSL ES 1.00 and, for version 2 programs, in GLSL ES 3.00: one
// pair per opcode family, with odd swizzles, partial masks, indirect constants, matrix
// instructions, nested conditionals, kil, derivatives and each sampler dimension.

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage3d/GLSLProgramBuilder.h"
#include "stage3d/shaders/VessikGLSLTranslation.h"
#include "stage3d/shaders/VessikValidation.h"
#include "tests/stage3d/MesaShaderWorld.h"
#include "tests/stage3d/VessikCorpus.h"

namespace stage3d::vessiktest {
namespace mesa_test {

// The builder's link of both translated stages; the driver's log when it fails.
std::string linkFailure(const render::GLFunctions& gl, const ProgramPair& pair, int glslLevel) {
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
        if (!translateVessikToGLSL(program->bytes[6], program->data(), program->size(), usage, target, text))
            return "translation failed";
        text.applyTo(builder, program->bytes[6]);
    }
    if (builder.link()) return "";
    return builder.lastError() + "\n" + builder.source(0) + "\n" + builder.source(1);
}

class VessikGLSLOnMesa : public MesaShaderWorld {};
class VessikGLSLOnMesaES2 : public MesaShaderWorld {
protected:
    VessikGLSLOnMesaES2() : MesaShaderWorld("2.0") {}
};

TEST_F(VessikGLSLOnMesa, EveryPairCompilesAndLinksInBothDialects) {
    for (const ProgramPair& pair : validProgramPairs()) {
        EXPECT_EQ(linkFailure(gl, pair, 2), "") << pair.name << " in GLSL ES 1.00";
        EXPECT_EQ(linkFailure(gl, pair, 3), "") << pair.name << " at GLSL level 3";
    }
}

TEST_F(VessikGLSLOnMesaES2, TheGLSLES100TextsLinkOnAnES2Context) {
    const std::string version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    ASSERT_EQ(version.rfind("OpenGL ES 2.0", 0), 0u) << version;
    for (const ProgramPair& pair : validProgramPairs()) EXPECT_EQ(linkFailure(gl, pair, 2), "") << pair.name;
}

}  // namespace mesa_test
}  // namespace stage3d::vessiktest
