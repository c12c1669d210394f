/*
 * Finds files inside a bundle folder and keeps the process's main bundle. Construction reads
 * Info.plist once, and `executablePath` later looks up its answer there. Names from the plist or
 * from callers are checked for leaving the folder before they are joined to the bundle path.
 */
#include "host/foundation/NSBundle.h"

#include <sys/stat.h>
#include <mutex>

namespace host {

namespace {

std::mutex mainBundleLock;
std::shared_ptr<NSBundle> mainBundleInstance;

// Compares whole path components, so "a/../b" is refused while "a..b" passes. Empty and absolute
// paths are refused too.
bool staysInsideItsFolder(const std::string& relativePath) {
    if (relativePath.empty() || relativePath.front() == '/') return false;
    size_t start = 0;
    while (start <= relativePath.size()) {
        size_t end = relativePath.find('/', start);
        if (end == std::string::npos) end = relativePath.size();
        if (relativePath.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

// Trailing slashes go first, so "/apps/X//" becomes "/apps/X" and joined paths get a single
// separator; a lone "/" is kept.
NSBundle::NSBundle(std::string bundlePath) : m_bundlePath(std::move(bundlePath)) {
    while (m_bundlePath.size() > 1 && m_bundlePath.back() == '/') m_bundlePath.pop_back();
    auto info = readXmlPropertyListFile(m_bundlePath + "/Info.plist");
    // A missing or unreadable plist, or one whose root is no dictionary, leaves the dictionary
    // empty instead of failing the construction.
    if (info && info->dictionary()) m_infoDictionary = *info->dictionary();
}

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
    std::lock_guard lock(mainBundleLock);
    return mainBundleInstance;
}

void NSBundle::setMainBundlePath(const std::string& bundlePath) {
    // The bundle is built before the lock is taken, so reading its plist does not hold up
    // `mainBundle`. An empty path, or one that is no directory, leaves the process without a main
    // bundle.
    auto bundle = bundlePath.empty() ? nullptr : bundleWithPath(bundlePath);
    std::lock_guard lock(mainBundleLock);
    mainBundleInstance = std::move(bundle);
}

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(const std::string& bundlePath) {
    struct stat status;
    if (::stat(bundlePath.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return nullptr;
    return std::make_shared<NSBundle>(bundlePath);
}

std::string NSBundle::executablePath() const {
    const PropertyListValue* executable = objectForInfoDictionaryKey("CFBundleExecutable");
    if (!executable || !executable->string() || !staysInsideItsFolder(*executable->string())) return {};
    return m_bundlePath + "/" + *executable->string();
}

std::optional<std::string> NSBundle::pathForResource_ofType(const std::string& name,
                                                            const std::string& type) const {
    // The check below runs on the joined name, so it covers the type as well: "icon" and "png" are
    // tested as "icon.png".
    std::string fileName = type.empty() ? name : name + "." + type;
    if (!staysInsideItsFolder(fileName)) return std::nullopt;
    std::string path = m_bundlePath + "/" + fileName;
    if (!exists(path)) return std::nullopt;
    return path;
}

}  // namespace host
