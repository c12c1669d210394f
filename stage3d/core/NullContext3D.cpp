#include "stage3d/core/NullContext3D.h"

#include "render/bitmaps/Canvas.h"
#include "stage3d/core/BufferCores.h"
#include "stage3d/core/ProgramCore.h"
#include "stage3d/core/TextureCore.h"

namespace stage3d {

namespace {

// Textures that take every upload and have no storage; without an encoding they fall
// back to plain 32-bit pixels.
template <typename Base>
class InertTexture final : public Base {
public:
    using Base::Base;
    void setCompressedEncoding(uint32_t) override { this->format = kFormatBgra; }
    uint32_t compressedEncodingInUse() const override { return 0; }
    bool prepareStorage(bool, bool) override { return false; }
};

class InertProgram final : public ProgramCore {
public:
    explicit InertProgram(Context3DCore* owner) : ProgramCore(owner) { counted = true; }
    bool upload(const uint8_t*, uint32_t, const uint8_t*, uint32_t, Quenvar::Toplevel*,
                ProgramCheckError&) override {
        return true;
    }
};

// The inert resources are registered like any other, so that they are detached when
// the null core goes and never reach back into it.
template <typename Resource>
Resource* registered(Context3DCore* owner, Resource* resource) {
    owner->registerResource(resource);
    return resource;
}

}  // namespace

Texture2DCore* NullContext3D::createTexture(uint32_t width, uint32_t height, uint32_t format,
                                            bool optimizeForRenderToTexture, uint32_t streamingLevels) {
    return registered<Texture2DCore>(
        this, new InertTexture<Texture2DCore>(this, width, height, format, optimizeForRenderToTexture,
                                              streamingLevels));
}

CubeTextureCore* NullContext3D::createCubeTexture(uint32_t size, uint32_t format,
                                                  bool optimizeForRenderToTexture, uint32_t streamingLevels) {
    return registered<CubeTextureCore>(
        this,
        new InertTexture<CubeTextureCore>(this, size, format, optimizeForRenderToTexture, streamingLevels));
}

ProgramCore* NullContext3D::createProgram() {
    return registered<ProgramCore>(this, new InertProgram(this));
}

IndexBufferCore* NullContext3D::createIndexBuffer(uint32_t numIndices, uint32_t bufferUsage) {
    return registered(this, new IndexBufferCore(this, numIndices, bufferUsage));
}

VertexBufferCore* NullContext3D::createVertexBuffer(uint32_t numVertices, uint32_t dwordsPerVertex,
                                                    uint32_t bufferUsage, uint32_t instancesPerElement) {
    return registered(
        this, new VertexBufferCore(this, numVertices, dwordsPerVertex, bufferUsage, instancesPerElement));
}

// Every row one green level from a generator seeded afresh with 0, so that two reads
// give the same noise; red, blue and alpha stay 0.
bool NullContext3D::drawToBitmap(render::Canvas* canvas) {
    if (!canvas || render::Canvas::bitsPerPixel(canvas->kind.get()) != 32 || !canvas->lock(nullptr, 0))
        return false;
    uint32_t seed = 0;
    uint8_t* rows = canvas->getBaseAddress();
    int32_t rowBytes = canvas->getRowBytes();
    for (int32_t y = 0; y < canvas->height.get(); ++y) {
        seed = seed * 1103515245u + 12345u;
        uint32_t green = (seed >> 16) & 0xFF;
        auto* row = reinterpret_cast<uint32_t*>(rows + size_t(y) * rowBytes);
        for (int32_t x = 0; x < canvas->width.get(); ++x) row[x] = green << 8;
    }
    canvas->unlock(0);
    return true;
}

}  // namespace stage3d
