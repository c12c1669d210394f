#pragma once
// The security contexts of a player's content: one per security domain, content
// version and script kind, made on first request and kept for the player's life. A
// security domain is the scheme and host of the content's URL (compared without regard
// to case); each gets its own domain number. This player runs application content
// only, so every context is of the application sandbox, which the access checks allow,
// except two: the context of the runtime's own URL (`kRuntimeUrl`), which is of the
// runtime sandbox, and the context its creator gives a worker's movie. Each context gets
// the security domains access decisions compare (net/security/AccessDecisions.h): an
// exact one always, an inexact one for content before version 7.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "net/security/SecurityDomain.h"
#include "net/url/UrlResolution.h"

namespace coreplayer {

class SecurityContextTable {
public:
    // The URL that names the runtime itself; no content is loaded from it.
    static constexpr const char* kRuntimeUrl = "app-runtime:/";

    // The content's context, in the sandbox its URL gives (`sandboxTypeOf`). `trust` is 1,
    // or 1 plus the network-use bit for local content.
    SecurityContext* getContext(const std::string& url, int32_t swfVersion, bool script3, int32_t trust);
    // The application directory's content is the application's; local files and the
    // application storage are local with files, or with the network when `trust` is 2;
    // content from anywhere else is remote.
    static int32_t sandboxTypeOf(const std::string& url, int32_t swfVersion, int32_t trust);
    SecurityContext* getContext(const net::UrlResolution& url, int32_t swfVersion, bool script3,
                                int32_t trust) {
        return getContext(url.url(), swfVersion, script3, trust);
    }
    // The context of content that its creator places in a given sandbox (a worker's
    // movie): one per domain, version, script kind and sandbox.
    SecurityContext* getContextInSandbox(const std::string& url, int32_t swfVersion, bool script3,
                                         int32_t sandboxType);
    // The context of an image or a sound loaded like a movie.
    SecurityContext* getMediaContext(const std::string& url, int32_t swfVersion);
    // "scheme://host" of a URL in lower case: for web and ftp URLs the server's host (an IP
    // literal in canonical form) and the port written after it, never user information;
    // for others the authority; the whole text for a URL without "://".
    static std::string securityDomainOf(const std::string& url);
    // "remote", "localWithFile", "localWithNetwork", "localTrusted", "runtime" or
    // "application" for sandbox kinds 0 to 5; null for any other.
    static const char* sandboxName(int32_t sandboxType);

private:
    SecurityContext* findOrMake(const std::string& url, int32_t swfVersion, bool script3,
                                int32_t sandboxType = SecurityContext::kApplication);
    int32_t domainNumberOf(const std::string& domain);
    // The domain content at `url` of the sandbox is filed under, made on first request.
    net::SecurityDomain* domainFor(const std::string& url, int32_t sandboxType, bool exact);

    std::vector<std::unique_ptr<SecurityContext>> m_contexts;
    std::vector<std::string> m_domains;  // by domain number
    std::vector<std::unique_ptr<net::SecurityDomain>> m_securityDomains;
};

}  // namespace coreplayer
