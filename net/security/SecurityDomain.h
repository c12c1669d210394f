#pragma once
// A security domain: the place content is filed under for access decisions. Exact domains
// are one per host (an https host apart from the same host over http), sandbox and kind
// of URL; old content (before SWF version 7) also has an inexact one, shared by the hosts
// of one superdomain. All local files of one sandbox share a domain, as do all
// application files. A domain keeps the grants `Security.allowDomain` and
// `Security.allowInsecureDomain` gave it for old content; newer content keeps its grants
// on its own context.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct SecurityGrant {
    std::string url;  // "http://" + host + "/" for a host name; empty for a wildcard
    bool insecure = false;
    bool wildcard = false;
};

struct SecurityDomain {
    std::string key;  // the table's: what the domain was filed under
    std::string url;  // the URL of the content that made it
    int32_t sandboxType = 0;
    bool exact = true;
    bool isSettingsSite = false;
    std::vector<SecurityGrant> grants;
    // `Security.exactSettings` of content before version 8 whose domain this is; starts
    // as `exact`.
    uint8_t exactSettings = 1;
    uint8_t exactSettingsLocked = 0;
    // The loader's key the domain was made for (0 for none); compared by identity only.
    uintptr_t ownerKey = 0;

    bool isHttps() const;
    // Whether content at `urlText` belongs to this domain: the application domain holds
    // "app:" URLs, a local domain every local file, a network domain the URLs of its host
    // (of its superdomain when not exact).
    bool matches(std::string_view urlText, bool exactMatch) const;
};

}  // namespace net
