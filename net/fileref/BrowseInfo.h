#pragma once
// One way of choosing a file, run as a small state machine: it asks the platform to show
// its dialog, waits for the user (on its own thread when the platform asks for one),
// fetches the result and fills in the file reference. The player's manager holds at most
// one current dialog and advances it in its poll, acting on one state per poll.
//
// `waitForUser` may run on the dialog's thread; it only writes the state, which the main
// thread reads. Everything else runs on the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/threads/TSafeThread.h"
#include "host/uikit/FileDialogs.h"

namespace net {

class FileReference;

class BrowseInfo {
public:
    enum State : uint32_t {
        kIdle = 0,
        kRunning = 1,
        kAccepted = 2,
        kSelected = 3,
        kOpenCancelled = 4,
        kDownloadTargetChosen = 5,
        kDownloadCancelled = 6,
        kSaveTargetChosen = 7,
        kSaveCancelled = 8,
    };
    static constexpr uint32_t kThreadKind = 117;
    static constexpr uint32_t kCloseWaitMillis = 2000;

    BrowseInfo(host::FileDialogs& dialogs, std::string initialPath, std::string title);
    virtual ~BrowseInfo();
    BrowseInfo(const BrowseInfo&) = delete;
    BrowseInfo& operator=(const BrowseInfo&) = delete;

    void start();
    State state() const { return State(m_state.load()); }

    virtual void openDialog() = 0;
    virtual void waitForUser() = 0;
    virtual void fetchResult() = 0;
    virtual void notify(int code, int detail) = 0;
    virtual FileReference* getFileReference() const { return nullptr; }
    virtual void setFileReference(FileReference*) {}
    virtual size_t getFileCount() const { return 0; }
    virtual FileReference* getFile(size_t index) const { return nullptr; }

protected:
    void setState(State state) { m_state.store(state); }
    // Honours a pending suspension of the dialog's thread before the wait.
    void checkSuspend();
    // The wait of an open dialog: accepted, or cancelled.
    void waitForOpenDialog();
    // Ends the wait's thread; every subclass's destructor calls it first.
    void stopWaiting();

    host::FileDialogs& m_dialogs;
    std::string m_initialPath;
    std::string m_title;

private:
    static void runWait(void* self);

    std::atomic<uint32_t> m_state{kIdle};
    Zunder::TSafeThread m_thread{kThreadKind};
    bool m_onThread = false;
};

}  // namespace net
