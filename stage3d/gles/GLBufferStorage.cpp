/*
 * Gives a vertex or index buffer its memory, takes uploads into it and frees it again. `allocate`
 * settles the kind of storage and `send` follows it: bytes go into the CPU copy when there is one,
 * otherwise straight to the bound GL object. Uploads held in the copy are recorded in
 * `pendingBytes` and reach GL when `sendPending` runs with the object bound. `release` frees the
 * storage and clears the context's cached state that refers to the buffer.
 */
#include "stage3d/gles/GLBufferStorage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "stage3d/gles/GLContext3D.h"

namespace stage3d {

std::unique_ptr<uint8_t[]> GLBufferStorage::allocateCopy(uint64_t bytes) {
    if (bytes == 0 || bytes > uint64_t(PTRDIFF_MAX)) return nullptr;
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(bytes)]());
}

bool GLBufferStorage::allocate(GLContext3D* owner, GLenum target, uint64_t bytes, bool shadowed,
                               uint32_t bufferUsage) {
    if (!owner || !owner->device().useBufferObjects) {
        useBufferObject = 0;
        shadow = allocateCopy(bytes);
        return shadow != nullptr;
    }
    useBufferObject = 1;
    return inScope(owner, [&](GLContext3D& gl) {
        if (shadowed && gl.device().keepBufferCopies) {
            shadow = allocateCopy(bytes);
            if (!shadow) return false;
        }
        if (createObject(gl, target, bytes, bufferUsage)) return true;
        // Without the object the shadow goes too, so a failed allocation holds no memory and
        // `valid` answers false.
        shadow.reset();
        return false;
    });
}

// GL reports a refused allocation (out of memory, a size it cannot take) as an error
// after `glBufferData`; the object is then deleted again.
bool GLBufferStorage::createObject(GLContext3D& owner, GLenum target, uint64_t bytes, uint32_t bufferUsage) {
    const Stage3DGLFunctions& gl = owner.gl();
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    if (name == 0) return false;
    // Errors left by earlier calls are taken first; otherwise the check after `glBufferData` would
    // blame this allocation for them.
    render::takeGLErrors(gl);
    // The calls below end with nothing bound to the target, so the cache has to say the same, or a
    // later bind could be skipped as already done.
    GLStateCache& cache = owner.stateCache();
    (target == GL_ARRAY_BUFFER ? cache.arrayBuffer : cache.elementBuffer) = 0;
    gl.glBindBuffer(target, name);
    gl.glBufferData(target, GLsizeiptr(bytes), nullptr, glBufferUsage(bufferUsage));
    gl.glBindBuffer(target, 0);
    if (render::takeGLErrors(gl) != GL_NO_ERROR) {
        gl.glDeleteBuffers(1, &name);
        return false;
    }
    bufferName = name;
    return true;
}

void GLBufferStorage::send(GLContext3D& owner, GLenum target, uint64_t offset, uint64_t bytes,
                           const void* data, bool whole, uint32_t bufferUsage) {
    if (shadow) {
        std::memcpy(shadow.get() + offset, data, size_t(bytes));
        // Only the end of the furthest write is kept: 64 bytes at 0 and then 32 at 128 give 160.
        // The prefix then also covers the gap, whose bytes the shadow holds as well.
        pendingBytes = std::max(pendingBytes, offset + bytes);
        return;
    }
    const Stage3DGLFunctions& gl = owner.gl();
    if (whole)
        gl.glBufferData(target, GLsizeiptr(bytes), data, glBufferUsage(bufferUsage));
    else
        gl.glBufferSubData(target, GLintptr(offset), GLsizeiptr(bytes), data);
}

void GLBufferStorage::sendPending(GLContext3D& owner, GLenum target, uint64_t totalBytes,
                                  uint32_t bufferUsage) {
    if (pendingBytes == 0 || !shadow) return;
    const Stage3DGLFunctions& gl = owner.gl();
    // When the prefix is the whole buffer its storage is respecified, so the driver can supply
    // fresh memory instead of waiting for draws that still read the old one.
    if (pendingBytes == totalBytes)
        gl.glBufferData(target, GLsizeiptr(totalBytes), shadow.get(), glBufferUsage(bufferUsage));
    else
        gl.glBufferSubData(target, 0, GLsizeiptr(pendingBytes), shadow.get());
    pendingBytes = 0;
}

// Runs on destruction paths too, so its scope never raises.
void GLBufferStorage::release(GLContext3D* owner, uint32_t id) {
    if (useBufferObject && bufferName != 0 && owner) {
        GLContext3D::WorkScope scope(*owner, false);
        if (scope.usable()) {
            owner->surface()->ensureReady();
            GLuint name = bufferName;
            owner->gl().glDeleteBuffers(1, &name);
        }
    }
    if (owner) {
        // Runs even when the scope could not be used: the cache is plain CPU state, and an entry
        // left with this id would describe a buffer that is gone.
        GLStateCache& cache = owner->stateCache();
        if (cache.arrayBuffer == id) cache.arrayBuffer = 0;
        if (cache.elementBuffer == id) cache.elementBuffer = 0;
        for (int a = 0; a < GLStateCache::kAttributes; ++a) {
            if (cache.streams[a].bufferId == id) cache.streams[a].bufferId = 0;
            if (cache.pointers[a].bufferId == id) cache.pointers[a].pointer = GLStateCache::kUnknownPointer;
        }
    }
    bufferName = 0;
    useBufferObject = 0;
    pendingBytes = 0;
    shadow.reset();
}

}  // namespace stage3d
