// Context3D calls as telemetry spans: once the player's session has started the "3D"
// category with its detailed metrics, each call a script makes on a Context3D goes out
// as a ".spanValue" named ".3d.as.Context3D." and the call, carrying a record of the
// call's metric class whose members are its parameters, as the call settled them
// (clamped depth and stencil, decoded enumerations, the identities of the objects made
// or passed). The session streams into memory; its span threshold is 0, so that the
// spans of a virtual clock that does not move are kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/api/Stage3DTelemetryWorld.h"

namespace Quenvar {
namespace {

// The base world supplies the session, the context and the span helpers; the tests add the script
// calls and the records they expect.
class Context3DTelemetryTest : public Stage3DTelemetryWorld {};

TEST_F(Context3DTelemetryTest, EachCallIsASpanWhoseRecordNamesItsParameters) {
    startTelemetry();
    // Comes after startTelemetry, since the agent belongs to the running session, and before the
    // context is made, so that the set-up call is recorded too.
    player->telemetryAgent()->startDetailedMetrics(nullptr);
    const Atom context = readyContext();
    std::vector<Span> spans = newSpans();
    // Getting the context ready configures a 64 by 32 back buffer, and that call accounts for the
    // single span. ASSERT is used because spans[0] is read next.
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].name, ".3d.as.Context3D.configureBackBuffer");
    EXPECT_EQ(spans[0].record,
              "{Context3D_configureBackBuffer width=i:64, height=i:32, antialias=i:0, depthstencil=true,}");

    struct Case {
        const char* method;
        std::vector<Atom> arguments;
        const char* span;
        const char* record;
    };
    // In the records "i:" marks an integer, "d:" a double, and Booleans stand bare. The values are
    // those after the call's own processing: clear is given depth 2.5 and stencil 300 and records
    // 1 and 255. Enumeration names become numbers within their own set, so "equal" and "invert"
    // can both be 4 in one record. A null vertex buffer drops the other arguments: offset 5 and
    // "float2" are recorded as 0 and 0.
    const Case cases[] = {
        {"clear",
         {number(0.5), number(0.25), number(0), number(1), number(2.5), intToAtom(300), intToAtom(7)},
         ".3d.as.Context3D.clear",
         "{Context3D_clear red=d:0.5, green=d:0.25, blue=d:0, alpha=d:1, depth=d:1, stencil=i:255, "
         "mask=i:7,}"},
        {"setDepthTest",
         {kFalseAtom, text("less")},
         ".3d.as.Context3D.setDepthTest",
         "{Context3D_setDepthTest depthMask=false, passCompareMode=i:2,}"},
        {"setCulling",
         {text("front")},
         ".3d.as.Context3D.setCulling",
         "{Context3D_setCulling triangleFaceToCull=i:1,}"},
        {"setBlendFactors",
         {text("sourceAlpha"), text("oneMinusSourceAlpha")},
         ".3d.as.Context3D.setBlendFactors",
         "{Context3D_setBlendFactors sourceFactor=i:3, destFactor=i:4,}"},
        {"setColorMask",
         {kTrueAtom, kFalseAtom, kTrueAtom, kFalseAtom},
         ".3d.as.Context3D.setColorMask",
         "{Context3D_setColorMask red=true, green=false, blue=true, alpha=false,}"},
        {"setScissorRectangle",
         {rectangle(1, 2, 3, 4)},
         ".3d.as.Context3D.setScissorRectangle",
         "{Context3D_setScissorRectangle x=i:1, y=i:2, w=i:3, h=i:4,}"},
        {"setScissorRectangle",
         {kNullObjectAtom},
         ".3d.as.Context3D.setScissorRectangle",
         "{Context3D_setScissorRectangle x=i:0, y=i:0, w=i:0, h=i:0,}"},
        {"setStencilReferenceValue",
         {intToAtom(1), intToAtom(2), intToAtom(3)},
         ".3d.as.Context3D.setStencilReferenceValue",
         "{Context3D_setStencilReferenceValue referenceValue=i:1, readMask=i:2, writeMask=i:3,}"},
        {"setStencilActions",
         {text("back"), text("equal"), text("invert"), text("zero"), text("set")},
         ".3d.as.Context3D.setStencilActions",
         "{Context3D_setStencilActions triangleFace=i:2, compareMode=i:4, actionOnBothPass=i:4, "
         "actionOnDepthFail=i:1, actionOnDepthPassStencilFail=i:7,}"},
        {"setSamplerStateAt",
         {intToAtom(3), text("repeat"), text("linear"), text("miplinear")},
         ".3d.as.Context3D.setSamplerStateAt",
         "{Context3D_setSamplerStateAt sampler=i:3, wrapi=i:1, filteri=i:1, mipfilteri=i:2,}"},
        {"setProgram",
         {kNullObjectAtom},
         ".3d.as.Context3D.setProgram",
         "{Context3D_setProgram programId=i:0,}"},
        {"setVertexBufferAt",
         {intToAtom(2), kNullObjectAtom, intToAtom(5), text("float2")},
         ".3d.as.Context3D.setVertexBufferAt",
         "{Context3D_setVertexBufferAt index=i:2, vertexBufferId=i:0, bufferOffset=i:0, format=i:0,}"},
        {"present", {}, ".3d.as.Context3D.present", "{Context3D_present}"},
    };
    for (const Case& row : cases) {
        call(context, row.method, row.arguments);
        // newSpans gives what arrived since it was last called, so taking the spans after each
        // call leaves a row with its own span alone.
        spans = newSpans();
        ASSERT_EQ(spans.size(), 1u) << row.method;
        EXPECT_EQ(spans[0].name, row.span) << row.method;
        EXPECT_EQ(spans[0].record, row.record) << row.method;
    }
}

