#pragma once
// The security contexts of a player's content: one per content URL, made on first
// request and kept for the player's life. A security domain is the scheme and host of
// the content's URL (compared without regard to case); each gets its own domain number. The content's URL
// gives its sandbox
// (`deriveSandboxType`): the application directory's content is the application's,
// local files and the application storage are local, everything else is remote. Two
// contexts are placed otherwise: the runtime's own URL (`kRuntimeUrl`) is of the runtime
// sandbox, and a worker's movie gets the sandbox its creator gives it. Each context gets
// the security domains access decisions compare (net/security/AccessDecisions.h): an
// exact one always, an inexact one for content before version 7.
//
// A URL's content has one context, whatever version asks for it later: a newer version
// raises it, an older one finds it as it is. The hosting page's URL may get a
// placeholder context before its content came; the first real load of that URL claims
// it. Content of the player's online settings site (a URL prefix the owner sets) always
// runs in the settings-site context, whose domain matches only itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "net/security/LocalTrust.h"
#include "net/security/SecurityDomain.h"
#include "net/url/UrlResolution.h"

namespace coreplayer {

struct ScriptPlayerHandle;

// The movie that asks for a context: its counted handle, and whether its flags ask for
// security domains it shares with no other content (`ScriptPlayer::kUnsharedSecurityDomain`).
struct RequestingMovie {
    ScriptPlayerHandle* handle = nullptr;
    bool unsharedDomain = false;
};

class SecurityContextTable {
public:
    // The URL that names the runtime itself; no content is loaded from it.
    static constexpr const char* kRuntimeUrl = "app-runtime:/";

    // The process's local trust, which the derivation reads (the owner's globals); a table
    // without it treats local security as enforced and no local path as trusted.
    void setLocalTrust(net::LocalTrust* trust) { m_localTrust = trust; }
    // The settings site's URL prefix (the owner's globals); empty for none.
    void setSettingsSiteUrl(std::string url) { m_settingsSiteUrl = std::move(url); }

