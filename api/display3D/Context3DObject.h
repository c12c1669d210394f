#pragma once
// The native half of a Context3D: it owns one Context3DCore (the backend's while the
// context lives, an invalid `NullContext3D` once disposed) and turns each native into
// calls on it. Every native checks its arguments in a fixed order and raises the first
// failure with its id; string arguments are decoded by the enumeration tables of
// Context3DEnumerations.h. Counts from scripts are taken in 64 bits before they are
// compared, so no product of two script values wraps.
//
// Draws, clears and presents fail silently unless `enableErrorChecking` is on; then a
// failed command is explained by the core's draw validation (its first broken rule
// raises), or, when validation finds nothing, by Error 3710.
//
// Disposed: `disposed` set and the core replaced. Every native that checks it raises
// 3694 (drawing, clearing and presenting only while checking); the setters go on over
// the inert core without effect; `driverInfo` is "Disposed" and `profile` null.
//
// Textures with an asynchronous upload wait in one of three lists (2D, cube and
// rectangle textures, each holding a counted reference) until the Stage3D's poll has
// reported their result; dispose joins every upload worker first. A fourth list holds
// the video textures whose pictures' notifications wait for the poll.

#include <cstdint>
#include <memory>
#include <string>

#include "api/display3D/TextureBase3DObject.h"
#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "base/vmpi/VMList.h"

namespace coreplayer {
class CorePlayer;
}

namespace stage3d {
class Context3DCore;
}

namespace Quenvar {

class IndexBuffer3DObject;
class Program3DObject;
class UploadWorkerCount;
class Stage3DObject;
class VertexBuffer3DObject;

class Context3DObject : public EventDispatcherObject {
public:
    Context3DObject(VTable* vtable, ScriptObject* delegate);
    ~Context3DObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Takes `core` (deleting one held before) for `stage3D`.
    void attachCore(Stage3DObject* stage3D, stage3d::Context3DCore* core);
    stage3d::Context3DCore* core() const { return m_core.get(); }
    bool disposed() const { return m_disposed; }
    bool backBufferConfigured() const { return m_backBufferConfigured; }
    // The poll: every waiting texture with a result reports it and leaves its list,
    // unless its decoded data still waits for the main thread.
    void serviceAsyncUploads();
    // Joins every waiting texture's upload worker.
    void cancelAsyncUploads();
    // `kind` 0 2D textures, 1 cube textures, 2 rectangle textures, 3 video textures; a
    // texture is listed once.
    void addWaitingTexture(uint32_t kind, TextureBase3DObject* texture);
    void removeWaitingTexture(TextureBase3DObject* texture);
    uint32_t waitingTextureCount() const;
    // Shared with every upload worker of this context's textures.
    const std::shared_ptr<UploadWorkerCount>& uploadWorkers() const { return m_uploadWorkers; }

