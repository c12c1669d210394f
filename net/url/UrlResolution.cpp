/*
 * Splits a URL into its parts, resolves it against a base, and then reads from the result the
 * kind, host, port and resource path the player works with. The constructor runs these stages in
 * order: parse() cuts the text, resolveAgainst() fills in from the base, url() joins the parts
 * again, and parseLocation() examines that joined text. The second reading is more lenient than
 * the first, accepting wrapper schemes and missing slashes. getSecurityDomain() rests on the kind
 * and server host it leaves behind.
 */
#include "net/url/UrlResolution.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "avm1/actions/ActionList.h"
#include "base/text/ByteString.h"
#include "net/url/IPAddress.h"
#include "net/url/UrlOrigin.h"
#include "net/url/UrlText.h"

namespace net {

namespace {

bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The length of the scheme `text` starts with, 0 when it starts with none.
size_t schemeLength(const std::string& text) {
    size_t colon = text.find(':');
    // A colon after a character that no scheme may hold does not count, so "a/b:c" gives 0. A
    // drive letter does pass: "C:/x" gives 1.
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return 0;
    for (size_t i = 1; i < colon; ++i)
        if (!isSchemeCharacter(text[i])) return 0;
    return colon;
}

// The base's path with its last segment replaced by `reference`.
std::string mergePaths(const UrlResolution& base, const std::string& reference) {
    if (base.hasAuthority() && base.path().empty()) return "/" + reference;
    size_t lastSlash = base.path().rfind('/');
    if (lastSlash == std::string::npos) return reference;
    return base.path().substr(0, lastSlash + 1) + reference;
}

}  // namespace

std::string removeDotSegments(const std::string& path) {
    // Moves segments from input to output, and a ".." takes the last one back: for "/a/b/../c" the
    // output grows to "/a/b", falls to "/a" and ends as "/a/c". A ".." with nothing left to take
    // back just vanishes, so "/../x" gives "/x".
    std::string input = path, output;
    auto dropLastOutputSegment = [&output] {
        size_t lastSlash = output.rfind('/');
        output.erase(lastSlash == std::string::npos ? 0 : lastSlash);
    };
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.erase(0, 3);
        } else if (input.starts_with("./")) {
            input.erase(0, 2);
        } else if (input.starts_with("/./")) {
            // Leaves the second '/' in place, as the next segment must still start with its slash
            // for the tests here to match.
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.erase(0, 3);
            dropLastOutputSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastOutputSegment();
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // Searching from 1 keeps the leading '/' with its segment and takes at least one
            // character, so the loop ends. Empty segments survive: "//x" stays "//x".
            size_t segmentEnd = input.find('/', 1);
            if (segmentEnd == std::string::npos) segmentEnd = input.size();
            output += input.substr(0, segmentEnd);
            input.erase(0, segmentEnd);
        }
    }
    return output;
}

namespace {

// Past leading tab, line feed, carriage return and blank.
std::string_view skipUrlSpace(std::string_view text) {
    while (!text.empty() && (text[0] == '\t' || text[0] == '\n' || text[0] == '\r' || text[0] == ' '))
        text.remove_prefix(1);
    return text;
}

// The length of `prefix` when `text`, past leading white space, starts with it in any
// case; 0 otherwise.
size_t prefixLength(std::string_view text, std::string_view prefix) {
    const std::string_view rest = skipUrlSpace(text);
    // The skipped white space is part of the length, so callers can add it straight to their
    // position: " http:" gives 6.
    return startsWithAsciiNoCase(rest, prefix) ? text.size() - rest.size() + prefix.size() : 0;
}

size_t skipOneOrTwoSlashes(std::string_view text, size_t at) {
    if (at < text.size() && text[at] == '/') ++at;
    if (at < text.size() && text[at] == '/') ++at;
    return at;
}

// A "file://" URL's local path: escapes decoded (a '%' without two hex digits ends it), the
// first '|' as the drive's ':', every '/' as ':' (one right after the drive's ':' dropped).
std::string colonPathOf(std::string_view path) {
    // "C|/a/b" becomes "C:a:b": the bar turns into the drive's colon, the slash right after it is
    // dropped, and the next one becomes ':'. Decoded bytes skip these conversions, so "%2F" stays
    // a '/'.
    std::string out;
    bool barSeen = false;
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            uint8_t byte = 0;
            if (i + 2 >= path.size() || Zunder::decodeHexPair(path[i + 1], path[i + 2], &byte) != 2) break;
            out += char(byte);
            i += 2;
            continue;
        }
        if (c == '|' && !barSeen) {
            barSeen = true;
            c = ':';
        }
        if (c == '/') {
            if (out.size() == 2 && out[1] == ':') continue;
            c = ':';
        }
        out += c;
    }
    return out;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

int32_t UrlResolution::serverPort() const {
    if (m_kind > KindFtp) return m_port;
    if (m_explicitPort != -1) return m_explicitPort;
    return m_kind == KindFtp ? 21 : m_https ? 443 : 80;
}

