#pragma once
// A Context3D vertex buffer on OpenGL ES (not the GPU renderer's `render::GLVertexBuffer`):
// its vertices live in one GL buffer object, with a CPU shadow on devices that keep buffer
// copies (`GLBufferStorage`). Storage is allocated once, at creation; a buffer whose
// storage failed is still returned and answers false to `isValid`. Sizes are computed in
// 64 bits.

#include <cstdint>

#include "stage3d/core/BufferCores.h"
#include "stage3d/gles/GLBufferStorage.h"

namespace stage3d {

class GLContext3D;

class GLVertexBuffer final : public VertexBufferCore {
public:
    // Buffers below this many 32-bit words keep a shadow on `keepBufferCopies` devices.
    static constexpr uint64_t kShadowedWordsBelow = 8192;

    GLVertexBuffer(GLContext3D* owner, uint32_t bufferUsage, uint32_t instancesPerElement);
    ~GLVertexBuffer() override;

    void detachContext() override;
    bool isValid() const override { return storage.valid(); }
    bool uploadBytes(const uint8_t* data, uint64_t stride, uint32_t startVertex, uint32_t count) override;
    bool uploadDoubles(const double* data, uint32_t startVertex, uint32_t count) override;
    bool allocate(uint32_t vertices, uint32_t dwords) override;

    uint64_t byteSize() const { return uint64_t(numVertices) * dwordsPerVertex * 4; }
    // Binds the buffer object to GL_ARRAY_BUFFER unless the owner's cache shows it bound
    // (always after a program change on `adrenoWorkarounds` devices).
    void bindForUse(GLContext3D& owner);
    // With the buffer bound: sends what uploads left in the shadow.
    void sendPending(GLContext3D& owner) {
        storage.sendPending(owner, GL_ARRAY_BUFFER, byteSize(), bufferUsage);
    }

    GLBufferStorage storage;

private:
    GLContext3D* owner() const;
    void releaseStorage();
};

}  // namespace stage3d
