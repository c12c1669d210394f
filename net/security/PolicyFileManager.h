#pragma once
// A player's policy files: fetched when a check needs them, kept for the player's life, and
// asked whether content of another domain may read a server's data, send it headers or
// open a socket to it. No decision blocks: a check that needs a file still loading waits in
// that file's queue and is answered through its callback on a later call of the main
// thread (a frame's `pump`, a socket poll, the HTTP fetcher's answer); `evaluate` itself
// answers only what it can decide at once.
//
// An HTTP target is governed by its host's master file ("/crossdomain.xml"), fetched through
// the `HttpPolicyFetcher` the player plugs in, and by the files content asked for with
// `loadPolicyFile`. A socket target ("xmlsocket://host:port") is governed by the file its
// host serves on the socket policy port (843 unless the player's settings name another):
// the manager connects, sends "<policy-file-request/>" and a zero byte, and reads the file
// up to its zero byte or the close. A socket file over 20,480 bytes and an HTTP file over
// `kHttpFileLimit` bytes are refused; a socket file (the master, one content asked for, or
// one asked of the target port itself) that has not come within 3,000 ms of the player's
// clock fails, and a failed file is fetched again once 10,000 ms have passed. At most two
// policy sockets are open at once.
//
// Socket files and checks go by address too: the address a policy socket reached becomes
// its file's, its host's and that of every check waiting on it; a check only counts files
// of its own address, and a file of a host, port and address another file already has is
// a duplicate. When the master grants nothing and the host's socket meta-policy is "all",
// the file is asked of the target port itself. A socket check still without an address
// when nothing is left to fetch is refused (message 89). A "tlssocket://" file would have to come over
// TLS; without a TLS policy socket it fails, so only a plain file grants a plain socket.
//
// A socket file content asked for (`loadPolicyFile` with a socket URL, the first of each
// host) is fetched once its host's master file has come and allows it (socket meta-policy
// "all"); under any other meta-policy it is rejected. A good HTTP file that is not its
// host's master, while the host's meta-policy is unknown, waits for the master file and
// counts by what that says. A file whose final URL another file already has is a
// duplicate and grants nothing. A synchronous check never waits: what a file still
// loading (or not asked for yet) would decide is left undecided. A check no file granted
// and none spoke to goes to the user, who is never asked here: it is refused (message 88).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/security/ConsoleMessage.h"
#include "net/security/MetaPolicy.h"
#include "net/security/PolicyFile.h"
#include "net/security/UrlPolicyCheck.h"
#include "net/security/VantorSecurity.h"

namespace Zunder {
class ASyncManager;
class NetworkASyncPlayer;
}  // namespace Zunder

namespace net {

class PolicySocket;

// Loads a policy file over HTTP for the manager. It answers each `fetch` once, later, on
// the main thread, with `PolicyFileManager::onHttpPolicyLoaded`; it may stop reading a
// response that passes `PolicyFileManager::kHttpFileLimit` and answer with what it read.
class HttpPolicyFetcher {
public:
    virtual ~HttpPolicyFetcher() = default;
    virtual void fetch(const std::string& url) = 0;
};

class PolicyFileManager final : public PolicyFileHost {
public:
    enum class FileState : uint32_t {
        New = 0,
        Fetching = 1,
        Failed = 2,
        Rejected = 3,
        Duplicate = 4,
        SocketLoaded = 5,  // good from the next `pump` on
        Good = 6,
    };

    static constexpr uint32_t kSocketTimeoutMs = 3000;
    static constexpr uint32_t kRetryAfterFailureMs = 10000;
    static constexpr uint32_t kSocketFileLimit = 20480;
    static constexpr uint32_t kHttpFileLimit = 1048576;
    static constexpr int32_t kMaxPolicySockets = 2;

    // `socketPolicyPort` is the player's setting; `http` may be null (no HTTP files load).
    PolicyFileManager(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                      uint32_t socketPolicyPort, HttpPolicyFetcher* http);
    ~PolicyFileManager() override;
    PolicyFileManager(const PolicyFileManager&) = delete;
    PolicyFileManager& operator=(const PolicyFileManager&) = delete;

