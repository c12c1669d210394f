/*
 * Creates, fills, binds and deletes one 2D GL texture through the function table of the drawing
 * context. `allocate` fixes the format and both sizes, `upload` uses them to convert and scale
 * pixels into the storage, and `bind` then puts the texture on a unit for drawing. A `textureName`
 * of 0 is the shared sign that there is no storage: `bind` and `upload` return false on it, and
 * `releaseTexture` returns the object to it. `allocate` and `upload` bind on whichever unit is
 * active and leave 0 bound there.
 */
#include "render/gpu/textures/GLTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/draw/GLDrawContext.h"

namespace render {

namespace {

// Unpack alignment for the low three bits of (address | row stride).
constexpr GLint kUnpackAlignment[8] = {8, 1, 2, 1, 4, 1, 2, 1};

}  // namespace

// Without a context the name is dropped and no GL call is made. The fields are reset on every
// path, so the next `allocate` cannot mistake the old format and size for storage it may reuse.
void GLTexture::releaseTexture(GLDrawContext* context, bool keepName) {
    if (textureName != 0 && !keepName && context) {
        context->ensureCurrent();
        context->gl().glDeleteTextures(1, &textureName);
    }
    textureName = 0;
    bound = 0;
    format = kNoTextureFormat;
    storageWidth = storageHeight = 0;
    m_contentWidth = m_contentHeight = 0;
    filter = GL_NEAREST;
}

bool GLTexture::bind(GLDrawContext* context, uint32_t unit, int32_t filterChoice) {
    context->ensureCurrent();
    if (textureName == 0) return false;
    const GLFunctions& gl = context->gl();
    gl.glActiveTexture(GL_TEXTURE0 + unit);
    gl.glBindTexture(GL_TEXTURE_2D, textureName);
    const uint32_t wanted = filterChoice == kFilterLinear ? GL_LINEAR : GL_NEAREST;
    // `filter` mirrors what the texture object holds, so the two parameters are sent only on a
    // change. Code that sets them elsewhere must update `filter` too.
    if (wanted != filter) {
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(wanted));
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(wanted));
        filter = wanted;
    }
    bound = 1;
    return true;
}

