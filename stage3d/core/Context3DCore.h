#pragma once
// The platform-independent half of one Context3D: the whole render state, the resource
// counters and limits, the back-buffer configuration, the buffers cleared since the last
// present, the draw count and the registry of live resources. A backend derives from it
// and does the GPU work through the virtual operations; `NullContext3D` is the inert
// core a disposed Context3D keeps.
//
// Setters only store into the render state; nothing is checked until a command runs.
// A failed command leaves the state as it was set, and the draw validation
// (`validateDraw`, Context3DCoreValidation.cpp) explains it as the first broken rule.
// Operations that take a toplevel raise their script errors through it; with a null
// toplevel they only answer false, so backends can run the same checks silently.
//
// Everything here runs on the main thread, one command at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stage3d/core/Context3DTypes.h"

namespace Quenvar {
class Toplevel;
}

namespace render {
class Canvas;
}

namespace coreplayer {
class CorePlayer;
class PlayerTelemetry;
}  // namespace coreplayer

namespace stage3d {

class CubeTextureCore;
class IndexBufferCore;
class ProgramCore;
class RectangleTextureCore;
class Resource3D;
class Texture2DCore;
class TextureCore;
class VertexBufferCore;
class VideoTextureCore;

// A backend's render-target object: GPU storage configured for one size and set of
// settings, to which textures are attached as colour outputs 0 to 3.
class RenderTarget3D {
public:
    virtual ~RenderTarget3D() = default;
    // Whether the object is configured for this slot-0 configuration and texture.
    virtual bool matches(const RenderTargetConfig& config, uint32_t format,
                         bool optimizeForRenderToTexture) const = 0;
    virtual bool configure(const RenderTargetConfig& config, uint32_t format,
                           bool optimizeForRenderToTexture) = 0;
    virtual void attach(uint32_t colorIndex, TextureCore* texture, uint32_t surfaceSelector) = 0;
    virtual void detach(uint32_t colorIndex) = 0;
};

// The stage's contents scale factor and zoom factor for the back buffer.
struct BackBufferScale {
    float contentsScale = 1.0f;
    float zoomScale = 1.0f;
};

class Context3DCore {
public:
    static constexpr uint32_t kMaxDrawCallsPerFrame = 32768;
    static constexpr uint32_t kSmallestBackBuffer = 32;
    static constexpr uint32_t kLargestBackBuffer = 16384;
    static constexpr uint32_t kMaxAntiAlias = 8;

    explicit Context3DCore(uint32_t profile);
    // Frees the registry; a backend runs `shutdown` in its own destructor first.
    virtual ~Context3DCore();
    Context3DCore(const Context3DCore&) = delete;
    Context3DCore& operator=(const Context3DCore&) = delete;

    // ---- the backend's operations
    virtual bool initialize() { return true; }
    virtual void platformPresent() { purgePool = true; }
    // Source rectangle of the next `drawToBitmap` (all zero: the whole back buffer).
    virtual void setReadRectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height) = 0;
    virtual void setReadOffset(uint32_t x, uint32_t y) = 0;
    // Performs the clear or draw the render state describes; false when it failed.
    virtual bool executeCommand() = 0;
    virtual Texture2DCore* createTexture(uint32_t width, uint32_t height, uint32_t format,
                                         bool optimizeForRenderToTexture, uint32_t streamingLevels) = 0;
    virtual CubeTextureCore* createCubeTexture(uint32_t size, uint32_t format,
                                               bool optimizeForRenderToTexture, uint32_t streamingLevels) = 0;
    virtual RectangleTextureCore* createRectangleTexture(uint32_t width, uint32_t height, uint32_t format,
                                                         bool optimizeForRenderToTexture) = 0;
    virtual VideoTextureCore* createVideoTexture() { return nullptr; }
    virtual ProgramCore* createProgram() = 0;
    virtual IndexBufferCore* createIndexBuffer(uint32_t numIndices, uint32_t bufferUsage) = 0;
    virtual VertexBufferCore* createVertexBuffer(uint32_t numVertices, uint32_t dwordsPerVertex,
                                                 uint32_t bufferUsage, uint32_t instancesPerElement) = 0;
    // True when the platform composited the back buffer onto the stage itself.
    virtual bool presentToDisplay() = 0;
    // Copies the back buffer (or the read rectangle) into a locked canvas.
    virtual bool drawToBitmap(render::Canvas* canvas) = 0;
    virtual uint32_t driverKind() = 0;
    // The driver description without the profile suffix.
    virtual void getDriverInfo(std::string& info) = 0;
    virtual bool isContextLost(bool firstPresentAfterClear) = 0;
    virtual uint32_t maxBackBufferSize() { return 2048; }
    // 2048 for the two smallest profiles, 4096 for the others.
    virtual uint32_t maxTextureSize() const;
    // Bit mask of the compressed encodings the device samples directly.
    virtual uint32_t supportedCompressedEncodings() = 0;
    virtual std::unique_ptr<RenderTarget3D> createRenderTarget(bool) { return nullptr; }
    virtual bool canExecute() { return true; }
    // True lets a program read vertex stream `index` although no buffer is set there.
    virtual bool providesDefaultStream(uint32_t) { return false; }
    virtual void onProgramChanged() {}

