#pragma once
// The native half of a RectangleTexture, a texture of any size without mipmap levels:
// one counted reference to a `RectangleTextureCore`, synchronous uploads from a
// BitmapData or raw bytes, and asynchronous ones of a single job on a worker thread with
// its own GL context in the main context's share group.
//
// Upload states (`uploadState`): 0 running, 1 done, 2 abandoned by dispose, 7 invalid
// BitmapData, 8 upload failed; written with release order by the worker and read with
// acquire order by the Context3D's poll. Every upload and dispose first joins a running
// worker (`finishPendingUpload`), so the worker never shares the core with the main
// thread. A texture disposed while its job is pending cancels the job if it has not
// started, and reports nothing.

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
class RectangleTextureCore;
}  // namespace stage3d

namespace Quenvar {

struct UploadJob;

class RectangleTexture3DObject : public TextureBase3DObject {
public:
    static constexpr uint32_t kRunning = 0, kDone = 1, kAbandoned = 2, kInvalidBitmap = 7, kUploadFailed = 8;

    RectangleTexture3DObject(VTable* vtable, ScriptObject* delegate);
    ~RectangleTexture3DObject() override;

    // Error 3684 when the core made is not valid.
    void init(Context3DObject* context3D, stage3d::Context3DCore* context, uint32_t width, uint32_t height,
              uint32_t format, bool optimizeForRenderToTexture);
    void setAccountedBytes(uint64_t bytes);
    stage3d::RectangleTextureCore* resource() const { return m_resource; }
    uint32_t uploadState() const { return m_uploadState.load(std::memory_order_acquire); }

    // Waits for a running worker.
    void finishPendingUpload() override;
    bool uploadResultReady() const override { return uploadState() != kRunning; }
    void dispatchUploadResult() override;

    // ----- natives
    void uploadFromBitmapData(ScriptObject* source);
    void uploadFromByteArray(ScriptObject* data, uint32_t byteArrayOffset);
    void uploadFromBitmapDataAsync(ScriptObject* source);
    void uploadFromByteArrayAsync(ScriptObject* data, uint32_t byteArrayOffset);
    void dispose() override;

private:
    uint32_t bytesPerPixel() const;
    void startWorker(std::unique_ptr<UploadJob> job);
    static void runWorker(void* texture);
    void setUploadState(uint32_t state) { m_uploadState.store(state, std::memory_order_release); }

    stage3d::RectangleTextureCore* m_resource = nullptr;
    std::unique_ptr<UploadJob> m_pendingJob;
    Zunder::TSafeThread m_uploadThread;
    std::atomic<uint32_t> m_uploadState{kDone};
    coreplayer::CorePlayer* m_workerPlayer = nullptr;
    std::atomic<bool> m_cancelJob{false};
};

}  // namespace Quenvar
