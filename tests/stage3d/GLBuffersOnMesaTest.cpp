// The GL vertex and index buffers of a Context3D on Mesa: where their data lives (a GL
// buffer object, with a shadow on devices that keep buffer copies), which uploads reach
// GL at once and which wait for the next draw, the range checks on uploads, a GL error
// after the allocation, and buffers outliving their context.

#include <gtest/gtest.h>

#include <cstring>

#include "stage3d/gles/GLIndexBuffer.h"
#include "stage3d/gles/GLVertexBuffer.h"
#include "tests/stage3d/GLContext3DWorld.h"

namespace stage3d::gltest {
namespace {

// Both helpers cast the core buffer type the context returns to its GL class, so that a test can
// look into storage: the buffer name, the shadow and the pending bytes.
class GLBuffersOnMesa : public GLContext3DWorld {
protected:
    GLVertexBuffer* makeVertexBuffer(uint32_t vertices, uint32_t dwords) {
        return static_cast<GLVertexBuffer*>(keep(context->createVertexBuffer(vertices, dwords, 0, 0)));
    }
    GLIndexBuffer* makeIndexBuffer(uint32_t indices) {
        return static_cast<GLIndexBuffer*>(keep(context->createIndexBuffer(indices, 0)));
    }
    int uploadsToGL() { return countedGLCalls().of("glBufferData") + countedGLCalls().of("glBufferSubData"); }
};

TEST_F(GLBuffersOnMesa, SmallBuffersKeepAShadowOnlyOnDevicesThatKeepBufferCopies) {
    ASSERT_TRUE(context->device().useBufferObjects);
    struct Case {
        bool keepCopies;
        uint32_t vertices, dwords;
        bool shadowed;
    };
    // The shadow depends on the flag and on the size in bytes, a dword being four of them: 1023 x
    // 8 x 4 = 32736 still gets one, 1024 x 8 x 4 = 32768 does not. With the flag off even 3200
    // bytes go without.
    for (const Case& c : {Case{true, 100, 8, true}, Case{true, 1024, 8, false}, Case{true, 1023, 8, true},
                          Case{false, 100, 8, false}}) {
        context->device().keepBufferCopies = c.keepCopies;
        GLVertexBuffer* buffer = makeVertexBuffer(c.vertices, c.dwords);
        SCOPED_TRACE(std::to_string(c.vertices) + " x " + std::to_string(c.dwords));
        EXPECT_TRUE(buffer->isValid());
        EXPECT_NE(buffer->storage.bufferName, 0u);
        EXPECT_EQ(buffer->storage.shadow != nullptr, c.shadowed);
    }
    // The last case left the flag off. Indices take two bytes, so the same limit falls between
    // 16383 (32766 bytes) and 16384 (32768 bytes).
    context->device().keepBufferCopies = 1;
    EXPECT_NE(makeIndexBuffer(16383)->storage.shadow, nullptr);
    EXPECT_EQ(makeIndexBuffer(16384)->storage.shadow, nullptr);
}

TEST_F(GLBuffersOnMesa, ShadowedUploadsWaitForTheDrawAndRaiseThePendingPrefix) {
    context->device().keepBufferCopies = 1;
    GLVertexBuffer* buffer = makeVertexBuffer(100, 8);
    const std::vector<float> values(100 * 8, 0.5f);
    resetGLCallCounts();
    // Vertices 10 to 19 at 32 bytes each end at byte 640. The pending amount runs from the
    // buffer's start to the furthest byte written, so it is 640 and not the 320 bytes of this
    // upload.
    ASSERT_TRUE(buffer->uploadBytes(reinterpret_cast<const uint8_t*>(values.data()), 32, 10, 10));
    EXPECT_EQ(uploadsToGL(), 0);
    EXPECT_EQ(buffer->storage.pendingBytes, 20u * 32);
    // Ends at byte 160, below the 640 already pending; lowering the mark here would lose vertices
    // 5 to 19 at the draw.
    ASSERT_TRUE(buffer->uploadBytes(reinterpret_cast<const uint8_t*>(values.data()), 32, 0, 5));
    EXPECT_EQ(buffer->storage.pendingBytes, 20u * 32) << "a lower range leaves the prefix";
    ASSERT_TRUE(buffer->uploadDoubles(std::vector<double>(8 * 30, 1.0).data(), 0, 30));
    EXPECT_EQ(buffer->storage.pendingBytes, 30u * 32);
    EXPECT_EQ(uploadsToGL(), 0);

    GLIndexBuffer* indices = makeIndexBuffer(10);
    resetGLCallCounts();
    const uint16_t six[6] = {1, 2, 3, 4, 5, 6};
    // Six indices from index 4 fill bytes 8 to 19, so the prefix is 20 bytes and also takes in the
    // four indices in front, still zero in the shadow.
    ASSERT_TRUE(indices->upload16(six, 4, 6));
    EXPECT_EQ(indices->storage.pendingBytes, 20u);
    EXPECT_EQ(std::memcmp(indices->storage.shadow.get() + 8, six, 12), 0) << "bytes 8 to 19";
    EXPECT_EQ(indices->indices()[3], 0) << "untouched";
    EXPECT_EQ(uploadsToGL(), 0);
}

// With shadows, each buffer's data reaches GL once, at the draw: the whole vertex
// buffer with one glBufferData, the index prefix with one glBufferSubData.
TEST_F(GLBuffersOnMesa, ADrawSendsEachPendingPrefixOnceAndDrawsIt) {
    context->device().keepBufferCopies = 1;
    configure(false);
    context->setProgram(flatProgram());
    setColor(0, 1, 0, 1);
    GLVertexBuffer* quad = makeVertexBuffer(4, 3);
    const float corners[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    ASSERT_TRUE(quad->uploadBytes(reinterpret_cast<const uint8_t*>(corners), 12, 0, 4));
    quad->missing.markUploaded(0, 4);
    GLIndexBuffer* indices = makeIndexBuffer(12);
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(indices->upload16(order, 0, 6));
    // The second upload brings the pending prefix to 24 bytes, all of the index buffer, which is
    // why the draw sends it with glBufferData although two triangles read only the first six
    // indices.
    ASSERT_TRUE(indices->upload16(order, 6, 6));
    indices->missing.markUploaded(0, 12);
    ASSERT_TRUE(context->setVertexBufferAt(0, quad, 0, uint32_t(VertexFormat::Float3), nullptr));
    ASSERT_TRUE(context->clear(0, kClearAll, false, 0, 0, 0, 1, 1));
    resetGLCallCounts();
    ASSERT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
    EXPECT_EQ(countedGLCalls().of("glBufferData"), 2) << "both whole";
    EXPECT_EQ(quad->storage.pendingBytes, 0u);
    EXPECT_EQ(indices->storage.pendingBytes, 0u);
    EXPECT_EQ(text(pixelAt(16, 16)), text({0, 255, 0, 255}));

    // Three of twelve indices make a prefix of 6 bytes, less than the buffer, so this time a part
    // is updated. The vertex buffer has nothing pending and is not sent again.
    ASSERT_TRUE(indices->upload16(order, 0, 3));
    resetGLCallCounts();
    ASSERT_TRUE(context->drawTriangles(indices, 2, 0, false, 0, false));
    EXPECT_EQ(countedGLCalls().of("glBufferSubData"), 1) << "the six-byte prefix";
    EXPECT_EQ(countedGLCalls().of("glBufferData"), 0);
}

TEST_F(GLBuffersOnMesa, WithoutShadowsWholeUploadsRespecifyAndPartialOnesUpdate) {
    context->device().keepBufferCopies = 0;
    GLVertexBuffer* buffer = makeVertexBuffer(8, 4);
    const std::vector<float> values(8 * 4, 1.0f);
    resetGLCallCounts();
    ASSERT_TRUE(buffer->uploadBytes(reinterpret_cast<const uint8_t*>(values.data()), 16, 0, 8));
    EXPECT_EQ(countedGLCalls().of("glBufferData"), 1);
    // Vertices 2 to 4 are part of the eight, so the storage stays and bytes 32 to 79 are replaced
    // in it. Nothing is left pending, as there is no shadow to send from later.
    ASSERT_TRUE(buffer->uploadBytes(reinterpret_cast<const uint8_t*>(values.data()), 16, 2, 3));
    EXPECT_EQ(countedGLCalls().of("glBufferSubData"), 1);
    EXPECT_EQ(buffer->storage.pendingBytes, 0u);
    GLIndexBuffer* indices = makeIndexBuffer(4);
    const uint32_t wide[2] = {0x10005, 7};
    // 0x10005 is cut to 5 before the range is taken, so the largest index is 7. The count of 2
    // includes the vertex upload above.
    ASSERT_TRUE(indices->upload32(wide, 2, 2));
    EXPECT_EQ(countedGLCalls().of("glBufferSubData"), 2);
    EXPECT_EQ(indices->maxIndex, 7);
}

TEST_F(GLBuffersOnMesa, ThirtyTwoBitIndicesKeepTheirLowSixteenBits) {
    context->device().keepBufferCopies = 1;
    GLIndexBuffer* indices = makeIndexBuffer(3);
    const uint32_t wide[3] = {0x10005, 2, 0xFFFF0001};
    ASSERT_TRUE(indices->upload32(wide, 0, 3));
    EXPECT_EQ(indices->indices()[0], 5);
    EXPECT_EQ(indices->indices()[2], 1);
    EXPECT_EQ(indices->minIndex, 1);
    EXPECT_EQ(indices->maxIndex, 5);
}

TEST_F(GLBuffersOnMesa, UploadsOutsideTheBufferOrNarrowerThanAVertexAreRefused) {
    GLVertexBuffer* buffer = makeVertexBuffer(10, 4);
    const std::vector<uint8_t> bytes(10 * 16 * 2);
    const std::vector<double> doubles(10 * 4);
    struct Case {
        const char* what;
        const uint8_t* data;
        uint64_t stride;
        uint32_t start, count;
    };
    // A vertex is 16 bytes here, so a stride of 12 is too small. 5 + 6 = 11 passes the end at 10.
    // 0xFFFFFFFF + 2 is 1 in 32 bits and would look in range, so the check must not wrap.
    for (const Case& c :
         {Case{"no data", nullptr, 16, 0, 1}, Case{"no vertices", bytes.data(), 16, 0, 0},
          Case{"stride 0", bytes.data(), 0, 0, 1}, Case{"stride below a vertex", bytes.data(), 12, 0, 1},
          Case{"beyond the end", bytes.data(), 16, 5, 6},
          Case{"a start that wraps in 32 bits", bytes.data(), 16, 0xFFFFFFFF, 2}})
        EXPECT_FALSE(buffer->uploadBytes(c.data, c.stride, c.start, c.count)) << c.what;
    EXPECT_FALSE(buffer->uploadDoubles(doubles.data(), 0xFFFFFFFF, 2));
    EXPECT_FALSE(buffer->uploadDoubles(nullptr, 0, 1));
    GLIndexBuffer* indices = makeIndexBuffer(4);
    const uint16_t some[4] = {};
    EXPECT_FALSE(indices->upload16(some, 2, 3));
    EXPECT_FALSE(indices->upload16(some, 0xFFFFFFFF, 2));
    EXPECT_FALSE(indices->upload32(nullptr, 0, 1));
}

// A source whose vertices lie further apart than one vertex gives the buffer the
// vertices, not the bytes between them.
TEST_F(GLBuffersOnMesa, AWideStrideUploadsEachVertex) {
    context->device().keepBufferCopies = 1;
    GLVertexBuffer* buffer = makeVertexBuffer(2, 1);
    const float source[4] = {1.0f, -1.0f, 2.0f, -1.0f};
    // One dword per vertex and a stride of 8 bytes pick source[0] and source[2]. Copying 8 bytes
    // in one run would store 1 and -1 instead.
    ASSERT_TRUE(buffer->uploadBytes(reinterpret_cast<const uint8_t*>(source), 8, 0, 2));
    float stored[2];
    std::memcpy(stored, buffer->storage.shadow.get(), 8);
    EXPECT_EQ(stored[0], 1.0f);
    EXPECT_EQ(stored[1], 2.0f);
}

TEST_F(GLBuffersOnMesa, AnEmptyBufferIsReturnedInvalid) {
    EXPECT_FALSE(makeVertexBuffer(0, 4)->isValid());
    EXPECT_FALSE(makeVertexBuffer(4, 0)->isValid());
    EXPECT_FALSE(makeIndexBuffer(0)->isValid());
}

// GL refusing the storage (out of memory) is read after glBufferData: the object is
// deleted again and the buffer stays invalid, its uploads refused.
TEST_F(GLBuffersOnMesa, AGLErrorAfterTheAllocationLeavesTheBufferInvalid) {
    // The errors are handed out in order: the first answers the read made before the allocation,
    // the second the read after glBufferData.
    injectedGLErrors() = {GL_NO_ERROR, GL_OUT_OF_MEMORY};
    GLVertexBuffer* vertices = makeVertexBuffer(16, 4);
    EXPECT_FALSE(vertices->isValid());
    EXPECT_EQ(vertices->storage.bufferName, 0u);
    const std::vector<float> values(64);
    EXPECT_FALSE(vertices->uploadBytes(reinterpret_cast<const uint8_t*>(values.data()), 16, 0, 16));
    injectedGLErrors() = {GL_NO_ERROR, GL_OUT_OF_MEMORY};
    EXPECT_FALSE(makeIndexBuffer(6)->isValid());
    EXPECT_TRUE(makeIndexBuffer(6)->isValid()) << "the next allocation succeeds";
}

// A stale error from earlier GL work is not taken for the allocation's.
TEST_F(GLBuffersOnMesa, AnEarlierErrorDoesNotFailTheAllocation) {
    // The single entry is used up by the read before the allocation; the one after it finds no
    // error, so the buffer is valid.
    injectedGLErrors() = {GL_INVALID_ENUM};
    EXPECT_TRUE(makeVertexBuffer(16, 4)->isValid());
}

// Buffers outlive their context as detached objects: their GL storage went with it and
// their memory was returned.
TEST_F(GLBuffersOnMesa, BuffersReleasedAfterTheirContextTouchNoGL) {
    // 16 x 4 x 4 = 256 bytes. The reservation is made by hand because creating the buffer does not
    // add to the memory used: the figure stays at 256.
    ASSERT_TRUE(context->reserveResource(uint32_t(ResourceKind::VertexBuffer), 256));
    // Not given to keep: this test releases the buffer itself, after the context is gone.
    GLVertexBuffer* buffer = static_cast<GLVertexBuffer*>(context->createVertexBuffer(16, 4, 0, 0));
    EXPECT_EQ(context->memoryUsed(uint32_t(ResourceKind::VertexBuffer)), 256u);
    context.reset();
    EXPECT_EQ(buffer->context, nullptr);
    EXPECT_FALSE(buffer->isValid());
    // Cleared after the context's destruction, so that GL calls made there do not count against
    // release.
    resetGLCallCounts();
    buffer->release();
    EXPECT_EQ(countedGLCalls().total(), 0);
}

}  // namespace
}  // namespace stage3d::gltest
