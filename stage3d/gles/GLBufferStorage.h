#pragma once
// Where the data of one GL vertex or index buffer lives: in a GL buffer object, or
// (devices without buffer objects) only in a CPU copy; on `keepBufferCopies` devices a
// small buffer object also keeps a CPU copy, the shadow. With a shadow, uploads only
// write it and raise `pendingBytes`, the length of the prefix the GL object still
// lacks; the next draw that uses the buffer sends that prefix in one call.
//
// Every operation that calls GL runs inside a work scope of the owning context, with
// the buffer bound where it says so.

#include <cstdint>
#include <memory>

#include "render/gpu/context/GLFunctions.h"
#include "stage3d/gles/GLContext3D.h"

namespace stage3d {

struct GLBufferStorage {
    uint8_t useBufferObject = 0;
    uint64_t pendingBytes = 0;
    uint32_t bufferName = 0;
    std::unique_ptr<uint8_t[]> shadow;

    bool valid() const { return useBufferObject ? bufferName != 0 : shadow != nullptr; }
    // Storage of `bytes`: a GL object when the owner's device uses buffer objects (with a
    // shadow when `shadowed` and the device keeps buffer copies), else a CPU copy only.
    // False when the scope, GL or the memory refuses.
    bool allocate(GLContext3D* owner, GLenum target, uint64_t bytes, bool shadowed, uint32_t bufferUsage);
    // Runs `send`(owner) inside a work scope of the owner; false without an owner or a
    // usable scope.
    template <typename Send>
    static bool inScope(GLContext3D* owner, Send send);
    // A zero-filled CPU copy, or null when the memory cannot be had.
    static std::unique_ptr<uint8_t[]> allocateCopy(uint64_t bytes);
    // Makes the GL object of `bytes` (undefined contents), leaving nothing bound to
    // `target`; false, with no object, when GL refuses. Inside a scope.
    bool createObject(GLContext3D& owner, GLenum target, uint64_t bytes, uint32_t bufferUsage);
    // Sends `bytes` of contiguous data at `offset` of a buffer whose object is bound to
    // `target`: into the shadow when there is one, else straight to GL (`whole`: the
    // upload covers the buffer, so its storage is respecified).
    void send(GLContext3D& owner, GLenum target, uint64_t offset, uint64_t bytes, const void* data,
              bool whole, uint32_t bufferUsage);
    // Sends the pending prefix of the shadow to the bound object.
    void sendPending(GLContext3D& owner, GLenum target, uint64_t totalBytes, uint32_t bufferUsage);
    // Deletes the GL object (when the owner's scope can be used) and frees the shadow.
    // The owner's cached bindings of resource `id` are forgotten.
    void release(GLContext3D* owner, uint32_t id);
};

template <typename Send>
bool GLBufferStorage::inScope(GLContext3D* owner, Send send) {
    if (!owner) return false;
    GLContext3D::WorkScope scope(*owner);
    if (!scope.usable()) return false;
    return send(*owner);
}

// The GL usage of a buffer's `bufferUsage` (1 dynamicDraw, else staticDraw).
inline GLenum glBufferUsage(uint32_t bufferUsage) {
    return bufferUsage == 1 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}

}  // namespace stage3d
