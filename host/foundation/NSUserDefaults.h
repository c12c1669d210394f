#pragma once
// The user's defaults: a dictionary of property-list values the defaults were made
// from. The standard defaults are process-wide and start empty; a test installs its
// own with `setStandardUserDefaults`. Reads and writes of one instance are serialised.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/foundation/PropertyList.h"

namespace host {

class NSUserDefaults {
public:
    explicit NSUserDefaults(PropertyListDictionary values = {}) : m_values(std::move(values)) {}

    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    static void setStandardUserDefaults(std::shared_ptr<NSUserDefaults> defaults);

    std::optional<PropertyListValue> objectForKey(const std::string& key) const;
    // Only a string value; an absent key or a value of another kind gives nothing.
    std::optional<std::string> stringForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    int32_t integerForKey(const std::string& key) const;
    void setObject_forKey(PropertyListValue value, const std::string& key);

private:
    mutable std::mutex m_lock;
    PropertyListDictionary m_values;
};

}  // namespace host
