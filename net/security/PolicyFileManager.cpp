/*
 * Collects the policy files that HTTP servers and socket hosts serve, and decides by them whether
 * a request to another domain may go ahead. A check enters through evaluate, which ends it through
 * its callback or parks it on the file entry it depends on; pump starts the fetches and times out
 * sockets, and the completion handlers settle an entry's state and evaluate its parked checks
 * again from the start. Files of one host share a SecurityDomainPolicies record holding its
 * meta-policies and last reached address, so what one file's answer teaches affects how the others
 * are judged. Entries are heap objects in a list that grows at the front, so a pointer to one
 * survives insertions but an iteration over the list does not. Once m_shuttingDown is set, no
 * callback runs and no socket result is recorded.
 */
#include "net/security/PolicyFileManager.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "avm1/actions/ActionList.h"
#include "base/net/NetworkASyncPlayer.h"
#include "base/text/ByteString.h"
#include "net/sockets/SocketAddress.h"
#include "net/sockets/SocketConnection.h"
#include "net/url/HttpHeaders.h"
#include "net/url/UrlOrigin.h"
#include "net/url/UrlResolution.h"
#include "net/url/UrlText.h"

namespace net {

// The connection that asks a host for its socket policy file and reads it.
class PolicySocket final : public SocketConnection {
public:
    // The manager receives these as a plain int. TooBig and NotAPolicy reject the file for good,
    // while Transport and TimedOut leave it Failed, which purgeFailed later forgets so that the
    // host can be asked again.
    enum Error { None = 0, TooBig = 1, NotAPolicy = 2, Transport = 3, TimedOut = 4 };

    PolicySocket(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                 PolicyFileManager& manager)
        : SocketConnection(registry, player, 9), m_manager(manager) {}

    // A connection given up on while it connects closes inside `complete`: the failed
    // connect it then reports is that end, already told to the manager.
    void onConnect(bool failed) override {
        if (m_done) return;
        // False means the manager has already settled this connection, as a failure or as a
        // duplicate, so m_done must be set here or a later close would report it a second time.
        if (!m_manager.onSocketConnect(this, failed)) {
            m_done = true;
            return;
        }
        static constexpr char kRequest[] = "<policy-file-request/>";
        // sizeof counts the terminator, so 22 characters and one zero byte go out, 23 in all.
        sendBytes(kRequest, sizeof kRequest);  // with its zero byte
        flush();
    }

    // The file ends at the first zero byte. Anything after it in the same chunk is ignored: for 10
    // bytes with a zero at index 6, six are kept and the file is complete.
    void onData(bool isError, const uint8_t* data, uint32_t length) override {
        if (m_done) return;
        if (isError) return complete(false, Transport);
        const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, length));
        const uint32_t taken = end ? uint32_t(end - data) : length;
        // Tested before appending, so the buffer never grows past the limit; a file of exactly the
        // limit is still accepted.
        if (m_buffer.size() + taken > PolicyFileManager::kSocketFileLimit) return complete(false, TooBig);
        m_buffer.append(reinterpret_cast<const char*>(data), taken);
        if (end) return complete(true, None);
        // Tested after each chunk, so a server that speaks some other protocol is dropped at its
        // first wrong bytes instead of holding a socket slot until the limit or the timeout.
        if (!PolicyFile::looksLikePolicy(m_buffer)) complete(false, NotAPolicy);
    }

    // A server may end its file by closing instead of sending a zero byte. What has come by then
    // is taken as the whole file; a close with nothing received counts as a transport failure.
    void onClose() override {
        if (!m_done) complete(!m_buffer.empty(), m_buffer.empty() ? Transport : None);
    }

    void giveUp() {
        if (!m_done) complete(false, TimedOut);
    }

private:
    // The one way a transfer ends from this side. m_done is set first because closing can call
    // back into onConnect or onClose, which must then do nothing. The manager gets a view of
    // m_buffer, so the data is valid only during that call.
    void complete(bool success, Error error) {
        m_done = true;
        if (state() != Closed) setState(Closed, true);
        m_manager.onSocketDone(this, success, m_buffer, error);
    }

    PolicyFileManager& m_manager;
    std::string m_buffer;
    bool m_done = false;
};

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text) c = char(Zunder::asciiToLower(uint8_t(c)));
    return text;
}

// A header's value; none when the response lacks it.
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    if (!headers.hasHeader(name)) return std::nullopt;
    return headers.getHeader(name);
}

// Parameters and the spaces before them are cut off first: "application/xml ; charset=utf-8" is
// compared as "application/xml". Without a ';' find returns npos, which the min turns into the
// full length.
bool isAcceptableContentType(std::string_view type) {
    type = type.substr(0, std::min(type.find(';'), type.size()));
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    return startsWithAsciiNoCase(type, "text/") || equalsAsciiNoCase(type, "application/xml") ||
           equalsAsciiNoCase(type, "application/xhtml+xml");
}

