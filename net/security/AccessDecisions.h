#pragma once
// Whether code of one security context (the accessor) may touch content of another (the
// target): script access to its objects, its stage, its loaded data. Content of one
// domain reaches itself; local-trusted content reaches everything but the application's;
// local-with-file content and remote content never reach each other, nor do the two
// local sandboxes with and without network; the application's and the runtime's content
// is reached only from content of their own kind. Otherwise the target's grants decide:
// a wildcard admits everyone, a host grant admits remote content of that host, and an
// https target admits http content only through a grant made insecure.
//
// Content before SWF version 7 compares inexact domains (superdomains) when both sides
// are that old; its grants are kept on its domains, newer content's on its own context.

#include <string>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "net/security/SecurityDomain.h"

namespace net {

class PolicyFileManager;

bool canAccess(const coreplayer::SecurityContext* accessor, const coreplayer::SecurityContext* target);
// Whether the content is trusted as the user's own: application or local-trusted
// content. Without a page to say otherwise, only it may script its host.
bool isTrustedContent(const coreplayer::SecurityContext* context);
// Whether the content may script the page that hosts the player: through a script URL,
// or (`sameWindow`) by navigating its own window. This platform has no hosting page, so
// only the sandbox decides; no content (null) may.
bool canScriptHost(const coreplayer::SecurityContext* context, bool sameWindow);

// Whether `accessor` may read the data of `target` (an access result code): `canAccess`
// decides, unless the target is media whose data only a policy file opens (then local
// content with network gets 5, and a policy check answered now decides: 1, 4, or 3 while
// a file that would decide is still loading). A target's forced result stands for all.
uint32_t checkContentAccess(const coreplayer::SecurityContext* accessor,
                            const coreplayer::SecurityContext* target, PolicyFileManager* policyFiles);

// `grantLists`: the target's lists, its own first.
bool domainCanAccess(const SecurityDomain* accessor, const SecurityDomain* target,
                     const std::vector<const std::vector<SecurityGrant>*>& grantLists);

// The body of `Security.allowDomain` (`insecureCall` false) and
// `Security.allowInsecureDomain` (true) for the calling content: "*" grants every
// domain, any other text names a host (an IP literal in canonical form). False when the
// content has no domain or no argument gave text.
bool addDomainGrants(coreplayer::SecurityContext* caller, const std::vector<std::string>& arguments,
                     bool insecureCall);

// Whether the sandboxes refuse content of `loader` loading content of `loaded`: the two
// local sandboxes, of files and of the network, never load each other, and application
// content is loaded only by application or runtime content.
bool sandboxRefusesLoad(const coreplayer::SecurityContext* loader, const coreplayer::SecurityContext* loaded);

// What the table files a URL's domain under for a sandbox; exact or superdomain.
std::string domainKeyOf(const std::string& url, bool exact);

}  // namespace net
