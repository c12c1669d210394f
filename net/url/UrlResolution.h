#pragma once
// A URL parsed into scheme, authority, path, query and fragment, resolved against a base
// when it is relative. A reference with a scheme of its own stands alone; any other
// takes the base's scheme, and its authority unless it names one, and its path is
// merged with the base's path (a path starting with "/" replaces it; otherwise it
// replaces the base's last segment). "." and ".." segments of the resulting path are
// removed, a ".." at the top staying at the top. Nothing is decoded: escapes stay as
// written, so a "%2E%2E" segment is left for whoever decodes the path to refuse.
//
// Beside those parts the value knows what kind of location the URL names and which host
// and port it reaches, read from the resolved text (with an IP-literal host in canonical
// form) the way the loaders and the security checks need it: wrapper schemes ("feed:",
// "jar:", "pcast:", "mhtml:", "blob:") are looked through, user information before '@' is
// kept out of `serverHost`, and a local file's path is the colon-separated form. Shared
// objects name their files by the parts above; the security checks go by `getHost` and
// `serverPort`, so "http://[::1]:x@127.0.0.1/" is judged as 127.0.0.1.

#include <cstdint>
#include <string>

namespace coreplayer {
struct SecurityContext;
}

namespace net {

class UrlResolution {
public:
    enum Kind : uint32_t {
        KindWeb = 0,          // http, https
        KindFtp = 1,          // ftp
        KindLocal = 2,        // file, and text of no scheme recognised here
        KindStreaming = 3,    // rtmp, rtmpt, rtmps, rtmfp
        KindRemoteShare = 4,  // a path that names a network-share host
        KindApp = 5,          // "app:/", the application directory
        KindAppStorage = 6,   // "app-storage:/", the application storage directory
        KindAd = 7,           // "ad://"
    };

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

    Kind kind() const { return m_kind; }
    // The authority as written, up to its first ':' or '/' (user information included);
    // empty for a URL without one, and for "app:/" and "app-storage:/" URLs.
    const std::string& host() const { return m_host; }
    // For web and ftp URLs the host after any user information; empty otherwise.
    const std::string& serverHost() const { return m_serverHost; }
    // The host every security decision goes by: `serverHost` for web and ftp URLs.
    const std::string& getHost() const { return m_kind <= KindFtp ? m_serverHost : m_host; }
    // The domain text the sandbox files this URL under for `requester`: "local" for a
    // local file, else its host's (the server's for web and ftp URLs). Exact when
    // `forceExact`; else the superdomain for an application requester; else as the
    // requester's `Security.exactSettings` say, which this use locks against change.
    std::string getSecurityDomain(coreplayer::SecurityContext* requester, bool forceExact) const;
    // What follows the authority (query included); for a "file://" URL the local path with
    // ':' for '/' and escapes decoded ("file:///C|/d/a.swf" gives "C:d:a.swf").
    const std::string& resourcePath() const { return m_resourcePath; }
    // The port the authority names (user information can fool it), else 443 for https,
    // -1 for the streaming schemes and the application URLs, else 80.
    int32_t port() const { return m_port; }
    // For web and ftp URLs the port written after `serverHost`, -1 when none is; -1 for the
    // streaming schemes, 80 for any other.
    int32_t explicitPort() const { return m_explicitPort; }
    // The port a web or ftp URL connects to: the one written after `serverHost`, else the
    // scheme's own (443, 21, 80); `port` for other kinds.
    int32_t serverPort() const;
    // Whether relative references resolve by directory against this URL: a local URL that
    // names a file or drive, any other that has an authority.
    bool isHierarchical() const { return m_hierarchical; }

private:
    void parse(const std::string& text);
    void parseLocation(std::string text);
    void resolveAgainst(const UrlResolution& base);

    std::string m_scheme, m_authority, m_path, m_query, m_fragment;
    bool m_hasAuthority = false, m_hasQuery = false, m_hasFragment = false;
    std::string m_host, m_serverHost, m_resourcePath;
    int32_t m_port = 80, m_explicitPort = 80;
    Kind m_kind = KindLocal;
    bool m_hierarchical = false;
    bool m_https = false;
};

// `path` with its "." and ".." segments taken out.
std::string removeDotSegments(const std::string& path);

}  // namespace net
