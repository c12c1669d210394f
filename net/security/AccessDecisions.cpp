/*
 * Decides whether one piece of content may reach another, from the sandbox of each, the hosts they
 * come from and the grants given to the accessor. `checkContentAccess` asks the policy files about
 * a target marked for that and otherwise turns to `canAccess`, which applies the settings-site and
 * sandbox rules and leaves the rest to `domainCanAccess`. `addDomainGrants` fills the lists that
 * this last step reads, so where it stores a grant has to agree with the lists `canAccess` passes
 * on. The rules run in a fixed order and the first that applies decides, so moving one changes
 * results.
 */
#include "net/security/AccessDecisions.h"

#include <cctype>
#include <memory>

#include "net/security/UrlPolicyCheck.h"
#include "net/security/VantorSecurity.h"
#include "net/url/IPAddress.h"
#include "net/url/UrlOrigin.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlText.h"

namespace net {

using coreplayer::SecurityContext;

namespace {

bool isApplicationOrRuntime(int32_t sandbox) {
    return sandbox == SecurityContext::kApplication || sandbox == SecurityContext::kRuntime;
}

// The sandboxes' own rules on an access between two domains. The application's and the
// runtime's content reaches every domain.
bool reachesEveryDomain(const SecurityDomain& accessor) {
    return isApplicationOrRuntime(accessor.sandboxType);
}

// As a target, the application's content is reached only from the application's and the
// runtime's, the runtime's from none: 0 leaves the access to the general rule, 1 allows,
// anything else refuses.
int targetVerdict(const SecurityDomain& accessor, const SecurityDomain& target) {
    if (target.sandboxType == SecurityContext::kApplication)
        return isApplicationOrRuntime(accessor.sandboxType) ? 1 : 5;
    // This holds for an application accessor too: `domainCanAccess` asks for the verdict before it
    // asks `reachesEveryDomain`.
    if (target.sandboxType == SecurityContext::kRuntime) return 5;
    return 0;
}

bool isLocalSandbox(int32_t sandbox) {
    return sandbox == SecurityContext::kLocalWithFile || sandbox == SecurityContext::kLocalWithNetwork ||
           sandbox == SecurityContext::kLocalTrusted;
}

}  // namespace

std::string domainKeyOf(const std::string& url, bool exact) {
    const UrlResolution parsed(url);
    switch (parsed.kind()) {
        case UrlResolution::KindWeb:
        case UrlResolution::KindFtp:
        case UrlResolution::KindStreaming:
        case UrlResolution::KindRemoteShare: {
            const std::string origin = "http://" + parsed.getHost() + "/";
            const std::string host = originKey(origin, exact);
            std::string key = (exact && startsWithAsciiNoCase(url, "https:") ? "https://" : "http://") + host;
            for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
            return key;
        }
        case UrlResolution::KindLocal:
            return "file:";
        case UrlResolution::KindApp:
            return "app:";
        case UrlResolution::KindAppStorage:
            return "app-storage:";
        default:
            return url;
    }
}

bool SecurityDomain::isHttps() const {
    return startsWithAsciiNoCase(url, "https:");
}

bool SecurityDomain::matches(std::string_view urlText, bool exactMatch) const {
    // The kind of domain picks the comparison: a settings site needs its whole URL, application
    // content the "app:" scheme, and a local sandbox accepts any local URL. What remains is
    // compared by host.
    if (isSettingsSite) return equalsAsciiNoCase(urlText, url);
    if (sandboxType == SecurityContext::kApplication) return startsWithAsciiNoCase(urlText, "app:");
    const std::string text(urlText);
    if (isLocalSandbox(sandboxType)) return UrlResolution(text).kind() == UrlResolution::KindLocal;
    const UrlResolution target(text);
    if (target.kind() == UrlResolution::KindLocal || target.getHost().empty()) return false;
    // By host alone: the scheme is the https rule's business.
    auto hostKey = [exactMatch](const std::string& u) {
        const std::string key = domainKeyOf(u, exactMatch);
        return key.substr(key.find("://") + 3);
    };
    return hostKey(text) == hostKey(url);
}

bool domainCanAccess(const SecurityDomain* dA, const SecurityDomain* dT,
                     const std::vector<const std::vector<SecurityGrant>*>& grantLists) {
    // Identity is tested before null, so two null pointers give true, while a single null gives
    // false.
    if (dA == dT) return true;
    if (!dT || !dA) return false;
    if (dA->isSettingsSite) return true;
    if (dT->isSettingsSite) return false;

    // The verdict must come before the accessor's own reach, or a refusal of 5 for a runtime
    // target would never take effect for an application accessor.
    const int t = targetVerdict(*dA, *dT);
    if (t >= 2) return false;
    if (reachesEveryDomain(*dA) || t == 1) return true;

    // Both flags hang on the accessor being exact; for an inexact one they are false and the
    // scheme plays no part. Between exact domains of one host, https content reaches the http side
    // through the first test. The other way round `aHttps` is false and `tHttps` true, both tests
    // fail, and a grant has to decide.
    const bool aHttps = dA->exact && dA->isHttps();
    const bool tHttps = dA->exact && dT->isHttps();
    if (aHttps && dA->matches(dT->url, dA->exact)) return true;
    if (aHttps == tHttps && dA->matches(dT->url, true)) return true;

    for (const std::vector<SecurityGrant>* list : grantLists) {
        if (!list) continue;
        for (const SecurityGrant& grant : *list) {
            // An http accessor gets to an https target just through grants marked insecure, and
            // this applies to wildcards as well.
            if (dA->exact && tHttps && !aHttps && !grant.insecure) continue;
            if (grant.wildcard) return true;
            // A grant by URL counts for remote accessors alone; local content that gets this far
            // needs a wildcard.
            if (dA->sandboxType == SecurityContext::kRemote && dA->matches(grant.url, dA->exact)) return true;
        }
    }
    return false;
}

bool isTrustedContent(const SecurityContext* context) {
    return context && (context->sandboxType == SecurityContext::kApplication ||
                       context->sandboxType == SecurityContext::kLocalTrusted);
}

bool canScriptHost(const SecurityContext* context, bool sameWindow) {
    if (!context) return false;
    if (isTrustedContent(context)) return true;
    // Content of the local-with-file sandbox may script the host in its own window and nowhere
    // else.
    return sameWindow || context->sandboxType != SecurityContext::kLocalWithFile;
}

bool canAccess(const SecurityContext* A, const SecurityContext* T) {
    if (T == A) return true;
    if (!T || !A) return false;
    // Zero means nothing is forced. 1 allows and any other value refuses, ahead of the domain and
    // sandbox rules.
    if (T->forcedAccessResult) return T->forcedAccessResult == 1;

    // One side that uses exact domains puts both on their exact ones, so an exact domain is never
    // compared with an inexact one.
    const bool inexact = !A->usesExactDomain() && !T->usesExactDomain();
    const SecurityDomain* dA = inexact ? A->inexactDomain : A->exactDomain;
    const SecurityDomain* dT = inexact ? T->inexactDomain : T->exactDomain;
    if (!dA || !dT) return false;
    // A settings site decides before the policy and sandbox rules. Content of one domain
    // is of one sandbox, which no sandbox rule below refuses: the domain rule allows it.
    if (dA->isSettingsSite) return true;
    if (dT->isSettingsSite) return false;
    // A marked target passes here; `checkContentAccess` tests the same mark before it would call
    // this method and asks the policy files instead.
    if (T->needsPolicyCheck) return true;

    const int32_t tA = dA->sandboxType, tT = dT->sandboxType;
    // Trusted local content is settled here because `domainCanAccess` refuses it an application
    // target and knows nothing of `allowLocalTrustedToApp`.
    if (tA == SecurityContext::kLocalTrusted)
        return tT != SecurityContext::kApplication || A->allowLocalTrustedToApp;
    // These pairs are refused before the grants are read, so even a wildcard cannot join
    // file-reading content with content that has the network.
    if ((tA == SecurityContext::kLocalWithFile && tT == SecurityContext::kRemote) ||
        (tA == SecurityContext::kRemote && tT == SecurityContext::kLocalWithFile))
        return false;
    if ((tA == SecurityContext::kLocalWithNetwork && tT == SecurityContext::kLocalWithFile) ||
        (tA == SecurityContext::kLocalWithFile && tT == SecurityContext::kLocalWithNetwork))
        return false;
    // Up to version 7 a target also honours grants stored on its domain, which other content of
    // that domain may have added. From version 8 its own list alone counts.
    const std::vector<const std::vector<SecurityGrant>*> lists =
        T->swfVersion <= 7 ? std::vector<const std::vector<SecurityGrant>*>{&T->grants, &dT->grants}
                           : std::vector<const std::vector<SecurityGrant>*>{&T->grants};
    return domainCanAccess(dA, dT, lists);
}

uint32_t checkContentAccess(const SecurityContext* A, const SecurityContext* T,
                            PolicyFileManager* policyFiles) {
    if (!T) return kAccessCannotAccess;
    // The forced value is handed back as the result code itself, so it has to be one of the codes
    // callers know.
    if (T->forcedAccessResult) return T->forcedAccessResult;
    if (!T->needsPolicyCheck) return canAccess(A, T) ? kAccessAllowed : kAccessCannotAccess;
    if (!A) return kAccessCannotAccess;
    // Local content with network access is limited to remote targets here, before any policy file
    // is consulted.
    if (A->sandboxType == SecurityContext::kLocalWithNetwork && T->sandboxType != SecurityContext::kRemote)
        return kAccessLocalResource;
    // Without policy files nothing would ever decide.
    if (!policyFiles) return kAccessPolicyFileRequired;
    auto check = std::make_unique<UrlPolicyCheck>();
    check->requesterUrl = A->url;
    check->requesterSandbox = A->sandboxType;
    check->targetUrl = T->url;
    return VantorSecurity::checkRequestNow(std::move(check), *policyFiles);
}

// Records which domains may reach the caller's content. Null callers, callers without an exact
// domain and empty argument lists give false; otherwise the result is true. Repeated arguments are
// appended again, which does not alter a decision.
bool addDomainGrants(SecurityContext* caller, const std::vector<std::string>& arguments, bool insecureCall) {
    if (!caller || !caller->exactDomain || arguments.empty()) return false;
    // Content before version 7 makes insecure grants by itself, unless its domain is a settings
    // site: a version 6 caller gets the mark without `insecureCall`, a version 7 caller does not.
    const bool insecure = insecureCall || (!caller->exactDomain->isSettingsSite && caller->swfVersion < 7);
    bool any = false;
    for (const std::string& argument : arguments) {
        any = true;
        if (argument == "*") {
            // A wildcard stays on the caller for each version, so it opens this content and not
            // the whole domain.
            caller->grants.push_back(SecurityGrant{"", insecure, true});
            continue;
        }
        std::string url =
            argument.find("://") == std::string::npos ? bracketHostUrl(argument) + "/" : argument;
        // The host is rewritten in place, so this has to precede the grant, which copies the
        // string.
        canonicalizeIpHost(url);
        const SecurityGrant grant{url, insecure, false};
        if (caller->swfVersion <= 7) {
            // The grant goes to both domain objects because `canAccess` may pick either of them,
            // depending on the other side.
            caller->exactDomain->grants.push_back(grant);
            if (caller->inexactDomain) caller->inexactDomain->grants.push_back(grant);
        } else {
            caller->grants.push_back(grant);
        }
    }
    return any;
}

bool sandboxRefusesLoad(const coreplayer::SecurityContext* loader,
                        const coreplayer::SecurityContext* loaded) {
    using coreplayer::SecurityContext;
    // With either side unknown there is nothing to compare, and the load is not refused here.
    if (!loader || !loaded) return false;
    const int32_t from = loader->sandboxType;
    const int32_t to = loaded->sandboxType;
    const bool localMix =
        (from == SecurityContext::kLocalWithFile && to == SecurityContext::kLocalWithNetwork) ||
        (from == SecurityContext::kLocalWithNetwork && to == SecurityContext::kLocalWithFile);
    // Application content may be loaded by application or runtime content; a remote loader is
    // refused, and so is a trusted local one.
    const bool applicationLoaded = to == SecurityContext::kApplication &&
                                   from != SecurityContext::kApplication && from != SecurityContext::kRuntime;
    return localMix || applicationLoaded;
}

}  // namespace net
