/*
 * Uploads pixels into a texture without mipmap levels, either at once on the calling thread or
 * through a worker. An asynchronous upload checks its arguments, joins an earlier worker, stores
 * the job in m_pendingJob and starts runWorker. The worker takes the job, uploads through its own
 * GL context and publishes the outcome as the upload state. The fields the worker reads are set
 * before its thread starts, so that order in startWorker matters. m_cancelJob is the one signal
 * sent to a worker that has already been started.
 */
#include "api/display3D/RectangleTexture3DObject.h"

#include <algorithm>

#include "api/display3D/Context3DObject.h"
#include "api/display3D/Stage3DCallSpan.h"
#include "api/display3D/UploadJob.h"
#include "player/core/CorePlayer.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/TextureCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Errors = stage3d::Stage3DErrorId;
using stage3d::kFormatBgra;

RectangleTexture3DObject::RectangleTexture3DObject(VTable* vtable, ScriptObject* delegate)
    : TextureBase3DObject(vtable, delegate, 0) {}

RectangleTexture3DObject::~RectangleTexture3DObject() {
    // Raised before the join, so a worker that hasn't reached its cancel test returns without
    // uploading and the join ends sooner.
    m_cancelJob.store(true);
    finishPendingUpload();
    if (m_resource) {
        Stage3DCallSpan::ofObject(this).sendMetric(Stage3DCallSpan::Call::RectangleTextureDispose,
                                                   {this, true});
        m_resource->release();
    }
    m_resource = nullptr;
}

void RectangleTexture3DObject::init(Context3DObject* context3D, stage3d::Context3DCore* context,
                                    uint32_t width, uint32_t height, uint32_t format,
                                    bool optimizeForRenderToTexture) {
    setContext3D(context3D);
    m_resource = context->createRectangleTexture(width, height, format, optimizeForRenderToTexture);
    if (m_resource) m_resource->requestedFormat = format;
    // A core whose size fails validation stays in m_resource, so the destructor still releases it.
    if (!m_resource || !m_resource->validateSize()) toplevel()->throwError(Errors::TextureCreationFailed);
}

void RectangleTexture3DObject::setAccountedBytes(uint64_t bytes) {
    if (m_resource) m_resource->setAccountedBytes(bytes);
}

uint32_t RectangleTexture3DObject::bytesPerPixel() const {
    // A format without an entry counts as 4 bytes per pixel. m_resource must not be null; the
    // natives return earlier when it is.
    const stage3d::TextureFormatInfo* info = stage3d::textureFormatInfo(m_resource->requestedFormat);
    return info ? info->bytesPerBlock : 4;
}

// A core upload that fails is silent: a size the core cannot adapt is not an error
// here.
void RectangleTexture3DObject::uploadFromBitmapData(ScriptObject* source) {
    if (!source) toplevel()->throwNullArgumentError("source");
    if (!m_resource) return;
    requireContext(m_resource);
    // This lives until the function returns, because the metric reads the pixels again after the
    // upload.
    LockedBitmap bitmap(toplevel(), source);
    finishPendingUpload();
    m_resource->flushIfPending();
    m_resource->renewId();
    m_resource->uploadPixels(bitmap.pixels(), bitmap.rowBytes(), kFormatBgra, bitmap.width(), bitmap.height(),
                             bitmap.bottomUp(), false);
    sendUploadMetric(bitmap.pixels(), bitmap.rowBytes(), kFormatBgra, bitmap.width(), bitmap.height(),
                     bitmap.bottomUp());
}

void RectangleTexture3DObject::sendUploadMetric(const uint8_t* data, int64_t rowBytes, uint32_t sourceFormat,
                                                int32_t width, int32_t height, bool bottomUp) {
    // Negative row sizes and heights count as zero, so the total can't wrap to a huge unsigned
    // number. 400 bytes a row and 50 rows give 20000.
    const uint64_t bytes = uint64_t(std::max<int64_t>(rowBytes, 0)) * uint64_t(std::max(height, 0));
    Stage3DCallSpan::ofObject(this).sendMetric(
        Stage3DCallSpan::Call::RectangleTextureUpload,
        {this, Stage3DCallSpan::Bytes{data, bytes}, rowBytes, sourceFormat, width, height, bottomUp});
}

void RectangleTexture3DObject::uploadFromByteArray(ScriptObject* data, uint32_t byteArrayOffset) {
    if (!data) toplevel()->throwNullArgumentError("data");
    if (!m_resource) return;
    // Widened to 64 bits before multiplying, so a large texture can't overflow 32 bits. A 100 by
    // 50 texture at 4 bytes per pixel needs 400 bytes a row and 20000 in all.
    const uint64_t rowBytes = uint64_t(m_resource->width) * bytesPerPixel();
    requireBytes(data, byteArrayOffset, rowBytes * m_resource->height);
    requireContext(m_resource);
    finishPendingUpload();
    m_resource->flushIfPending();
    m_resource->renewId();
    const uint8_t* bytes = byteArrayBytesAt(data, byteArrayOffset);
    m_resource->uploadPixels(bytes, int64_t(rowBytes), m_resource->requestedFormat,
                             int32_t(m_resource->width), int32_t(m_resource->height), false, false);
    sendUploadMetric(bytes, int64_t(rowBytes), m_resource->requestedFormat, int32_t(m_resource->width),
                     int32_t(m_resource->height), false);
}

