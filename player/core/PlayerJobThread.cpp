// The player's job thread, as its asynchronous-message owner keeps it.

#include "base/jobs/AsyncJobThread.h"
#include "base/net/ASyncManager.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

Zunder::AsyncJobThread* CorePlayer::createBackgroundWork() {
    CoreGlobals* process = globals();
    if (!process || !process->asyncManager) return nullptr;
    return new Zunder::AsyncJobThread(*process->asyncManager, &asyncMessageOwner);
}

// Made through the player's platform operation the first time, then kept; none once the
// player is closing or without a registry to run it under.
Zunder::AsyncJobThread* CorePlayer::AsyncMessageOwner::getBackgroundWorkManager() {
    if (m_jobThread) return m_jobThread;
    CoreGlobals* process = m_player.globals();
    if (m_player.closing || !process || !process->asyncManager) return nullptr;
    m_jobThread = m_player.createBackgroundWork();
    if (m_jobThread) m_jobThread->start();
    return m_jobThread;
}

void CorePlayer::AsyncMessageOwner::forgetBackgroundWorkManager(Zunder::AsyncJobThread* thread) {
    if (m_jobThread == thread) m_jobThread = nullptr;
}

// The job being run is cancelled and finishes its run; its completion message, like the
// jobs still waiting, is dropped without completing. The operation is cancelled only
// once the thread has ended: the registry deletes a cancelled operation's messages on
// the posting thread, and a job must be deleted on the player's thread.
void CorePlayer::AsyncMessageOwner::stopJobThread() {
    Zunder::AsyncJobThread* thread = m_jobThread;
    if (!thread) return;
    thread->stop();
    thread->waitUntilStopped();
    thread->cancel();
}

}  // namespace coreplayer
