#pragma once
// One asynchronous texture upload and the queue a texture's worker takes them from.
//
// A job owns a private copy of what the script handed over, taken on the calling thread
// before the native returns: the bytes from the offset to the end of a ByteArray, or
// the pixels of a BitmapData (its canvas's rows as the canvas stores them). Later
// changes to the script's object never reach the upload, and the worker touches nothing
// the collector owns. A BitmapData that had no usable pixels at the call makes a job
// that is already invalid, so that the failure arrives as an event, not an exception.
//
// The queue's lock guards its list only; the main thread does not touch a job after
// pushing it.
//
// A worker touches nothing of the player's telemetry: the agent's flags and its session
// are the main thread's, and a closing player ends its telemetry before its textures go.
// A job made while Stage3D calls were being recorded therefore leaves the metric of its
// upload (`WorkerUploadMetric`, the job's bytes moved into it) with its texture, which
// sends it on the main thread: at the poll that reports the upload, or when a later
// upload or a dispose joins the worker, whichever comes first.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Quenvar {

class ScriptObject;

struct UploadJob {
    enum class Kind : uint32_t { Bitmap = 0, Bytes = 1 };
    // Job statuses: pending (Texture jobs start here), done, and the failures, numbered
    // as the upload states they become.
    static constexpr uint32_t kDone = 1, kFormatRefused = 3, kInvalidBitmap = 7, kUploadFailed = 8,
                              kPending = 9;

    // The bytes of `data` from `offset` to its end.
    static std::unique_ptr<UploadJob> ofBytes(ScriptObject* data, uint32_t offset, uint32_t status);
    // The pixels of `bitmapData`, or an invalid job when it has none to lock.
    static std::unique_ptr<UploadJob> ofBitmap(ScriptObject* bitmapData, uint32_t status);

    Kind kind = Kind::Bytes;
    uint32_t miplevel = 0;
    uint32_t status = kPending;
    std::vector<uint8_t> bytes;
    // Bitmap jobs: the pixel rows as the canvas held them.
    bool validBitmap = false;
    int32_t width = 0, height = 0, rowBytes = 0;
    bool bottomUp = false;
    // Whether the metric of the upload is kept for the main thread (read there when the
    // job was made).
    bool recordsMetric = false;
};

// The upload metric of a job, as the synchronous upload of the same data sends it: the
// source rows (`bytes`, taken from the job), their layout and format, and the level they
// went into.
struct WorkerUploadMetric {
    bool rectangle = false;  // RectangleTexture's record, else Texture's
    std::vector<uint8_t> bytes;
    int64_t rowBytes = 0;
    uint32_t format = 0, compressedEncoding = 0;
    int32_t width = 0, height = 0;
    bool bottomUp = false;
    uint32_t levelWidth = 0, levelHeight = 0;
};

// The upload workers of one Context3D still running. A collection may finalise a
// Context3D before the textures whose workers still write into its core, so the
// Context3D waits for this count to reach 0 before it deletes the core; each worker holds
// a share of the count, which outlives whichever object goes first.
class UploadWorkerCount {
public:
    void started();
    void finished();
    void waitForNone();

private:
    std::mutex m_lock;
    std::condition_variable m_none;
    uint32_t m_running = 0;
};

// A worker's share of the count, given back when the worker function returns.
class UploadWorkerShare {
public:
    explicit UploadWorkerShare(std::shared_ptr<UploadWorkerCount> count) : m_count(std::move(count)) {}
    ~UploadWorkerShare() {
        if (m_count) m_count->finished();
    }
    UploadWorkerShare(const UploadWorkerShare&) = delete;
    UploadWorkerShare& operator=(const UploadWorkerShare&) = delete;

private:
    std::shared_ptr<UploadWorkerCount> m_count;
};

class UploadJobQueue {
public:
    void push(std::unique_ptr<UploadJob> job);
    // Takes the first job; null when none is left (a dispose may have drained the
    // queue since the worker last looked).
    std::unique_ptr<UploadJob> pop();
    // Destroys every job still queued.
    void drain();
    size_t count();

private:
    std::mutex m_lock;
    std::deque<std::unique_ptr<UploadJob>> m_jobs;
};

}  // namespace Quenvar
