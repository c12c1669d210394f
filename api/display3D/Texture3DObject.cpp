/*
 * Fills one 2D texture core with pixels or compressed blocks, either before the calling native
 * returns or through a worker whose result a later poll reports. Pixel uploads check their
 * argument, join a running worker, work out the byte layout and pass the pixels to the core. The
 * asynchronous ones wrap the source in a job, snapshot what the worker needs and start a thread
 * with a GL context of its own. Compressed uploads go through the base class, which asks back for
 * a description of the target. A null core pointer marks a disposed texture, whose uploads do
 * nothing once their argument checks pass.
 */
#include "api/display3D/Texture3DObject.h"

#include <algorithm>

#include "api/display3D/CompressedTextureUpload.h"
#include "api/display3D/Context3DObject.h"
#include "api/display3D/Stage3DCallSpan.h"
#include "api/display3D/UploadJob.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerErrorId.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "stage3d/core/TextureCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Errors = stage3d::Stage3DErrorId;
using stage3d::kFormatBgra;

namespace {

// The block size serves as the pixel size, so callers replace a compressed format by BGRA before
// they ask. A format without an entry counts as 4 bytes.
uint32_t bytesPerPixel(uint32_t format) {
    const stage3d::TextureFormatInfo* info = stage3d::textureFormatInfo(format);
    return info ? info->bytesPerBlock : 4;
}

}  // namespace

Texture3DObject::Texture3DObject(VTable* vtable, ScriptObject* delegate)
    : TextureBase3DObject(vtable, delegate) {}

// Finalisation: the worker is joined before anything it uses goes; the reference is
// dropped without waiting for queued commands.
Texture3DObject::~Texture3DObject() {
    // The flag goes up first, so the worker's loop ends after the job in hand instead of popping
    // another while the queue is drained. The core is released last because a running job still
    // uploads into it.
    m_cancelPixelJobs.store(true);
    if (m_jobQueue) m_jobQueue->drain();
    finishPendingUpload();
    if (m_resource) {
        Stage3DCallSpan::ofObject(this).sendMetric(Stage3DCallSpan::Call::TextureDispose, {this, true});
        m_resource->release();
    }
    m_resource = nullptr;
}

void Texture3DObject::init(Context3DObject* context3D, stage3d::Context3DCore* context, uint32_t width,
                           uint32_t height, uint32_t format, bool optimizeForRenderToTexture,
                           uint32_t streamingLevels) {
    setContext3D(context3D);
    // The member takes the reference before the size is validated, so a core that fails validation
    // is still released by the destructor.
    m_resource = context->createTexture(width, height, format, optimizeForRenderToTexture, streamingLevels);
    // Kept beside the core's own format: raw bytes are laid out by the requested format, while
    // `isCompressedFormat` tests the format the core has.
    if (m_resource) m_resource->requestedFormat = format;
    m_supportedEncodings = context->supportedCompressedEncodings();
    if (!m_resource || !m_resource->validateSize()) toplevel()->throwError(Errors::TextureCreationFailed);
}

void Texture3DObject::setAccountedBytes(uint64_t bytes) {
    if (m_resource) m_resource->setAccountedBytes(bytes);
}

// Needs a live core; callers test `m_resource` first.
bool Texture3DObject::isCompressedFormat() const {
    return isCompressedFormatCode(m_resource->format);
}

// The base class joins the worker before the queue is destroyed, since the worker pops from it.
// Afterwards `m_jobQueue` is null, which `dispose` has to allow for.
void Texture3DObject::finishPendingUpload() {
    TextureBase3DObject::finishPendingUpload();
    if (m_jobQueue) {
        m_jobQueue->drain();
        m_jobQueue.reset();
    }
}

// ----- synchronous uploads

bool Texture3DObject::beginPixelUpload(ScriptObject* argument, const char* name) {
    // A null argument raises even on a disposed texture. The disposed test must come next, because
    // the format and context checks read the core.
    if (!argument) toplevel()->throwNullArgumentError(name);
    if (!m_resource) return false;
    if (isCompressedFormat() && !strictFormats())
        toplevel()->throwArgumentError(Errors::TextureFormatMismatch);
    // Joined before the caller changes the core's id or level, which a worker still running would
    // be using.
    finishPendingUpload();
    requireContext(m_resource);
    return true;
}

