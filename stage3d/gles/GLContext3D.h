#pragma once
// The OpenGL ES 2/3 backend of a Context3D. The core records what scripts ask in its
// render state; this backend turns each clear and draw into GL calls on the one GL
// context it shares with the display renderer and every other Stage3D, reached only
// through its plane's `Stage3DSurface`. It owns no GL context.
//
// Every group of GL calls runs inside a `GPUContextScope`: command execution as kind
// Context3DCommand keeping Context3DWork, everything else (uploads, presents, driver
// info) as Context3DWork keeping Context3DCommand, so that between its own calls the
// context stays the lock's recorded user. When the scope reports that someone else used
// GL, the `GLStateCache` is reset and the next command sends all the state it needs.
// The command path never asks GL for errors; resource allocation does.
//
// The back buffer is the plane's part of the platform framebuffer (or a framebuffer
// object of its own where the plane has none); drawing into textures goes through
// framebuffer objects. Both are `GLRenderTarget`s; the textures are the GL texture
// classes, which reach this context as their `GLResourceOwner`.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stage3d/GLSLProgram.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/gles/GLDeviceCapabilities.h"
#include "stage3d/gles/GLResourceOwner.h"
#include "stage3d/gles/GLStateCache.h"
#include "stage3d/gles/GPUContextScope.h"
#include "stage3d/gles/Stage3DGLFunctions.h"

namespace render {
class Stage3DSurface;
}

namespace stage3d {

class GLContext3D : public Context3DCore, public GLResourceOwner {
public:
    // `profile` is 0 to 6, or 0xFFFFFFFF for the best the device runs (chosen by
    // `initialize`). Nothing is probed before `initialize`.
    GLContext3D(render::Stage3DSurface* surface, const Stage3DGLFunctions& gl, uint32_t profile);
    ~GLContext3D() override;

    bool initialize() override;
    void platformPresent() override;
    void setReadRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override;
    void setReadOffset(uint32_t x, uint32_t y) override;
    bool executeCommand() override;
    Texture2DCore* createTexture(uint32_t width, uint32_t height, uint32_t format,
                                 bool optimizeForRenderToTexture, uint32_t streamingLevels) override;
    CubeTextureCore* createCubeTexture(uint32_t size, uint32_t format, bool optimizeForRenderToTexture,
                                       uint32_t streamingLevels) override;
    RectangleTextureCore* createRectangleTexture(uint32_t width, uint32_t height, uint32_t format,
                                                 bool optimizeForRenderToTexture) override;
    VideoTextureCore* createVideoTexture() override;
    ProgramCore* createProgram() override;
    IndexBufferCore* createIndexBuffer(uint32_t numIndices, uint32_t bufferUsage) override;
    VertexBufferCore* createVertexBuffer(uint32_t numVertices, uint32_t dwordsPerVertex, uint32_t bufferUsage,
                                         uint32_t instancesPerElement) override;
    bool presentToDisplay() override;
    bool drawToBitmap(render::Canvas* canvas) override;
    uint32_t driverKind() override { return kDriverKindOpenGL; }
    void getDriverInfo(std::string& info) override;
    bool isContextLost(bool firstPresentAfterClear) override;
    uint32_t maxBackBufferSize() override { return m_device.maxBackBufferSize; }
    uint32_t supportedCompressedEncodings() override { return m_device.compressedEncodings; }

    static constexpr uint32_t kDriverKindOpenGL = 2;

    // ---- for the GL resources and render targets of this context
    Context3DCore* core() override { return this; }
    const Stage3DGLFunctions& gl() override { return m_gl; }
    render::Stage3DSurface* surface() override { return m_surface; }
    GLStateCache& stateCache() { return m_cache; }
    // What `initialize` learnt of the device.
    GLDeviceCapabilities& device() override { return m_device; }
    uint32_t cachedUnitTexture(uint32_t unit) override { return m_cache.textureUnits[unit]; }
    void setCachedUnitTexture(uint32_t unit, uint32_t resourceId) override {
        m_cache.textureUnits[unit] = resourceId;
    }
    uint32_t cachedFramebuffer() override { return m_cache.framebuffer; }
    void setCachedFramebuffer(uint32_t name) override { m_cache.framebuffer = name; }
    void invalidateViewport() override;
    void invalidateScissor() override { m_cache.forgetScissor(); }
    void setCachedScissorBox(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void noteFullWriteMasks() override;
    // A scope for GL work other than a command (uploads, presents, driver info). When it
    // finds another user of the shared context recorded since this context's last turn,
    // it tells the context, whose next command then starts from a reset cache: the work
    // scope itself becomes the recorded user, so the command could not tell otherwise.
    class WorkScope {
    public:
        explicit WorkScope(GLContext3D& context, bool mayRaise = true);
        bool usable() const { return scope.usable(); }
        GPUContextScope scope;
    };
    // Keeps a program released while GL could not be used until the next usable scope.
    void retireProgram(std::unique_ptr<GLSLProgram> program) {
        m_retiredPrograms.push_back(std::move(program));
    }
    size_t retiredProgramCount() const { return m_retiredPrograms.size(); }
    // On `adrenoWorkarounds` devices, whether this draw's program differs from the last.
    bool programChanged = false;

protected:
    std::unique_ptr<RenderTarget3D> createRenderTarget(bool backBuffer) override;

private:
    // Regenerates mipmaps of textures rendered into and binds the sampled textures and
    // their sampling parameters to the texture units.
    void applySamplers(const RenderState3D& state);
    void regenerateMipmaps(const RenderState3D& state);
    bool keptOwnWork(const GPUContextScope& scope) const;
    bool bindTargetAndViewport(RenderState3D& state, bool force);
    void clearTarget(const RenderState3D& state);
    void draw(RenderState3D& state, bool changed);
    void applyBlend(const RenderState3D& state);
    void applyCulling(const RenderState3D& state, bool toTexture);
    void applyDepth(const RenderState3D& state);
    void applyStencil(const RenderState3D& state, bool toTexture);
    void applyColorMask(const RenderState3D& state);
    void applyVertexStreams(const RenderState3D& state, bool force);
    void disableUnusedAttributes(int firstUnused);
    void applyProgramAndConstants(const RenderState3D& state, bool toTexture);
    void applyScissor(const RenderState3D& state, bool toTexture);
    bool drawElements(const RenderState3D& state);
    int maxAttributes();
    void deleteRetiredPrograms();

    render::Stage3DSurface* m_surface;
    const Stage3DGLFunctions& m_gl;
    GLDeviceCapabilities m_device;
    GLStateCache m_cache;
    int m_maxAttributes = -1;
    // A work scope found another user recorded (or nothing is known yet of GL); the next
    // command resets the cache.
    bool m_foreignUseSeen = true;
    std::vector<std::unique_ptr<GLSLProgram>> m_retiredPrograms;
};

}  // namespace stage3d