TEST_F(Context3DTelemetryTest, ResourcesAndDrawsCarryTheIdentitiesOfTheirObjects) {
    startTelemetry();
    player->telemetryAgent()->startDetailedMetrics(nullptr);
    const Atom context = readyContext();
    // The result is thrown away on purpose: it takes the back buffer's span out of the way, so
    // that the list below starts with createIndexBuffer.
    newSpans();
    // The created objects are kept because their identities are needed later, when the expected
    // records are put together.
    const Atom indices = keep(call(context, "createIndexBuffer", {intToAtom(3)}));
    const Atom vertices = keep(call(context, "createVertexBuffer", {intToAtom(3), intToAtom(2)}));
    const Atom program = keep(call(context, "createProgram"));
    const Atom texture =
        keep(call(context, "createTexture", {intToAtom(8), intToAtom(4), text("bgra"), kTrueAtom}));
    call(context, "setVertexBufferAt", {intToAtom(0), vertices, intToAtom(0), text("float2")});
    call(context, "setProgram", {program});
    call(context, "setTextureAt", {intToAtom(1), texture});
    call(context, "setRenderToTexture", {texture});
    std::vector<Span> spans = newSpans();
    // Built after the calls, since the identities exist only once the objects do. A create call
    // records its object as resultId, and the later calls must name the same identity, as
    // createProgram and setProgram do.
    const std::vector<std::string> expected = {
        "{Context3D_createIndexBuffer count=i:3, resultId=" + identity(indices) + ",}",
        "{Context3D_createVertexBuffer count=i:3, dwordsPerVertex=i:2, resultId=" + identity(vertices) + ",}",
        "{Context3D_createProgram resultId=" + identity(program) + ",}",
        "{Context3D_createTexture width=i:8, height=i:4, format=i:1, optimizeForRenderToTexture=true, "
        "streamingLevels=i:0, resultId=" +
            identity(texture) + ",}",
        "{Context3D_setVertexBufferAt index=i:0, vertexBufferId=" + identity(vertices) +
            ", bufferOffset=i:0, format=i:32,}",
        "{Context3D_setProgram programId=" + identity(program) + ",}",
        "{Context3D_setTextureAt sampler=i:1, textureId=" + identity(texture) + ",}",
        "{Context3D_setRenderToTexture textureId=" + identity(texture) +
            ", enableDepthAndStencil=false, surfaceSelector=i:0, antiAlias=i:0, coloroutputindex=i:0,}",
    };
    // Checked before the loop, which indexes spans by the expected count and would otherwise run
    // past the end when spans are too few.
    ASSERT_EQ(spans.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(spans[i].record, expected[i]) << i;

    // The back buffer again: one span per colour output, each with its index.
    call(context, "setRenderToBackBuffer");
    spans = newSpans();
    // setRenderToBackBuffer has no record of its own here: it shows up as four setRenderToTexture
    // records with texture 0, for the outputs 0 to 3 in that order.
    ASSERT_EQ(spans.size(), 4u);
    for (uint32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(spans[slot].record,
                  "{Context3D_setRenderToTexture textureId=i:0, enableDepthAndStencil=false, "
                  "surfaceSelector=i:0, antiAlias=i:0, coloroutputindex=i:" +
                      std::to_string(slot) + ",}");

    // One triangle from index 0 uses exactly the three indices the buffer was made for, so the
    // draw passes its range check and is recorded.
    call(context, "drawTriangles", {indices, intToAtom(0), intToAtom(1)});
    spans = newSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].name, ".3d.as.Context3D.drawTriangles");
    EXPECT_EQ(spans[0].record, "{Context3D_drawTriangles indexBufferId=" + identity(indices) +
                                   ", firstIndex=i:0, numTriangles=i:1,}");
}

