// The drawing context's draw calls: the attribute layouts each sends (over the
// recording driver), the attribute cache that keeps repeated layouts from GL, vertex
// buffers and the recycling of their names, and triangles drawn on Mesa read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLVertexBuffer.h"
#include "tests/gpu/FakeDrawWorld.h"
#include "tests/gpu/FakeGLDriver.h"
#include "tests/gpu/MesaDrawWorld.h"

using namespace render;

namespace {

// One glVertexAttribPointer as recorded: location, size, type, normalized, stride.
struct DrawCallsAttribute {
    // The fields follow the order of the first five recorded arguments. The sixth argument, the
    // pointer, is not kept, so comparisons cover the layout and not which array it reads.
    int location, size;
    GLenum type;
    int normalized, stride;
};

// Walks the log in order, so the answer lists attributes in the order they were sent, and expected
// lists must use that order too. Calls of other names are skipped.
std::vector<DrawCallsAttribute> drawCallsAttributes(const gputest::FakeGLDriver& driver) {
    std::vector<DrawCallsAttribute> out;
    for (const gputest::GLCall& call : driver.calls)
        if (call.name == "glVertexAttribPointer")
            out.push_back({int(call.args[0]), int(call.args[1]), GLenum(call.args[2]), int(call.args[3]),
                           int(call.args[4])});
    return out;
}

// Searches from the end and answers null if no call has that name. The pointer leads into the
// driver's own log, so use it before the log is cleared or grows.
const gputest::GLCall* drawCallsLast(const gputest::FakeGLDriver& driver, const std::string& name) {
    for (auto it = driver.calls.rbegin(); it != driver.calls.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

// Read in several layouts. As pairs it is 20 points, the first four being the corners of a unit
// square, and `+ 8` skips those four to give a second array. The longest read is the upload of 20
// two-float vertices, which takes all 40 floats; nine four-float vertices take 36, and six
// vertices of stride 20 take 30.
const float kDrawCallsPoints[40] = {0, 0, 1, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,
                                    0, 0, 1, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7};
// Two triangles that share the edge between points 1 and 2. The highest index is 3, so an array
// drawn with these needs at least four vertices.
const uint16_t kDrawCallsIndices[6] = {0, 1, 2, 1, 2, 3};
// Four bytes for each of the four vertices that kDrawCallsIndices can reach.
const uint8_t kDrawCallsColors[16] = {};

}  // namespace

// Runs a table of draws and compares the recorded GL calls with the expected layout, primitive and
// count. Location 0 has a special rule: it stays enabled between draws, while the others are
// switched off again.
TEST(DrawCalls, EachDrawSendsItsAttributeLayoutAndPrimitive) {
    struct Case {
        const char* name;
        // Takes the context as a parameter, so that the table can be built once and each entry run
        // against a context of its own.
        std::function<bool(GLDrawContext&)> draw;
        std::vector<DrawCallsAttribute> attributes;
        const char* call;  // glDrawArrays or glDrawElements
        GLenum mode;
        // Vertices for glDrawArrays, indices for glDrawElements.
        int count;
    };
    // The line cases capture these by reference, so they must live until the loop over the cases
    // has ended.
    const float p0[2] = {1, 1}, p1[2] = {3, 2};
    // A stride of 0 means tightly packed. The uv cases interleave two position floats and three
    // floats for location 2, so their stride is (2 + 3) * 4 = 20 bytes. Wide lines and outline
    // bands add location 1 to the positions, and their hairline forms do not.
    const std::vector<Case> cases = {
        {"unit quad",
         [](GLDrawContext& c) { return c.drawUnitQuad(); },
         {{0, 2, GL_FLOAT, 0, 0}},
         "glDrawArrays",
         GL_TRIANGLE_STRIP,
         4},
        {"indexed, positions only",
         [](GLDrawContext& c) { return c.drawIndexed(kDrawCallsPoints, nullptr, kDrawCallsIndices, 6); },
         {{0, 2, GL_FLOAT, 0, 0}},
         "glDrawElements",
         GL_TRIANGLES,
         6},
        {"indexed with normals",
         [](GLDrawContext& c) {
             return c.drawIndexed(kDrawCallsPoints, kDrawCallsPoints + 8, kDrawCallsIndices, 6);
         },
         {{0, 2, GL_FLOAT, 0, 0}, {1, 2, GL_FLOAT, 0, 0}},
         "glDrawElements",
         GL_TRIANGLES,
         6},
        {"coloured glyphs",
         [](GLDrawContext& c) {
             // Colours go to location 3 as four unsigned bytes with normalized set to 1, so GL
             // turns 0 to 255 into 0.0 to 1.0.
             return c.drawColoredGlyphs(kDrawCallsPoints, kDrawCallsPoints + 8, kDrawCallsColors,
                                        kDrawCallsIndices, 6);
         },
         {{0, 2, GL_FLOAT, 0, 0}, {2, 2, GL_FLOAT, 0, 0}, {3, 4, GL_UNSIGNED_BYTE, 1, 0}},
         "glDrawElements",
         GL_TRIANGLES,
         6},
        {"glyphs without colours",
         [](GLDrawContext& c) {
             // Null colours leave out location 3 altogether; the two other attributes and the draw
             // call stay as in the case above.
             return c.drawColoredGlyphs(kDrawCallsPoints, kDrawCallsPoints + 8, nullptr, kDrawCallsIndices,
                                        6);
         },
         {{0, 2, GL_FLOAT, 0, 0}, {2, 2, GL_FLOAT, 0, 0}},
         "glDrawElements",
         GL_TRIANGLES,
         6},
        {"rectangle",
         [](GLDrawContext& c) { return c.drawRect(0, 0, 2, 2); },
         {{0, 2, GL_FLOAT, 0, 0}},
         "glDrawArrays",
         GL_TRIANGLE_STRIP,
         4},
        {"hairline outline",
         [](GLDrawContext& c) { return c.drawRectOutline(0, 0, 2, 2, true); },
         {{0, 2, GL_FLOAT, 0, 0}},
         "glDrawArrays",
         GL_LINE_LOOP,
         4},
        {"outline band",
         [](GLDrawContext& c) { return c.drawRectOutline(0, 0, 2, 2, false); },
         {{0, 2, GL_FLOAT, 0, 0}, {1, 2, GL_FLOAT, 0, 0}},
         "glDrawArrays",
         GL_TRIANGLE_STRIP,
         18},
        {"hairline line",
         [&](GLDrawContext& c) { return c.drawLine(p0, p1, true); },
         {{0, 2, GL_FLOAT, 0, 0}},
         "glDrawArrays",
         GL_LINES,
         2},
        {"wide line",
         [&](GLDrawContext& c) { return c.drawLine(p0, p1, false); },
         {{0, 2, GL_FLOAT, 0, 0}, {1, 2, GL_FLOAT, 0, 0}},
         "glDrawArrays",
         GL_TRIANGLE_STRIP,
         4},
        {"line indices",
         [](GLDrawContext& c) { return c.drawLineIndices(kDrawCallsPoints, kDrawCallsIndices, 4); },
         {{0, 2, GL_FLOAT, 0, 0}},
         "glDrawElements",
         GL_LINES,
         4},
        {"uv triangles, indexed",
         [](GLDrawContext& c) { return c.drawUVTriangles(kDrawCallsPoints, 4, kDrawCallsIndices, 6, 0); },
         {{0, 2, GL_FLOAT, 0, 20}, {2, 3, GL_FLOAT, 0, 20}},
         "glDrawElements",
         GL_TRIANGLES,
         6},
        {"uv triangles, arrays",
         [](GLDrawContext& c) { return c.drawUVTriangles(kDrawCallsPoints, 6, nullptr, 0, 0); },
         {{0, 2, GL_FLOAT, 0, 20}, {2, 3, GL_FLOAT, 0, 20}},
         "glDrawArrays",
         GL_TRIANGLES,
         6},
        {"four-float triangles",
         [](GLDrawContext& c) { return c.drawTriangles4(kDrawCallsPoints, 9); },
         {{0, 4, GL_FLOAT, 0, 0}},
         "glDrawArrays",
         GL_TRIANGLES,
         9},
    };
    for (const Case& c : cases) {
        // Each case gets a new world because the attribute cache outlives a draw. In a shared one,
        // a layout already sent by an earlier case would be missing from the log, and the counts
        // would depend on the order of the table.
        gputest::FakeDrawWorld world;
        ASSERT_TRUE(world.initialized);
        // Drops what building the world recorded, so that the counts below belong to the draw
        // alone.
        world.driver.clearLog();
        EXPECT_TRUE(c.draw(world.context)) << c.name;
        const std::vector<DrawCallsAttribute> sent = drawCallsAttributes(world.driver);
        // An ASSERT, as the loop below indexes both lists with the same i and would run past the
        // shorter one.
        ASSERT_EQ(sent.size(), c.attributes.size()) << c.name;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].location, c.attributes[i].location) << c.name << " attribute " << i;
            EXPECT_EQ(sent[i].size, c.attributes[i].size) << c.name << " attribute " << i;
            EXPECT_EQ(sent[i].type, c.attributes[i].type) << c.name << " attribute " << i;
            EXPECT_EQ(sent[i].normalized, c.attributes[i].normalized) << c.name << " attribute " << i;
            EXPECT_EQ(sent[i].stride, c.attributes[i].stride) << c.name << " attribute " << i;
        }
        // A new context has no location enabled, so every attribute costs one enable. Coloured
        // glyphs, with three attributes, give three enables and two disables.
        EXPECT_EQ(world.driver.countOf("glEnableVertexAttribArray"), c.attributes.size()) << c.name;
        // Every location but 0 is disabled again after the draw.
        EXPECT_EQ(world.driver.countOf("glDisableVertexAttribArray"), c.attributes.size() - 1) << c.name;
        // The context's own record must agree with the GL state, since the next draw relies on it
        // to leave out the enable for location 0.
        EXPECT_EQ(world.context.vertexAttributes[0].enabled, 1) << c.name;
        const gputest::GLCall* drawn = drawCallsLast(world.driver, c.call);
        ASSERT_NE(drawn, nullptr) << c.name;
        EXPECT_EQ(GLenum(drawn->args[0]), c.mode) << c.name;
        // The count sits at a different place in the two calls: glDrawArrays takes mode, first,
        // count, and glDrawElements takes mode, count, type, indices.
        const int count = int(std::string(c.call) == "glDrawArrays" ? drawn->args[2] : drawn->args[1]);
        EXPECT_EQ(count, c.count) << c.name;
        if (std::string(c.call) == "glDrawElements") {
            EXPECT_EQ(GLenum(drawn->args[2]), GLenum(GL_UNSIGNED_SHORT)) << c.name;
        }
    }
}

