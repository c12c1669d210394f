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
    std::transform(domain.begin(), domain.end(), domain.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return domain;
}

const char* SecurityContextTable::sandboxName(int32_t sandboxType) {
    static constexpr const char* kNames[] = {"remote",       "localWithFile", "localWithNetwork",
                                             "localTrusted", "runtime",       "application"};
    if (sandboxType < SecurityContext::kRemote || sandboxType > SecurityContext::kApplication) return nullptr;
    return kNames[sandboxType];
}

int32_t SecurityContextTable::domainNumberOf(const std::string& domain) {
    auto known = std::find(m_domains.begin(), m_domains.end(), domain);
    if (known != m_domains.end()) return static_cast<int32_t>(known - m_domains.begin());
    m_domains.push_back(domain);
    return static_cast<int32_t>(m_domains.size() - 1);
}

net::SecurityDomain* SecurityContextTable::domainFor(const std::string& url, int32_t sandboxType,
                                                     bool exact) {
    const std::string key = net::domainKeyOf(url, exact);
    for (const auto& domain : m_securityDomains)
        if (domain->key == key && domain->sandboxType == sandboxType && domain->exact == exact)
            return domain.get();
    auto domain = std::make_unique<net::SecurityDomain>();
    domain->key = key;
    domain->url = url;
    domain->sandboxType = sandboxType;
    domain->exact = exact;
    domain->exactSettings = exact ? 1 : 0;
    m_securityDomains.push_back(std::move(domain));
    return m_securityDomains.back().get();
}

namespace {

// A context's version, as its making and its claiming set it: old content keeps no
// version on the settings site. Content from version 8 on starts with exact settings.
void setVersion(SecurityContext& context, int32_t swfVersion) {
    if (swfVersion > 6 || !context.isSettingsSiteDomain()) context.swfVersion = swfVersion;
    context.exactSettings = swfVersion > 7 ? 1 : 0;
}

}  // namespace

void SecurityContextTable::placeIn(SecurityContext& context, int32_t sandboxType) {
    context.sandboxType = sandboxType;
    context.exactDomain = domainFor(context.url, sandboxType, true);
    context.inexactDomain = context.swfVersion < 7 ? domainFor(context.url, sandboxType, false) : nullptr;
}

SecurityContext* SecurityContextTable::make(const std::string& url, int32_t swfVersion, bool script3,
                                            int32_t sandboxType) {
    auto context = std::make_unique<SecurityContext>();
    context->url = url;
    context->script3 = script3;
    context->domain = domainNumberOf(securityDomainOf(url));
    setVersion(*context, swfVersion);
    placeIn(*context, sandboxType);
    m_contexts.push_back(std::move(context));
    return m_contexts.back().get();
}

SecurityContext* SecurityContextTable::findOrMake(const std::string& url, int32_t swfVersion, bool script3,
                                                  int32_t sandboxType) {
    int32_t domain = domainNumberOf(securityDomainOf(url));
    for (const auto& context : m_contexts)
        if (context->domain == domain && context->swfVersion == swfVersion && context->script3 == script3 &&
            context->sandboxType == sandboxType)
            return context.get();
    return make(url, swfVersion, script3, sandboxType);
}

bool SecurityContextTable::isSettingsSiteUrl(const std::string& url) const {
    if (m_settingsSiteUrl.empty()) return false;
    const size_t start = url.find_first_not_of(" \t\r\n");
    std::string prefix = m_settingsSiteUrl;
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return start != std::string::npos &&
           net::startsWithAsciiNoCase(std::string_view(url).substr(start), prefix);
}

// The settings site's domain is remote and exact; it matches only itself.
SecurityContext* SecurityContextTable::getSettingsSiteContext() {
    if (m_settingsSiteContext || m_settingsSiteUrl.empty()) return m_settingsSiteContext;
    domainFor(m_settingsSiteUrl, SecurityContext::kRemote, true)->isSettingsSite = true;
    m_settingsSiteContext = make(m_settingsSiteUrl, 7, false, SecurityContext::kRemote);
    return m_settingsSiteContext;
}