// Makes no `ensureCurrent` call, so the context must already be current. The given unit stays the
// active one afterwards.
void GLTexture::unbind(GLDrawContext* context, uint32_t unit) {
    const GLFunctions& gl = context->gl();
    gl.glActiveTexture(GL_TEXTURE0 + unit);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

bool GLTexture::allocate(GLDrawContext* context, int32_t width, int32_t height, uint32_t requested) {
    context->ensureCurrent();
    // A request that cannot be met also gives up the texture held so far. The range check has to
    // come before `requested` indexes the format table.
    if (width <= 0 || height <= 0 || requested >= kTextureFormatCount) {
        releaseTexture(context, false);
        return false;
    }
    const uint32_t alias = context->formatTable[requested].alias;
    // Compares content sizes, not storage sizes: two contents clamped to the same storage still
    // need different scale factors in `upload`.
    if (textureName != 0 && alias == format && uint32_t(width) == m_contentWidth &&
        uint32_t(height) == m_contentHeight)
        return true;
    const GLFunctions& gl = context->gl();
    if (textureName == 0) {
        gl.glGenTextures(1, &textureName);
        if (textureName == 0) return false;
    }
    format = alias;
    m_contentWidth = uint32_t(width);
    m_contentHeight = uint32_t(height);
    storageWidth = m_contentWidth;
    storageHeight = m_contentHeight;
    context->clampTextureSize(&storageWidth, &storageHeight);
    bound = 0;
    const TextureFormatEntry& entry = context->formatTable[alias];
    gl.glBindTexture(GL_TEXTURE_2D, textureName);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(entry.internalFormat), GLsizei(storageWidth),
                    GLsizei(storageHeight), 0, entry.format, entry.type, nullptr);
    // Storage the driver refused (out of memory, or a format pair it does not take)
    // is no texture: nothing may be drawn from it.
    if (context->drainGLErrors() != GL_NO_ERROR) {
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        releaseTexture(context, false);
        return false;
    }
    // GL's default minification filter expects mipmaps, and only level 0 exists here, so without
    // these calls the texture would be incomplete when sampled. Sending `filter` also keeps the
    // cached value true for a newly made name.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool GLTexture::upload(GLDrawContext* context, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       const void* pixels, size_t rowBytes, uint32_t sourceFormat, const uint32_t* palette) {
    if (!pixels || textureName == 0 || sourceFormat >= kTextureFormatCount) return false;
    context->ensureCurrent();
    const GLFunctions& gl = context->gl();
    const bool scaled = storageWidth != m_contentWidth || storageHeight != m_contentHeight;
    uint32_t sx = x, sy = y, sw = width, sh = height;
    if (scaled) {
        // The products are taken in 64 bits before dividing, and the quotients round down. With
        // content 4096 wide and storage 2048, x 100 and width 50 become 50 and 25, while a width
        // of 1 becomes 0 and is refused below.
        sx = uint32_t(uint64_t(x) * storageWidth / m_contentWidth);
        sy = uint32_t(uint64_t(y) * storageHeight / m_contentHeight);
        sw = uint32_t(uint64_t(width) * storageWidth / m_contentWidth);
        sh = uint32_t(uint64_t(height) * storageHeight / m_contentHeight);
    }
    if (sw == 0 || sh == 0 || sx + sw > storageWidth || sy + sh > storageHeight) return false;
    const TextureFormatEntry& entry = context->formatTable[format];
    const uint32_t sourceBits = kTextureFormatTable[sourceFormat].bitsPerPixel;
    const bool rowsPadded = uint64_t(rowBytes) * 8 != uint64_t(sourceBits) * width;
    // Pixels go to GL directly only when layout and size already match. Padded rows can still go
    // directly if the context can set a row length; otherwise the conversion packs them tightly.
    const bool convert = sourceFormat != format || scaled || formatNeedsConversion(sourceFormat, format) ||
                         (rowsPadded && !context->unpackSubimage);

    std::vector<uint8_t> buffer;
    const void* data = pixels;
    size_t stride = rowBytes;
    bool rowLengthSet = false;
    if (convert) {
        stride = size_t(entry.bitsPerPixel) * sw / 8;
        buffer.resize(stride * sh);
        // `scaleRows` only reads from its source, so the cast that removes const leads to no write
        // into the caller's pixels. The two accessor sizes, content and storage, give the scale.
        PixelConverter reader(sourceFormat, static_cast<uint8_t*>(const_cast<void*>(pixels)), rowBytes,
                              palette, width, height);
        PixelConverter writer(format, buffer.data(), stride, nullptr, sw, sh);
        scaleRows(reader, writer);
        data = buffer.data();
    } else if (rowsPadded) {
        // GL counts the row length in pixels: 16-bit rows of 208 bytes give 104, even if the
        // rectangle is only 100 wide.
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowBytes * 8 / sourceBits));
        rowLengthSet = true;
    }
    // GL rounds each row up to this alignment, so it must divide both the address and the stride.
    // A tight row of three 16-bit pixels has stride 6; at an address divisible by 8 the index is 6
    // and the alignment 2. An alignment of 4 would look for the second row at byte 8.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, kUnpackAlignment[(reinterpret_cast<uintptr_t>(data) | stride) % 8]);
    gl.glBindTexture(GL_TEXTURE_2D, textureName);
    if (sx == 0 && sy == 0 && sw == storageWidth && sh == storageHeight)
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(entry.internalFormat), GLsizei(sw), GLsizei(sh), 0,
                        entry.format, entry.type, data);
    else
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(sx), GLint(sy), GLsizei(sw), GLsizei(sh), entry.format,
                           entry.type, data);
    const GLenum error = context->drainGLErrors();
    // The row length is context state, not texture state, so it is put back whether or not the
    // upload failed; left set, it would skew later uploads.
    if (rowLengthSet) gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return error == GL_NO_ERROR;
}

// Asks only the GL context, so the answer does not depend on whether this texture has storage.
bool GLTexture::canClear(GLDrawContext* context) const {
    return context->getGLContext()->renderToTextures != 0;
}

}  // namespace render