TEST(DrawCalls, ARepeatedLayoutSendsOnlyTheDrawCall) {
    gputest::FakeDrawWorld world;
    ASSERT_TRUE(world.initialized);
    GLDrawContext& context = world.context;
    context.drawIndexed(kDrawCallsPoints, nullptr, kDrawCallsIndices, 6);
    world.driver.clearLog();
    // Same array, size, type and stride as the draw before, so the cache suppresses both the
    // pointer and the enable. The index count is not part of the layout, so 3 instead of 6 makes
    // no difference.
    context.drawIndexed(kDrawCallsPoints, nullptr, kDrawCallsIndices, 3);
    EXPECT_EQ(world.driver.namesSince(0), std::vector<std::string>{"glDrawElements"});

    // The interleaved layout differs in stride: its pointer is sent even for the same
    // array.
    world.driver.clearLog();
    context.drawUVTriangles(kDrawCallsPoints, 3, nullptr, 0, 0);
    // One pointer for location 0, whose stride goes from 0 to 20, and one for location 2, which
    // this context has not used before.
    EXPECT_EQ(world.driver.countOf("glVertexAttribPointer"), 2u);
    EXPECT_EQ(world.driver.countOf("glEnableVertexAttribArray"), 1u) << "location 0 stayed enabled";

    // Location 2 was disabled after the draw: a repeat re-enables it, without sending its
    // pointer again.
    world.driver.clearLog();
    context.drawUVTriangles(kDrawCallsPoints, 3, nullptr, 0, 0);
    // The cache keeps a location's pointer apart from its enabled state, so disabling location 2
    // did not make it forget the pointer.
    EXPECT_EQ(world.driver.countOf("glVertexAttribPointer"), 0u);
    EXPECT_EQ(world.driver.countOf("glEnableVertexAttribArray"), 1u);
    EXPECT_EQ(world.driver.countOf("glDisableVertexAttribArray"), 1u);
}

