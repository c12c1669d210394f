#pragma once
// The value types of a Context3D: profiles, resource kinds, the texture format table,
// the 64-bit sampler descriptor and the render state record.
//
// A sampler descriptor has the layout of a Vessik sampler operand: bits 0-15 register
// number, 16-31 level-of-detail bias, 32-39 register type (5 = sampler; 0 in the render
// state means the current program does not read the sampler), 40-43 read mode (the
// sampler format codes of the format table), 44-47 dimension (0 2D, 1 cube), 48-51
// special flags (bit 50 keeps the state's sampling set by `setSamplerStateAt`), 52-55
// wrapping, 56-59 mipmapping, 60-63 filter.

#include <cstdint>

namespace stage3d {

class IndexBufferCore;
class ProgramCore;
class TextureCore;
class VertexBufferCore;

enum class Profile : uint32_t {
    BaselineConstrained = 0,
    Baseline = 1,
    BaselineExtended = 2,
    StandardConstrained = 3,
    Standard = 4,
    StandardExtended = 5,
    Enhanced = 6,
};
inline constexpr uint32_t kProfileCount = 7;

struct ProfileInfo {
    const char* scriptName;
    // Appended to the driver description; empty for baseline.
    const char* driverInfoSuffix;
    uint32_t shaderValidationLevel;
};
// Null outside 0..6.
const ProfileInfo* profileInfo(uint32_t profile);
// The level program upload passes to the Vessik validator; 1 outside 0..6.
uint32_t shaderValidationLevelOf(uint32_t profile);
// The longest texture side a profile allows: 2048 up to baseline, 4096 above.
inline uint32_t maxTextureSizeOf(uint32_t profile) {
    return profile <= uint32_t(Profile::Baseline) ? 2048 : 4096;
}
// Profiles 3 and above: standardConstrained, standard, standardExtended and enhanced.
inline bool isStandardOrAbove(uint32_t profile) {
    return profile >= uint32_t(Profile::StandardConstrained);
}

enum class ResourceKind : uint32_t {
    None = 0,
    Texture = 1,
    CubeTexture = 2,
    Program = 4,
    IndexBuffer = 5,
    VertexBuffer = 6,
    RectangleTexture = 7,
    VideoTexture = 8,
};
inline constexpr uint32_t kResourceKindCount = 9;

struct TextureFormatInfo {
    const char* scriptName;
    uint32_t bytesPerBlock;
    uint32_t minimumProfile;
    bool renderable;
    // The read mode a Vessik sampler must declare to read the format.
    uint32_t samplerFormat;
    // 1 for plain pixels, 4 for 4x4 compressed blocks.
    uint32_t blockEdge;
    // The linear variant of an sRGB format.
    uint32_t baseFormat;
};
inline constexpr uint32_t kFormatBgra = 1;
inline constexpr uint32_t kFormatCompressed = 6;
inline constexpr uint32_t kFormatCompressedAlpha = 8;
inline constexpr uint32_t kFormatBgraSRGB = 11;
inline constexpr uint32_t kFormatCompressedSRGB = 12;
inline constexpr uint32_t kFormatCompressedAlphaSRGB = 13;
inline constexpr uint32_t kLastFormat = 15;
inline bool isValidFormat(uint32_t format) {
    return format >= 1 && format <= kLastFormat;
}
// Null for a code outside 1..15.
const TextureFormatInfo* textureFormatInfo(uint32_t format);
// The formats whose memory the compressed statistics count.
bool isCountedCompressedFormat(uint32_t format);

namespace sampler {
inline constexpr uint32_t kSamplerRegisterType = 5;
inline constexpr uint64_t kKeepStateFlag = uint64_t(1) << 50;
inline constexpr uint64_t kSamplingBits = 0xFFFull << 52;
inline uint32_t registerNumber(uint64_t d) {
    return uint32_t(d & 0xFFFF);
}
inline uint32_t lodBias(uint64_t d) {
    return uint32_t(d >> 16) & 0xFFFF;
}
inline uint32_t registerType(uint64_t d) {
    return uint32_t(d >> 32) & 0xFF;
}
inline uint32_t readMode(uint64_t d) {
    return uint32_t(d >> 40) & 0xF;
}
inline uint32_t dimension(uint64_t d) {
    return uint32_t(d >> 44) & 0xF;
}
inline uint32_t wrapping(uint64_t d) {
    return uint32_t(d >> 52) & 0xF;
}
inline uint32_t mipmapping(uint64_t d) {
    return uint32_t(d >> 56) & 0xF;
}
inline uint32_t filter(uint64_t d) {
    return uint32_t(d >> 60) & 0xF;
}
inline bool isDeclared(uint64_t d) {
    return registerType(d) == kSamplerRegisterType;
}
inline uint64_t withSampling(uint64_t d, uint32_t wrap, uint32_t mip, uint32_t filter) {
    return (d & ~kSamplingBits) | uint64_t(wrap & 0xF) << 52 | uint64_t(mip & 0xF) << 56 |
           uint64_t(filter & 0xF) << 60;
}
inline uint64_t withoutRegisterType(uint64_t d) {
    return d & ~(uint64_t(0xFF) << 32);
}
inline constexpr uint32_t kFilterLinear = 1;
inline bool isAnisotropic(uint32_t filter) {
    return filter >= 2 && filter <= 5;
}
}  // namespace sampler

enum class VertexFormat : uint32_t {
    Unset = 0,
    Float1 = 16,
    Float2 = 32,
    Float3 = 48,
    Float4 = 64,
    Bytes4 = 65,
};
// Bytes one vertex of the format reads; 0 for anything else.
uint32_t vertexFormatSize(uint32_t format);

struct RenderTargetConfig {
    uint32_t width = 0;
    uint32_t height = 0;
    bool enableDepthAndStencil = false;
    uint8_t antiAlias = 0;
    float contentsScale = 1.0f;
    float zoomScale = 1.0f;
    bool operator==(const RenderTargetConfig&) const = default;
};

struct RenderTargetSlot {
    TextureCore* texture = nullptr;  // counted
    uint32_t surfaceSelector = 0;
    RenderTargetConfig config;
};

struct VertexStream {
    uint32_t byteOffset = 0;
    VertexBufferCore* buffer = nullptr;  // counted
    uint32_t format = 0;
};

struct StencilFace {
    uint32_t compare = 0;
    uint32_t actionOnDepthFail = 0;
    uint32_t actionOnDepthPassStencilFail = 0;
    uint32_t actionOnBothPass = 0;
    bool operator==(const StencilFace&) const = default;
    bool any() const {
        return compare || actionOnDepthFail || actionOnDepthPassStencilFail || actionOnBothPass;
    }
};

enum class Command3D : uint32_t { DrawTriangles = 0, Clear = 1 };

inline constexpr uint32_t kClearColor = 1, kClearDepth = 2, kClearStencil = 4, kClearAll = 7;
inline constexpr uint32_t kWriteDepth = 0x10;
inline constexpr uint32_t kCullingFrontAndBack = 3;
inline constexpr int kRenderTargetSlots = 4;
inline constexpr int kFragmentSamplers = 16;
inline constexpr int kVertexSamplers = 4;
inline constexpr int kVertexStreams = 16;
inline constexpr int kFragmentConstantRegisters = 200;
inline constexpr int kVertexConstantRegisters = 250;

// The whole render state of a context and, in its first fields, the command to execute.
// The counted pointers are references the context holds (retained when stored, released
// when replaced).
struct RenderState3D {
    uint32_t command = 0;
    IndexBufferCore* indexBuffer = nullptr;
    uint32_t firstIndex = 0;
    uint32_t numTriangles = 0;
    float clearRed = 0, clearGreen = 0, clearBlue = 0, clearAlpha = 0, clearDepth = 0;
    uint8_t clearStencil = 0;
    uint8_t clearMask = 0;
    bool instanced = false;
    uint32_t numInstances = 0;
    RenderTargetConfig currentTarget;
    RenderTargetSlot targets[kRenderTargetSlots];
    RenderTargetConfig backBuffer;
    int32_t scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
    TextureCore* textures[kFragmentSamplers] = {};
    uint64_t samplers[kFragmentSamplers] = {};
    TextureCore* vertexTextures[kVertexSamplers] = {};
    uint64_t vertexSamplers[kVertexSamplers] = {};
    VertexStream streams[kVertexStreams];
    ProgramCore* program = nullptr;
    uint32_t blendSource = 1;
    uint32_t blendDestination = 0;
    uint32_t writeFlags = 0x1F;
    uint32_t depthCompare = 2;
    uint32_t culling = 0;
    uint32_t fillMode = 0;
    uint8_t stencilReference = 0;
    uint8_t stencilWriteMask = 0xFF;
    uint8_t stencilReadMask = 0xFF;
    StencilFace backStencil;
    StencilFace frontStencil;
    float fragmentConstants[kFragmentConstantRegisters][4] = {};
    float vertexConstants[kVertexConstantRegisters][4] = {};

    bool hasScissor() const { return scissorWidth >= 1 && scissorHeight >= 1; }
};

}  // namespace stage3d