    // ---- identity, switches and limits
    void setPlayer(coreplayer::CorePlayer* player) { m_player = player; }
    coreplayer::CorePlayer* player() const { return m_player; }
    // Whether the player's depth-and-stencil setting lets a back buffer with
    // (`depthAndStencil`) or without them be shown; true until whoever sets the player
    // gives the question to ask it.
    using DepthAndStencilMatch = bool (*)(const coreplayer::CorePlayer* player, bool depthAndStencil);
    void setDepthAndStencilMatch(DepthAndStencilMatch match) { m_depthAndStencilMatch = match; }
    bool depthAndStencilMatches(bool depthAndStencil) const {
        return !m_player || !m_depthAndStencilMatch || m_depthAndStencilMatch(m_player, depthAndStencil);
    }
    // The player's telemetry, null without a session.
    void setTelemetry(coreplayer::PlayerTelemetry* telemetry) { m_telemetry = telemetry; }
    // The resource metrics, each only when its value changed; `present` sends them first
    // while the session records the 3D category.
    void sendResourceTelemetry();
    // The SWF version of the content that requested the context; it picks the wording of
    // the standard-profile errors.
    void setContentSwfVersion(int32_t version) { m_contentSwfVersion = version; }
    uint32_t profile() const { return m_profile; }
    // The profile the context settles on among those the script accepted; a backend
    // resolves the automatic request (0xFFFFFFFF) when it initialises.
    void setProfile(uint32_t profile) { m_profile = profile; }
    uint32_t shaderValidationLevel() const { return shaderValidationLevelOf(m_profile); }
    // Never 0 or 0xFFFFFFFF: after 0xFFFFFFFE comes 1.
    uint32_t nextResourceId();

    // The behaviour switches of the content that requested the context, all on by
    // default.
    struct BehaviourSwitches {
        bool strictFormats = true;
        bool strictMipLevels = true;
        bool resetClearOnConfigure = true;
        bool reportReadModeMismatch = true;
        bool unmaskedStencilReference = true;
        bool perTextureClearRule = true;
    };
    void applyBehaviourSwitches(const BehaviourSwitches& switches) { m_switches = switches; }
    const BehaviourSwitches& switches() const { return m_switches; }

    uint32_t maxBackBufferWidth();
    uint32_t maxBackBufferHeight();
    void setMaxBackBufferWidth(uint32_t width);
    void setMaxBackBufferHeight(uint32_t height);
    bool isBackBufferWidthAllowed(uint32_t width);
    bool isBackBufferHeightAllowed(uint32_t height);

