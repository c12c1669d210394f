// The GL Context3D on Mesa: a triangle through the core into the back buffer, the
// draw-state table of blend factors, depth and stencil functions, culling and scissor on
// a 32x32 back buffer, what the state cache saves, and a lost plane.

#include <gtest/gtest.h>

#include <functional>

#include "tests/stage3d/GLContext3DWorld.h"

namespace stage3d::gltest {
namespace {

class GLContext3DOnMesa : public GLContext3DWorld {};

TEST_F(GLContext3DOnMesa, InitialisingOnMesaChoosesTheEnhancedProfileAndRegistersWithThePlane) {
    EXPECT_EQ(context->profile(), uint32_t(Profile::Enhanced));
    EXPECT_EQ(surface->registered, context.get());
    EXPECT_GE(context->maxBackBufferSize(), 2048u);
    EXPECT_EQ(context->driverKind(), 2u);
    std::string info;
    context->getDriverInfo(info);
    EXPECT_EQ(info, "OpenGL");
    // The plane keeps a plain pointer to its context, so destruction has to clear it or the plane
    // would be left pointing at a deleted object.
    context.reset();
    EXPECT_EQ(surface->registered, nullptr) << "unregistered on destruction";
}

TEST_F(GLContext3DOnMesa, ATriangleThroughTheCoreReachesTheBackBuffer) {
    configure();
    ProgramCore* flat = flatProgram();
    context->setProgram(flat);
    setColor(0, 1, 0, 1);
    ASSERT_TRUE(context->clear(0, kClearAll, false, 1, 0, 0, 1, 1));
    EXPECT_EQ(text(pixelAt(16, 16)), text({255, 0, 0, 255}));
    // The lower-left half of the target, below the diagonal from (-1,-1) to (1,1).
    VertexBufferCore* triangle = vertexBuffer({-1, -1, 0, 1, -1, 0, 1, 1, 0}, 3);
    IndexBufferCore* indices = indexBuffer({0, 1, 2});
    ASSERT_TRUE(context->setVertexBufferAt(0, triangle, 0, uint32_t(VertexFormat::Float3), nullptr));
    ASSERT_TRUE(context->drawTriangles(indices, 1, 0, false, 0, false));
    // Pixel rows count from the top. The centre of (28, 28) is at about (0.78, -0.78), below the
    // diagonal y = x and so in the triangle; (3, 3) is at about (-0.78, 0.78), above it, and keeps
    // the red of the clear.
    EXPECT_EQ(text(pixelAt(28, 28)), text({0, 255, 0, 255})) << "lower right, inside";
    EXPECT_EQ(text(pixelAt(3, 3)), text({255, 0, 0, 255})) << "upper left, outside";
}

TEST_F(GLContext3DOnMesa, ACommandThatFailsValidationMakesNoGLCall) {
    configure();
    resetGLCallCounts();
    IndexBufferCore* indices = indexBuffer({0, 1, 2});
    // Creating and filling the index buffer may call GL, so the counts start again right before
    // the refused draw.
    resetGLCallCounts();
    EXPECT_FALSE(context->drawTriangles(indices, 1, 0, false, 0, false)) << "no program, not cleared";
    EXPECT_EQ(countedGLCalls().total(), 0) << countedGLCalls().text();
}

// The codes of the core's setters.
constexpr uint32_t kZero = 0, kOne = 1, kDstColor = 6, kSrcAlpha = 3, kOneMinusSrcAlpha = 4;
constexpr uint32_t kAlways = 0, kNever = 1, kLess = 2, kEqual = 4, kGreater = 6, kNotEqual = 7;
constexpr uint32_t kKeep = 0, kSet = 7;
constexpr uint32_t kFrontFace = 1, kBackFace = 2, kBothFaces = 3;

class GLContext3DDrawStateOnMesa : public GLContext3DWorld {
protected:
    // A pixel of the 16x16 grid over the back buffer (2x2 back-buffer pixels each).
    struct Probe {
        uint32_t x, y;
        Pixel expected;
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::vector<Probe> probes;
    };

