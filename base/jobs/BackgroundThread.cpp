#include "base/jobs/BackgroundThread.h"

#include "base/jobs/BackgroundJobTargets.h"

namespace Zunder {

BackgroundThread::BackgroundThread() : m_thread(TSafeThread::kBackgroundKind) {
    const bool eventsReady = m_wakeEvent.init(&m_thread) && m_doneEvent.init(&m_thread);
    // Without both events the thread could neither be woken nor report a finished job.
    if (eventsReady)
        m_thread.start(&BackgroundThread::run, this, TSafeThread::kSchedulingNormal, "BackgroundThread",
                       nullptr);
}

BackgroundThread::~BackgroundThread() {
    requestStop();
    // The loop still reads the flags and signals `doneEvent` after a job, so the worker
    // must outlive its thread even when the last job runs past one exit wait.
    while (!m_thread.waitForExit(TSafeThread::kDestructorWaitMillis)) {
    }
    m_doneEvent.destroy();
    m_wakeEvent.destroy();
}

void BackgroundThread::requestStop() {
    m_stop.store(true);
    m_wakeEvent.signal();
}

bool BackgroundThread::isIdle() const {
    // A worker whose thread has stopped would take a job and never run it.
    return !m_busy.load() && m_available.load() && m_thread.isRunning();
}

void BackgroundThread::markAcquired() {
    m_available.store(false);
    m_busy.store(true);
}

void BackgroundThread::startJob(int32_t kind, void* argument) {
    m_jobKind.store(kind);
    m_jobArgument.store(argument);
    m_doneEvent.reset();
    m_wakeEvent.signal();
}

bool BackgroundThread::waitForJob() {
    // A signal left over from an earlier job only costs one more look at `busy`.
    bool running = m_thread.isRunning();
    while (running && m_busy.load()) {
        m_doneEvent.wait(kJobWaitStepMillis);
        running = m_thread.isRunning();
    }
    m_available.store(true);
    return running;
}

void BackgroundThread::run(void* argument) {
    auto* worker = static_cast<BackgroundThread*>(argument);
    if (worker->m_thread.isExitRequested()) return;
    for (;;) {
        if (worker->m_stop.load()) return;
        // A wait that did not take the signal means the event failed; running the last
        // job again would redo finished work, so the worker stops instead.
        if (worker->m_wakeEvent.wait(PlatformEvent::kWaitForever)) return;
        worker->m_busy.store(true);
        if (!worker->m_stop.load()) {
            runJob(worker->m_jobKind.load(), worker->m_jobArgument.load());
            worker->m_jobsRun.fetch_add(1);
        }
        worker->m_busy.store(false);
        worker->m_doneEvent.signal();
        if (worker->m_thread.isExitRequested()) return;
    }
}

void BackgroundThread::runJob(int32_t kind, void* argument) {
    if (!argument) return;
    switch (kind) {
        case kBackgroundJobRenderRows:
            static_cast<RowBandRenderJob*>(argument)->renderRowBand();
            break;
        case kBackgroundJobFilterBand:
            static_cast<FilterBandPassJob*>(argument)->runFilterBand();
            break;
        case kBackgroundJobColorTransformBand:
            static_cast<ColorTransformBandJob*>(argument)->transformBand();
            break;
        case kBackgroundJobPixelCopyBand:
            static_cast<PixelCopyBandJob*>(argument)->copyBand();
            break;
        case kBackgroundJobFrameConversion:
            static_cast<FrameConversionJob*>(argument)->convertFrame();
            break;
        case kBackgroundJobTextureTileRow:
            static_cast<TextureTileRowJob*>(argument)->decodeTileRow();
            break;
        case kBackgroundJobTextureUnpackBytes:
            static_cast<TextureUnpackBytesJob*>(argument)->unpackBytes();
            break;
        case kBackgroundJobTextureUnpackWords:
            static_cast<TextureUnpackWordsJob*>(argument)->unpackWords();
            break;
        case kBackgroundJobBlockCompression:
            static_cast<BlockCompressionJob*>(argument)->compressBand();
            break;
        default:
            break;  // kind 5 and unknown kinds: done without work
    }
}

}  // namespace Zunder
