#include "net/security/SecurityContextTable.h"

#include <algorithm>
#include <cctype>

#include "net/security/AccessDecisions.h"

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

// The sandbox of content by where it comes from: the application directory's is the
// application's, local files' and the application storage's are local by the content's
// version and its wish for the network, everything else (the web first) is remote.
int32_t SecurityContextTable::sandboxTypeOf(const std::string& url, int32_t swfVersion, int32_t trust) {
    if (url == kRuntimeUrl) return SecurityContext::kRuntime;
    const net::UrlResolution::Kind kind = net::UrlResolution(url).kind();
    if (kind == net::UrlResolution::KindApp) return SecurityContext::kApplication;
    if (kind != net::UrlResolution::KindLocal && kind != net::UrlResolution::KindAppStorage)
        return SecurityContext::kRemote;
    if (trust == 2) return SecurityContext::kLocalWithNetwork;
    return SecurityContext::kLocalWithFile;
}

SecurityContext* SecurityContextTable::getContext(const std::string& url, int32_t swfVersion, bool script3,
                                                  int32_t trust) {
    return findOrMake(url, swfVersion, script3, sandboxTypeOf(url, swfVersion, trust));
}

SecurityContext* SecurityContextTable::getContextInSandbox(const std::string& url, int32_t swfVersion,
                                                           bool script3, int32_t sandboxType) {
    return findOrMake(url, swfVersion, script3, sandboxType);
}

SecurityContext* SecurityContextTable::getMediaContext(const std::string& url, int32_t swfVersion) {
    return findOrMake(url, swfVersion, false);
}

}  // namespace coreplayer
