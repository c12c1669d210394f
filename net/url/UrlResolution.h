#pragma once
// A URL parsed into scheme, authority, path, query and fragment, resolved against a base
// when it is relative. A reference with a scheme of its own stands alone; any other
// takes the base's scheme, and its authority unless it names one, and its path is
// merged with the base's path (a path starting with "/" replaces it; otherwise it
// replaces the base's last segment). "." and ".." segments of the resulting path are
// removed, a ".." at the top staying at the top. Nothing is decoded: escapes stay as
// written, so a "%2E%2E" segment is left for whoever decodes the path to refuse.

#include <string>

namespace net {

class UrlResolution {
public:
    explicit UrlResolution(const std::string& text, const UrlResolution* base = nullptr);

    // False for a relative reference without a base.
    bool isAbsolute() const { return !m_scheme.empty(); }
    // Lower case, without the ":".
    const std::string& scheme() const { return m_scheme; }
    bool hasAuthority() const { return m_hasAuthority; }
    const std::string& authority() const { return m_authority; }
    const std::string& path() const { return m_path; }
    // Without the "?"; `hasQuery` tells an empty query from none.
    bool hasQuery() const { return m_hasQuery; }
    const std::string& query() const { return m_query; }
    bool hasFragment() const { return m_hasFragment; }
    const std::string& fragment() const { return m_fragment; }
    // The whole resolved URL.
    std::string url() const;

private:
    void parse(const std::string& text);
    void resolveAgainst(const UrlResolution& base);

    std::string m_scheme, m_authority, m_path, m_query, m_fragment;
    bool m_hasAuthority = false, m_hasQuery = false, m_hasFragment = false;
};

// `path` with its "." and ".." segments taken out.
std::string removeDotSegments(const std::string& path);

}  // namespace net