bool Texture3DObject::uploadLevel(const uint8_t* data, int64_t rowBytes, uint32_t sourceFormat, int32_t width,
                                  int32_t height, bool bottomUp, uint32_t miplevel) {
    // Pending work is flushed while the core still has its old id and level; both change right
    // after.
    m_resource->flushIfPending();
    m_resource->renewId();
    m_resource->uploadLevel = miplevel;
    const bool compressed = isCompressedFormat();
    if (compressed) m_resource->beginBitmapUpload();
    // The result is held back so that `endBitmapUpload` also runs after a refusal. The last
    // argument is false on the main thread and true in `handleJob`.
    const bool uploaded =
        m_resource->uploadPixels(data, rowBytes, sourceFormat, width, height, bottomUp, false);
    if (compressed) m_resource->endBitmapUpload();
    return uploaded;
}

void Texture3DObject::sendUploadMetric(const uint8_t* data, int64_t rowBytes, uint32_t sourceFormat,
                                       int32_t width, int32_t height, bool bottomUp, uint32_t miplevel) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the test, and a side never falls
    // below 1. A 256 x 64 texture at level 7 gives 2 x 1, since 64 >> 7 is 0.
    const uint32_t levelWidth = miplevel < 32 ? std::max(m_resource->width >> miplevel, 1u) : 1;
    const uint32_t levelHeight = miplevel < 32 ? std::max(m_resource->height >> miplevel, 1u) : 1;
    Stage3DCallSpan::ofObject(this).sendTextureUpload(
        Stage3DCallSpan::Call::TextureUpload,
        {this, data, rowBytes, sourceFormat, m_resource->compressedEncoding, width, height, bottomUp,
         miplevel, levelWidth, levelHeight, 0});
}

void Texture3DObject::uploadFromBitmapData(ScriptObject* source, uint32_t miplevel) {
    if (!beginPixelUpload(source, "source")) return;
    requireMipLevel(miplevel, m_resource->width, m_resource->height);
    bool uploaded = false;
    {
        // The lock spans both the upload and the metric, as both read the canvas memory in place.
        // It ends with the block, before a refusal is raised.
        LockedBitmap bitmap(toplevel(), source);
        uploaded = uploadLevel(bitmap.pixels(), bitmap.rowBytes(), kFormatBgra, bitmap.width(),
                               bitmap.height(), bitmap.bottomUp(), miplevel);
        sendUploadMetric(bitmap.pixels(), bitmap.rowBytes(), kFormatBgra, bitmap.width(), bitmap.height(),
                         bitmap.bottomUp(), miplevel);
    }
    if (!uploaded && strictFormats()) toplevel()->throwArgumentError(Errors::TextureFormatMismatch);
}

// The level is w x h of the texture's mipmap chain, at least 1 x 1; raw data for a
// compressed texture is 32-bit pixels the core encodes.
void Texture3DObject::uploadFromByteArray(ScriptObject* data, uint32_t byteArrayOffset, uint32_t miplevel) {
    if (!beginPixelUpload(data, "data")) return;
    requireMipLevel(miplevel, m_resource->width, m_resource->height);
    const uint32_t width = miplevel < 32 ? std::max(m_resource->width >> miplevel, 1u) : 1;
    const uint32_t height = miplevel < 32 ? std::max(m_resource->height >> miplevel, 1u) : 1;
    const uint32_t requested = m_resource->requestedFormat;
    const uint32_t sourceFormat = isCompressedFormatCode(requested) ? kFormatBgra : requested;
    // Computed in 64 bits so that large textures cannot wrap the size check. A 512 x 256 texture
    // at level 2 is 128 x 64; with 4 bytes a pixel a row takes 512 bytes and the level needs
    // 32768.
    const uint64_t rowBytes = uint64_t(bytesPerPixel(sourceFormat)) * width;
    requireBytes(data, byteArrayOffset, rowBytes * height);
    const uint8_t* bytes = byteArrayBytesAt(data, byteArrayOffset);
    const bool uploaded =
        uploadLevel(bytes, int64_t(rowBytes), sourceFormat, int32_t(width), int32_t(height), false, miplevel);
    if (!uploaded && strictFormats()) toplevel()->throwArgumentError(Errors::TextureFormatMismatch);
    sendUploadMetric(bytes, int64_t(rowBytes), sourceFormat, int32_t(width), int32_t(height), false,
                     miplevel);
}

// ----- compressed uploads

