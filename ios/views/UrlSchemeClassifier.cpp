/*
 * Compares a scheme with a fixed table, folding its ASCII capitals, and returns the position of
 * the match as its kind.
 */
#include "ios/views/UrlSchemeClassifier.h"

#include <cstring>
#include <string_view>

namespace ios {

namespace {

// Indexed by kind.
constexpr std::string_view kSchemes[] = {"http",  "https", "file", "data", "javascript",
                                         "about", "tel",   "sms",  "app",  "app-storage"};

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only the first argument is folded to lower case, so the table entries must be written in lower
// case to match at all.
bool equalsIgnoringAsciiCase(std::string_view scheme, std::string_view known) {
    if (scheme.size() != known.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (asciiLower(scheme[i]) != known[i]) return false;
    return true;
}

}  // namespace

uint32_t classifyUrlScheme(const char* scheme) {
    if (!scheme) return kUrlSchemeUnknown;
    const std::string_view text(scheme, std::strlen(scheme));
    // The position is returned as the kind, so the table must keep the order of UrlSchemeKind.
    for (uint32_t kind = 0; kind < std::size(kSchemes); ++kind)
        if (equalsIgnoringAsciiCase(text, kSchemes[kind])) return kind;
    return kUrlSchemeUnknown;
}

}  // namespace ios
