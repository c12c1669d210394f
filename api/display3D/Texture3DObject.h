#pragma once
// The native half of a Texture: one counted reference to a `Texture2DCore`, its
// synchronous uploads from a BitmapData or raw bytes into one mipmap level, its
// compressed (ZQT) uploads of a whole mip chain, and its asynchronous uploads of level
// 0 on a worker thread (its upload states are TextureBase3DObject's).
//
// A worker of a pixel upload uses its own GL context in the main context's share group.
// A texture disposed while its pixel upload is queued or running cancels what has not
// started and reports nothing.

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/display3D/TextureBase3DObject.h"

namespace coreplayer {
class CorePlayer;
}

namespace stage3d {
class Context3DCore;
class Texture2DCore;
}  // namespace stage3d

namespace Quenvar {

struct UploadJob;
class UploadJobQueue;

class Texture3DObject : public TextureBase3DObject {
public:
    Texture3DObject(VTable* vtable, ScriptObject* delegate);
    ~Texture3DObject() override;

    // Error 3684 when the core made is not valid.
    void init(Context3DObject* context3D, stage3d::Context3DCore* context, uint32_t width, uint32_t height,
              uint32_t format, bool optimizeForRenderToTexture, uint32_t streamingLevels);
    void setAccountedBytes(uint64_t bytes);
    stage3d::Texture2DCore* resource() const { return m_resource; }

    // Joins the worker; queued pixel jobs are destroyed.
    void finishPendingUpload() override;

    // ----- natives
    void uploadFromBitmapData(ScriptObject* source, uint32_t miplevel);
    void uploadFromByteArray(ScriptObject* data, uint32_t byteArrayOffset, uint32_t miplevel);
    void uploadCompressedTextureFromByteArray(ScriptObject* data, uint32_t byteArrayOffset, bool async);
    void uploadFromBitmapDataAsync(ScriptObject* source, uint32_t miplevel);
    void uploadFromByteArrayAsync(ScriptObject* data, uint32_t byteArrayOffset, uint32_t miplevel);
    void dispose() override;

private:
    bool isCompressedFormat() const;
    // The checks every pixel upload opens with: a null `argument` (named `name`), a
    // compressed format while formats are not strict, a running worker joined, the
    // context gone. False when the texture was disposed (the upload does nothing).
    bool beginPixelUpload(ScriptObject* argument, const char* name);
    // The upload metric of a synchronous upload from `data` into `miplevel`.
    void sendUploadMetric(const uint8_t* data, int64_t rowBytes, uint32_t sourceFormat, int32_t width,
                          int32_t height, bool bottomUp, uint32_t miplevel);
    bool uploadLevel(const uint8_t* data, int64_t rowBytes, uint32_t sourceFormat, int32_t width,
                     int32_t height, bool bottomUp, uint32_t miplevel);
    CompressedTarget compressedTarget() const override;
    void startPixelWorker(std::unique_ptr<UploadJob> job);
    static void runPixelWorker(void* texture);
    void handleJob(UploadJob& job, bool hasGLContext);

    stage3d::Texture2DCore* m_resource = nullptr;
    std::unique_ptr<UploadJobQueue> m_jobQueue;
    coreplayer::CorePlayer* m_workerPlayer = nullptr;
    std::atomic<bool> m_cancelPixelJobs{false};
};

}  // namespace Quenvar