TEST(DrawCalls, CullingIsOnOnlyForTheUVDrawThatAsksForIt) {
    struct Case {
        int32_t culling;
        std::vector<std::string> cullCalls;
        GLenum face;
    };
    // Zero leaves culling alone, a negative value culls front faces and a positive one back faces.
    // The closing glDisable matters: without it, culling would carry over into later draws that
    // did not ask for it.
    const Case cases[] = {{0, {}, 0},
                          {-1, {"glEnable", "glCullFace", "glDisable"}, GL_FRONT},
                          {1, {"glEnable", "glCullFace", "glDisable"}, GL_BACK}};
    for (const Case& c : cases) {
        gputest::FakeDrawWorld world;
        world.driver.clearLog();
        world.context.drawUVTriangles(kDrawCallsPoints, 3, nullptr, 0, c.culling);
        std::vector<std::string> cullCalls;
        // glEnable and glDisable serve other capabilities too, so they count here only when their
        // argument is GL_CULL_FACE.
        for (const gputest::GLCall& call : world.driver.calls)
            if (call.name == "glCullFace" || ((call.name == "glEnable" || call.name == "glDisable") &&
                                              GLenum(call.args[0]) == GL_CULL_FACE))
                cullCalls.push_back(call.name);
        EXPECT_EQ(cullCalls, c.cullCalls) << "culling " << c.culling;
        // With culling 0 there is no glCullFace in the log, and drawCallsLast would answer null.
        if (c.face) {
            EXPECT_EQ(GLenum(drawCallsLast(world.driver, "glCullFace")->args[0]), c.face);
        }
    }
}

