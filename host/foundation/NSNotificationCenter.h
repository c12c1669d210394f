#pragma once
// The process's notification centre: a post calls, on the posting thread and in the
// order they were added, every observer of that name whose object is the posted one
// or who observes any object. The observer list is copied under the centre's lock
// before the calls, so an observer may add or remove observers (the change applies
// from the next post).

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/foundation/PropertyList.h"

namespace host {

struct NSNotification {
    std::string name;
    const void* object = nullptr;
    PropertyListDictionary userInfo;
};

class NSNotificationCenter {
public:
    using Block = std::function<void(const NSNotification&)>;
    using ObserverToken = uint64_t;

    static NSNotificationCenter& defaultCenter();

    // A null object observes the name from every object.
    ObserverToken addObserverForName_object_usingBlock(std::string name, const void* object, Block block);
    void removeObserver(ObserverToken token);
    void postNotificationName_object(const std::string& name, const void* object);
    void postNotificationName_object_userInfo(const std::string& name, const void* object,
                                              PropertyListDictionary userInfo);

private:
    struct Observer {
        ObserverToken token;
        std::string name;
        const void* object;
        Block block;
    };

    std::mutex m_lock;
    std::vector<Observer> m_observers;
    ObserverToken m_nextToken = 1;
};

}  // namespace host
