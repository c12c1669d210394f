#pragma once
// The native half of a Texture: one counted reference to a `Texture2DCore`, its
// synchronous uploads from a BitmapData or raw bytes into one mipmap level, its
// compressed (ZQT) uploads of a whole mip chain, and its asynchronous uploads of level
// 0 on a worker thread.
//
// Upload states (`uploadState`), read by the Context3D's poll once the texture is in its
// waiting list: 0 running, 1 done, 2 decoding failed or abandoned by dispose, 3 data
// does not fit the format, 4 image size differs, 5 more levels than the texture can
// have, 6 decoded and waiting for the main thread, 7 invalid BitmapData, 8 upload
// failed. The worker writes the state with release order and the poll reads it with
// acquire order, so a decoder or upload result is complete when the poll sees it.
//
// At most one worker runs per texture: every upload and dispose first joins it
// (`finishPendingUpload`). A worker decoding compressed data touches no GPU state; the
// decoded levels reach the core on the main thread. A worker of a pixel upload uses its
// own GL context in the main context's share group. A texture disposed while its pixel
// upload is queued or running cancels what has not started and reports nothing.

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/display3D/TextureBase3DObject.h"
#include "base/threads/TSafeThread.h"

namespace coreplayer {
class CorePlayer;
}

namespace stage3d {
class Context3DCore;
class Texture2DCore;
class ZqtDecoder;
}  // namespace stage3d

namespace Quenvar {

struct CompressedTarget;
struct UploadJob;
class UploadJobQueue;

class Texture3DObject : public TextureBase3DObject {
public:
    static constexpr uint32_t kRunning = 0, kDone = 1, kFailed = 2, kFormatRefused = 3, kSizeMismatch = 4,
                              kTooManyLevels = 5, kWaiting = 6, kInvalidBitmap = 7, kUploadFailed = 8;

    Texture3DObject(VTable* vtable, ScriptObject* delegate);
    ~Texture3DObject() override;

    // Error 3684 when the core made is not valid.
    void init(Context3DObject* context3D, stage3d::Context3DCore* context, uint32_t width, uint32_t height,
              uint32_t format, bool optimizeForRenderToTexture, uint32_t streamingLevels);
    void setAccountedBytes(uint64_t bytes);
    stage3d::Texture2DCore* resource() const { return m_resource; }
    uint32_t uploadState() const { return m_uploadState.load(std::memory_order_acquire); }

    // Joins the worker: a compressed result still being decoded is dropped, queued pixel
    // jobs are destroyed.
    void finishPendingUpload() override;
    bool uploadResultReady() const override { return uploadState() != kRunning; }
    bool uploadStillWaiting() const override { return uploadState() == kWaiting; }
    void dispatchUploadResult() override;

    // ----- natives
    void uploadFromBitmapData(ScriptObject* source, uint32_t miplevel);
    void uploadFromByteArray(ScriptObject* data, uint32_t byteArrayOffset, uint32_t miplevel);
    void uploadCompressedTextureFromByteArray(ScriptObject* data, uint32_t byteArrayOffset, bool async);
    void uploadFromBitmapDataAsync(ScriptObject* source, uint32_t miplevel);
    void uploadFromByteArrayAsync(ScriptObject* data, uint32_t byteArrayOffset, uint32_t miplevel);
    void dispose() override;

private:
    bool isCompressedFormat() const;
    bool uploadLevel(const uint8_t* data, int64_t rowBytes, uint32_t sourceFormat, int32_t width,
                     int32_t height, bool bottomUp, uint32_t miplevel);
    CompressedTarget compressedTarget() const;
    void setUploadState(uint32_t state) { m_uploadState.store(state, std::memory_order_release); }
    void uploadDecodedNow();
    void startPixelWorker(std::unique_ptr<UploadJob> job);
    static void runCompressedWorker(void* texture);
    static void runPixelWorker(void* texture);
    void handleJob(UploadJob& job, bool hasGLContext);

    stage3d::Texture2DCore* m_resource = nullptr;
    std::unique_ptr<UploadJobQueue> m_jobQueue;
    std::unique_ptr<stage3d::ZqtDecoder> m_decoder;
    std::atomic<uint32_t> m_uploadState{kDone};
    Zunder::TSafeThread m_uploadThread{128};
    std::unique_ptr<uint8_t[]> m_zqtCopy;
    uint64_t m_zqtCopyLength = 0;
    uint8_t m_zqtVersion = 0;
    uint32_t m_supportedEncodings = 0;
    // Read on the main thread when a worker starts, for the worker.
    std::unique_ptr<CompressedTarget> m_workerTarget;
    coreplayer::CorePlayer* m_workerPlayer = nullptr;
    std::atomic<bool> m_cancelPixelJobs{false};
};

}  // namespace Quenvar