TEST(DrawCalls, SuspendedDrawsAnswerSuccessWithoutGLAndBadPolygonsDrawNothing) {
    gputest::FakeDrawWorld world;
    GLDrawContext& context = world.context;
    // A suspended context reports success, so callers go on as if the drawing had happened. The
    // log must stay completely empty, which also rules out binds, pointers and program set-up.
    context.suspended = 1;
    world.driver.clearLog();
    const float p0[2] = {0, 0}, p1[2] = {1, 1};
    EXPECT_TRUE(context.drawUnitQuad());
    EXPECT_TRUE(context.drawRect(0, 0, 1, 1));
    EXPECT_TRUE(context.drawLine(p0, p1, false));
    // SRECT lists both x bounds first and then both y bounds: {0, 4, 0, 8} is 4 wide and 8 high.
    EXPECT_TRUE(context.fillRect(Zunder::SRECT{0, 1, 0, 1}, 0xFF00FF00));
    EXPECT_TRUE(world.driver.calls.empty());
    // Must be lifted before the polygon checks, as a suspended draw answers true.
    context.suspended = 0;

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // 0 and 2 points are too few to form a polygon, and 17 is more than the call takes. Each is
    // refused with false rather than cut down to a count that fits.
    for (uint32_t count : {0u, 2u, 17u}) {
        world.driver.clearLog();
        EXPECT_FALSE(context.drawTexturedPolygon(nullptr, nullptr, count, kDrawCallsPoints, identity))
            << count;
        EXPECT_EQ(world.driver.countOf("glDrawArrays"), 0u) << count;
    }
}

TEST(DrawCalls, AFailedFillSetUpDrawsNoRectangle) {
    gputest::FakeDrawWorld world;
    // Switched on after the world is built, so it affects the programs linked from here on.
    // fillRect must notice that its fill could not be set up and stop, instead of drawing with
    // whatever state is current.
    world.driver.failLinks = true;
    world.driver.clearLog();
    EXPECT_FALSE(world.context.fillRect(Zunder::SRECT{0, 2, 0, 2}, 0xFFFF0000));
    EXPECT_EQ(world.driver.countOf("glDrawArrays"), 0u);
}

