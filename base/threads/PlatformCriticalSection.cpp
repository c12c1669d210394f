/*
 * Creates and retires the recursive mutex behind the engine's lock. `m_created` records whether it
 * is usable, and the other methods consult it before touching the mutex.
 */
#include "base/threads/PlatformCriticalSection.h"

namespace Zunder {

int PlatformCriticalSection::initMutex() {
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result != 0) return result;
    result = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (result == 0) result = pthread_mutex_init(&m_mutex, &attributes);
    // The attributes only shape the mutex at its creation, so they go whether or not that
    // succeeded.
    pthread_mutexattr_destroy(&attributes);
    m_created = result == 0;
    return result;
}

void PlatformCriticalSection::destroyMutex() {
    if (!m_created) return;
    // A mutex another thread still holds cannot be destroyed safely; it is given up.
    if (pthread_mutex_trylock(&m_mutex) == 0) {
        pthread_mutex_unlock(&m_mutex);
        pthread_mutex_destroy(&m_mutex);
    }
    // Also for a mutex that was given up: later `lock` and `unlock` calls skip it.
    m_created = false;
}

void PlatformCriticalSection::lock() {
    if (m_created) pthread_mutex_lock(&m_mutex);
}

void PlatformCriticalSection::unlock() {
    if (m_created) pthread_mutex_unlock(&m_mutex);
}

}  // namespace Zunder
