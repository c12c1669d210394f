#include "base/vmpi/WaitNotifyMonitor.h"

#include "base/memory/VMPIMemory.h"

namespace Zunder {

WaitNotifyMonitor::WaitNotifyMonitor() {
    pthread_mutexattr_t attributes;
    bool made = false;
    if (pthread_mutexattr_init(&attributes) == 0) {
        made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
               pthread_mutex_init(&m_mutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    // A mutex left uninitialised would make every later lock undefined; the static
    // initialiser gives the same recursive mutex without any call that can fail.
    if (!made) m_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    vmpiCondVarInit(&m_cond);
}

WaitNotifyMonitor::~WaitNotifyMonitor() {
    pthread_mutex_destroy(&m_mutex);
    pthread_cond_destroy(&m_cond);
}

void WaitNotifyMonitor::lock() {
    pthread_mutex_lock(&m_mutex);
}
bool WaitNotifyMonitor::tryLock() {
    return pthread_mutex_trylock(&m_mutex) == 0;
}
void WaitNotifyMonitor::unlock() {
    pthread_mutex_unlock(&m_mutex);
}

void WaitNotifyMonitor::wait() {
    vmpiCondVarWait(&m_cond, &m_mutex);
}
bool WaitNotifyMonitor::timedWait(int32_t milliseconds) {
    return vmpiCondVarTimedWait(&m_cond, &m_mutex, milliseconds);
}
void WaitNotifyMonitor::notify() {
    vmpiCondVarSignal(&m_cond);
}
void WaitNotifyMonitor::notifyAll() {
    vmpiCondVarBroadcast(&m_cond);
}

}  // namespace Zunder