TEST_F(Context3DTelemetryTest, AContextRequestIsAStage3DSpan) {
    startTelemetry();
    player->telemetryAgent()->startDetailedMetrics(nullptr);
    const Atom target = stage3D();
    // The listener is added before the request, so that it is in place whenever the context
    // arrives.
    listenForContext(target);
    call(target, "requestContext3D", {text("auto"), text("standard")});
    const std::vector<Span> spans = newSpans();
    // The request gives one span under Stage3D. Nothing has been called on a Context3D yet, so no
    // other name can be among them.
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].name, ".3d.as.Stage3D.requestContext3D");
    EXPECT_EQ(spans[0].record, "{Stage3D_requestContext3D mode=i:0, profile=i:4,}");
}

// Before the category starts, and for a call refused by its checks, nothing goes out;
// neither does a span of a session whose settings never allowed Stage3D capture.
TEST_F(Context3DTelemetryTest, OnlyCallsThatRunWhileThe3DCategoryIsOnAreRecorded) {
    startTelemetry();
    // Made before the detailed metrics start, so its own back buffer call must stay out of the
    // stream along with the two calls that follow.
    const Atom context = readyContext();
    call(context, "clear");
    call(context, "setCulling", {text("back")});
    EXPECT_TRUE(newSpans().empty()) << "the detailed metrics have not started";

    player->telemetryAgent()->startDetailedMetrics(nullptr);
    // Both calls fail their argument checks, a count of 0 with error 3671 and an unknown face name
    // with error 2008. No span follows, so a call is recorded only once its checks have passed.
    EXPECT_EQ(raised([&] { call(context, "createIndexBuffer", {intToAtom(0)}); }).errorId, 3671);
    EXPECT_EQ(raised([&] { call(context, "setCulling", {text("sideways")}); }).errorId, 2008);
    EXPECT_TRUE(newSpans().empty()) << "refused calls";
    // The same method with a valid face on the same context does give a span, which shows that the
    // silence above came from the refusals and not from a category that was off.
    call(context, "setCulling", {text("back")});
    EXPECT_EQ(namesOf(newSpans()), std::vector<std::string>{".3d.as.Context3D.setCulling"});

    player->stopTelemetry();
    // The new session has Stage3D capture switched off in its settings; the player and the context
    // are the ones used before.
    startTelemetry(false);
    // The new session's stream starts from the beginning, so the count of spans already seen has
    // to start again as well. With the old count newSpans could pass over new spans, and the check
    // for an empty list would prove nothing.
    m_seen = 0;
    // Starting the detailed metrics is not enough by itself: the session's settings must allow the
    // capture too.
    player->telemetryAgent()->startDetailedMetrics(nullptr);
    call(context, "setCulling", {text("back")});
    EXPECT_TRUE(newSpans().empty()) << "capture not allowed";
}

}  // namespace
}  // namespace Quenvar
