#pragma once
// What a job sees of its thread while it runs: one context per run of the thread's
// loop, on the job thread's stack. The context holds the thread's own file manager,
// made on first request and released when the context ends, so a job's file failures
// never disturb the last error of the player's file manager.

#include <atomic>
#include <memory>

namespace Zunder {

class AsyncJobThread;

// The platform's file manager as the job thread holds it; the player's layer derives
// its file manager from it and installs the maker.
class PlatformFileManager {
public:
    virtual ~PlatformFileManager() = default;
};
using PlatformFileManagerMaker = std::unique_ptr<PlatformFileManager> (*)();

class AsyncJobContext {
public:
    explicit AsyncJobContext(AsyncJobThread& thread) : m_thread(thread) {}
    AsyncJobContext(const AsyncJobContext&) = delete;
    AsyncJobContext& operator=(const AsyncJobContext&) = delete;

    AsyncJobThread& jobThread() const { return m_thread; }
    // The thread's file manager; null while no maker is installed.
    PlatformFileManager* getFileManager();

    // The maker every context makes its file manager with; any thread.
    static void installFileManagerMaker(PlatformFileManagerMaker maker) { s_maker.store(maker); }

private:
    static inline std::atomic<PlatformFileManagerMaker> s_maker{nullptr};

    AsyncJobThread& m_thread;
    std::unique_ptr<PlatformFileManager> m_fileManager;
};

inline PlatformFileManager* AsyncJobContext::getFileManager() {
    if (!m_fileManager) {
        if (PlatformFileManagerMaker maker = s_maker.load()) m_fileManager = maker();
    }
    return m_fileManager.get();
}

}  // namespace Zunder
