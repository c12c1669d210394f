// The draw validation: from one drawable scene (a configured, cleared back buffer, a
// program writing colour 0 and reading attribute 0, three uploaded indices and vertices),
// each row breaks one rule and must get that rule's error id and class through a
// toplevel, and a silent false without one (error checking off).

#include <gtest/gtest.h>

#include <functional>

#include "stage3d/core/Stage3DErrorId.h"
#include "tests/scriptlib/BuiltinWorldTestSupport.h"
#include "tests/stage3d/Context3DTestSupport.h"

using namespace stage3dtest;
namespace ids = stage3d::Stage3DErrorId;
using Quenvar::Toplevel;

namespace {

// Holds a context that passes the validation once apply has bound the program. A row may change
// the summaries and call apply again. The scene owns one reference to each resource it keeps and
// returns them before the context goes.
struct Scene {
    explicit Scene(uint32_t profile) : context(profile) {
        // There is no depth buffer, which the row about depth output relies on, so the colour
        // clear below is enough for a draw.
        context.configureBackBuffer(64, 64, 0, false, {});
        context.clear(0, kClearColor, false, 0, 0, 0, 1, 1);
        program = static_cast<SummarisedProgram*>(context.createProgram());
        // Output 0 and attribute 0 are in use, which fits the single back buffer and the one
        // stream set below. These are just the summaries; the program isn't bound until apply.
        fragment.outputs[0] = 0xF;
        vertex.attributes[0] = 0xF;
        indices = uploadedIndices(3, {0, 1, 2});
        vertices = uploadedVertices(3, 4, 0);
        context.setVertexBufferAt(0, vertices, 0, uint32_t(VertexFormat::Float4), nullptr);
        // Leaves the index buffer, the triangle count and the first index in the render state,
        // where validateDraw reads them later.
        draw(1, 0);
    }
    ~Scene() {
        // Takes the context's reference off the program before the scene's own is released. This
        // body runs before the members are destroyed, so the context still exists for all of these
        // releases.
        context.setProgram(nullptr);
        program->release();
        indices->release();
        vertices->release();
        for (Resource3D* resource : made) resource->release();
    }
    IndexBufferCore* uploadedIndices(uint32_t count, std::vector<uint16_t> values) {
        IndexBufferCore* buffer = context.createIndexBuffer(count, 0);
        buffer->copyIndices16(values.data(), nullptr, uint32_t(values.size()));
        // Notes in `missing` that the range is present, which the rows with partial buffers leave
        // short.
        buffer->missing.markUploaded(0, uint32_t(values.size()));
        return buffer;
    }
    VertexBufferCore* uploadedVertices(uint32_t count, uint32_t dwords, uint32_t instancesPerElement) {
        VertexBufferCore* buffer = context.createVertexBuffer(count, dwords, 0, instancesPerElement);
        // The validation doesn't depend on vertex contents, so the range is marked without any
        // data.
        buffer->missing.markUploaded(0, count);
        return buffer;
    }
    // Hands a resource to the scene, which releases it at the end, and returns it so that a row
    // can create and use it in one expression.
    template <typename Resource>
    Resource* made_(Resource* resource) {
        made.push_back(resource);
        return resource;
    }
    Texture2DCore* texture(uint32_t format = kFormatBgra, uint32_t streaming = 0, bool uploaded = true) {
        Texture2DCore* t = made_(context.createTexture(8, 8, format, false, streaming));
        // 8 x 8 has four levels, 8, 4, 2 and 1 pixels wide, numbered 0 to 3. With `uploaded` false
        // none of them is marked here, and a row marks the ones it wants.
        t->resetLevels();
        if (uploaded) t->markAllLevelsPresent(0);
        return t;
    }
    // A texture that has been rendered into, usable as a target.
    Texture2DCore* target() {
        Texture2DCore* t = texture();
        t->hasContent = true;
        return t;
    }
    void draw(uint32_t triangles, uint32_t firstIndex, uint32_t instances = 0) {
        // Instancing is on when an instance count other than 0 is given. The result isn't looked
        // at, as what matters is the state the call leaves behind.
        context.drawTriangles(indices, triangles, firstIndex, false, instances, instances != 0);
    }
    // Takes the summaries written into `fragment` and `vertex`.
    void apply() {
        // The summaries have to be in place first, since setProgram takes the sampler declarations
        // into the render state when it is called.
        program->take(fragment, vertex);
        context.setProgram(program);
    }