int32_t SecurityContextTable::deriveSandboxType(const std::string& url, int32_t swfVersion,
                                                int32_t sandboxHint) {
    const net::UrlResolution parsed(url);
    const net::UrlResolution::Kind kind = parsed.kind();
    if (kind == net::UrlResolution::KindApp) return SecurityContext::kApplication;
    if (kind != net::UrlResolution::KindLocal && kind != net::UrlResolution::KindAppStorage)
        return SecurityContext::kRemote;
    if (m_localTrust) {
        net::LocalSecurityEnforcement& enforcement = m_localTrust->getLocalSecurityEnforcement();
        enforcement.used = true;
        enforcement.locked = true;
        if (!enforcement.enforced) return SecurityContext::kLocalTrusted;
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
    const std::optional<std::string> decoded = storage::FilePath::percentDecoded(path);
    return decoded && m_localTrust->getLocalPathTrust(decoded->c_str()) == 3;
}

SecurityContext* SecurityContextTable::getContext(const std::string& url, int32_t swfVersion, bool script3,
                                                  int32_t sandboxHint) {
    return lookUp(url, swfVersion, script3, sandboxHint, false);
}

SecurityContext* SecurityContextTable::getHostPageContext(const std::string& url) {
    return lookUp(url, 5, false, 1, true);
}

SecurityContext* SecurityContextTable::getContextForUrl(const std::string& url) {
    return lookUp(url, 5, false, 1, false);
}

// A request with a version and a hint may make the context. A local file's content
// (and the application storage's, asked with a hint) keeps the local sandbox it was
// given: with the network hint it may not be content of files only, and without it not
// content with the network.
SecurityContext* SecurityContextTable::lookUp(const std::string& url, int32_t swfVersion, bool script3,
                                              int32_t sandboxHint, bool placeholder) {
    if (isSettingsSiteUrl(url)) return getSettingsSiteContext();
    const bool mayCreate = swfVersion != 0 && sandboxHint != 0;
    const net::UrlResolution::Kind kind = net::UrlResolution(url).kind();
    const bool localHinted = kind == net::UrlResolution::KindLocal ||
                             (kind == net::UrlResolution::KindAppStorage && sandboxHint != 0);
    for (const auto& owned : m_contexts) {
        SecurityContext& context = *owned;
        if (context.url != url || &context == m_settingsSiteContext) continue;
        if (placeholder && !context.placeholder) return &context;
        if (!placeholder && mayCreate && context.placeholder) {
            claimPlaceholder(context, swfVersion, script3, sandboxHint);
            return &context;
        }
        if (swfVersion != 0 && swfVersion != context.swfVersion) {
            if (swfVersion > context.swfVersion) setVersion(context, swfVersion);
            return &context;
        }
        if (mayCreate && script3 != context.script3) return nullptr;
        if (localHinted && ((sandboxHint == 1 && context.sandboxType == SecurityContext::kLocalWithNetwork) ||
                            (sandboxHint == 2 && context.sandboxType == SecurityContext::kLocalWithFile)))
            return nullptr;
        return &context;
    }
    if (!mayCreate) return nullptr;
    const int32_t sandbox =
        url == kRuntimeUrl ? SecurityContext::kRuntime : deriveSandboxType(url, swfVersion, sandboxHint);
    SecurityContext* made = make(url, swfVersion, script3, sandbox);
    made->placeholder = placeholder;
    return made;
}

// The content that claims a placeholder brings its version, script kind and network
// hint; newer content leaves the trusted sandbox that the page's old version had.
void SecurityContextTable::claimPlaceholder(SecurityContext& context, int32_t swfVersion, bool script3,
                                            int32_t sandboxHint) {
    setVersion(context, swfVersion);
    context.placeholder = false;
    context.script3 = script3;
    if (sandboxHint == 2 && context.sandboxType == SecurityContext::kLocalWithFile) {
        placeIn(context, SecurityContext::kLocalWithNetwork);
    } else if (swfVersion >= 9 && context.sandboxType == SecurityContext::kLocalTrusted) {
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
    if (SecurityContext* known = lookUp(url, 0, false, 0, false)) return known;
    const int32_t version = swfVersion ? swfVersion : 5;
    return make(url, version, false, deriveSandboxType(url, version, 1));
}

}  // namespace coreplayer