// Follows two buffer names through their life. A destroyed buffer puts its name on the context's
// free list, createVertexBuffer takes from that list before asking GL, and glDeleteBuffers waits
// for releaseGLResources.
TEST(DrawCallsVertexBuffer, NamesAreRecycledAndDeletedOnlyWithTheContextsResources) {
    gputest::FakeDrawWorld world;
    GLDrawContext& context = world.context;
    world.driver.clearLog();
    std::unique_ptr<GLVertexBuffer> first = context.createVertexBuffer();
    std::unique_ptr<GLVertexBuffer> second = context.createVertexBuffer();
    EXPECT_EQ(world.driver.countOf("glGenBuffers"), 2u);
    ASSERT_TRUE(first->isValid());
    EXPECT_NE(first->getName(), second->getName());
    EXPECT_EQ(context.vertexBuffers.size(), 2u);

    // Copied out first, because the reset below destroys the object that holds it.
    const GLuint firstName = first->getName();
    first.reset();  // gives its name back without deleting it
    EXPECT_EQ(world.driver.countOf("glDeleteBuffers"), 0u);
    EXPECT_EQ(context.freeBufferNames, std::vector<GLuint>{firstName});
    // The context tracks live buffers only, so the destroyed one must leave this list; a stale
    // entry would be reached by releaseGLResources.
    EXPECT_EQ(context.vertexBuffers.size(), 1u);

    std::unique_ptr<GLVertexBuffer> third = context.createVertexBuffer();
    EXPECT_EQ(third->getName(), firstName);
    EXPECT_EQ(world.driver.countOf("glGenBuffers"), 2u) << "the free name was taken";
    EXPECT_TRUE(context.freeBufferNames.empty());

    context.releaseGLResources();
    // Two names exist at this point, one held by `second` and the recycled one held by `third`,
    // and each is deleted once.
    EXPECT_EQ(world.driver.countOf("glDeleteBuffers"), 2u);
    EXPECT_TRUE(context.vertexBuffers.empty());
    EXPECT_TRUE(context.freeBufferNames.empty());
    // A released buffer ignores uploads and binds; its owner makes a new one.
    world.driver.clearLog();
    EXPECT_FALSE(second->isValid());
    EXPECT_FALSE(second->uploadIndices(3, kDrawCallsIndices));
    second->bind();
    EXPECT_TRUE(world.driver.calls.empty());
    // Destroying a buffer after the release must not put its name on the free list. GL has already
    // deleted that name, and a later createVertexBuffer would hand it out as if it were usable.
    third.reset();
    second.reset();
    EXPECT_TRUE(context.freeBufferNames.empty()) << "released buffers have no name to give back";
}

