#pragma once
// The native half of a TextureBase, the base of every texture a Context3D creates: the
// Context3D that created it (which holds the waiting lists of asynchronous uploads and
// the behaviour switches), and the shared steps of the uploads of its subclasses,
// among them the compressed (ZQT) upload of 2D and cube textures.
//
// Upload states (`uploadState`), read by the Context3D's poll once the texture is in its
// waiting list: 0 running, 1 done, 2 decoding failed or abandoned by dispose, 3 data
// does not fit the format, 4 image size differs, 5 more levels than the texture can
// have, 6 decoded and waiting for the main thread, 7 invalid BitmapData, 8 upload
// failed, 10 a cube's image is not square. A worker writes the state with release order
// and the poll reads it with acquire order, so a decoder or upload result is complete
// when the poll sees it. At most one worker runs per texture: every upload and dispose
// first joins it (`finishPendingUpload`). A worker decoding compressed data touches no
// GPU state; the decoded levels reach the core on the main thread.
//
// A subclass holds one counted reference to its texture core, null once disposed. The
// texture is live while that core has its context, orphaned once the Context3D was
// disposed (uploads raise Error 3694, dispose still works), disposed after `dispose`
// (every native returns at once). The native `dispose` calls the virtual `dispose`, so
// it does what the texture's own class does.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "api/events/EventDispatcherObject.h"
#include "base/memory/GCMember.h"
#include "base/threads/TSafeThread.h"

namespace Zunder {
class BackgroundThreadManager;
}

namespace render {
class BitmapDataCore;
class Canvas;
}  // namespace render

namespace stage3d {
class TextureCore;
class ZqtDecoder;
}  // namespace stage3d

namespace Quenvar {

class Context3DObject;
class UploadWorkerCount;
struct CompressedTarget;
struct WorkerUploadMetric;

class TextureBase3DObject : public EventDispatcherObject {
public:
    static constexpr uint32_t kRunning = 0, kDone = 1, kFailed = 2, kFormatRefused = 3, kSizeMismatch = 4,
                              kTooManyLevels = 5, kWaiting = 6, kInvalidBitmap = 7, kUploadFailed = 8,
                              kNotSquare = 10;

    // `threadKind` is the kind of the upload worker's thread.
    TextureBase3DObject(VTable* vtable, ScriptObject* delegate, uint32_t threadKind = 128);
    ~TextureBase3DObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t uploadState() const { return m_uploadState.load(std::memory_order_acquire); }

    // Asynchronous uploads, for the Context3D's waiting lists: join the worker (a
    // compressed result still being decoded is dropped); whether the poll has a result to
    // report; report it (uploading a decoded result first); whether the texture stays in
    // its list afterwards (a decoded result of a live texture still waits).
    virtual void finishPendingUpload();
    bool uploadResultReady() const { return uploadState() != kRunning; }
    virtual void dispatchUploadResult();
    virtual bool uploadStillWaiting() const;

    // ----- natives
    virtual void dispose() {}

protected:
    // The canvas of a BitmapData made its own and locked over its whole area, unlocked
    // again when the lock goes; ArgumentError 2015 when the bitmap has no pixels, no
    // canvas once they were made its own, or a canvas that cannot be locked.
    class LockedBitmap {
    public:
        LockedBitmap(Toplevel* toplevel, ScriptObject* bitmapData);
        ~LockedBitmap();
        LockedBitmap(const LockedBitmap&) = delete;
        LockedBitmap& operator=(const LockedBitmap&) = delete;
        const uint8_t* pixels() const;
        int32_t rowBytes() const;
        int32_t width() const;
        int32_t height() const;
        bool bottomUp() const;

    private:
        render::Canvas* m_canvas = nullptr;
    };

