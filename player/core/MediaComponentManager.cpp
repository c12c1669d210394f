#include "player/core/MediaComponentManager.h"

#include "base/memory/CriticalSection.h"

namespace coreplayer {

MediaComponentManager::MediaComponentManager() {
    m_components.reserve(8);
    m_lock.initMutex();
}

MediaComponentManager::~MediaComponentManager() {
    m_lock.destroyMutex();
}

void MediaComponentManager::add(MediaComponent* component) {
    Zunder::CriticalSectionLocker locker(&m_lock);
    m_components.append(component);
}

void MediaComponentManager::remove(MediaComponent* component) {
    Zunder::CriticalSectionLocker locker(&m_lock);
    m_components.remove(component);
}

void MediaComponentManager::pollAll() {
    Zunder::CriticalSectionLocker locker(&m_lock);
    for (uint32_t i = 0; i < m_components.count(); ++i) m_components.at(i)->poll();
}

uint32_t MediaComponentManager::count() {
    Zunder::CriticalSectionLocker locker(&m_lock);
    return m_components.count();
}

}  // namespace coreplayer
