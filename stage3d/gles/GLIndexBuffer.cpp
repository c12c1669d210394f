/*
 * Keeps 16-bit indices in a buffer object, a client-memory shadow or both, as the storage decides.
 * Allocation fixes the index count, which bounds every upload and sizes the accounting on release.
 * Uploads go straight to GL, or into the shadow, from which a later `sendPending` can pass them
 * on. GL uploads run in the owner's scope and bind through its state cache.
 */
#include "stage3d/gles/GLIndexBuffer.h"

#include <algorithm>
#include <memory>

#include "stage3d/gles/GLContext3D.h"

namespace stage3d {

GLIndexBuffer::GLIndexBuffer(GLContext3D* owner, uint32_t bufferUsage)
    : IndexBufferCore(owner, 0, bufferUsage) {}

GLIndexBuffer::~GLIndexBuffer() {
    releaseStorage();
}

GLContext3D* GLIndexBuffer::owner() const {
    return static_cast<GLContext3D*>(context);
}

// Releasing reads `context` for both GL and the accounting, so it must come before the base class
// detaches.
void GLIndexBuffer::detachContext() {
    releaseStorage();
    IndexBufferCore::detachContext();
}

void GLIndexBuffer::releaseStorage() {
    storage.release(owner(), id);
    // `byteSize()` is computed from `numIndices`, so the count is cleared only afterwards. The
    // zero count also keeps a second release from returning the same bytes twice.
    if (context && numIndices != 0) context->releaseResource(uint32_t(ResourceKind::IndexBuffer), byteSize());
    numIndices = 0;
}

bool GLIndexBuffer::allocate(uint32_t indices) {
    // Asking for the current size again keeps the storage and its contents.
    if (indices == numIndices && isValid()) return true;
    releaseStorage();
    if (indices == 0) return false;
    // 1000 indices take 2000 bytes. A shadow is requested for 16383 indices but not for 16384.
    if (!storage.allocate(owner(), GL_ELEMENT_ARRAY_BUFFER, uint64_t(indices) * 2,
                          indices < kShadowedIndicesBelow, bufferUsage))
        return false;
    // Set only after success: a failed allocation leaves 0, and the range check then refuses any
    // upload that has indices.
    numIndices = indices;
    minIndex = maxIndex = 0;
    missing.reset(indices);
    return true;
}

void GLIndexBuffer::bindForUse(GLContext3D& gl) {
    GLStateCache& cache = gl.stateCache();
    // The cache compares buffer ids, not GL names. Code that binds this target elsewhere must
    // update the cache, or the bind is wrongly skipped.
    if (cache.elementBuffer == id) return;
    gl.gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, storage.bufferName);
    cache.elementBuffer = id;
}

bool GLIndexBuffer::upload16(const uint16_t* data, uint32_t startOffset, uint32_t count) {
    // The sum is taken in 64 bits; in 32 bits an offset of 0xFFFFFFFF plus 2 would wrap to 1 and
    // pass.
    if (!data || uint64_t(startOffset) + count > numIndices) return false;
    GLContext3D* gl = owner();
    if (!storage.useBufferObject)
        return storage.shadow && gl && copyIndices16(data, shadowAt(startOffset), count);
    return GLBufferStorage::inScope(gl, [&](GLContext3D& owner) {
        bindForUse(owner);
        if (!copyIndices16(data, nullptr, count)) return false;
        storage.send(owner, GL_ELEMENT_ARRAY_BUFFER, uint64_t(startOffset) * 2, uint64_t(count) * 2, data,
                     startOffset == 0 && count == numIndices, bufferUsage);
        return true;
    });
}

// 32-bit indices are narrowed to their low 16 bits, into the shadow or a temporary
// buffer, and sent as 16-bit indices.
bool GLIndexBuffer::upload32(const uint32_t* data, uint32_t startOffset, uint32_t count) {
    if (!data || uint64_t(startOffset) + count > numIndices) return false;
    GLContext3D* gl = owner();
    if (!storage.useBufferObject)
        return storage.shadow && gl && copyIndicesLow16(data, shadowAt(startOffset), count);
    return GLBufferStorage::inScope(gl, [&](GLContext3D& owner) {
        bindForUse(owner);
        std::unique_ptr<uint16_t[]> temporary;
        uint16_t* destination = shadowAt(startOffset);
        // The temporary is declared outside this block so that it outlives the send below.
        if (!destination) {
            temporary.reset(new uint16_t[std::max<uint32_t>(count, 1)]);
            destination = temporary.get();
        }
        if (!copyIndicesLow16(data, destination, count)) return false;
        const uint64_t offset = uint64_t(startOffset) * 2, bytes = uint64_t(count) * 2;
        // With a shadow nothing is sent yet. `pendingBytes` is the furthest end written: 10
        // indices at offset 100 raise it to at least 220.
        if (storage.shadow)
            storage.pendingBytes = std::max(storage.pendingBytes, offset + bytes);
        else if (count != 0)
            storage.send(owner, GL_ELEMENT_ARRAY_BUFFER, offset, bytes, destination,
                         startOffset == 0 && count == numIndices, bufferUsage);
        return true;
    });
}

}  // namespace stage3d
