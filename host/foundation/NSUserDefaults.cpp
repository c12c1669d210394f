/*
 * Keeps one process-wide defaults object, made on first request unless one was installed, and
 * answers look-ups from a dictionary guarded by the instance's own lock. The typed readers go
 * through `objectForKey`, which hands them a copy, so they convert it with no lock held.
 */
#include "host/foundation/NSUserDefaults.h"

namespace host {

namespace {

std::mutex standardLock;
std::shared_ptr<NSUserDefaults> standardInstance;

}  // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    std::lock_guard lock(standardLock);
    if (!standardInstance) standardInstance = std::make_shared<NSUserDefaults>();
    return standardInstance;
}

void NSUserDefaults::setStandardUserDefaults(std::shared_ptr<NSUserDefaults> defaults) {
    std::lock_guard lock(standardLock);
    // Holders of the earlier instance keep it alive and unchanged. Installing null makes the next
    // request create an empty one.
    standardInstance = std::move(defaults);
}

std::optional<PropertyListValue> NSUserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(m_lock);
    const PropertyListValue* value = m_values.find(key);
    if (!value) return std::nullopt;
    // Copied before the lock is released, since `find` points into storage that a later set may
    // move or overwrite.
    return *value;
}

std::optional<std::string> NSUserDefaults::stringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

bool NSUserDefaults::boolForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value && value->boolValue();
}

int32_t NSUserDefaults::integerForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value ? value->intValue() : 0;
}

void NSUserDefaults::setObject_forKey(PropertyListValue value, const std::string& key) {
    std::lock_guard lock(m_lock);
    m_values.set(key, std::move(value));
}

}  // namespace host
