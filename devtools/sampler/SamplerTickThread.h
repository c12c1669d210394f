#pragma once
// A thread that calls a function every millisecond of the engine's clock until it is
// destroyed. It waits on the engine's clock, so tests tick it on virtual time, and the
// destructor wakes it at once and joins it. The function runs on the tick thread.

#include <functional>
#include <thread>

#include "base/threads/PlatformCondition.h"
#include "base/threads/PlatformCriticalSection.h"

namespace devtools {

class SamplerTickThread {
public:
    explicit SamplerTickThread(std::function<void()> tick);
    ~SamplerTickThread();
    SamplerTickThread(const SamplerTickThread&) = delete;
    SamplerTickThread& operator=(const SamplerTickThread&) = delete;

private:
    void run();

    std::function<void()> m_tick;
    Zunder::PlatformCriticalSection m_section;
    Zunder::PlatformCondition m_wake;
    bool m_stopping = false;
    bool m_ready = m_section.initMutex() == 0;
    std::thread m_thread;  // last, so that it starts once the rest is made
};

}  // namespace devtools
