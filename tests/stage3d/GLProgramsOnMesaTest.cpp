// Context3D programs on the GL backend on Mesa: a valid pair links into a GLSL program,
// every refusal comes before any GLSL is made (validation, the baseline profiles' native
// limits), a shader the driver does not compile is error 3614, and a failed upload
// leaves the program invalid.

#include <gtest/gtest.h>

#include "stage3d/gles/GLProgram3D.h"
#include "tests/stage3d/GLContext3DWorld.h"
#include "tests/stage3d/VessikWorld.h"

namespace stage3d::gltest {
namespace {

// Makes the driver report that no shader compiled while set.
bool s_refuseCompiles = false;
// The real query always runs first, so other queries, such as the info log's length, keep the
// driver's answers. Only the compile status is overwritten, which means a refused shader did
// compile in the driver.
void refusingGetShaderiv(GLuint shader, GLenum name, GLint* value) {
    CountedEntry<&render::GLFunctions::glGetShaderiv>::original(shader, name, value);
    if (s_refuseCompiles && name == GL_COMPILE_STATUS) *value = GL_FALSE;
}

class GLProgramsOnMesa : public VessikWorld {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from here and skips the test body, but gtest still runs TearDown,
        // which therefore copes with a null program, context and surface.
        VessikWorld::SetUp();
        if (!egl.ready() || !egl.makeCurrent()) GTEST_SKIP() << "no headless GL ES context";
        functions.resolve(reinterpret_cast<Stage3DGLFunctions::ProcAddress>(&eglGetProcAddress));
        installCountedGL(functions);
        CountedEntry<& render::GLFunctions::glGetShaderiv>::original = functions.glGetShaderiv;
        functions.glGetShaderiv = &refusingGetShaderiv;
        surface = std::make_unique<MesaStage3DSurface>(egl, functions, 3);
    }
    void TearDown() override {
        // The flag is shared by the whole test binary; left set, it would refuse the shaders of
        // the next test.
        s_refuseCompiles = false;
        // The order is program, context, surface: the context made the program, and holds a raw
        // pointer to the surface.
        if (program) program->release();
        context.reset();
        surface.reset();
        VessikWorld::TearDown();
    }
    // The assignment destroys the previous context once the new one is built, so a program of the
    // old context has to be released before the call. A failed assertion leaves only this helper,
    // not the test that called it.
    void makeContext(Profile profile) {
        context = std::make_unique<MesaContext3D>(surface.get(), functions, uint32_t(profile));
        ASSERT_TRUE(context->initialize());
        program = static_cast<GLProgram3D*>(context->createProgram());
    }
    // A refused upload returns false, and is raised as an error only when a toplevel is given.
    bool upload(const VessikProgram& vertex, const VessikProgram& fragment, Quenvar::Toplevel* from) {
        return program->uploadAndBind(vertex.data(), uint32_t(vertex.size()), fragment.data(),
                                      uint32_t(fragment.size()), from);
    }
    Quenvar::Raised uploadRaising(const VessikProgram& vertex, const VessikProgram& fragment) {
        return raised([&] { upload(vertex, fragment, toplevel); });
    }

    gputest::HeadlessEGL egl{4, 4};
    Stage3DGLFunctions functions;
    std::unique_ptr<MesaStage3DSurface> surface;
    std::unique_ptr<MesaContext3D> context;
    GLProgram3D* program = nullptr;
};

TEST_F(GLProgramsOnMesa, AValidPairLinksAndAFailedUploadLeavesTheProgramInvalid) {
    makeContext(Profile::Standard);
    ASSERT_TRUE(upload(minimalVertex(), minimalFragment(), toplevel));
    ASSERT_TRUE(program->isValid());
    EXPECT_NE(program->glslProgram->program(), 0u);
    ASSERT_NE(program->glslProgram->vessikUniforms(), nullptr);
    EXPECT_EQ(program->glslProgram->vessikUniforms()->highestFragmentConstant, 0);

    // The vertex half is the one that linked above, so the refusal can only be about the fragment
    // half's first byte.
    VessikProgram badMagic = minimalFragment();
    badMagic.bytes[0] = 0;
    EXPECT_EQ(uploadRaising(minimalVertex(), badMagic).errorId, 3616);
    EXPECT_FALSE(program->isValid()) << "the previous program was discarded first";
}

TEST_F(GLProgramsOnMesa, RefusedProgramsMakeNoGLSL) {
    VessikProgram badMagic = minimalFragment();
    badMagic.bytes[0] = 0;
    VessikProgram tooManyVertexInstructions(kVertexProgram);
    // Only the vertex program is long here; its partner is the minimal fragment program that links
    // elsewhere, so error 3715 must come from the vertex side.
    tooManyVertexInstructions.repeat(130, kM44, out(kOutput, 0), reg(kAttribute, 0), reg(kConstant, 0));
    struct Case {
        const char* name;
        Profile profile;
        VessikProgram vertex, fragment;
        int32_t errorId;
    };
    const Case cases[] = {
        {"a validation fault", Profile::Enhanced, minimalVertex(), badMagic, 3616},
        {"the native instruction limit of baselineConstrained", Profile::BaselineConstrained,
         tooManyVertexInstructions, minimalFragment(), 3715},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Null on the first pass; on the second it belongs to the context that makeContext is
        // about to destroy.
        if (program) program->release();
        makeContext(c.profile);
        // Reset after the context is up, so GL calls made by its initialization are not counted
        // against the upload.
        resetGLCallCounts();
        EXPECT_EQ(uploadRaising(c.vertex, c.fragment).errorId, c.errorId);
        EXPECT_EQ(countedGLCalls().of("glCreateShader"), 0);
        EXPECT_FALSE(program->isValid());
    }
}

TEST_F(GLProgramsOnMesa, AShaderTheDriverDoesNotCompileIsError3614) {
    debugged();
    makeContext(Profile::Standard);
    // Set only once the context exists, so that the refusal meets nothing but the uploads below.
    s_refuseCompiles = true;
    const Quenvar::Raised error = uploadRaising(minimalVertex(), minimalFragment());
    EXPECT_EQ(error.errorId, 3614);
    EXPECT_NE(error.message.find("The native shader compilation failed."), std::string::npos)
        << error.message;
    EXPECT_FALSE(program->isValid());
    EXPECT_FALSE(upload(minimalVertex(), minimalFragment(), nullptr)) << "without a toplevel only false";
    s_refuseCompiles = false;
    // The same pair links as soon as the driver's answer is believed again, so a failed compile
    // leaves nothing behind in the program object.
    EXPECT_TRUE(upload(minimalVertex(), minimalFragment(), nullptr));
}

// A program released while the plane cannot be used waits in its context and is
// deleted at the next scope that can use GL.
TEST_F(GLProgramsOnMesa, AProgramReleasedWhileThePlaneIsLostIsDeletedLater) {
    makeContext(Profile::Standard);
    ASSERT_TRUE(upload(minimalVertex(), minimalFragment(), nullptr));
    surface->lost = true;
    program->release();
    // Cleared because TearDown would otherwise release the program a second time.
    program = nullptr;
    EXPECT_EQ(context->retiredProgramCount(), 1u);
    surface->lost = false;
    context->platformPresent();
    EXPECT_EQ(context->retiredProgramCount(), 0u);
}

}  // namespace
}  // namespace stage3d::gltest