    // ---- back buffer and render targets
    bool configureBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias, bool enableDepthAndStencil,
                             const BackBufferScale& scale);
    uint32_t backBufferWidth() const { return m_state.backBuffer.width; }
    uint32_t backBufferHeight() const { return m_state.backBuffer.height; }
    // A null texture unbinds the slot.
    bool setRenderToTexture(TextureCore* texture, bool enableDepthAndStencil, uint32_t surfaceSelector,
                            uint32_t antiAlias, uint32_t outputIndex);

    // ---- render state
    void setCulling(uint32_t culling) { m_state.culling = culling; }
    void setFillMode(uint32_t fillMode) { m_state.fillMode = fillMode; }
    void setDepthTest(bool depthMask, uint32_t compare);
    void setScissorRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
    void setColorMask(bool red, bool green, bool blue, bool alpha);
    void setBlendFactors(uint32_t source, uint32_t destination);
    void setStencilReferenceValue(uint32_t reference, uint32_t readMask, uint32_t writeMask);
    // False, storing nothing, for face 0 ("none").
    bool setStencilActions(uint32_t face, uint32_t compare, uint32_t actionOnDepthFail,
                           uint32_t actionOnDepthPassStencilFail, uint32_t actionOnBothPass);
    bool setVertexBufferAt(uint32_t index, VertexBufferCore* buffer, uint32_t bufferOffset, uint32_t format,
                           Quenvar::Toplevel* toplevel);
    bool setTextureAt(uint32_t sampler, TextureCore* texture, Quenvar::Toplevel* toplevel);
    bool setSamplerStateAt(uint32_t sampler, uint32_t wrap, uint32_t filter, uint32_t mipFilter,
                           Quenvar::Toplevel* toplevel);
    void setProgram(ProgramCore* program);
    // Re-applies the program after an upload when it is the current one.
    void refreshProgram(ProgramCore* program);
    // Program type 0 vertex (250 registers), 1 fragment (200 registers).
    bool setProgramConstantsFromDoubles(uint32_t programType, const double* data, uint32_t firstRegister,
                                        uint32_t numRegisters, Quenvar::Toplevel* toplevel);
    bool setProgramConstantsFromFloats(uint32_t programType, const float* data, uint32_t firstRegister,
                                       uint32_t numRegisters, Quenvar::Toplevel* toplevel);

    // ---- commands
    bool clear(uint8_t stencil, uint8_t mask, bool synchronousReport, float red, float green, float blue,
               float alpha, float depth);
    // numTriangles 0xFFFFFFFF (the script's -1) draws every whole triangle of the buffer.
    bool drawTriangles(IndexBufferCore* indexBuffer, uint32_t numTriangles, uint32_t firstIndex,
                       bool synchronousReport, uint32_t numInstances, bool instanced);
    bool countDrawCall();
    void resetDrawCalls() { m_drawCallsThisFrame = 0; }
    uint32_t drawCallsThisFrame() const { return m_drawCallsThisFrame; }
    // Error 3692 (with error checking) when the colour buffer was not cleared this frame.
    bool present(bool errorChecking, Quenvar::Toplevel* toplevel, bool* firstPresentAfterClear);
    uint32_t presentCount() const { return m_presentCount; }

    // ---- draw validation
    bool validateDraw(RenderState3D* state, Quenvar::Toplevel* toplevel);
    bool validateReadback(Quenvar::Toplevel* toplevel);
    bool validateRenderTargets(RenderState3D* state, Quenvar::Toplevel* toplevel);
    bool checkCleared(RenderState3D* state, Quenvar::Toplevel* toplevel);
    // `index` names the sampler in the error texts.
    bool checkSampler(uint64_t descriptor, TextureCore* texture, uint32_t index, Quenvar::Toplevel* toplevel);

    // ---- resource accounting
    bool reserveResource(uint32_t kind, uint64_t bytes);
    void releaseResource(uint32_t kind, uint64_t bytes);
    void addCompressedStats(uint32_t index, uint64_t bytes);
    void removeCompressedStats(uint32_t index, uint64_t bytes);
    // Blocks of the format times its bytes per block, plus half for the mipmap chain;
    // computed in 64 bits.
    static uint64_t textureByteSize(uint32_t width, uint32_t height, uint32_t format, bool noMipmaps);
    // Kinds 0 to 7; video textures are not counted.
    double totalGPUMemory() const;
    uint64_t memoryUsed(uint32_t kind) const { return kind < kResourceKindCount ? m_memoryUsed[kind] : 0; }
    uint32_t countUsed(uint32_t kind) const { return kind < kResourceKindCount ? m_countUsed[kind] : 0; }
    uint64_t compressedMemory(uint32_t index) const { return index < 3 ? m_compressedMemory[index] : 0; }
    uint32_t compressedCount(uint32_t index) const { return index < 3 ? m_compressedCount[index] : 0; }

    // ---- resource registry
    void registerResource(Resource3D* resource);
    void unregisterResource(Resource3D* resource);
    void deferRelease(Resource3D* resource);
    // Deletes the deferred resources no render target uses any more (all with `force`).
    void collectDeferred(bool force);
    size_t registeredCount() const { return m_resources.size(); }
    size_t deferredCount() const { return m_deferred.size(); }

    // ---- for backends
    static constexpr size_t kRenderTargetPoolSize = 16;
    // The render-target object to draw the current state into: a pooled object with the
    // bound textures attached, or the back buffer's; null when none can be made.
    // `changed` is false when the attachments are those of the previous call.
    RenderTarget3D* bindRenderTargets(bool* changed);
    void releaseRenderTargetPool();
    size_t renderTargetPoolCount() const { return m_pool.size(); }
    void noteCleared(const RenderState3D* state);
    bool isNoOpCommand(const RenderState3D* state) const;
    uint32_t stencilHasEffect(const RenderState3D* state) const;
    void prepareVideoSamplers(void* argument);
    // Swaps row k with row rows-1-k in place.
    static void flipRowsVertically(uint32_t* pixels, int32_t widthInPixels, int32_t rows, int32_t rowBytes);

    // The current render state; null while a command executes.
    RenderState3D* state() { return m_stateInReach; }
    const RenderState3D& renderState() const { return m_state; }
    uint32_t backBufferCleared() const { return m_backBufferCleared; }
    uint32_t textureTargetCleared() const { return m_textureTargetCleared; }