    // ----- natives
    String* get_driverInfo();
    double get_totalGPUMemory();
    String* get_profile();
    void dispose(bool recreate);
    bool get_enableErrorChecking() const { return m_enableErrorChecking; }
    void set_enableErrorChecking(bool toggle) { m_enableErrorChecking = toggle; }
    void configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool enableDepthAndStencil,
                             bool wantsBestResolution, bool wantsBestResolutionOnBrowserZoom);
    int32_t get_backBufferWidth();
    int32_t get_backBufferHeight();
    int32_t get_maxBackBufferWidth();
    void set_maxBackBufferWidth(int32_t width);
    int32_t get_maxBackBufferHeight();
    void set_maxBackBufferHeight(int32_t height);
    void setFillMode(String* fillMode);
    void clear(double red, double green, double blue, double alpha, double depth, uint32_t stencil,
               uint32_t mask);
    void drawTriangles(IndexBuffer3DObject* indexBuffer, int32_t firstIndex, int32_t numTriangles);
    void drawTrianglesInstanced(IndexBuffer3DObject* indexBuffer, int32_t numInstances, int32_t firstIndex,
                                int32_t numTriangles);
    void present();
    void setVertexBufferAt(int32_t index, VertexBuffer3DObject* buffer, int32_t bufferOffset, String* format);
    void setProgram(Program3DObject* program);
    void setProgramConstantsFromVector(String* programType, int32_t firstRegister, ScriptObject* data,
                                       int32_t numRegisters);
    void setProgramConstantsFromMatrix(String* programType, int32_t firstRegister, ScriptObject* matrix,
                                       bool transposedMatrix);
    void setProgramConstantsFromByteArray(String* programType, int32_t firstRegister, int32_t numRegisters,
                                          ScriptObject* data, uint32_t byteArrayOffset);
    IndexBuffer3DObject* createIndexBuffer(int32_t numIndices, String* bufferUsage);
    VertexBuffer3DObject* createVertexBuffer(int32_t numVertices, int32_t data32PerVertex,
                                             String* bufferUsage);
    VertexBuffer3DObject* createVertexBufferForInstances(int32_t numVertices, int32_t data32PerVertex,
                                                         int32_t instancesPerElement, String* bufferUsage);
    Program3DObject* createProgram();
    ScriptObject* createTexture(int32_t width, int32_t height, String* format,
                                bool optimizeForRenderToTexture, int32_t streamingLevels);
    ScriptObject* createCubeTexture(int32_t size, String* format, bool optimizeForRenderToTexture,
                                    int32_t streamingLevels);
    ScriptObject* createRectangleTexture(int32_t width, int32_t height, String* format,
                                         bool optimizeForRenderToTexture);
    ScriptObject* createVideoTexture();
    void setStencilActions(String* triangleFace, String* compareMode, String* actionOnBothPass,
                           String* actionOnDepthFail, String* actionOnDepthPassStencilFail);
    void setStencilReferenceValue(uint32_t referenceValue, uint32_t readMask, uint32_t writeMask);
    void setDepthTest(bool depthMask, String* passCompareMode);
    void setScissorRectangle(ScriptObject* rectangle);
    void setTextureInternal(int32_t sampler, ScriptObject* texture);
    void setCubeTextureInternal(int32_t sampler, ScriptObject* texture);
    void setRectangleTextureInternal(int32_t sampler, ScriptObject* texture);
    void setVideoTextureInternal(int32_t sampler, ScriptObject* texture);
    void setSamplerStateAt(int32_t sampler, String* wrap, String* filter, String* mipfilter);
    void setCulling(String* triangleFaceToCull);
    void setRenderToBackBuffer();
    void setRenderToTextureInternal(ScriptObject* texture, int32_t targetType, bool enableDepthAndStencil,
                                    int32_t antiAlias, int32_t surfaceSelector, int32_t colorOutputIndex);
    void setBlendFactors(String* sourceFactor, String* destinationFactor);
    void setColorMask(bool red, bool green, bool blue, bool alpha);
    void drawToBitmapData(ScriptObject* destination, ScriptObject* sourceRect, ScriptObject* destPoint);

private:
    // The live core's driver description with its profile's suffix.
    std::string liveDriverInfo() const;
    void requireLive();
    // 3694 while checking errors; false (do nothing) on a disposed context otherwise.
    bool liveForCommand();
    // After a failed command while checking: the validation's first broken rule, else
    // Error 3710.
    [[noreturn]] void raiseCommandFailure();
    void applyBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias, bool enableDepthAndStencil);
    void reserveOrRaise(uint32_t kind, uint64_t bytes);
    VertexBuffer3DObject* makeVertexBuffer(int32_t numVertices, int32_t data32PerVertex,
                                           uint32_t instancesPerElement, String* bufferUsage);
    // The checks the 2D and cube factories share: sides, block edge, profile and
    // streaming levels.
    uint32_t checkTextureRequest(String* format, int64_t width, int64_t height, int32_t streamingLevels,
                                 bool cube);
    void checkFormatProfile(uint32_t format);
    void drawIndexed(IndexBuffer3DObject* indexBuffer, int32_t firstIndex, int32_t numTriangles,
                     uint32_t numInstances, bool instanced);
    // The player of the script core, or null outside one.
    coreplayer::CorePlayer* player() const;
    int32_t apiVersion();
    int32_t contentSwfVersion();

    struct BackBufferRequest {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t antiAlias = 0;
        bool enableDepthAndStencil = false;
        bool bestResolution = false;
        bool bestResolutionOnZoom = false;
    };

    bool m_disposed = false;
    bool m_enableErrorChecking = false;
    bool m_backBufferConfigured = false;
    bool m_widthAccepted = false;
    bool m_heightAccepted = false;
    uint32_t m_driverInfoState = 0;
    std::unique_ptr<stage3d::Context3DCore> m_core;
    std::unique_ptr<BackBufferRequest> m_request;
    Zunder::RCMember<Stage3DObject> m_stage3D;
    Zunder::RCMember<String> m_driverInfo;
    using WaitingList = Zunder::CollectedOwnerList<Zunder::RCList<TextureBase3DObject>>;
    static constexpr uint32_t kWaitingListCount = 4;
    WaitingList& waitingList(uint32_t kind);
    WaitingList m_waitingTextures;
    WaitingList m_waitingCubeTextures;
    WaitingList m_waitingRectangleTextures;
    WaitingList m_waitingVideoTextures;
    std::shared_ptr<UploadWorkerCount> m_uploadWorkers;
    // gcTrace names m_stage3D, m_driverInfo and the four waiting lists.
};

}  // namespace Quenvar