    // The content's context, in the sandbox `deriveSandboxType` gives for `sandboxHint`;
    // null for a local file (or, with a hint, the application storage's file) that has a
    // context in the other local sandbox: hint 1 meets one with the network, hint 2 one
    // of files only. One file is never content of both.
    // A version of 0 or a hint of 0 only finds. Null, besides a refused creation, when
    // the URL's content is known with the other script kind. A placeholder found is
    // claimed: it takes the version and script kind asked for, with the network hint
    // moves from the sandbox of files to the one with the network, and from version 9 on
    // leaves the trusted sandbox when the derivation no longer trusts it.
    //
    // A loader may key its contents (`ownerKey`): then only a context made with the same
    // key is found (one of another key goes on with the search rather than refusing the
    // local hint), and a made context and its domains carry the key; a key of 0 shares
    // no domain with anyone. `forceNew` finds nothing, so a request that may create makes
    // a second context for a URL that has one. Clones are never found.
    //
    // The movie that asks (none by default) becomes the movie of the context it makes or
    // claims. A movie that asks for an unshared security domain gets domains of its own
    // that no search finds, so its content shares them with nobody.
    SecurityContext* getContext(const std::string& url, int32_t swfVersion, bool script3, int32_t sandboxHint,
                                std::optional<uintptr_t> ownerKey = std::nullopt, bool forceNew = false,
                                const RequestingMovie& movie = {});
    // The context of the page hosting the player, made as a version 5 placeholder that
    // the first load of its URL claims.
    SecurityContext* getHostPageContext(const std::string& url);
    // A version 5 context of a URL, found or made.
    SecurityContext* getContextForUrl(const std::string& url);
    // Null while no settings site is set.
    SecurityContext* getSettingsSiteContext();
    // The sandbox of content at `url`: the application directory's is the application's,
    // anything but a local file or the application storage is remote. Local content is
    // trusted while local security is not enforced, and a local file under a trusted
    // path always; otherwise it is local with the network when `sandboxHint` is 2 (its
    // file attributes ask for the network), else local with files, or trusted for content
    // before SWF version 8 that the legacy local trust setting trusts. Deriving a local
    // sandbox locks the enforcement against later change.
    int32_t deriveSandboxType(const std::string& url, int32_t swfVersion, int32_t sandboxHint);
    // Whether the process's trusted paths hold the local file `path` (URL-escaped).
    bool isTrustedLocalPath(const std::string& path) const;
    SecurityContext* getContext(const net::UrlResolution& url, int32_t swfVersion, bool script3,
                                int32_t sandboxHint) {
        return getContext(url.url(), swfVersion, script3, sandboxHint);
    }
    // The context of content that its creator places in a given sandbox (a worker's
    // movie): one per domain, version, script kind and sandbox.
    SecurityContext* getContextInSandbox(const std::string& url, int32_t swfVersion, bool script3,
                                         int32_t sandboxType);
    // The context of an image or a sound loaded like a movie: the URL's context when it
    // has one, else a new one in the sandbox its URL gives (version 5 for 0), marked as
    // media whose data only a policy file opens to other domains (`needsPolicyCheck`).
    SecurityContext* getMediaContext(const std::string& url, int32_t swfVersion);
    // A hidden copy of `source`: its URL, version, script kind, placeholder mark, sandbox
    // and both domains, with `source` as its clone source. No search finds it.
    SecurityContext* cloneContext(SecurityContext& source);
    // The key content of the domain was loaded with: the domain's own, else that of the
    // first visible legacy-script context whose effective domain it is and that has one;
    // 0 for none.
    uintptr_t getOwnerKey(const net::SecurityDomain& domain) const;
    // "scheme://host" of a URL in lower case: for web and ftp URLs the server's host (an IP
    // literal in canonical form) and the port written after it, never user information;
    // for others the authority; the whole text for a URL without "://".
    static std::string securityDomainOf(const std::string& url);
    // "remote", "localWithFile", "localWithNetwork", "localTrusted", "runtime" or
    // "application" for sandbox kinds 0 to 5; null for any other.
    static const char* sandboxName(int32_t sandboxType);

private:
    SecurityContext* lookUp(const std::string& url, int32_t swfVersion, bool script3, int32_t sandboxHint,
                            bool placeholder, std::optional<uintptr_t> ownerKey = std::nullopt,
                            bool forceNew = false, const RequestingMovie& movie = {});
    void claimPlaceholder(SecurityContext& context, int32_t swfVersion, bool script3, int32_t sandboxHint,
                          const RequestingMovie& movie);
    // Puts the context in the sandbox's domains for its version (an inexact one before 7):
    // new unlisted ones for a movie that asks for an unshared domain.
    void placeIn(SecurityContext& context, int32_t sandboxType,
                 std::optional<uintptr_t> ownerKey = std::nullopt, const RequestingMovie& movie = {});
    bool isSettingsSiteUrl(const std::string& url) const;
    SecurityContext* make(const std::string& url, int32_t swfVersion, bool script3, int32_t sandboxType,
                          std::optional<uintptr_t> ownerKey = std::nullopt,
                          const RequestingMovie& movie = {});
    SecurityContext* findOrMake(const std::string& url, int32_t swfVersion, bool script3,
                                int32_t sandboxType);
    int32_t domainNumberOf(const std::string& domain);
    // The domain content at `url` of the sandbox is filed under, made on first request;
    // with a key, one whose owner key is that key (a new one for a key of 0).
    net::SecurityDomain* domainFor(const std::string& url, int32_t sandboxType, bool exact,
                                   std::optional<uintptr_t> ownerKey = std::nullopt);
    // A new domain of its own for content that shares none: never listed, never found.
    net::SecurityDomain* unsharedDomainFor(const std::string& url, int32_t sandboxType, bool exact);

    net::LocalTrust* m_localTrust = nullptr;
    std::string m_settingsSiteUrl;
    SecurityContext* m_settingsSiteContext = nullptr;
    std::vector<std::unique_ptr<SecurityContext>> m_contexts;
    std::vector<std::string> m_domains;  // by domain number
    std::vector<std::unique_ptr<net::SecurityDomain>> m_securityDomains;
    // The domains of movies that share none; owned here, searched by nobody.
    std::vector<std::unique_ptr<net::SecurityDomain>> m_unsharedDomains;
};

}  // namespace coreplayer
