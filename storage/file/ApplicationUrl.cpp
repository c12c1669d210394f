/*
 * Turns a URL into a native path in two stages. The lexical stage picks the root by scheme, cuts
 * and decodes the path and joins it to the folder, reading nothing from disk; the real stage takes
 * that result and resolves links. A failure comes back as a refusal reason with an empty path, so
 * callers check isRefused() before using nativePath.
 */
#include "storage/file/ApplicationUrl.h"

#include <algorithm>
#include <optional>

#include "host/foundation/NSURL.h"

namespace storage {

namespace {

constexpr std::string_view kApplicationScheme = "app:";
constexpr std::string_view kStorageScheme = "app-storage:";

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != prefix[i]) return false;
    }
    return true;
}

ApplicationUrlPath refused(FileRoot root, ApplicationUrlRefusal why) {
    return ApplicationUrlPath{root, {}, why};
}

}  // namespace

bool ApplicationUrl::isApplicationUrl(std::string_view url) {
    return startsWithIgnoringCase(url, "app:/") || startsWithIgnoringCase(url, "app-storage:/");
}

ApplicationUrlPath ApplicationUrl::lexicalPathOf(std::string_view url,
                                                 const ApplicationFileRoots::Folders& folders) {
    FileRoot root;
    std::string_view path;
    if (startsWithIgnoringCase(url, kStorageScheme)) {
        root = FileRoot::ApplicationStorage;
        path = url.substr(kStorageScheme.size());
    } else if (startsWithIgnoringCase(url, kApplicationScheme)) {
        root = FileRoot::Application;
        path = url.substr(kApplicationScheme.size());
    } else {
        return refused(FileRoot::None, ApplicationUrlRefusal::NotAnApplicationUrl);
    }
    // The cut comes before decoding, so an escaped %3F or %23 stays part of the file name.
    path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
    if (path.starts_with("//")) {
        if (path.size() > 2 && path[2] != '/')
            return refused(root, ApplicationUrlRefusal::NotAnApplicationUrl);
        path.remove_prefix(2);
    }
    if (!path.starts_with('/')) return refused(root, ApplicationUrlRefusal::NotAnApplicationUrl);

    std::string decodedPath;
    // The bound is inclusive so that a trailing "/" still gives its last, empty component.
    // "/a%20b/c" yields "", "a b" and "c", collected as "//a b/c"; componentsInsideRoot receives
    // the empty ones too.
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::optional<std::string> component =
            host::stringByRemovingPercentEncoding(path.substr(start, end - start));
        start = end + 1;
        if (!component) return refused(root, ApplicationUrlRefusal::MalformedEscape);
        // The explicit length 2 keeps the NUL in the search set; a plain literal would end before
        // it.
        if (component->find_first_of(std::string_view("/\0", 2)) != std::string::npos)
            return refused(root, ApplicationUrlRefusal::SeparatorInComponent);
        if (!FilePath::isWellFormedUtf8(*component))
            return refused(root, ApplicationUrlRefusal::MalformedUtf8);
        decodedPath += '/';
        decodedPath += *component;
    }

    const std::string& folder =
        root == FileRoot::Application ? folders.applicationDirectory : folders.applicationStorageDirectory;
    // Checked after the URL's own syntax, so a malformed URL reports its own fault even when the
    // root is absent.
    if (folder.empty()) return refused(root, ApplicationUrlRefusal::NoRoot);
    const auto components = FilePath::componentsInsideRoot(decodedPath);
    if (!components) return refused(root, ApplicationUrlRefusal::ClimbsAboveRoot);
    return ApplicationUrlPath{root, FilePath::joined(folder, *components), ApplicationUrlRefusal::None};
}

ApplicationUrlPath ApplicationUrl::realPathOf(std::string_view url,
                                              const ApplicationFileRoots::Folders& folders) {
    ApplicationUrlPath path = lexicalPathOf(url, folders);
    if (path.isRefused()) return path;
    const std::string& folder = path.root == FileRoot::Application ? folders.applicationDirectory
                                                                   : folders.applicationStorageDirectory;
    // Both the path and the folder go in, since links in either can move the real location. Any
    // failure here is reported as OutsideRoot.
    const std::optional<std::string> real = FilePath::realLocationWithin(path.nativePath, folder);
    if (!real) return refused(path.root, ApplicationUrlRefusal::OutsideRoot);
    path.nativePath = *real;
    return path;
}

std::string ApplicationUrl::fileUrlOf(std::string_view nativePath) {
    return "file://" + FilePath::percentEncoded(nativePath, true);
}

}  // namespace storage
