#include "host/foundation/NSPathUtilities.h"

#include <climits>
#include <memory>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include "host/foundation/NSSearchPath.h"

namespace host {

namespace {

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start) components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::string joined(bool absolute, const std::vector<std::string>& components) {
    std::string path = absolute ? "/" : "";
    for (size_t i = 0; i < components.size(); ++i) path += (i ? "/" : "") + components[i];
    return path.empty() ? "." : path;
}

}  // namespace

std::string stringByExpandingTildeInPath(const std::string& path) {
    if (path == "~" || path.starts_with("~/")) return NSHomeDirectory() + path.substr(1);
    return path;
}

std::string stringByStandardizingPath(const std::string& path) {
    const std::string expanded = stringByExpandingTildeInPath(path);
    if (expanded.empty()) return expanded;
    const bool absolute = expanded[0] == '/';
    std::vector<std::string> kept;
    for (auto& component : componentsOf(expanded)) {
        if (component == ".") continue;
        if (component == ".." && !kept.empty() && kept.back() != "..") {
            kept.pop_back();
            continue;
        }
        if (component == ".." && absolute) continue;  // the parent of the root is the root
        kept.push_back(component);
    }
    return joined(absolute, kept);
}

// Follows links component by component, so a link in the middle resolves too; a
// component that does not exist ends the walk and the rest is kept as written.
std::string stringByResolvingSymlinksInPath(const std::string& path) {
    std::string resolved = stringByStandardizingPath(path);
    for (int step = 0; step < 32; ++step) {
        std::string done = resolved[0] == '/' ? "" : ".";
        const auto components = componentsOf(resolved);
        bool followed = false;
        for (size_t i = 0; i < components.size() && !followed; ++i) {
            const std::string prefix = done + "/" + components[i];
            char target[PATH_MAX];
            const ssize_t length = ::readlink(prefix.c_str(), target, sizeof target - 1);
            if (length < 0) {
                done = prefix;
                continue;
            }
            std::string next(target, size_t(length));
            if (next[0] != '/') next = (done.empty() ? "" : done) + "/" + next;
            for (size_t j = i + 1; j < components.size(); ++j) next += "/" + components[j];
            resolved = stringByStandardizingPath(next);
            followed = true;
        }
        if (!followed) return resolved;
    }
    return resolved;
}

std::string precomposedStringWithCanonicalMapping(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
    if (source.indexOf(char16_t(0xFFFD)) >= 0 && text.find("\xEF\xBF\xBD") == std::string::npos) return text;
    const icu::UnicodeString normalized = nfc->normalize(source, status);
    if (U_FAILURE(status)) return text;
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

std::string lastPathComponent(const std::string& path) {
    const auto components = componentsOf(path);
    if (components.empty()) return path.empty() ? "" : "/";
    return components.back();
}

std::string stringByDeletingLastPathComponent(const std::string& path) {
    auto components = componentsOf(path);
    const bool absolute = !path.empty() && path[0] == '/';
    if (components.empty()) return absolute ? "/" : "";
    components.pop_back();
    if (components.empty()) return absolute ? "/" : "";
    return joined(absolute, components);
}

std::string stringByAppendingPathComponent(const std::string& path, const std::string& component) {
    if (path.empty()) return component;
    if (path.back() == '/') return path + component;
    return path + "/" + component;
}

}  // namespace host
