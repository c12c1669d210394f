#pragma once
// An HTTP(S) transfer whose progress a delegate is told on the run loop of the thread
// that started it. The transfers run on libcurl's multi interface, which a timer of that
// run loop drives, so every delegate call comes from that loop, one at a time, in this
// order for each request sent: the redirect decision (`willSendRequest`, first with no
// redirect response for the request itself), an authentication challenge when the
// server answers 401, then `didReceiveResponse`, the body in `didReceiveData` blocks and
// `connectionDidFinishLoading`, or `didFailWithError` at any point instead.
//
// The connection follows no redirect and answers no challenge on its own: a 3xx with a
// Location proposes the next request to the delegate, which may answer it, another
// request or none (the redirect response and its body are then the connection's
// result). After `kMaximumRedirects` hops the transfer fails. A credential answers only
// the challenge's own origin (scheme, host, port); the connection offers it again to
// that origin alone, and a redirect to another origin drops it and the request's
// Authorization header. After `cancel` the delegate hears nothing more.
//
// A request body may be a stream instead of one block: the transport then reads it in
// pieces as the socket takes them, straight from bytes the stream shares with whoever made
// it (no copy), from its start at every send of the request, and the delegate hears of
// the body bytes written so far (`didSendBodyData`) as they go out.
//
// A pass of the loop reads at most kMaximumPassBytes of a body; while the connection is
// unscheduled it reads nothing, so a sender that keeps sending is held back by the
// transport instead of filling memory.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/foundation/NSError.h"

namespace host {

class RunLoop;
class RunLoopTimer;

// The codes of the URL error domain that the connection gives.
enum NSURLErrorCode : int {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateHasBadDate = -1201,
    NSURLErrorServerCertificateUntrusted = -1202,
    NSURLErrorServerCertificateHasUnknownRoot = -1203,
    NSURLErrorServerCertificateNotYetValid = -1204,
};

// Header names compare without regard to case.
struct NSCaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using NSHTTPHeaderFields = std::map<std::string, std::string, NSCaseInsensitiveLess>;

class NSURLRequest {
public:
    static constexpr double kDefaultTimeoutInterval = 60;

    explicit NSURLRequest(std::string url) : m_url(std::move(url)) {}
    virtual ~NSURLRequest() = default;

    // The absolute text of the URL.
    const std::string& URL() const { return m_url; }
    const std::string& HTTPMethod() const { return m_method; }
    const NSHTTPHeaderFields& allHTTPHeaderFields() const { return m_headers; }
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
    const std::string& HTTPBody() const { return m_body; }
    // The body to stream in place of `HTTPBody`, or null.
    const std::shared_ptr<const std::string>& HTTPBodyStream() const { return m_bodyStream; }
    // Seconds a transfer of this request may last before it fails as timed out.
    double timeoutInterval() const { return m_timeout; }

protected:
    std::string m_url;
    std::string m_method = "GET";
    NSHTTPHeaderFields m_headers;
    std::string m_body;
    std::shared_ptr<const std::string> m_bodyStream;
    double m_timeout = kDefaultTimeoutInterval;
};

class NSMutableURLRequest : public NSURLRequest {
public:
    using NSURLRequest::NSURLRequest;
    explicit NSMutableURLRequest(const NSURLRequest& request) : NSURLRequest(request) {}

    void setURL(std::string url) { m_url = std::move(url); }
    void setHTTPMethod(std::string method) { m_method = std::move(method); }
    // An empty value removes the field.
    void setValue_forHTTPHeaderField(const std::string& value, const std::string& field);
    void setAllHTTPHeaderFields(NSHTTPHeaderFields fields) { m_headers = std::move(fields); }
    // Each replaces the other.
    void setHTTPBody(std::string body) {
        m_body = std::move(body);
        m_bodyStream.reset();
    }
    void setHTTPBodyStream(std::shared_ptr<const std::string> bytes) {
        m_bodyStream = std::move(bytes);
        m_body.clear();
    }
    void setTimeoutInterval(double seconds) { m_timeout = seconds; }
};

class NSHTTPURLResponse {
public:
    NSHTTPURLResponse(std::string url, int statusCode, NSHTTPHeaderFields headers)
        : m_url(std::move(url)), m_status(statusCode), m_headers(std::move(headers)) {}