// The host to connect to: an IPv6 literal without its brackets.
std::string connectHost(const std::string& host) {
    // The size test keeps front and back from being read on an empty string; "[::1]" becomes
    // "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// Connects to the address a file's host was reached at before, at the file's port.
bool connectToKnownAddress(SocketConnection& socket, const IPAddress& address, const PolicyFile& file) {
    return socket.connectToAddress(address.toSocketAddress(uint16_t(file.port())), connectHost(file.host()),
                                   int32_t(file.port()));
}

}  // namespace

PolicyFileManager::PolicyFileManager(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                                     uint32_t socketPolicyPort, HttpPolicyFetcher* http)
    : m_registry(registry), m_player(player), m_socketPolicyPort(socketPolicyPort), m_http(http) {}

// The flag goes up before anything is destroyed, so a socket that reports while it goes down finds
// the manager deaf. The files are cleared here, while m_domains still exists, because each file
// holds a reference into it.
PolicyFileManager::~PolicyFileManager() {
    m_shuttingDown = true;
    for (auto& entry : m_files) entry->waiting.clear();
    m_files.clear();
}

// Entries stay in the list with their states, but their waiting checks are dropped without an
// answer. The flag must come before closeSocket, since a closing socket can report back through
// onSocketDone.
void PolicyFileManager::shutdown() {
    m_shuttingDown = true;
    for (auto& entry : m_files) {
        entry->waiting.clear();
        closeSocket(*entry);
    }
}

// Without a player the clock stands at 0, so no time seems to pass between two readings.
uint32_t PolicyFileManager::now() const {
    return m_player ? m_player->getTimer() : 0;
}

void PolicyFileManager::report(ConsoleMessage message) {
    if (m_reporter) m_reporter(message);
}

// The record is made at first use and keyed by the lowercased host, so "Example.COM" and
// "example.com" share one. It lives on the heap, so the references that files keep stay valid
// while the map grows.
SecurityDomainPolicies& PolicyFileManager::domainOf(const std::string& host) {
    auto& domain = m_domains[lowerAscii(host)];
    if (!domain) domain = std::make_unique<SecurityDomainPolicies>();
    return *domain;
}

// A redirected file is found under the URL asked for and under the one it finally came from.
PolicyFileManager::Entry* PolicyFileManager::findFile(std::string_view url) {
    for (auto& entry : m_files)
        if (equalsAsciiNoCase(entry->file->url(), url) || equalsAsciiNoCase(entry->file->finalUrl(), url))
            return entry.get();
    return nullptr;
}

// Once closeSocket has released a connection it belongs to no entry, so a late callback from it
// finds nothing to change.
PolicyFileManager::Entry* PolicyFileManager::entryOfSocket(const PolicySocket* socket) {
    for (auto& entry : m_files)
        if (entry->socket.get() == socket) return entry.get();
    return nullptr;
}

// New files go to the front, so evaluate meets the newest first. The insertion invalidates
// iterators of m_files, so nothing may add a file while looping over the list itself; pump walks a
// copy for that reason. Nothing is fetched here: pump starts the file.
PolicyFileManager::Entry& PolicyFileManager::addFile(std::unique_ptr<PolicyFile> file) {
    auto entry = std::make_unique<Entry>();
    entry->file = std::move(file);
    m_files.insert(m_files.begin(), std::move(entry));
    return *m_files.front();
}

// Compares the requested URL alone, unlike findFile. None is returned for a file never added and
// also for a failed one that has been purged.
std::optional<PolicyFileManager::FileState> PolicyFileManager::fileState(std::string_view url) const {
    for (const auto& entry : m_files)
        if (equalsAsciiNoCase(entry->file->url(), url)) return entry->state;
    return std::nullopt;
}

// Takes over the check and answers it once. The callback is moved out and the check destroyed
// before the call, because the callback is outside code that may re-enter the manager. During
// shutdown the check is dropped unanswered.
void PolicyFileManager::finish(std::unique_ptr<UrlPolicyCheck> check, bool allowed) {
    if (m_shuttingDown || !check->callback) return;
    check->settle();
    auto callback = std::move(check->callback);
    check.reset();
    callback(allowed);
}

