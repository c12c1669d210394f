/*
 * Keeps the player's security contexts and the security domains they point to, owning both; the
 * pointers handed out stay valid as the lists grow, since the lists hold unique_ptrs. Lookups by
 * exact URL go through `lookUp`, which returns a known context, claims a placeholder, refuses with
 * null, or derives a sandbox and calls `make`. `make` sets the version first, then places the
 * context in an exact domain and, below version 7, an inexact one, which `domainFor` shares by
 * key, sandbox and owner. Asking has effects: a lookup may raise a context's version, claim a
 * placeholder or lock the local trust enforcement.
 */
#include "net/security/SecurityContextTable.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "net/security/AccessDecisions.h"
#include "net/url/UrlText.h"
#include "storage/file/FilePath.h"

namespace coreplayer {

std::string SecurityContextTable::securityDomainOf(const std::string& url) {
    size_t scheme = url.find("://");
    std::string domain;
    const net::UrlResolution parsed(url);
    if (scheme != std::string::npos &&
        (parsed.kind() == net::UrlResolution::KindWeb || parsed.kind() == net::UrlResolution::KindFtp))
        domain = url.substr(0, scheme + 3) + parsed.getHost() +
                 (parsed.explicitPort() != -1 ? ":" + std::to_string(parsed.explicitPort()) : "");
    else
        domain = scheme == std::string::npos ? url : url.substr(0, url.find_first_of("/?#", scheme + 3));
    // Lowering comes last, so a URL without "://", taken whole above, is lowered from end to end,
    // path included.
    std::transform(domain.begin(), domain.end(), domain.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return domain;
}

// The sandbox value indexes the array, so the names must stay in the order of the
// `SecurityContext` constants. A value outside them gives null, which a caller must expect.
const char* SecurityContextTable::sandboxName(int32_t sandboxType) {
    static constexpr const char* kNames[] = {"remote",       "localWithFile", "localWithNetwork",
                                             "localTrusted", "runtime",       "application"};
    if (sandboxType < SecurityContext::kRemote || sandboxType > SecurityContext::kApplication) return nullptr;
    return kNames[sandboxType];
}

// A domain's number is its position in `m_domains`, with a new domain appended. Contexts store the
// number, so entries must not be removed or reordered.
int32_t SecurityContextTable::domainNumberOf(const std::string& domain) {
    auto known = std::find(m_domains.begin(), m_domains.end(), domain);
    if (known != m_domains.end()) return static_cast<int32_t>(known - m_domains.begin());
    m_domains.push_back(domain);
    return static_cast<int32_t>(m_domains.size() - 1);
}

// A key of 0 asks for a domain of its own, which no other request shares.
namespace {

std::unique_ptr<net::SecurityDomain> newDomain(const std::string& url, int32_t sandboxType, bool exact) {
    auto domain = std::make_unique<net::SecurityDomain>();
    domain->key = net::domainKeyOf(url, exact);
    domain->url = url;
    domain->sandboxType = sandboxType;
    domain->exact = exact;
    domain->exactSettings = exact ? 1 : 0;
    return domain;
}

}  // namespace

// The owner key has three cases. None: the first domain with this key, sandbox and exactness will
// do, whoever owns it. Nonzero: `getOwnerKey` must also name that owner. Zero: the search is
// skipped and a new domain is made.
net::SecurityDomain* SecurityContextTable::domainFor(const std::string& url, int32_t sandboxType, bool exact,
                                                     std::optional<uintptr_t> ownerKey) {
    const std::string key = net::domainKeyOf(url, exact);
    const bool searches = !ownerKey || *ownerKey != 0;
    for (const auto& domain : m_securityDomains) {
        if (!searches) break;
        if (domain->key == key && domain->sandboxType == sandboxType && domain->exact == exact &&
            (!ownerKey || getOwnerKey(*domain) == *ownerKey))
            return domain.get();
    }
    m_securityDomains.push_back(newDomain(url, sandboxType, exact));
    // With no key the domain stores 0, and `getOwnerKey` then works out an owner from the contexts
    // placed in it.
    m_securityDomains.back()->ownerKey = ownerKey.value_or(0);
    return m_securityDomains.back().get();
}

// These domains go in a list that `domainFor` does not search, so two calls with the same URL give
// two domains.
net::SecurityDomain* SecurityContextTable::unsharedDomainFor(const std::string& url, int32_t sandboxType,
                                                             bool exact) {
    m_unsharedDomains.push_back(newDomain(url, sandboxType, exact));
    return m_unsharedDomains.back().get();
}

namespace {

// A context's version, as its making and its claiming set it: old content keeps no
// version on the settings site. Content from version 8 on starts with exact settings.
void setVersion(SecurityContext& context, int32_t swfVersion) {
    if (swfVersion > 6 || !context.isSettingsSiteDomain()) context.swfVersion = swfVersion;
    // This is set both ways: version 8 gives 1, while 7 gives 0 even where it was 1 before.
    context.exactSettings = swfVersion > 7 ? 1 : 0;
}

}  // namespace

// Reads the context's URL and version, so both must be set first. Version 6 gets an exact and an
// inexact domain; version 7 gets only the exact one, and any inexact domain it had is dropped.
void SecurityContextTable::placeIn(SecurityContext& context, int32_t sandboxType,
                                   std::optional<uintptr_t> ownerKey, const RequestingMovie& movie) {
    context.sandboxType = sandboxType;
    auto domain = [&](bool exact) {
        return movie.unsharedDomain ? unsharedDomainFor(context.url, sandboxType, exact)
                                    : domainFor(context.url, sandboxType, exact, ownerKey);
    };
    context.exactDomain = domain(true);
    context.inexactDomain = context.swfVersion < 7 ? domain(false) : nullptr;
}

// Appends a new context without looking for an equal one; callers that want sharing search first.
// The table keeps ownership.
SecurityContext* SecurityContextTable::make(const std::string& url, int32_t swfVersion, bool script3,
                                            int32_t sandboxType, std::optional<uintptr_t> ownerKey,
                                            const RequestingMovie& movie) {
    auto context = std::make_unique<SecurityContext>();
    context->url = url;
    context->script3 = script3;
    context->domain = domainNumberOf(securityDomainOf(url));
    context->ownerKey = ownerKey.value_or(0);
    if (movie.handle) context->setMovieHandle(movie.handle);
    // This has to come before `placeIn`, which decides from the version whether an inexact domain
    // is needed.
    setVersion(*context, swfVersion);
    placeIn(*context, sandboxType, ownerKey, movie);
    m_contexts.push_back(std::move(context));
    return m_contexts.back().get();
}

SecurityContext* SecurityContextTable::findOrMake(const std::string& url, int32_t swfVersion, bool script3,
                                                  int32_t sandboxType) {
    int32_t domain = domainNumberOf(securityDomainOf(url));
    for (const auto& context : m_contexts)
        if (!context->hidden && context->domain == domain && context->swfVersion == swfVersion &&
            context->script3 == script3 && context->sandboxType == sandboxType)
            return context.get();
    return make(url, swfVersion, script3, sandboxType);
}

bool SecurityContextTable::isSettingsSiteUrl(const std::string& url) const {
    // An empty setting must match nothing; as a prefix it would match every URL.
    if (m_settingsSiteUrl.empty()) return false;
    // Leading blanks are skipped before comparing, and a URL of blanks alone does not match.
    const size_t start = url.find_first_not_of(" \t\r\n");
    std::string prefix = m_settingsSiteUrl;
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return start != std::string::npos &&
           net::startsWithAsciiNoCase(std::string_view(url).substr(start), prefix);
}

// The settings site's domain is remote and exact; it matches only itself.
SecurityContext* SecurityContextTable::getSettingsSiteContext() {
    // Made on first use and kept. Without a settings site URL the answer is null.
    if (m_settingsSiteContext || m_settingsSiteUrl.empty()) return m_settingsSiteContext;
    // The domain is found or made here first, so that it carries the flag before the context is
    // made.
    domainFor(m_settingsSiteUrl, SecurityContext::kRemote, true)->isSettingsSite = true;
    m_settingsSiteContext = make(m_settingsSiteUrl, 7, false, SecurityContext::kRemote);
    return m_settingsSiteContext;
}

// Cases are tried in order, first match wins: application, remote, then the local kinds. For an
// untrusted file under enforcement, hint 2 gives localWithNetwork at any version; with hint 1,
// version 8 gives localWithFile, and version 7 gives localTrusted if the legacy trust is 3, else
// localWithFile.
int32_t SecurityContextTable::deriveSandboxType(const std::string& url, int32_t swfVersion,
                                                int32_t sandboxHint) {
    const net::UrlResolution parsed(url);
    const net::UrlResolution::Kind kind = parsed.kind();
    if (kind == net::UrlResolution::KindApp) return SecurityContext::kApplication;
    if (kind != net::UrlResolution::KindLocal && kind != net::UrlResolution::KindAppStorage)
        return SecurityContext::kRemote;
    if (m_localTrust) {
        net::LocalSecurityEnforcement& enforcement = m_localTrust->getLocalSecurityEnforcement();
        // Both flags are set for any local URL, whatever the result, so this is more than a query.
        // Remote and application URLs have returned before this point.
        enforcement.used = true;
        enforcement.locked = true;
        if (!enforcement.enforced) return SecurityContext::kLocalTrusted;
        // Only "file" URLs can be trusted by path; application storage goes on to the hint and
        // version.
        if (kind == net::UrlResolution::KindLocal && parsed.scheme() == "file" &&
            isTrustedLocalPath(parsed.path()))
            return SecurityContext::kLocalTrusted;
    }
    if (sandboxHint == 2) return SecurityContext::kLocalWithNetwork;
    if (swfVersion > 7) return SecurityContext::kLocalWithFile;
    // The player's own stored trust, asked when the process has none, is 0 here.
    const uint32_t legacyTrust = m_localTrust ? m_localTrust->getLegacyLocalTrust() : 0;
    return legacyTrust == 3 ? SecurityContext::kLocalTrusted : SecurityContext::kLocalWithFile;
}

// The per-user trust store and the player's trust-all switch are absent: only the
// process's lists trust a path.
bool SecurityContextTable::isTrustedLocalPath(const std::string& path) const {
    if (!m_localTrust) return false;
    // The URL's path is percent-encoded, so "a%20b" is looked up as "a b". A path that cannot be
    // decoded is not trusted.
    const std::optional<std::string> decoded = storage::FilePath::percentDecoded(path);
    return decoded && m_localTrust->getLocalPathTrust(decoded->c_str()) == 3;
}

SecurityContext* SecurityContextTable::getContext(const std::string& url, int32_t swfVersion, bool script3,
                                                  int32_t sandboxHint, std::optional<uintptr_t> ownerKey,
                                                  bool forceNew, const RequestingMovie& movie) {
    return lookUp(url, swfVersion, script3, sandboxHint, false, ownerKey, forceNew, movie);
}

// Stands in for the page with version 5 and the files-only hint. A context made here is a
// placeholder for later content to claim; if content of that URL is already known, its context is
// returned.
SecurityContext* SecurityContextTable::getHostPageContext(const std::string& url) {
    return lookUp(url, 5, false, 1, true);
}

// Makes the same request as the host page's, but as content: it claims a placeholder of that URL
// instead of leaving it one.
SecurityContext* SecurityContextTable::getContextForUrl(const std::string& url) {
    return lookUp(url, 5, false, 1, false);
}

// A request with a version and a hint may make the context. A local file's content
// (and the application storage's, asked with a hint) keeps the local sandbox it was
// given: with the network hint it may not be content of files only, and without it not
// content with the network.
//
// With a key, a context of another key is passed over where the request would otherwise
// take it or refuse it for its local sandbox.
SecurityContext* SecurityContextTable::lookUp(const std::string& url, int32_t swfVersion, bool script3,
                                              int32_t sandboxHint, bool placeholder,
                                              std::optional<uintptr_t> ownerKey, bool forceNew,
                                              const RequestingMovie& movie) {
    // The settings site comes before everything else, so neither `forceNew` nor a key gives its
    // URL another context.
    if (isSettingsSiteUrl(url)) return getSettingsSiteContext();
    // Version 0 or hint 0 marks a pure search, which ends in null when nothing fits.
    const bool mayCreate = swfVersion != 0 && sandboxHint != 0;
    const net::UrlResolution::Kind kind = net::UrlResolution(url).kind();
    const bool localHinted = kind == net::UrlResolution::KindLocal ||
                             (kind == net::UrlResolution::KindAppStorage && sandboxHint != 0);
    for (const auto& owned : m_contexts) {
        // A forced request skips the whole search. The older context stays in front of the new one
        // in the list, so later searches meet it first.
        if (forceNew) break;
        SecurityContext& context = *owned;
        if (context.hidden || context.url != url || &context == m_settingsSiteContext) continue;
        // The page accepts real content's context as it stands, without comparing version, script
        // kind or sandbox.
        if (placeholder && !context.placeholder) return &context;
        if (!placeholder && mayCreate && context.placeholder) {
            // Claiming adds domains at most, never contexts, so the list being walked does not
            // change.
            claimPlaceholder(context, swfVersion, script3, sandboxHint, movie);
            return &context;
        }
        // A different version settles the request before script kind and sandbox are compared. The
        // version only rises: a request of 9 lifts a context of 8 to 9, one of 6 leaves it at 8.
        // The context keeps the domains it was placed in.
        if (swfVersion != 0 && swfVersion != context.swfVersion) {
            if (swfVersion > context.swfVersion) setVersion(context, swfVersion);
            return &context;
        }
        // At equal versions the other script kind is refused outright; the search does not go on
        // to later contexts.
        if (mayCreate && script3 != context.script3) return nullptr;
        const bool keyMatches = !ownerKey || context.ownerKey == *ownerKey;
        if (localHinted && ((sandboxHint == 1 && context.sandboxType == SecurityContext::kLocalWithNetwork) ||
                            (sandboxHint == 2 && context.sandboxType == SecurityContext::kLocalWithFile))) {
            // A refusal holds only within the same key, or when no key was given; another owner's
            // context is stepped over and a new one may still be made.
            if (keyMatches) return nullptr;
            continue;
        }
        if (keyMatches) return &context;
    }
    if (!mayCreate) return nullptr;
    const int32_t sandbox =
        url == kRuntimeUrl ? SecurityContext::kRuntime : deriveSandboxType(url, swfVersion, sandboxHint);
    SecurityContext* made = make(url, swfVersion, script3, sandbox, ownerKey, movie);
    made->placeholder = placeholder;
    return made;
}

// The content that claims a placeholder brings its version, script kind and network
// hint; newer content leaves the trusted sandbox that the page's old version had.
void SecurityContextTable::claimPlaceholder(SecurityContext& context, int32_t swfVersion, bool script3,
                                            int32_t sandboxHint, const RequestingMovie& movie) {
    // The version must be set before `placeIn` runs, or the domains would follow the page's
    // version 5.
    setVersion(context, swfVersion);
    context.placeholder = false;
    context.script3 = script3;
    if (movie.handle) context.setMovieHandle(movie.handle);
    if (sandboxHint == 2 && context.sandboxType == SecurityContext::kLocalWithFile) {
        placeIn(context, SecurityContext::kLocalWithNetwork);
    } else if (swfVersion >= 9 && context.sandboxType == SecurityContext::kLocalTrusted) {
        // Derived again because the old version may have been what earned the trust: legacy trust
        // 3 counts at version 5 but not at 9. If the path is trusted or enforcement is off, the
        // result is still localTrusted and the context stays where it is.
        const int32_t sandbox = deriveSandboxType(context.url, swfVersion, sandboxHint);
        if (sandbox != SecurityContext::kLocalTrusted) placeIn(context, sandbox);
    }
}

SecurityContext* SecurityContextTable::getContextInSandbox(const std::string& url, int32_t swfVersion,
                                                           bool script3, int32_t sandboxType) {
    return findOrMake(url, swfVersion, script3, sandboxType);
}

// Media asks for no network: a local file's is local with files. The URL's content's
// context serves its media too.
SecurityContext* SecurityContextTable::getMediaContext(const std::string& url, int32_t swfVersion) {
    // Version 0 and hint 0 switch off the version, script kind and sandbox tests, so the first
    // visible context of the URL serves, even a placeholder. It is returned unchanged;
    // `needsPolicyCheck` is set only on a context made below.
    if (SecurityContext* known = lookUp(url, 0, false, 0, false)) return known;
    const int32_t version = swfVersion ? swfVersion : 5;
    SecurityContext* made = make(url, version, false, deriveSandboxType(url, version, 1));
    made->needsPolicyCheck = true;
    return made;
}

// A clone starts as its constructor makes a context: exact settings from the version,
// no grants, no forced result. It joins the list but every search passes it over.
SecurityContext* SecurityContextTable::cloneContext(SecurityContext& source) {
    auto clone = std::make_unique<SecurityContext>();
    clone->url = source.url;
    clone->script3 = source.script3;
    clone->placeholder = source.placeholder;
    clone->domain = source.domain;
    clone->sandboxType = source.sandboxType;
    clone->exactDomain = source.exactDomain;
    clone->inexactDomain = source.inexactDomain;
    setVersion(*clone, source.swfVersion);
    // `lookUp`, `findOrMake` and `getOwnerKey` test this flag to skip clones.
    clone->hidden = true;
    clone->cloneSource = &source;
    m_contexts.push_back(std::move(clone));
    return m_contexts.back().get();
}

// A key stored on the domain wins. Otherwise the owner is that of the first visible context, not
// of script 3, that has a key and whose domain in effect is this one. 0 means no owner was found.
uintptr_t SecurityContextTable::getOwnerKey(const net::SecurityDomain& domain) const {
    if (domain.ownerKey) return domain.ownerKey;
    for (const auto& context : m_contexts) {
        if (context->hidden || context->script3 || !context->ownerKey) continue;
        // A context may point to two domains; only the one its settings select counts here.
        const net::SecurityDomain* effective =
            context->usesExactDomain() ? context->exactDomain : context->inexactDomain;
        if (effective == &domain) return context->ownerKey;
    }
    return 0;
}

}  // namespace coreplayer
