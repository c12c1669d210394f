#pragma once
// A pixel surface the rasterizer paints into. It owns no pixel memory itself: a
// subclass maps its pixels while it is locked and says where they are.

#include <cstdint>

namespace coreplayer {

class Canvas {
public:
    // Pixel kinds: 16-bit RGB 5-5-5, 32-bit opaque, 32-bit premultiplied ARGB.
    enum Kind : uint32_t { kRGB555 = 0, kOpaque32 = 1, kPremultiplied32 = 2 };

    Canvas(int32_t width, int32_t height, uint32_t kind) : m_height(height), m_width(width), m_kind(kind) {}
    virtual ~Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    virtual uint64_t bindInfo() { return 0; }
    virtual void* bindParam() { return nullptr; }
    virtual bool isBottomUp() const { return false; }
    virtual void willPaint() {}
    // Non-null when the GPU draws this canvas.
    virtual void* getGPUSurface() { return nullptr; }

    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    uint32_t getKind() const { return m_kind; }
    uint8_t* getBaseAddress() const { return m_baseAddress; }
    int32_t getRowBytes() const { return m_rowBytes; }
    void* getAuxPixels() const { return m_auxPixels; }

protected:
    int32_t m_height;
    int32_t m_width;
    uint32_t m_kind;
    uint8_t* m_baseAddress = nullptr;
    int32_t m_rowBytes = 0;
    void* m_auxPixels = nullptr;
};

}  // namespace coreplayer
