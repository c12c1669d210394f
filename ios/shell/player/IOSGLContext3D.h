#pragma once
// The Stage3D device of the stage view: the OpenGL ES backend drawing into the stage's
// Stage3D plane of the direct-mode display context it was made for. The device owns
// its plane: the plane is made before the backend (which registers with it) and goes
// after it (the backend's destructor still unregisters), so the plane is a base that
// comes first.

#include <cstdint>
#include <memory>

#include "render/gpu/video/GLStage3DPlane.h"
#include "stage3d/gles/GLContext3D.h"

namespace render {
class GLES2DisplayContext;
}

namespace ios {

class Stage3DPlaneHolder {
protected:
    explicit Stage3DPlaneHolder(render::GLES2DisplayContext* displayContext)
        : m_plane(std::make_unique<render::GLStage3DPlane>(displayContext,
                                                           render::GLStage3DPlane::kStagePlane)) {}
    std::unique_ptr<render::GLStage3DPlane> m_plane;
};

class IOSGLContext3D final : private Stage3DPlaneHolder, public stage3d::GLContext3D {
public:
    // `profile` is a profile code, or 0xFFFFFFFF for the best the device runs.
    IOSGLContext3D(render::GLES2DisplayContext* displayContext, uint32_t profile);

    render::GLES2DisplayContext* displayContext() const { return m_displayContext; }
    render::GLStage3DPlane* plane() const { return m_plane.get(); }
    // The platform's video texture, which can also show a movie through the system
    // player; registered as every resource is.
    stage3d::VideoTextureCore* createVideoTexture() override;

private:
    render::GLES2DisplayContext* m_displayContext;
};

}  // namespace ios