TEST(DrawCallsVertexBuffer, UploadsStoreTheirSizesAndRefusedStorageStoresNothing) {
    gputest::FakeDrawWorld world;
    GLDrawContext& context = world.context;
    std::unique_ptr<GLVertexBuffer> vertices = context.createVertexBuffer();
    world.driver.clearLog();
    ASSERT_TRUE(vertices->uploadVertices(4, 2, 4, kDrawCallsPoints));
    // The glGetError before glBufferData takes any error left over from earlier calls, so that the
    // one after it speaks for this upload alone.
    EXPECT_EQ(world.driver.namesSince(0),
              (std::vector<std::string>{"glGetError", "glBindBuffer", "glBufferData", "glGetError",
                                        "glBindBuffer"}));
    const gputest::GLCall* data = drawCallsLast(world.driver, "glBufferData");
    EXPECT_EQ(GLenum(data->args[0]), GLenum(GL_ARRAY_BUFFER));
    // 4 bytes per component * 2 components * 4 vertices = 32 bytes.
    EXPECT_EQ(data->args[1], 32);
    EXPECT_EQ(GLenum(data->args[2]), GLenum(GL_STATIC_DRAW));
    EXPECT_EQ(vertices->getElementCount(), 4u);
    EXPECT_EQ(vertices->getComponentCount(), 2u);

    // Growing: the same name takes the larger storage.
    ASSERT_TRUE(vertices->uploadVertices(4, 2, 20, kDrawCallsPoints));
    // 4 * 2 * 20 = 160 bytes, the whole of kDrawCallsPoints.
    EXPECT_EQ(drawCallsLast(world.driver, "glBufferData")->args[1], 160);
    EXPECT_EQ(vertices->getElementCount(), 20u);

    std::unique_ptr<GLVertexBuffer> indices = context.createVertexBuffer();
    ASSERT_TRUE(indices->uploadIndices(6, kDrawCallsIndices));
    // Looked up again, since the earlier pointer refers to an older entry of a log that has grown.
    data = drawCallsLast(world.driver, "glBufferData");
    EXPECT_EQ(GLenum(data->args[0]), GLenum(GL_ELEMENT_ARRAY_BUFFER));
    // 6 indices of 2 bytes each. The index buffer reports 0 components, as its elements are plain
    // indices and not vertices.
    EXPECT_EQ(data->args[1], 12);
    EXPECT_EQ(indices->getKind(), GLVertexBuffer::kElementBuffer);
    EXPECT_EQ(indices->getComponentCount(), 0u);
    EXPECT_EQ(indices->getComponentBytes(), 2u);

    // Storage the driver refuses leaves the buffer empty, and a mesh with an empty buffer
    // is not drawn (its indices would reach past the vertices).
    world.driver.pendingErrors = {GL_NO_ERROR, GL_OUT_OF_MEMORY};
    // The two queued errors answer the two glGetError calls of an upload: the first finds nothing
    // left over, the second reports that the storage was refused. The count must then drop from 20
    // to 0, since the old value would describe storage that can no longer be relied on.
    EXPECT_FALSE(vertices->uploadVertices(4, 2, 1000000, nullptr));
    EXPECT_EQ(vertices->getElementCount(), 0u);
    world.driver.clearLog();
    EXPECT_FALSE(context.drawMesh(vertices.get(), indices.get()));
    EXPECT_EQ(world.driver.countOf("glDrawElements"), 0u);

    // A refused upload does not spoil the buffer: the same object can be filled again. Four
    // vertices are enough for the highest index, 3.
    ASSERT_TRUE(vertices->uploadVertices(4, 2, 4, kDrawCallsPoints));
    world.driver.clearLog();
    EXPECT_TRUE(context.drawMesh(vertices.get(), indices.get()));
    // The order matters. GL ties an attribute pointer to the array buffer bound when
    // glVertexAttribPointer is called, so a bind must come before it, and the element buffer has
    // to be bound when glDrawElements runs.
    EXPECT_EQ(world.driver.namesSince(0),
              (std::vector<std::string>{"glBindBuffer", "glVertexAttribPointer", "glEnableVertexAttribArray",
                                        "glBindBuffer", "glBindBuffer", "glDrawElements", "glBindBuffer"}));
    EXPECT_EQ(drawCallsLast(world.driver, "glDrawElements")->args[3], 0) << "from the bound buffer";
    // The buffer draw forgot the cache: the next client-array draw sends its layout again.
    world.driver.clearLog();
    // If the cache still trusted its old entry for location 0, the pointer would be left out and
    // GL would go on reading from the mesh's vertex buffer.
    context.drawUnitQuad();
    EXPECT_EQ(world.driver.countOf("glVertexAttribPointer"), 1u);
    EXPECT_EQ(world.driver.countOf("glEnableVertexAttribArray"), 1u);

    // Holds null, which drawMesh must refuse just as it refuses a buffer without elements.
    std::unique_ptr<GLVertexBuffer> empty;
    EXPECT_FALSE(context.drawMesh(vertices.get(), empty.get()));
}

TEST(DrawCallsVertexBuffer, ABufferOutlivingItsContextIsLeftReleased) {
    // Declared outside the block, so that the world and its context are destroyed first. The
    // context has to release the buffers it still tracks; otherwise the calls after the block, and
    // the buffer's destructor, would reach into a context that is gone.
    std::unique_ptr<GLVertexBuffer> buffer;
    {
        gputest::FakeDrawWorld world;
        buffer = world.context.createVertexBuffer();
        ASSERT_TRUE(buffer->isValid());
    }
    EXPECT_FALSE(buffer->isValid());
    EXPECT_FALSE(buffer->uploadIndices(3, kDrawCallsIndices));
    buffer.reset();
}

