#include "host/foundation/NSURLConnection.h"

#include <curl/curl.h>

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "host/foundation/RunLoop.h"

namespace host {

namespace {

// How often the run loop drives the transfers, in seconds of its clock.
constexpr double kPollInterval = 0.001;

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

std::optional<NSURLProtectionSpace> originOf(const std::string& url, const std::string& realm,
                                             const std::string& method) {
    CURLU* parsed = curl_url();
    std::optional<NSURLProtectionSpace> origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::string hostText = lowered(host);
        if (hostText.size() >= 2 && hostText.front() == '[' && hostText.back() == ']')
            hostText = hostText.substr(1, hostText.size() - 2);
        origin.emplace(hostText, std::atoi(port), lowered(scheme), realm, method);
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return origin;
}

namespace {

bool sameOrigin(const std::string& a, const std::string& b) {
    auto first = originOf(a);
    auto second = originOf(b);
    return first && second && first->isSameOriginAs(*second);
}

// `location` taken relative to `base`; null when it makes no URL.
std::optional<std::string> resolved(const std::string& base, const std::string& location) {
    CURLU* parsed = curl_url();
    std::optional<std::string> result;
    char* text = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(parsed, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK)
        result = text;
    curl_free(text);
    curl_url_cleanup(parsed);
    return result;
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// OpenSSL's certificate verification results that name a date fault.
constexpr long kCertificateNotYetValid = 9;
constexpr long kCertificateHasExpired = 10;

int urlErrorFor(CURLcode code, CURL* easy) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return NSURLErrorTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
            return NSURLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return NSURLErrorCannotConnectToHost;
        case CURLE_URL_MALFORMAT:
            return NSURLErrorBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return NSURLErrorUnsupportedURL;
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return NSURLErrorNetworkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
            return NSURLErrorBadServerResponse;
        case CURLE_SSL_CONNECT_ERROR:
            return NSURLErrorSecureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION: {
            long result = 0;
            curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &result);
            if (result == kCertificateNotYetValid) return NSURLErrorServerCertificateNotYetValid;
            if (result == kCertificateHasExpired) return NSURLErrorServerCertificateHasBadDate;
            return NSURLErrorServerCertificateUntrusted;
        }
        default:
            return NSURLErrorUnknown;
    }
}

}  // namespace

bool NSCaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::optional<std::string> NSURLRequest::valueForHTTPHeaderField(const std::string& field) const {
    auto found = m_headers.find(field);
    if (found == m_headers.end()) return std::nullopt;
    return found->second;
}

void NSMutableURLRequest::setValue_forHTTPHeaderField(const std::string& value, const std::string& field) {
    if (value.empty())
        m_headers.erase(field);
    else
        m_headers[field] = value;
}

