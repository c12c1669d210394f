#pragma once
// A policy file lets content of other domains read a server's data, send it headers or open
// sockets to it. It governs the URLs of its scope (an HTTP file the directory of the URL it
// finally came from; a socket file every port of its host) and grants what its rules name.
// A file that fails to parse keeps no rule, so it grants nothing; a rule that is refused is
// dropped alone. Whether a parsed file counts at all is its host's meta-policy's decision.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/security/ConsoleMessage.h"
#include "net/security/MetaPolicy.h"
#include "net/url/IPAddress.h"

namespace net {

// What a policy file reports to and asks of the player it was loaded for.
class PolicyFileHost {
public:
    virtual ~PolicyFileHost() = default;
    virtual void report(ConsoleMessage message) = 0;
    // Whether the address is one of the machine's own.
    virtual bool isOwnAddress(const IPAddress& address) = 0;
    // A plain socket file that requires TLS asks for its twin over "tlssocket://".
    virtual void addTlsSocketFile(const PolicyFile& plainFile) = 0;
    virtual bool shuttingDown() = 0;
};

struct PortRange {
    bool isAll = false;
    uint32_t low = 0, high = 0;
};

struct PolicyRule {
    // "*", "*." and a host suffix, a host name, or a canonical IP literal.
    std::string domain;
    bool insecureAllowed = true;
    std::vector<std::string> headers;  // header rules
    std::vector<PortRange> ports;      // rules of socket files
};

class PolicyFile {
public:
    // By the URL the file finally came from.
    enum class Kind : uint32_t { Other = 0, Http = 1, Https = 2, Ftp = 3, Socket = 4 };
    enum class Grant { Access = 0, Headers = 1 };

    static constexpr uint32_t kSocketMasterPort = 843;

    // An HTTP file for `url`.
    PolicyFile(PolicyFileHost& host, SecurityDomainPolicies& domain, std::string url, bool requested,
               bool platformLoad);
    // A socket file for `url` ("xmlsocket://" or "tlssocket://" + host + ":" + port); the
    // one on `masterPort` is its host's master file.
    PolicyFile(PolicyFileHost& host, SecurityDomainPolicies& domain, std::string url, std::string hostName,
               std::optional<IPAddress> address, uint32_t port, bool requested,
               uint32_t masterPort = kSocketMasterPort);
    ~PolicyFile();
    PolicyFile(const PolicyFile&) = delete;
    PolicyFile& operator=(const PolicyFile&) = delete;

    // Where an HTTP response finally came from, after redirects: the scope and master test
    // follow it.
    void setFinalUrl(std::string finalUrl);
    void setContentType(std::string_view contentType);
    // The address a socket file's connection reached.
    void setAddress(const IPAddress& address) { m_address = address; }

    // Reads the file's rules; false (no rule kept, message 56) when it is no policy file.
    bool parse(std::string_view text);
    // Whether the text so far can still be the start of a policy file.
    static bool looksLikePolicy(std::string_view text);

    // The meta-policy response header's value; `noneThisResponse` when the header refuses
    // this response alone.
    void applyMetaPolicyHeader(std::string_view value, bool& noneThisResponse);
    void applySiteControl(std::string_view value);
    // Whether the parsed file counts under its host's meta-policy (reporting why not).
    bool acceptedByMetaPolicy();

    // Whether the file grants a request of `requesterDomain` ("*" for local content with
    // networking). A socket request names its port; a header request its header names.
    bool grants(Grant grant, std::string_view requesterDomain, bool requesterIsHttps,
                const std::vector<std::string>& headerNames, std::optional<uint32_t> port) const;
    bool inScope(std::string_view url) const;

    Kind kind() const { return m_kind; }
    bool isMaster() const { return m_isMaster; }
    bool isSocket() const { return m_isSocket; }
    bool requested() const { return m_requested; }
    bool platformLoad() const { return m_platformLoad; }
    const std::string& url() const { return m_url; }
    const std::string& finalUrl() const { return m_finalUrl; }
    const std::string& scope() const { return m_scope; }
    const std::string& altScope() const { return m_altScope; }
    const std::string& contentType() const { return m_contentType; }
    const std::string& host() const { return m_host; }
    const std::optional<IPAddress>& address() const { return m_address; }
    uint32_t port() const { return m_port; }
    const std::vector<PolicyRule>& accessRules() const { return m_accessRules; }
    const std::vector<PolicyRule>& headerRules() const { return m_headerRules; }
    SecurityDomainPolicies& domain() const { return m_domain; }

private:
    void report(ConsoleId id, std::vector<std::string> arguments, bool refusal = true);
    void addRule(Grant grant, const char* element, const char* domain, const char* secure, const char* list);
    std::optional<std::vector<PortRange>> readPorts(std::string_view list);
    bool parseWhole(std::string_view text);

    PolicyFileHost& m_hostPlayer;
    SecurityDomainPolicies& m_domain;
    std::string m_scope, m_altScope, m_url, m_finalUrl, m_contentType;
    Kind m_kind = Kind::Other;
    bool m_isMaster = false, m_requested = false, m_isSocket = false, m_platformLoad = false;
    std::string m_host;
    std::optional<IPAddress> m_address;
    uint32_t m_port = 0;
    std::vector<PolicyRule> m_accessRules, m_headerRules;
};

enum class MasterLocation {
    Http = 0,    // the URL's authority + "/crossdomain.xml"
    Socket = 1,  // the URL's socket scheme + host + ":843"
    Itself = 2,
    HttpOfHost = 3,  // "http://" + host + "/crossdomain.xml"
};
std::string masterUrl(std::string_view url, MasterLocation location);

// The URL, its escaped dots and slashes decoded, up to and including the last '/' of its
// path; "/" is added to a URL without a path.
std::string directoryOf(std::string_view url);

// The host (an IP literal in canonical form) and port of an "xmlsocket://" or
// "tlssocket://" URL; false for a bad host or a port outside 1..65535.
bool parseSocketUrl(std::string_view url, std::string& host, uint32_t& port);

// Letters, digits, '-' and '.' (not first, last or doubled), a '[' only first and a ']' only
// last, no ':', and at least one letter or '-'.
bool isValidPolicyHostName(std::string_view name);

}  // namespace net