CompressedTarget Texture3DObject::compressedTarget() const {
    CompressedTarget target;
    // The base class recognises a disposed texture by the missing core and then drops a decoded
    // result.
    if (!m_resource) return target;
    target.texture = this;
    target.core = m_resource;
    target.width = m_resource->width;
    target.height = m_resource->height;
    target.supportedEncodings = m_supportedEncodings;
    target.strictFormats = strictFormats();
    target.strictMipLevels = strictMipLevels();
    target.applicationSwfVersion = applicationSwfVersion();
    target.workers = backgroundWorkers();
    return target;
}

void Texture3DObject::uploadCompressedTextureFromByteArray(ScriptObject* data, uint32_t byteArrayOffset,
                                                           bool async) {
    if (!data) toplevel()->throwNullArgumentError("data");
    if (!m_resource) return;
    // Also removes a job queue left by an earlier pixel upload, so that `dispose` later takes this
    // upload for a compressed one.
    finishPendingUpload();
    requireContext(m_resource);
    uploadCompressed(data, byteArrayOffset, async, 0, "ZqtTextureUpload");
}

// ----- asynchronous pixel uploads

void Texture3DObject::uploadFromBitmapDataAsync(ScriptObject* source, uint32_t miplevel) {
    // The level is tested before anything else, so a wrong level raises even for a null source or
    // a disposed texture.
    if (miplevel != 0) toplevel()->throwError(Errors::AsyncUploadNeedsLevelZero);
    if (!beginPixelUpload(source, "source")) return;
    startPixelWorker(UploadJob::ofBitmap(source, UploadJob::kPending));
}

void Texture3DObject::uploadFromByteArrayAsync(ScriptObject* data, uint32_t byteArrayOffset,
                                               uint32_t miplevel) {
    if (miplevel != 0) toplevel()->throwError(Errors::AsyncUploadNeedsLevelZero);
    if (!beginPixelUpload(data, "data")) return;
    const uint32_t requested = m_resource->requestedFormat;
    const uint32_t bpp = bytesPerPixel(isCompressedFormatCode(requested) ? kFormatBgra : requested);
    // The size is that of the whole level 0, the same layout `handleJob` derives again from the
    // core. It is checked here because the worker has no way to raise an error to the script.
    requireBytes(data, byteArrayOffset,
                 uint64_t(bpp) * std::max(m_resource->width, 1u) * std::max(m_resource->height, 1u));
    startPixelWorker(UploadJob::ofBytes(data, byteArrayOffset, UploadJob::kPending));
}

void Texture3DObject::startPixelWorker(std::unique_ptr<UploadJob> job) {
    // Cleared before the thread starts: were it still set, the worker would skip the job and
    // `finishRunningUpload` would report the upload as done.
    m_cancelPixelJobs.store(false);
    // The id comes from the context's counter, which the main thread also draws from.
    m_resource->flushIfPending();
    m_resource->renewId();
    job->recordsMetric = Stage3DCallSpan::ofObject(this).recording();
    // Everything the worker reads (the queue with its job, the target and the player) is in place
    // before the thread starts, and stays untouched until the join.
    m_jobQueue = std::make_unique<UploadJobQueue>();
    m_jobQueue->push(std::move(job));
    m_workerTarget = std::make_unique<CompressedTarget>(compressedTarget());
    m_workerPlayer = m_resource->context->player();
    if (m_workerPlayer) m_workerPlayer->prepareWorkerGLContext();
    // Set before the start, as a quick worker could otherwise have its final state overwritten
    // with running, and the poll would never report it.
    setUploadState(kRunning);
    // A thread that fails to start raises nothing here. The texture still enters the waiting list,
    // so the script gets the failure as an error event.
    if (!startUploadWorker(m_uploadThread, &runPixelWorker, 1, "TextureUpload"))
        setUploadState(kUploadFailed);
    awaitUploadResult(0);
}

// The state becomes done only at the end, so that a texture whose worker still runs is
// never reported; a failed job has set its own state already.
void Texture3DObject::runPixelWorker(void* argument) {
    auto* texture = static_cast<Texture3DObject*>(argument);
    // Held until the function returns, so it outlives the last use of the texture below.
    const UploadWorkerShare share(texture->workerShare());
    coreplayer::CorePlayer* player = texture->m_workerPlayer;
    // Without a GL context the loop still runs, so that `handleJob` can mark the job as failed;
    // leaving early would end in the done state.
    const bool hasGLContext = player && player->createWorkerGLContext();
    while (!texture->m_cancelPixelJobs.load()) {
        std::unique_ptr<UploadJob> job = texture->m_jobQueue->pop();
        if (!job) break;
        texture->handleJob(*job, hasGLContext);
    }
    if (hasGLContext) player->releaseWorkerGLContext();
    texture->finishRunningUpload();
}

