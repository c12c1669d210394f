#include "ios/shell/player/IOSGLContext3D.h"

namespace ios {

IOSGLContext3D::IOSGLContext3D(render::GLES2DisplayContext* displayContext, uint32_t profile)
    : Stage3DPlaneHolder(displayContext),
      GLContext3D(m_plane.get(), m_plane->glFunctions(), profile),
      m_displayContext(displayContext) {}

}  // namespace ios
