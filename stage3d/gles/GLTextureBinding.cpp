/*
 * Manages the GL names and formats of a texture from format choice to release. selectGLFormat has
 * to run before defineEmptyLevel, which reads the formats it stored, and generateNames supplies
 * the names that the caller binds in between. As levels arrive, setSampledLevel moves
 * `samplingName` from a level texture to the whole texture and clears the owner's unit entries
 * that would hide the change. Release deletes through a work scope while the context exists, and
 * on every path the names end up zero, so a second release finds no name to delete.
 */
#include "stage3d/gles/GLTextureBinding.h"

#include <algorithm>
#include <optional>

#include "render/gpu/context/GLFunctions.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/TextureCore.h"
#include "stage3d/gles/GLDeviceCapabilities.h"
#include "stage3d/gles/GLResourceOwner.h"

namespace stage3d {

namespace {

namespace Encoding = CompressedEncoding;

constexpr uint32_t kGLCompressedRgbEtc2 = 0x9274;
constexpr uint32_t kGLCompressedSrgbEtc2 = 0x9275;
constexpr uint32_t kGLCompressedRgbaEtc2Eac = 0x9278;
constexpr uint32_t kGLCompressedSrgbAlphaEtc2Eac = 0x9279;

// The GL compressed format of the first encoding bit set, in the device's order of
// preference; 0 when no bit has a GL format (ETC1 has none here).
uint32_t compressedGLFormat(uint32_t encoding, bool srgb) {
    // The order of the tests is the preference: a mask with both DXT1 and ETC2 yields DXT1. `srgb`
    // affects only the two ETC2 results.
    if (encoding & Encoding::kDxt1) return GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    if (encoding & Encoding::kPvrtc) return GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
    if (encoding & Encoding::kDxt5) return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    if (encoding & Encoding::kPvrtcAlpha) return GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
    if (encoding & Encoding::kEtc2) return srgb ? kGLCompressedSrgbEtc2 : kGLCompressedRgbEtc2;
    if (encoding & Encoding::kEtc2Eac) return srgb ? kGLCompressedSrgbAlphaEtc2Eac : kGLCompressedRgbaEtc2Eac;
    return 0;
}

// Leaves the array entries as they are, so the caller has to zero them afterwards; GL may hand out
// a deleted name again, and a second deletion would then hit another texture.
void deleteNonZero(const render::GLFunctions& gl, uint32_t* names, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (names[i]) gl.glDeleteTextures(1, &names[i]);
}

}  // namespace

void chooseDefaultEncoding(TextureCore& texture) {
    const uint32_t format = texture.format;
    // An encoding that is already set is kept, and a texture without a context has no device to
    // ask.
    if (!isCompressedFormatCode(format) || texture.compressedEncoding != 0 || !texture.context) return;
    const uint32_t supported = texture.context->supportedCompressedEncodings();
    const bool alpha = format == kFormatCompressedAlpha || format == kFormatCompressedAlphaSRGB;
    const uint32_t wanted = alpha ? Encoding::kDxt5 : Encoding::kDxt1;
    // Without support the encoding stays 0. selectGLFormat then finds no GL format, and
    // GLTexture::prepareStorage returns false.
    if (supported & wanted) texture.setCompressedEncoding(wanted);
}

bool isCompressedFormatCode(uint32_t format) {
    return format == kFormatCompressed || format == kFormatCompressedAlpha ||
           format == kFormatCompressedSRGB || format == kFormatCompressedAlphaSRGB;
}

uint64_t compressedLevelBytes(uint32_t internalFormat, uint32_t width, uint32_t height) {
    const bool pvrtc = internalFormat == GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG ||
                       internalFormat == GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
    // A 16x8 level has 4 x 2 = 8 blocks: 64 bytes, or 128 with an alpha block. A 2x2 level still
    // counts as one block, while PVRTC takes at least 2 x 2 blocks, so its 4x4 level has 32 bytes.
    const uint64_t least = pvrtc ? 2 : 1;
    const uint64_t blocksWide = std::max<uint64_t>(width / 4, least);
    const uint64_t blocksHigh = std::max<uint64_t>(height / 4, least);
    const bool alphaBlock = internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT ||
                            internalFormat == kGLCompressedRgbaEtc2Eac ||
                            internalFormat == kGLCompressedSrgbAlphaEtc2Eac;
    return blocksWide * blocksHigh * (alphaBlock ? 16 : 8);
}

bool GLTextureBinding::selectGLFormat(GLResourceOwner& owner, uint32_t format, uint32_t encoding) {
    const GLDeviceCapabilities& device = owner.device();
    const GLTextureFormat none{};
    // A code beyond the device's table takes the zeroed entry, so an unknown format ends with
    // internalFormat 0 and a false result.
    const GLTextureFormat& entry = format < kGLTextureFormatCount ? device.textureFormats[format] : none;
    internalFormat = entry.internalFormat;
    pixelFormat = entry.format;
    pixelType = entry.type;
    const TextureFormatInfo* info = textureFormatInfo(format);
    // A format whose base format is a different code is treated as the sRGB variant of that base.
    const bool srgb = info && info->baseFormat != format;
    // Several encoding bits may be set at once. The formats without alpha consider only the low
    // four bits and the alpha formats only the next four, so neither can pick an encoding from the
    // other group.
    if (format == kFormatCompressed || format == kFormatCompressedSRGB)
        internalFormat = compressedGLFormat(encoding & 0x0F, srgb);
    else if (format == kFormatCompressedAlpha || format == kFormatCompressedAlphaSRGB)
        internalFormat = compressedGLFormat(encoding & 0xF0, srgb);
    return internalFormat != 0;
}

void GLTextureBinding::setSampledLevel(GLResourceOwner& owner, int32_t level, uint32_t resourceId) {
    if (level < 0) return;
    const uint32_t before = samplingName;
    // Level texture k is stored at index k - 1, because level 0 belongs to the texture itself:
    // level 2 samples levelTextureNames[1].
    if (level > 0 && uint32_t(level) <= kMaxLevelTextures) {
        samplingName = levelTextureNames[level - 1];
        samplingAlphaName = levelAlphaNames[level - 1];
    } else if (level == 0) {
        // At level 0 the whole texture can be sampled, so the level textures are deleted and their
        // entries zeroed together. This makes GL calls, so the caller's GL context must be
        // current.
        const render::GLFunctions& gl = owner.gl();
        deleteNonZero(gl, levelTextureNames, kMaxLevelTextures);
        deleteNonZero(gl, levelAlphaNames, kMaxLevelTextures);
        std::fill(std::begin(levelTextureNames), std::end(levelTextureNames), 0);
        std::fill(std::begin(levelAlphaNames), std::end(levelAlphaNames), 0);
        samplingName = textureName;
        samplingAlphaName = alphaTextureName;
    }
    // The unit entries hold resource ids, not GL names. The id stays the same when the sampled
    // name changes, so without zeroing them a unit would still seem to have the right texture
    // bound.
    if (samplingName == before) return;
    for (uint32_t unit = 0; unit < GLResourceOwner::kTextureUnits; ++unit)
        if (owner.cachedUnitTexture(unit) == resourceId) owner.setCachedUnitTexture(unit, 0);
}

void GLTextureBinding::generateNames(const render::GLFunctions& gl, uint32_t levelTextures) {
    // Selects unit 0 for the caller as well: GLTexture::allocateLevels binds its textures
    // afterwards without choosing a unit.
    gl.glActiveTexture(GL_TEXTURE0);
    if (levelTextures > 0) gl.glGenTextures(GLsizei(levelTextures), levelTextureNames);
    gl.glGenTextures(1, &textureName);
    samplingName = textureName;
}

bool GLTextureBinding::defineEmptyLevel(const render::GLFunctions& gl, uint32_t glTarget, int32_t level,
                                        uint32_t width, uint32_t height, bool compressed,
                                        std::unique_ptr<uint8_t[]>& zeros) {
    const GLsizei glWidth = GLsizei(std::max(width, 1u)), glHeight = GLsizei(std::max(height, 1u));
    // Null data makes GL reserve the level with undefined contents, so no zero buffer is needed
    // here.
    if (!compressed) {
        gl.glTexImage2D(glTarget, level, GLint(internalFormat), glWidth, glHeight, 0, pixelFormat, pixelType,
                        nullptr);
        return true;
    }
    const uint64_t bytes = compressedLevelBytes(internalFormat, width, height);
    // The first call fixes the buffer's size, so levels must come largest first: the 128 bytes of
    // a 16x16 DXT1 level also serve the 32 bytes of the 8x8 one. A failed allocation gives null
    // and a false result instead of an exception, and the trailing parentheses zero the bytes.
    if (!zeros) zeros.reset(new (std::nothrow) uint8_t[bytes]());
    if (!zeros || bytes == 0) return false;
    gl.glCompressedTexImage2D(glTarget, level, internalFormat, glWidth, glHeight, 0, GLsizei(bytes),
                              zeros.get());
    return true;
}

uint32_t GLTextureBinding::levelTexturesHolding(const TextureCore& texture, uint32_t level) {
    const uint32_t streaming = texture.streamingLevels;
    if (streaming == 0) return 0;
    const int32_t first = texture.firstSampledLevel;
    // With 3 streaming levels and first sampled level 2, a write of level 5 goes into 2 level
    // textures and a write of level 1 into one, since level texture 2 starts below level 1. A
    // first sampled level of 0 or -1 gives the limit of 3.
    const uint32_t writes = first > 0 && uint32_t(first) < streaming ? uint32_t(first) : streaming;
    return std::min({writes, level, kMaxLevelTextures});
}

void GLTextureBinding::dropCopyTexture(GLResourceOwner& owner) {
    if (!copyTextureName) return;
    owner.gl().glDeleteTextures(1, &copyTextureName);
    copyTextureName = 0;
}

void GLTextureBinding::forgetGLNames() {
    textureName = alphaTextureName = copyTextureName = 0;
    samplingName = samplingAlphaName = 0;
    std::fill(std::begin(levelTextureNames), std::end(levelTextureNames), 0);
    std::fill(std::begin(levelAlphaNames), std::end(levelAlphaNames), 0);
}

// Runs on destruction paths (the texture's destructor, the owner's shutdown), where
// nothing may unwind: a scope refused in the background raises for catching script code,
// and that error is dropped here with the names.
void GLTextureBinding::releaseGLNames(GLResourceOwner& owner) {
    // generateNames makes the level names together with `textureName`, so a zero here is taken to
    // mean that there is nothing to delete.
    if (!textureName) return;
    // The optional lets the scope be constructed inside the try block and still stay open for the
    // deletions after it.
    std::optional<ContextWorkScope> scope;
    try {
        scope.emplace(owner);
    } catch (...) {
        forgetGLNames();
        return;
    }
    if (scope->usable()) {
        const render::GLFunctions& gl = owner.gl();
        owner.surface()->ensureReady();
        gl.glDeleteTextures(1, &textureName);
        if (alphaTextureName) gl.glDeleteTextures(1, &alphaTextureName);
        if (copyTextureName) gl.glDeleteTextures(1, &copyTextureName);
        deleteNonZero(gl, levelTextureNames, kMaxLevelTextures);
        deleteNonZero(gl, levelAlphaNames, kMaxLevelTextures);
    }
    forgetGLNames();
}

void GLTextureBinding::releaseTextureGLObjects(TextureCore& texture) {
    // `m_owner` is const and keeps its value after the owner is gone, so `context` decides whether
    // it may be used.
    if (texture.context)
        releaseGLNames(*m_owner);
    else
        forgetGLNames();
    texture.releaseAccounting();
    texture.width = 0;
    texture.format = 0;
}

GLTextureBinding* glTextureBindingOf(TextureCore* texture) {
    if (!texture) return nullptr;
    switch (ResourceKind(texture->resourceType())) {
        case ResourceKind::Texture:
        case ResourceKind::CubeTexture:
        case ResourceKind::RectangleTexture:
        case ResourceKind::VideoTexture:
            // TextureCore and GLTextureBinding are unrelated bases of the texture classes, so only
            // a dynamic_cast can cross between them. It gives null for a texture that has no GL
            // binding.
            return dynamic_cast<GLTextureBinding*>(texture);
        default:
            return nullptr;
    }
}

}  // namespace stage3d
