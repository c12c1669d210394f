/*
 * Builds the Stage3D context on the plane its first base has just made, and creates video textures
 * that are registered with the context before they are returned.
 */
#include "ios/shell/player/IOSGLContext3D.h"

#include "ios/video/IOSVideoTextureImpl.h"

namespace ios {

IOSGLContext3D::IOSGLContext3D(render::GLES2DisplayContext* displayContext, uint32_t profile)
    : Stage3DPlaneHolder(displayContext),
      GLContext3D(m_plane.get(), m_plane->glFunctions(), profile),
      m_displayContext(displayContext) {}

stage3d::VideoTextureCore* IOSGLContext3D::createVideoTexture() {
    auto* texture = new IOSVideoTextureImpl(this, nullptr);
    registerResource(texture);
    return texture;
}

}  // namespace ios
