#include "api/display/shader/ShaderJobManager.h"

#include <algorithm>
#include <array>

#include "api/display/shader/ShaderJobObject.h"
#include "base/memory/CriticalSection.h"
#include "base/platform/PlatformProcessor.h"
#include "render/soft/shader/ShaderInterpreter.h"
#include "render/soft/shader/ShaderProgram.h"

namespace Quenvar {

namespace {

constexpr const char* kWorkerThreadName = "ShaderJobManager";

// Every input's four lanes on the pixel centres (x + 0.5 .. x + 3.5, y + 0.5), stepping a
// pixel a lane and a row a row.
void placeLanes(render::ShaderInterpreter& interpreter, int32_t x, int32_t y) {
    for (render::ShaderStepping& stepping : interpreter.steppings) {
        stepping.stepXa = 1;
        stepping.stepXb = 0;
        stepping.stepYa = 0;
        stepping.stepYb = 1;
        stepping.flags = 0;
        for (int k = 0; k < render::ShaderInterpreter::kMaxPassWidth; ++k) {
            stepping.x[k] = stepping.rowX[k] = float(x + k) + 0.5f;
            stepping.y[k] = stepping.rowY[k] = float(y) + 0.5f;
        }
    }
}

}  // namespace

ShaderJobManager::ShaderJobManager(Zunder::ThreadList* threads)
    : m_workerCount(int32_t(std::min<uint32_t>(Zunder::platformProcessorCount(), kMostWorkers))),
      m_allWorkersMask(m_workerCount >= 32 ? ~0u : (1u << m_workerCount) - 1),
      m_threads(threads) {
    m_lock.initMutex();
    for (WorkerSlot& slot : m_slots) {
        slot.wake.init(this);
        slot.done.init(this);
    }
}

ShaderJobManager::~ShaderJobManager() {
    m_lock.destroyMutex();
}

bool ShaderJobManager::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    gc->traceObjectPointer(m_head);
    return false;
}

bool ShaderJobManager::hasJobs() {
    Zunder::CriticalSectionLocker locker(&m_lock);
    return m_head != nullptr;
}

void ShaderJobManager::addJob(ShaderJobObject* job) {
    Zunder::CriticalSectionLocker locker(&m_lock);
    job->m_next = nullptr;
    if (!m_head) {
        m_head = job;
    } else {
        ShaderJobObject* last = m_head;
        while (last->m_next) last = last->m_next;
        last->m_next = job;
    }
    startWorkers();
}

// Under the lock. A slot whose thread does not start runs its jobs here and now; it
// signals `done` itself when it finds no more.
void ShaderJobManager::startWorkers() {
    Zunder::CriticalSectionLocker locker(&m_lock);
    if (!m_head || m_workerCount < 1) return;
    for (int32_t i = 0; i < m_workerCount; ++i) {
        WorkerSlot& slot = m_slots[i];
        if (slot.busy) continue;
        slot.index = uint32_t(i);
        slot.manager = this;
        slot.done.reset();
        slot.busy = true;
        if (!slot.thread.isRunning() &&
            !slot.thread.start(&workerEntry, &slot, Zunder::TSafeThread::kSchedulingNormal, kWorkerThreadName,
                               m_threads)) {
            runJobsFor(slot);
            continue;
        }
        slot.wake.signal();
    }
}

void ShaderJobManager::workerEntry(void* argument) {
    auto* slot = static_cast<WorkerSlot*>(argument);
    slot->manager->workerLoop(*slot);
}

void ShaderJobManager::workerLoop(WorkerSlot& slot) {
    while (!slot.thread.isExitRequested() && !slot.stop.load()) {
        slot.thread.checkSuspend();
        slot.wake.wait(Zunder::PlatformEvent::kWaitForever);
        if (slot.stop.load()) return;
        runJobsFor(slot);
    }
}

void ShaderJobManager::runJobsFor(WorkerSlot& slot) {
    while (ShaderJobObject* job = nextJobFor(slot)) runBand(*job, slot.index);
}

ShaderJobObject* ShaderJobManager::nextJobFor(WorkerSlot& slot) {
    Zunder::CriticalSectionLocker locker(&m_lock);
    const uint32_t bit = 1u << slot.index;
    for (ShaderJobObject* job = m_head; job; job = job->m_next)
        if (!(job->m_doneWorkers.load(std::memory_order_acquire) & bit)) return job;
    slot.busy = false;
    slot.done.signal();
    return nullptr;
}