int64_t NSHTTPURLResponse::expectedContentLength() const {
    auto found = m_headers.find("Content-Length");
    if (found == m_headers.end()) return -1;
    try {
        size_t used = 0;
        long long length = std::stoll(found->second, &used);
        return used == found->second.size() && length >= 0 ? length : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

bool NSURLProtectionSpace::isSameOriginAs(const NSURLProtectionSpace& other) const {
    return m_protocol == other.m_protocol && m_host == other.m_host && m_port == other.m_port;
}

std::optional<NSURLRequest> NSURLConnectionDelegate::connection_willSendRequest_redirectResponse(
    NSURLConnection&, const NSURLRequest& request, const NSHTTPURLResponse*) {
    return request;
}

void NSURLConnectionDelegate::connection_didReceiveAuthenticationChallenge(
    NSURLConnection&, const NSURLAuthenticationChallenge& challenge) {
    challenge.sender()->continueWithoutCredentialForAuthenticationChallenge(challenge);
}

// One request on the wire. curl's callbacks only gather: the responses and blocks they
// see wait in `events` until the loop hands them to the delegate, outside curl.
struct NSURLConnection::Transfer {
    struct Event {
        std::shared_ptr<NSHTTPURLResponse> response;  // null for a data block
        std::string data;
    };

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string url;
    std::string roots;
    bool sentCredential = false;
    int status = 0;
    NSHTTPHeaderFields headers;
    // A redirect or a 401: the response and body wait for the delegate's decision.
    bool held = false;
    std::string heldBody;
    std::vector<Event> events;
    // Body bytes gathered in this pass; a block past the pass's share waits in curl.
    size_t passBytes = 0;
    bool pausedForPass = false;
    // A streamed request body, the next byte of it to send, and what the delegate heard.
    std::shared_ptr<const std::string> bodyStream;
    size_t bodyOffset = 0;
    int64_t bodySentReported = 0;

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    static size_t onHeader(char* bytes, size_t size, size_t count, void* self) {
        static_cast<Transfer*>(self)->headerLine(std::string(bytes, size * count));
        return size * count;
    }
    static size_t onBodyRead(char* buffer, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        const std::string& body = *transfer->bodyStream;
        const size_t piece = std::min(size * count, body.size() - transfer->bodyOffset);
        std::memcpy(buffer, body.data() + transfer->bodyOffset, piece);
        transfer->bodyOffset += piece;
        return piece;
    }
    static size_t onData(char* bytes, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        if (transfer->held) {
            transfer->heldBody.append(bytes, size * count);
            return size * count;
        }
        if (transfer->passBytes >= kMaximumPassBytes) {
            transfer->pausedForPass = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        transfer->passBytes += size * count;
        transfer->events.push_back({nullptr, std::string(bytes, size * count)});
        return size * count;
    }

    void headerLine(const std::string& line) {
        if (line.rfind("HTTP/", 0) == 0) {
            size_t space = line.find(' ');
            status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
            headers.clear();
            return;
        }
        std::string text = trimmed(line);
        if (text.empty()) {
            if (status < 200) return;  // an interim response: the real one follows
            held = (isRedirectStatus(status) && headers.count("Location")) || status == 401;
            if (!held) events.push_back({std::make_shared<NSHTTPURLResponse>(url, status, headers), {}});
            return;
        }
        size_t colon = text.find(':');
        if (colon == std::string::npos) return;
        std::string name = trimmed(text.substr(0, colon));
        std::string value = trimmed(text.substr(colon + 1));
        auto [slot, added] = headers.emplace(name, value);
        if (!added) slot->second += ", " + value;
    }
};

std::shared_ptr<NSURLConnection> NSURLConnection::connectionWithRequest_delegate_startImmediately(
    const NSURLRequest& request, NSURLConnectionDelegate* delegate, bool startImmediately) {
    std::shared_ptr<NSURLConnection> connection(new NSURLConnection(request, delegate));
    if (startImmediately) connection->start();
    return connection;
}

NSURLConnection::NSURLConnection(const NSURLRequest& request, NSURLConnectionDelegate* delegate)
    : m_delegate(delegate), m_request(request) {}

NSURLConnection::~NSURLConnection() {
    if (m_transfer && m_multi) curl_multi_remove_handle(m_multi, m_transfer->easy);
    m_transfer.reset();
    if (m_multi) curl_multi_cleanup(m_multi);
    if (m_timer) m_timer->invalidate();
}

void NSURLConnection::start() {
    if (m_started) return;
    m_started = true;
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    m_loop = RunLoop::current();
    m_keepAlive = shared_from_this();
    std::weak_ptr<NSURLConnection> weak = m_keepAlive;
    m_timer = std::make_shared<RunLoopTimer>(RunLoop::now(), kPollInterval, [weak](RunLoopTimer&) {
        if (auto connection = weak.lock()) connection->poll();
    });
    m_loop->addTimer(m_timer, NSRunLoopCommonModes);
    // The first decision comes from the loop too, like every other delegate call.
    m_loop->perform(
        [weak] {
            if (auto connection = weak.lock(); connection && !connection->m_done)
                connection->decideAndSend(connection->m_request, nullptr);
        },
        NSRunLoopCommonModes);
}

void NSURLConnection::cancel() {
    stop();
}

void NSURLConnection::unscheduleFromRunLoop() {
    m_scheduled = false;
}

void NSURLConnection::scheduleInRunLoop() {
    m_scheduled = true;
}

namespace {

std::mutex installedRootsLock;
std::string installedRoots;

// The system's roots followed by the installed ones, read once per change.
std::string trustedRootsBundle(CURL* easy) {
    static std::string systemRoots = [easy] {
        char* path = nullptr;
        std::string text;
        if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &path) == CURLE_OK && path) {
            if (FILE* file = std::fopen(path, "rb")) {
                char buffer[65536];
                size_t got;
                while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
                std::fclose(file);
            }
        }
        return text;
    }();
    std::lock_guard lock(installedRootsLock);
    if (installedRoots.empty()) return std::string();
    return systemRoots + "\n" + installedRoots;
}

}  // namespace

void NSURLConnection::setInstalledRootCertificates(std::string pem) {
    std::lock_guard lock(installedRootsLock);
    installedRoots = std::move(pem);
}

void NSURLConnection::stop() {
    if (m_done) return;
    m_done = true;
    m_challengeOpen = false;
    if (m_timer) m_timer->invalidate();
    if (m_transfer) curl_multi_remove_handle(m_multi, m_transfer->easy);
    m_transfer.reset();
    // The connection may be deep in its own call: let go of it from the loop.
    if (m_keepAlive) m_loop->perform([keep = std::move(m_keepAlive)] {}, NSRunLoopCommonModes);
}

void NSURLConnection::decideAndSend(const NSURLRequest& proposed,
                                    const std::shared_ptr<NSHTTPURLResponse>& redirectResponse) {
    std::optional<NSURLRequest> answer = m_delegate ? m_delegate->connection_willSendRequest_redirectResponse(
                                                          *this, proposed, redirectResponse.get())
                                                    : std::optional<NSURLRequest>(proposed);
    if (m_done) return;
    if (!answer) {
        if (redirectResponse) {
            deliverFinalResponse();
        } else {
            fail(NSURLErrorCancelled);
        }
        return;
    }
    if (!sameOrigin(answer->URL(), m_request.URL())) {
        m_credential.reset();
        m_credentialSpace.reset();
        m_credentialFailures = 0;
    }
    m_request = *answer;
    send();
}

void NSURLConnection::send() {
    auto transfer = std::make_unique<Transfer>();
    transfer->url = m_request.URL();
    CURL* easy = transfer->easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_request.timeoutInterval() * 1000));
    const std::string& method = m_request.HTTPMethod();
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (m_request.HTTPBodyStream()) {
        transfer->bodyStream = m_request.HTTPBodyStream();
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(transfer->bodyStream->size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onBodyRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, transfer.get());
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "POST" || !m_request.HTTPBody().empty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(m_request.HTTPBody().size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, m_request.HTTPBody().c_str());
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    transfer->headerList = curl_slist_append(transfer->headerList, "Expect:");
    for (const auto& [name, value] : m_request.allHTTPHeaderFields())
        transfer->headerList = curl_slist_append(transfer->headerList, (name + ": " + value).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    auto origin = originOf(transfer->url);
    if (m_credential && m_credentialSpace && origin && origin->isSameOriginAs(*m_credentialSpace)) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_credential->user().c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_credential->password().c_str());
        transfer->sentCredential = true;
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    transfer->roots = trustedRootsBundle(easy);
    if (!transfer->roots.empty()) {
        curl_blob blob{transfer->roots.data(), transfer->roots.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    m_transfer = std::move(transfer);
    curl_multi_add_handle(m_multi, easy);
}

void NSURLConnection::poll() {
    if (m_done || !m_transfer || !m_scheduled) return;
    auto self = shared_from_this();
    m_transfer->passBytes = 0;
    if (m_transfer->pausedForPass) {
        m_transfer->pausedForPass = false;
        curl_easy_pause(m_transfer->easy, CURLPAUSE_CONT);
    }
    int running = 0;
    curl_multi_perform(m_multi, &running);
    reportBodySent();
    if (m_done || !m_transfer) return;
    std::vector<Transfer::Event> events = std::move(m_transfer->events);
    m_transfer->events.clear();
    for (size_t next = 0; next < events.size(); ++next) {
        if (!m_delegate) break;
        // Unscheduled by the delegate: the rest of the pass waits for the next one.
        if (!m_scheduled) {
            m_transfer->events.assign(std::make_move_iterator(events.begin() + ptrdiff_t(next)),
                                      std::make_move_iterator(events.end()));
            return;
        }
        const Transfer::Event& event = events[next];
        if (event.response)
            m_delegate->connection_didReceiveResponse(*this, *event.response);
        else
            m_delegate->connection_didReceiveData(*this, event.data);
        if (m_done) return;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg == CURLMSG_DONE && m_transfer && message->easy_handle == m_transfer->easy) {
            transferEnded(message->data.result);
            return;
        }
    }
}

void NSURLConnection::reportBodySent() {
    Transfer& transfer = *m_transfer;
    if (!transfer.bodyStream || !m_delegate) return;
    curl_off_t sent = 0;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK) return;
    if (int64_t(sent) <= transfer.bodySentReported) return;
    const int64_t written = int64_t(sent) - transfer.bodySentReported;
    transfer.bodySentReported = int64_t(sent);
    m_delegate->connection_didSendBodyData(*this, written, int64_t(sent),
                                           int64_t(transfer.bodyStream->size()));
}

