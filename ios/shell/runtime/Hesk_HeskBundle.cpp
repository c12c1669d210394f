/*
 * Finds the runtime's own resource files and reads localized strings from them. File lookups end
 * in `pathForLocalizedResource`, which turns the device's preferred languages into directory names
 * with `lprojLocaleName` and tests the candidates on disk. String lookups use the same search to
 * find a table, then keep the parsed table in the bundle object. A bundle without a path finds no
 * file, and its strings fall back to the given value or the key.
 */
#include "ios/shell/runtime/Hesk_HeskBundle.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include "host/foundation/NSBundle.h"
#include "host/foundation/StringsFileFormat.h"
#include "ios/shell/runtime/CTDeviceProfile.h"

namespace ios {

namespace {

// The error_code overload reports trouble without throwing, so a missing or unreadable path is
// simply false. A directory is false too.
bool isFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Empty text passes, so callers check the length first. The cast matters because the ctype
// functions are undefined for negative char values.
bool allOf(const std::string& text, int (*test)(int)) {
    for (const char c : text)
        if (!test(static_cast<unsigned char>(c))) return false;
    return true;
}

// Starts with one empty subtag, so `front()` is valid even for empty text. Separators next to each
// other leave an empty subtag between them: "en--US" gives "en", "" and "US".
std::vector<std::string> subtagsOf(const std::string& language) {
    std::vector<std::string> subtags(1);
    for (const char c : language) {
        if (c == '-' || c == '_')
            subtags.emplace_back();
        else
            subtags.back() += c;
    }
    return subtags;
}

}  // namespace

std::optional<std::string> Hesk_HeskBundle::defaultBundlePath() {
    const std::shared_ptr<host::NSBundle> main = host::NSBundle::mainBundle();
    if (!main) return std::nullopt;
    return main->bundlePath() + "/Versions/1.0";
}

// Each call makes a separate bundle with its own table cache, so callers that want tables read
// once must keep the object.
std::shared_ptr<Hesk_HeskBundle> Hesk_HeskBundle::heskbundle() {
    const std::optional<std::string> bundle = defaultBundlePath();
    return std::make_shared<Hesk_HeskBundle>(bundle ? std::optional<std::string>(*bundle + "/Resources")
                                                    : std::nullopt);
}

Hesk_HeskBundle::Hesk_HeskBundle(std::optional<std::string> path) : m_resourcePath(std::move(path)) {}

// A language subtag of two or three letters, then an optional script of four letters,
// then an optional region of two letters or three digits; anything after is dropped.
std::optional<std::string> Hesk_HeskBundle::lprojLocaleName(const std::string& language) {
    const std::vector<std::string> subtags = subtagsOf(language);
    const std::string& code = subtags.front();
    if (code.size() < 2 || code.size() > 3 || !allOf(code, ::isalpha)) return std::nullopt;
    std::string name;
    for (const char c : code) name += char(std::tolower(static_cast<unsigned char>(c)));
    size_t next = 1;
    // The script is stepped over and leaves no trace in the name, so "zh-Hans-CN" and "zh-Hant-CN"
    // both give "zh_CN". For "sr-Latn" nothing follows and the name is "sr".
    if (next < subtags.size() && subtags[next].size() == 4 && allOf(subtags[next], ::isalpha)) ++next;
    if (next < subtags.size()) {
        const std::string& region = subtags[next];
        // "es-419" gives "es_419" and "en-us" gives "en_US". A subtag of another shape, as in
        // "de-1996", is ignored and leaves "de".
        if ((region.size() == 2 && allOf(region, ::isalpha)) ||
            (region.size() == 3 && allOf(region, ::isdigit))) {
            name += '_';
            for (const char c : region) name += char(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return name;
}

std::optional<std::string> Hesk_HeskBundle::pathForLocalizedResource(const std::string& name) const {
    if (!m_resourcePath) return std::nullopt;
    const std::string& resources = *m_resourcePath;
    if (const std::string direct = resources + "/" + name; isFile(direct)) return direct;
    // A language is tried under its one full name: "de-DE" looks in "de_DE.lproj" and not in
    // "de.lproj" before moving to the next language.
    for (const std::string& language : deviceProfileOfHost().preferredLanguages) {
        const std::optional<std::string> locale = lprojLocaleName(language);
        if (!locale) continue;
        if (const std::string localized = resources + "/" + *locale + ".lproj/" + name; isFile(localized))
            return localized;
    }
    if (const std::string english = resources + "/en.lproj/" + name; isFile(english)) return english;
    return std::nullopt;
}

std::optional<std::string> Hesk_HeskBundle::pathForResource_ofType(const std::string& name,
                                                                   const std::string& type) const {
    // An empty type adds no dot, so the name is searched for as given.
    return pathForLocalizedResource(type.empty() ? name : name + "." + type);
}

int Hesk_HeskBundle::loadNibNamed_owner(const std::string& name, void* /*owner*/) const {
    pathForResource_ofType(name, "nib");
    return 0;
}

std::string Hesk_HeskBundle::localizedStringForKey_value_table(const std::optional<std::string>& key,
                                                               const std::optional<std::string>& value,
                                                               const std::optional<std::string>& table) {
    const std::string fileName =
        (table && !table->empty() ? *table : std::string("Localizable")) + ".strings";
    // A table already read is used without touching the disk, so a later change of the file or of
    // the preferred languages does not show in this bundle.
    auto loaded = m_resourceDictionary.find(fileName);
    if (loaded == m_resourceDictionary.end()) {
        const std::optional<std::string> path = pathForLocalizedResource(fileName);
        const std::optional<std::string> text =
            path ? host::stringWithContentsOfUTF16File(*path) : std::nullopt;
        std::optional<host::PropertyListDictionary> parsed =
            text ? host::propertyListFromStringsFileFormat(*text) : std::nullopt;
        // Only a parsed table is stored. After a failure `loaded` stays at the end and the lookup
        // below is skipped.
        if (parsed) loaded = m_resourceDictionary.emplace(fileName, std::move(*parsed)).first;
    }
    if (key && loaded != m_resourceDictionary.end())
        if (const host::PropertyListValue* found = loaded->second.find(*key))
            if (const std::string* text = found->string()) return *text;
    // For a missing key "quit", the value "Exit" gives "Exit" and an empty value gives "quit".
    if (value && !value->empty()) return *value;
    return key.value_or(std::string());
}

}  // namespace ios