// The bulk of each row runs four pixels a pass and counts the rows; the last one to
// three columns run after it in passes of their own width. The output format word names
// 32-bit pixels for a bitmap and `channels` floats otherwise, with the job's row bytes.
void ShaderJobManager::runBand(ShaderJobObject& job, uint32_t slotIndex) const {
    const int64_t height = job.m_jobHeight;
    const int32_t firstRow = int32_t(int64_t(slotIndex) * height / m_workerCount);
    const int32_t endRow = int32_t(int64_t(slotIndex + 1) * height / m_workerCount);
    if (firstRow < endRow && job.m_program) {
        const render::ShaderProgram& program = *job.m_program;
        std::array<render::ShaderImage, render::ShaderInterpreter::kMaxInputs> table{};
        int inputCount = 1;
        for (const render::ShaderProgramImage& image : program.images()) {
            if (inputCount == render::ShaderInterpreter::kMaxInputs) break;
            table[inputCount++] = image.entry();
        }
        render::ShaderInterpreter interpreter(program.code(), table, inputCount);
        const bool pixels = job.writesPixels();
        const uint32_t format =
            pixels ? render::ShaderImage::formatWord(render::kShaderChannels8, 4, uint32_t(job.m_rowBytes))
                   : render::ShaderImage::formatWord(render::kShaderChannelsFloat, job.m_channels,
                                                     uint32_t(job.m_rowBytes));
        uint8_t* bandStart = job.m_output.get() + int64_t(job.m_rowBytes) * firstRow;
        const int32_t rows = endRow - firstRow;
        const int32_t whole = job.m_jobWidth & ~3;
        interpreter.cancel = &job.m_cancelled;
        if (whole > 0) {
            placeLanes(interpreter, 0, firstRow);
            interpreter.inputs[0] = {uint16_t(whole), uint16_t(rows), format, bandStart};
            interpreter.progress = &job.m_rowsDone;
            interpreter.run(whole, rows, render::ShaderInterpreter::kMaxPassWidth);
        }
        const int32_t rest = job.m_jobWidth - whole;
        if (rest > 0) {
            placeLanes(interpreter, whole, firstRow);
            interpreter.inputs[0] = {uint16_t(rest), uint16_t(rows), format,
                                     bandStart + int64_t(whole) * job.outputPixelBytes()};
            interpreter.progress = nullptr;
            interpreter.run(rest, rows, rest);
        }
    }
    job.m_doneWorkers.fetch_or(1u << slotIndex, std::memory_order_acq_rel);
}

void ShaderJobManager::poll() {
    for (;;) {
        {
            Zunder::CriticalSectionLocker locker(&m_lock);
            if (!m_head) return;
            for (int32_t i = 0; i < m_workerCount; ++i) m_slots[i].done.reset();
            if (m_head->m_doneWorkers.load(std::memory_order_acquire) != m_allWorkersMask) {
                startWorkers();
                return;
            }
        }
        completeFirstJob(true);
    }
}

void ShaderJobManager::waitAll() {
    for (int32_t i = 0; i < m_workerCount; ++i) m_slots[i].done.wait(Zunder::PlatformEvent::kWaitForever);
    while (hasJobs()) completeFirstJob(false);
}

// The result is written and the event dispatched outside the lock: a listener may start
// another job. The job is alive on this thread's stack.
void ShaderJobManager::completeFirstJob(bool dispatch) {
    ShaderJobObject* job;
    {
        Zunder::CriticalSectionLocker locker(&m_lock);
        job = m_head;
        if (!job) return;
        m_head = job->m_next;
        job->m_next = nullptr;
    }
    job->complete(dispatch);
}

// The queue keeps its jobs alive until the workers that may still run them have stopped:
// cancelled, they stop before their next row.
void ShaderJobManager::shutdown() {
    {
        Zunder::CriticalSectionLocker locker(&m_lock);
        for (ShaderJobObject* job = m_head; job; job = job->m_next)
            job->m_cancelled.store(true, std::memory_order_relaxed);
    }
    for (WorkerSlot& slot : m_slots) {
        if (!slot.thread.isRunning()) continue;
        slot.stop.store(true);
        slot.wake.signal();
        slot.thread.waitForExit(2147483647u);
    }
    Zunder::CriticalSectionLocker locker(&m_lock);
    m_head = nullptr;
}

}  // namespace Quenvar