void UrlResolution::parseLocation(std::string text) {
    canonicalizeIpHost(text);
    // Taken after the call that may rewrite `text`. The views below point into that string, so it
    // must not change from here on.
    std::string_view s = text;
    m_port = m_explicitPort = 80;

    size_t at = 0;
    bool blob = false;
    for (bool again = true; again;) {
        again = false;
        for (std::string_view wrapper : {"pcast:", "feed:", "jar:", "mhtml:"})
            if (size_t n = prefixLength(s.substr(at), wrapper)) {
                at += n;
                again = true;
            }
        // Sets `blob`, which lets the scheme tests below accept an escaped colon, as in
        // "blob:http%3a//h".
        if (!again)
            if (size_t n = prefixLength(s.substr(at), "blob:")) {
                at += n;
                blob = again = true;
            }
    }
    const std::string_view rest = s.substr(at);

    if (size_t n = prefixLength(rest, "file://")) {
        m_kind = KindLocal;
        const size_t start = at + n;
        size_t end = start;
        bool noHost = false;
        const bool bracketed = start < s.size() && s[start] == '[';
        for (; end < s.size() && s[end] != '/'; ++end) {
            const char c = s[end];
            if (c == '|' || c == '\\' || (c == ':' && !bracketed)) {
                noHost = true;
                break;
            }
        }
        if (!noHost && bracketed && (end == start || s[end - 1] != ']')) noHost = true;
        std::string_view local = s.substr(noHost || end >= s.size() ? start : end);
        if (local.starts_with('/') && !local.starts_with("//")) local.remove_prefix(1);
        m_resourcePath = colonPathOf(local);
        m_hierarchical = true;
        return;
    }

    size_t authority = std::string_view::npos;
    if (size_t n = prefixLength(rest, "http:")) {
        m_kind = KindWeb;
        authority = skipOneOrTwoSlashes(s, at + n);
    } else if (size_t n = blob ? prefixLength(rest, "http%3a") : 0) {
        m_kind = KindWeb;
        authority = skipOneOrTwoSlashes(s, at + n);
    } else if (size_t n = prefixLength(rest, "https:"); n || (blob && (n = prefixLength(rest, "https%3a")))) {
        m_kind = KindWeb;
        m_https = true;
        m_port = m_explicitPort = 443;
        authority = skipOneOrTwoSlashes(s, at + n);
    } else if (size_t n = 0; (n = prefixLength(rest, "rtmp:")) || (n = prefixLength(rest, "rtmpt:")) ||
                             (n = prefixLength(rest, "rtmps:")) || (n = prefixLength(rest, "rtmfp:"))) {
        m_kind = KindStreaming;
        m_port = m_explicitPort = -1;
        authority = skipOneOrTwoSlashes(s, at + n);
    } else if (size_t n = 0; (n = prefixLength(rest, "app:/")) || (n = prefixLength(rest, "app-storage:/"))) {
        m_kind = prefixLength(rest, "app:/") ? KindApp : KindAppStorage;
        m_port = -1;
        // One slash after the colon starts a path, "app:/x" giving "x"; two start an authority,
        // which is sorted out further down.
        if (at + n < s.size() && s[at + n] == '/')
            authority = at + n + 1;
        else
            m_resourcePath = std::string(s.substr(at + n));
    } else if (size_t n = prefixLength(rest, "ad://")) {
        m_kind = KindAd;
        m_port = -1;
        authority = at + n;
    } else if (size_t n = prefixLength(rest, "ftp:")) {
        m_kind = KindFtp;
        authority = skipOneOrTwoSlashes(s, at + n);
    } else {
        // No known scheme: the kind stays as the constructor set it, which with a base is the
        // base's.
        m_resourcePath = text;
    }

    if (authority != std::string_view::npos) {
        const std::string_view from = s.substr(std::min(authority, s.size()));
        if (m_kind <= KindFtp) {
            size_t hostStart = 0;
            const size_t atSign = from.find('@');
            if (atSign != std::string_view::npos && atSign + 1 < from.size() && atSign < from.find('/') &&
                atSign < from.find('#') && atSign < from.find('?'))
                hostStart = atSign + 1;
            int32_t written = -1;
            if (parseHostPort(from.substr(hostStart), m_serverHost, written) == std::string_view::npos)
                m_serverHost.clear();
            m_explicitPort = written;
        }
        int32_t written = -1;
        const size_t after = parseHostPort(from, m_host, written);
        if (after == std::string_view::npos) {
            m_host.clear();
            m_resourcePath = std::string(from);
        } else {
            if (written != -1) m_port = written;
            m_resourcePath = std::string(from.substr(after));
            m_hierarchical = true;
        }
        if (m_kind == KindApp || m_kind == KindAppStorage) {
            std::string_view path = m_resourcePath;
            if (path.starts_with('/')) path.remove_prefix(1);
            m_resourcePath = !m_host.empty() && m_host != "localhost" ? std::string(from) : std::string(path);
            m_host.clear();
            m_hierarchical = false;
        }
    } else if (m_kind == KindLocal) {
        const std::string_view t = skipUrlSpace(text);
        m_hierarchical =
            t.starts_with("\\\\") ||
            (t.size() >= 2 && std::isalpha(static_cast<unsigned char>(t[0])) && (t[1] == ':' || t[1] == '|'));
    }

    // A path that starts with two separators may name a network share: a host with a dot,
    // or all digits, that is not a private or link-local address.
    if (m_kind != KindWeb && m_resourcePath.size() >= 2 && isSeparator(m_resourcePath[0]) &&
        isSeparator(m_resourcePath[1])) {
        const std::string_view path = m_resourcePath;
        size_t begin = 0;
        while (begin < path.size() && isSeparator(path[begin])) ++begin;
        size_t end = begin;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        const std::string_view segment = path.substr(begin, end - begin);
        // `\\srv.example\d` passes as dotted and leaves `\d` as the path; a single word, as in
        // `\\server\d`, is neither dotted nor digits and keeps its kind.
        const bool dotted = segment.find('.') != std::string_view::npos && segment.size() >= 2;
        const bool digits = !segment.empty() && std::all_of(segment.begin(), segment.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
        if (begin < path.size() && (dotted || digits)) {
            IPAddress address;
            if (!(address.parse(segment, IPAddress::Brackets::Required) &&
                  (address.isPrivate() || address.isLinkLocal()))) {
                m_kind = KindRemoteShare;
                // The host must be copied first: `segment` views m_resourcePath, and the next line
                // replaces that string.
                m_host = std::string(segment);
                m_resourcePath = std::string(path.substr(end));
            }
        }
    }
}

UrlResolution::UrlResolution(const std::string& text, const UrlResolution* base) {
    // A relative text without an absolute base keeps its path untouched, dot segments included.
    // parseLocation() has to come last, as it reads the joined URL after resolving.
    if (base) m_kind = base->m_kind;
    parse(text);
    if (!isAbsolute() && base && base->isAbsolute())
        resolveAgainst(*base);
    else if (isAbsolute())
        m_path = removeDotSegments(m_path);
    parseLocation(url());
}

void UrlResolution::parse(const std::string& text) {
    std::string rest = text;
    size_t fragment = rest.find('#');
    if (fragment != std::string::npos) {
        m_hasFragment = true;
        m_fragment = rest.substr(fragment + 1);
        rest.erase(fragment);
    }
    size_t query = rest.find('?');
    if (query != std::string::npos) {
        m_hasQuery = true;
        m_query = rest.substr(query + 1);
        rest.erase(query);
    }
    if (size_t length = schemeLength(rest)) {
        m_scheme = rest.substr(0, length);
        std::transform(m_scheme.begin(), m_scheme.end(), m_scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        rest.erase(0, length + 1);
    }
    if (rest.starts_with("//")) {
        size_t authorityEnd = rest.find('/', 2);
        if (authorityEnd == std::string::npos) authorityEnd = rest.size();
        m_hasAuthority = true;
        m_authority = rest.substr(2, authorityEnd - 2);
        rest.erase(0, authorityEnd);
    }
    m_path = rest;
}

void UrlResolution::resolveAgainst(const UrlResolution& base) {
    m_scheme = base.m_scheme;
    if (m_hasAuthority) {
        m_path = removeDotSegments(m_path);
        return;
    }
    m_hasAuthority = base.m_hasAuthority;
    m_authority = base.m_authority;
    if (m_path.empty()) {
        m_path = base.m_path;
        if (!m_hasQuery) {
            m_hasQuery = base.m_hasQuery;
            m_query = base.m_query;
        }
        return;
    }
    m_path = removeDotSegments(m_path.starts_with('/') ? m_path : mergePaths(base, m_path));
}

std::string UrlResolution::url() const {
    std::string text;
    if (isAbsolute()) text = m_scheme + ":";
    if (m_hasAuthority) text += "//" + m_authority;
    text += m_path;
    // The flags, not the strings, decide here, so "x?" with its empty query keeps the '?'.
    if (m_hasQuery) text += "?" + m_query;
    if (m_hasFragment) text += "#" + m_fragment;
    return text;
}

std::string UrlResolution::getSecurityDomain(coreplayer::SecurityContext* requester, bool forceExact) const {
    if (m_kind == KindLocal) return "local";
    const std::string text = url();
    if (text.empty()) return {};
    bool exact = forceExact;
    // The requester's settings are asked for just when the caller does not force an exact match;
    // with no requester, or one in the application sandbox, the match stays inexact.
    if (!exact && requester && requester->sandboxType != coreplayer::SecurityContext::kApplication) {
        requester->lockExactSettings();
        exact = requester->getExactSettings();
    }
    // Kinds past KindFtp have no server host filled in, so their key comes from the whole URL.
    if (m_kind > KindFtp) return originKey(text, exact);
    return originKey(bracketHostUrl(m_serverHost), exact);
}

}  // namespace net
