#include "net/url/UrlOrigin.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "net/url/IPAddress.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlText.h"

namespace net {

namespace {

constexpr std::string_view kWebSchemes[] = {"http://", "https://", "ftp://", "rtmp://"};

// Superdomain matching: a host with at least two dots more than its trailing ones drops
// its first label; one with a '%' anywhere stays whole.
std::string superdomainOf(const std::string& host) {
    if (host.find('%') != std::string::npos) return host;
    const size_t trailingDots = host.size() - std::min(host.find_last_not_of('.') + 1, host.size());
    const size_t dots = size_t(std::count(host.begin(), host.end(), '.'));
    if (dots < trailingDots + 2) return host;
    return host.substr(host.find('.') + 1);
}

}  // namespace

bool isScriptUrl(std::string_view url) {
    auto trimmed = [](std::string_view text) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
        return text;
    };
    std::string_view rest = trimmed(url);
    // Starts over after a pass that stripped something, so wrappers may nest in any order, as in
    // "feed: jar:mhtml:".
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (std::string_view wrapper : {"pcast:", "feed:", "jar:", "mhtml:", "blob:"}) {
            if (!startsWithAsciiNoCase(rest, wrapper)) continue;
            rest = trimmed(rest.substr(wrapper.size()));
            stripped = true;
        }
    }
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    // Dropping other characters makes "java script:" read as "javascript", whose last six letters
    // are then compared.
    for (char c : rest.substr(0, colon))
        if (std::isalnum(static_cast<unsigned char>(c))) scheme += c;
    return (scheme.size() >= 6 &&
            equalsAsciiNoCase(std::string_view(scheme).substr(scheme.size() - 6), "script")) ||
           startsWithAsciiNoCase(scheme, "data") || startsWithAsciiNoCase(scheme, "fscommand");
}

bool isWebSchemeUrl(std::string_view url) {
    return std::any_of(std::begin(kWebSchemes), std::end(kWebSchemes),
                       [url](std::string_view scheme) { return startsWithAsciiNoCase(url, scheme); });
}

std::string originKey(std::string_view url, bool exact) {
    if (isWebSchemeUrl(url)) {
        const std::string host = UrlResolution(std::string(url)).getHost();
        IPAddress address;
        if (address.parse(host, IPAddress::Brackets::Required)) return address.toString();
        return exact ? host : superdomainOf(host);
    }
    if (startsWithAsciiNoCase(url, "xmlsocket://"))
        return originKey("http://" + std::string(url.substr(12)) + "/", exact);
    const UrlResolution parsed{std::string(url)};
    if (parsed.kind() == UrlResolution::KindRemoteShare)
        return originKey("http://" + parsed.host() + "/", exact);
    return std::string(url);
}

}  // namespace net
