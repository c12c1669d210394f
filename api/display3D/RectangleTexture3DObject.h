#pragma once
// The native half of a RectangleTexture, a texture of any size without mipmap levels:
// one counted reference to a `RectangleTextureCore`, synchronous uploads from a
// BitmapData or raw bytes, and asynchronous ones of a single job on a worker thread with
// its own GL context in the main context's share group.
//
// Its upload states are TextureBase3DObject's running, done, invalid BitmapData and
// upload failed. Every upload and dispose first joins a running worker
// (`finishPendingUpload`), so the worker never shares the core with the main thread. A
// texture disposed while its job is pending cancels the job if it has not started, and
// reports nothing.

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/display3D/TextureBase3DObject.h"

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
    RectangleTexture3DObject(VTable* vtable, ScriptObject* delegate);
    ~RectangleTexture3DObject() override;

    // Error 3684 when the core made is not valid.
    void init(Context3DObject* context3D, stage3d::Context3DCore* context, uint32_t width, uint32_t height,
              uint32_t format, bool optimizeForRenderToTexture);
    void setAccountedBytes(uint64_t bytes);
    stage3d::RectangleTextureCore* resource() const { return m_resource; }

    // ----- natives
    void uploadFromBitmapData(ScriptObject* source);
    void uploadFromByteArray(ScriptObject* data, uint32_t byteArrayOffset);
    void uploadFromBitmapDataAsync(ScriptObject* source);
    void uploadFromByteArrayAsync(ScriptObject* data, uint32_t byteArrayOffset);
    void dispose() override;

private:
    uint32_t bytesPerPixel() const;
    // The upload metric of a synchronous upload: the source's rows as they are.
    void sendUploadMetric(const uint8_t* data, int64_t rowBytes, uint32_t sourceFormat, int32_t width,
                          int32_t height, bool bottomUp);
    void startWorker(std::unique_ptr<UploadJob> job);
    static void runWorker(void* texture);

    stage3d::RectangleTextureCore* m_resource = nullptr;
    std::unique_ptr<UploadJob> m_pendingJob;
    coreplayer::CorePlayer* m_workerPlayer = nullptr;
    std::atomic<bool> m_cancelJob{false};
};

}  // namespace Quenvar
