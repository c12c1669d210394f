#pragma once
// The native half of a CubeTexture: one counted reference to a `CubeTextureCore`, its
// synchronous uploads from a BitmapData or raw bytes into one level of one side, and its
// compressed (ZQT) uploads of all six faces with their mip chains, synchronously or
// decoded on a worker thread. Cube textures have no asynchronous pixel uploads.
//
// Upload states (`uploadState`), read by the Context3D's poll: 0 running, 1 done,
// 2 decoding failed, 3 data does not fit the format, 4 image not square, 5 image size
// differs from the cube, 6 more levels than the cube can have, 7 decoded and waiting for
// the main thread. Written with release order by the worker, read with acquire order.

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/display3D/TextureBase3DObject.h"
#include "base/threads/TSafeThread.h"

namespace stage3d {
class Context3DCore;
class CubeTextureCore;
class ZqtDecoder;
}  // namespace stage3d

namespace Quenvar {

struct CompressedTarget;

class CubeTexture3DObject : public TextureBase3DObject {
public:
    static constexpr uint32_t kRunning = 0, kDone = 1, kFailed = 2, kFormatRefused = 3, kNotSquare = 4,
                              kSizeMismatch = 5, kTooManyLevels = 6, kWaiting = 7;

    CubeTexture3DObject(VTable* vtable, ScriptObject* delegate);
    ~CubeTexture3DObject() override;

    // Error 3684 when the core made is not valid.
    void init(Context3DObject* context3D, stage3d::Context3DCore* context, uint32_t size, uint32_t format,
              bool optimizeForRenderToTexture, uint32_t streamingLevels);
    void setAccountedBytes(uint64_t bytes);
    stage3d::CubeTextureCore* resource() const { return m_resource; }
    uint32_t uploadState() const { return m_uploadState.load(std::memory_order_acquire); }

    void finishPendingUpload() override;
    bool uploadResultReady() const override { return uploadState() != kRunning; }
    // A cube disposed with its decoded data still waiting reports nothing and leaves.
    bool uploadStillWaiting() const override { return uploadState() == kWaiting && m_resource; }
    void dispatchUploadResult() override;

    // ----- natives
    void uploadFromBitmapData(ScriptObject* source, uint32_t side, uint32_t miplevel);
    void uploadFromByteArray(ScriptObject* data, uint32_t byteArrayOffset, uint32_t side, uint32_t miplevel);
    void uploadCompressedTextureFromByteArray(ScriptObject* data, uint32_t byteArrayOffset, bool async);
    void dispose() override;

private:
    bool uploadSide(const uint8_t* data, int64_t rowBytes, uint32_t sourceFormat, int32_t width,
                    int32_t height, bool bottomUp, uint32_t side, uint32_t miplevel, bool compressedHooks);
    void checkSideAndLevel(uint32_t side, uint32_t miplevel);
    CompressedTarget compressedTarget() const;
    void setUploadState(uint32_t state) { m_uploadState.store(state, std::memory_order_release); }
    void uploadDecodedNow();
    static void runCompressedWorker(void* texture);

    stage3d::CubeTextureCore* m_resource = nullptr;
    std::unique_ptr<stage3d::ZqtDecoder> m_decoder;
    std::atomic<uint32_t> m_uploadState{kDone};
    Zunder::TSafeThread m_uploadThread{128};
    std::unique_ptr<uint8_t[]> m_zqtCopy;
    uint64_t m_zqtCopyLength = 0;
    uint8_t m_zqtVersion = 0;
    uint32_t m_supportedEncodings = 0;
    std::unique_ptr<CompressedTarget> m_workerTarget;
};

}  // namespace Quenvar
