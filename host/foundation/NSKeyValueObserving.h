#pragma once
// An observer of key-value changes: told the key path and the object that changed. What
// changed is read back from the object, so no change record is passed.

#include <string>

namespace host {

class NSKeyValueObserver {
public:
    virtual void observeValueForKeyPath_ofObject_change_context(const std::string& keyPath,
                                                                const void* object) = 0;

protected:
    ~NSKeyValueObserver() = default;
};

}  // namespace host