void Texture3DObject::handleJob(UploadJob& job, bool hasGLContext) {
    const bool bitmap = job.kind == UploadJob::Kind::Bitmap;
    // Tested before the GL context, so a bad bitmap is reported as such even when no context could
    // be made. A failure stored here survives `finishRunningUpload`, which replaces the running
    // state only.
    if (bitmap && !job.validBitmap) {
        setUploadState(UploadJob::kInvalidBitmap);
        return;
    }
    m_resource->uploadLevel = job.miplevel;
    if (!hasGLContext || job.status != UploadJob::kPending) {
        setUploadState(UploadJob::kUploadFailed);
        return;
    }
    uint32_t sourceFormat = kFormatBgra, width = uint32_t(job.width), height = uint32_t(job.height);
    int64_t rowBytes = job.rowBytes;
    // A bitmap job brings its own size and row length. A byte job is measured by the texture
    // instead, as tightly packed rows of level 0.
    if (!bitmap) {
        const uint32_t requested = m_resource->requestedFormat;
        sourceFormat = isCompressedFormatCode(requested) ? kFormatBgra : requested;
        width = std::max(m_resource->width, 1u);
        height = std::max(m_resource->height, 1u);
        rowBytes = int64_t(bytesPerPixel(sourceFormat)) * width;
    }
    const bool compressed = isCompressedFormat();
    if (compressed) m_resource->beginBitmapUpload();
    const bool uploaded = m_resource->uploadPixels(job.bytes.data(), rowBytes, sourceFormat, int32_t(width),
                                                   int32_t(height), bitmap && job.bottomUp, true);
    if (compressed) m_resource->endBitmapUpload();
    // The metric is sent from the main thread, so the worker only stores it. The job's bytes are
    // moved into it after the core has read them.
    if (job.recordsMetric) {
        auto metric = std::make_unique<WorkerUploadMetric>();
        metric->rowBytes = rowBytes;
        metric->format = sourceFormat;
        metric->compressedEncoding = m_resource->compressedEncoding;
        metric->width = int32_t(width);
        metric->height = int32_t(height);
        metric->bottomUp = bitmap && job.bottomUp;
        metric->levelWidth = std::max(m_resource->width, 1u);
        metric->levelHeight = std::max(m_resource->height, 1u);
        metric->bytes = std::move(job.bytes);
        keepWorkerMetric(std::move(metric));
    }
    // Success marks just the job; the texture stays running until `runPixelWorker` ends. The
    // strict switch comes from the snapshot, because `strictFormats()` would reach through the
    // Context3D from this thread.
    if (uploaded)
        job.status = UploadJob::kDone;
    else
        setUploadState(m_workerTarget->strictFormats ? UploadJob::kFormatRefused : UploadJob::kUploadFailed);
}

// ----- disposal

// Queued pixel jobs are cancelled and the texture leaves the waiting list without an
// event; an abandoned compressed upload is reported as a decoding failure at the next
// poll.
void Texture3DObject::dispose() {
    // Read now, because `finishPendingUpload` destroys the queue that tells a pixel upload from a
    // compressed one.
    const bool pixelUpload = m_jobQueue != nullptr;
    m_cancelPixelJobs.store(true);
    if (m_jobQueue) m_jobQueue->drain();
    finishPendingUpload();
    if (m_resource) {
        Stage3DCallSpan::ofObject(this).sendMetric(Stage3DCallSpan::Call::TextureDispose, {this, false});
        m_resource->flushIfPending();
        // The member is cleared before the release, so nothing can reach the core through this
        // object while its reference goes.
        stage3d::Texture2DCore* resource = m_resource;
        m_resource = nullptr;
        resource->release();
    }
    if (pixelUpload) {
        forgetUploadResult();
        return;
    }
    const uint32_t state = uploadState();
    // Left at waiting (6), the result would vanish: without a core the poll drops the decoder, and
    // 6 has no error to dispatch. As failed (2) it yields an error event. Finished or refused
    // uploads keep their state.
    if (state == kRunning || state == kWaiting) setUploadState(kFailed);
}

}  // namespace Quenvar
