// The Context3D core without a script: resource ids and limits, the back-buffer
// configuration, the draw count, presents, render-state setters, the program's sampler
// declarations, the resource registry with its deferred deletions, and the null core.

#include <gtest/gtest.h>

#include <map>

#include "devtools/PlayerTelemetry.h"
#include "render/bitmaps/Canvas.h"
#include "stage3d/core/NullContext3D.h"
#include "tests/stage3d/Context3DTestSupport.h"

using namespace stage3dtest;

namespace {

// The counter hands out 1, 2, 3 and so on, and after 0xFFFFFFFE goes back to 1, so neither 0 nor
// 0xFFFFFFFF comes out at the wrap. A resource without a context has id 0, which therefore can't
// collide with an id handed out here.
TEST(Context3DCore, ResourceIdsWrapPastTheTwoValuesTheyNeverTake) {
    RecordingContext3D context;
    for (uint32_t i = 1; i < 5; ++i) EXPECT_EQ(context.nextResourceId(), i);
    // Moves the counter next to its end, since reaching it by calls would take over four billion
    // of them.
    context.skipResourceIdsTo(0xFFFFFFFD);
    EXPECT_EQ(context.nextResourceId(), 0xFFFFFFFDu);
    EXPECT_EQ(context.nextResourceId(), 0xFFFFFFFEu);
    EXPECT_EQ(context.nextResourceId(), 1u);
}

// A reservation has to pass two limits of its kind, a number of resources and a number of bytes,
// and a refused one leaves the totals as they were. Bytes are given back by the size named in the
// release.
TEST(Context3DCore, ReservationsStopAtTheCountAndMemoryLimitsOfTheirKind) {
    RecordingContext3D context;
    const uint32_t video = uint32_t(ResourceKind::VideoTexture);
    // The fifth request is as small as the four before it, so what refuses it is the count of
    // four.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(context.reserveResource(video, 1)) << i;
    EXPECT_FALSE(context.reserveResource(video, 1));
    EXPECT_EQ(context.countUsed(video), 4u);

    const uint32_t indices = uint32_t(ResourceKind::IndexBuffer);
    // The limit for index buffers is 134217728 bytes. With 134217726 taken, 3 more would pass it
    // by one and 2 more fill it exactly.
    EXPECT_TRUE(context.reserveResource(indices, 134217728 - 2));
    EXPECT_FALSE(context.reserveResource(indices, 3));
    // Added in 64 bits, 134217726 + UINT64_MAX wraps to 134217725, which looks like a sum within
    // the limit. The check has to refuse the request in spite of that.
    EXPECT_FALSE(context.reserveResource(indices, UINT64_MAX));
    EXPECT_TRUE(context.reserveResource(indices, 2));
    EXPECT_EQ(context.memoryUsed(indices), 134217728u);
    context.releaseResource(indices, 2);
    EXPECT_EQ(context.memoryUsed(indices), 134217726u);
    // The kind None has nothing to count against, so even zero bytes are refused.
    EXPECT_FALSE(context.reserveResource(uint32_t(ResourceKind::None), 0));
    // The four video reservations of one byte each are still held, yet the total equals the
    // index-buffer bytes alone: video textures don't count towards it.
    EXPECT_EQ(context.totalGPUMemory(), 134217726.0);
}

TEST(Context3DCore, TextureBytesCountBlocksOfTheFormatAndHalfMoreForMipmaps) {
    struct Case {
        uint32_t width, height, format;
        bool noMipmaps;
        uint64_t bytes;
    };
    // At 4 bytes a pixel 256 x 64 gives 65536, and mipmaps add half of that, 32768. A 5 x 5
    // compressed texture rounds up to 2 x 2 blocks, of 8 bytes each or 16 with alpha, so the
    // latter with mipmaps takes 64 + 32 = 96. At 16 bytes a pixel 16384 x 16384 comes to exactly
    // 2^32, which a 32-bit product would turn into 0. A format of 0 has no size.
    const Case cases[] = {
        {256, 64, kFormatBgra, true, 65536},
        {256, 64, kFormatBgra, false, 98304},
        {5, 5, kFormatCompressed, true, 4 * 8},
        {5, 5, kFormatCompressedAlpha, false, 4 * 16 + 32},
        {16384, 16384, 4, true, 16384ull * 16384 * 16},
        {4, 4, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Context3DCore::textureByteSize(c.width, c.height, c.format, c.noMipmaps), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
}

// A refusal sets the size to 0 x 0 instead of keeping the last accepted one, so a caller that
// ignores the answer can't go on with the old back buffer.
TEST(Context3DCore, ARefusedBackBufferLeavesItUnconfigured) {
    RecordingContext3D context;
    EXPECT_TRUE(context.configureBackBuffer(64, 48, 2, true, {2.0f, 1.0f}));
    // The target keeps the 64 pixels asked for; the scale of 2 is stored beside the size and not
    // multiplied in.
    EXPECT_EQ(context.renderState().currentTarget.width, 64u);
    EXPECT_EQ(context.renderState().currentTarget.contentsScale, 2.0f);
    struct Case {
        const char* what;
        uint32_t width, height, antiAlias;
    };
    // 31 lies one below the smallest side and 2049 one above the largest, so each row fails by a
    // single argument.
    for (const Case& c : {Case{"too narrow", 31, 64, 0}, Case{"too low", 64, 31, 0},
                          Case{"too wide", 2049, 64, 0}, Case{"too much anti-aliasing", 64, 64, 9}}) {
        // An accepted configuration comes before each refused one. Without it the size would still
        // be 0 from the row before, and the checks below would prove nothing.
        EXPECT_TRUE(context.configureBackBuffer(64, 48, 2, true, {}));
        EXPECT_FALSE(context.configureBackBuffer(c.width, c.height, c.antiAlias, false, {})) << c.what;
        EXPECT_EQ(context.backBufferWidth(), 0u) << c.what;
        EXPECT_EQ(context.backBufferHeight(), 0u) << c.what;
    }
}

// The switch resetClearOnConfigure decides whether the mask of cleared buffers survives a change
// of size. With it on, the mask returns to 0 and the new buffer needs a clear of its own.
TEST(Context3DCore, AReconfigurationForgetsTheClearsOfTheFrameUnlessTheSwitchIsOff) {
    for (bool reset : {true, false}) {
        RecordingContext3D context;
        Context3DCore::BehaviourSwitches switches;
        switches.resetClearOnConfigure = reset;
        context.applyBehaviourSwitches(switches);
        ASSERT_TRUE(context.configureBackBuffer(64, 64, 0, false, {}));
        context.clear(0, kClearAll, false, 0, 0, 0, 1, 1);
        EXPECT_EQ(context.backBufferCleared(), kClearAll);
        // The same configuration succeeds at once and keeps the clears.
        EXPECT_TRUE(context.configureBackBuffer(64, 64, 0, false, {3.0f, 3.0f}));
        // The scale passed here is new, but a new scale alone isn't a reconfiguration.
        EXPECT_EQ(context.backBufferCleared(), kClearAll);
        EXPECT_TRUE(context.configureBackBuffer(128, 64, 0, false, {}));
        EXPECT_EQ(context.backBufferCleared(), reset ? 0u : kClearAll) << reset;
    }
}

// The setter clamps instead of failing: a maximum below 32 is raised to 32 and one above the
// device's 2048 is lowered to it, so 0 stores 32 and 5000 stores 2048. A stored maximum can
// therefore not fall below the smallest side a back buffer may have.
TEST(Context3DCore, BackBufferMaximaAreKeptWithinTheDeviceLimit) {
    RecordingContext3D context;
    EXPECT_EQ(context.maxBackBufferWidth(), 2048u);
    struct Case {
        uint32_t asked, stored;
    };
    for (auto [asked, stored] :
         {Case{0, 32}, Case{31, 32}, Case{32, 32}, Case{1000, 1000}, Case{5000, 2048}}) {
        context.setMaxBackBufferWidth(asked);
        EXPECT_EQ(context.maxBackBufferWidth(), stored) << asked;
    }
    // The height has its own maximum, which is itself still allowed. 31 fails at the other end,
    // below the smallest side.
    context.setMaxBackBufferHeight(100);
    EXPECT_TRUE(context.isBackBufferHeightAllowed(100));
    EXPECT_FALSE(context.isBackBufferHeightAllowed(101));
    EXPECT_FALSE(context.isBackBufferHeightAllowed(31));
}

// 0xFFFFFFFF is -1 as an unsigned count and stands for the whole buffer: 30 indices / 3 = 10
// triangles. The first index isn't subtracted, so from index 3 the count is still 10 although 27
// indices remain; validateDraw is what reports such a draw as short of indices.
TEST(Context3DCore, DrawingMinusOneTrianglesDrawsEveryWholeTriangleOfTheBuffer) {
    RecordingContext3D context;
    IndexBufferCore* indices = context.createIndexBuffer(30, 0);
    for (uint32_t firstIndex : {0u, 3u}) {
        EXPECT_TRUE(context.drawTriangles(indices, 0xFFFFFFFF, firstIndex, false, 0, false));
        EXPECT_EQ(context.renderState().numTriangles, 10u);
        EXPECT_EQ(context.renderState().firstIndex, firstIndex);
    }
    // The state is out of reach while the backend executes, and back afterwards.
    EXPECT_EQ(context.stateWhileExecuting, nullptr);
    EXPECT_NE(context.state(), nullptr);
    // A null index buffer fails and lets the stored one go.
    EXPECT_EQ(indices->refCount, 2u);
    // One reference belongs to this test, the other to the render state, which still holds the
    // buffer drawn last. The null draw drops the second before it fails.
    EXPECT_FALSE(context.drawTriangles(nullptr, 1, 0, false, 0, false));
    EXPECT_EQ(indices->refCount, 1u);
    indices->release();
}

// countDrawCall answers true for the 32768th call and false for the next, without a draw being
// made. Both a present and resetDrawCalls start the count again from 0.
TEST(Context3DCore, AtMost32768DrawsFitBetweenTwoPresents) {
    RecordingContext3D context;
    for (uint32_t i = 0; i < Context3DCore::kMaxDrawCallsPerFrame; ++i) ASSERT_TRUE(context.countDrawCall());
    EXPECT_FALSE(context.countDrawCall());
    ASSERT_TRUE(context.configureBackBuffer(64, 64, 0, false, {}));
    context.present(false, nullptr, nullptr);
    EXPECT_TRUE(context.countDrawCall());
    context.resetDrawCalls();
    EXPECT_EQ(context.drawCallsThisFrame(), 0u);
}

// `first` marks a cleared frame shown after something other than a cleared frame: nothing yet, or
// an uncleared one. The steps share one context and depend on their order, as each takes its
// answer from the frame before it.
TEST(Context3DCore, APresentReportsTheFirstPresentAfterAClearedFrame) {
    RecordingContext3D context;
    ASSERT_TRUE(context.configureBackBuffer(64, 64, 0, false, {}));
    struct Step {
        const char* what;
        bool clear, errorChecking;
        bool presented, first;
    };
    // A present uses up the clear, so a step without its own clear counts as uncleared. Error
    // checking decides what happens then: without it the frame is shown anyway, with it the
    // present fails.
    const Step steps[] = {
        {"a cleared frame", true, false, true, true},
        {"the next cleared frame", true, false, true, false},
        {"an uncleared frame without error checking is shown", false, false, true, false},
        {"a cleared frame after it is a first again", true, false, true, true},
        {"an uncleared frame with error checking fails", false, true, false, false},
    };
    int presents = 0;
    for (const Step& step : steps) {
        if (step.clear) context.clear(0, kClearColor, false, 0, 0, 0, 1, 1);
        // Starts as true so that the rows expecting false show that present writes the answer
        // itself, also when it fails.
        bool first = true;
        EXPECT_EQ(context.present(step.errorChecking, nullptr, &first), step.presented) << step.what;
        presents += step.presented;
        EXPECT_EQ(first, step.first) << step.what;
        // A refused present mustn't reach platformPresent, where the recording context counts.
        EXPECT_EQ(context.presents, presents) << step.what;
    }
}

TEST(Context3DCore, ProgramConstantsStayWithinTheRegistersOfTheirStage) {
    RecordingContext3D context;
    // Room for eleven registers of four values, the largest count in the cases close to a limit.
    std::vector<double> data(4 * 11, 0.5);
    struct Case {
        uint32_t type, first, count;
        bool stored;
    };
    // The fragment stage (type 1) has 200 registers and the vertex stage (type 0) has 250: 190 +
    // 10 = 200 fits and 190 + 11 = 201 doesn't, and likewise for 240 + 10 and 240 + 11. A count of
    // 0 is accepted, a type of 2 isn't. In 32 bits 0xFFFFFFFF + 1 wraps to 0, and so does
    // 0x80000000 registers times four values, so the range has to be checked in a form that
    // doesn't wrap.
    const Case cases[] = {
        {1, 190, 10, true}, {1, 190, 11, false}, {0, 240, 10, true},        {0, 240, 11, false},
        {1, 0, 0, true},    {2, 0, 1, false},    {1, 0xFFFFFFFF, 1, false}, {1, 1, 0x80000000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(context.setProgramConstantsFromDoubles(c.type, data.data(), c.first, c.count, nullptr),
                  c.stored)
            << c.type << " " << c.first << " " << c.count;
    // Register 199 is the last one that 190 + 10 fills, and 189 lies just before the range and
    // keeps its 0.
    EXPECT_FLOAT_EQ(context.renderState().fragmentConstants[199][3], 0.5f);
    EXPECT_FLOAT_EQ(context.renderState().fragmentConstants[189][3], 0.0f);
    // One register from 0 is a valid range, so the null data is what fails.
    EXPECT_FALSE(context.setProgramConstantsFromFloats(1, nullptr, 0, 1, nullptr));
}

// Under the enhanced profile samplers 0 to 3 are written to the vertex stage's slots as well as to
// the fragment stage's. Under the standard profile the vertex slots stay untouched.
TEST(Context3DCore, TheEnhancedProfileSharesItsFirstFourSamplersWithTheVertexStage) {
    for (uint32_t profile : {uint32_t(Profile::Standard), uint32_t(Profile::Enhanced)}) {
        RecordingContext3D context(profile);
        Texture2DCore* texture = context.createTexture(4, 4, kFormatBgra, false, 0);
        bool enhanced = profile == uint32_t(Profile::Enhanced);
        // Sampler numbers end at 15.
        EXPECT_FALSE(context.setSamplerStateAt(16, 1, 1, 1, nullptr));
        // The last shared sampler and the first one that isn't shared.
        for (uint32_t k : {3u, 4u}) {
            EXPECT_TRUE(context.setSamplerStateAt(k, 1, 1, 2, nullptr));
            EXPECT_TRUE(context.setTextureAt(k, texture, nullptr));
            bool shared = enhanced && k < 4;
            EXPECT_EQ(sampler::wrapping(context.renderState().samplers[k]), 1u);
            EXPECT_EQ(sampler::mipmapping(context.renderState().samplers[k]), 2u);
            if (k < 4) {
                EXPECT_EQ(sampler::wrapping(context.renderState().vertexSamplers[k]), shared ? 1u : 0u)
                    << profile;
                EXPECT_EQ(context.renderState().vertexTextures[k], shared ? texture : nullptr) << profile;
            }
        }
        // Gives back the reference from createTexture; those taken by the sampler slots go with
        // the context.
        texture->release();
    }
}

// Binding a program merges its declarations into the samplers of the render state in three ways: a
// plain declaration replaces the slot, one with kKeepStateFlag marks the slot declared but leaves
// the sampling set before, and an undeclared slot keeps its own settings.
TEST(Context3DCore, SettingAProgramTakesItsSamplerDeclarations) {
    RecordingContext3D context;
    auto* program = static_cast<SummarisedProgram*>(context.createProgram());
    ShaderUsage fragment, vertex;
    fragment.fragmentSamplers[0] = declaredSampler(0, 0, 1, 1, 1);
    // Declares wrap and mipmapping 0, unlike the 1 and 2 set on the state below, so the checks can
    // tell which side won.
    fragment.fragmentSamplers[1] = declaredSampler(1, 0, 0, 0, 0) | sampler::kKeepStateFlag;
    program->take(fragment, vertex);
    context.setSamplerStateAt(1, 1, 1, 2, nullptr);
    context.setSamplerStateAt(2, 1, 1, 2, nullptr);
    context.setProgram(program);
    const RenderState3D& state = context.renderState();
    EXPECT_EQ(state.samplers[0], fragment.fragmentSamplers[0]);
    EXPECT_TRUE(sampler::isDeclared(state.samplers[1]));
    EXPECT_EQ(sampler::wrapping(state.samplers[1]), 1u) << "the state's sampling stays";
    EXPECT_EQ(sampler::mipmapping(state.samplers[1]), 2u);
    EXPECT_FALSE(sampler::isDeclared(state.samplers[2]));
    EXPECT_EQ(sampler::wrapping(state.samplers[2]), 1u);
    // The test's reference and the context's. Setting a null program returns the second.
    EXPECT_EQ(program->refCount, 2u);
    context.setProgram(nullptr);
    EXPECT_EQ(program->refCount, 1u);
    program->release();
}

TEST(Context3DCore, StencilReferenceIsMaskedOnlyWithTheSwitchOffAndFaceNoneStoresNothing) {
    for (bool unmasked : {true, false}) {
        RecordingContext3D context;
        Context3DCore::BehaviourSwitches switches;
        switches.unmaskedStencilReference = unmasked;
        context.applyBehaviourSwitches(switches);
        // Reference and write mask are cut to eight bits: 0x1F3 becomes 0xF3 and 0x1AB becomes
        // 0xAB. With the switch off the read mask is applied as well, 0xF3 & 0x0F = 0x03.
        context.setStencilReferenceValue(0x1F3, 0x0F, 0x1AB);
        EXPECT_EQ(context.renderState().stencilReference, unmasked ? 0xF3 : 0x03);
        EXPECT_EQ(context.renderState().stencilWriteMask, 0xAB);
    }
    RecordingContext3D context;
    EXPECT_FALSE(context.setStencilActions(0, 1, 2, 3, 4));
    EXPECT_TRUE(context.setStencilActions(1, 1, 2, 3, 4));
    EXPECT_EQ(context.renderState().frontStencil.actionOnBothPass, 4u);
    // Face 1 reaches the front alone; the back keeps compare 0 until face 3 below reaches it too.
    EXPECT_EQ(context.renderState().backStencil.compare, 0u);
    EXPECT_TRUE(context.setStencilActions(3, 5, 0, 0, 0));
    EXPECT_EQ(context.renderState().backStencil.compare, 5u);
    // One word holds the colour and the depth writes. The first and third colour set bits 0 and 2,
    // giving 0x5, and enabling depth writes adds 0x10 for 0x15. Each setter has to leave the
    // other's bits alone.
    context.setColorMask(true, false, true, false);
    context.setDepthTest(false, 4);
    EXPECT_EQ(context.renderState().writeFlags, 0x5u);
    context.setDepthTest(true, 4);
    EXPECT_EQ(context.renderState().writeFlags, 0x15u);
}

// Dropping the last reference doesn't delete a resource with a pending use: it goes to the
// deferred list and stays there through a collection until the use has ended.
TEST(Context3DCore, AResourceAttachedToARenderTargetWaitsForTheNextPresent) {
    RecordingContext3D context;
    IndexBufferCore* held = context.createIndexBuffer(3, 0);
    held->addPendingUse();
    held->release();
    EXPECT_EQ(context.deferredCount(), 1u);
    context.collectDeferred(false);
    EXPECT_EQ(context.deferredCount(), 1u);
    // The resource may be deleted from here on, so `held` isn't touched again. The present below
    // empties both the deferred list and the registry.
    held->endPendingUse();
    ASSERT_TRUE(context.configureBackBuffer(64, 64, 0, false, {}));
    context.present(false, nullptr, nullptr);
    EXPECT_EQ(context.deferredCount(), 0u);
    EXPECT_EQ(context.registeredCount(), 0u);
}

// A context may go before the resources it made. It gives back the references its own slots hold
// and clears each resource's `context`, so that a later release doesn't reach into freed memory.
TEST(Context3DCore, ResourcesThatOutliveTheirContextAreDetached) {
    auto context = std::make_unique<RecordingContext3D>();
    IndexBufferCore* indices = context->createIndexBuffer(3, 0);
    Texture2DCore* texture = context->createTexture(4, 4, kFormatBgra, false, 0);
    context->setTextureAt(0, texture, nullptr);
    EXPECT_EQ(texture->refCount, 2u);
    context.reset();
    EXPECT_EQ(indices->context, nullptr);
    EXPECT_EQ(texture->context, nullptr);
    EXPECT_EQ(texture->refCount, 1u);
    // Without a context there is no counter to ask, and the id becomes 0.
    indices->renewId();
    EXPECT_EQ(indices->id, 0u);
    indices->release();
    texture->release();
}

TEST(Context3DCore, RenderToTextureTakesTheTexturesSizeAndTheBackBufferComesBack) {
    RecordingContext3D context;
    ASSERT_TRUE(context.configureBackBuffer(64, 64, 0, true, {}));
    CubeTextureCore* cube = context.createCubeTexture(16, kFormatBgra, false, 0);
    Texture2DCore* flat = context.createTexture(8, 4, kFormatBgra, false, 0);
    // Target slots run from 0 to 3.
    EXPECT_FALSE(context.setRenderToTexture(flat, false, 0, 0, 4));
    EXPECT_TRUE(context.setRenderToTexture(cube, true, 2, 0, 0));
    EXPECT_EQ(context.renderState().currentTarget.width, 16u);
    EXPECT_EQ(context.renderState().currentTarget.height, 16u);
    EXPECT_TRUE(context.setRenderToTexture(flat, false, 0, 0, 0));
    EXPECT_EQ(context.renderState().currentTarget.height, 4u);
    // The flat texture has taken the cube's place in slot 0, so the cube's second reference has
    // been given back.
    EXPECT_EQ(cube->refCount, 1u);
    // A null texture switches to the back buffer, whose size and depth buffer return although the
    // flat target was set without depth.
    EXPECT_TRUE(context.setRenderToTexture(nullptr, false, 0, 0, 0));
    EXPECT_EQ(context.renderState().currentTarget.width, 64u);
    EXPECT_TRUE(context.renderState().currentTarget.enableDepthAndStencil);
    cube->release();
    flat->release();
}

TEST(Context3DCore, StencilEffectAndNoOpCommandsFollowCullingAndMasks) {
    RecordingContext3D context;
    ASSERT_TRUE(context.configureBackBuffer(64, 64, 0, true, {}));
    // A copy, so that fields can be set one by one without going through the setters or changing
    // the context.
    RenderState3D state = context.renderState();
    EXPECT_EQ(context.stencilHasEffect(&state), 0u);
    state.frontStencil.compare = 3;
    EXPECT_EQ(context.stencilHasEffect(&state), 3u);
    state.culling = 2;
    EXPECT_EQ(context.stencilHasEffect(&state), 2u);
    // Culling 1 removes the faces that the changed front stencil applies to, so nothing is left
    // for it to affect.
    state.culling = 1;
    EXPECT_EQ(context.stencilHasEffect(&state), 0u);
    // One triangle, so that the answers below turn on write flags and culling and not on an empty
    // draw.
    state.numTriangles = 1;
    state.writeFlags = 0;
    EXPECT_TRUE(context.isNoOpCommand(&state));
    state.writeFlags = 1;
    EXPECT_FALSE(context.isNoOpCommand(&state));
    state.culling = kCullingFrontAndBack;
    EXPECT_TRUE(context.isNoOpCommand(&state));
    // A clear is judged by its own mask: with no buffer named it has nothing to do.
    state.command = uint32_t(Command3D::Clear);
    state.clearMask = 0;
    EXPECT_TRUE(context.isNoOpCommand(&state));
}

TEST(Context3DCore, RowsFlipInPlace) {
    uint32_t pixels[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    // Two pixels of 4 bytes make the row length of 8. Rows 0 and 2 change places and the middle
    // one of three stays.
    Context3DCore::flipRowsVertically(&pixels[0][0], 2, 3, 8);
    EXPECT_EQ(pixels[0][0], 5u);
    EXPECT_EQ(pixels[1][1], 4u);
    EXPECT_EQ(pixels[2][1], 2u);
}

// A canvas over its own vector of 4-byte pixels. The fill value 7 has bits outside the green byte,
// so a pixel that a read-back leaves out fails the green check. `pixels` must keep its size, since
// baseAddress points into it.
class MemoryCanvas : public render::Canvas {
public:
    MemoryCanvas(int32_t w, int32_t h)
        : Canvas(nullptr, w, h, kAlpha32, kMemoryBacked), pixels(size_t(w) * h, 7) {
        // Set in the body because the vector doesn't exist yet while the base class is being
        // constructed.
        baseAddress = reinterpret_cast<uint8_t*>(pixels.data());
        rowBytes = w * 4;
    }
    bool hasPixels() override { return true; }
    std::vector<uint32_t> pixels;
};

TEST(NullContext3D, AReadBackFillsEachRowWithOneGreenLevelTheSameEveryTime) {
    NullContext3D disposed(true, 0xFFFFFFFF);
    std::string info;
    disposed.getDriverInfo(info);
    EXPECT_EQ(info, "Invalid");
    EXPECT_EQ(disposed.driverKind(), 23u);
    MemoryCanvas canvas(3, 4);
    ASSERT_TRUE(disposed.drawToBitmap(&canvas));
    std::vector<uint32_t> first = canvas.pixels;
    // The mask covers everything but bits 8 to 15, so alpha has to be 0 as well as the other two
    // colours.
    for (uint32_t pixel : first) EXPECT_EQ(pixel & 0xFFFF00FFu, 0u);
    // First and last pixel of a row three wide: for y = 2 these are elements 6 and 8.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(first[y * 3], first[y * 3 + 2]);
    ASSERT_TRUE(disposed.drawToBitmap(&canvas));
    EXPECT_EQ(canvas.pixels, first);
}

TEST(NullContext3D, ItsResourcesAcceptEverythingAndAreDetachedWhenItGoes) {
    auto empty = std::make_unique<NullContext3D>(false, 0);
    std::string info;
    empty->getDriverInfo(info);
    EXPECT_EQ(info, "Empty");
    Texture2DCore* texture = empty->createTexture(4, 4, kFormatCompressed, false, 0);
    ProgramCore* program = empty->createProgram();
    EXPECT_FALSE(texture->prepareStorage(false, false));
    // Setting an encoding turns the compressed texture into a plain one.
    texture->setCompressedEncoding(7);
    EXPECT_EQ(texture->format, kFormatBgra);
    EXPECT_TRUE(program->counted);
    // Neither stage has any code here, and the null program accepts that without checking.
    EXPECT_TRUE(program->uploadAndBind(nullptr, 0, nullptr, 0, nullptr));
    // Rectangle textures are an exception: the caller gets null and has to check for it.
    EXPECT_EQ(empty->createRectangleTexture(4, 4, kFormatBgra, false), nullptr);
    EXPECT_TRUE(empty->clear(0, kClearAll, false, 0, 0, 0, 0, 0));
    empty.reset();
    EXPECT_EQ(texture->context, nullptr);
    EXPECT_EQ(program->context, nullptr);
    texture->release();
    program->release();
}

}  // namespace

namespace {

// Keeps what the context sends so that the test can look at it. Metrics are compared with the last
// value of their slot, while spans are stored as they come.
class RecordingTelemetry : public coreplayer::PlayerTelemetry {
public:
    bool recordsRegions() const override { return false; }
    // A fixed time, which the test finds again as the start of the span.
    uint64_t regionStartTime() override { return 40; }
    void recordRegion(const char*, coreplayer::SObject&, const Zunder::SRECT&, uint64_t) override {}
    bool records3D() const override { return on; }
    void sendMetricIfChanged(uint32_t slot, const char* name, uint64_t value) override {
        // A slot seen for the first time is sent even if its value is 0, so the first present
        // sends the whole set and later ones just the changes.
        if (last.count(slot) && last[slot] == value) return;
        last[slot] = value;
        sent.emplace_back(name, value);
    }
    void send3DSpan(const char* name, uint64_t start, uint32_t value) override {
        spans.push_back({name, start, value});
    }
    struct Span {
        std::string name;
        uint64_t start;
        uint32_t value;
    };
    bool on = true;
    std::map<uint32_t, uint64_t> last;
    std::vector<std::pair<std::string, uint64_t>> sent;
    std::vector<Span> spans;
};

TEST(Context3DCore, APresentSendsTheResourceMetricsThatChangedAndItsSpan) {
    RecordingContext3D context;
    RecordingTelemetry telemetry;
    context.setTelemetry(&telemetry);
    ASSERT_TRUE(context.configureBackBuffer(64, 64, 0, false, {}));
    ASSERT_TRUE(context.reserveResource(uint32_t(ResourceKind::Texture), 100));
    // Counts a draw without making one, which is enough for the metric.
    context.countDrawCall();
    context.present(false, nullptr, nullptr);
    // The recorder is new, so all 19 metrics go out, in a fixed order: the draw count first, the
    // 100 texture bytes third, compressed rectangle textures last.
    ASSERT_EQ(telemetry.sent.size(), 19u);
    EXPECT_EQ(telemetry.sent[0], std::make_pair(std::string(".3d.resource.drawCalls"), uint64_t(1)));
    EXPECT_EQ(telemetry.sent[2], std::make_pair(std::string(".3d.resource.mem.texture"), uint64_t(100)));
    EXPECT_EQ(telemetry.sent[18].first, ".3d.resource.mem.rectangletexture.compressed");
    ASSERT_EQ(telemetry.spans.size(), 1u);
    EXPECT_EQ(telemetry.spans[0].name, ".rend.tarnbeck.present");
    EXPECT_EQ(telemetry.spans[0].start, 40u);
    EXPECT_EQ(telemetry.spans[0].value, 0u);
    // Only the draw count changed (back to 0).
    telemetry.sent.clear();
    context.present(false, nullptr, nullptr);
    ASSERT_EQ(telemetry.sent.size(), 1u);
    EXPECT_EQ(telemetry.sent[0], std::make_pair(std::string(".3d.resource.drawCalls"), uint64_t(0)));
    // The span's value goes from 0 at the first present to 1 at the second.
    EXPECT_EQ(telemetry.spans.back().value, 1u);
    telemetry.on = false;
    context.present(false, nullptr, nullptr);
    // The third present adds no span, because records3D now answers false.
    EXPECT_EQ(telemetry.spans.size(), 2u);
}

}  // namespace
