/*
 * Keeps a video frame twice: in staging memory, which writers fill without GL, and in textures,
 * which are made and refreshed on the GL side. writeYUV and writeRGB store pixels and mark them
 * pending through frameWritten; bind calls upload, which makes missing textures, sends pending
 * planes and then leaves them bound. Staging outlives the textures, so releaseTextures can drop
 * them and a later bind restores the picture. The class takes no lock of its own: whoever shares
 * it between threads must keep writes and uploads apart, as GLVideoFrameBuffer does.
 */
#include "render/gpu/video/GLVideoTexture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/context/SurfaceSize.h"

namespace render {

namespace {

// Fills staging memory and new textures, so storage that no frame has reached shows as grey and
// not as leftover memory.
constexpr uint8_t kNeutralGrey = 127;
// Bytes past the plane's rows that a staging buffer keeps, as decoders write a little
// beyond a row's end.
constexpr size_t kStagingSlack = 34;
constexpr uintptr_t kStagingAlignment = 32;

}  // namespace

GLVideoTexture::GLVideoTexture(GLES2DisplayContext* displayContext, int32_t width, int32_t height,
                               uint32_t flags)
    : GpuResource(displayContext),
      m_displayContext(displayContext),
      m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_flags(flags) {}

GLVideoTexture::~GLVideoTexture() {
    releaseTextures(false);
}

const GLFunctions& GLVideoTexture::gl() const {
    return m_displayContext->getGLContext()->gl();
}

bool GLVideoTexture::init() {
    if (!allocatePlanes()) return false;
    // Unlike allocatePlanes alone, this also makes the textures and so needs a current GL context.
    // A layout without planes has nothing to make and succeeds.
    return m_planeCount == 0 || createTextures();
}

bool GLVideoTexture::setLayout(uint32_t layout) {
    if (layout == m_layout) return true;
    // The old textures are deleted, not only forgotten: their storage would otherwise
    // stay with the GL context for as long as it lives.
    releaseTextures(false);
    // Must follow releaseTextures, which finds the names to delete through the planes and their
    // count; freePlanes wipes both.
    freePlanes();
    m_layout = layout;
    m_frameReady = false;
    return init();
}

bool GLVideoTexture::resize(int32_t width, int32_t height) {
    // Textures are dropped and not remade here, as their size no longer fits. The next upload
    // creates them, so only the deletion needs GL.
    releaseTextures(false);
    freePlanes();
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_frameReady = false;
    return allocatePlanes();
}

bool GLVideoTexture::allocatePlanes() {
    if (m_planeCount) return true;
    // Other layouts have no staging planes: the call succeeds with a plane count of 0, and upload
    // then answers false.
    if (m_layout != kLayoutRGBA && m_layout != kLayoutYUV420) return true;
    if (m_width == 0 || m_height == 0) return false;
    uint64_t width = uint64_t(m_width), height = uint64_t(m_height);
    GLContext* context = m_displayContext && getOwner() ? m_displayContext->getGLContext() : nullptr;
    // Applies to contexts that take only power-of-two textures. The frame keeps its own size and
    // fills the top left part of the larger storage.
    if (context && context->needsPowerOfTwoTextures) {
        width = uint64_t(powerOfTwoCover(m_width));
        height = uint64_t(powerOfTwoCover(m_height));
    }
    // A 1920 x 1080 frame gets storage of 1920 x 1088. Rounding after the power-of-two step keeps
    // a power of two: 16 becomes 32, and 64 stays.
    width = roundUpTo32(width);
    height = roundUpTo32(height);
    m_storageWidth = uint32_t(width);
    m_storageHeight = uint32_t(height);
    // Scales frame pixels by the storage size and not the frame size: with 1088 rows of storage,
    // the lower edge of a 1080-row frame lies at about 0.993.
    m_texCoordScale[0] = 1.0f / float(width);
    m_texCoordScale[1] = 1.0f / float(height);

    auto makePlane = [&](Plane& plane, uint64_t planeWidth, uint64_t planeHeight, GLenum format) {
        plane.width = uint32_t(planeWidth);
        plane.height = uint32_t(planeHeight);
        plane.format = format;
        plane.rowBytes = uint32_t(planeWidth * plane.bytesPerTexel());
        const uint64_t rows = planeHeight + ((m_flags & kLumaWithAlpha) ? 1 : 0);
        // The last term leaves room to move the start up to an aligned address. A 64 x 32 RGBA
        // plane without the extra row takes 256 * 32 + 34 + 31 = 8257 bytes.
        const uint64_t bytes = uint64_t(plane.rowBytes) * rows + kStagingSlack + kStagingAlignment - 1;
        // The sum is made in 64 bits and checked here, so the cast to size_t below cannot cut it
        // short where size_t has 32 bits.
        if (bytes > SIZE_MAX / 2) return false;
        plane.buffer.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
        if (!plane.buffer) return false;
        std::memset(plane.buffer.get(), kNeutralGrey, size_t(bytes));
        const uintptr_t at = reinterpret_cast<uintptr_t>(plane.buffer.get());
        // Moves the start to the next multiple of 32: an address 8 past one moves on by 24. The
        // outer remainder turns a shift of 32 into 0 for an address that is aligned already. The
        // memory itself is still owned through buffer.
        plane.data = plane.buffer.get() + ((kStagingAlignment - at % kStagingAlignment) % kStagingAlignment);
        return true;
    };
    bool made;
    if (m_layout == kLayoutRGBA) {
        m_planeCount = 1;
        made = makePlane(m_planes[0], width, height, GL_RGBA);
    } else {
        // Chroma is one plane of half width and half height with u and v side by side, u as
        // luminance and v as alpha. The storage size is a multiple of 32, so halving it is exact.
        m_planeCount = 2;
        made = makePlane(m_planes[0], width, height,
                         (m_flags & kLumaWithAlpha) ? GL_LUMINANCE_ALPHA : GL_LUMINANCE) &&
               makePlane(m_planes[1], width / 2, height / 2, GL_LUMINANCE_ALPHA);
    }
    // The count was set before the planes were made. Clearing it on failure keeps a half-made set
    // from passing for a complete one and lets a later call try again.
    if (!made) freePlanes();
    return made;
}

void GLVideoTexture::freePlanes() {
    for (Plane& plane : m_planes) plane = Plane{};
    m_planeCount = 0;
}

bool GLVideoTexture::createTextures() {
    if (m_texturesCreated) return true;
    if (!getOwner() || !m_displayContext || !m_displayContext->getGLContext() || m_planeCount == 0)
        return false;
    const GLFunctions& g = gl();
    bool created = true;
    for (int32_t i = 0; i < m_planeCount && created; ++i) {
        Plane& plane = m_planes[i];
        g.glGenTextures(1, &plane.texture);
        if (plane.texture == 0) {
            created = false;
            break;
        }
        g.glBindTexture(GL_TEXTURE_2D, plane.texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(m_filter));
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(m_filter));
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(plane.format), GLsizei(plane.width), GLsizei(plane.height), 0,
                       plane.format, GL_UNSIGNED_BYTE, nullptr);
        // glTexImage2D with a null pointer leaves the contents undefined, so the texture is filled
        // with grey. Going row by row needs a buffer of one row only.
        const std::vector<uint8_t> grey(plane.rowBytes, kNeutralGrey);
        for (uint32_t row = 0; row < plane.height; ++row)
            g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(row), GLsizei(plane.width), 1, plane.format,
                              GL_UNSIGNED_BYTE, grey.data());
        created = m_displayContext->drainGLErrors() == GL_NO_ERROR;
    }
    g.glBindTexture(GL_TEXTURE_2D, 0);
    if (!created) {
        // Nothing half made stays behind; the next upload tries again.
        for (Plane& plane : m_planes)
            if (plane.texture) g.glDeleteTextures(1, &plane.texture), plane.texture = 0;
        return false;
    }
    m_texturesCreated = true;
    return true;
}

