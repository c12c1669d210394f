#pragma once
// An application bundle: a folder NAME.app whose Info.plist is read once, when the
// bundle is made, and never changes afterwards, so a bundle is safe to read from any
// thread. A missing or unreadable Info.plist gives an empty info dictionary, so every
// reader falls back to its own default.
//
// The main bundle is the one the process (or a test) names with `setMainBundlePath`;
// until then there is none and `mainBundle` answers null, the caller's nil.

#include <memory>
#include <optional>
#include <string>

#include "host/foundation/PropertyList.h"

namespace host {

class NSBundle {
public:
    static std::shared_ptr<NSBundle> mainBundle();
    // An empty path leaves the process without a main bundle.
    static void setMainBundlePath(const std::string& bundlePath);
    static std::shared_ptr<NSBundle> bundleWithPath(const std::string& bundlePath);

    const std::string& bundlePath() const { return m_bundlePath; }
    // The bundle's resources sit at its top, beside Info.plist.
    const std::string& resourcePath() const { return m_bundlePath; }
    // The bundle path and CFBundleExecutable; empty when the key is absent.
    std::string executablePath() const;

    // The path of the resource `name` with the extension `type` (none when `type` is
    // empty) when that file exists inside the bundle; a name that is absolute or has
    // a ".." component names nothing.
    std::optional<std::string> pathForResource_ofType(const std::string& name, const std::string& type) const;

    const PropertyListDictionary& infoDictionary() const { return m_infoDictionary; }
    // Null when the key is absent.
    const PropertyListValue* objectForInfoDictionaryKey(const std::string& key) const {
        return m_infoDictionary.find(key);
    }

    explicit NSBundle(std::string bundlePath);

private:
    std::string m_bundlePath;
    PropertyListDictionary m_infoDictionary;
};

}  // namespace host
