/*
 * One read decides the answer; up to eight more then drain the remaining flags, which bounds the
 * loop.
 */
#include "stage3d/gles/GLResourceOwner.h"

#include "render/gpu/context/GLFunctions.h"

namespace stage3d {

bool noGLError(const render::GLFunctions& gl) {
    constexpr int kMostFlags = 8;
    const bool clean = gl.glGetError() == GL_NO_ERROR;
    if (!clean)
        for (int i = 0; i < kMostFlags && gl.glGetError() != GL_NO_ERROR; ++i) {
        }
    return clean;
}

}  // namespace stage3d