void RectangleTexture3DObject::uploadFromBitmapDataAsync(ScriptObject* source) {
    if (!source) toplevel()->throwNullArgumentError("source");
    if (!m_resource) return;
    requireContext(m_resource);
    finishPendingUpload();
    startWorker(UploadJob::ofBitmap(source, kRunning));
}

void RectangleTexture3DObject::uploadFromByteArrayAsync(ScriptObject* data, uint32_t byteArrayOffset) {
    if (!data) toplevel()->throwNullArgumentError("data");
    if (!m_resource) return;
    // Tested before the context, so an array that is too short is reported first even when the
    // context has gone.
    requireBytes(data, byteArrayOffset, uint64_t(m_resource->width) * bytesPerPixel() * m_resource->height);
    requireContext(m_resource);
    finishPendingUpload();
    startWorker(UploadJob::ofBytes(data, byteArrayOffset, kRunning));
}

void RectangleTexture3DObject::startWorker(std::unique_ptr<UploadJob> job) {
    // Clears a cancel left from before. The callers have joined the previous worker, so no running
    // job can miss its cancel through this.
    m_cancelJob.store(false);
    // The id comes from the context's counter, which the main thread also draws from.
    m_resource->flushIfPending();
    m_resource->renewId();
    // Read on this thread and kept in the job, so the worker tests a plain flag and not the
    // telemetry.
    job->recordsMetric = Stage3DCallSpan::ofObject(this).recording();
    m_pendingJob = std::move(job);
    m_workerPlayer = m_resource->context->player();
    if (m_workerPlayer) m_workerPlayer->prepareWorkerGLContext();
    // The state must be running before the thread starts; set afterwards, it could overwrite the
    // result of a worker that had already finished.
    setUploadState(kRunning);
    if (!startUploadWorker(m_uploadThread, &runWorker, m_pendingJob->kind == UploadJob::Kind::Bitmap ? 1 : 0,
                           "RectangleUpload"))
        setUploadState(kUploadFailed);
    awaitUploadResult(2);
}

void RectangleTexture3DObject::runWorker(void* argument) {
    auto* texture = static_cast<RectangleTexture3DObject*>(argument);
    const UploadWorkerShare share(texture->workerShare());
    // The worker owns the job from here, so it is freed on every return, a cancelled one included.
    std::unique_ptr<UploadJob> job = std::move(texture->m_pendingJob);
    stage3d::RectangleTextureCore* core = texture->m_resource;
    const bool bitmap = job->kind == UploadJob::Kind::Bitmap;
    uint32_t status = bitmap && !job->validBitmap ? kInvalidBitmap : kRunning;
    // Returning here leaves the state as it was. The destructor and dispose raise the flag, and
    // neither needs a result.
    if (texture->m_cancelJob.load()) return;
    coreplayer::CorePlayer* player = texture->m_workerPlayer;
    const bool hasGLContext = player && player->createWorkerGLContext();
    if (status != kInvalidBitmap) {
        bool uploaded = false;
        auto metric = std::make_unique<WorkerUploadMetric>();
        metric->rectangle = true;
        if (bitmap) {
            metric->rowBytes = job->rowBytes;
            metric->format = kFormatBgra;
            metric->width = job->width;
            metric->height = job->height;
            metric->bottomUp = job->bottomUp;
        } else {
            metric->rowBytes = int64_t(core->width) * texture->bytesPerPixel();
            metric->format = core->requestedFormat;
            metric->width = int32_t(core->width);
            metric->height = int32_t(core->height);
        }
        // Without a GL context no upload is tried, and the status becomes kUploadFailed.
        if (hasGLContext)
            uploaded = core->uploadPixels(job->bytes.data(), metric->rowBytes, metric->format, metric->width,
                                          metric->height, metric->bottomUp, true);
        status = uploaded ? kDone : kUploadFailed;
        // The metric goes with the upload GL was given, which needs the worker's context.
        if (hasGLContext && job->recordsMetric) {
            // Moved only after uploadPixels has read the bytes. A failed upload keeps its metric
            // too.
            metric->bytes = std::move(job->bytes);
            texture->keepWorkerMetric(std::move(metric));
        }
    }
    if (hasGLContext) player->releaseWorkerGLContext();
    // Published last, after the GL context is released, so a final state means this function has
    // finished with the core and the context.
    texture->setUploadState(status);
}

// A pending job is cancelled when it has not started; either way the texture leaves
// the waiting list without an event.
void RectangleTexture3DObject::dispose() {
    m_cancelJob.store(true);
    finishPendingUpload();
    if (m_resource) {
        Stage3DCallSpan::ofObject(this).sendMetric(Stage3DCallSpan::Call::RectangleTextureDispose,
                                                   {this, false});
        // Unlike the destructor, an explicit dispose flushes commands that may still use the core
        // before it drops the reference.
        m_resource->flushIfPending();
        stage3d::RectangleTextureCore* resource = m_resource;
        m_resource = nullptr;
        resource->release();
    }
    // A job that finished before the dispose waits for the poll too: it goes unheard.
    forgetUploadResult();
}

}  // namespace Quenvar
