// Bytes from outside as a policy file. The first byte picks where the file came from (an
// http, https or socket location, and for a socket file its port); the rest is the file.
// Whatever it holds, a file that fails to parse keeps no rule, every kept port range lies
// in 1..65535 and above 1023 for a file served from a high port, such a file grants no low
// port, and the start of a socket stream is judged without reading past its end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/security/PolicyFile.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

class QuietHost final : public net::PolicyFileHost {
public:
    void report(net::ConsoleMessage message) override { check(int32_t(message.id) > 0); }
    bool isOwnAddress(const net::IPAddress&) override { return false; }
    void addTlsSocketFile(const net::PolicyFile& plain) override { check(plain.isSocket()); }
    bool shuttingDown() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    QuietHost host;
    net::SecurityDomainPolicies domain;
    const uint32_t ports[] = {843, 80, 1024, 5000};
    const uint32_t port = ports[(selector >> 2) & 3];
    net::IPAddress address;
    address.parse("10.0.0.2", net::IPAddress::Brackets::NotAllowed);
    std::unique_ptr<net::PolicyFile> file;
    switch (selector & 3) {
        case 0:
            file = std::make_unique<net::PolicyFile>(host, domain, "http://h.test/crossdomain.xml", false,
                                                     false);
            break;
        case 1:
            file = std::make_unique<net::PolicyFile>(host, domain, "https://h.test/a/p.xml", true, false);
            break;
        default:
            file = std::make_unique<net::PolicyFile>(
                host, domain, "xmlsocket://h.test:" + std::to_string(port), "h.test", address, port, false);
            break;
    }
    if ((selector & 0x10) && !file->isSocket()) {
        bool noneThisResponse;
        file->applyMetaPolicyHeader(text.substr(0, text.find('\n')), noneThisResponse);
    }
    const bool parsed = file->parse(text);
    if (!parsed) check(file->accessRules().empty() && file->headerRules().empty());
    for (const net::PolicyRule& rule : file->accessRules()) {
        check(!rule.domain.empty());
        for (const net::PortRange& range : rule.ports) {
            if (range.isAll) continue;
            check(range.low >= 1 && range.low <= range.high && range.high <= 65535);
            if (file->port() >= 1024) check(range.low >= 1024);
        }
    }
    for (const net::PolicyRule& rule : file->headerRules()) check(!rule.headers.empty());
    const std::vector<std::string> headers = {"X-Test", text.substr(0, 8)};
    for (const char* requester : {"*", "h.test", "a.b.h.test", "[::1]", "10.0.0.1"})
        for (bool https : {false, true}) {
            file->grants(net::PolicyFile::Grant::Access, requester, https, {}, std::nullopt);
            file->grants(net::PolicyFile::Grant::Headers, requester, https, headers, std::nullopt);
            if (file->isSocket() && file->port() >= 1024)
                check(!file->grants(net::PolicyFile::Grant::Access, requester, https, {}, 80u));
        }
    if (parsed) file->acceptedByMetaPolicy();
    for (size_t length = 0; length <= text.size() && length < 64; ++length)
        net::PolicyFile::looksLikePolicy(std::string_view(text).substr(0, length));
    file->inScope(text);
    return 0;
}
