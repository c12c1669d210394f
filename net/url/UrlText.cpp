/*
 * Resolves, escapes, normalizes and compares URLs purely as text, keeping no state between calls.
 * The small readers at the top return how many bytes a separator or dot takes up, or 0, so a
 * scanning loop can test and advance with one value. Resolving and normalizing are separate steps:
 * resolveRelativeUrl climbs only for leading "../", and normalizeDotSegments needs a "://", so a
 * relative reference has to be resolved before its inner parent segments can be folded.
 */
#include "net/url/UrlText.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace net {

namespace {

char lowerUrlAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isSlash(char c) {
    return c == '/' || c == '\\';
}

// The length of an escaped or plain separator at `at` ('/', '\', %2f, %5c), 0 for none.
size_t separatorAt(std::string_view text, size_t at) {
    // text[at] is read unchecked, so the caller must keep at below text.size(). An escape cut off
    // by the end of the text, such as "%2", counts as no separator.
    if (isSlash(text[at])) return 1;
    std::string_view rest = text.substr(at);
    return startsWithAsciiNoCase(rest, "%2f") || startsWithAsciiNoCase(rest, "%5c") ? 3 : 0;
}

// The length of a dot at `at` as the traversal test reads it ('.', %2e, %u002e, %c0%ae),
// 0 for any other character.
size_t dotAt(std::string_view text, size_t at) {
    if (text[at] == '.') return 1;
    std::string_view rest = text.substr(at);
    if (startsWithAsciiNoCase(rest, "%2e")) return 3;
    if (startsWithAsciiNoCase(rest, "%u002e")) return 6;
    if (startsWithAsciiNoCase(rest, "%c0%ae")) return 6;
    return 0;
}

}  // namespace

bool startsWithAsciiNoCase(std::string_view text, std::string_view lowerCasePrefix) {
    return text.size() >= lowerCasePrefix.size() &&
           std::equal(lowerCasePrefix.begin(), lowerCasePrefix.end(), text.begin(),
                      [](char a, char b) { return a == lowerUrlAscii(b); });
}

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerUrlAscii(x) == lowerUrlAscii(y);
           });
}

size_t schemeLength(std::string_view text) {
    size_t length = 0;
    while (length < text.size() && (std::isalnum(static_cast<unsigned char>(text[length])) ||
                                    text[length] == '+' || text[length] == '-' || text[length] == '.'))
        ++length;
    // The run must end exactly at a ':', so "a/b:c" gives 0, while a drive letter as in "C:/x"
    // gives 1.
    return length > 0 && length < text.size() && text[length] == ':' ? length : 0;
}

std::string resolveRelativeUrl(std::string_view base, std::string_view relative, bool byDirectory) {
    if (relative.size() >= 2 && isSlash(relative[0]) && isSlash(relative[1]) &&
        !startsWithAsciiNoCase(base, "file:"))
        if (size_t scheme = schemeLength(base))
            return std::string(base.substr(0, scheme + 1)).append(relative);
    if (relative.starts_with("\\\\")) return std::string(relative);
    // A ':' marks a scheme only when it comes before any '/' or '?': "mailto:x" is returned as it
    // is, while "p?t=1:2" stays relative.
    size_t stop = relative.find_first_of("/?:");
    if (stop != relative.npos && relative[stop] == ':') return std::string(relative);

    std::string buffer(base);
    size_t root = 0;
    if (size_t authority = buffer.find("//"); authority != buffer.npos) {
        size_t slash = buffer.find('/', authority + 2);
        if (slash == buffer.npos) {
            buffer += '/';
            slash = buffer.size() - 1;
        }
        root = slash + 1;
    }
    if (relative.starts_with('/')) {
        buffer.resize(root);
        return buffer.append(root == 0 ? relative : relative.substr(1));
    }
    // The query goes before any cutting at slashes, since a '/' inside it would otherwise pass for
    // the last path separator.
    if (size_t query = buffer.find('?'); query != buffer.npos) buffer.resize(query);
    if (!byDirectory) {
        if (!buffer.empty() && !relative.empty() && buffer.back() != '/' && relative.back() != '/')
            buffer += '/';
        return buffer.append(relative);
    }
    auto cutAfterLastSlash = [&buffer, root] {
        size_t slash = buffer.rfind('/');
        buffer.resize(slash == buffer.npos || slash + 1 < root ? root : slash + 1);
    };
    cutAfterLastSlash();
    while (relative.starts_with("../")) {
        relative.remove_prefix(3);
        if (buffer.size() > root) {
            buffer.pop_back();
            cutAfterLastSlash();
        }
    }
    return buffer.append(relative);
}

std::string escapeUrlForRequest(std::string_view url) {
    constexpr std::string_view kTrimmed = "\t\n\r ";
    size_t first = url.find_first_not_of(kTrimmed);
    if (first == url.npos) return {};
    url = url.substr(first, url.find_last_not_of(kTrimmed) - first + 1);
    std::string escaped;
    for (char c : url) {
        if (c == ' ')
            escaped += "%20";
        else
            escaped += c;
    }
    return escaped;
}

