/*
 * Converts between UTF-16 text, percent-encoded text and native paths, and tells whether a path
 * stays inside a root. The component walks settle "." and ".." by the text alone, while the
 * real-location functions ask the file system and follow symbolic links, so the two can disagree
 * about the same path. The public functions share no state, and those that can refuse their input
 * do so with an empty optional.
 */
#include "storage/file/FilePath.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/text/Utf8WellFormed.h"
#include "host/foundation/NSURL.h"

namespace storage {

namespace {

bool isUnreserved(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c == '-' || c == '.' || c == '_' || c == '~';
}

void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

enum class ClimbAboveTop { Dropped, Refused };

// The components of `path` split at "/" into `kept`: empty and "." components are
// skipped and ".." drops the component before it. A ".." with none before it is dropped
// itself, or, when refused, ends the walk with false.
bool walkComponents(std::string_view path, std::vector<std::string>& kept, ClimbAboveTop climb) {
    size_t start = 0;
    while (start <= path.size()) {
        // The min turns "not found" into the text's size, so the last component runs to the end
        // and end + 1 then stops the loop.
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            if (!kept.empty())
                kept.pop_back();
            else if (climb == ClimbAboveTop::Refused)
                return false;
        } else if (!component.empty() && component != ".") {
            kept.emplace_back(component);
        }
        start = end + 1;
    }
    return true;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The real location of `path`, symbolic links followed; empty when it does not exist.
std::string realLocationOfExisting(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

std::optional<std::string> FilePath::utf8Of(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A NUL would cut the path short in the C calls that take it, and a low surrogate met here
        // has no high one before it.
        if (unit == 0 || isLowSurrogate(unit)) return std::nullopt;
        if (!isHighSurrogate(unit)) {
            appendUtf8(out, unit);
            continue;
        }
        if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1])) return std::nullopt;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // The extra step of i then skips the low half.
        appendUtf8(out, 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00));
        ++i;
    }
    return out;
}

bool FilePath::isWellFormedUtf8(std::string_view bytes) {
    return bytes.find('\0') == std::string_view::npos && Zunder::isWellFormedUtf8(bytes);
}

std::optional<std::string> FilePath::percentDecoded(std::string_view text) {
    std::optional<std::string> decoded = host::stringByRemovingPercentEncoding(text);
    // Checked after decoding, because escapes can bring in what the encoded text did not show:
    // "%00" becomes a NUL.
    if (!decoded || !isWellFormedUtf8(*decoded)) return std::nullopt;
    return decoded;
}

std::string FilePath::percentEncoded(std::string_view text, bool keepSlashes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up do not shift to a negative index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte) || (keepSlashes && c == '/')) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string FilePath::normalized(std::string_view absolutePath) {
    std::vector<std::string> kept;
    // Extra ".." components vanish at the top: "/a/../../b" becomes "/b".
    walkComponents(absolutePath, kept, ClimbAboveTop::Dropped);
    std::string out;
    for (const std::string& component : kept) {
        out += '/';
        out += component;
    }
    return out.empty() ? std::string("/") : out;
}

std::optional<std::vector<std::string>> FilePath::componentsInsideRoot(std::string_view relative) {
    std::vector<std::string> kept;
    // The walk is refused as soon as it climbs out, even if it would come back: "a/../b" gives
    // "b", "a/../../b" gives nothing.
    if (!walkComponents(relative, kept, ClimbAboveTop::Refused)) return std::nullopt;
    return kept;
}

std::string FilePath::joined(const std::string& root, const std::vector<std::string>& components) {
    // A root of "/" is emptied, since each component brings its own slash and the result would
    // otherwise start with two.
    std::string out = root == "/" ? std::string() : root;
    for (const std::string& component : components) {
        out += '/';
        out += component;
    }
    return out.empty() ? std::string("/") : out;
}

std::optional<std::string> FilePath::relativeTo(const std::string& path, const std::string& root) {
    if (path == root) return std::string();
    // The closing slash makes the match end at a component, so "/a/bc" is not taken to lie under
    // "/a/b".
    const std::string prefix = root == "/" ? root : root + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return path.substr(prefix.size());
}

std::optional<std::string> FilePath::realLocationOf(const std::string& path) {
    std::string existing = path, rest;
    struct stat status;
    // Moves trailing components into rest until lstat succeeds: with only "/a" present, "/a/b/c"
    // leaves "/a" and "/b/c". lstat does not follow links, so a link leading nowhere stops the
    // walk, and realpath then fails on it instead of the link passing for a name not yet made.
    while (!existing.empty() && ::lstat(existing.c_str(), &status) != 0) {
        const size_t slash = existing.rfind('/');
        if (slash == std::string::npos) return std::nullopt;
        rest = existing.substr(slash) + rest;
        existing.erase(slash);
    }
    // Nothing below the top exists, so the path stands as its own location; an empty path has
    // none.
    if (existing.empty()) return rest.empty() ? std::nullopt : std::optional<std::string>(rest);
    std::string real = realLocationOfExisting(existing);
    if (real.empty()) return std::nullopt;
    // Avoids a double slash when the existing part resolves to "/": rest "/x" gives "/x", not
    // "//x".
    if (real == "/" && !rest.empty()) real.clear();
    return real + rest;
}

std::optional<std::string> FilePath::realLocationWithin(const std::string& path, const std::string& root) {
    // The root is resolved too, since a root that is itself reached through a link would not be a
    // prefix of the path's real location. It must exist, while the path need not.
    const std::string realRoot = realLocationOfExisting(root);
    if (realRoot.empty()) return std::nullopt;
    std::optional<std::string> real = realLocationOf(path);
    if (!real || !relativeTo(*real, realRoot)) return std::nullopt;
    return real;
}

}  // namespace storage
