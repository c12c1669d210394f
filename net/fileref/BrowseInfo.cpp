/*
 * Runs the common part of a file dialog: start opens it and has the subclass's waitForUser record
 * the user's answer in the shared state, on a separate thread or on the caller's.
 */
#include "net/fileref/BrowseInfo.h"

namespace net {

BrowseInfo::BrowseInfo(host::FileDialogs& dialogs, std::string initialPath, std::string title)
    : m_dialogs(dialogs), m_initialPath(std::move(initialPath)), m_title(std::move(title)) {}

BrowseInfo::~BrowseInfo() {
    stopWaiting();
}

// The wait runs a subclass's code, so the thread is over before any of the dialog goes.
void BrowseInfo::stopWaiting() {
    while (!m_thread.waitForExit(kCloseWaitMillis)) {
    }
}

void BrowseInfo::start() {
    setState(kRunning);
    openDialog();
    if (!m_dialogs.dialogNeedsThread()) {
        waitForUser();
        return;
    }
    // Set before the thread starts, because checkSuspend reads it from there.
    m_onThread = true;
    // If no thread starts, the caller waits itself, so the answer is still recorded.
    if (!m_thread.start(&BrowseInfo::runWait, this, Zunder::TSafeThread::kSchedulingNormal, "BrowseInfo",
                        nullptr))
        waitForUser();
}

void BrowseInfo::runWait(void* self) {
    static_cast<BrowseInfo*>(self)->waitForUser();
}

void BrowseInfo::waitForOpenDialog() {
    checkSuspend();
    setState(m_dialogs.waitOpenDialog() ? kAccepted : kOpenCancelled);
}

void BrowseInfo::checkSuspend() {
    if (m_onThread) m_thread.checkSuspend();
}

}  // namespace net