void NSURLConnection::transferEnded(int curlCode) {
    reportBodySent();
    if (m_done || !m_transfer) return;
    std::unique_ptr<Transfer> transfer = std::move(m_transfer);
    curl_multi_remove_handle(m_multi, transfer->easy);
    if (curlCode != CURLE_OK) {
        fail(urlErrorFor(static_cast<CURLcode>(curlCode), transfer->easy));
        return;
    }
    if (!transfer->held) {
        stop();
        if (m_delegate) m_delegate->connectionDidFinishLoading(*this);
        return;
    }
    m_heldResponse = std::make_shared<NSHTTPURLResponse>(transfer->url, transfer->status, transfer->headers);
    m_heldBody = std::move(transfer->heldBody);
    if (transfer->status == 401) {
        if (transfer->sentCredential) ++m_credentialFailures;
        std::string scheme = "Default";
        std::string realm;
        auto challengeHeader = transfer->headers.find("WWW-Authenticate");
        if (challengeHeader != transfer->headers.end()) {
            const std::string& text = challengeHeader->second;
            scheme = lowered(text.substr(0, text.find(' ')));
            size_t realmAt = lowered(text).find("realm=\"");
            if (realmAt != std::string::npos) {
                size_t begin = realmAt + 7;
                realm = text.substr(begin, text.find('"', begin) - begin);
            }
        }
        const char* method = scheme == "basic"    ? NSURLAuthenticationMethodHTTPBasic
                             : scheme == "digest" ? NSURLAuthenticationMethodHTTPDigest
                                                  : NSURLAuthenticationMethodDefault;
        auto space = originOf(transfer->url, realm, method);
        if (!space) {
            fail(NSURLErrorBadURL);
            return;
        }
        m_challengeOpen = true;
        NSURLAuthenticationChallenge challenge(*space, transfer->sentCredential ? m_credentialFailures : 0,
                                               m_heldResponse, this, ++m_challengeSerial);
        if (m_delegate)
            m_delegate->connection_didReceiveAuthenticationChallenge(*this, challenge);
        else
            continueWithoutCredentialForAuthenticationChallenge(challenge);
        return;
    }
    if (++m_redirects > kMaximumRedirects) {
        fail(NSURLErrorHTTPTooManyRedirects);
        return;
    }
    auto target = resolved(transfer->url, transfer->headers.find("Location")->second);
    if (!target) {
        fail(NSURLErrorBadServerResponse);
        return;
    }
    NSMutableURLRequest proposed(m_request);
    proposed.setURL(*target);
    int status = transfer->status;
    const std::string& method = m_request.HTTPMethod();
    if ((method == "POST" && (status == 301 || status == 302)) || (status == 303 && method != "HEAD")) {
        proposed.setHTTPMethod("GET");
        proposed.setHTTPBody({});  // and no body stream
        proposed.setValue_forHTTPHeaderField({}, "Content-Type");
        proposed.setValue_forHTTPHeaderField({}, "Content-Length");
    }
    if (!sameOrigin(*target, transfer->url)) proposed.setValue_forHTTPHeaderField({}, "Authorization");
    decideAndSend(proposed, m_heldResponse);
}