protected:
    // Releases every counted reference of the render state, deletes the deferred
    // resources and detaches every registered resource, last first. A backend's
    // destructor runs it before anything else.
    void shutdown();
    // The render state of the command being executed, for the backend's own checks.
    RenderState3D* executingState() { return &m_state; }
    // The back buffer's render-target object, null until the first command made it.
    RenderTarget3D* backBufferTarget() const { return m_backBufferTarget.get(); }

    bool purgePool = false;
    uint32_t m_nextId = 1;

private:
    struct PoolEntry {
        std::unique_ptr<RenderTarget3D> target;
        bool usedSinceLastPresent = false;
    };
    struct AppliedTarget {
        TextureCore* texture = nullptr;
        uint32_t textureId = 0;
        uint32_t surfaceSelector = 0;
        RenderTargetConfig config;
    };

    bool execute();
    void detachAppliedTargets();
    RenderTarget3D* poolTargetFor(const RenderTargetSlot& first);
    void unbindRenderTarget(uint32_t slot);
    void markTargetsCleared();
    template <typename Value>
    bool setProgramConstants(uint32_t programType, const Value* data, uint32_t firstRegister,
                             uint32_t numRegisters, Quenvar::Toplevel* toplevel);
    bool validateProgramAndIndices(RenderState3D* state, Quenvar::Toplevel* toplevel);
    bool validateTargetsAgainstProgram(RenderState3D* state, Quenvar::Toplevel* toplevel);
    bool validateSamplers(RenderState3D* state, Quenvar::Toplevel* toplevel);
    bool validateSharedTextures(RenderState3D* state, Quenvar::Toplevel* toplevel);
    bool validateStreams(RenderState3D* state, Quenvar::Toplevel* toplevel);
    bool validateScissor(RenderState3D* state, Quenvar::Toplevel* toplevel);
    bool ownsValidTexture(TextureCore* texture) const;

    coreplayer::CorePlayer* m_player = nullptr;
    DepthAndStencilMatch m_depthAndStencilMatch = nullptr;
    coreplayer::PlayerTelemetry* m_telemetry = nullptr;
    int32_t m_contentSwfVersion = 30;
    uint64_t m_memoryLimit[kResourceKindCount];
    uint32_t m_countLimit[kResourceKindCount];
    uint64_t m_memoryUsed[kResourceKindCount] = {};
    uint32_t m_countUsed[kResourceKindCount] = {};
    uint32_t m_drawCallsThisFrame = 0;
    uint64_t m_compressedMemory[3] = {};
    uint32_t m_compressedCount[3] = {};
    std::vector<Resource3D*> m_resources;
    uint32_t m_presentCount = 0;
    uint32_t m_backBufferCleared = 0;
    uint32_t m_textureTargetCleared = 0;
    bool m_presentedAfterClear = false;
    uint32_t m_profile;
    std::vector<Resource3D*> m_deferred;
    BehaviourSwitches m_switches;
    uint32_t m_maxBackBufferWidth = 0;
    uint32_t m_maxBackBufferHeight = 0;
    std::vector<PoolEntry> m_pool;
    int32_t m_poolCurrent = -1;
    AppliedTarget m_appliedTargets[kRenderTargetSlots];
    std::unique_ptr<RenderTarget3D> m_backBufferTarget;
    RenderState3D m_state;
    RenderState3D* m_stateInReach = &m_state;
};

}  // namespace stage3d
