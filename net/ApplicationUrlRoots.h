#pragma once
// The two folders `app:` and `app-storage:` URLs name: the application directory (the
// installed bundle, read-only to content) and the application's storage directory.
// A URL of either scheme names a file at or below its root and never one outside:
//
// - the path is split at "/" before it is decoded, so an escaped "/" (%2F) or NUL
//   cannot make a segment of its own; such a decoded segment is refused;
// - every escape is "%" and two hexadecimal digits, and the decoded path is
//   well-formed UTF-8 (base/text/Utf8WellFormed.h), so no overlong or broken
//   sequence is ever read as "." or "/";
// - a ".." segment, written or escaped, is refused; "." and empty segments go;
// - after the symbolic links of the existing part of the path are followed, the
//   file still lies at or below the root (whose own links are followed too); a link
//   that leads out, or that leads nowhere, is refused.
//
// The URL's query and fragment name no part of the file.

#include <optional>
#include <string>

namespace net {

enum class ApplicationUrlRefusal {
    kNone,
    kNotAnApplicationUrl,
    kNoRoot,
    kMalformedEscape,
    kMalformedUtf8,
    kSeparatorInSegment,
    kParentSegment,
    kOutsideRoot,
};

struct ApplicationPath {
    // The canonical native path when `refusal` is kNone.
    std::string nativePath;
    ApplicationUrlRefusal refusal = ApplicationUrlRefusal::kNone;
    bool isRefused() const { return refusal != ApplicationUrlRefusal::kNone; }
};

class ApplicationUrlRoots {
public:
    ApplicationUrlRoots(std::string applicationDirectory, std::string storageDirectory)
        : m_applicationDirectory(std::move(applicationDirectory)),
          m_storageDirectory(std::move(storageDirectory)) {}

    // True when `url` starts with "app:/" or "app-storage:/", in any case.
    static bool isApplicationUrl(const std::string& url);

    ApplicationPath nativePathOf(const std::string& url) const;
    // The `file:` URL of the file an application URL names, or nullopt when refused.
    std::optional<std::string> fileUrlOf(const std::string& url) const;

    const std::string& applicationDirectory() const { return m_applicationDirectory; }
    const std::string& storageDirectory() const { return m_storageDirectory; }

private:
    std::string m_applicationDirectory, m_storageDirectory;
};

// "file://" and the path, every byte but the unreserved ones and "/" escaped.
std::string fileUrlForPath(const std::string& nativePath);

}  // namespace net