// A socket URL is only noted here; its file is created by createRequestedSocketFiles once the
// host's master file has been decided. An HTTP or FTP URL gets its entry at once, and the next
// pump fetches it. Refused URLs are dropped without a message from this method.
void PolicyFileManager::loadPolicyFile(const std::string& url, const coreplayer::SecurityContext* caller,
                                       const UrlAccessEnvironment& environment) {
    if (startsWithAsciiNoCase(url, "xmlsocket://") || startsWithAsciiNoCase(url, "tlssocket://")) {
        std::string host;
        uint32_t port = 0;
        if (!parseSocketUrl(url, host, port)) return;
        for (const SocketPolicyRequest& request : m_socketRequests)
            if (equalsAsciiNoCase(request.host, host)) return;
        const std::string scheme =
            startsWithAsciiNoCase(url, "tlssocket://") ? "tlssocket://" : "xmlsocket://";
        // The URL is put together again from the parsed parts, so the stored form has the
        // canonical host and an explicit port, however the content wrote it.
        m_socketRequests.insert(m_socketRequests.begin(),
                                {scheme + host + ":" + std::to_string(port), host, port});
        return;
    }
    // Both steps come before the lookup, so that different spellings of one URL, such as an
    // escaped dot in the path, find the same entry instead of fetching the file twice.
    std::string canonical = decodeDotAndSlashEscapes(url);
    canonicalizeIpHost(canonical);
    if (findFile(canonical)) return;
    const UrlResolution parsed(canonical);
    if (parsed.kind() != UrlResolution::KindWeb && parsed.kind() != UrlResolution::KindFtp) return;
    if (parsed.getHost().empty() || m_shuttingDown) return;
    // Content may name a policy file only at a URL it could ask to read data from; otherwise a
    // load request would reach places that the caller's sandbox is denied.
    if (VantorSecurity::checkUrlAccess(canonical, caller, environment, UrlAccessMode::DataRead, false) !=
        kAccessAllowed)
        return;
    addFile(std::make_unique<PolicyFile>(*this, domainOf(parsed.getHost()), canonical, true, false));
}

// A failed file is kept for a while so that repeated checks do not hammer an unreachable host;
// after that its absence lets evaluate add it anew. Entries with waiting checks stay, or those
// checks would be lost. The unsigned subtraction survives a timer wrap: failing at 4294967290 and
// looking at 10 gives 16.
void PolicyFileManager::purgeFailed() {
    const uint32_t time = now();
    std::erase_if(m_files, [&](const std::unique_ptr<Entry>& entry) {
        return entry->state == FileState::Failed && entry->waiting.empty() &&
               time - entry->failTime >= kRetryAfterFailureMs;
    });
}

