/*
 * Creates, fills and releases the GL storage of a 2D texture. A nonzero `textureName` stands for
 * existing storage, so prepareStorage does its work once, and uploadPixels calls it first, which
 * lets a first upload create the storage too. The upload then brings the caller's pixels to the
 * level's size, row layout and format before writeLevel hands them to GL. Allocation and writing
 * both leave unit 0 unbound; off a worker they run inside a work scope, and the owner's entry for
 * unit 0 is zeroed to match.
 */
#include "stage3d/gles/GLTexture.h"

#include <algorithm>
#include <memory>

#include "render/gpu/context/GLFunctions.h"
#include "stage3d/gles/GLLevelPixels.h"
#include "stage3d/gles/GLResourceOwner.h"

namespace stage3d {

GLTexture::GLTexture(GLResourceOwner* owner, uint32_t width, uint32_t height, uint32_t format,
                     bool optimizeForRenderToTexture, uint32_t streamingLevels)
    : Texture2DCore(owner->core(), width, height, format, optimizeForRenderToTexture, streamingLevels),
      GLTextureBinding(GL_TEXTURE_2D, owner) {}

// Releases here, while both base parts still exist, because the release uses fields of each.
// Without a context there is no owner to release through.
GLTexture::~GLTexture() {
    if (context) releaseGLObjects();
}

// The release must come before the base class detaches: releaseTextureGLObjects deletes names only
// while `context` is set and otherwise just forgets them.
void GLTexture::detachContext() {
    releaseGLObjects();
    Texture2DCore::detachContext();
}

void GLTexture::releaseGLObjects() {
    releaseTextureGLObjects(*this);
    // The shared release zeroes width and format but leaves the height to this class.
    height = 0;
}

bool GLTexture::prepareAsRenderTarget(uint32_t) {
    return context && textureName != 0;
}

bool GLTexture::finishRenderTarget(uint32_t) {
    return context && textureName != 0;
}

bool GLTexture::prepareStorage(bool, bool onWorker) {
    if (textureName) return true;
    GLResourceOwner* glOwner = owner();
    if (!glOwner || !validateSize()) return false;
    chooseDefaultEncoding(*this);
    if (!selectGLFormat(*glOwner, format, compressedEncoding)) return false;
    resetLevels();
    resetSamplerState();
    renderedInto = false;
    // A worker binds in its own GL context: the owner's record of unit 0 stays true.
    if (onWorker) return allocateLevels(*glOwner);
    glOwner->setCachedUnitTexture(0, 0);
    ContextWorkScope scope(*glOwner);
    return scope.usable() && allocateLevels(*glOwner);
}

// Defines every level of the texture and of each level texture; level k - t of texture t
// is mip level k. The chain ends at the first level whose larger side is 1. Compressed
// levels are defined from one zero buffer, sized for the largest of them.
bool GLTexture::allocateLevels(GLResourceOwner& glOwner) {
    const render::GLFunctions& gl = glOwner.gl();
    // Keeps the count within the fixed arrays of level names.
    const uint32_t levelTextures = std::min(streamingLevels, kMaxLevelTextures);
    const bool compressed = isCompressedFormatCode(format);
    generateNames(gl, levelTextures);
    std::unique_ptr<uint8_t[]> zeros;
    for (uint32_t t = 0; t <= levelTextures; ++t) {
        gl.glBindTexture(GL_TEXTURE_2D, t == 0 ? textureName : levelTextureNames[t - 1]);
        uint32_t w = width, h = height;
        // An 8x2 texture steps through 8x2, 4x1, 2x0 and 1x0, so the chain has four levels;
        // defineEmptyLevel raises the zero sides to 1. Level texture 2 starts at k = 2 and gets
        // 2x1 as its level 0 and 1x1 as its level 1.
        for (uint32_t k = 0;; ++k) {
            if (k >= t && !defineEmptyLevel(gl, GL_TEXTURE_2D, GLint(k - t), w, h, compressed, zeros)) {
                gl.glBindTexture(GL_TEXTURE_2D, 0);
                return false;
            }
            if (((w | h) >> 1) == 0) break;
            w >>= 1;
            h >>= 1;
        }
    }
    zeros.reset();
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    // One check at the end covers all the definitions above, since GL keeps an error flag until it
    // is read.
    return noGLError(gl);
}

bool GLTexture::uploadPixels(const uint8_t* data, int64_t rowBytes, uint32_t dataFormat, int32_t dataWidth,
                             int32_t dataHeight, bool bottomUp, bool onWorker) {
    const TextureFormatInfo* dataInfo = textureFormatInfo(dataFormat);
    // The level is used as a shift count on 32-bit sizes, and a shift by 32 or more is undefined.
    if (!data || !dataInfo || dataWidth < 1 || dataHeight < 1 || uploadLevel >= 32) return false;
    if (!prepareStorage(false, onWorker) || !isValid()) return false;
    GLResourceOwner* glOwner = owner();
    const TextureFormatInfo* textureInfo = textureFormatInfo(format);
    if (!glOwner || !textureInfo) return false;

    const uint32_t bytesPerPixel = dataInfo->bytesPerBlock;
    uint32_t levelWidth = width >> uploadLevel, levelHeight = height >> uploadLevel;
    // Both sides zero means a level past the end of the chain: 8x2 has no level 4. One zero side
    // is valid, so level 2 is 2x0 here and becomes 2x1.
    if (levelWidth == 0 && levelHeight == 0) return false;
    levelWidth = std::max(levelWidth, 1u);
    levelHeight = std::max(levelHeight, 1u);

    const uint32_t dataBase = dataInfo->baseFormat, textureBase = textureInfo->baseFormat;
    const bool dataCompressed = dataBase == kFormatCompressed || dataBase == kFormatCompressedAlpha;
    if (!dataCompressed && rowBytes < int64_t(dataWidth) * bytesPerPixel) return false;
    const bool swap = dataBase == kFormatBgra && textureBase == kFormatBgra;
    GLLevelPixels pixels(data, rowBytes, dataBase, uint32_t(dataWidth), uint32_t(dataHeight));
    // writeLevel gives GL no row length, so rows must be tightly packed. A level 60 pixels wide at
    // 4 bytes needs rowBytes of 240; a padded row of 256 is repacked even when the size already
    // matches.
    if (!dataCompressed && (swap || levelWidth != pixels.width || levelHeight != pixels.height || bottomUp ||
                            rowBytes != int64_t(levelWidth) * bytesPerPixel))
        pixels.fitToLevel(bytesPerPixel, levelWidth, levelHeight, bottomUp, swap);
    if (textureBase != dataBase && !pixels.convertTo(*this, textureBase)) return false;
    if (textureBase == 10) pixels.rotate4444();

    if (onWorker) {
        writeLevel(*glOwner, pixels.data, textureBase, pixels.width, pixels.height, levelWidth, levelHeight);
        return true;
    }
    ContextWorkScope scope(*glOwner);
    if (!scope.usable()) return false;
    writeLevel(*glOwner, pixels.data, textureBase, pixels.width, pixels.height, levelWidth, levelHeight);
    glOwner->setCachedUnitTexture(0, 0);
    return true;
}

// Writes level `uploadLevel` into the texture and into each level texture that holds it
// (texture t holds it as level uploadLevel - t), then samples the first level that is
// complete. GL's answer to the writes is not asked.
void GLTexture::writeLevel(GLResourceOwner& glOwner, const uint8_t* data, uint32_t dataFormat,
                           uint32_t dataWidth, uint32_t dataHeight, uint32_t levelWidth,
                           uint32_t levelHeight) {
    const render::GLFunctions& gl = glOwner.gl();
    gl.glActiveTexture(GL_TEXTURE0);
    // At alignment 4 GL would step 8 bytes for a 6-byte row and shift each following row, so the
    // formats with 2-byte alignment need their own setting.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, dataFormat == 9 || dataFormat == 10 ? 2 : 4);
    levelUploaded();
    const uint32_t writes = levelTexturesHolding(*this, uploadLevel);
    const bool compressed = dataFormat == kFormatCompressed || dataFormat == kFormatCompressedAlpha;
    for (uint32_t t = 0; t <= writes; ++t) {
        gl.glBindTexture(GL_TEXTURE_2D, t == 0 ? textureName : levelTextureNames[t - 1]);
        // Cannot go negative, because levelTexturesHolding returns at most `uploadLevel`. Level 3
        // with three level textures is written as levels 3, 2, 1 and 0.
        const GLint level = GLint(uploadLevel - t);
        if (compressed)
            gl.glCompressedTexImage2D(
                GL_TEXTURE_2D, level, internalFormat, GLsizei(levelWidth), GLsizei(levelHeight), 0,
                GLsizei(compressedLevelBytes(internalFormat, dataWidth, dataHeight)), data);
        else
            gl.glTexImage2D(GL_TEXTURE_2D, level, GLint(internalFormat), GLsizei(dataWidth),
                            GLsizei(dataHeight), 0, pixelFormat, pixelType, data);
    }
    // Must follow the loop: reaching sampled level 0 deletes the level textures that the loop
    // binds.
    if (streamingLevels != 0) setSampledLevel(glOwner, firstSampledLevel, id);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    resetSamplerState();
    renderedInto = false;
    dropCopyTexture(glOwner);
}

}  // namespace stage3d