// The two marks differ: ready says the present staging planes hold a picture, pending says the
// textures do not have it yet. Releasing the textures sets pending again, while a new size or
// layout clears ready.
void GLVideoTexture::frameWritten() {
    m_frameReady = true;
    m_uploadPending = true;
}

void GLVideoTexture::writeYUV(const VideoFrameRows& frame, int32_t firstRow, int32_t rowCount,
                              size_t lumaStride, size_t chromaStride) {
    // The frame's pointers refer to row 0 of the whole picture, not to the first row of the band;
    // the rows below are indexed from there.
    if (m_layout != kLayoutYUV420 || m_planeCount < 2 || !frame.y) return;
    // A band that starts above the frame loses its upper part: firstRow -2 with 10 rows becomes
    // rows 0 to 7.
    if (firstRow < 0) {
        rowCount += firstRow;
        firstRow = 0;
    }
    // The sum is made in 64 bits, so a large rowCount cannot overflow before it is cut to the
    // frame's height.
    const int32_t end = int32_t(std::min<int64_t>(int64_t(firstRow) + std::max(rowCount, 0), m_height));
    if (end <= firstRow) return;
    const uint32_t width = uint32_t(m_width);
    // The rows past the frame's last one take its samples whenever the frame's last row
    // is written, so bilinear samples at the bottom edge never reach the grey storage.
    const bool lastRowWritten = end == m_height;

    Plane& luma = m_planes[0];
    const uint32_t texel = luma.bytesPerTexel();
    // When a source row is exactly as long as a staging row, the band is copied in one block,
    // including the columns past the frame's width.
    if (texel == 1 && !(width & 1) && lumaStride == luma.rowBytes) {
        std::memcpy(luma.data + size_t(firstRow) * luma.rowBytes, frame.y + size_t(firstRow) * lumaStride,
                    size_t(end - firstRow) * luma.rowBytes);
    } else {
        for (int32_t row = firstRow; row < end; ++row) {
            uint8_t* out = luma.data + size_t(row) * luma.rowBytes;
            const uint8_t* in = frame.y + size_t(row) * lumaStride;
            if (texel == 2) {
                const uint8_t* alpha = frame.alpha ? frame.alpha + size_t(row) * lumaStride : nullptr;
                for (uint32_t x = 0; x < width; ++x) {
                    out[2 * x] = in[x];
                    // A frame without an alpha plane is stored as fully opaque.
                    out[2 * x + 1] = alpha ? alpha[x] : 255;
                }
            } else {
                std::memcpy(out, in, width);
            }
            // Repeats the last sample once to the right, so that bilinear sampling at the right
            // edge does not mix in grey.
            if (width < luma.width) std::memcpy(out + width * texel, out + (width - 1) * texel, texel);
        }
    }
    if (lastRowWritten && uint32_t(m_height) < luma.height)
        std::memcpy(luma.data + size_t(m_height) * luma.rowBytes,
                    luma.data + size_t(m_height - 1) * luma.rowBytes, luma.rowBytes);

    Plane& chroma = m_planes[1];
    // Without u the chroma plane keeps what it held before. With u but no v, u is taken to hold
    // both already interleaved.
    if (frame.u) {
        // An odd width rounds up: 5 luma columns need 3 chroma pairs.
        const uint32_t pairs = (width + 1) / 2;
        // A chroma row goes with the even luma row of its pair. A band of rows 3 to 7 starts at
        // row 4 and writes chroma rows 2 and 3; chroma row 1 belongs to the band that holds row 2.
        for (int32_t row = firstRow + (firstRow & 1); row < end; row += 2) {
            const size_t chromaRow = size_t(row / 2);
            if (chromaRow >= chroma.height) break;
            uint8_t* out = chroma.data + chromaRow * chroma.rowBytes;
            if (frame.v) {
                const uint8_t* u = frame.u + chromaRow * chromaStride;
                const uint8_t* v = frame.v + chromaRow * chromaStride;
                for (uint32_t i = 0; i < pairs; ++i) {
                    out[2 * i] = u[i];
                    out[2 * i + 1] = v[i];
                }
            } else {
                std::memcpy(out, frame.u + chromaRow * chromaStride, size_t(pairs) * 2);
            }
            if (pairs < chroma.width) std::memcpy(out + 2 * pairs, out + 2 * (pairs - 1), 2);
        }
        // For a frame 5 rows high the last chroma row is 2, from luma row 4, and row 3 becomes its
        // copy if the storage has one.
        const size_t lastRow = size_t(m_height - 1) / 2;
        if (lastRowWritten && lastRow + 1 < chroma.height)
            std::memcpy(chroma.data + (lastRow + 1) * chroma.rowBytes,
                        chroma.data + lastRow * chroma.rowBytes, chroma.rowBytes);
    }
    frameWritten();
}