    // Declared first and so destroyed after the other members; the scene's references have been
    // released by then.
    RecordingContext3D context;
    SummarisedProgram* program;
    ShaderUsage fragment, vertex;
    IndexBufferCore* indices;
    VertexBufferCore* vertices;
    std::vector<Resource3D*> made;
    // A second context whose resources are not this scene's.
    std::unique_ptr<RecordingContext3D> otherContext;
};

struct Row {
    int32_t id;
    int errorClass;
    // Runs on a scene whose program is already bound, so a change to the summaries takes effect
    // only after another apply.
    std::function<void(Scene&)> breakRule;
    // Two rows name a lower profile, because the second target they set is allowed under the
    // standard one.
    uint32_t profile = uint32_t(Profile::Standard);
};

constexpr int kError = Toplevel::kErrorClass;
constexpr int kRange = Toplevel::kRangeErrorClass;

// A row has to get past the checks that come before its own, which is why targets are given
// content first. An id can occur twice when different states lead to it, as with the invalid index
// buffer.
std::vector<Row> rows() {
    return {
        {ids::BackBufferNotConfigured, kError,
         [](Scene& s) { s.context.configureBackBuffer(31, 64, 0, false, {}); }},
        {ids::RenderToCompressedTexture, kError,
         [](Scene& s) { s.context.setRenderToTexture(s.texture(kFormatCompressed), false, 0, 0, 0); }},
        {ids::RequiresStandardProfile, kError,
         [](Scene& s) {
             // This row and the next both set a second target below the standard profile, yet
             // expect different ids. What separates them is the content version, set to 29 here,
             // and the profile of the row.
             s.context.setContentSwfVersion(29);
             s.context.setRenderToTexture(s.target(), false, 0, 0, 0);
             s.context.setRenderToTexture(s.target(), false, 0, 0, 1);
         },
         uint32_t(Profile::Baseline)},
        {ids::RequiresStandardProfileOrAbove, kError,
         [](Scene& s) {
             s.context.setRenderToTexture(s.target(), false, 0, 0, 0);
             s.context.setRenderToTexture(s.target(), false, 0, 0, 1);
         },
         uint32_t(Profile::BaselineExtended)},
        {ids::MultipleTargetsNeedSlotZero, kError,
         [](Scene& s) { s.context.setRenderToTexture(s.target(), false, 0, 0, 1); }},
        {ids::MultipleTargetsDiffer, kError,
         [](Scene& s) {
             // The two targets agree in size and format and differ in depth and stencil alone.
             s.context.setRenderToTexture(s.target(), false, 0, 0, 0);
             s.context.setRenderToTexture(s.target(), true, 0, 0, 1);
         }},
        {ids::MultipleTargetsShareTexture, kError,
         [](Scene& s) {
             Texture2DCore* shared = s.target();
             s.context.setRenderToTexture(shared, false, 0, 0, 0);
             s.context.setRenderToTexture(shared, false, 0, 0, 1);
         }},
        {ids::BuffersNotCleared, kError,
         [](Scene& s) { s.context.configureBackBuffer(128, 64, 0, false, {}); }},
        {ids::BuffersNotClearedBeforeFirstDraw, kError,
         [](Scene& s) { s.context.setRenderToTexture(s.texture(kFormatBgra, 0, false), false, 0, 0, 0); }},
        {ids::NoValidProgram, kError, [](Scene& s) { s.context.setProgram(nullptr); }},
        {ids::NoValidIndexBuffer, kError,
         [](Scene& s) {
             // A buffer of zero indices isn't valid, not even for a draw of zero triangles.
             IndexBufferCore* empty = s.made_(s.context.createIndexBuffer(0, 0));
             s.context.drawTriangles(empty, 0, 0, false, 0, false);
         }},
        {ids::DrawParameterSanity, kError, [](Scene& s) { s.draw(1 << 24, 0); }},
        {ids::NoValidIndexBuffer, kError,
         [](Scene& s) {
             // The one triangle uses indices 0 to 2, which are marked uploaded. The draw is
             // refused all the same, because indices 3 to 5 are missing from the buffer.
             IndexBufferCore* partial = s.made_(s.context.createIndexBuffer(6, 0));
             partial->missing.markUploaded(0, 3);
             s.context.drawTriangles(partial, 1, 0, false, 0, false);
         }},
        {ids::NotEnoughIndices, kRange, [](Scene& s) { s.draw(1, 3); }},
        {ids::NotEnoughIndices, kRange,
         [](Scene& s) {
             // A count of -1 gives 30 / 3 = 10 triangles. Starting at index 3 they would end at 3
             // + 30 = 33, past the 30 there are.
             IndexBufferCore* thirty = s.made_(s.uploadedIndices(30, std::vector<uint16_t>(30, 0)));
             s.context.drawTriangles(thirty, 0xFFFFFFFF, 3, false, 0, false);
         }},
        {ids::RenderToStreamingTexture, kError,
         [](Scene& s) {
             Texture2DCore* streaming = s.texture(kFormatBgra, 1);
             // Given content, so that the streaming is what fails and not a target that was never
             // cleared.
             streaming->hasContent = true;
             s.context.setRenderToTexture(streaming, false, 0, 0, 0);
         }},
        {ids::RenderTargetsMatchOutputs, kError,
         [](Scene& s) {
             // The program now writes outputs 0 and 1, while the back buffer takes the first
             // alone.
             s.fragment.outputs[1] = 0xF;
             s.apply();
         }},
        {ids::SamplerBindsRenderTarget, kError,
         [](Scene& s) {
             Texture2DCore* t = s.target();
             // The texture would be written as the target and bound for reading at sampler 3 in
             // the same draw.
             s.context.setRenderToTexture(t, false, 0, 0, 0);
             s.context.setTextureAt(3, t, nullptr);
         }},
        {ids::DepthOutputNeedsDepthStencil, kError,
         [](Scene& s) {
             // The scene's back buffer was configured without depth and stencil.
             s.fragment.depthOutput = 1;
             s.apply();
         }},
        {ids::SamplerInvalidTexture, kError,
         [](Scene& s) {
             // The second context is stored in the scene so that it outlives the draw; otherwise
             // the texture would be detached by then. `foreign` can be released at once, as the
             // sampler slot holds a reference of its own.
             s.otherContext = std::make_unique<RecordingContext3D>();
             Texture2DCore* foreign = s.otherContext->createTexture(8, 8, kFormatBgra, false, 0);
             s.context.setTextureAt(0, foreign, nullptr);
             foreign->release();
         }},
        {ids::SamplerTextureNotUsed, kError,
         [](Scene& s) { s.context.setTextureAt(2, s.texture(), nullptr); }},
        {ids::SamplerUndefinedTexture, kError,
         [](Scene& s) {
             // Sampler 0 is declared and gets no texture, the reverse of the row above, which
             // binds one that the program doesn't declare.
             s.fragment.fragmentSamplers[0] = declaredSampler(0);
             s.apply();
         }},
        {ids::SamplerDimensionMismatch, kError,
         [](Scene& s) {
             // Dimension 1 asks for a cube texture, and a 2D one is bound.
             s.fragment.fragmentSamplers[0] = declaredSampler(0, 1);
             s.apply();
             s.context.setTextureAt(0, s.texture(), nullptr);
         }},
        {ids::RectangleTextureSampling, kError,
         [](Scene& s) {
             // Mipmapping is declared, which the rectangle texture can't serve.
             s.fragment.fragmentSamplers[0] = declaredSampler(0, 0, 0, 1);
             s.apply();
             s.context.setTextureAt(0, s.made_(s.context.createRectangleTexture(8, 8, kFormatBgra, false)),
                                    nullptr);
         }},
        {ids::SamplerNeedsClamp, kError,
         [](Scene& s) {
             // The dimension matches the cube this time, which leaves the wrap of 1 as the broken
             // rule.
             s.fragment.fragmentSamplers[0] = declaredSampler(0, 1, 1);
             s.apply();
             s.context.setTextureAt(0, s.made_(s.context.createCubeTexture(8, kFormatBgra, false, 0)),
                                    nullptr);
         }},
        {ids::VideoTextureSampling, kError,
         [](Scene& s) {
             // The bias of 1 at the end is the one part of this declaration that isn't 0.
             s.fragment.fragmentSamplers[0] = declaredSampler(0, 0, 0, 0, 0, 0, 1);
             s.apply();
             s.context.setTextureAt(0, s.made_(s.context.createVideoTexture()), nullptr);
         }},
        {ids::SamplerReadModeMismatch, kError,
         [](Scene& s) {
             s.fragment.fragmentSamplers[0] = declaredSampler(0);
             s.apply();
             s.context.setTextureAt(0, s.texture(kFormatCompressed), nullptr);
         }},
        {ids::SamplerFormatMismatch, kError,
         [](Scene& s) {
             // The same mismatch as in the row above. With reportReadModeMismatch off it gets past
             // that check and is reported under another id.
             Context3DCore::BehaviourSwitches quiet;
             quiet.reportReadModeMismatch = false;
             s.context.applyBehaviourSwitches(quiet);
             s.fragment.fragmentSamplers[0] = declaredSampler(0);
             s.apply();
             s.context.setTextureAt(0, s.texture(kFormatCompressed), nullptr);
         }},
        {ids::IncompleteStreamingTexture, kError,
         [](Scene& s) {
             s.fragment.fragmentSamplers[0] = declaredSampler(0);
             s.apply();
             Texture2DCore* streaming = s.texture(kFormatBgra, 1, false);
             // levelUploaded works on the level named by uploadLevel, so that is set first. Levels
             // 1 to 3 are marked, and level 0, the full size, is left out.
             for (uint32_t level = 1; level < 4; ++level) {
                 streaming->uploadLevel = level;
                 streaming->levelUploaded();
             }
             s.context.setTextureAt(0, streaming, nullptr);
         }},
        {ids::IncompleteTexture, kError,
         [](Scene& s) {
             // The declaration asks for mipmapping, and the texture has just level 0 of its four.
             s.fragment.fragmentSamplers[0] = declaredSampler(0, 0, 0, 1);
             s.apply();
             Texture2DCore* partial = s.texture(kFormatBgra, 0, false);
             partial->uploadLevel = 0;
             partial->levelUploaded();
             s.context.setTextureAt(0, partial, nullptr);
         }},
        {ids::SharedSamplerMismatch, kError,
         [](Scene& s) {
             // Both samplers read one texture, but the first declares wrap 0 and the second wrap
             // 1.
             s.fragment.fragmentSamplers[0] = declaredSampler(0, 0, 0);
             s.fragment.fragmentSamplers[1] = declaredSampler(1, 0, 1);
             s.apply();
             Texture2DCore* shared = s.texture();
             s.context.setTextureAt(0, shared, nullptr);
             s.context.setTextureAt(1, shared, nullptr);
         }},
        {ids::InstanceStreamAtFirstIndex, kError,
         [](Scene& s) {
             // Replaces the stream of attribute 0 by one that advances by instance. The draw stays
             // a plain one, so the stream itself is what fails.
             s.context.setVertexBufferAt(0, s.made_(s.uploadedVertices(3, 4, 1)), 0,
                                         uint32_t(VertexFormat::Float4), nullptr);
         }},
        {ids::StreamNotUsed, kError,
         [](Scene& s) {
             // Attribute 1 gets a complete buffer, but the program doesn't read it.
             s.context.setVertexBufferAt(1, s.vertices, 0, uint32_t(VertexFormat::Float2), nullptr);
         }},
        {ids::StreamInvalid, kError,
         [](Scene& s) {
             // No vertex of this buffer has been marked uploaded.
             VertexBufferCore* partial = s.made_(s.context.createVertexBuffer(3, 4, 0, 0));
             s.context.setVertexBufferAt(0, partial, 0, uint32_t(VertexFormat::Float4), nullptr);
         }},
        {ids::StreamTooFewVertices, kRange,
         [](Scene& s) {
             // Three vertices are numbered 0 to 2, so an index of 3 points one past them. The
             // check therefore looks at the index values and not just at their number.
             const uint16_t beyond[] = {3};
             s.indices->copyIndices16(beyond, nullptr, 1);
         }},
        {ids::NotEnoughInstances, kError,
         [](Scene& s) {
             s.vertex.attributes[1] = 0xF;
             s.apply();
             s.context.setVertexBufferAt(1, s.made_(s.uploadedVertices(1, 4, 1)), 0,
                                         uint32_t(VertexFormat::Float4), nullptr);
             // Two instances need two elements of a stream that advances once for each instance,
             // and the buffer holds one.
             s.draw(1, 0, 2);
         }},
        {ids::StreamOffsetOutOfBounds, kRange,
         [](Scene& s) {
             // Offset 1 plus the four values of Float4 ends at 5, past the 4 that make up a
             // vertex.
             s.context.setVertexBufferAt(0, s.vertices, 1, uint32_t(VertexFormat::Float4), nullptr);
         }},
        {ids::StreamReadButNotSet, kError,
         [](Scene& s) {
             // Attribute 5 is read and has no stream behind it.
             s.vertex.attributes[5] = 0x1;
             s.apply();
         }},
        {ids::ScissorOutsideFramebuffer, kError,
         [](Scene& s) { s.context.setScissorRectangle(64, 0, 10, 10); }},
    };
}

// The base fixture supplies `toplevel`, and `raised`, which runs a call and hands back its error.
class DrawValidation : public Quenvar::BuiltinWorldTest {};

TEST_F(DrawValidation, TheSceneDraws) {
    Scene scene(uint32_t(Profile::Standard));
    scene.apply();
    EXPECT_TRUE(scene.context.validateDraw(scene.context.state(), toplevel));
    // A scissor of width 0 is no scissor.
    scene.context.setScissorRectangle(500, 500, 0, 10);
    // At 500, 500 a scissor with a width would lie outside the 64 x 64 back buffer.
    EXPECT_TRUE(scene.context.validateDraw(scene.context.state(), nullptr));
    // A texture declared only by the vertex stage at sampler 2 is used.
    scene.vertex.vertexSamplers[2] = declaredSampler(2);
    scene.apply();
    // Under the standard profile this fills the fragment slot alone. The vertex declaration keeps
    // the texture from being reported as unused, and the validation goes on to find the vertex
    // slot empty.
    scene.context.setTextureAt(2, scene.texture(), nullptr);
    Quenvar::Raised error = raised([&] { scene.context.validateDraw(scene.context.state(), toplevel); });
    EXPECT_EQ(error.errorId, ids::SamplerUndefinedTexture) << "past 3697: the vertex sampler has no texture";
}

TEST_F(DrawValidation, EachBrokenRuleRaisesItsErrorWithCheckingAndFailsSilentlyWithout) {
    for (const Row& row : rows()) {
        for (bool errorChecking : {false, true}) {
            // A fresh scene for each row and mode, since breaking a rule changes the context for
            // what follows.
            Scene scene(row.profile);
            scene.apply();
            row.breakRule(scene);
            RenderState3D* state = scene.context.state();
            if (!errorChecking) {
                // With a null toplevel there is nowhere to raise the error, so the result is all
                // the caller gets.
                EXPECT_FALSE(scene.context.validateDraw(state, nullptr)) << row.id;
                continue;
            }
            Quenvar::Raised error = raised([&] { scene.context.validateDraw(state, toplevel); });
            EXPECT_EQ(error.errorId, row.id);
            EXPECT_EQ(error.classId, row.errorClass) << row.id;
        }
    }
}

TEST_F(DrawValidation, AnAnisotropicFilterWithoutMipmappingBecomesLinear) {
    Scene scene(uint32_t(Profile::Standard));
    // Filter 4 with mipmapping 0 is the combination that gets replaced.
    scene.fragment.fragmentSamplers[0] = declaredSampler(0, 0, 0, 0, 4);
    scene.apply();
    scene.context.setTextureAt(0, scene.texture(), nullptr);
    // The call doesn't just check: it writes the replacement into the sampler of the render state,
    // where the next line reads it.
    ASSERT_TRUE(scene.context.validateDraw(scene.context.state(), toplevel));
    EXPECT_EQ(sampler::filter(scene.context.renderState().samplers[0]), sampler::kFilterLinear);
}

TEST_F(DrawValidation, AFailedDrawIsExplainedOnlyWhenValidationRuns) {
    Scene scene(uint32_t(Profile::Standard));
    scene.apply();
    scene.context.drawSucceeds = false;
    // The backend's false gives no reason, but the draw's parameters stay in the state. Validating
    // afterwards finds the cause: one triangle from index 3 would need 3 + 3 = 6 indices, and
    // there are 3.
    EXPECT_FALSE(scene.context.drawTriangles(scene.indices, 1, 3, false, 0, false));
    Quenvar::Raised error = raised([&] { scene.context.validateDraw(scene.context.state(), toplevel); });
    EXPECT_EQ(error.errorId, ids::NotEnoughIndices);
    EXPECT_EQ(error.classId, kRange);
}

TEST_F(DrawValidation, AReadbackNeedsAConfiguredAndClearedBackBuffer) {
    Scene scene(uint32_t(Profile::Standard));
    EXPECT_TRUE(scene.context.validateReadback(toplevel));
    // The new size forgets the scene's clear, and the buffer now has depth and stencil as well.
    scene.context.configureBackBuffer(128, 64, 0, true, {});
    Quenvar::Raised error = raised([&] { scene.context.validateReadback(toplevel); });
    EXPECT_EQ(error.errorId, ids::BuffersNotCleared);
    // Colour alone was enough for the scene's first buffer, which had no depth.
    scene.context.clear(0, kClearColor, false, 0, 0, 0, 1, 1);
    EXPECT_FALSE(scene.context.validateReadback(nullptr)) << "depth and stencil were not cleared";
    scene.context.clear(0, kClearAll, false, 0, 0, 0, 1, 1);
    EXPECT_TRUE(scene.context.validateReadback(nullptr));
}

}  // namespace
