#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "net/url/IPAddress.h"
#include "net/url/UrlText.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

namespace {

constexpr std::string_view kWebSchemes[] = {"http://", "https://", "ftp://", "rtmp://"};

// The host a web URL reaches: the authority after any user information, up to its port or
// path; an IP literal keeps its brackets.
std::string webHostOf(std::string_view url) {
    std::string_view authority = url.substr(url.find("://") + 3);
    authority = authority.substr(0, std::min(authority.find_first_of("/?#"), authority.size()));
    if (size_t at = authority.find('@'); at != authority.npos) authority.remove_prefix(at + 1);
    std::string host;
    int32_t port;
    return net::parseHostPort(authority, host, port) == std::string_view::npos ? std::string() : host;
}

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

bool CorePlayer::isScriptUrl(std::string_view url) {
    auto trimmed = [](std::string_view text) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
        return text;
    };
    std::string_view rest = trimmed(url);
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (std::string_view wrapper : {"pcast:", "feed:", "jar:", "mhtml:", "blob:"}) {
            if (!net::startsWithAsciiNoCase(rest, wrapper)) continue;
            rest = trimmed(rest.substr(wrapper.size()));
            stripped = true;
        }
    }
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : rest.substr(0, colon))
        if (std::isalnum(static_cast<unsigned char>(c))) scheme += c;
    return (scheme.size() >= 6 &&
            net::equalsAsciiNoCase(std::string_view(scheme).substr(scheme.size() - 6), "script")) ||
           net::startsWithAsciiNoCase(scheme, "data") || net::startsWithAsciiNoCase(scheme, "fscommand");
}

bool CorePlayer::isWebSchemeUrl(std::string_view url) {
    return std::any_of(std::begin(kWebSchemes), std::end(kWebSchemes),
                       [url](std::string_view scheme) { return net::startsWithAsciiNoCase(url, scheme); });
}

std::string CorePlayer::getPolicyFileUrl(std::string_view url, bool exact) {
    if (isWebSchemeUrl(url)) {
        const std::string host = webHostOf(url);
        net::IPAddress address;
        if (address.parse(host, net::IPAddress::Brackets::Required)) return address.toString();
        return exact ? host : superdomainOf(host);
    }
    if (net::startsWithAsciiNoCase(url, "xmlsocket://"))
        return getPolicyFileUrl("http://" + std::string(url.substr(12)) + "/", exact);
    return std::string(url);
}

}  // namespace coreplayer