    void setContext3D(Context3DObject* context3D);
    Context3DObject* context3D() const;
    // The switches of the creating context; both on when it is gone.
    bool strictFormats() const;
    bool strictMipLevels() const;
    // Error 3694 when the core's context is gone.
    void requireContext(const stage3d::TextureCore* core);
    // ArgumentError 3674 unless `miplevel` is below the level count of a `width` x
    // `height` texture, or equal to it while `strictMipLevels` is off.
    void requireMipLevel(uint32_t miplevel, uint32_t width, uint32_t height);
    // Adds the texture to its Context3D's waiting list of `kind` (0 textures, 1 cube
    // textures, 2 rectangle textures) and drops it from there.
    void awaitUploadResult(uint32_t kind);
    void forgetUploadResult();
    // The application's SWF version level, which gates the ZQT headers.
    int32_t applicationSwfVersion() const;
    // The player's background worker pool, or null.
    Zunder::BackgroundThreadManager* backgroundWorkers() const;
    // Starts `function(this)` on `thread`, counted among the creating context's upload
    // workers; the worker function holds `workerShare()` until it returns.
    bool startUploadWorker(Zunder::TSafeThread& thread, Zunder::ThreadFunction function, int schedulingMode,
                           const char* name);
    std::shared_ptr<UploadWorkerCount> workerShare() const { return m_workerCount; }
    // RangeError 3669 unless `needed` bytes follow `offset` in the array.
    void requireBytes(ScriptObject* byteArray, uint32_t offset, uint64_t needed);
    // Dispatches "textureReady" for 0 and an "error" ErrorEvent of any other id.
    void dispatchUploadEvent(int32_t errorId);
    void setUploadState(uint32_t state) { m_uploadState.store(state, std::memory_order_release); }
    // Done, unless a failure has set the state already.
    void finishRunningUpload() {
        uint32_t running = kRunning;
        m_uploadState.compare_exchange_strong(running, kDone, std::memory_order_acq_rel);
    }

    // A worker's upload metric, kept for the main thread (UploadJob.h), which sends it
    // with `sendWorkerMetric`; the join (`finishPendingUpload`) and the poll
    // (`dispatchUploadResult`) do so before anything else.
    void keepWorkerMetric(std::unique_ptr<WorkerUploadMetric> metric);
    void sendWorkerMetric();

    // The texture a compressed upload goes into, read now; a null core once disposed.
    // Only textures with compressed uploads override it.
    virtual CompressedTarget compressedTarget() const;
    // The compressed upload after the subclass's own checks: the header check, then the
    // decode and upload on this thread (raising the error of a refusal) or, with `async`,
    // the decode on a worker named `workerName` from a private copy of the block, its
    // result reported by the poll of waiting list `waitingList`.
    void uploadCompressed(ScriptObject* data, uint32_t byteArrayOffset, bool async, uint32_t waitingList,
                          const char* workerName);

    Zunder::TSafeThread m_uploadThread;
    // Read on the main thread when a worker starts, for the worker.
    std::unique_ptr<CompressedTarget> m_workerTarget;
    uint32_t m_supportedEncodings = 0;

private:
    void uploadDecodedNow();
    static void runCompressedWorker(void* texture);

    Zunder::RCMember<Context3DObject> m_context3D;
    std::shared_ptr<UploadWorkerCount> m_workerCount;
    std::atomic<uint32_t> m_uploadState{kDone};
    std::unique_ptr<stage3d::ZqtDecoder> m_decoder;
    std::unique_ptr<uint8_t[]> m_zqtCopy;
    uint64_t m_zqtCopyLength = 0;
    uint8_t m_zqtVersion = 0;
    // Written by a worker, taken by the main thread.
    std::mutex m_workerMetricLock;
    std::unique_ptr<WorkerUploadMetric> m_workerMetric;
    // gcTrace names m_context3D.
};

// The bytes of a ByteArray from `offset`, read in place.
const uint8_t* byteArrayBytesAt(ScriptObject* byteArray, uint32_t offset);
uint32_t byteArrayLength(ScriptObject* byteArray);

}  // namespace Quenvar