// Runs again from the top each time a file the check waited for is decided, so it must not depend
// on where it stopped before. It answers the check, parks it on an undecided entry, or, for a
// synchronous check that cannot be decided yet, returns without calling finish.
void PolicyFileManager::evaluate(std::unique_ptr<UrlPolicyCheck> check) {
    const std::string target = check->targetUrl;
    if (hasNonAsciiBeforeQuery(target)) {
        report({ConsoleKind::Error, ConsoleId::NonAsciiTargetUrl, {target}});
        return finish(std::move(check), false);
    }
    // The reasons are reported on the first pass only, since a check that waits for several files
    // comes through here once for each of them.
    if (check->firstEvaluation) {
        check->firstEvaluation = false;
        if (!check->silent && check->wantsData)
            report({ConsoleKind::Information, ConsoleId::PolicyReasonData, {target}});
        if (!check->silent && check->wantsHeaders)
            report({ConsoleKind::Information, ConsoleId::PolicyReasonHeaders, {target}});
        if (check->wantsHeaders && check->headerNames.empty()) return finish(std::move(check), false);
    }
    // Not while a pump walks the files: it holds them.
    if (!m_inPump) purgeFailed();

    const bool localWithNetwork = check->requesterSandbox == coreplayer::SecurityContext::kLocalWithNetwork;
    const std::string requesterDomain = localWithNetwork ? "*" : originKey(check->requesterUrl, true);
    const bool requesterHttps = startsWithAsciiNoCase(check->requesterUrl, "https:");

    std::string host;
    uint32_t port = 0;
    const bool socket = parseSocketUrl(target, host, port);
    if (!socket) host = UrlResolution(target).getHost();
    if (host.empty()) return finish(std::move(check), false);

    std::string master;
    if (socket) {
        // An IP literal is its own address; a name takes the one its host was reached at,
        // unless the connect is tried again because that address failed.
        IPAddress literal;
        if (!check->address && literal.parse(host, IPAddress::Brackets::Required)) {
            check->address = literal;
            check->addressState = UrlPolicyCheck::kFromPolicySocket;
        }
        const std::optional<IPAddress>& known = domainOf(host).socketAddress;
        if (!check->address && known && check->addressState != UrlPolicyCheck::kResolving) {
            check->address = known;
            check->addressState = UrlPolicyCheck::kFromTargetDomain;
        }
        // Every socket check goes through the host's master file first, because that connection
        // supplies the host's address and its meta-policy, and both are needed to judge files on
        // other ports.
        Entry* masterEntry =
            socketMasterFile(host, check->address, startsWithAsciiNoCase(target, "tlssocket://"));
        if (!masterEntry) return;  // shutting down
        if (masterEntry->state == FileState::New || masterEntry->state == FileState::Fetching ||
            masterEntry->state == FileState::SocketLoaded) {
            if (check->synchronous) return;  // undecided
            masterEntry->waiting.push_back(std::move(check));
            return;
        }
        // For sockets the name now means the target's own URL: masterKnown below will tell whether
        // the target port's own file was already tried, the host's master being settled by now.
        master = target;
        createRequestedSocketFiles(host, check->address);
    } else {
        master = masterUrl(target, MasterLocation::Http);
    }

    Entry* pending = nullptr;
    bool masterKnown = false;
    for (auto& entry : m_files) {
        PolicyFile& file = *entry->file;
        // Noted before the filters below and whatever the entry's state, so a master that failed
        // or was rejected still counts as known and is not fetched again straight away.
        if (equalsAsciiNoCase(file.url(), master) || equalsAsciiNoCase(file.finalUrl(), master))
            masterKnown = true;
        if (file.isSocket() != socket || !file.inScope(target)) continue;
        // Different addresses rule a file out only when both are known; a file whose address was
        // never learned still applies to its host.
        if (socket && check->address && file.address() && !(*file.address() == *check->address)) continue;
        if (entry->state == FileState::New || entry->state == FileState::Fetching ||
            entry->state == FileState::SocketLoaded) {
            // An undecided file does not stop the search: a file further on that is already Good
            // can still allow the request without any wait.
            pending = entry.get();
            continue;
        }
        if (entry->state != FileState::Good) continue;
        // One file has to grant everything the request wants. If one file grants the data and
        // another the headers, neither allows it.
        bool granted = true;
        if (socket) {
            granted = file.grants(PolicyFile::Grant::Access, requesterDomain, requesterHttps, {}, port);
        } else {
            if (check->wantsData)
                granted =
                    file.grants(PolicyFile::Grant::Access, requesterDomain, requesterHttps, {}, std::nullopt);
            if (granted && check->wantsHeaders)
                granted = file.grants(PolicyFile::Grant::Headers, requesterDomain, requesterHttps,
                                      check->headerNames, std::nullopt);
        }
        if (!granted) continue;
        if (check->requiresTls && !startsWithAsciiNoCase(file.url(), "tlssocket://")) {
            report({ConsoleKind::Error, ConsoleId::RequestDeniedNoPolicy, {target}});
            return finish(std::move(check), false);
        }
        if (!check->silent) report({ConsoleKind::Information, ConsoleId::RequestAllowedByPolicy, {target}});
        // Returning at once matters: the callback may add files, which would break this loop over
        // m_files.
        return finish(std::move(check), true);
    }
    // A synchronous check cannot be parked, so it leaves before the branches that would queue it
    // or add a file. It is refused only when the master is known and no file in scope is still
    // undecided.
    if (check->synchronous) {
        if (pending || !masterKnown) return;  // undecided
        report({ConsoleKind::Error, ConsoleId::RequestDeniedNoPolicy, {target}});
        return finish(std::move(check), false);
    }
    if (pending) {
        pending->waiting.push_back(std::move(check));
        return;
    }
    // No file in scope allowed the request and the master was never tried, so it is added and the
    // check waits for it. On the next pass masterKnown is true, which keeps this from repeating. A
    // host whose meta-policy is None is not asked, as no file of it could count.
    if (!masterKnown && !socket && domainOf(host).http.value != MetaPolicy::None && m_http &&
        !m_shuttingDown) {
        Entry& entry = addFile(std::make_unique<PolicyFile>(*this, domainOf(host), master, false, false));
        entry.waiting.push_back(std::move(check));
        return;
    }
    // The master granted nothing: the target port itself may serve a file, when the host
    // lets files other than its master count.
    if (!masterKnown && socket && domainOf(host).socket.value == MetaPolicy::All && !m_shuttingDown) {
        // Passing on the check's address ties the new file to the machine that the master was
        // reached at, so a name that leads elsewhere cannot answer for it.
        Entry& entry = addSocketFile(target, host, check->address, port, false);
        entry.waiting.push_back(std::move(check));
        return;
    }
    // The master has been decided and still no address is known, so the host was never reached.
    if (socket && !check->address) {
        report({ConsoleKind::Error, ConsoleId::SocketUnavailable, {target}});
        return finish(std::move(check), false);
    }
    // Refused like the case below, only with a message of its own: on the requester's own host
    // port 1024 gets this one, and port 1023 the general one.
    if (socket && port >= 1024 && equalsAsciiNoCase(requesterDomain, host)) {
        report({ConsoleKind::Error, ConsoleId::SocketToOwnHighPort, {target}});
        return finish(std::move(check), false);
    }
    // What no file spoke to would be the user's to decide; nobody is asked here, so it is
    // refused as a consulted file refuses.
    if (!check->silent) report({ConsoleKind::Error, ConsoleId::RequestDeniedNoPolicy, {target}});
    finish(std::move(check), false);
}