    // Decides the check or keeps it until a file it waits on completes.
    void evaluate(std::unique_ptr<UrlPolicyCheck> check);
    // Once a frame: starts fetches, times out silent sockets, makes loaded socket files good.
    void pump();
    // The answer to a fetch: `success` false for failures and HTTP statuses outside 200..399;
    // `headers` the response's header block ("Name: value" lines), empty when none came.
    void onHttpPolicyLoaded(const std::string& requestedUrl, const std::string& finalUrl, bool success,
                            std::string_view data, std::string_view headers);
    // Security.loadPolicyFile for `caller`: an HTTP file to fetch when a check needs it (when
    // the caller may read that URL at all), or for a socket URL the socket file of its host
    // and port to fetch after the host's master file.
    void loadPolicyFile(const std::string& url, const coreplayer::SecurityContext* caller,
                        const UrlAccessEnvironment& environment);
    // A check that must be answered now: 1 allowed, 4 refused, or 3 when a file still
    // loading or not yet asked for would decide it (the check is then dropped).
    static constexpr uint32_t kUndecided = 3;
    // Player shutdown: waiting checks are dropped without their callbacks.
    void shutdown();

    void setReporter(std::function<void(const ConsoleMessage&)> reporter) {
        m_reporter = std::move(reporter);
    }
    int32_t activeSockets() const { return m_activeSockets; }
    // The state of the file fetched for `url`, or none.
    std::optional<FileState> fileState(std::string_view url) const;

    // PolicyFileHost
    void report(ConsoleMessage message) override;
    bool isOwnAddress(const IPAddress& address) override { return address.isLoopback(); }
    void addTlsSocketFile(const PolicyFile& /*plainFile*/) override {}
    bool shuttingDown() override { return m_shuttingDown; }

    // From the policy sockets.
    // False when the connection is to go no further (its file is a duplicate).
    bool onSocketConnect(PolicySocket* socket, bool failed);
    void onSocketDone(PolicySocket* socket, bool success, std::string_view data, int error);

private:
    struct Entry {
        std::unique_ptr<PolicyFile> file;
        FileState state = FileState::New;
        uint32_t failTime = 0, startTime = 0;
        std::unique_ptr<PolicySocket> socket;
        std::vector<std::unique_ptr<UrlPolicyCheck>> waiting;
        // Good files waiting for this master file before they count.
        std::vector<Entry*> dependents;
    };
    // A socket file content asked for, by host (the first request of a host wins).
    struct SocketPolicyRequest {
        std::string url, host;
        uint32_t port = 0;
    };

    uint32_t now() const;
    SecurityDomainPolicies& domainOf(const std::string& host);
    Entry* findFile(std::string_view url);
    Entry* entryOfSocket(const PolicySocket* socket);
    Entry& addFile(std::unique_ptr<PolicyFile> file);
    void finish(std::unique_ptr<UrlPolicyCheck> check, bool allowed);
    void runWaitingChecks(Entry& entry);
    // Applies the meta-policy to a good HTTP file, runs its waiting checks, then finishes the
    // files that waited for it.
    void finishFile(Entry& entry);
    void createRequestedSocketFiles(const std::string& host, const std::optional<IPAddress>& address);
    // The host's master socket file for `address` (any file of the host not yet connected
    // counts), made when there is none.
    Entry* socketMasterFile(const std::string& host, const std::optional<IPAddress>& address, bool tls);
    Entry& addSocketFile(const std::string& url, const std::string& host,
                         const std::optional<IPAddress>& address, uint32_t port, bool requested);
    bool isSocketFileRequested(const std::string& host, uint32_t port) const;
    // The entry of the domain's master HTTP file for `url`, made when there is none.
    Entry& masterFileFor(const PolicyFile& file);
    void purgeFailed();
    void startFetch(Entry& entry);
    void closeSocket(Entry& entry);

    Zunder::ASyncManager& m_registry;
    Zunder::NetworkASyncPlayer* m_player;
    uint32_t m_socketPolicyPort;
    HttpPolicyFetcher* m_http;
    std::vector<std::unique_ptr<Entry>> m_files;  // newest first
    std::map<std::string, std::unique_ptr<SecurityDomainPolicies>> m_domains;
    std::vector<SocketPolicyRequest> m_socketRequests;  // newest first
    std::function<void(const ConsoleMessage&)> m_reporter;
    int32_t m_activeSockets = 0;
    bool m_noHeadersReported = false;
    bool m_shuttingDown = false;
    bool m_inPump = false;
};

}  // namespace net
