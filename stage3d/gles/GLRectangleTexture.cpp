/*
 * Creates the GL texture on first need and fills it from the caller's pixels. An upload first
 * makes sure that storage exists, then brings the pixels to the texture's size, row packing and
 * base format in memory, and last hands them to GL in one call. On a worker the GL work runs
 * directly; otherwise it runs inside a ContextWorkScope, which must be usable, and the owner's
 * record of unit 0 is set to 0 to match. A zero `textureName` means that there is no storage yet.
 */
#include "stage3d/gles/GLRectangleTexture.h"

#include "render/gpu/context/GLFunctions.h"
#include "stage3d/gles/GLLevelPixels.h"
#include "stage3d/gles/GLResourceOwner.h"

namespace stage3d {

GLRectangleTexture::GLRectangleTexture(GLResourceOwner* owner, uint32_t width, uint32_t height,
                                       uint32_t format, bool optimizeForRenderToTexture)
    : RectangleTextureCore(owner->core(), width, height, format, optimizeForRenderToTexture),
      GLTextureBinding(GL_TEXTURE_2D, owner) {}

GLRectangleTexture::~GLRectangleTexture() {
    if (context) releaseGLObjects();
}

void GLRectangleTexture::detachContext() {
    // Goes before the core's detach, so that the release still runs with `context` as the texture
    // used it.
    releaseGLObjects();
    RectangleTextureCore::detachContext();
}

void GLRectangleTexture::releaseGLObjects() {
    releaseTextureGLObjects(*this);
    height = 0;
}

bool GLRectangleTexture::prepareStorage(bool, bool onWorker) {
    GLResourceOwner* glOwner = owner();
    if (!glOwner || !validateSize()) return false;
    // Storage that exists is kept, so each upload can call this at no cost.
    if (textureName) return true;
    if (!selectGLFormat(*glOwner, format, 0)) return false;
    resetSamplerState();
    // A worker binds in its own GL context: the owner's record of unit 0 stays true.
    if (onWorker) return allocate(*glOwner);
    glOwner->setCachedUnitTexture(0, 0);
    ContextWorkScope scope(*glOwner);
    return scope.usable() && allocate(*glOwner);
}

bool GLRectangleTexture::allocate(GLResourceOwner& glOwner) {
    const render::GLFunctions& gl = glOwner.gl();
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glGenTextures(1, &textureName);
    if (!textureName) return false;
    gl.glBindTexture(GL_TEXTURE_2D, textureName);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), GLsizei(width), GLsizei(height), 0, pixelFormat,
                    pixelType, nullptr);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minifying filter reads mipmaps, which would leave a texture with a single level
    // incomplete.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    streamingLevels = 0;
    samplingName = textureName;
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return noGLError(gl);
}

bool GLRectangleTexture::uploadPixels(const uint8_t* data, int64_t rowBytes, uint32_t dataFormat,
                                      int32_t dataWidth, int32_t dataHeight, bool bottomUp, bool onWorker) {
    if (dataWidth < 1 || dataHeight < 1 || isCompressedFormatCode(dataFormat)) return false;
    const TextureFormatInfo* dataInfo = textureFormatInfo(dataFormat);
    if (!data || !dataInfo) return false;
    if (!prepareStorage(false, onWorker) || !isValid()) return false;
    GLResourceOwner* glOwner = owner();
    const TextureFormatInfo* textureInfo = textureFormatInfo(format);
    if (!glOwner || !textureInfo) return false;

    const uint32_t bytesPerPixel = dataInfo->bytesPerBlock;
    // The product is taken in 64 bits, so a large width cannot wrap. A row of 100 four-byte pixels
    // needs 400 bytes; 416 passes too and is repacked below.
    if (rowBytes < int64_t(dataWidth) * bytesPerPixel) return false;
    const uint32_t dataBase = dataInfo->baseFormat;
    // Formats are compared by their base formats, as for 2D textures, so that sRGB data
    // and textures take each other's linear pixels unconverted.
    const uint32_t textureBase = textureInfo->baseFormat;
    const bool swap = dataBase == kFormatBgra && textureBase == kFormatBgra;
    GLLevelPixels pixels(data, rowBytes, dataBase, uint32_t(dataWidth), uint32_t(dataHeight));
    if (swap || width != pixels.width || height != pixels.height || bottomUp ||
        rowBytes != int64_t(bytesPerPixel) * dataWidth)
        pixels.fitToLevel(bytesPerPixel, width, height, bottomUp, swap);
    // Conversion follows the fitting, so it handles just the pixels that the level keeps.
    if (dataBase != textureBase && !pixels.convertTo(*this, textureBase)) return false;
    if (pixels.format == 10) pixels.rotate4444();

    if (onWorker) {
        writeLevel(*glOwner, pixels.data, pixels.width, pixels.height);
    } else {
        ContextWorkScope scope(*glOwner);
        if (!scope.usable()) return false;
        writeLevel(*glOwner, pixels.data, pixels.width, pixels.height);
        glOwner->setCachedUnitTexture(0, 0);
    }
    notUploaded = false;
    return true;
}

void GLRectangleTexture::writeLevel(GLResourceOwner& glOwner, const uint8_t* data, uint32_t dataWidth,
                                    uint32_t dataHeight) {
    const render::GLFunctions& gl = glOwner.gl();
    gl.glActiveTexture(GL_TEXTURE0);
    // GL rounds the row length up to this alignment. Three two-byte pixels take 6 bytes, which an
    // alignment of 4 would read as 8, skewing the rows that follow.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, format == 9 || format == 10 ? 2 : 4);
    gl.glBindTexture(GL_TEXTURE_2D, textureName);
    // The data is described by the texture's own format and type, not the caller's, so it must
    // already be converted and tightly packed.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), GLsizei(dataWidth), GLsizei(dataHeight), 0,
                    pixelFormat, pixelType, data);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    resetSamplerState();
}

}  // namespace stage3d