namespace {

// A solid red triangle list over the left half of an 8 x 8 target, drawn by `draw`;
// answers the pixels read back (rows bottom first).
std::vector<uint8_t> drawCallsRedLeftHalf(gputest::MesaDrawWorld& world,
                                          const std::function<bool(GLDrawContext&)>& draw) {
    GLDrawContext& context = *world.drawContext;
    // Blue everywhere first, so that a pixel the draw misses differs from a red one.
    world.gl().glClearColor(0, 0, 1, 1);
    world.gl().glClear(GL_COLOR_BUFFER_BIT);
    SolidFillStyle red;
    red.setColor(0xFFFF0000);
    // The fill has to be set up before the draw, which sends geometry but no colour. The checks
    // here are EXPECTs because ASSERT macros return without a value and so do not compile in a
    // function that returns a vector.
    EXPECT_TRUE(context.setupFill(nullptr, nullptr, 0, &red, nullptr, 0, nullptr));
    EXPECT_TRUE(draw(context));
    EXPECT_EQ(world.gl().glGetError(), GLenum(GL_NO_ERROR));
    return world.readPixels(0, 0, 8, 8);
}

// Checks all 64 pixels, so both gaps in the left half and spill into the right half are caught. An
// ASSERT ends this function at the first mismatch, but the calling test goes on.
void expectRedLeftHalf(const std::vector<uint8_t>& pixels, const char* what) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Four bytes a pixel and eight pixels a row: x = 3, y = 1 starts at (1 * 8 + 3) * 4 =
            // 44.
            const uint8_t* p = &pixels[size_t(y * 8 + x) * 4];
            const std::vector<uint8_t> expected =
                x < 4 ? std::vector<uint8_t>{255, 0, 0, 255} : std::vector<uint8_t>{0, 0, 255, 255};
            ASSERT_EQ(std::vector<uint8_t>(p, p + 4), expected) << what << " at " << x << ", " << y;
        }
}

// Corners of a rectangle 4 wide and 8 high, ordered to suit kDrawCallsIndices. Pixel centres lie
// at halves, so column 3 (3.5) is inside and column 4 (4.5) is outside, with no centre on the
// vertical edge.
const float kDrawCallsLeftHalf[8] = {0, 0, 4, 0, 0, 8, 4, 8};

}  // namespace

TEST(DrawCallsOnMesa, TriangleListsFromArraysAndBuffersFillExactlyTheirPixels) {
    gputest::MesaDrawWorld world(8, 8);
    // Comes before any use of drawContext; the skip returns from the test when no context could be
    // made.
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    expectRedLeftHalf(drawCallsRedLeftHalf(world,
                                           [](GLDrawContext& c) {
                                               return c.drawIndexed(kDrawCallsLeftHalf, nullptr,
                                                                    kDrawCallsIndices, 6);
                                           }),
                      "client arrays");

    // Declared after the world, so the buffers are destroyed before it, while their context still
    // exists.
    std::unique_ptr<GLVertexBuffer> vertices = world.drawContext->createVertexBuffer();
    std::unique_ptr<GLVertexBuffer> indices = world.drawContext->createVertexBuffer();
    ASSERT_TRUE(vertices->uploadVertices(sizeof(float), 2, 4, kDrawCallsLeftHalf));
    ASSERT_TRUE(indices->uploadIndices(6, kDrawCallsIndices));
    expectRedLeftHalf(drawCallsRedLeftHalf(
                          world, [&](GLDrawContext& c) { return c.drawMesh(vertices.get(), indices.get()); }),
                      "buffer objects");
    // After the buffer draw, client arrays draw again.
    expectRedLeftHalf(drawCallsRedLeftHalf(world, [](GLDrawContext& c) { return c.drawRect(0, 0, 4, 8); }),
                      "rectangle after buffers");
}

TEST(DrawCallsOnMesa, FillRectIsOpaqueAndScaledByTheCoordinateScale) {
    gputest::MesaDrawWorld world(8, 8);
    if (!world.ready) GTEST_SKIP() << "no headless EGL context";
    // At two units a pixel, fillRect has to turn its 4 x 8 pixels into 8 x 16 units. Passed on
    // unscaled, the rectangle would cover just 2 x 4 pixels and the check below would fail.
    world.drawContext->setCoordinateScale(2);
    world.gl().glClearColor(0, 0, 1, 1);
    world.gl().glClear(GL_COLOR_BUFFER_BIT);
    // The rectangle is in pixels; the program's view takes coordinates of two units a
    // pixel.
    ASSERT_TRUE(world.drawContext->fillRect(Zunder::SRECT{0, 4, 0, 8}, 0xFFFF0000));
    expectRedLeftHalf(world.readPixels(0, 0, 8, 8), "fillRect");
}
