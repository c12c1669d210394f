/*
 * Turns one reading of the GL device into the limits, formats and flags a context works with. GL
 * is called only while the report is filled, inside a work scope; the decisions after that use the
 * report alone. The profile is settled first, then the size limits, encodings and device flags,
 * with the texture formats last. A refusal at any step ends the chain with false, so outputs may
 * be partly filled and count only after a true result.
 */
#include "stage3d/gles/GLDeviceCapabilities.h"

#include <algorithm>

#include "render/gpu/context/GLFunctions.h"
#include "stage3d/gles/GPUContextScope.h"

namespace stage3d {

namespace {

namespace Encoding = CompressedEncoding;

// Compared with ==, so the reported vendor must match this text exactly.
constexpr const char* kImagination = "Imagination Technologies";

// A query that GL rejects leaves `value` untouched, so it reads as 0. Negative answers are raised
// to 0 too, which keeps the later casts to uint32_t from producing huge limits.
GLint glInteger(const render::GLFunctions& gl, GLenum name) {
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return std::max<GLint>(value, 0);
}

std::string glText(const render::GLFunctions& gl, GLenum name) {
    const char* text = reinterpret_cast<const char*>(gl.glGetString(name));
    return text ? text : "";
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The plain formats' allocations; every other code allocates nothing.
void fillTextureFormats(uint32_t majorVersion, GLTextureFormat (&formats)[kGLTextureFormatCount]) {
    // Each entry's code equals its index, so the table can be indexed by format code.
    for (uint32_t code = 0; code < kGLTextureFormatCount; ++code) formats[code] = {code, 0, 0, 0};
    // BGRA data is uploaded as RGBA here, so both BGRA formats allocate RGBA.
    formats[kFormatBgra] = {kFormatBgra, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    formats[kFormatBgraSRGB] = {kFormatBgraSRGB, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    // OpenGL ES 2 takes an unsized internal format equal to the format, with the OES half-float
    // type. ES 3 needs the sized GL_RGBA16F and its own GL_HALF_FLOAT, which is a different enum
    // value.
    formats[2] = majorVersion < 3 ? GLTextureFormat{2, GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES}
                                  : GLTextureFormat{2, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    formats[9] = {9, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    formats[10] = {10, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
}

// Whether the device runs a requested profile.
bool runsProfile(const GLDeviceReport& report, uint32_t profile, bool standardFeatures) {
    // The range check comes first, so the size lookup below only sees known profiles.
    if (profile >= kProfileCount) return false;
    if (uint32_t(report.maxTextureSize) < maxTextureSizeOf(profile)) return false;
    if (report.majorVersion <= 2 && profile > uint32_t(Profile::StandardConstrained)) return false;
    if (profile == uint32_t(Profile::StandardConstrained) && !standardFeatures) return false;
    if (profile >= uint32_t(Profile::StandardExtended) &&
        (report.maxVertexAttribs < 16 || report.maxFragmentUniformVectors < 200))
        return false;
    return true;
}

// The best profile the device runs, -1 for none.
int32_t bestProfile(const GLDeviceReport& report, bool standardFeatures) {
    // Thresholds run from the weakest device up. For example, a 3000 texture limit gives Baseline,
    // while 4096 on ES 2 gives StandardConstrained or BaselineExtended, depending on
    // `standardFeatures`.
    if (report.maxTextureSize < 2048) return -1;
    if (report.maxTextureSize < 4096) return int32_t(Profile::Baseline);
    if (report.majorVersion > 2)
        return report.maxVertexAttribs >= 16 && report.maxFragmentUniformVectors >= 200
                   ? int32_t(Profile::Enhanced)
                   : int32_t(Profile::Standard);
    return standardFeatures ? int32_t(Profile::StandardConstrained) : int32_t(Profile::BaselineExtended);
}

}  // namespace

bool readGLDevice(render::Stage3DSurface* surface, const render::GLFunctions& gl, GLDeviceReport& report) {
    // The scope lasts until the return, so every query below runs inside it. When it is unusable,
    // the report is left as it came in.
    GPUContextScope scope(surface, GPUUser::Context3DWork, nullptr, GPUUser::NoLock, nullptr, false);
    if (!scope.usable()) return false;
    report.vendor = glText(gl, GL_VENDOR);
    report.renderer = glText(gl, GL_RENDERER);
    report.majorVersion = surface->glMajorVersion();
    report.maxTextureSize = glInteger(gl, GL_MAX_TEXTURE_SIZE);
    report.maxCubeTextureSize = glInteger(gl, GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    report.maxRenderbufferSize = glInteger(gl, GL_MAX_RENDERBUFFER_SIZE);
    // GL writes two values for this name, width and height, so the single-value helper cannot be
    // used.
    GLint viewport[2] = {};
    gl.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    report.maxViewport[0] = std::max<GLint>(viewport[0], 0);
    report.maxViewport[1] = std::max<GLint>(viewport[1], 0);
    report.maxVertexAttribs = glInteger(gl, GL_MAX_VERTEX_ATTRIBS);
    report.maxVertexUniformVectors = glInteger(gl, GL_MAX_VERTEX_UNIFORM_VECTORS);
    report.maxFragmentUniformVectors = glInteger(gl, GL_MAX_FRAGMENT_UNIFORM_VECTORS);
    report.halfFloat = surface->hasExtension("GL_OES_texture_half_float");
    report.halfFloatLinear = surface->hasExtension("GL_OES_texture_half_float_linear");
    report.standardDerivatives = surface->hasExtension("GL_OES_standard_derivatives");
    report.pvrtc = surface->hasExtension("GL_IMG_texture_compression_pvrtc");
    report.s3tc = surface->hasExtension("GL_EXT_texture_compression_s3tc");
    report.dxt1 = surface->hasExtension("GL_EXT_texture_compression_dxt1");
    report.dxt5 = surface->hasExtension("GL_EXT_texture_compression_dxt5");
    return true;
}

bool applyGLDevice(const GLDeviceReport& report, int32_t& profile, GLDeviceCapabilities& capabilities) {
    // On ES 2 the uniform test needs one of the two exact renderer names or enough vectors: 251
    // vertex and 65 fragment vectors pass, 251 and 64 do not.
    const bool es3 = report.majorVersion > 2;
    const bool imagination = report.vendor == kImagination;
    // The three features of standardConstrained, which OpenGL ES 3 always has.
    const bool uniforms =
        es3 ||
        (imagination && (report.renderer == "PowerVR SGX 543" || report.renderer == "PowerVR SGX 554")) ||
        (report.maxVertexUniformVectors >= 251 && report.maxFragmentUniformVectors > 64);
    const bool halfFloat = es3 || (report.halfFloat && report.halfFloatLinear);
    const bool derivatives = es3 || report.standardDerivatives;
    const bool standardFeatures = uniforms && halfFloat && derivatives;
    // Only `kBestProfile` is replaced; another request is kept as it is or refused. Other negative
    // values are refused before the cast to unsigned.
    if (profile == kBestProfile) {
        const int32_t best = bestProfile(report, standardFeatures);
        if (best < 0) return false;
        profile = best;
    } else if (profile < 0 || !runsProfile(report, uint32_t(profile), standardFeatures)) {
        return false;
    }

    capabilities.maxCubeTextureSize = uint32_t(std::min(report.maxCubeTextureSize, 1024));
    capabilities.useBufferObjects = 1;
    const bool adreno = contains(report.vendor, "Qualcomm") && contains(report.renderer, "Adreno");
    if (adreno) {
        capabilities.adrenoWorkarounds = 1;
        capabilities.useBufferObjects = 0;
    }
    // The smallest limit wins: textures of 8192, renderbuffers of 4096 and an 8192 x 8192 viewport
    // give 4096.
    const int32_t longest = std::min({report.maxTextureSize, 16384, report.maxRenderbufferSize,
                                      report.maxViewport[0], report.maxViewport[1]});
    capabilities.maxBackBufferSize = uint32_t(longest);
    // The profile checks looked at the texture size alone, so a small renderbuffer or viewport
    // limit can still refuse the device here, after `profile` may have been replaced.
    if (longest < 2048) return false;

    // An ES 2 device with PVRTC and S3TC collects 0x04, 0x40, 0x01 and 0x10, which is 0x55;
    // dropping PVRTC with alpha leaves 0x15.
    uint32_t encodings = 0;
    if (report.pvrtc) encodings |= Encoding::kPvrtc | Encoding::kPvrtcAlpha;
    if (report.majorVersion >= 3) encodings |= Encoding::kEtc2 | Encoding::kEtc2Eac;
    if (report.s3tc) encodings |= Encoding::kDxt1 | Encoding::kDxt5;
    if (report.dxt1) encodings |= Encoding::kDxt1;
    if (report.dxt5) encodings |= Encoding::kDxt5;
    // DXT5 is preferred to PVRTC with alpha.
    if ((encodings & Encoding::kPvrtcAlpha) && (encodings & Encoding::kDxt5))
        encodings &= ~Encoding::kPvrtcAlpha;
    capabilities.compressedEncodings = encodings;

    // This flag needs the exact renderer name, while the PowerVR tests below accept any renderer
    // text that contains theirs.
    capabilities.cubeTargetDetachQuirk = imagination && report.renderer == "PowerVR SGX 540";
    capabilities.keepBufferCopies = (imagination && contains(report.renderer, "PowerVR")) ||
                                    (report.vendor == "Qualcomm" && contains(report.renderer, "Adreno"));
    capabilities.cubeNearestMipmapQuirk = imagination && contains(report.renderer, "PowerVR SGX 543");

    fillTextureFormats(report.majorVersion, capabilities.textureFormats);
    return true;
}

bool initializeGLDevice(render::Stage3DSurface* surface, const render::GLFunctions& gl, int32_t& profile,
                        GLDeviceCapabilities& capabilities) {
    GLDeviceReport report;
    // The && keeps an unfilled report from being judged; `profile` and `capabilities` then stay
    // untouched.
    return readGLDevice(surface, gl, report) && applyGLDevice(report, profile, capabilities);
}

}  // namespace stage3d
