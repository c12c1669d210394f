/*
 * Turns a URL of either application scheme into a canonical native path under its root folder, or
 * into the reason for refusing it. nativePathOf picks the root by scheme, cuts off query and
 * fragment, then decodes and checks the path one segment at a time while appending it to the root.
 * Only after that does it ask the file system, resolving links in both root and result before
 * comparing them. fileUrlOf takes the same road and has fileUrlForPath escape the outcome again.
 */
#include "net/ApplicationUrlRoots.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "base/text/Utf8WellFormed.h"

namespace net {

namespace {

constexpr const char* kApplicationScheme = "app:";
constexpr const char* kStorageScheme = "app-storage:";

// Only `text` is lowered, so `prefix` must already be in lower case; a capital in it would never
// match.
bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The segment with its escapes decoded, or nullopt for a broken escape.
std::optional<std::string> decodeSegment(const std::string& segment) {
    std::string decoded;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            decoded += segment[i];
            continue;
        }
        // An escape needs two more characters: in "a%4" the sign sits at 1, and 1 + 2 reaches the
        // size 3, so it is refused before a digit is read.
        if (i + 2 >= segment.size()) return std::nullopt;
        int high = hexValue(segment[i + 1]), low = hexValue(segment[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

// The path with the symbolic links of its longest existing leading part followed; the
// rest, which does not exist, is appended as written. Nullopt when that part ends in a
// link that leads nowhere.
std::optional<std::string> canonicalPath(const std::string& path) {
    std::string existing = path, rest;
    struct stat status;
    // lstat looks at a link itself, so a dangling link counts as existing and realpath then fails
    // on it. With only /srv/app present, /srv/app/new/a.txt is shortened twice and `rest` ends as
    // "/new/a.txt".
    while (!existing.empty() && lstat(existing.c_str(), &status) != 0) {
        size_t lastSlash = existing.rfind('/');
        if (lastSlash == std::string::npos) return std::nullopt;
        rest = existing.substr(lastSlash) + rest;
        existing.erase(lastSlash);
    }
    if (existing.empty()) return path;
    char resolved[PATH_MAX];
    if (!realpath(existing.c_str(), resolved)) return std::nullopt;
    std::string canonical = resolved;
    // `rest` brings its own leading slash, so a part that resolves to "/" is emptied to avoid
    // "//x".
    if (canonical == "/" && !rest.empty()) canonical.clear();
    return canonical + rest;
}

bool liesAtOrBelow(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    // The slash test keeps /srv/app2 from passing as a child of /srv/app.
    return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

}  // namespace

bool ApplicationUrlRoots::isApplicationUrl(const std::string& url) {
    return startsWithIgnoringCase(url, std::string(kApplicationScheme) + "/") ||
           startsWithIgnoringCase(url, std::string(kStorageScheme) + "/");
}

ApplicationPath ApplicationUrlRoots::nativePathOf(const std::string& url) const {
    auto refused = [](ApplicationUrlRefusal why) { return ApplicationPath{{}, why}; };
    std::string path;
    const std::string* root;
    if (startsWithIgnoringCase(url, kStorageScheme)) {
        path = url.substr(std::string(kStorageScheme).size());
        root = &m_storageDirectory;
    } else if (startsWithIgnoringCase(url, kApplicationScheme)) {
        path = url.substr(std::string(kApplicationScheme).size());
        root = &m_applicationDirectory;
    } else {
        return refused(ApplicationUrlRefusal::kNotAnApplicationUrl);
    }
    if (root->empty()) return refused(ApplicationUrlRefusal::kNoRoot);
    // Cutting before decoding keeps an escaped "?" (%3F) in the file name. Without a query or
    // fragment the position is the size, and nothing is erased.
    path.erase(std::min(path.find_first_of("?#"), path.size()));

    std::string joined = *root;
    size_t start = 0;
    // `<=` lets the last segment through even when it is empty: "/a/b" gives "", "a" and "b", then
    // start becomes 5 and passes the size 4.
    while (start <= path.size()) {
        size_t end = std::min(path.find('/', start), path.size());
        std::optional<std::string> segment = decodeSegment(path.substr(start, end - start));
        start = end + 1;
        if (!segment) return refused(ApplicationUrlRefusal::kMalformedEscape);
        if (!Zunder::isWellFormedUtf8(*segment)) return refused(ApplicationUrlRefusal::kMalformedUtf8);
        // The explicit length 2 keeps the NUL in the search set; a plain literal would end before
        // it.
        if (segment->find_first_of(std::string("/\0", 2)) != std::string::npos)
            return refused(ApplicationUrlRefusal::kSeparatorInSegment);
        if (*segment == "..") return refused(ApplicationUrlRefusal::kParentSegment);
        if (segment->empty() || *segment == ".") continue;
        if (joined.empty() || joined.back() != '/') joined += '/';
        joined += *segment;
    }

    // The target comes back with its links resolved, so a root reached through a link would never
    // match unless it were resolved too.
    std::optional<std::string> canonicalRoot = canonicalPath(*root);
    std::optional<std::string> canonicalTarget = canonicalPath(joined);
    if (!canonicalRoot || !canonicalTarget || !liesAtOrBelow(*canonicalTarget, *canonicalRoot))
        return refused(ApplicationUrlRefusal::kOutsideRoot);
    return ApplicationPath{*canonicalTarget, ApplicationUrlRefusal::kNone};
}

std::optional<std::string> ApplicationUrlRoots::fileUrlOf(const std::string& url) const {
    ApplicationPath path = nativePathOf(url);
    if (path.isRefused()) return std::nullopt;
    return fileUrlForPath(path.nativePath);
}

std::string fileUrlForPath(const std::string& nativePath) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned bytes keep the shift and the table index non-negative for non-ASCII text: byte 0xC3
    // becomes "%C3".
    for (unsigned char c : nativePath) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHexDigits[c >> 4];
            url += kHexDigits[c & 15];
        }
    }
    return url;
}

}  // namespace net
