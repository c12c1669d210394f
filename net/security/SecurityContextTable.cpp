#include "net/security/SecurityContextTable.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "net/security/AccessDecisions.h"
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
    m_securityDomains.push_back(std::move(domain));
    return m_securityDomains.back().get();
}

SecurityContext* SecurityContextTable::findOrMake(const std::string& url, int32_t swfVersion, bool script3,
                                                  int32_t sandboxType) {
    int32_t domain = domainNumberOf(securityDomainOf(url));
    for (const auto& context : m_contexts)
        if (context->domain == domain && context->swfVersion == swfVersion && context->script3 == script3 &&
            context->sandboxType == sandboxType)
            return context.get();
    auto context = std::make_unique<SecurityContext>();
    context->url = url;
    context->swfVersion = swfVersion;
    context->script3 = script3;
    context->domain = domain;
    context->sandboxType = sandboxType;
    context->exactDomain = domainFor(url, sandboxType, true);
    if (swfVersion < 7) context->inexactDomain = domainFor(url, sandboxType, false);
    m_contexts.push_back(std::move(context));
    return m_contexts.back().get();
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
    if (conflictsWithLocalSandbox(url, sandboxHint)) return nullptr;
    const int32_t sandbox =
        url == kRuntimeUrl ? SecurityContext::kRuntime : deriveSandboxType(url, swfVersion, sandboxHint);
    return findOrMake(url, swfVersion, script3, sandbox);
}

// A local file's content (and the application storage's, asked with a hint) keeps the
// local sandbox it was first given: with the network hint it may not be content of
// files only, and without it not content with the network.
bool SecurityContextTable::conflictsWithLocalSandbox(const std::string& url, int32_t sandboxHint) const {
    const net::UrlResolution::Kind kind = net::UrlResolution(url).kind();
    if (kind != net::UrlResolution::KindLocal &&
        (kind != net::UrlResolution::KindAppStorage || sandboxHint == 0))
        return false;
    const int32_t conflicting = sandboxHint == 2   ? SecurityContext::kLocalWithFile
                                : sandboxHint == 1 ? SecurityContext::kLocalWithNetwork
                                                   : -1;
    for (const auto& context : m_contexts)
        if (context->url == url && context->sandboxType == conflicting) return true;
    return false;
}

SecurityContext* SecurityContextTable::getContextInSandbox(const std::string& url, int32_t swfVersion,
                                                           bool script3, int32_t sandboxType) {
    return findOrMake(url, swfVersion, script3, sandboxType);
}

// Media asks for no network: a local file's is local with files.
SecurityContext* SecurityContextTable::getMediaContext(const std::string& url, int32_t swfVersion) {
    return findOrMake(url, swfVersion, false, deriveSandboxType(url, swfVersion ? swfVersion : 5, 1));
}

}  // namespace coreplayer
