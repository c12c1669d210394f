#pragma once
// The native half of a CubeTexture: one counted reference to a `CubeTextureCore`, its
// synchronous uploads from a BitmapData or raw bytes into one level of one side, and its
// compressed (ZQT) uploads of all six faces with their mip chains, synchronously or
// decoded on a worker thread. Cube textures have no asynchronous pixel uploads.

#include <cstdint>

#include "api/display3D/TextureBase3DObject.h"

namespace stage3d {
class Context3DCore;
class CubeTextureCore;
}  // namespace stage3d

namespace Quenvar {

class CubeTexture3DObject : public TextureBase3DObject {
public:
    CubeTexture3DObject(VTable* vtable, ScriptObject* delegate);
    ~CubeTexture3DObject() override;

    // Error 3684 when the core made is not valid.
    void init(Context3DObject* context3D, stage3d::Context3DCore* context, uint32_t size, uint32_t format,
              bool optimizeForRenderToTexture, uint32_t streamingLevels);
    void setAccountedBytes(uint64_t bytes);
    stage3d::CubeTextureCore* resource() const { return m_resource; }

    // ----- natives
    void uploadFromBitmapData(ScriptObject* source, uint32_t side, uint32_t miplevel);
    void uploadFromByteArray(ScriptObject* data, uint32_t byteArrayOffset, uint32_t side, uint32_t miplevel);
    void uploadCompressedTextureFromByteArray(ScriptObject* data, uint32_t byteArrayOffset, bool async);
    void dispose() override;

private:
    bool uploadSide(const uint8_t* data, int64_t rowBytes, uint32_t sourceFormat, int32_t width,
                    int32_t height, bool bottomUp, uint32_t side, uint32_t miplevel, bool compressedHooks);
    void checkSideAndLevel(uint32_t side, uint32_t miplevel);
    CompressedTarget compressedTarget() const override;

    stage3d::CubeTextureCore* m_resource = nullptr;
};

}  // namespace Quenvar
