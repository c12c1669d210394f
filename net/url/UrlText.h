#pragma once
// Functions over URL text that the loaders, the policy files and the HTTP client share.
// They work on bytes: escapes are only decoded where a function says so, and every result
// is a new string, so a caller's text is never changed under it.

#include <optional>
#include <string>
#include <string_view>

namespace net {

// Whether `text` starts with `lowerCasePrefix`, ASCII letters of the text in either case.
bool startsWithAsciiNoCase(std::string_view text, std::string_view lowerCasePrefix);

bool equalsAsciiNoCase(std::string_view a, std::string_view b);

// The length of the scheme `text` starts with (ASCII letters, digits, '+', '-' and '.'
// before a ':'), or 0 when it starts with none.
size_t schemeLength(std::string_view text);

// `relative` against `base`. A reference with a scheme stands alone; one that starts with
// two slashes takes the base's scheme; one that starts with '/' replaces the path below the
// base's authority. Otherwise, by directory, the base's last segment is replaced and each
// leading "../" climbs one segment (never above the authority); not by directory, the
// reference is appended to the base below its query.
std::string resolveRelativeUrl(std::string_view base, std::string_view relative, bool byDirectory);

// Trimmed of tab, line feed, carriage return and blank at both ends; inner blanks as "%20".
std::string escapeUrlForRequest(std::string_view url);

// "http://h/a/../b" as "http://h/b". False when the text has no "://", a parent segment
// (also written with %2e) would climb above the authority, or the path has more than 99
// separators.
bool normalizeDotSegments(std::string_view url, std::string& out);

// %2e/%2E as '.' and %2f/%2F as '/'; nothing else is decoded.
std::string decodeDotAndSlashEscapes(std::string_view text);

// Whether a path climbs out of its start with ".." segments, however the dots and the
// separators are escaped. Strict: any ".." segment before a '?' counts. Otherwise only one
// that climbs above the first two levels.
bool hasParentTraversal(std::string_view text, bool strict);

// Whether a byte of 0x80 or above comes before the first '?'.
bool hasNonAsciiBeforeQuery(std::string_view text);

// The text a URL is compared by: without its query and fragment, its scheme prefix in
// lower case, every run of separators (also escaped ones) as one plain separator.
std::string urlComparisonKey(std::string_view url);

// Whether a request to `requestUrl` may carry `referrerUrl` as its referrer: an https
// referrer only to https, an http or application referrer to any.
bool mayDiscloseReferrer(std::string_view requestUrl, std::string_view referrerUrl);

}  // namespace net
