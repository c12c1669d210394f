#pragma once
// A decoded video frame as GL textures of one GL display context, in one of two
// layouts: one RGBA plane (layout 1), or a luma plane and a chroma plane of half the
// size in both directions whose texels hold the U and V samples side by side (layout
// 3, 4:2:0). The decoder writes a frame into staging planes in CPU memory; the planes
// go to GL on the next upload, which a bind runs first. Fills sample it as a texture
// source: a layout-3 frame as an opaque YUV pair (or a YUV pair with alpha when its
// luma texels carry an alpha byte), which the fill program turns into RGB.
//
// Storage: the frame size, as powers of two where the driver needs them, then rounded
// up to multiples of 32. Staging planes start as neutral grey (every byte 127), and so
// do new textures. A frame repeats its last column and its last row (and its last
// chroma pair and row) into the texels past it, whatever its size, so bilinear samples
// at the edge see no grey (luma rows copied in one block keep their own padding).
//
// A bind applies the filter chosen by the bind before it (linear the first time) and
// chooses the next one from its quality: linear for quality 2, else nearest.
//
// Registered with its display context as a GPU resource: a release deletes the
// textures and a restore forgets their names, and the next upload makes them again
// from the staging planes. A texture whose display context has gone touches no GL.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/gpu/context/GLFunctions.h"
#include "render/gpu/context/GpuResource.h"
#include "render/gpu/textures/TextureSource.h"

namespace render {

class GLES2DisplayContext;

// The rows of one decoded frame, each plane addressed from the frame's top row. With
// `v` null, `u` holds the chroma pairs interleaved (U first). `alpha` is the second
// luma-like plane of a frame with alpha, sampled as the luma is.
struct VideoFrameRows {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    const uint8_t* alpha = nullptr;
};

class GLVideoTexture final : public GpuResource, public TextureSource {
public:
    enum Layout : uint32_t { kNoLayout = 0, kLayoutRGBA = 1, kLayoutYUV420 = 3 };
    // Creation flag: the luma plane is two bytes a texel (luma, alpha).
    static constexpr uint32_t kLumaWithAlpha = 0x8000;
    static constexpr int32_t kMaxPlanes = 2;

    struct Plane {
        GLuint texture = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        GLenum format = 0;
        uint32_t rowBytes = 0;
        std::unique_ptr<uint8_t[]> buffer;
        uint8_t* data = nullptr;  // `buffer` aligned to 32 bytes
        uint32_t bytesPerTexel() const {
            return format == GL_RGBA ? 4 : format == GL_LUMINANCE_ALPHA ? 2 : 1;
        }
    };

    // Layout 3; `init` makes the planes.
    GLVideoTexture(GLES2DisplayContext* displayContext, int32_t width, int32_t height, uint32_t flags);
    ~GLVideoTexture() override;
    GLVideoTexture(const GLVideoTexture&) = delete;
    GLVideoTexture& operator=(const GLVideoTexture&) = delete;

    // Allocates the staging planes and creates the textures; false when either fails
    // (a layout without planes succeeds).
    bool init();
    // A new layout releases the textures (keeping nothing), frees the planes and runs
    // `init` again; false when that fails.
    bool setLayout(uint32_t layout);
    // A new frame size: the textures go (made again at the next upload) and the staging
    // planes are made again at the size; false when they cannot be.
    bool resize(int32_t width, int32_t height);
    // Layout 3: frame rows `firstRow` .. `firstRow + rowCount - 1` (clipped to the frame)
    // into the staging planes.
    void writeYUV(const VideoFrameRows& frame, int32_t firstRow, int32_t rowCount, size_t lumaStride,
                  size_t chromaStride);
    // Layout 1: the whole frame, three bytes R, G, B a pixel made opaque, or with
    // `hasAlpha` four bytes R, G, B, A (premultiplied) a pixel copied as they are.
    void writeRGB(const uint8_t* pixels, size_t stride, bool hasAlpha);
    // The staging planes into the textures when a frame is waiting, creating the
    // textures first when there are none; false without planes or on a GL error.
    bool upload();
    // Uploads, then binds plane i to unit `unitBase + i` (the last plane first).
    bool bind(uint32_t unitBase, int32_t quality);
    // Deletes the textures unless `keepNames` (names that died with their context);
    // the next upload creates them again.
    void releaseTextures(bool keepNames);

    // Resource.
    void release() override { releaseTextures(false); }
    bool restore() override {
        releaseTextures(true);
        return true;
    }

    // Texture source.
    bool bind(GLDrawContext* context, uint32_t unit, int32_t lodBias, int32_t filter) override;
    void unbind(GLDrawContext* context, uint32_t unit) override;
    uint32_t storageWidth() override { return m_storageWidth; }
    uint32_t storageHeight() override { return m_storageHeight; }
    uint32_t descriptionFlags(GLDrawContext* context) override;
    uint32_t contentWidth() override { return uint32_t(m_width); }
    uint32_t contentHeight() override { return uint32_t(m_height); }

    // The YUV conversion the fill applies: colour space 0 BT.601, 1 BT.709, 2 SMPTE
    // 240M, 3 FCC; video range (16-235) unless `fullRange`.
    void setColourSpace(uint32_t space, bool fullRange);

    // What the render interface is told of the texture: 0x14 for luma with alpha, else
    // 0x08, with the flags word.
    uint32_t textureKind() const { return ((m_flags & kLumaWithAlpha) ? 0x14u : 0x08u) | m_renderFlags; }
    // The textured-quad program that draws the layout: 0 (plain) for RGBA, 9 (luma and
    // chroma planes) for 4:2:0, 3 (nothing to sample) without planes.
    int32_t quadProgramKind() const;
    int32_t frameWidth() const { return m_width; }
    int32_t frameHeight() const { return m_height; }
    uint32_t layout() const { return m_layout; }
    int32_t planeCount() const { return m_planeCount; }
    const Plane& plane(int32_t index) const { return m_planes[index]; }
    const float* texCoordScale() const { return m_texCoordScale; }
    GLenum nextFilter() const { return m_filter; }
    bool texturesCreated() const { return m_texturesCreated; }

    // The staging planes alone (nothing when they exist); the textures come with the
    // first upload. False when they cannot be made.
    bool allocatePlanes();

private:
    void freePlanes();
    bool createTextures();
    // After a frame was written.
    void frameWritten();
    const GLFunctions& gl() const;

    GLES2DisplayContext* m_displayContext;
    int32_t m_width;
    int32_t m_height;
    uint32_t m_flags;
    uint32_t m_layout = kLayoutYUV420;
    int32_t m_planeCount = 0;
    Plane m_planes[kMaxPlanes];
    uint32_t m_storageWidth = 0;
    uint32_t m_storageHeight = 0;
    float m_texCoordScale[2] = {0, 0};
    bool m_texturesCreated = false;
    bool m_frameReady = false;
    bool m_uploadPending = false;
    // The last RGBA frame carried alpha.
    bool m_translucent = false;
    GLenum m_filter = GL_LINEAR;
    uint32_t m_renderFlags = 0x40;
    uint32_t m_colourSpaceBits = 0;
};

}  // namespace render
