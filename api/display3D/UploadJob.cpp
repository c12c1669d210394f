/*
 * Copies script data into upload jobs, queues them and counts the running workers. The calling
 * thread builds a job with ofBytes or ofBitmap and pushes it; pop gives jobs out in the order they
 * came. The count lets a thread block until the last worker has finished.
 */
#include "api/display3D/UploadJob.h"

#include <cstring>

#include "api/display/BitmapDataObject.h"
#include "api/display3D/TextureBase3DObject.h"
#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"

namespace Quenvar {

std::unique_ptr<UploadJob> UploadJob::ofBytes(ScriptObject* data, uint32_t offset, uint32_t status) {
    auto job = std::make_unique<UploadJob>();
    job->kind = Kind::Bytes;
    job->status = status;
    const uint32_t length = byteArrayLength(data);
    // An offset at or past the end leaves the job without bytes. With 10 bytes and offset 4, the
    // last 6 are copied.
    if (offset < length) {
        const uint8_t* from = byteArrayBytesAt(data, offset);
        job->bytes.assign(from, from + (length - offset));
    }
    return job;
}

std::unique_ptr<UploadJob> UploadJob::ofBitmap(ScriptObject* bitmapData, uint32_t status) {
    auto job = std::make_unique<UploadJob>();
    job->kind = Kind::Bitmap;
    job->status = status;
    render::BitmapDataCore* bitmap = static_cast<BitmapDataObject*>(bitmapData)->sharedCore().get();
    render::Canvas* canvas = bitmap ? bitmap->canvas() : nullptr;
    // On this return nothing is locked, and validBitmap is still false, which marks the job as
    // invalid; its status stays as given.
    if (!canvas || !canvas->lock(nullptr, 0)) return job;
    job->width = canvas->width.get();
    job->height = canvas->height.get();
    job->rowBytes = canvas->getRowBytes();
    job->bottomUp = canvas->isBottomUp();
    const uint8_t* pixels = canvas->getBaseAddress();
    // A row must hold four bytes a pixel, so width 3 needs at least 12. Padding is copied along
    // with the rows.
    if (pixels && job->width > 0 && job->height > 0 && job->rowBytes >= job->width * 4) {
        job->bytes.assign(pixels, pixels + size_t(job->rowBytes) * size_t(job->height));
        job->validBitmap = true;
    }
    canvas->unlock(0);
    return job;
}

void UploadWorkerCount::started() {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_running;
}

void UploadWorkerCount::finished() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Changed and signalled under the lock, so a waiter cannot miss the fall to 0.
    if (--m_running == 0) m_none.notify_all();
}

void UploadWorkerCount::waitForNone() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_none.wait(hold, [this] { return m_running == 0; });
}

void UploadJobQueue::push(std::unique_ptr<UploadJob> job) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_jobs.push_back(std::move(job));
}

std::unique_ptr<UploadJob> UploadJobQueue::pop() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_jobs.empty()) return nullptr;
    std::unique_ptr<UploadJob> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

void UploadJobQueue::drain() {
    // Declared before the lock guard and so destroyed after it: the jobs are freed once the lock
    // is released.
    std::deque<std::unique_ptr<UploadJob>> dropped;
    std::lock_guard<std::mutex> hold(m_lock);
    dropped.swap(m_jobs);
}

size_t UploadJobQueue::count() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_jobs.size();
}

}  // namespace Quenvar
