/*
 * Keeps observers in a list in order of addition and delivers each post synchronously from a
 * snapshot of the matching ones.
 */
#include "host/foundation/NSNotificationCenter.h"

#include <algorithm>

namespace host {

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    static NSNotificationCenter center;
    return center;
}

NSNotificationCenter::ObserverToken NSNotificationCenter::addObserverForName_object_usingBlock(
    std::string name, const void* object, Block block) {
    std::lock_guard lock(m_lock);
    // Tokens count up from 1 and are not reused, so removing one twice cannot hit a later
    // observer.
    ObserverToken token = m_nextToken++;
    m_observers.push_back({token, std::move(name), object, std::move(block)});
    return token;
}

void NSNotificationCenter::removeObserver(ObserverToken token) {
    std::lock_guard lock(m_lock);
    std::erase_if(m_observers, [token](const Observer& observer) { return observer.token == token; });
}

void NSNotificationCenter::postNotificationName_object(const std::string& name, const void* object) {
    postNotificationName_object_userInfo(name, object, {});
}

void NSNotificationCenter::postNotificationName_object_userInfo(const std::string& name, const void* object,
                                                                PropertyListDictionary userInfo) {
    std::vector<Observer> told;
    {
        std::lock_guard lock(m_lock);
        // Objects are compared by address alone. A post with a null object reaches only the
        // observers registered with null.
        for (const Observer& observer : m_observers)
            if (observer.name == name && (!observer.object || observer.object == object))
                told.push_back(observer);
    }
    NSNotification notification{name, object, std::move(userInfo)};
    // The lock is released by now, since a block that adds, removes or posts would otherwise
    // deadlock on it. An observer removed during these calls may still be called from the
    // snapshot, so what its block uses must outlive a post in progress.
    for (const Observer& observer : told) observer.block(notification);
}

}  // namespace host
