#pragma once
// A Context3D index buffer on OpenGL ES: 16-bit indices in one GL buffer object, with a
// CPU shadow on devices that keep buffer copies (`GLBufferStorage`). Uploads keep the
// core's smallest and largest index up to date, which draw validation checks vertex
// counts against.

#include <cstdint>

#include "stage3d/core/BufferCores.h"
#include "stage3d/gles/GLBufferStorage.h"

namespace stage3d {

class GLContext3D;

class GLIndexBuffer final : public IndexBufferCore {
public:
    // Buffers below this many indices keep a shadow on `keepBufferCopies` devices.
    static constexpr uint32_t kShadowedIndicesBelow = 16384;

    GLIndexBuffer(GLContext3D* owner, uint32_t bufferUsage);
    ~GLIndexBuffer() override;

    void detachContext() override;
    bool isValid() const override { return storage.valid(); }
    bool upload16(const uint16_t* data, uint32_t startOffset, uint32_t count) override;
    bool upload32(const uint32_t* data, uint32_t startOffset, uint32_t count) override;
    bool allocate(uint32_t indices) override;

    uint64_t byteSize() const { return uint64_t(numIndices) * 2; }
    // Binds the buffer object to GL_ELEMENT_ARRAY_BUFFER unless the owner's cache shows
    // it bound.
    void bindForUse(GLContext3D& owner);
    void sendPending(GLContext3D& owner) {
        storage.sendPending(owner, GL_ELEMENT_ARRAY_BUFFER, byteSize(), bufferUsage);
    }
    const uint16_t* indices() const { return reinterpret_cast<const uint16_t*>(storage.shadow.get()); }

    GLBufferStorage storage;

private:
    GLContext3D* owner() const;
    void releaseStorage();
    uint16_t* shadowAt(uint32_t index) {
        return storage.shadow ? reinterpret_cast<uint16_t*>(storage.shadow.get()) + index : nullptr;
    }
};

}  // namespace stage3d
