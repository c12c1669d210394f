#pragma once
// The runtime's own resources, apart from the application's: they sit in the resource
// directory `defaultBundlePath()` + "/Resources", a fixed directory of the application
// bundle ("Versions/1.0" under it). A resource is looked up there directly first, then in
// the ".lproj" directory of each of the user's preferred languages in their order
// ("de_DE.lproj" for "de-DE"), then in "en.lproj".
//
// A bundle keeps the strings tables it has read, by file name, for its own life; a table
// that did not load is read again at the next ask. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/foundation/PropertyList.h"

namespace ios {

class Hesk_HeskBundle {
public:
    // The main bundle's path with "Versions" and "1.0"; none without a main bundle.
    static std::optional<std::string> defaultBundlePath();
    // A new bundle over the runtime's resource directory.
    static std::shared_ptr<Hesk_HeskBundle> heskbundle();

    // `initWithPath:`; `init` is the bundle without a path, which finds nothing.
    explicit Hesk_HeskBundle(std::optional<std::string> path = std::nullopt);

    const std::optional<std::string>& resourcePath() const { return m_resourcePath; }
    // The path of the first file found as above; none when there is none.
    std::optional<std::string> pathForLocalizedResource(const std::string& name) const;
    // `name` with `type` as its path extension.
    std::optional<std::string> pathForResource_ofType(const std::string& name, const std::string& type) const;
    // There are no interface files here: 0, whatever is found.
    int loadNibNamed_owner(const std::string& name, void* owner) const;
    // The key's string in the table (nil or empty: "Localizable"); without it, `value`
    // when not empty, else the key, else the empty string.
    std::string localizedStringForKey_value_table(const std::optional<std::string>& key,
                                                  const std::optional<std::string>& value,
                                                  const std::optional<std::string>& table);
    // The tables read so far, by strings-file name.
    std::map<std::string, host::PropertyListDictionary>& resourceDictionary() { return m_resourceDictionary; }

    // One preferred language as its ".lproj" directory names it: the language, and "_"
    // and the region when it has one ("zh-Hans-CN" -> "zh_CN"); none when it is not a
    // locale.
    static std::optional<std::string> lprojLocaleName(const std::string& language);

private:
    std::optional<std::string> m_resourcePath;
    std::map<std::string, host::PropertyListDictionary> m_resourceDictionary;
};

}  // namespace ios