    // A fresh context, its 32x32 back buffer cleared to (64, 0, 0, 255), depth 1 and
    // stencil 0, with the flat program bound and the default state.
    void startCase() {
        // The order matters: resources go while their context still lives, and the old context
        // goes before the new one is built. Assigning alone would construct the second context
        // first, with the old one still registered on the plane.
        releaseResources();
        context.reset();
        context = std::make_unique<MesaContext3D>(surface.get(), functions, uint32_t(kBestProfile));
        ASSERT_TRUE(context->initialize());
        configure();
        context->setProgram(flatProgram());
        // The red of 64 lets the table tell apart results that a black target would make equal:
        // kept (64), multiplied by a half (32) or replaced (0).
        ASSERT_TRUE(context->clear(0, kClearAll, false, 64 / 255.0f, 0, 0, 1, 1));
    }
    void paint(float r, float g, float b, float a, float z = 0) {
        setColor(r, g, b, a);
        drawWholeTarget(z);
    }
    void paintLeftHalf(float r, float g, float b, float a) {
        setColor(r, g, b, a);
        // Covers x from -1 to 0, grid columns 0 to 7, at depth 0.5. Whole-target draws at a
        // smaller z pass the default depth test over it.
        drawQuad(-1, -1, 0, 1, 0.5f);
    }
};

TEST_F(GLContext3DDrawStateOnMesa, EachStateDrawsTheExpectedPixels) {
    constexpr Pixel kCleared{64, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
    auto stencilGate = [this](uint32_t markFace, uint32_t compare) {
        context->setStencilReferenceValue(1, 0xFF, 0xFF);
        // The last action is the one taken when stencil and depth both pass, so the left half
        // leaves the reference 1 in the stencil buffer, provided its triangles have the face named
        // by markFace. Elsewhere the stencil stays 0.
        context->setStencilActions(markFace, kAlways, kKeep, kKeep, kSet);
        paintLeftHalf(0, 1, 0, 1);
        context->setStencilActions(kBothFaces, compare, kKeep, kKeep, kKeep);
        // 0.25 is nearer than the left half's 0.5, so the depth test passes everywhere and the
        // stencil alone decides. With equal, blue replaces green on the left; if the first draw
        // marked nothing, equal fails on both halves and the left stays green.
        paint(0, 0, 1, 1, 0.25f);
    };
    const std::vector<Case> cases = {
        {"blend one, zero replaces", [&] { paint(0, 1, 0, 1); }, {{8, 8, kGreen}}},
        {"blend one, one adds",
         [&] {
             context->setBlendFactors(kOne, kOne);
             // Green 0.5 is 127.5 of 255 and reads back as 128; red stays 64 + 0, and alpha 1 + 1
             // is held at 1.
             paint(0, 0.5f, 0, 1);
         },
         {{8, 8, {64, 128, 0, 255}}}},
        {"blend zero, one keeps the target",
         [&] {
             context->setBlendFactors(kZero, kOne);
             paint(0, 1, 0, 1);
         },
         {{8, 8, kCleared}}},
        {"blend source alpha, one minus source alpha mixes",
         [&] {
             context->setBlendFactors(kSrcAlpha, kOneMinusSrcAlpha);
             // Red is 0.5 x 255 + 0.5 x 64 = 159.5, green and blue 127.5. The factors apply to
             // alpha too: 0.5 x 127.5 + 0.5 x 255 = 191.25, hence 191.
             paint(1, 1, 1, 0.5f);
         },
         {{8, 8, {160, 128, 128, 191}}}},
        {"blend destination colour, zero multiplies",
         [&] {
             context->setBlendFactors(kDstColor, kZero);
             paint(0.5f, 1, 1, 1);
         },
         {{8, 8, {32, 0, 0, 255}}}},
        {"depth less passes a nearer draw", [&] { paint(0, 1, 0, 1, 0.5f); }, {{8, 8, kGreen}}},
        {"depth less rejects a farther draw",
         [&] {
             paint(0, 1, 0, 1, 0);
             paint(0, 0, 1, 1, 0.5f);
         },
         {{8, 8, kGreen}}},
        {"depth greater passes a farther draw",
         [&] {
             paint(0, 1, 0, 1, 0);
             // 0.5 against the 0 left by the green quad passes with greater. The comparison is
             // changed only after that quad, which had to pass less against the cleared depth of
             // 1.
             context->setDepthTest(true, kGreater);
             paint(0, 0, 1, 1, 0.5f);
         },
         {{8, 8, kBlue}}},
        {"depth always without writes leaves the depth buffer alone",
         [&] {
             context->setDepthTest(false, kAlways);
             paint(0, 1, 0, 1, 0.2f);
             context->setDepthTest(true, kLess);
             // Passes against the cleared 1, as the green quad at 0.2 wrote no depth. Had it been
             // written, 0.5 would fail the less test and the pixel stay green.
             paint(0, 0, 1, 1, 0.5f);
         },
         {{8, 8, kBlue}}},
        {"depth never draws nothing",
         [&] {
             context->setDepthTest(true, kNever);
             paint(0, 1, 0, 1);
         },
         {{8, 8, kCleared}}},
        {"stencil equal passes where the first draw set the reference",
         [&] { stencilGate(kBothFaces, kEqual); },
         {{4, 8, kBlue}, {12, 8, kCleared}}},
        {"stencil not equal passes elsewhere",
         [&] { stencilGate(kBothFaces, kNotEqual); },
         {{4, 8, kGreen}, {12, 8, kBlue}}},
        {"the back record marks the back buffer's counter-clockwise faces",
         [&] { stencilGate(kBackFace, kEqual); },
         {{4, 8, kBlue}, {12, 8, kCleared}}},
        {"the front record marks only clockwise faces in the back buffer",
         [&] { stencilGate(kFrontFace, kEqual); },
         {{4, 8, kGreen}, {12, 8, kCleared}}},
        {"culling none draws clockwise triangles",
         [&] {
             setColor(0, 1, 0, 1);
             drawQuad(-1, -1, 1, 1, 0, true);
         },
         {{8, 8, kGreen}}},
        {"culling 1 keeps counter-clockwise triangles",
         [&] {
             context->setCulling(1);
             paint(0, 1, 0, 1);
         },
         {{8, 8, kGreen}}},
        {"culling 1 drops clockwise triangles",
         [&] {
             context->setCulling(1);
             setColor(0, 1, 0, 1);
             drawQuad(-1, -1, 1, 1, 0, true);
         },
         {{8, 8, kCleared}}},
        {"culling 2 drops counter-clockwise triangles",
         [&] {
             context->setCulling(2);
             paint(0, 1, 0, 1);
         },
         {{8, 8, kCleared}}},
        {"culling both draws nothing",
         [&] {
             context->setCulling(3);
             paint(0, 1, 0, 1);
         },
         {{8, 8, kCleared}}},
        {"a scissor keeps the draw in its box, rows from the top",
         [&] {
             // Given in back-buffer pixels: 16 x 8 covers grid columns 0 to 7 and rows 0 to 3. The
             // probes sit on both sides of the box's edges, (7, 3) as the last cell inside, (8, 2)
             // and (2, 4) just outside.
             context->setScissorRectangle(0, 0, 16, 8);
             paint(0, 1, 0, 1);
         },
         {{2, 2, kGreen}, {7, 3, kGreen}, {8, 2, kCleared}, {2, 4, kCleared}, {12, 12, kCleared}}},
        {"a scissor partly outside is clamped to the target",
         [&] {
             // x runs from -8 to 8 and y from 24 to 40, which leaves 0 to 8 and 24 to 32 on the
             // target: grid columns 0 to 3, rows 12 to 15. Moving the box in without cutting its
             // size would paint (4, 12) as well.
             context->setScissorRectangle(-8, 24, 16, 16);
             paint(0, 1, 0, 1);
         },
         {{0, 15, kGreen}, {3, 12, kGreen}, {4, 12, kCleared}, {0, 11, kCleared}}},
        {"a scissor of zero width turns the scissor off",
         [&] {
             // A box of no width taken as it stands would let no pixel through; instead the draw
             // is not limited and paints (12, 12), which also lies below the box's 16 rows.
             context->setScissorRectangle(0, 0, 0, 16);
             paint(0, 1, 0, 1);
         },
         {{12, 12, kGreen}}},
        {"a colour mask without red keeps the target's red",
         [&] {
             context->setColorMask(false, true, true, true);
             paint(1, 1, 0, 1);
         },
         {{8, 8, {64, 255, 0, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startCase();
        c.draw();
        for (const Probe& probe : c.probes) {
            const Pixel got = pixelAt(probe.x * 2, probe.y * 2);
            EXPECT_TRUE(near(got, probe.expected)) << "at (" << probe.x << ", " << probe.y
                                                   << "): " << text(got) << " for " << text(probe.expected);
        }
    }
}

TEST_F(GLContext3DOnMesa, TwoIdenticalDrawsMakeOnlyTheDrawCallAndTheConstantsThatChanged) {
    configure(false);
    context->setProgram(flatProgram());
    setColor(0, 1, 0, 1);
    VertexBufferCore* quad = vertexBuffer({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, 3);
    IndexBufferCore* indices = indexBuffer({0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(context->setVertexBufferAt(0, quad, 0, uint32_t(VertexFormat::Float3), nullptr));
    ASSERT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    // This draw fills the state cache and sends the buffers, so that the counts below cover only
    // what an unchanged draw repeats.
    ASSERT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
    resetGLCallCounts();
    ASSERT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
    EXPECT_EQ(countedGLCalls().total(), 1) << countedGLCalls().text();
    EXPECT_EQ(countedGLCalls().of("glDrawElements"), 1);

    resetGLCallCounts();
    setColor(0, 0, 1, 1);
    ASSERT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
    EXPECT_EQ(countedGLCalls().total(), 2) << countedGLCalls().text();
    EXPECT_EQ(countedGLCalls().of("glUniform4fv"), 1);
    EXPECT_EQ(text(pixelAt(16, 16)), text({0, 0, 255, 255}));
}

// After the display renderer's frame the draw starts from a reset cache: the generic
// attribute values go back to (0, 0, 0, 1), the attributes and program are set again,
// and only constants that differ from the program's copy are sent.
TEST_F(GLContext3DOnMesa, AfterTheRenderersFrameTheDrawSendsItsStateAgainButNotTheSameConstants) {
    configure();
    context->setProgram(flatProgram());
    setColor(0, 1, 0, 1);
    VertexBufferCore* quad = vertexBuffer({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, 3);
    IndexBufferCore* indices = indexBuffer({0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(context->setVertexBufferAt(0, quad, 0, uint32_t(VertexFormat::Float3), nullptr));
    ASSERT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    ASSERT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
    {
        // The scope stands for the renderer's turn at the GPU, and the braces end it before the
        // next draw. The calls inside go straight to GL and leave no program, depth test or first
        // attribute on; a cache that was still believed would skip setting them and the quad would
        // not appear.
        render::DisplayGPULockScope frame(&surface->lock, render::GpuLockOperation::Presentation,
                                          surface.get());
        gl.glUseProgram(0);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDisableVertexAttribArray(0);
    }
    resetGLCallCounts();
    ASSERT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
    GLint attributes = 0;
    gl.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    const GLCallCounts calls = countedGLCalls();
    // One call for each generic attribute, but for no more than 16: a driver with 32 still gives
    // 16, one with 8 gives 8.
    EXPECT_EQ(calls.of("glVertexAttrib4f"), std::min<GLint>(attributes, 16));
    EXPECT_EQ(calls.of("glEnableVertexAttribArray"), 1);
    EXPECT_EQ(calls.of("glVertexAttribPointer"), 1);
    EXPECT_EQ(calls.of("glUseProgram"), 1);
    EXPECT_EQ(calls.of("glUniform4fv"), 0) << "the program's copy still holds the colour";
    EXPECT_EQ(calls.of("glViewport"), 1);
    EXPECT_EQ(text(pixelAt(16, 16)), text({0, 255, 0, 255}));
}

// Streams set on slots 0 and 2 feed the program's attribute registers 0 and 2, which it
// binds to locations 0 and 1.
TEST_F(GLContext3DOnMesa, StreamsOnSlotsZeroAndTwoReachTheRegistersTheProgramReads) {
    configure();
    VessikProgram vertex(kVertexProgram);
    vertex.op(kMov, out(kOutput, 0), reg(kAttribute, 0)).op(kMov, out(kVarying, 0), reg(kAttribute, 2));
    VessikProgram fragment(kFragmentProgram);
    fragment.op(kMov, out(kOutput, 0), reg(kVarying, 0));
    context->setProgram(program(vertex, fragment));
    VertexBufferCore* positions = vertexBuffer({-1, -1, 1, -1, 1, 1, -1, 1}, 2);
    VertexBufferCore* colours = vertexBuffer({0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, 4);
    IndexBufferCore* indices = indexBuffer({0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(context->setVertexBufferAt(0, positions, 0, uint32_t(VertexFormat::Float2), nullptr));
    // Slot 2 has to end up at location 1. Binding the stream to the location of the same number
    // would leave the colour unread and the pixel not blue.
    ASSERT_TRUE(context->setVertexBufferAt(2, colours, 0, uint32_t(VertexFormat::Float4), nullptr));
    ASSERT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    ASSERT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
    EXPECT_EQ(text(pixelAt(16, 16)), text({0, 0, 255, 255}));
}

// A 4x4 transform from vertex constants: each register reaches the program.
TEST_F(GLContext3DOnMesa, VertexConstantsTransformThePositions) {
    configure();
    VessikProgram vertex(kVertexProgram);
    vertex.op(kM44, out(kOutput, 0), reg(kAttribute, 0), reg(kConstant, 0));
    VessikProgram fragment(kFragmentProgram);
    // Also constant 0, but of the fragment program: the two programs have separate constants, so
    // the matrix does not overwrite the white set by setColor.
    fragment.op(kMov, out(kOutput, 0), reg(kConstant, 0));
    context->setProgram(program(vertex, fragment));
    setColor(1, 1, 1, 1);
    // Rows of the matrix: x scaled by 0.5 and moved right by 0.5, y scaled by 0.5.
    const float matrix[16] = {0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    context->setProgramConstantsFromFloats(0, matrix, 0, 4, nullptr);
    ASSERT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    // x becomes 0.5x + 0.5, so -1..1 turns into 0..1, and y becomes 0.5y, -0.5..0.5. Pixel (20,
    // 16) lies at about x 0.28, (12, 16) at -0.22 and (20, 3) at y 0.78, beyond the edge of 0.5.
    drawWholeTarget();
    EXPECT_EQ(text(pixelAt(20, 16)), text({255, 255, 255, 255})) << "inside x 0..1, y -0.5..0.5";
    EXPECT_EQ(text(pixelAt(12, 16)), text({0, 0, 0, 255})) << "left of the moved quad";
    EXPECT_EQ(text(pixelAt(20, 3)), text({0, 0, 0, 255})) << "above the scaled quad";
}

// A lost plane (or one whose GL cannot be made current) fails every command without a
// GL call and says so in the driver info; nothing crashes, destruction included.
TEST_F(GLContext3DOnMesa, ALostPlaneFailsCommandsWithoutGLCallsAndReportsTheContextFailed) {
    configure();
    context->setProgram(flatProgram());
    setColor(0, 1, 0, 1);
    VertexBufferCore* quad = vertexBuffer({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, 3);
    IndexBufferCore* indices = indexBuffer({0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(context->setVertexBufferAt(0, quad, 0, uint32_t(VertexFormat::Float3), nullptr));
    ASSERT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    // Lost only now, after a state in which a draw would succeed, so the failures below come from
    // the plane and not from validation.
    surface->lost = true;
    resetGLCallCounts();
    EXPECT_FALSE(context->drawTriangles(indices, 2, 0, false, 0, false));
    EXPECT_FALSE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    EXPECT_TRUE(context->isContextLost(false));
    std::string info;
    context->getDriverInfo(info);
    EXPECT_EQ(info, "OpenGL (Context Failed)");
    VertexBufferCore* made = keep(context->createVertexBuffer(4, 3, 0, 0));
    EXPECT_FALSE(made->isValid()) << "no GL storage without the context";
    const float values[12] = {};
    EXPECT_FALSE(made->uploadBytes(reinterpret_cast<const uint8_t*>(values), 12, 0, 4));
    ProgramCore* refused = keep(context->createProgram());
    EXPECT_FALSE(refused->uploadAndBind(minimalVertex().data(), uint32_t(minimalVertex().size()),
                                        minimalFragment().data(), uint32_t(minimalFragment().size()),
                                        nullptr));
    context->platformPresent();
    EXPECT_EQ(countedGLCalls().total(), 0) << countedGLCalls().text();
    releaseResources();
    context.reset();
}

// A back buffer without depth and stencil never tests depth, whatever the compare mode,
// and a clear of its depth or stencil clears nothing there.
TEST_F(GLContext3DOnMesa, ATargetWithoutDepthNeverTestsDepth) {
    configure(false);
    context->setProgram(flatProgram());
    setColor(0, 1, 0, 1);
    // 1 is never: with a depth buffer the quad drawn below would be rejected at each pixel.
    context->setDepthTest(true, 1);
    resetGLCallCounts();
    // The clear succeeds though neither buffer is there. Untouched write masks show that it did
    // not try to clear them.
    ASSERT_TRUE(context->clear(0, kClearDepth | kClearStencil, false, 0, 0, 0, 1, 1));
    EXPECT_EQ(countedGLCalls().of("glDepthMask"), 0);
    EXPECT_EQ(countedGLCalls().of("glStencilMask"), 0);
    ASSERT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    drawWholeTarget(0.5f);
    EXPECT_EQ(text(pixelAt(16, 16)), text({0, 255, 0, 255})) << "compare never has no depth buffer to test";
}

// The back buffer is the plane's part of the shared framebuffer: viewport and clear are
// placed at the plane's origin, and the clear touches nothing outside the plane.
TEST_F(GLContext3DOnMesa, ViewportAndClearFollowThePlanesOrigin) {
    // The origin counts from the lower left, as GL does, while pixelAt counts rows from the top:
    // the plane begins at column 8 and, in 32 rows, ends above the four lowest, rows 28 to 31.
    surface->origin[0] = 8;
    surface->origin[1] = 4;
    configure(false);
    context->setProgram(flatProgram());
    setColor(0, 1, 0, 1);
    ASSERT_TRUE(context->clear(0, kClearAll, false, 1, 0, 0, 1, 1));
    EXPECT_EQ(text(pixelAt(2, 20)), text({0, 0, 0, 0})) << "left of the plane: untouched";
    EXPECT_EQ(text(pixelAt(10, 30)), text({0, 0, 0, 0})) << "below the plane: untouched";
    EXPECT_EQ(text(pixelAt(10, 20)), text({255, 0, 0, 255})) << "in the plane's part";
    // The quarter is 16 x 16 pixels and lands on columns 8 to 23. Without the origin in the
    // viewport it would cover columns 0 to 15 and paint (5, 22).
    drawQuad(-1, -1, 0, 0, 0);
    EXPECT_EQ(text(pixelAt(12, 22)), text({0, 255, 0, 255})) << "the plane's lower left quarter, moved";
    EXPECT_EQ(text(pixelAt(5, 22)), text({0, 0, 0, 0}));
}

// Refuses the GPU, as when the application is in the background, and gives no toplevel, so there
// is no script code in which an error could be raised.
class RefusingPolicy final : public GPUUsePolicy {
public:
    bool gpuUseAllowed() override { return false; }
    Quenvar::Toplevel* catchingToplevel() override { return nullptr; }
};

TEST_F(GLContext3DOnMesa, InTheBackgroundCommandsFailWithoutRaisingOutsideScriptCode) {
    configure();
    RefusingPolicy background;
    GPUContextScope::setUsePolicy(&background);
    EXPECT_FALSE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    std::string info;
    context->getDriverInfo(info);
    EXPECT_EQ(info, "OpenGL (Context Failed)");
    // The policy is set for the scope class, not for this context, and points at a local object,
    // so it has to be taken out before the test ends. The clear then succeeds: a refusal is not
    // remembered.
    GPUContextScope::setUsePolicy(nullptr);
    EXPECT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
}

}  // namespace
}  // namespace stage3d::gltest
