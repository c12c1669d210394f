#include "ios/shell/net/CocoaURLStreamProvider.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "avm1/actions/ActionList.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/text/Utf8WellFormed.h"
#include "host/foundation/NSURL.h"
#include "ios/shell/net/Hesk_PlayerURLAdapter.h"
#include "net/url/HttpHeaders.h"
#include "net/url/URLStreamLoader.h"
#include "net/url/UrlText.h"

namespace ios {

namespace {

bool startsWithIgnoringCase(const std::string& text, size_t from, const char* prefix) {
    const size_t length = std::char_traits<char>::length(prefix);
    return text.size() - from >= length && strncasecmp(text.c_str() + from, prefix, length) == 0;
}

enum class UrlKind { kFile, kApplication, kNetwork };

size_t leadingSpaces(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return start;
}

UrlKind kindOf(const std::string& url) {
    const size_t start = leadingSpaces(url);
    if (startsWithIgnoringCase(url, start, "file:")) return UrlKind::kFile;
    if (startsWithIgnoringCase(url, 0, "app:") || startsWithIgnoringCase(url, 0, "app-storage:"))
        return UrlKind::kApplication;
    return UrlKind::kNetwork;
}

// A read that a signal interrupted is read again.
ssize_t readSome(int descriptor, uint8_t* buffer, size_t count) {
    ssize_t read;
    do read = ::read(descriptor, buffer, count);
    while (read < 0 && errno == EINTR);
    return read;
}

// Work for the stream on its player's thread.
class StreamMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    explicit StreamMessage(CocoaURLStreamProvider::Work work) : m_work(std::move(work)) {}
    void handle(Zunder::NetworkASync* operation) override {
        m_work(*static_cast<CocoaURLStreamProvider*>(operation));
    }

private:
    CocoaURLStreamProvider::Work m_work;
};

}  // namespace

CocoaURLStreamProvider::CocoaURLStreamProvider(Zunder::ASyncManager& registry,
                                               Zunder::NetworkASyncPlayer* player,
                                               net::URLStreamCallback* callback, std::string url,
                                               ApplicationPathResolver resolver)
    : URLStream(registry, player, callback, std::move(url)), m_resolver(std::move(resolver)) {}

void CocoaURLStreamProvider::post(Work work) {
    postMessage(new StreamMessage(std::move(work)));
}

CocoaURLStreamProvider::~CocoaURLStreamProvider() {
    requestStop();
    if (m_reader.joinable()) m_reader.join();
    releaseConnection();
    detachAdapter();
}

std::optional<std::string> CocoaURLStreamProvider::localFilePath() const {
    const std::string& text = url();
    switch (kindOf(text)) {
        case UrlKind::kApplication:
            return m_resolver ? m_resolver(text) : std::nullopt;
        case UrlKind::kFile: {
            const size_t start = leadingSpaces(text);
            std::string rest;
            if (startsWithIgnoringCase(text, start, "file://localhost"))
                rest = text.substr(start + 16);
            else if (startsWithIgnoringCase(text, start, "file://"))
                rest = text.substr(start + 7);
            else
                rest = text.substr(start + 5);
            if (!rest.starts_with('/')) rest.insert(rest.begin(), '/');
            std::optional<host::NSURL> parsed = host::NSURL::URLWithString("file://" + rest);
            if (!parsed || parsed->path().empty()) return std::nullopt;
            return parsed->path();
        }
        case UrlKind::kNetwork:
            break;
    }
    return std::nullopt;
}