// Tells whether content itself asked for the file; the manager's own master lookups use it so that
// a missing file is reported as an error only when someone named it.
bool PolicyFileManager::isSocketFileRequested(const std::string& host, uint32_t port) const {
    for (const SocketPolicyRequest& request : m_socketRequests)
        if (request.port == port && equalsAsciiNoCase(request.host, host)) return true;
    return false;
}

// An IP literal serves as its own address, so startFetch can connect to it directly. The
// configured policy port goes along because the file decides by it whether it is its host's
// master, which need not be on the default port.
PolicyFileManager::Entry& PolicyFileManager::addSocketFile(const std::string& url, const std::string& host,
                                                           const std::optional<IPAddress>& address,
                                                           uint32_t port, bool requested) {
    std::optional<IPAddress> known = address;
    IPAddress literal;
    if (!known && literal.parse(host, IPAddress::Brackets::Required)) known = literal;
    return addFile(std::make_unique<PolicyFile>(*this, domainOf(host), url, host, known, port, requested,
                                                m_socketPolicyPort));
}

// Finds or adds the host's master file for one address; null only when it would have to be added
// during shutdown. Plain and TLS masters have different URLs and so separate entries.
PolicyFileManager::Entry* PolicyFileManager::socketMasterFile(const std::string& host,
                                                              const std::optional<IPAddress>& address,
                                                              bool tls) {
    const std::string url =
        (tls ? "tlssocket://" : "xmlsocket://") + host + ":" + std::to_string(m_socketPolicyPort);
    for (auto& entry : m_files) {
        const PolicyFile& file = *entry->file;
        if (!file.isSocket() || entry->state == FileState::Duplicate || !equalsAsciiNoCase(file.url(), url))
            continue;
        // A file with no address yet matches any check. A check without an address does not match
        // a file that has one, so a host being resolved again gets a fresh connection; if that
        // reaches the old address, onSocketConnect marks it as a duplicate.
        if (!file.address() || file.address() == address) return entry.get();
    }
    if (m_shuttingDown) return nullptr;
    return &addSocketFile(url, host, address, m_socketPolicyPort,
                          isSocketFileRequested(host, m_socketPolicyPort));
}

// Once the host's master socket file has come: a file for each socket URL content asked
// for on the host, unless one for that port and address is there already.
void PolicyFileManager::createRequestedSocketFiles(const std::string& host,
                                                   const std::optional<IPAddress>& address) {
    if (m_shuttingDown) return;
    for (const SocketPolicyRequest& request : m_socketRequests) {
        if (!equalsAsciiNoCase(request.host, host)) continue;
        // An address unknown on either side counts as the same one. A request for the policy port
        // itself is covered by the master, which is in the list by now.
        const bool covered =
            std::any_of(m_files.begin(), m_files.end(), [&](const std::unique_ptr<Entry>& entry) {
                const PolicyFile& file = *entry->file;
                return file.isSocket() && file.port() == request.port &&
                       equalsAsciiNoCase(file.host(), host) &&
                       (!address || !file.address() || file.address() == address);
            });
        if (covered) continue;
        SecurityDomainPolicies& domain = domainOf(host);
        Entry& entry = addSocketFile(request.url, host, address, request.port, true);
        // The refused file stays in the list as Rejected: pump then never connects to it, and it
        // covers the request next time, so the message is not repeated at every check.
        if (domain.socket.value != MetaPolicy::All) {
            report({ConsoleKind::Error,
                    ConsoleId::MetaPolicyReject,
                    {request.url, metaPolicyName(domain.socket.value)}});
            entry.state = FileState::Rejected;
        }
    }
}

// The list is moved out first because evaluate may park a check on this same entry again, which
// would change the vector under the loop.
void PolicyFileManager::runWaitingChecks(Entry& entry) {
    std::vector<std::unique_ptr<UrlPolicyCheck>> waiting = std::move(entry.waiting);
    entry.waiting.clear();
    for (auto& check : waiting) evaluate(std::move(check));
}