void NSURLConnection::deliverFinalResponse() {
    auto response = std::move(m_heldResponse);
    std::string body = std::move(m_heldBody);
    if (m_delegate && response) {
        m_delegate->connection_didReceiveResponse(*this, *response);
        if (m_done) return;
        if (!body.empty()) m_delegate->connection_didReceiveData(*this, body);
        if (m_done) return;
    }
    stop();
    if (m_delegate) m_delegate->connectionDidFinishLoading(*this);
}

void NSURLConnection::fail(int code) {
    stop();
    if (m_delegate) m_delegate->connection_didFailWithError(*this, NSError{NSError::Domain::URL, code});
}

bool NSURLConnection::takeChallenge(const NSURLAuthenticationChallenge& challenge) {
    if (m_done || !m_challengeOpen || challenge.m_serial != m_challengeSerial) return false;
    m_challengeOpen = false;
    return true;
}

void NSURLConnection::useCredential_forAuthenticationChallenge(
    const NSURLCredential& credential, const NSURLAuthenticationChallenge& challenge) {
    if (!takeChallenge(challenge)) return;
    // The credential belongs to the origin that asked for it, and to no other.
    if (!m_credentialSpace || !m_credentialSpace->isSameOriginAs(challenge.protectionSpace()))
        m_credentialFailures = 0;
    m_credentialSpace = challenge.protectionSpace();
    m_credential = credential;
    m_heldResponse.reset();
    m_heldBody.clear();
    send();
}

void NSURLConnection::continueWithoutCredentialForAuthenticationChallenge(
    const NSURLAuthenticationChallenge& challenge) {
    if (!takeChallenge(challenge)) return;
    deliverFinalResponse();
}

void NSURLConnection::cancelAuthenticationChallenge(const NSURLAuthenticationChallenge& challenge) {
    if (!takeChallenge(challenge)) return;
    fail(NSURLErrorUserCancelledAuthentication);
}

}  // namespace host