void GLVideoTexture::writeRGB(const uint8_t* pixels, size_t stride, bool hasAlpha) {
    // allocatePlanes makes no plane for a zero size, so past this check width - 1 and m_height - 1
    // cannot drop below zero.
    if (m_layout != kLayoutRGBA || m_planeCount < 1 || !pixels) return;
    Plane& plane = m_planes[0];
    const uint32_t width = uint32_t(m_width);
    for (int32_t row = 0; row < m_height; ++row) {
        uint8_t* out = plane.data + size_t(row) * plane.rowBytes;
        const uint8_t* in = pixels + size_t(row) * stride;
        if (hasAlpha) {
            // Input with alpha has four bytes a pixel in the staging order already; input without
            // has three, and gets an alpha of 255 below.
            std::memcpy(out, in, size_t(width) * 4);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            out[4 * x] = in[3 * x];
            out[4 * x + 1] = in[3 * x + 1];
            out[4 * x + 2] = in[3 * x + 2];
            out[4 * x + 3] = 255;
        }
    }
    // As for 4:2:0 frames, the column and the row past the frame repeat its edge.
    if (width < plane.width)
        for (int32_t row = 0; row < m_height; ++row) {
            uint8_t* out = plane.data + size_t(row) * plane.rowBytes;
            std::memcpy(out + size_t(width) * 4, out + size_t(width - 1) * 4, 4);
        }
    if (uint32_t(m_height) < plane.height)
        std::memcpy(plane.data + size_t(m_height) * plane.rowBytes,
                    plane.data + size_t(m_height - 1) * plane.rowBytes, plane.rowBytes);
    // Taken from the kind of input and not from its pixels: a picture with alpha counts as
    // translucent even if each pixel is opaque. descriptionFlags reports it.
    m_translucent = hasAlpha;
    frameWritten();
}