// Ends an entry's fetch whatever its outcome. The host's meta-policy is applied here to HTTP
// files; socket files had it applied in onSocketDone. Dependents are parsed files that waited to
// learn that meta-policy from this one: each is set back to Good, then judged in turn by the same
// test.
void PolicyFileManager::finishFile(Entry& entry) {
    if (entry.state == FileState::Good && !entry.file->isSocket() && !entry.file->acceptedByMetaPolicy())
        entry.state = FileState::Rejected;
    std::vector<Entry*> dependents = std::move(entry.dependents);
    entry.dependents.clear();
    runWaitingChecks(entry);
    for (Entry* dependent : dependents) {
        dependent->state = FileState::Good;
        finishFile(*dependent);
    }
}

// Looks by the domain's master pointer, then by URL, and otherwise adds the file. The pointer is
// only compared with the listed files, so one that is not in the list simply leads on to the URL
// lookup.
PolicyFileManager::Entry& PolicyFileManager::masterFileFor(const PolicyFile& file) {
    if (PolicyFile* master = file.domain().master)
        for (auto& entry : m_files)
            if (entry->file.get() == master) return *entry;
    const std::string url = masterUrl(file.finalUrl(), MasterLocation::Http);
    if (Entry* known = findFile(url)) return *known;
    return addFile(std::make_unique<PolicyFile>(*this, file.domain(), url, false, file.platformLoad()));
}

void PolicyFileManager::startFetch(Entry& entry) {
    PolicyFile& file = *entry.file;
    if (!file.isSocket()) {
        // Set before the call, since the fetcher may answer inside it and onHttpPolicyLoaded
        // ignores an entry that is not Fetching.
        entry.state = FileState::Fetching;
        if (m_http) m_http->fetch(file.url());
        return;
    }
    // A "tlssocket://" file counts only when it came over TLS, which these policy sockets
    // do not speak: it fails rather than come over plain TCP.
    if (startsWithAsciiNoCase(file.url(), "tlssocket://")) {
        entry.state = FileState::Failed;
        entry.failTime = now();
        return runWaitingChecks(entry);
    }
    // With every slot taken the entry stays New, and the next pump tries it again.
    if (m_activeSockets >= kMaxPolicySockets) return;
    entry.state = FileState::Fetching;
    entry.socket = std::make_unique<PolicySocket>(m_registry, m_player, *this);
    // Each slot taken here is given back once, in onSocketDone or in the duplicate branch of
    // onSocketConnect. Both act only on a Fetching entry and move it out of that state.
    ++m_activeSockets;
    entry.startTime = now();
    const bool started = file.address()
                             ? connectToKnownAddress(*entry.socket, *file.address(), file)
                             : entry.socket->connect(connectHost(file.host()), int32_t(file.port()));
    // A connect that cannot even start ends like one that fails later, so the slot is returned and
    // the waiting checks are run.
    if (!started) onSocketDone(entry.socket.get(), false, {}, PolicySocket::Transport);
}

void PolicyFileManager::closeSocket(Entry& entry) {
    if (!entry.socket) return;
    if (entry.socket->state() != SocketConnection::Closed)
        entry.socket->setState(SocketConnection::Closed, true);
    // Closed, the connection is cancelled and belongs to the registry, which deletes it
    // once it is idle: never inside its own callback, and never twice.
    static_cast<void>(entry.socket.release());
}

// Drives everything that takes time and must be called regularly: no fetch starts, no timeout
// fires and no loaded socket file takes effect without it. A file added during a pass is first
// seen in the next one.
void PolicyFileManager::pump() {
    if (m_shuttingDown) return;
    // Must come before the copy below. From then on the raw pointers in it have to stay valid,
    // which is why m_inPump keeps evaluate from purging.
    purgeFailed();
    const uint32_t time = now();
    m_inPump = true;
    // Starting a fetch may answer at once and change the list: walk a copy.
    std::vector<Entry*> entries;
    for (auto& entry : m_files) entries.push_back(entry.get());
    for (Entry* entry : entries) {
        switch (entry->state) {
            case FileState::New:
                startFetch(*entry);
                break;
            case FileState::Fetching:
                // Every socket file is bounded, not the master alone: a silent server on a
                // port content asked for would otherwise keep its checks waiting for good.
                if (entry->socket && time - entry->startTime >= kSocketTimeoutMs) {
                    report({ConsoleKind::Warning, ConsoleId::PolicyFileSocketTimeout, {entry->file->url()}});
                    PolicySocket* socket = entry->socket.get();
                    // Comes back through onSocketDone, which marks the entry Failed, closes the
                    // socket and runs its checks. The timeout was reported above, so no
                    // missing-file message follows.
                    socket->giveUp();
                }
                break;
            case FileState::SocketLoaded:
                // A parsed socket file becomes Good here and not in onSocketDone, so the checks it
                // may allow run their callbacks from the pump and not from within the socket's own
                // callback.
                entry->state = FileState::Good;
                runWaitingChecks(*entry);
                break;
            default:
                break;
        }
    }
    m_inPump = false;
}