    const std::string& URL() const { return m_url; }
    int statusCode() const { return m_status; }
    const NSHTTPHeaderFields& allHeaderFields() const { return m_headers; }
    // The Content-Length, or -1 when the response names none.
    int64_t expectedContentLength() const;

private:
    std::string m_url;
    int m_status;
    NSHTTPHeaderFields m_headers;
};

inline constexpr const char* NSURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr const char* NSURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* NSURLAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
inline constexpr const char* NSURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";

class NSURLProtectionSpace {
public:
    NSURLProtectionSpace(std::string host, int port, std::string protocol, std::string realm,
                         std::string authenticationMethod)
        : m_host(std::move(host)),
          m_port(port),
          m_protocol(std::move(protocol)),
          m_realm(std::move(realm)),
          m_method(std::move(authenticationMethod)) {}

    // The host as the URL names it, without the brackets of an IPv6 address.
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    // The URL's scheme, "http" or "https".
    const std::string& protocol() const { return m_protocol; }
    const std::string& realm() const { return m_realm; }
    const std::string& authenticationMethod() const { return m_method; }
    // Same scheme, host and port.
    bool isSameOriginAs(const NSURLProtectionSpace& other) const;

private:
    std::string m_host;
    int m_port;
    std::string m_protocol;
    std::string m_realm;
    std::string m_method;
};

// The origin of an absolute URL: scheme and host in lower case, the host without the
// brackets of an IPv6 address, the port the scheme implies when the URL names none;
// `realm` and `method` complete the space. Nullopt for text that is no absolute URL.
std::optional<NSURLProtectionSpace> originOf(const std::string& url, const std::string& realm = {},
                                             const std::string& method = {});

enum NSURLCredentialPersistence : int {
    NSURLCredentialPersistenceNone = 0,
    NSURLCredentialPersistenceForSession = 1,
    NSURLCredentialPersistencePermanent = 2,
};

class NSURLCredential {
public:
    NSURLCredential(std::string user, std::string password, NSURLCredentialPersistence persistence)
        : m_user(std::move(user)), m_password(std::move(password)), m_persistence(persistence) {}
    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    NSURLCredentialPersistence persistence() const { return m_persistence; }

private:
    std::string m_user;
    std::string m_password;
    NSURLCredentialPersistence m_persistence;
};

class NSURLConnection;

class NSURLAuthenticationChallenge;

// Who a challenge is answered to: one answer per challenge counts, later ones are
// ignored.
class NSURLAuthenticationChallengeSender {
public:
    virtual ~NSURLAuthenticationChallengeSender() = default;
    virtual void useCredential_forAuthenticationChallenge(const NSURLCredential& credential,
                                                          const NSURLAuthenticationChallenge& challenge) = 0;
    // The 401 response and its body become the connection's result.
    virtual void continueWithoutCredentialForAuthenticationChallenge(
        const NSURLAuthenticationChallenge& challenge) = 0;
    // The connection fails with NSURLErrorUserCancelledAuthentication.
    virtual void cancelAuthenticationChallenge(const NSURLAuthenticationChallenge& challenge) = 0;
};

class NSURLAuthenticationChallenge {
public:
    NSURLAuthenticationChallenge(NSURLProtectionSpace space, int previousFailureCount,
                                 std::shared_ptr<NSHTTPURLResponse> failureResponse,
                                 NSURLAuthenticationChallengeSender* sender, uint64_t serial)
        : m_space(std::move(space)),
          m_failures(previousFailureCount),
          m_response(std::move(failureResponse)),
          m_sender(sender),
          m_serial(serial) {}