bool normalizeDotSegments(std::string_view url, std::string& out) {
    size_t schemeEnd = url.find("://");
    if (schemeEnd == url.npos) return false;
    std::string_view rest = url.substr(schemeEnd + 3);
    std::string_view query = rest.substr(std::min(rest.find('?'), rest.size()));
    rest.remove_suffix(query.size());
    if (std::count(rest.begin(), rest.end(), '/') > 99) return false;

    auto isParent = [](std::string_view segment) {
        int dots = 0;
        for (size_t at = 0; at < segment.size(); ++dots) {
            if (segment[at] == '.')
                at += 1;
            else if (startsWithAsciiNoCase(segment.substr(at), "%2e"))
                at += 3;
            else
                return false;
        }
        return dots == 2;
    };
    std::vector<std::string_view> kept;
    for (size_t start = 0;;) {
        size_t slash = std::min(rest.find('/', start), rest.size());
        std::string_view segment = rest.substr(start, slash - start);
        if (!isParent(segment)) {
            kept.push_back(segment);
        } else {
            if (kept.size() <= 1) return false;  // it would climb over the authority
            kept.pop_back();
        }
        if (slash == rest.size()) break;
        start = slash + 1;
    }
    // Nothing is written until every segment has passed, so a false return leaves out as it was.
    out.assign(url.substr(0, schemeEnd + 3));
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out.append(kept[i]);
    }
    out.append(query);
    return true;
}

std::string decodeDotAndSlashEscapes(std::string_view text) {
    std::string decoded;
    for (size_t at = 0; at < text.size(); ++at) {
        std::string_view rest = text.substr(at);
        if (startsWithAsciiNoCase(rest, "%2e")) {
            decoded += '.';
            at += 2;
        } else if (startsWithAsciiNoCase(rest, "%2f")) {
            decoded += '/';
            at += 2;
        } else {
            decoded += text[at];
        }
    }
    return decoded;
}

bool hasParentTraversal(std::string_view text, bool strict) {
    // Counts the levels entered so far. When not strict, "a/b/../c" passes, with depth going 1, 2,
    // 1, 2, while "a/../b" is reported because its ".." arrives at depth 1. Empty and single-dot
    // segments leave the depth alone.
    int depth = 0;
    size_t at = 0;
    while (true) {
        // One segment: its dots, or ordinary once any other character is met.
        int dots = 0;
        bool ordinary = false;
        bool queryReached = false;
        while (at < text.size() && !separatorAt(text, at)) {
            if (strict && text[at] == '?') {
                queryReached = true;
                break;
            }
            if (size_t dot = dotAt(text, at); dot && !ordinary) {
                ++dots;
                at += dot;
            } else {
                // From here on dots no longer count, so "a.." and "..a" are ordinary names, not
                // parent segments.
                ordinary = true;
                ++at;
            }
        }
        if (!ordinary && dots == 2) {
            if (strict || depth < 2) return true;
            --depth;
        } else if (ordinary || dots >= 3) {
            ++depth;
        }
        if (queryReached || at >= text.size()) return false;
        at += separatorAt(text, at);
    }
}

bool hasNonAsciiBeforeQuery(std::string_view text) {
    for (char c : text) {
        if (c == '?') return false;
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

std::string urlComparisonKey(std::string_view url) {
    std::string text(url.substr(0, std::min(url.find('?'), url.size())));
    text.resize(std::min(text.find('#'), text.size()));
    size_t prefix = 0;
    bool driveLetter = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
                       (text[1] == ':' || text[1] == '|');
    if (!driveLetter) {
        if (text.starts_with("\\\\")) {
            prefix = 2;
        } else {
            std::replace(text.begin(), text.end(), '\\', '/');
            for (std::string_view file : {"file:////", "file:///", "file://"})
                if (startsWithAsciiNoCase(text, file)) {
                    prefix = file.size();
                    break;
                }
            if (prefix == 0)
                if (size_t scheme = text.find("://"); scheme != text.npos) prefix = scheme + 3;
        }
    }
    std::string key;
    for (size_t i = 0; i < prefix; ++i) key += lowerUrlAscii(text[i]);
    for (size_t at = prefix; at < text.size();) {
        size_t separator = separatorAt(text, at);
        if (!separator) {
            key += text[at++];
            continue;
        }
        key += text[at] == '%' ? (text[at + 2] == 'f' || text[at + 2] == 'F' ? '/' : '\\') : text[at];
        while (at < text.size() && (separator = separatorAt(text, at))) at += separator;
    }
    return key;
}

bool mayDiscloseReferrer(std::string_view requestUrl, std::string_view referrerUrl) {
    if (startsWithAsciiNoCase(requestUrl, "https:") && startsWithAsciiNoCase(referrerUrl, "https:"))
        return true;
    // An https referrer does not match "http:" here, because the ':' has to follow the 'p'
    // directly. Schemes not listed, "file:" among them, give false.
    return startsWithAsciiNoCase(referrerUrl, "http:") || startsWithAsciiNoCase(referrerUrl, "app:") ||
           startsWithAsciiNoCase(referrerUrl, "app-storage:");
}

}  // namespace net