// Records the address that was reached and stops the connection if the same file is already in the
// list. False tells the socket that it has been settled and must not send its request.
bool PolicyFileManager::onSocketConnect(PolicySocket* socket, bool failed) {
    if (failed) {
        onSocketDone(socket, false, {}, PolicySocket::Transport);
        return false;
    }
    Entry* entry = entryOfSocket(socket);
    if (!entry || entry->state != FileState::Fetching) return true;
    IPAddress reached;
    if (!reached.fromSocketAddress(socket->address())) return true;
    PolicyFile& file = *entry->file;
    file.setAddress(reached);
    // The waiting checks take the address too, so when they are evaluated again they match files
    // by the machine that really answered.
    for (auto& check : entry->waiting) {
        check->address = reached;
        check->addressState = UrlPolicyCheck::kFromPolicySocket;
    }
    SecurityDomainPolicies& domain = file.domain();
    // A host that now answers from another address loses the socket meta-policy learned at the old
    // one, since that was a different machine's word.
    if (domain.socketAddress && !(*domain.socketAddress == reached)) domain.socket = {};
    domain.socketAddress = reached;
    const bool duplicate =
        std::any_of(m_files.begin(), m_files.end(), [&](const std::unique_ptr<Entry>& other) {
            const PolicyFile& known = *other->file;
            return other.get() != entry && other->state != FileState::Duplicate && known.isSocket() &&
                   known.port() == file.port() && equalsAsciiNoCase(known.host(), file.host()) &&
                   known.address() == file.address();
        });
    if (!duplicate) return true;
    // The state changes before the socket closes, because closing can come back as onSocketDone,
    // which ignores an entry that is not Fetching; the slot is thus given back once. The checks
    // now carry the address and find the earlier file.
    entry->state = FileState::Duplicate;
    --m_activeSockets;
    closeSocket(*entry);
    runWaitingChecks(*entry);
    return false;
}

// Once shutting down, the sockets closing say nothing: no file is decided or reported.
void PolicyFileManager::onSocketDone(PolicySocket* socket, bool success, std::string_view data, int error) {
    if (m_shuttingDown) return;
    Entry* entry = entryOfSocket(socket);
    if (!entry || entry->state != FileState::Fetching) return;
    PolicyFile& file = *entry->file;
    --m_activeSockets;
    if (success) {
        // Parsing comes first because the file may itself state the meta-policy that the second
        // test applies.
        entry->state =
            file.parse(data) && file.acceptedByMetaPolicy() ? FileState::SocketLoaded : FileState::Rejected;
    } else if (error == PolicySocket::NotAPolicy) {
        report({ConsoleKind::Error, ConsoleId::BadPolicyFile, {file.url()}});
        entry->state = FileState::Rejected;
    } else if (error == PolicySocket::TooBig) {
        report({ConsoleKind::Error, ConsoleId::PolicyFileTooBig, {file.url()}});
        entry->state = FileState::Rejected;
    } else {
        // A timeout has already been reported by pump, and a file that nobody asked for by name
        // may be missing without a word.
        if (error != PolicySocket::TimedOut && file.requested())
            report({ConsoleKind::Error, ConsoleId::NoPolicyFile, {file.url()}});
        entry->state = FileState::Failed;
        entry->failTime = now();
    }
    // After the parse: a master that came may have said its host's meta-policy (its site
    // control is taken only while the host has none); the default holds where none did.
    if (file.domain().socket.source == MetaPolicySource::None)
        file.domain().socket = {MetaPolicy::All, MetaPolicySource::Default};
    // The socket is inside its own callback: the registry deletes it later.
    closeSocket(*entry);
    // The checks of a loaded file wait for the next pump; on any other outcome they move on at
    // once.
    if (entry->state != FileState::SocketLoaded) runWaitingChecks(*entry);
}

