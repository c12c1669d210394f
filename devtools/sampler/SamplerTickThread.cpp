#include "devtools/sampler/SamplerTickThread.h"

namespace devtools {

SamplerTickThread::SamplerTickThread(std::function<void()> tick)
    : m_tick(std::move(tick)), m_thread([this] { run(); }) {}

SamplerTickThread::~SamplerTickThread() {
    m_section.lock();
    m_stopping = true;
    m_wake.signal();
    m_section.unlock();
    m_thread.join();
    m_section.destroyMutex();
}

// Without its lock the thread could not wait, so it does not tick at all. The tick
// runs outside the lock, so a destructor waiting for it is not held up.
void SamplerTickThread::run() {
    if (!m_ready) return;
    m_section.lock();
    while (!m_stopping) {
        if (m_wake.wait(&m_section, 1) || m_stopping) continue;
        m_section.unlock();
        m_tick();
        m_section.lock();
    }
    m_section.unlock();
}

}  // namespace devtools
