#include "player/script/PlayerActivity.h"

#include "base/memory/CriticalSection.h"
#include "vm/exec/SaturatingConversions.h"

namespace coreplayer {

namespace {

// Under the activity lock.
int32_t changeCountLocked(ActivityHost& host, bool begin, std::atomic<int32_t>& count, ActivityKind kind) {
    int32_t level = int32_t(kind);
    int32_t changed = count.load(std::memory_order_relaxed);
    if (begin) {
        ++changed;
    } else {
        if (changed > PlayerActivity::kNoActivity) --changed;
        if (changed < 1) level = 0;
    }
    count.store(changed, std::memory_order_relaxed);
    host.reportActivity(level);
    return changed;
}

}  // namespace

PlayerActivity::PlayerActivity(ActivityHost& host, std::atomic<int32_t>& videoCount,
                               std::atomic<int32_t>& soundCount)
    : m_host(host), m_videoCount(videoCount), m_soundCount(soundCount) {
    m_activityLock.initMutex();
}

PlayerActivity::~PlayerActivity() {
    m_activityLock.destroyMutex();
}

// The flags change on the player's thread and are read there without the lock; the
// media threads read them under it, so the flags change under it too.
void PlayerActivity::setFlag(LifecycleFlag flag, bool on) {
    Zunder::CriticalSectionLocker locker(&m_activityLock);
    if (on)
        m_lifecycleFlags |= uint32_t(flag);
    else
        m_lifecycleFlags &= ~uint32_t(flag);
}

int32_t PlayerActivity::changeActivityCount(bool begin, std::atomic<int32_t>& count, ActivityKind kind) {
    Zunder::CriticalSectionLocker locker(&m_activityLock);
    return changeCountLocked(m_host, begin, count, kind);
}

bool PlayerActivity::videoAdjustsTimer() {
    return Quenvar::saturatingInt32(m_host.rootFrameInterval()) >= kFastestUnadjustedInterval;
}

// The count and the restart's record change together under the lock, so two decoders'
// changes leave the record as their last change has it; the restart runs outside it.
void PlayerActivity::setVideoActive(bool begin) {
    bool restart = false;
    {
        Zunder::CriticalSectionLocker locker(&m_activityLock);
        if (changeCountLocked(m_host, begin, m_videoCount, ActivityKind::Video) > kNoActivity) {
            restart = videoAdjustsTimer();
            if (restart) m_videoTimerAdjusted = true;
        } else {
            restart = m_videoTimerAdjusted;
            m_videoTimerAdjusted = false;
        }
    }
    if (restart) m_host.restartFrameTimer();
}

void PlayerActivity::setSoundActive(bool begin) {
    bool suspended;
    {
        Zunder::CriticalSectionLocker locker(&m_activityLock);
        suspended = m_lifecycleFlags != 0;
    }
    if (begin) {
        if (m_host.isThrottled()) m_host.unthrottle();
    } else if (soundCount() < 2 && suspended && !m_host.isThrottled()) {
        m_host.throttle();
    }
    changeActivityCount(begin, m_soundCount, ActivityKind::Sound);
}

}  // namespace coreplayer
