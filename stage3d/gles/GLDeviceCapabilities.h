#pragma once
// What a GL Context3D learns of the device once, when it is created: whether the device
// runs the requested profile (or which profile is the best it runs), its size limits, the
// compressed encodings it samples directly, the GL formats of the plain texture formats
// and the device flags that change how the backend, its render targets and resources
// work.
//
// The device is read once through the plane's surface (`readGLDevice`, GL calls inside a
// scope); everything else is decided from that reading alone (`applyGLDevice`), so any
// device can be described to it.

#include <cstdint>
#include <string>

#include "stage3d/core/Context3DTypes.h"

namespace render {
struct GLFunctions;
class Stage3DSurface;
}  // namespace render

namespace stage3d {

// The compressed encodings, one bit each (the bits of a texture's `compressedEncoding`).
namespace CompressedEncoding {
inline constexpr uint32_t kDxt1 = 0x01;
inline constexpr uint32_t kEtc1 = 0x02;
inline constexpr uint32_t kPvrtc = 0x04;
inline constexpr uint32_t kEtc2 = 0x08;
inline constexpr uint32_t kDxt5 = 0x10;
inline constexpr uint32_t kEtc1Alpha = 0x20;
inline constexpr uint32_t kPvrtcAlpha = 0x40;
inline constexpr uint32_t kEtc2Eac = 0x80;
}  // namespace CompressedEncoding

// What the shared GL context reports of its device.
struct GLDeviceReport {
    std::string vendor;
    std::string renderer;
    uint32_t majorVersion = 0;
    int32_t maxTextureSize = 0;
    int32_t maxCubeTextureSize = 0;
    int32_t maxRenderbufferSize = 0;
    int32_t maxViewport[2] = {};
    int32_t maxVertexAttribs = 0;
    int32_t maxVertexUniformVectors = 0;
    int32_t maxFragmentUniformVectors = 0;
    bool halfFloat = false;        // GL_OES_texture_half_float
    bool halfFloatLinear = false;  // GL_OES_texture_half_float_linear
    bool standardDerivatives = false;
    bool pvrtc = false;  // GL_IMG_texture_compression_pvrtc
    bool s3tc = false;   // GL_EXT_texture_compression_s3tc
    bool dxt1 = false;   // GL_EXT_texture_compression_dxt1
    bool dxt5 = false;   // GL_EXT_texture_compression_dxt5
};

// The GL allocation of one texture format code.
struct GLTextureFormat {
    uint32_t code;
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
};

inline constexpr uint32_t kGLTextureFormatCount = 17;

struct GLDeviceCapabilities {
    GLTextureFormat textureFormats[kGLTextureFormatCount] = {};
    // The longest side of a back buffer or texture, 2048 to 16384.
    uint32_t maxBackBufferSize = 0;
    // At most 1024.
    uint32_t maxCubeTextureSize = 0;
    uint32_t compressedEncodings = 0;
    // Vertex and index data in GL buffer objects, else drawn from client memory.
    uint8_t useBufferObjects = 0;
    // Vertex and index buffers keep a copy of their data.
    uint8_t keepBufferCopies = 0;
    // Every vertex attribute is specified again when the program changes.
    uint8_t adrenoWorkarounds = 0;
    // Cube textures sampled without mipmapping minify nearest-mipmap.
    uint8_t cubeNearestMipmapQuirk = 0;
    // A cube face detached from a render target first gets an empty copy into it.
    uint8_t cubeTargetDetachQuirk = 0;
};

// The automatic profile request.
inline constexpr int32_t kBestProfile = -1;

// Reads the device inside a Context3D work scope on `surface`; false when the scope
// cannot be used (the application in the background, the surface invalid or lost).
bool readGLDevice(render::Stage3DSurface* surface, const render::GLFunctions& gl, GLDeviceReport& report);

// Checks that the device runs `profile` (0 to 6), or replaces `kBestProfile` with the
// best profile it runs, and fills `capabilities`; false when the device cannot (the
// fields written so far stay written).
bool applyGLDevice(const GLDeviceReport& report, int32_t& profile, GLDeviceCapabilities& capabilities);

// Both, as a Context3D's creation runs them.
bool initializeGLDevice(render::Stage3DSurface* surface, const render::GLFunctions& gl, int32_t& profile,
                        GLDeviceCapabilities& capabilities);

}  // namespace stage3d
