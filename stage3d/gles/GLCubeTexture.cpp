/*
 * Keeps a cube texture in GL and fills it one face and level at a time. The first upload makes
 * prepareStorage settle an edge the device accepts and allocateFaces define empty levels; later
 * uploads find textureName set and go straight to the pixels. uploadPixels fits, converts and if
 * need be shrinks the data, then writes it to the texture and to the level textures that hold that
 * level. width is the stored edge and sizeShift the number of halvings taken off the asked one, so
 * width << sizeShift gives the asked size back.
 */
#include "stage3d/gles/GLCubeTexture.h"

#include <algorithm>
#include <bit>
#include <memory>

#include "render/gpu/context/GLFunctions.h"
#include "stage3d/gles/GLDeviceCapabilities.h"
#include "stage3d/gles/GLLevelPixels.h"
#include "stage3d/gles/GLResourceOwner.h"

namespace stage3d {

namespace {

GLenum faceTarget(uint32_t face) {
    // The six GL face targets are consecutive values, so face 3 gives
    // GL_TEXTURE_CUBE_MAP_NEGATIVE_Y. The face must be below 6.
    return GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
}

// Wrap modes belong to the texture object bound at the moment, so this has to run after the bind
// and again for each level texture.
void clampToEdge(const render::GLFunctions& gl) {
    gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

// The owner is dereferenced here and must not be null.
GLCubeTexture::GLCubeTexture(GLResourceOwner* owner, uint32_t size, uint32_t format,
                             bool optimizeForRenderToTexture, uint32_t streamingLevels)
    : CubeTextureCore(owner->core(), size, format, optimizeForRenderToTexture, streamingLevels),
      GLTextureBinding(GL_TEXTURE_CUBE_MAP, owner) {}

GLCubeTexture::~GLCubeTexture() {
    if (context) releaseGLObjects();
}

void GLCubeTexture::detachContext() {
    // The GL objects go first, while the base class is still attached to its context.
    releaseGLObjects();
    CubeTextureCore::detachContext();
}

void GLCubeTexture::releaseGLObjects() {
    releaseTextureGLObjects(*this);
}

// Does no GL work and ignores the face: a target is ready once an upload or prepareStorage has
// created the texture.
bool GLCubeTexture::prepareAsRenderTarget(uint32_t) {
    return context && textureName != 0;
}

bool GLCubeTexture::finishRenderTarget(uint32_t) {
    return context && textureName != 0;
}

// The edge is halved until the device takes it; the halvings are kept only once the
// format has a GL format, so that a refused attempt can be repeated.
bool GLCubeTexture::prepareStorage(bool, bool) {
    if (textureName) return true;
    GLResourceOwner* glOwner = owner();
    if (!glOwner || !validateSize()) return false;
    chooseDefaultEncoding(*this);
    resetLevels();
    const uint32_t largest = glOwner->device().maxCubeTextureSize;
    uint32_t edge = width, shift = sizeShift;
    // With an asked edge of 4096 and a device limit of 1024, this ends with edge 1024 and shift 2.
    // Locals are used so that a return below leaves width and sizeShift alone.
    while (edge > largest && edge > 1) {
        edge >>= 1;
        ++shift;
    }
    if (!selectGLFormat(*glOwner, format, compressedEncoding)) return false;
    width = edge;
    sizeShift = shift;
    resetSamplerState();
    // The allocation binds and unbinds textures behind the cache's back, so the entry for unit 0
    // is cleared.
    glOwner->setCachedUnitTexture(0, 0);
    ContextWorkScope scope(*glOwner);
    return scope.usable() && allocateFaces(*glOwner);
}

// Every face of the texture and of each level texture gets the whole chain from level 0.
bool GLCubeTexture::allocateFaces(GLResourceOwner& glOwner) {
    const render::GLFunctions& gl = glOwner.gl();
    const uint32_t levelTextures = std::min(streamingLevels, kMaxLevelTextures);
    const bool compressed = isCompressedFormatCode(format);
    generateNames(gl, levelTextures);
    std::unique_ptr<uint8_t[]> zeros;
    for (uint32_t t = 0; t <= levelTextures; ++t) {
        gl.glBindTexture(GL_TEXTURE_CUBE_MAP, t == 0 ? textureName : levelTextureNames[t - 1]);
        for (uint32_t face = 0; face < kFaces; ++face) {
            GLint level = 0;
            // A width of 8 defines levels 0 to 3 with edges 8, 4, 2 and 1; the next shift gives 0
            // and ends the loop.
            for (uint32_t edge = width; edge >= 1; edge >>= 1, ++level)
                if (!defineEmptyLevel(gl, faceTarget(face), level, edge, edge, compressed, zeros)) {
                    gl.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
                    return false;
                }
        }
    }
    zeros.reset();
    gl.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return noGLError(gl);
}

bool GLCubeTexture::uploadPixels(const uint8_t* data, int64_t rowBytes, uint32_t dataFormat,
                                 int32_t dataWidth, int32_t dataHeight, bool bottomUp, bool onWorker) {
    const TextureFormatInfo* dataInfo = textureFormatInfo(dataFormat);
    // The bound on the level keeps the shift below defined, and the bound on the face protects the
    // index into missingLevels.
    if (!data || !dataInfo || dataWidth < 1 || dataHeight < 1 || uploadLevel >= 32 || uploadFace >= kFaces)
        return false;
    if (!prepareStorage(false, onWorker) || !isValid()) return false;
    GLResourceOwner* glOwner = owner();
    const TextureFormatInfo* textureInfo = textureFormatInfo(format);
    if (!glOwner || !textureInfo) return false;

    const uint32_t bytesPerPixel = dataInfo->bytesPerBlock;
    // This is the edge of the asked level, not the stored one: width 1024 with sizeShift 2 gives
    // 2048 for level 1. The 64-bit step keeps the left shift from overflowing.
    uint32_t edge = uint32_t((uint64_t(width) << sizeShift) >> uploadLevel);
    if (edge < 1) return false;
    const uint32_t maxLevel = mipLevelCount(width, width, 0) - 1;
    // Formats are compared by their base formats, as for 2D textures, so that sRGB data
    // and textures take each other's linear pixels unconverted.
    const uint32_t dataBase = dataInfo->baseFormat;
    const bool dataCompressed = dataBase == kFormatCompressed || dataBase == kFormatCompressedAlpha;
    if (!dataCompressed && rowBytes < int64_t(dataWidth) * bytesPerPixel) return false;
    const uint32_t textureBase = textureInfo->baseFormat;
    const bool swap = dataBase == kFormatBgra && textureBase == kFormatBgra;

    GLLevelPixels pixels(data, rowBytes, dataBase, uint32_t(dataWidth), uint32_t(dataHeight));
    // GL is given no row length, so the rows must be tightly packed. An edge of 256 at 4 bytes a
    // pixel needs exactly 1024 bytes a row; a pitch of 1040 goes through fitToLevel even when the
    // size already matches.
    if (!dataCompressed && (swap || edge != pixels.width || edge != pixels.height || bottomUp ||
                            rowBytes != int64_t(edge) * bytesPerPixel))
        pixels.fitToLevel(bytesPerPixel, edge, edge, bottomUp, swap);
    if (textureBase != dataBase && !pixels.convertTo(*this, textureBase)) return false;
    const uint32_t pixelFormatCode = pixels.format;
    if (pixelFormatCode == 10) pixels.rotate4444();
    // Looked up again because the conversion may have changed the pixel size; bytesPerPixel still
    // describes the caller's data.
    const uint32_t pixelBytes = textureFormatInfo(pixelFormatCode)->bytesPerBlock;

    const bool compressed = isCompressedFormatCode(format);
    if (!compressed && sizeShift >= 1) {
        // Uncompressed levels keep their number and shrink by sizeShift. With width 1024 and
        // sizeShift 2, asked level 1 goes from 2048 to 512, the edge of stored level 1. Asked
        // level 11 has edge 2, which would shrink to nothing, so it is handled apart.
        if ((edge >> sizeShift) < 1)
            return writeBeyondReducedChain(*glOwner, pixels, edge, maxLevel, pixelBytes);
        pixels.halve(sizeShift, pixelBytes);
        edge >>= sizeShift;
    }

    ContextWorkScope scope(*glOwner);
    if (!scope.usable()) return false;
    const render::GLFunctions& gl = glOwner->gl();
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_CUBE_MAP, textureName);
    // Unpack alignment is context state that outlasts the call, so it is set before each upload.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, pixelFormatCode == 9 || pixelFormatCode == 10 ? 2 : 4);
    levelUploaded();
    const uint32_t writes = levelTexturesHolding(*this, uploadLevel);
    if (!compressed) {
        // Level texture t holds the chain shifted by t: asked level 3 goes to level 3 of the main
        // texture, level 2 of the first level texture and level 1 of the second. The subtraction
        // is unsigned, so t must not pass uploadLevel.
        for (uint32_t t = 0; t <= writes; ++t) {
            gl.glBindTexture(GL_TEXTURE_CUBE_MAP, t == 0 ? textureName : levelTextureNames[t - 1]);
            gl.glTexImage2D(faceTarget(uploadFace), GLint(uploadLevel - t), GLint(internalFormat),
                            GLsizei(edge), GLsizei(edge), 0, pixelFormat, pixelType, pixels.data);
            clampToEdge(gl);
        }
    } else {
        // The levels finer than the stored chain are dropped; they count as uploaded.
        if (uploadLevel < sizeShift) {
            gl.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            glOwner->setCachedUnitTexture(0, 0);
            return true;
        }
        // Compressed blocks are not halved; the level number shifts instead. With an asked edge of
        // 4096 and sizeShift 2, asked level 3 has edge 512 and becomes stored level 1 of the 1024
        // chain.
        const uint32_t storedLevel = uploadLevel - sizeShift;
        const GLsizei bytes = GLsizei(compressedLevelBytes(internalFormat, pixels.width, pixels.height));
        for (uint32_t t = 0; t <= std::min(writes, storedLevel); ++t) {
            gl.glBindTexture(GL_TEXTURE_CUBE_MAP, t == 0 ? textureName : levelTextureNames[t - 1]);
            gl.glCompressedTexImage2D(faceTarget(uploadFace), GLint(storedLevel - t), internalFormat,
                                      GLsizei(edge), GLsizei(edge), 0, bytes, pixels.data);
            clampToEdge(gl);
        }
    }
    finishLevelWrite(*glOwner, maxLevel);
    return true;
}

// The asked levels maxLevel .. maxLevel + sizeShift all land on the stored 1 x 1 level;
// only a level finer than every one of them already present is written. A level that is
// not written still counts as uploaded, so that the texture can become complete.
bool GLCubeTexture::writeBeyondReducedChain(GLResourceOwner& glOwner, GLLevelPixels& pixels, uint32_t edge,
                                            uint32_t maxLevel, uint32_t bytesPerPixel) {
    // Bit i of span stands for asked level maxLevel + i. A sizeShift of 2 gives binary 111; the
    // guard avoids a shift by 32, which is undefined.
    const uint32_t span = sizeShift + 1 >= 32 ? 0xFFFFFFFF : (uint32_t(1) << (sizeShift + 1)) - 1;
    const uint32_t present = span & ~(missingLevels[uploadFace] >> maxLevel);
    // The lowest set bit is the finest level present. With maxLevel 10 and just level 12 present,
    // present is 4 and best is 12, so level 11 is written. With none present, 100 lies above any
    // accepted uploadLevel and the write goes ahead.
    const uint32_t best = present ? maxLevel + uint32_t(std::countr_zero(present)) : 100;
    if (streamingLevels == 0 || uploadLevel >= best) {
        levelUploaded();
        return true;
    }
    // Comes after the test above, which must see the levels as they were before this upload.
    levelUploaded();
    // At sizeShift 1 the one level that gets here already has edge 1, so halving starts to matter
    // at 2.
    if (sizeShift >= 2 && edge >= 2) pixels.halve(32, bytesPerPixel);
    ContextWorkScope scope(glOwner);
    if (!scope.usable()) return false;
    const render::GLFunctions& gl = glOwner.gl();
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_CUBE_MAP, textureName);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, pixels.format == 9 || pixels.format == 10 ? 2 : 4);
    gl.glTexImage2D(faceTarget(uploadFace), GLint(maxLevel), GLint(internalFormat), 1, 1, 0, pixelFormat,
                    pixelType, pixels.data);
    clampToEdge(gl);
    finishLevelWrite(glOwner, maxLevel);
    return true;
}

void GLCubeTexture::finishLevelWrite(GLResourceOwner& glOwner, uint32_t maxLevel) {
    // The sampled level is capped at maxLevel, the last one in the stored chain.
    if (streamingLevels != 0) setSampledLevel(glOwner, std::min(int32_t(maxLevel), firstSampledLevel), id);
    glOwner.gl().glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    resetSamplerState();
    glOwner.setCachedUnitTexture(0, 0);
    // The pixels have changed, so the record of rendered faces and the copy texture no longer
    // apply.
    renderedFaces = 0;
    dropCopyTexture(glOwner);
}

}  // namespace stage3d
