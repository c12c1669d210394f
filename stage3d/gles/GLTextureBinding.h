#pragma once
// The GL side every sampled Stage3D texture shares: the GL names a draw binds and a
// render target draws into, the GL formats chosen when its storage was made, and the
// sampler descriptor last applied to it.
//
// `samplingName` is what a draw binds: `textureName`, or while a streaming texture's
// finest levels are missing the level texture whose level 0 is its first sampled level.
// A `samplerStateCache` whose wrapping, mipmapping and filter are all 15 means nothing
// has been applied yet; every storage change and every render-target use writes that
// reset value, so that the next draw configures the texture again.

#include <cstdint>
#include <memory>

namespace render {
struct GLFunctions;
}

namespace stage3d {

class GLResourceOwner;
class TextureCore;

class GLTextureBinding {
public:
    static constexpr uint32_t kMaxLevelTextures = 16;
    // Register type 5, read mode 0, dimension, special flags, wrapping, mipmapping and
    // filter all 15, register number and bias 0.
    static constexpr uint64_t kSamplerStateReset = 0xFFFFF00500000000ull;

    GLTextureBinding(uint32_t target, GLResourceOwner* owner) : target(target), m_owner(owner) {}
    virtual ~GLTextureBinding() = default;
    GLTextureBinding(const GLTextureBinding&) = delete;
    GLTextureBinding& operator=(const GLTextureBinding&) = delete;

    // Whether the texture can be drawn into now; neither makes GL calls.
    virtual bool prepareAsRenderTarget(uint32_t face) = 0;
    virtual bool finishRenderTarget(uint32_t face) = 0;
    // A video texture latches its frame's name here; every other texture does nothing.
    virtual void updateSamplerName(uint32_t) {}

    void resetSamplerState() { samplerStateCache = kSamplerStateReset; }

    uint32_t samplingName = 0;
    uint32_t samplingAlphaName = 0;
    uint32_t textureName = 0;
    uint32_t alphaTextureName = 0;
    uint32_t copyTextureName = 0;
    uint32_t internalFormat = 0;
    uint32_t pixelFormat = 0;
    uint32_t pixelType = 0;
    uint32_t target;
    uint32_t levelTextureNames[kMaxLevelTextures] = {};
    uint32_t levelAlphaNames[kMaxLevelTextures] = {};
    uint64_t samplerStateCache = kSamplerStateReset;

protected:
    GLResourceOwner* const m_owner;

    // The GL formats of a texture format code on the owner's device, with the compressed
    // formats taking the GL format of their encoding; false when there is none.
    bool selectGLFormat(GLResourceOwner& owner, uint32_t format, uint32_t encoding);
    // Samples level `level` on (through its level texture), or the whole texture at 0;
    // nothing while a level that may not be missing is missing (-1). The owner's unit
    // entries that hold `resourceId` are zeroed when the sampled name changes.
    void setSampledLevel(GLResourceOwner& owner, int32_t level, uint32_t resourceId);
    // Deletes every GL name inside a scope; when the scope cannot be used the names are
    // forgotten without deletion.
    void releaseGLNames(GLResourceOwner& owner);
    // Forgets every name (the owner is gone, or the names were deleted).
    void forgetGLNames();
    // The names released (forgotten without an owner), the bytes returned to the owner,
    // and the texture's edge and format zeroed.
    void releaseTextureGLObjects(TextureCore& texture);
    // Generates `textureName`, sampled from now on, and `levelTextures` level textures,
    // on unit 0.
    void generateNames(const render::GLFunctions& gl, uint32_t levelTextures);
    // Defines level `level` of `width` x `height` (each at least 1 in GL) on the bound
    // texture without data: compressed levels from `zeros`, made once at the size of the
    // first (largest) level; false when that buffer cannot be had.
    bool defineEmptyLevel(const render::GLFunctions& gl, uint32_t glTarget, int32_t level, uint32_t width,
                          uint32_t height, bool compressed, std::unique_ptr<uint8_t[]>& zeros);
    // How many level textures a write of `level` goes into besides the texture: those
    // whose first level is at or above it, up to the first sampled level while levels are
    // missing.
    static uint32_t levelTexturesHolding(const TextureCore& texture, uint32_t level);
    // Deletes `copyTextureName` when there is one (the scope is open).
    void dropCopyTexture(GLResourceOwner& owner);
};

// The binding of a texture, found through its resource kind: 2D, cube, rectangle and
// video textures of the GL backend have one; every other resource none.
GLTextureBinding* glTextureBindingOf(TextureCore* texture);

// Bytes of one compressed level of `width` x `height` pixels (the data's dimensions) in
// a GL compressed internal format: 4x4 blocks, at least one each way (two for PVRTC),
// 16 bytes a block for the formats with an alpha block and 8 for the others.
uint64_t compressedLevelBytes(uint32_t internalFormat, uint32_t width, uint32_t height);

// A compressed 2D or cube texture without an encoding yet takes DXT1 (DXT5 for the
// formats with alpha) when the owner's device samples it; otherwise it keeps none.
void chooseDefaultEncoding(TextureCore& texture);

// Whether the format code is one of the four compressed formats (6, 8, 12, 13).
bool isCompressedFormatCode(uint32_t format);

}  // namespace stage3d
