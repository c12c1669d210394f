#pragma once
// The path rules of the device's files, on native paths in UTF-8 (the separator is "/").
//
// A native path is absolute and normal: it starts with "/", has no empty, "." or ".."
// component, and "/" alone is the root. Every path these rules hand out is well-formed
// UTF-8 without a NUL byte, so no byte form can stand for "/" or "." other than the
// bytes themselves: text with an unpaired surrogate, a NUL, or a percent-escape that
// decodes to a malformed, overlong or surrogate UTF-8 sequence is refused, never decoded.
//
// A file under a root (the application directory or the application-storage directory)
// stays inside it: a component ".." that would climb above the root is refused, and the
// real location of the path (its symbolic links followed, as far as the path exists)
// must lie inside the real location of the root. A link that leads nowhere is refused
// too: a file made through it could land anywhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

// The root a file's URL is relative to.
enum class FileRoot : uint8_t { None, Application, ApplicationStorage };

class FilePath {
public:
    // UTF-16 text as UTF-8; nothing for an unpaired surrogate or a NUL.
    static std::optional<std::string> utf8Of(std::u16string_view text);
    // Whether the bytes are UTF-8 in its shortest forms, without surrogates or NULs.
    static bool isWellFormedUtf8(std::string_view bytes);
    // Percent-escapes (%XX) decoded; nothing for a truncated or non-hex escape, or when
    // the result is not well-formed UTF-8.
    static std::optional<std::string> percentDecoded(std::string_view text);
    // Every byte outside the unreserved set (letters, digits, "-._~") escaped as %XX; "/"
    // too unless `keepSlashes`.
    static std::string percentEncoded(std::string_view text, bool keepSlashes);

    // An absolute path made normal: empty and "." components dropped, ".." dropping the
    // component before it (at the top it is dropped itself).
    static std::string normalized(std::string_view absolutePath);
    // The components of `relative` (split at "/") under a root, empty and "."
    // components dropped and ".." dropping the one before; nothing when a ".." would
    // leave the root.
    static std::optional<std::vector<std::string>> componentsInsideRoot(std::string_view relative);
    // `root` with the components appended.
    static std::string joined(const std::string& root, const std::vector<std::string>& components);
    // The part of `path` below `root` ("" for the root itself); nothing when `path` is
    // not `root` or below it at a component boundary.
    static std::optional<std::string> relativeTo(const std::string& path, const std::string& root);

    // The real location of an absolute path: its longest leading part that exists (the
    // path itself when it does; a link counts as existing) with its symbolic links
    // followed, and the rest as written. Nothing when that part is a link that leads
    // nowhere.
    static std::optional<std::string> realLocationOf(const std::string& path);
    // The real location of `path` when it lies inside the real location of `root`;
    // nothing when it does not, when a link leads nowhere, or when the root does not exist.
    static std::optional<std::string> realLocationWithin(const std::string& path, const std::string& root);
    static bool realLocationInside(const std::string& path, const std::string& root) {
        return realLocationWithin(path, root).has_value();
    }
};

}  // namespace storage