    const NSURLProtectionSpace& protectionSpace() const { return m_space; }
    // How many credentials this connection already offered to this protection space.
    int previousFailureCount() const { return m_failures; }
    const std::shared_ptr<NSHTTPURLResponse>& failureResponse() const { return m_response; }
    NSURLAuthenticationChallengeSender* sender() const { return m_sender; }

private:
    friend class NSURLConnection;
    NSURLProtectionSpace m_space;
    int m_failures;
    std::shared_ptr<NSHTTPURLResponse> m_response;
    NSURLAuthenticationChallengeSender* m_sender;
    uint64_t m_serial;
};

// Every call has a default: a redirect is followed as proposed, a challenge is answered
// without a credential, the rest is ignored.
class NSURLConnectionDelegate {
public:
    virtual ~NSURLConnectionDelegate() = default;
    // `redirectResponse` is null for the request the connection was made with.
    virtual std::optional<NSURLRequest> connection_willSendRequest_redirectResponse(
        NSURLConnection& connection, const NSURLRequest& request, const NSHTTPURLResponse* redirectResponse);
    virtual void connection_didReceiveAuthenticationChallenge(NSURLConnection& connection,
                                                              const NSURLAuthenticationChallenge& challenge);
    virtual void connection_didReceiveResponse(NSURLConnection&, const NSHTTPURLResponse&) {}
    virtual void connection_didReceiveData(NSURLConnection&, const std::string&) {}
    // Body bytes written since the last call, in all, and the body's whole length.
    virtual void connection_didSendBodyData(NSURLConnection&, int64_t /*written*/, int64_t /*totalWritten*/,
                                            int64_t /*totalExpected*/) {}
    virtual void connectionDidFinishLoading(NSURLConnection&) {}
    virtual void connection_didFailWithError(NSURLConnection&, const NSError&) {}
};

class NSURLConnection : public std::enable_shared_from_this<NSURLConnection>,
                        private NSURLAuthenticationChallengeSender {
public:
    static constexpr int kMaximumRedirects = 20;
    static constexpr size_t kMaximumPassBytes = 65536;

    // Root certificates (PEM text) that servers' chains may end in besides the system's,
    // as a device profile installs them; none by default.
    static void setInstalledRootCertificates(std::string pem);

    // The delegate is not owned and must outlive the connection's delivery. A connection
    // started keeps itself alive until it finishes, fails or is cancelled.
    static std::shared_ptr<NSURLConnection> connectionWithRequest_delegate_startImmediately(
        const NSURLRequest& request, NSURLConnectionDelegate* delegate, bool startImmediately = true);
    ~NSURLConnection() override;

    // Schedules the transfer on the calling thread's run loop, in the common modes. Once.
    void start();
    // On the loop's thread: stops the transfer; no delegate call follows.
    void cancel();
    // On the loop's thread: the transfer stops reading, and no delegate call comes, until
    // it is scheduled again.
    void unscheduleFromRunLoop();
    void scheduleInRunLoop();
    bool isScheduled() const { return m_scheduled; }

    // The request being sent (the latest one the redirect decision answered).
    const NSURLRequest& currentRequest() const { return m_request; }

    struct Transfer;

private:
    NSURLConnection(const NSURLRequest& request, NSURLConnectionDelegate* delegate);

    void useCredential_forAuthenticationChallenge(const NSURLCredential& credential,
                                                  const NSURLAuthenticationChallenge& challenge) override;
    void continueWithoutCredentialForAuthenticationChallenge(
        const NSURLAuthenticationChallenge& challenge) override;
    void cancelAuthenticationChallenge(const NSURLAuthenticationChallenge& challenge) override;

    // Asks the delegate about `proposed` and sends what it answers.
    void decideAndSend(const NSURLRequest& proposed,
                       const std::shared_ptr<NSHTTPURLResponse>& redirectResponse);
    void send();
    void poll();
    void transferEnded(int curlCode);
    // Tells the delegate of body bytes written since it last heard.
    void reportBodySent();
    void deliverFinalResponse();
    void fail(int code);
    void stop();
    // Whether `challenge` is the open one; closes it.
    bool takeChallenge(const NSURLAuthenticationChallenge& challenge);

    NSURLConnectionDelegate* m_delegate;
    NSURLRequest m_request;
    std::unique_ptr<Transfer> m_transfer;
    void* m_multi = nullptr;
    RunLoop* m_loop = nullptr;
    // A redirect or 401 response and its body, waiting for the delegate's decision.
    std::shared_ptr<NSHTTPURLResponse> m_heldResponse;
    std::string m_heldBody;
    std::shared_ptr<RunLoopTimer> m_timer;
    std::shared_ptr<NSURLConnection> m_keepAlive;
    bool m_started = false;
    bool m_done = false;
    bool m_scheduled = true;
    int m_redirects = 0;
    // The credential chosen for one origin, with the number of times it was offered.
    std::optional<NSURLProtectionSpace> m_credentialSpace;
    std::optional<NSURLCredential> m_credential;
    int m_credentialFailures = 0;
    uint64_t m_challengeSerial = 0;
    bool m_challengeOpen = false;
};

}  // namespace host