bool CocoaURLStreamProvider::open() {
    if (kindOf(url()) == UrlKind::kNetwork) return openNetwork();
    if (!setCurrentUrl(url())) return false;
    std::optional<std::string> path = localFilePath();
    if (!path || path->size() > kMaxPathBytes) return fail(-1);
    struct stat status;
    if (stat(path->c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return fail(-1);
    const int descriptor = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return fail(-1);
    if (!callback() || !callback()->onOpen()) return fail(descriptor);

    const int64_t size = fstat(descriptor, &status) == 0 ? int64_t(status.st_size) : 0;
    if (size != 0 && callback()) callback()->onContentLength(size);
    if (size > kChunkBytes && !synchronous) {
        setIdle(false);
        m_heldClock = dynamic_cast<Zunder::VirtualClock*>(&Zunder::clockSource());
        if (m_heldClock) m_heldClock->hold();
        try {
            m_reader = std::thread([this, descriptor] { readOnThread(descriptor); });
        } catch (const std::system_error&) {
            if (m_heldClock) m_heldClock->release();
            m_heldClock = nullptr;
            setIdle(true);
            return fail(descriptor);
        }
        return true;
    }
    std::vector<uint8_t> buffer(kChunkBytes);
    for (;;) {
        const ssize_t read = readSome(descriptor, buffer.data(), buffer.size());
        if (read < 0) return fail(descriptor);
        if (!callback()) break;
        callback()->onData(buffer.data(), int32_t(read));
        if (read == 0) {
            if (callback()) callback()->onComplete();
            break;
        }
    }
    ::close(descriptor);
    return true;
}

bool CocoaURLStreamProvider::fail(int descriptor) {
    if (callback()) callback()->onError();
    if (descriptor >= 0) ::close(descriptor);
    return false;
}

// Closing the file and marking the operation idle are the thread's last acts: once it is
// idle the registry may delete the stream, whose destructor joins this thread.
void CocoaURLStreamProvider::readOnThread(int descriptor) {
    std::vector<uint8_t> buffer(kChunkBytes);
    while (!m_stopRequested.load(std::memory_order_acquire)) {
        const ssize_t read = readSome(descriptor, buffer.data(), buffer.size());
        if (read < 0) {
            post([](CocoaURLStreamProvider& stream) { stream.deliverError(kReadError); });
            break;
        }
        if (read == 0) {
            post([](CocoaURLStreamProvider& stream) { stream.deliverFinish(); });
            break;
        }
        buffer.resize(size_t(read));
        post([bytes = std::move(buffer)](CocoaURLStreamProvider& stream) {
            stream.deliverData(bytes.data(), int32_t(bytes.size()));
        });
        buffer = std::vector<uint8_t>(kChunkBytes);
    }
    ::close(descriptor);
    if (m_heldClock) m_heldClock->release();
    setIdle(true);
}

void CocoaURLStreamProvider::deliverData(const uint8_t* bytes, int32_t count) {
    if (callback()) callback()->onData(bytes, count);
}

void CocoaURLStreamProvider::deliverFinish() {
    if (callback()) callback()->onComplete();
}

void CocoaURLStreamProvider::deliverError(int32_t code) {
    m_errorCode = code;
    if (callback()) callback()->onError();
}

}  // namespace ios

namespace ios {

namespace {

// A requester's own URL may be sent as the referrer: both secure, or a referrer of
// plain http or of the application.
bool isReferrerAllowed(const std::string& requestUrl, const std::string& referrer) {
    if (net::startsWithAsciiNoCase(requestUrl, "https:") && net::startsWithAsciiNoCase(referrer, "https:"))
        return true;
    return net::startsWithAsciiNoCase(referrer, "http:") || net::startsWithAsciiNoCase(referrer, "app:") ||
           net::startsWithAsciiNoCase(referrer, "app-storage:");
}

}  // namespace

bool CocoaURLStreamProvider::isRequestedOrigin(const host::NSURLProtectionSpace& space) const {
    // The request went out with its blanks escaped, and so is its origin read.
    const std::optional<host::NSURLProtectionSpace> origin =
        host::originOf(net::escapeUrlForRequest(requestedUrl()));
    return origin && origin->isSameOriginAs(space);
}

bool CocoaURLStreamProvider::openNetwork() {
    if (callback()) callback()->onOpen();
    if (!callback() || cancelled()) return false;
    if (buildRequest(net::escapeUrlForRequest(url())) != 0) return false;
    return startConnection();
}

int32_t CocoaURLStreamProvider::buildRequest(const std::string& text) {
    if (!Zunder::isWellFormedUtf8(text)) return kRequestError;
    const std::optional<host::NSURL> parsed = host::NSURL::URLWithString(text);
    if (!parsed || net::schemeLength(parsed->absoluteString()) == 0) return kUnparseableUrlError;
    if (m_adapter) detachAdapter();
    m_adapter = std::make_unique<Hesk_PlayerURLAdapter>(this);
    auto request = std::make_unique<host::NSMutableURLRequest>(parsed->absoluteString());
    if (idleTimeout && *idleTimeout > 0) request->setTimeoutInterval(*idleTimeout / 1000);
    if (!username.empty()) m_adapter->setCredentialsWithUser_andPassword(username, password);
    request->setHTTPMethod(method.empty() ? "GET" : method);
    setRequestHeaders(*request);
    request->setHTTPBody(body);
    m_request = std::move(request);
    return 0;
}

// The header block's first line is the content type, sent with a body (or when asked
// for); each further "Name: value" line is a header, the values of lines of one name
// joined. The requester's own "Referer" line is
// never sent: only the requester's URL may be, where the referrer rule allows it. The
// connection keeps no cache, so no header turns one off.
void CocoaURLStreamProvider::setRequestHeaders(host::NSMutableURLRequest& request) const {
    const bool hasBody = !body.empty();
    if (!headerText) {
        if (hasBody)
            request.setValue_forHTTPHeaderField(
                kindFlags & kAmfBodyKind ? "application/x-amf" : "application/x-www-form-urlencoded",
                "Content-Type");
    } else {
        const std::string& text = *headerText;
        const std::string contentType = text.substr(0, text.find_first_of("\r\n"));
        if (!contentType.empty() && (hasBody || sendContentType))
            request.setValue_forHTTPHeaderField(contentType, "Content-Type");
        const net::HttpHeaders headers(text, net::HttpHeaders::kWithoutFirstLine);
        for (const std::string& name : headers.getHeaderNames()) {
            // A name that runs over a line break belongs to no single line.
            if (name.find_first_of("\r\n") != std::string::npos || net::equalsAsciiNoCase(name, "Referer"))
                continue;
            request.setValue_forHTTPHeaderField(headers.getHeader(name), name);
        }
    }
    request.setValue_forHTTPHeaderField(userAgent.value_or(net::URLStreamLoader::kUserAgent), "User-Agent");
    const net::UrlStreamSecurity* requester = security();
    if (requester && requester->context && !requester->context->url.empty() &&
        isReferrerAllowed(request.URL(), requester->context->url))
        request.setValue_forHTTPHeaderField(requester->context->url, "Referer");
    request.setValue_forHTTPHeaderField(kVersionHeaderValue, "x-vantor-version");
}

bool CocoaURLStreamProvider::startConnection() {
    setIdle(false);
    m_connection =
        host::NSURLConnection::connectionWithRequest_delegate_startImmediately(*m_request, m_adapter.get());
    if (m_readingPaused) m_connection->unscheduleFromRunLoop();
    return true;
}

void CocoaURLStreamProvider::releaseConnection() {
    if (!m_connection) return;
    m_connection->cancel();
    m_connection.reset();
}

// The adapter may be the caller (a redirect decision that issues the request anew), so
// a detached adapter is kept until the stream goes.
void CocoaURLStreamProvider::detachAdapter() {
    if (!m_adapter) return;
    m_adapter->clearAdapter();
    m_retiredAdapters.push_back(std::move(m_adapter));
}

void CocoaURLStreamProvider::onCancel() {
    requestStop();
    if (m_connection) {
        releaseConnection();
        detachAdapter();
        setIdle(true);
    }
}

void CocoaURLStreamProvider::setReadingPaused(bool paused) {
    m_readingPaused = paused;
    if (!m_connection) return;
    if (paused)
        m_connection->unscheduleFromRunLoop();
    else if (!m_heldByFlight)
        m_connection->scheduleInRunLoop();
}

void CocoaURLStreamProvider::noteBytesInFlight(host::NSURLConnection& connection, size_t count) {
    if (m_bytesInFlight.fetch_add(count) + count < kBytesInFlightBound) return;
    m_heldByFlight = true;
    connection.unscheduleFromRunLoop();
}

// A request that is not issued again ends here. With `follow` and a method the redirect
// keeps, the transfer would otherwise wait for an answer that never comes: it fails.
bool CocoaURLStreamProvider::resend(bool follow) {
    if (!follow) {
        setIdle(true);
        return true;
    }
    const bool allowed = applyRedirectStatus(httpStatus);
    httpStatus = 0;
    releaseConnection();
    if (!allowed || buildRequest(net::escapeUrlForRequest(url())) != 0) {
        setIdle(true);
        if (callback()) callback()->onError();
        return true;
    }
    return startConnection();
}

void CocoaURLStreamProvider::deliverResponse(const host::NSHTTPURLResponse& response) {
    m_finalUrl = response.URL();
    m_expectedLength = response.expectedContentLength();
    const int32_t status = response.statusCode();
    if (callback() && (status < 400 || deliversAnyStatus() || contentVersion >= 10))
        callback()->onContentLength(m_expectedLength);
    if (callback() && !response.allHeaderFields().empty()) {
        std::string text;
        for (const auto& [name, value] : response.allHeaderFields()) text += name + ": " + value + "\r\n";
        setResponseHeaders(net::HttpHeaders(text, net::HttpHeaders::kTakeText));
    }
    httpStatus = status;
    if (callback() && !setCurrentUrl(m_finalUrl)) {
        releaseConnection();
        detachAdapter();
        setIdle(true);
    }
}

// Data of a transfer that a refused final URL stopped reaches no one.
void CocoaURLStreamProvider::deliverNetworkData(const std::string& data) {
    if (m_bytesInFlight.fetch_sub(data.size()) - data.size() < kBytesInFlightBound && m_heldByFlight) {
        m_heldByFlight = false;
        if (m_connection && !m_readingPaused) m_connection->scheduleInRunLoop();
    }
    if (!m_adapter || !callback() || !(isSuccessStatus() || deliversAnyStatus() || contentVersion >= 10))
        return;
    callback()->onData(reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()));
}

void CocoaURLStreamProvider::deliverNetworkFinish() {
    const bool live = m_connection != nullptr;
    m_connection.reset();
    detachAdapter();
    if (!live || !callback()) return;
    if (isSuccessStatus() || deliversAnyStatus())
        callback()->onComplete();
    else
        callback()->onError();
}

// A cancelled or refused challenge ends the transfer as its 401 response.
void CocoaURLStreamProvider::deliverNetworkError(int32_t code) {
    if (code == host::NSURLErrorUserCancelledAuthentication || code == kAuthenticationRequiredError) {
        httpStatus = 401;
        deliverNetworkFinish();
        return;
    }
    m_connection.reset();
    detachAdapter();
    m_errorCode = code;
    if (callback()) callback()->onError();
}

}  // namespace ios