bool GLVideoTexture::upload() {
    if (m_planeCount == 0) return false;
    if (!m_texturesCreated && !createTextures()) return false;
    // Before the first picture this still succeeds, and the grey textures are what gets drawn.
    if (!m_frameReady || !m_uploadPending) return true;
    const GLFunctions& g = gl();
    for (int32_t i = 0; i < m_planeCount; ++i) {
        const Plane& plane = m_planes[i];
        // The upload uses units from 0 on, whatever units the caller wants; bind then binds the
        // textures again at its own base unit.
        g.glActiveTexture(GL_TEXTURE0 + GLenum(i));
        g.glBindTexture(GL_TEXTURE_2D, plane.texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        g.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(plane.width), GLsizei(plane.height), plane.format,
                          GL_UNSIGNED_BYTE, plane.data);
        // Returning here leaves the upload pending, so the next bind sends all planes again.
        if (m_displayContext->drainGLErrors() != GL_NO_ERROR) return false;
    }
    m_uploadPending = false;
    return true;
}

bool GLVideoTexture::bind(uint32_t unitBase, int32_t quality) {
    if (!upload()) return false;
    const GLFunctions& g = gl();
    // Counting down makes the first plane the last one bound, which leaves the base unit active
    // for the caller.
    for (int32_t i = m_planeCount - 1; i >= 0; --i) {
        g.glActiveTexture(GL_TEXTURE0 + unitBase + GLenum(i));
        g.glBindTexture(GL_TEXTURE_2D, m_planes[i].texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(m_filter));
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(m_filter));
    }
    m_filter = quality == 2 ? GL_LINEAR : GL_NEAREST;
    return true;
}

// A display context that goes takes this resource off its list after releasing it, so
// without an owner there is no GL context left to delete names in.
void GLVideoTexture::releaseTextures(bool keepNames) {
    // keepNames only skips the deletion in GL; the planes forget their names below in either case.
    if (m_texturesCreated && !keepNames && getOwner() && m_displayContext->makeCurrent())
        for (int32_t i = 0; i < m_planeCount; ++i)
            if (m_planes[i].texture) gl().glDeleteTextures(1, &m_planes[i].texture);
    for (Plane& plane : m_planes) plane.texture = 0;
    m_texturesCreated = false;
    // New textures start out grey, so the picture in staging has to be sent again even if it was
    // uploaded before.
    m_uploadPending = true;
}

bool GLVideoTexture::bind(GLDrawContext*, uint32_t unit, int32_t, int32_t filter) {
    return bind(unit, filter == kFilterNearest ? 0 : 2);
}

void GLVideoTexture::unbind(GLDrawContext*, uint32_t unit) {
    // Without an owner there may be no GL context behind gl().
    if (!getOwner()) return;
    const GLFunctions& g = gl();
    for (int32_t i = m_planeCount - 1; i >= 0; --i) {
        g.glActiveTexture(GL_TEXTURE0 + unit + GLenum(i));
        g.glBindTexture(GL_TEXTURE_2D, 0);
    }
}

uint32_t GLVideoTexture::descriptionFlags(GLDrawContext*) {
    if (m_layout == kLayoutRGBA) return m_translucent ? uint32_t(kTextureTranslucent) : 0u;
    if (m_layout != kLayoutYUV420) return 0;
    const uint32_t pair = (m_flags & kLumaWithAlpha) ? uint32_t(kTextureYUVWithAlpha | kTextureTranslucent)
                                                     : uint32_t(kTextureOpaqueYUV);
    // The colour space bits are added for 4:2:0 frames only; an RGBA frame ignores what
    // setColourSpace stored.
    return pair | m_colourSpaceBits;
}

void GLVideoTexture::setColourSpace(uint32_t space, bool fullRange) {
    static constexpr uint32_t kSpaceBits[] = {0, kTextureBT709, kTextureSMPTE240M, kTextureFCC};
    // Space 1 with full range gives the BT.709 and full-range bits together. Space 0 and values
    // above 3 add no space bit, and the bounds check keeps the latter out of the table.
    m_colourSpaceBits =
        (space < 4 ? kSpaceBits[space] : 0u) | (fullRange ? uint32_t(kTextureFullRangeYUV) : 0u);
}

// The RGBA staging holds R, G, B, A in that order, as the fills sample it: the plain
// program draws it.
int32_t GLVideoTexture::quadProgramKind() const {
    return m_layout == kLayoutRGBA ? 0 : m_layout == kLayoutYUV420 ? 9 : 3;
}

}  // namespace render