// Takes the fetcher's answer for a URL. Each refusal goes through finishFile, so neither the
// checks nor the files that wait on this entry are left hanging. An answer for a URL that is not
// being fetched is dropped.
void PolicyFileManager::onHttpPolicyLoaded(const std::string& requestedUrl, const std::string& finalUrl,
                                           bool success, std::string_view data, std::string_view headers) {
    std::string requested = requestedUrl, final = finalUrl.empty() ? requestedUrl : finalUrl;
    canonicalizeIpHost(requested);
    canonicalizeIpHost(final);
    Entry* entry = nullptr;
    for (auto& candidate : m_files)
        if (!candidate->file->isSocket() && equalsAsciiNoCase(candidate->file->url(), requested))
            entry = candidate.get();
    if (!entry || entry->state != FileState::Fetching) return;
    PolicyFile& file = *entry->file;
    auto reject = [&](ConsoleId id, std::vector<std::string> arguments) {
        report({ConsoleKind::Error, id, std::move(arguments)});
        entry->state = FileState::Rejected;
        finishFile(*entry);
    };
    if (!success) {
        // A file nobody waits for fails silently; otherwise it is an error if content asked for it
        // and a warning if the manager looked for it on its own.
        if (!entry->waiting.empty())
            report({file.requested() ? ConsoleKind::Error : ConsoleKind::Warning,
                    ConsoleId::NoPolicyFile,
                    {file.url()}});
        entry->state = FileState::Failed;
        entry->failTime = now();
        return finishFile(*entry);
    }
    if (data.size() > kHttpFileLimit) return reject(ConsoleId::PolicyFileTooBig, {file.url()});
    file.setFinalUrl(final);
    if (hasNonAsciiBeforeQuery(final)) return reject(ConsoleId::NonAsciiPolicyUrl, {final});
    // A redirect may not leave the origin that was asked, or one server could speak for another.
    // Moving to another directory only warns, because the scope follows the final URL: a file
    // asked for at "/crossdomain.xml" that comes from "/p/crossdomain.xml" governs "/p/".
    if (!equalsAsciiNoCase(originKey(final, true), originKey(requested, true)))
        return reject(ConsoleId::PolicyFileCrossDomain, {requested, final});
    if (!equalsAsciiNoCase(directoryOf(final), directoryOf(requested)))
        report({ConsoleKind::Warning, ConsoleId::PolicyFileRedirect, {requested, final}});
    // After a redirect the file may be one already listed under another URL. This entry then steps
    // aside, and its checks, evaluated again, meet the other one.
    const bool duplicate =
        std::any_of(m_files.begin(), m_files.end(), [&](const std::unique_ptr<Entry>& other) {
            return other.get() != entry && other->state != FileState::Duplicate && !other->file->isSocket() &&
                   (equalsAsciiNoCase(other->file->url(), final) ||
                    equalsAsciiNoCase(other->file->finalUrl(), final));
        });
    if (duplicate) {
        entry->state = FileState::Duplicate;
        return finishFile(*entry);
    }

    bool acceptableType = true;
    if (headers.empty()) {
        // With no headers to read, the host cannot have stated a meta-policy in them, so all its
        // files count. The warning is given once for the life of the manager, not once for each
        // file.
        file.domain().http = {MetaPolicy::All, MetaPolicySource::NoHeaders};
        if (!m_noHeadersReported)
            report({ConsoleKind::Warning, ConsoleId::PolicyFileNoHeaders, {file.url()}});
        m_noHeadersReported = true;
    } else {
        const HttpHeaders response(headers, HttpHeaders::kTakeText);
        const std::optional<std::string> type = headerValue(response, "Content-Type");
        if (type) file.setContentType(type->substr(0, std::min(type->find(';'), type->size())));
        // Read before the type is judged, so a response refused for its content type has still had
        // its meta-policy header applied.
        if (const auto meta = headerValue(response, "X-Permitted-Cross-Domain-Policies")) {
            bool noneThisResponse = false;
            file.applyMetaPolicyHeader(*meta, noneThisResponse);
            if (noneThisResponse) return reject(ConsoleId::PolicyFileNoneThisResponse, {file.url()});
        }
        if (!type) return reject(ConsoleId::NoPolicyFileType, {file.url()});
        acceptableType = isAcceptableContentType(*type);
        if (!acceptableType) return reject(ConsoleId::BadPolicyFileType, {file.url(), *type});
    }
    // No message here, as parse itself reports a text that is no policy file.
    if (!file.parse(data)) {
        entry->state = FileState::Rejected;
        return finishFile(*entry);
    }
    entry->state = FileState::Good;
    // A file other than the master counts by the host's meta-policy, which its master file
    // may still have to say.
    if (!file.isMaster() && file.domain().http.value == MetaPolicy::Unknown && m_http && !m_shuttingDown) {
        Entry& master = masterFileFor(file);
        if (master.state == FileState::New || master.state == FileState::Fetching ||
            master.state == FileState::SocketLoaded) {
            // Its own response is complete, but going back to Fetching makes evaluate treat it as
            // undecided, so checks keep waiting on it. The master's finishFile sets it to Good
            // again and applies the meta-policy then known.
            entry->state = FileState::Fetching;
            master.dependents.push_back(entry);
            return;
        }
    }
    finishFile(*entry);
}

}  // namespace net
