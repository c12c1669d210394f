#pragma once
// The inert core a disposed Context3D keeps (`invalid`), and the empty core of a context
// that has none yet. Commands succeed without doing anything; the resources it makes
// are not registered and accept every operation; a read-back fills the canvas with one
// pseudo-random green level per row.

#include "stage3d/core/Context3DCore.h"

namespace stage3d {

class NullContext3D final : public Context3DCore {
public:
    static constexpr uint32_t kDriverKindEmpty = 23;

    NullContext3D(bool invalid, uint32_t profile) : Context3DCore(profile), m_invalid(invalid) {}
    ~NullContext3D() override { shutdown(); }

    void setReadRectangle(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void setReadOffset(uint32_t, uint32_t) override {}
    bool executeCommand() override { return true; }
    Texture2DCore* createTexture(uint32_t width, uint32_t height, uint32_t format,
                                 bool optimizeForRenderToTexture, uint32_t streamingLevels) override;
    CubeTextureCore* createCubeTexture(uint32_t size, uint32_t format, bool optimizeForRenderToTexture,
                                       uint32_t streamingLevels) override;
    RectangleTextureCore* createRectangleTexture(uint32_t, uint32_t, uint32_t, bool) override {
        return nullptr;
    }
    ProgramCore* createProgram() override;
    IndexBufferCore* createIndexBuffer(uint32_t numIndices, uint32_t bufferUsage) override;
    VertexBufferCore* createVertexBuffer(uint32_t numVertices, uint32_t dwordsPerVertex, uint32_t bufferUsage,
                                         uint32_t instancesPerElement) override;
    bool presentToDisplay() override { return false; }
    bool drawToBitmap(render::Canvas* canvas) override;
    uint32_t driverKind() override { return kDriverKindEmpty; }
    void getDriverInfo(std::string& info) override { info = m_invalid ? "Invalid" : "Empty"; }
    bool isContextLost(bool) override { return false; }
    uint32_t supportedCompressedEncodings() override { return 0; }

    bool invalid() const { return m_invalid; }

private:
    bool m_invalid;
};

}  // namespace stage3d
