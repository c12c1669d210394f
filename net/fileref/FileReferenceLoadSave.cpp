// The load and save threads of a file reference and the main thread's share of them.
// Two chunks alternate in each direction, so the file I/O of one overlaps the main
// thread's copy of the other; the main thread moves at most one chunk per direction per
// poll.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "net/fileref/FileReference.h"
#include "net/fileref/FileReferenceManager.h"

namespace net {

namespace {

void sleepForHandOver() {
    std::this_thread::sleep_for(std::chrono::milliseconds(FileReference::kHandOverSleepMillis));
}

// Counts a running file thread in the manager for as long as it lives.
class RunningFileThread {
public:
    explicit RunningFileThread(FileReferenceManager* manager) : m_manager(manager) {
        if (m_manager) m_manager->fileThreadStarted();
    }
    ~RunningFileThread() {
        if (m_manager) m_manager->fileThreadEnded();
    }

private:
    FileReferenceManager* m_manager;
};

}  // namespace

bool FileReference::startLoad() {
    if (m_loadThread.isRunning()) return false;
    {
        std::lock_guard<std::mutex> hold(m_loadLock);
        m_loadState = kRunning;
        m_pendingChunk = nullptr;
        m_loadTotal = 0;
        m_loadDelivered = 0;
        m_loadOpened = false;
    }
    // The thread works on copies: a later browse may change the file on the main thread.
    m_loadPath = m_path;
    m_threadManager = m_manager;
    holdOwner(true);
    Zunder::ThreadList* threads = m_manager ? m_manager->threadList() : nullptr;
    if (!m_loadThread.start(&FileReference::runLoadThread, this, Zunder::TSafeThread::kSchedulingNormal,
                            "FileReference", threads)) {
        std::lock_guard<std::mutex> hold(m_loadLock);
        m_loadState = kFailed;
    }
    return true;
}

void FileReference::stopLoad() {
    if (m_loadThread.isRunning()) m_loadThread.waitForExit(kStopWaitMillis);
    std::lock_guard<std::mutex> hold(m_loadLock);
    m_pendingChunk = nullptr;
    m_loadState = kIdle;
}

void FileReference::holdOwner(bool held) {
    if (m_ownerHeld == held) return;
    m_ownerHeld = held;
    pinOwner(held);
}

bool FileReference::loadFinished() const {
    std::lock_guard<std::mutex> hold(m_loadLock);
    return m_loadState == kFinished;
}

void FileReference::runLoadThread(void* self) {
    static_cast<FileReference*>(self)->loadThreadBody();
}

void FileReference::loadThreadBody() {
    std::FILE* file = std::fopen(m_loadPath.c_str(), "rb");
    bool failed = file == nullptr;
    uint64_t size = 0;
    if (file) {
        struct stat status {};
        if (::fstat(fileno(file), &status) != 0 || status.st_size < 0 ||
            uint64_t(status.st_size) > UINT32_MAX)
            failed = true;
        else
            size = uint64_t(status.st_size);
    }
    {
        std::lock_guard<std::mutex> hold(m_loadLock);
        m_loadTotal = failed ? 0 : uint32_t(size);
    }
    FileChunk chunks[2];
    FileChunk* current = &chunks[0];
    FileChunk* other = &chunks[1];
    RunningFileThread counted(m_threadManager);
    uint64_t position = 0, handedOver = 0;
    bool ended = false;
    while (!m_loadThread.isExitRequested()) {
        m_loadThread.checkSuspend();
        {
            std::unique_lock<std::mutex> hold(m_loadLock);
            if (m_pendingChunk) {
                hold.unlock();
                sleepForHandOver();
                continue;
            }
            if (ended) break;
            if (failed) {
                m_loadState = kFailed;
                break;
            }
            // The first chunk carries no bytes, so the main thread hears of the open file
            // at once.
            m_pendingChunk = current;
        }
        handedOver += uint64_t(current->length);
        if (handedOver == size) {
            ended = true;
        } else {
            size_t wanted = size_t(std::min<uint64_t>(FileChunk::kCapacity, size - position));
            if (std::fread(other->data.get(), 1, wanted, file) != wanted) failed = true;
            other->length = failed ? 0 : int64_t(wanted);
            position += wanted;
        }
        std::swap(current, other);
    }
    // The main thread never keeps a chunk of a thread that has stopped.
    {
        std::lock_guard<std::mutex> hold(m_loadLock);
        if (m_pendingChunk == &chunks[0] || m_pendingChunk == &chunks[1]) m_pendingChunk = nullptr;
    }
    if (file) std::fclose(file);
}

void FileReference::pollLoad() {
    std::unique_lock<std::mutex> hold(m_loadLock);
    if (m_loadState == kFailed) {
        hold.unlock();
        stopLoad();
        endOperation();
        deliverEvent(FileEvent::of("ioError", 2038));
        return;
    }
    if (m_loadState != kRunning || !m_pendingChunk) return;
    bool first = !m_loadOpened;
    if (first) {
        m_loadOpened = true;
        if (!resizeLoadTarget(m_loadTotal)) {
            m_loadState = kFailed;
            return;
        }
    }
    appendToLoadTarget(m_pendingChunk->data.get(), size_t(m_pendingChunk->length));
    m_loadDelivered += uint32_t(m_pendingChunk->length);
    m_pendingChunk = nullptr;
    uint32_t delivered = m_loadDelivered, total = m_loadTotal;
    bool complete = delivered == total;
    if (complete) m_loadState = kFinished;
    hold.unlock();
    if (first) deliverEvent(FileEvent::of("open"));
    if (total != 0) dispatchProgress(delivered, total);
    if (complete) {
        endOperation();
        deliverEvent(FileEvent::of("complete"));
    }
}

bool FileReference::startSave() {
    if (m_saveThread.isRunning()) {
        releaseSaveThread(false);
        m_saveThread.waitForExit(kStopWaitMillis);
    }
    std::lock_guard<std::mutex> hold(m_saveLock);
    {
        std::lock_guard<std::mutex> gate(m_startGateLock);
        m_saveDialogEnded = false;
        m_saveTargetChosen = false;
    }
    m_savePendingChunk = nullptr;
    m_saveTotal = saveSourceLength();
    m_saveHandedOver = 0;
    m_saveOpened = false;
    m_saveState = kRunning;
    m_threadManager = m_manager;
    holdOwner(true);
    Zunder::ThreadList* threads = m_manager ? m_manager->threadList() : nullptr;
    if (m_saveThread.start(&FileReference::runSaveThread, this, Zunder::TSafeThread::kSchedulingNormal,
                           "FileReference", threads))
        return true;
    m_saveState = kIdle;
    return false;
}

void FileReference::releaseSaveThread(bool targetChosen) {
    {
        std::lock_guard<std::mutex> gate(m_startGateLock);
        m_saveDialogEnded = true;
        m_saveTargetChosen = targetChosen;
        m_savePath = m_path;
    }
    m_startGate.notify_all();
}

void FileReference::stopSave() {
    if (m_saveThread.isRunning()) {
        m_saveThread.waitForExit(kStopWaitMillis);
        return;
    }
    std::lock_guard<std::mutex> hold(m_saveLock);
    m_savePendingChunk = nullptr;
    m_saveState = kIdle;
}

void FileReference::runSaveThread(void* self) {
    static_cast<FileReference*>(self)->saveThreadBody();
}

// The save thread waits for the dialog's end, and still sees an exit request while it
// waits: a cancel during the dialog does not wait out the stop's limit.
bool FileReference::waitForSaveStart() {
    std::unique_lock<std::mutex> gate(m_startGateLock);
    while (!m_saveDialogEnded) {
        if (m_saveThread.isExitRequested()) return false;
        m_startGate.wait_for(gate, std::chrono::milliseconds(kHandOverSleepMillis));
    }
    return m_saveTargetChosen;
}

void FileReference::saveThreadBody() {
    {
        std::lock_guard<std::mutex> hold(m_saveLock);
        m_saveState = kRunning;
    }
    auto finish = [&](uint32_t state) {
        std::lock_guard<std::mutex> hold(m_saveLock);
        m_saveState = state;
        m_savePendingChunk = nullptr;
    };
    // Without a target (the dialog was cancelled and said so) the save ends quietly. The
    // thread writes to the path the gate handed it: a later browse may change the file.
    if (!waitForSaveStart()) return finish(kIdle);
    std::FILE* file = std::fopen(m_savePath.c_str(), "wb");
    if (!file) return finish(kFailed);
    FileChunk chunks[2];
    FileChunk* handed = &chunks[0];
    FileChunk* filled = &chunks[1];
    RunningFileThread counted(m_threadManager);
    bool failed = false, lastPass = false;
    while (!lastPass) {
        if (m_saveThread.isExitRequested()) break;
        m_saveThread.checkSuspend();
        {
            std::unique_lock<std::mutex> hold(m_saveLock);
            if (m_saveHandedOver < m_saveTotal) {
                if (m_savePendingChunk) {
                    hold.unlock();
                    sleepForHandOver();
                    continue;
                }
                m_savePendingChunk = handed;
            } else {
                m_savePendingChunk = nullptr;
                lastPass = true;
            }
        }
        size_t length = size_t(filled->length);
        if (length != 0 && std::fwrite(filled->data.get(), 1, length, file) != length) {
            failed = true;
            break;
        }
        filled->length = 0;
        std::swap(handed, filled);
    }
    bool closed = std::fclose(file) == 0;
    if (m_saveThread.isExitRequested() && !lastPass) return finish(kIdle);
    finish(failed || !closed ? kFailed : kFinished);
}

void FileReference::pollSave() {
    std::unique_lock<std::mutex> hold(m_saveLock);
    if (m_saveState == kFinished) {
        m_saveState = kIdle;
        hold.unlock();
        endOperation();
        deliverEvent(FileEvent::of("complete"));
        return;
    }
    if (m_saveState == kFailed) {
        m_saveState = kIdle;
        m_savePendingChunk = nullptr;
        hold.unlock();
        stopSave();
        endOperation();
        deliverEvent(FileEvent::of("ioError", 2038));
        return;
    }
    if (m_saveState != kRunning || !m_savePendingChunk) return;
    uint32_t length = std::min<uint32_t>(m_saveTotal - m_saveHandedOver, uint32_t(FileChunk::kCapacity));
    copyFromSaveSource(m_saveHandedOver, m_savePendingChunk->data.get(), length);
    m_savePendingChunk->length = length;
    m_saveHandedOver += length;
    m_savePendingChunk = nullptr;
    uint32_t handedOver = m_saveHandedOver, total = m_saveTotal;
    bool first = length != 0 && !m_saveOpened;
    if (first) m_saveOpened = true;
    hold.unlock();
    if (first) deliverEvent(FileEvent::of("open"));
    dispatchProgress(handedOver, total);
}

void FileReference::pollLoadSave() {
    if (!m_caller.known || m_caller.swfVersion < 10 || !m_caller.scriptVm) return;
    pollLoad();
    pollSave();
    bool loading, saving;
    {
        std::lock_guard<std::mutex> hold(m_loadLock);
        loading = m_loadState == kRunning;
    }
    {
        std::lock_guard<std::mutex> hold(m_saveLock);
        saving = m_saveState == kRunning || m_saveThread.isRunning();
    }
    if (!loading && !saving) holdOwner(false);
}

}  // namespace net
