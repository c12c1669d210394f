// Bytes from outside as URL text: up to three NUL-separated texts (a URL, a base, a host).
// Whatever they hold, an IP literal's canonical text parses back to the same address, the
// host rewriting of a URL and the removal of its dot segments give the same text when done
// twice, and no scan reads past its text. The URL checks answer one of their codes for the
// URL from content of every sandbox at the base, and never allow a restricted port of a
// web URL to remote content.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "net/security/VantorSecurity.h"
#include "net/url/IPAddress.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlText.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void checkLiteral(std::string_view text) {
    for (auto brackets : {net::IPAddress::Brackets::NotAllowed, net::IPAddress::Brackets::Required}) {
        net::IPAddress address;
        if (!address.parse(text, brackets)) {
            check(address.family() == net::IPAddress::NoAddress);
            continue;
        }
        net::IPAddress again;
        check(again.parse(address.toString(), net::IPAddress::Brackets::Required));
        check(again.family() == address.family() && again.bytes() == address.bytes());
    }
}

void checkUrlAccess(std::string_view url, std::string_view base) {
    const net::UrlResolution parsed{std::string(url)};
    for (int32_t sandbox = 0; sandbox <= coreplayer::SecurityContext::kApplication; ++sandbox) {
        coreplayer::SecurityContext context;
        context.sandboxType = sandbox;
        context.url = std::string(base);
        for (auto mode : {net::UrlAccessMode::DataRead, net::UrlAccessMode::ContentLoad,
                          net::UrlAccessMode::OtherLoad, net::UrlAccessMode::Navigation}) {
            const uint32_t code =
                net::VantorSecurity::checkUrlAccess(url, &context, net::UrlAccessEnvironment{}, mode, false);
            check(code <= net::kAccessNeedsUserInteraction && code != net::kAccessNeedsUserInteraction);
            if (sandbox == coreplayer::SecurityContext::kRemote && parsed.isAbsolute() &&
                parsed.isHierarchical() && parsed.kind() == net::UrlResolution::KindWeb &&
                net::VantorSecurity::isRestrictedPort(parsed.serverPort(), false))
                check(code != net::kAccessAllowed);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> texts;
    for (size_t start = 0; texts.size() < 3;) {
        size_t end = std::min(input.find('\0', start), input.size());
        texts.push_back(input.substr(start, end - start));
        if (end == input.size()) break;
        start = end + 1;
    }
    while (texts.size() < 3) texts.push_back({});
    const std::string_view url = texts[0], base = texts[1], host = texts[2];

    checkLiteral(host);
    std::string hostName;
    int32_t port;
    size_t end = net::parseHostPort(url, hostName, port);
    check(end == std::string_view::npos || (end <= url.size() && hostName.size() <= end));
    net::bracketHostUrl(host);

    std::string canonical(url);
    if (net::canonicalizeIpHost(canonical)) {
        std::string twice = canonical;
        check(net::canonicalizeIpHost(twice) && twice == canonical);
    }
    std::string normalized;
    if (net::normalizeDotSegments(url, normalized)) {
        std::string twice;
        check(net::normalizeDotSegments(normalized, twice) && twice == normalized);
    }
    net::resolveRelativeUrl(base, url, true);
    net::resolveRelativeUrl(base, url, false);
    net::escapeUrlForRequest(url);
    net::decodeDotAndSlashEscapes(url);
    net::hasParentTraversal(url, true);
    net::hasParentTraversal(url, false);
    net::hasNonAsciiBeforeQuery(url);
    net::urlComparisonKey(url);
    net::mayDiscloseReferrer(url, base);
    checkUrlAccess(url, base);
    return 0;
}
