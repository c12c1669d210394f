/*
 * Holds one cross-domain policy file: it reads the rules from the file's XML, decides whether the
 * host's meta-policy lets the file count, and answers whether a requester is granted access. The
 * two constructors set kind, scope and master status from the URL or the socket port, and
 * setFinalUrl works them out again when the file turns out to live elsewhere. The meta-policy is
 * kept on the SecurityDomainPolicies that the host's files share, so one file's header or site
 * control affects how later ones are judged. The content type, any header and parse have to come
 * before acceptedByMetaPolicy, which fixes a default if nothing has given a value by then. inScope
 * and grants then answer for single requests from the stored scope and rules.
 */
#include "net/security/PolicyFile.h"

#include <algorithm>
#include <memory>

#include "base/text/XMLToken.h"
#include "base/text/XMLTokenizer.h"
#include "net/url/UrlText.h"

namespace net {

namespace {

constexpr char kXmlEntities[] = "&amp\0\"quot\0'apos\0<lt\0>gt\0";
constexpr std::string_view kRootElement = "cross-domain-policy";
constexpr std::string_view kPolicyContentTypes[] = {"text/x-cross-domain-policy", "text/cross-domain-policy"};

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equalsAsciiNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Unknown is left out of the candidates because its name is "", which would otherwise match an
// empty word. Both an empty and an unrecognized name therefore end as Unknown.
MetaPolicy metaPolicyNamed(std::string_view name) {
    for (MetaPolicy policy : {MetaPolicy::All, MetaPolicy::ByContentType, MetaPolicy::ByFtpFilename,
                              MetaPolicy::MasterOnly, MetaPolicy::None})
        if (equalsAsciiNoCase(name, metaPolicyName(policy))) return policy;
    return MetaPolicy::Unknown;
}

std::string_view socketSchemeOf(std::string_view url) {
    return startsWithAsciiNoCase(url, "tlssocket://") ? "tlssocket://" : "xmlsocket://";
}

// The authority of a "scheme://" URL without its user information, up to its path.
std::string_view authorityOf(std::string_view url) {
    size_t start = url.find("://");
    if (start == url.npos) return {};
    std::string_view authority = url.substr(start + 3);
    authority = authority.substr(0, std::min(authority.find_first_of("/?#"), authority.size()));
    if (size_t at = authority.find('@'); at != authority.npos) authority.remove_prefix(at + 1);
    return authority;
}

// Gives "" when the authority does not parse as a host with an optional port; the port itself is
// dropped.
std::string hostOf(std::string_view url) {
    std::string host;
    int32_t port;
    return parseHostPort(authorityOf(url), host, port) == std::string_view::npos ? std::string() : host;
}

// Each prefix includes the colon, so "http:" cannot match an https URL. Socket is not produced
// here; the socket constructor sets that kind itself.
PolicyFile::Kind kindOfUrl(std::string_view url) {
    if (startsWithAsciiNoCase(url, "https:")) return PolicyFile::Kind::Https;
    if (startsWithAsciiNoCase(url, "http:")) return PolicyFile::Kind::Http;
    if (startsWithAsciiNoCase(url, "ftp:")) return PolicyFile::Kind::Ftp;
    return PolicyFile::Kind::Other;
}

// "*" alone, or names separated by commas, each printable ASCII without '*', ',' or ':'
// but for one '*' at its end.
bool isValidHeaderList(std::string_view list) {
    if (list == "*") return true;
    size_t start = 0;
    while (true) {
        size_t comma = std::min(list.find(',', start), list.size());
        std::string_view name = list.substr(start, comma - start);
        if (name.empty()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            // A trailing '*' needs at least one character before it, so "X-*" is valid while a
            // bare "*" inside a longer list, as in "X-A,*", is refused. An empty name, as in
            // "a,,b" or after a final comma, also refuses the list.
            if (c == '*' && i + 1 == name.size() && i > 0) continue;
            if (c <= ' ' || c > '~' || c == '*' || c == ',' || c == ':') return false;
        }
        if (comma == list.size()) return true;
        start = comma + 1;
    }
}

bool headerMatches(std::string_view entry, std::string_view header) {
    if (entry == "*") return true;
    if (!entry.ends_with('*')) return equalsAsciiNoCase(entry, header);
    // "X-*" leaves the prefix "X-", which matches "x-test" in any case and also "X-" alone.
    std::string_view prefix = entry.substr(0, entry.size() - 1);
    return header.size() >= prefix.size() && equalsAsciiNoCase(header.substr(0, prefix.size()), prefix);
}

bool domainMatches(std::string_view ruleDomain, std::string_view requester) {
    if (ruleDomain == "*") return true;
    // A requester of "*" stands for no particular host, so only a rule for "*" admits it.
    if (requester == "*") return false;
    if (ruleDomain.starts_with("*.")) {
        std::string_view suffix = ruleDomain.substr(2);
        // "*.example.com" admits "example.com" itself and names below it. The character before the
        // suffix must be a dot: in "a.example.com" it is at 13 - 11 - 1 = 1 and matches, while
        // "badexample.com" has a 'd' there and does not.
        return equalsAsciiNoCase(requester, suffix) ||
               (requester.size() > suffix.size() && endsWithNoCase(requester, suffix) &&
                requester[requester.size() - suffix.size() - 1] == '.');
    }
    return equalsAsciiNoCase(ruleDomain, requester);
}

// Recognizes the text token a byte order mark produces at the start of a file, which parseWhole
// would otherwise reject as stray text.
bool isBomThenWhite(std::string_view text) {
    for (std::string_view bom :
         {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF")})
        if (text.starts_with(bom))
            return text.substr(bom.size()).find_first_not_of(" \t\r\n") == std::string_view::npos;
    return false;
}

}  // namespace

const char* metaPolicyName(MetaPolicy policy) {
    switch (policy) {
        case MetaPolicy::All:
            return "all";
        case MetaPolicy::ByContentType:
            return "by-content-type";
        case MetaPolicy::ByFtpFilename:
            return "by-ftp-filename";
        case MetaPolicy::MasterOnly:
            return "master-only";
        case MetaPolicy::None:
            return "none";
        case MetaPolicy::Unknown:
            break;
    }
    return "";
}

bool isValidPolicyHostName(std::string_view name) {
    if (name.empty()) return false;
    bool hasLetterOrHyphen = false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '.') {
            if (i == 0 || i + 1 == name.size() || name[i - 1] == '.') return false;
        } else if (c == '[') {
            if (i != 0) return false;
        } else if (c == ']') {
            if (i + 1 != name.size()) return false;
        } else if (isAsciiLetter(c) || c == '-') {
            hasLetterOrHyphen = true;
        } else if (!isDigit(c)) {
            return false;
        }
    }
    return hasLetterOrHyphen;
}

std::string masterUrl(std::string_view url, MasterLocation location) {
    switch (location) {
        case MasterLocation::Http: {
            size_t start = url.find("://");
            size_t end =
                start == url.npos ? url.size() : std::min(url.find_first_of("/?#", start + 3), url.size());
            return std::string(url.substr(0, end)) + "/crossdomain.xml";
        }
        case MasterLocation::Socket:
            return std::string(socketSchemeOf(url)) + hostOf(url) + ":" +
                   std::to_string(PolicyFile::kSocketMasterPort);
        case MasterLocation::Itself:
            return std::string(url);
        case MasterLocation::HttpOfHost:
            return "http://" + hostOf(url) + "/crossdomain.xml";
    }
    return {};
}

std::string directoryOf(std::string_view url) {
    // Escaped dots and slashes are decoded first so that the directory is cut at the slashes the
    // path really has; inScope decodes the URLs it compares in the same way.
    std::string decoded = decodeDotAndSlashEscapes(url);
    size_t pathEnd = std::min(decoded.find_first_of("?#"), decoded.size());
    size_t authority = decoded.find("://");
    size_t pathStart = decoded.find('/', authority == decoded.npos ? 0 : authority + 3);
    if (pathStart == decoded.npos || pathStart >= pathEnd) return decoded.substr(0, pathEnd) + "/";
    return decoded.substr(0, decoded.rfind('/', pathEnd - 1) + 1);
}

// Accepts only the two socket schemes with a port from 1 to 65535. On failure `port` is left
// untouched, but `host` may already have been overwritten.
bool parseSocketUrl(std::string_view url, std::string& host, uint32_t& port) {
    std::string_view rest;
    for (std::string_view scheme : {"xmlsocket://", "tlssocket://"})
        if (startsWithAsciiNoCase(url, scheme)) rest = url.substr(scheme.size());
    if (rest.empty()) return false;
    int32_t written;
    if (parseHostPort(rest, host, written) == std::string_view::npos || written < 1 || written > 65535)
        return false;
    // An IP literal is rewritten in its canonical form so that different spellings of one address
    // become the same host text; anything else has to be a valid host name.
    IPAddress address;
    if (address.parse(host, IPAddress::Brackets::Required))
        host = address.toString();
    else if (!isValidPolicyHostName(host))
        return false;
    port = uint32_t(written);
    return true;
}

PolicyFile::PolicyFile(PolicyFileHost& host, SecurityDomainPolicies& domain, std::string url, bool requested,
                       bool platformLoad)
    : m_hostPlayer(host),
      m_domain(domain),
      m_url(std::move(url)),
      m_requested(requested),
      m_platformLoad(platformLoad) {
    // Until a different final URL is known, the requested one decides kind, scope and master
    // status. This may already register the file as the domain's master.
    setFinalUrl(m_url);
}

// A socket file governs every port of its host: its scope ends at the ':' before the port, so
// a host whose name merely starts with this one's is not in it.
PolicyFile::PolicyFile(PolicyFileHost& host, SecurityDomainPolicies& domain, std::string url,
                       std::string hostName, std::optional<IPAddress> address, uint32_t port, bool requested,
                       uint32_t masterPort)
    : m_hostPlayer(host),
      m_domain(domain),
      m_url(std::move(url)),
      m_finalUrl(m_url),
      m_kind(Kind::Socket),
      m_requested(requested),
      m_isSocket(true),
      m_host(std::move(hostName)),
      m_address(address),
      m_port(port) {
    m_scope = "xmlsocket://" + m_host + ":";
    m_altScope = "tlssocket://" + m_host + ":";
    // Which socket file is the master depends on its port alone, not on a path. A later master
    // replaces the pointer to an earlier one.
    m_isMaster = port == masterPort;
    if (m_isMaster) m_domain.master = this;
}

PolicyFile::~PolicyFile() {
    // The domain holds a bare pointer, so it must be cleared before this file goes. It is left
    // alone when another file has since taken the place.
    if (m_domain.master == this) m_domain.master = nullptr;
}

// Everything derived from the URL is worked out again, so a redirected file governs the directory
// it was finally served from. It can gain or lose the master role this way, and the domain's
// pointer follows.
void PolicyFile::setFinalUrl(std::string finalUrl) {
    m_finalUrl = std::move(finalUrl);
    m_kind = kindOfUrl(m_finalUrl);
    m_scope = directoryOf(m_finalUrl);
    m_isMaster = equalsAsciiNoCase(m_finalUrl, masterUrl(m_finalUrl, MasterLocation::Http));
    if (m_isMaster)
        m_domain.master = this;
    else if (m_domain.master == this)
        m_domain.master = nullptr;
}

void PolicyFile::setContentType(std::string_view contentType) {
    // Parameters are dropped, so "text/x-cross-domain-policy; charset=utf-8" still equals the bare
    // type that acceptedByMetaPolicy compares with.
    m_contentType.assign(contentType.substr(0, std::min(contentType.find(';'), contentType.size())));
}

// A refusal is an error when the file was explicitly requested and a warning otherwise; anything
// else is information.
void PolicyFile::report(ConsoleId id, std::vector<std::string> arguments, bool refusal) {
    ConsoleKind kind = !refusal      ? ConsoleKind::Information
                       : m_requested ? ConsoleKind::Error
                                     : ConsoleKind::Warning;
    m_hostPlayer.report({kind, id, std::move(arguments)});
}

bool PolicyFile::inScope(std::string_view url) const {
    std::string checked = decodeDotAndSlashEscapes(url);
    canonicalizeIpHost(checked);
    checked += '/';
    auto startsWith = [&checked](const std::string& scope) {
        // An empty scope must be skipped, as it would be a prefix of every URL. A file that is not
        // a socket file has no alternative scope, so this case is the normal one for m_altScope.
        return !scope.empty() && checked.size() >= scope.size() &&
               equalsAsciiNoCase(std::string_view(checked).substr(0, scope.size()), scope);
    };
    return startsWith(m_scope) || startsWith(m_altScope);
}

// Judges the beginning of a file, which may be cut off anywhere: true means that nothing so far
// rules out a policy. Empty text, an unclosed comment and "<cross-dom" all pass, so parse still
// has to judge the complete text.
bool PolicyFile::looksLikePolicy(std::string_view text) {
    for (std::string_view bom :
         {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF")})
        if (text.starts_with(bom)) {
            text.remove_prefix(bom.size());
            break;
        }
    // Each turn skips white space and then one declaration, comment or doctype, until the first
    // element is reached.
    while (true) {
        text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
        if (text.empty()) return true;
        if (text[0] != '<') return false;
        std::string_view close = text.starts_with("<?") ? "?>" : text.starts_with("<!--") ? "-->" : "";
        if (close.empty() && text.starts_with("<!")) close = ">";
        if (close.empty()) break;
        size_t end = text.find(close, 2);
        if (end == text.npos) return true;  // not all here yet
        text.remove_prefix(end + close.size());
    }
    std::string_view name = text.substr(1);
    // With no more characters than the root's name has, the text only needs to be a beginning of
    // that name. With more, the next character must end the name, so "<cross-domain-policyX" is
    // refused.
    if (name.size() <= kRootElement.size()) return kRootElement.starts_with(name);
    if (!name.starts_with(kRootElement)) return false;
    char after = name[kRootElement.size()];
    return after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\r' || after == '\n';
}

// Replaces the rules of an earlier parse. A failure at any point also discards the rules read
// before it, so a malformed file grants nothing.
bool PolicyFile::parse(std::string_view text) {
    m_accessRules.clear();
    m_headerRules.clear();
    if (parseWhole(text)) return true;
    m_accessRules.clear();
    m_headerRules.clear();
    report(ConsoleId::BadPolicyFile, {m_finalUrl});
    return false;
}

// The root's children are rules, the site control and a TLS requirement; any other element
// is skipped with its subtree, and so is anything inside a rule element. Text is allowed
// only inside what is skipped; the file counts only when its root is closed and nothing
// follows it.
bool PolicyFile::parseWhole(std::string_view text) {
    // The text is cut at its first NUL, as the tokenizer takes a C string; whatever follows is not
    // examined.
    std::string copy(text.substr(0, std::min(text.find('\0'), text.size())));
    Zunder::XMLTokenizer tokenizer;
    tokenizer.init(copy.c_str(), 6, false, true, true);
    Zunder::XMLToken token;
    enum class Where { BeforeRoot, InRoot, AfterRoot } where = Where::BeforeRoot;
    std::vector<std::string> open;  // elements open inside the root
    // What is open from this depth on is skipped: the content of a rule element and any
    // element the format does not know.
    size_t skipDepth = SIZE_MAX;
    bool siteControlSeen = false;
    for (bool first = true;; first = false) {
        int result = tokenizer.nextToken(&token, kXmlEntities);
        if (result == Zunder::XMLTokenizer::kEndOfText) break;
        if (result < 0) return false;
        switch (token.kind) {
            case Zunder::XMLToken::kXmlDeclaration:
            case Zunder::XMLToken::kDoctype:
                if (where != Where::BeforeRoot) return false;
                continue;
            case Zunder::XMLToken::kText:
                // Only the very first token may be a byte order mark with white space after it.
                // Any other text falls through to the rule for skipped content.
                if (first && isBomThenWhite(token.text)) continue;
                [[fallthrough]];
            case Zunder::XMLToken::kCData:
                // At root level skipDepth is SIZE_MAX, so text directly inside the root fails the
                // file. Inside a skipped element the depth has been reached and the text is
                // ignored.
                if (open.size() >= skipDepth) continue;
                return false;
            case Zunder::XMLToken::kTag:
                break;
            default:
                return false;
        }
        std::string_view name = token.text;
        bool isEnd = name.starts_with('/');
        if (where == Where::AfterRoot) return false;
        if (where == Where::BeforeRoot) {
            if (isEnd || name != kRootElement) return false;
            where = token.emptyElement ? Where::AfterRoot : Where::InRoot;
            continue;
        }
        if (isEnd) {
            name.remove_prefix(1);
            if (open.empty()) {
                if (name != kRootElement) return false;
                where = Where::AfterRoot;
                continue;
            }
            // End tags must match the innermost open element even inside skipped content, so a
            // badly nested subtree fails the whole file.
            if (open.back() != name) return false;
            open.pop_back();
            // Skipping ends only when the outermost skipped element closes. With skipDepth 1,
            // closing a nested element leaves one open and skipping goes on; closing the last
            // leaves 0 and resets it.
            if (open.size() < skipDepth) skipDepth = SIZE_MAX;
            continue;
        }
        // Every element opened below the root is skipped content, so a non-empty stack means that
        // rule names found here have no effect.
        bool inRule = !open.empty();
        if (!inRule && name == "site-control") {
            // A site control with content, or a second one, makes the whole file invalid; one
            // without the attribute is accepted and changes nothing.
            if (!token.emptyElement || siteControlSeen) return false;
            siteControlSeen = true;
            if (const char* value = token.findAttribute("permitted-cross-domain-policies"))
                applySiteControl(value);
            continue;
        }
        if (!inRule && (name == "allow-access-from" || name == "allow-http-request-headers-from")) {
            bool headers = name == "allow-http-request-headers-from";
            addRule(headers ? Grant::Headers : Grant::Access, token.text, token.findAttribute("domain"),
                    token.findAttribute("secure"), token.findAttribute(headers ? "headers" : "to-ports"));
            if (!token.emptyElement) {
                open.emplace_back(name);
                skipDepth = open.size();
            }
            continue;
        }
        // Only a plain socket file can ask for TLS, and nothing is registered while the player
        // shuts down. Control then goes on to the general case below, which skips any content of
        // the element.
        if (!inRule && name == "tls-required" && m_isSocket &&
            !startsWithAsciiNoCase(m_url, "tlssocket://") && !m_hostPlayer.shuttingDown())
            m_hostPlayer.addTlsSocketFile(*this);
        if (!token.emptyElement) {
            open.emplace_back(name);
            // The minimum keeps the outermost depth when elements nest inside an already skipped
            // one.
            skipDepth = std::min(skipDepth, open.size());
        }
    }
    return where == Where::AfterRoot;
}

// A malformed item gives nullopt, which makes addRule refuse the whole rule. A well-formed but
// unusable item, such as "0" or "9-5", is only reported and left out, and the others still count.
std::optional<std::vector<PortRange>> PolicyFile::readPorts(std::string_view list) {
    if (list == "*") return std::vector<PortRange>{{true, 0, 0}};
    std::vector<PortRange> ranges;
    size_t start = 0;
    while (true) {
        size_t comma = std::min(list.find(',', start), list.size());
        std::string_view item = list.substr(start, comma - start);
        size_t at = 0;
        auto readNumber = [&](uint32_t& value) {
            if (at >= item.size() || !isDigit(item[at])) return false;
            value = 0;
            // The value is capped at each digit, so a long number cannot overflow, and 100000 is
            // still above 65535 and thus out of range.
            while (at < item.size() && isDigit(item[at]))
                value = std::min(value * 10 + uint32_t(item[at++] - '0'), 100000u);
            return true;
        };
        PortRange range;
        if (!readNumber(range.low)) return std::nullopt;
        range.high = range.low;
        if (at < item.size() && item[at] == '-') {
            ++at;
            if (!readNumber(range.high)) return std::nullopt;
        }
        if (at != item.size()) return std::nullopt;
        bool dropped = range.low == 0 || range.low > 65535;
        // A file served from a port of 1024 or above may not open ports below 1024. From such a
        // file "80-2000" is narrowed to 1024-2000 and "80" is dropped.
        if (!dropped && m_port >= 1024) {
            if (range.low < 1024 && range.high >= 1024)
                range.low = 1024;
            else if (range.high < 1024)
                dropped = true;
        }
        if (range.high < range.low || range.high > 65535) dropped = true;
        if (dropped)
            report(ConsoleId::PolicyFileBadPortSpec, {std::string(item)});
        else
            ranges.push_back(range);
        if (comma == list.size()) return ranges;
        start = comma + 1;
    }
}

void PolicyFile::addRule(Grant grant, const char* element, const char* domain, const char* secure,
                         const char* list) {
    // Refusing drops only this rule; parsing goes on and the file can still be valid.
    auto refuse = [&] { report(ConsoleId::PolicyFileBadAllow, {element, domain ? domain : "", m_finalUrl}); };
    if (!domain) return refuse();
    PolicyRule rule;
    // For a socket file this is only a notice: the attribute keeps its effect below. It is given
    // when the known address is neither loopback, link-local nor one of the player's own.
    if (secure && m_isSocket && m_address && !m_address->isLoopback() && !m_address->isLinkLocal() &&
        !m_hostPlayer.isOwnAddress(*m_address))
        report(ConsoleId::PolicySocketSecureAttribute, {m_finalUrl});
    // Outside https and sockets the attribute is reported and then ignored, so the default below
    // applies and insecure requesters are allowed.
    if (secure && !m_isSocket && m_kind != Kind::Https) {
        report(ConsoleId::PolicyBadSecureAttribute, {m_finalUrl});
        secure = nullptr;
    }
    // Without the attribute, only an https file shuts out requesters that are not https. An https
    // file has to say "false" to admit them.
    if (!secure || equalsAsciiNoCase(secure, "default"))
        rule.insecureAllowed = m_kind != Kind::Https;
    else if (equalsAsciiNoCase(secure, "true"))
        rule.insecureAllowed = false;
    else if (equalsAsciiNoCase(secure, "false"))
        rule.insecureAllowed = true;
    else
        return refuse();

    if (grant == Grant::Headers) {
        if (!list || !isValidHeaderList(list)) return refuse();
        std::string_view names = list;
        // The list has been validated, so no entry is empty. After the last name `start` becomes
        // size + 1, which ends the loop.
        for (size_t start = 0; start <= names.size();) {
            size_t comma = std::min(names.find(',', start), names.size());
            rule.headers.emplace_back(names.substr(start, comma - start));
            start = comma + 1;
        }
    } else if (m_isSocket && list) {
        std::optional<std::vector<PortRange>> ports = readPorts(list);
        if (!ports) return refuse();
        rule.ports = std::move(*ports);
    }

    std::string_view written = domain;
    if (written == "*" || (written.starts_with("*.") && isValidPolicyHostName(written.substr(2))) ||
        isValidPolicyHostName(written)) {
        rule.domain = written;
    } else {
        IPAddress address;
        if (!address.parse(written, IPAddress::Brackets::Required) &&
            !address.parse(written, IPAddress::Brackets::NotAllowed))
            return refuse();
        rule.domain = address.toString();
    }
    (grant == Grant::Headers ? m_headerRules : m_accessRules).push_back(std::move(rule));
}

// One rule must satisfy every condition by itself: a request with headers A and B is refused if
// one rule lists only A and another only B. Without a port the rules' port ranges are not looked
// at, and an empty header list satisfies any header rule.
bool PolicyFile::grants(Grant grant, std::string_view requesterDomain, bool requesterIsHttps,
                        const std::vector<std::string>& headerNames, std::optional<uint32_t> port) const {
    // Only socket files can grant a port. The check against low ports is needed here as well,
    // since readPorts returns "*" without narrowing it: a file from port 2000 with "*" still does
    // not open port 80.
    if (port && (!m_isSocket || (m_port >= 1024 && *port < 1024))) return false;
    for (const PolicyRule& rule : grant == Grant::Headers ? m_headerRules : m_accessRules) {
        if (!rule.insecureAllowed && !requesterIsHttps) continue;
        if (port && std::none_of(rule.ports.begin(), rule.ports.end(), [&](const PortRange& range) {
                return range.isAll || (*port >= range.low && *port <= range.high);
            }))
            continue;
        if (grant == Grant::Headers &&
            !std::all_of(headerNames.begin(), headerNames.end(), [&](const std::string& header) {
                return std::any_of(rule.headers.begin(), rule.headers.end(),
                                   [&](const std::string& entry) { return headerMatches(entry, header); });
            }))
            continue;
        if (domainMatches(rule.domain, requesterDomain)) return true;
    }
    return false;
}

// Takes the strictest of the words in one header, separated by commas or spaces. "all,
// master-only" reports a conflict and yields master-only. "none-this-response" leaves the domain's
// value alone and is only passed back to the caller.
void PolicyFile::applyMetaPolicyHeader(std::string_view value, bool& noneThisResponse) {
    noneThisResponse = false;
    MetaPolicy strictest = MetaPolicy::Unknown;
    for (size_t start = 0; start < value.size();) {
        size_t end = std::min(value.find_first_of(", ", start), value.size());
        std::string_view word = value.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (equalsAsciiNoCase(word, "none-this-response")) {
            noneThisResponse = true;
            continue;
        }
        MetaPolicy policy = metaPolicyNamed(word);
        // This value is reported and ignored in a header, so it cannot contribute to the strictest
        // one.
        if (policy == MetaPolicy::ByFtpFilename) {
            report(ConsoleId::MetaPolicyHeaderFtp, {m_finalUrl});
        } else if (policy == MetaPolicy::Unknown) {
            report(ConsoleId::MetaPolicyHeaderUnknown, {std::string(word), m_finalUrl});
        } else {
            if (strictest != MetaPolicy::Unknown && policy != strictest)
                report(ConsoleId::MetaPolicyHeaderConflict,
                       {metaPolicyName(strictest), metaPolicyName(policy)});
            strictest = std::max(strictest, policy);
        }
    }
    if (strictest == MetaPolicy::Unknown) return;
    MetaPolicyPair& pair = m_domain.http;
    if (pair.value != MetaPolicy::Unknown && pair.value != strictest)
        report(ConsoleId::MetaPolicyHeaderPrevious, {metaPolicyName(pair.value), metaPolicyName(strictest)});
    // A header replaces a value from any other source, even a stricter one. Against an earlier
    // header it must be stricter: after master-only (4), a later "all" (1) is reported but changes
    // nothing.
    if (pair.source == MetaPolicySource::None || pair.source != MetaPolicySource::Header ||
        strictest > pair.value)
        pair = {strictest, MetaPolicySource::Header};
}

// Values that do not fit the file are reported and dropped without failing the parse:
// by-content-type needs an HTTP or HTTPS file, by-ftp-filename an FTP one.
void PolicyFile::applySiteControl(std::string_view value) {
    if (!m_isMaster) return report(ConsoleId::PolicyFileSiteControlNotMaster, {m_finalUrl});
    if (equalsAsciiNoCase(value, "none-this-response"))
        return report(ConsoleId::MetaPolicyBadThisResponse, {m_finalUrl});
    MetaPolicy policy = metaPolicyNamed(value);
    if (policy == MetaPolicy::Unknown)
        return report(ConsoleId::MetaPolicyFileUnknown, {std::string(value), m_finalUrl});
    if (policy == MetaPolicy::ByContentType && m_kind != Kind::Http && m_kind != Kind::Https)
        return report(ConsoleId::MetaPolicyBadByType, {m_finalUrl});
    if (policy == MetaPolicy::ByFtpFilename && m_kind != Kind::Ftp)
        return report(ConsoleId::MetaPolicyBadByFtp, {m_finalUrl});
    // Sockets and HTTP keep separate values, so a socket master's site control does not touch the
    // host's HTTP files.
    MetaPolicyPair& pair = m_isSocket ? m_domain.socket : m_domain.http;
    if (pair.source == MetaPolicySource::None)
        pair = {policy, MetaPolicySource::SiteControl};
    else if (pair.source == MetaPolicySource::Header && pair.value != policy)
        report(ConsoleId::MetaPolicyFilePrevious, {metaPolicyName(pair.value), metaPolicyName(policy)});
}

// May change the domain as well as judge the file: an unset meta-policy is settled here for later
// files too. A site control parsed afterwards finds a source already set and is not taken.
bool PolicyFile::acceptedByMetaPolicy() {
    bool holdsRules = !m_accessRules.empty() || !m_headerRules.empty();
    if (m_isSocket) {
        if (m_domain.socket.source == MetaPolicySource::None)
            m_domain.socket = {MetaPolicy::All, MetaPolicySource::Default};
        if (m_isMaster && m_domain.socket.value == MetaPolicy::None) {
            if (holdsRules) report(ConsoleId::MasterSelfInvalidated, {m_finalUrl});
            return false;
        }
        report(ConsoleId::GoodPolicyFile, {m_finalUrl}, false);
        return true;
    }
    bool policyType =
        std::any_of(std::begin(kPolicyContentTypes), std::end(kPolicyContentTypes),
                    [&](std::string_view type) { return equalsAsciiNoCase(m_contentType, type); });
    MetaPolicyPair& pair = m_domain.http;
    bool good = false;
    switch (pair.value) {
        case MetaPolicy::Unknown:
            if (policyType) {
                pair = {MetaPolicy::ByContentType, MetaPolicySource::ContentType};
                report(ConsoleId::MetaPolicyImplicit, {m_finalUrl}, false);
                good = true;
            } else {
                pair = {MetaPolicy::MasterOnly, MetaPolicySource::Default};
                report(ConsoleId::MetaPolicyDefault, {m_finalUrl}, false);
                good = m_isMaster;
            }
            break;
        case MetaPolicy::All:
            good = true;
            break;
        case MetaPolicy::ByContentType:
            good = policyType;
            break;
        case MetaPolicy::ByFtpFilename: {
            // The query is cut off first so that the name is compared with the end of the path.
            // Any directory's crossdomain.xml qualifies, not just the one at the root.
            std::string_view path = m_finalUrl;
            path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
            good = endsWithNoCase(path, "/crossdomain.xml");
            break;
        }
        case MetaPolicy::MasterOnly:
            good = m_isMaster;
            break;
        case MetaPolicy::None:
            // The extra report is for a master whose own site control said "none" while it also
            // held rules, which therefore have no effect. `good` stays false for every file under
            // this value.
            if (m_isMaster && pair.source == MetaPolicySource::SiteControl && holdsRules)
                report(ConsoleId::MasterSelfInvalidated, {m_finalUrl});
            break;
    }
    if (good)
        report(ConsoleId::GoodPolicyFile, {m_finalUrl}, false);
    else
        report(ConsoleId::MetaPolicyReject, {m_finalUrl, metaPolicyName(pair.value)});
    return good;
}

}  // namespace net
