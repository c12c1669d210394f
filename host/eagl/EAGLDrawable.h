#pragma once
// What a GL context asks of a drawable when it gives a renderbuffer storage from it:
// the drawable's properties and the size of its storage in pixels. Properties are read
// at that moment; changing them later takes effect at the next storage request.

#include <cstdint>

namespace host {

enum class EAGLColorFormat : uint8_t { RGBA8, RGB565 };

struct EAGLDrawableProperties {
    // Whether a presented renderbuffer keeps its pixels; without it the pixels are
    // undefined after a present, and the next frame must draw every pixel again.
    bool retainedBacking = false;
    EAGLColorFormat colorFormat = EAGLColorFormat::RGBA8;
    bool operator==(const EAGLDrawableProperties&) const = default;
};

struct EAGLDrawablePixelSize {
    int32_t width = 0;
    int32_t height = 0;
};

class EAGLDrawable {
public:
    virtual ~EAGLDrawable() = default;
    virtual EAGLDrawableProperties drawableProperties() const = 0;
    virtual EAGLDrawablePixelSize drawablePixelSize() const = 0;
};

}  // namespace host
