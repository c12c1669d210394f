#include "player/script/PlayerActivity.h"

#include "base/memory/CriticalSection.h"
#include "vm/exec/SaturatingConversions.h"

namespace coreplayer {

PlayerActivity::PlayerActivity(ActivityHost& host, std::atomic<int32_t>& videoCount,
                               std::atomic<int32_t>& soundCount)
    : m_host(host), m_videoCount(videoCount), m_soundCount(soundCount) {
    m_activityLock.initMutex();
}

PlayerActivity::~PlayerActivity() {
    m_activityLock.destroyMutex();
}

void PlayerActivity::setFlag(LifecycleFlag flag, bool on) {
    if (on)
        m_lifecycleFlags |= uint32_t(flag);
    else
        m_lifecycleFlags &= ~uint32_t(flag);
}

int32_t PlayerActivity::changeActivityCount(bool begin, std::atomic<int32_t>& count, ActivityKind kind) {
    Zunder::CriticalSectionLocker locker(&m_activityLock);
    int32_t level = int32_t(kind);
    int32_t changed = count.load(std::memory_order_relaxed);
    if (begin) {
        ++changed;
    } else {
        if (changed > kNoActivity) --changed;
        if (changed < 1) level = 0;
    }
    count.store(changed, std::memory_order_relaxed);
    m_host.reportActivity(level);
    return changed;
}

bool PlayerActivity::videoAdjustsTimer() {
    return Quenvar::saturatingInt32(m_host.rootFrameInterval()) >= kFastestUnadjustedInterval;
}

void PlayerActivity::setVideoActive(bool begin) {
    if (changeActivityCount(begin, m_videoCount, ActivityKind::Video) > kNoActivity) {
        if (!videoAdjustsTimer()) return;
        m_videoTimerAdjusted = true;
    } else {
        if (!m_videoTimerAdjusted) return;
        m_videoTimerAdjusted = false;
    }
    m_host.restartFrameTimer();
}

void PlayerActivity::setSoundActive(bool begin) {
    if (begin) {
        if (m_host.isThrottled()) m_host.unthrottle();
    } else if (soundCount() < 2 && isLifecycleSuspended() && !m_host.isThrottled()) {
        m_host.throttle();
    }
    changeActivityCount(begin, m_soundCount, ActivityKind::Sound);
}

}  // namespace coreplayer
