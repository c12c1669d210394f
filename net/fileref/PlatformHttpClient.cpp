#include "net/fileref/PlatformHttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "host/systemconfiguration/NetworkState.h"
#include "net/rtmp/WireStream.h"
#include "net/url/HttpHeaders.h"

namespace net {

namespace {

bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// "chunked" alone, in any case and between blanks: the one transfer coding read here.
bool isChunkedOnly(std::string_view coding) {
    const size_t first = coding.find_first_not_of(" \t");
    const size_t last = coding.find_last_not_of(" \t");
    if (first == std::string_view::npos) return false;
    coding = coding.substr(first, last + 1 - first);
    constexpr std::string_view kChunked = "chunked";
    if (coding.size() != kChunked.size()) return false;
    for (size_t i = 0; i < coding.size(); ++i)
        if (char(std::tolower(static_cast<unsigned char>(coding[i]))) != kChunked[i]) return false;
    return true;
}

// A Content-Length value: decimal digits between blanks, or a list of one such value
// repeated (the header sent twice). A sign, any other character, a value past 64 bits or
// two different values give none.
std::optional<uint64_t> parseContentLength(std::string_view text) {
    std::optional<uint64_t> length;
    for (;;) {
        const size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        const size_t first = item.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::nullopt;
        item = item.substr(first, item.find_last_not_of(" \t") + 1 - first);
        uint64_t value = 0;
        for (const char c : item) {
            if (c < '0' || c > '9') return std::nullopt;
            const auto digit = uint64_t(c - '0');
            if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
            value = value * 10 + digit;
        }
        if (length && *length != value) return std::nullopt;
        length = value;
        if (comma == std::string_view::npos) return length;
        text.remove_prefix(comma + 1);
    }
}

std::string withoutBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

}  // namespace

PlatformHttpClient::PlatformHttpClient() = default;

PlatformHttpClient::PlatformHttpClient(HttpExchangeSettings settings)
    : m_exchange(std::move(settings)), m_wire(std::make_unique<WireStream>(m_exchange.socketFactory)) {
    if (!m_exchange.clock) {
        m_exchange.clock = [] {
            return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
        };
    }
}

PlatformHttpClient::~PlatformHttpClient() {
    abort();
}

bool PlatformHttpClient::connect(const std::string& host, uint32_t port, bool secure) {
    if (host.empty()) return false;
    bool bracketed = host.find(':') != std::string::npos && host.front() != '[';
    m_origin = std::string(secure ? "https" : "http") + "://" + (bracketed ? "[" + host + "]" : host) + ":" +
               std::to_string(port);
    return true;
}

bool PlatformHttpClient::beginRequest(const std::string& path, const std::string& headerText,
                                      uint64_t contentLength, const std::string& method) {
    if (m_origin.empty()) return false;
    m_request = std::make_unique<host::NSMutableURLRequest>(m_origin + (path.empty() ? "/" : path));
    m_request->setHTTPMethod(method);
    m_request->setValue_forHTTPHeaderField("Close", "Connection");
    m_request->setValue_forHTTPHeaderField(m_userAgent, "User-Agent");
    m_request->setValue_forHTTPHeaderField("28,0,0,126", "x-vantor-version");
    m_request->setValue_forHTTPHeaderField("text/*", "Accept-Types");
    size_t lineEnd = headerText.find_first_of("\r\n");
    std::string contentType = headerText.substr(0, lineEnd);
    if (!contentType.empty()) m_request->setValue_forHTTPHeaderField(contentType, "Content-Type");
    while (lineEnd != std::string::npos) {
        size_t lineStart = headerText.find_first_not_of("\r\n", lineEnd);
        if (lineStart == std::string::npos) break;
        lineEnd = headerText.find_first_of("\r\n", lineStart);
        std::string line = headerText.substr(lineStart, lineEnd - lineStart);
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        size_t valueStart = colon + 1;
        if (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
        m_request->setValue_forHTTPHeaderField(line.substr(valueStart), line.substr(0, colon));
    }
    m_request->setValue_forHTTPHeaderField(std::to_string(contentLength), "Content-Length");
    m_contentLength = contentLength;
    m_body = std::make_shared<std::string>();
    m_body->reserve(contentLength);
    m_bytesWritten = 0;
    return true;
}

bool PlatformHttpClient::write(const void* bytes, size_t count) {
    if (!m_request || !m_body || m_body->size() + count > m_contentLength) return false;
    m_body->append(static_cast<const char*>(bytes), count);
    return true;
}

int PlatformHttpClient::send() {
    if (!m_request || !m_body || m_body->size() != m_contentLength) return kFailedToStart;
    m_request->setHTTPBodyStream(std::move(m_body));
    m_connection = host::NSURLConnection::connectionWithRequest_delegate_startImmediately(*m_request, this);
    return m_connection ? kSent : kFailedToStart;
}

// An operation inside the exchange returns once `m_closing` is seen or the stream is
// shut: the connect, handshake and send through the stream's abort, a read at its next
// step. Only then is the exchange dropped, under the lock.
void PlatformHttpClient::abort() {
    if (m_connection) m_connection->cancel();
    m_connection.reset();
    if (!m_wire || m_closing.exchange(true)) return;
    m_wire->abort = true;
    m_wire->close();
    if (m_responsePending.exchange(false)) {
        uint8_t byte;
        readResponse(&byte, 1);
    }
    {
        std::lock_guard guard(m_exchangeLock);
        dropExchange();
        m_wire->abort = false;
    }
    m_closing = false;
}

bool PlatformHttpClient::post(const std::string& host, const std::string& path, int32_t port,
                              const uint8_t* body, size_t count, bool secure,
                              const std::string* contentType) {
    if (m_closing || !m_wire) return false;
    bool sent = false;
    {
        std::lock_guard guard(m_exchangeLock);
        if (m_closing) return false;
        dropExchange();
        m_responseHeaders.clear();
        m_status = 0;
        m_answerFailed = false;
        const std::string bare = withoutBrackets(host);
        // A line break in any of these would end the request line or a header early and
        // let the rest pass as headers of its own.
        if (bare.empty() || hasLineBreak(bare) || hasLineBreak(path) ||
            (contentType && hasLineBreak(*contentType)))
            return false;
        const std::string authority =
            (bare.find(':') != std::string::npos ? "[" + bare + "]" : bare) + ":" + std::to_string(port);
        const std::string url = std::string(secure ? "https://" : "http://") + authority + path;
        // The system proxy carries plain requests only (secure lookups answer none).
        std::string connectHost = bare, requestTarget = path, proxyHost;
        int32_t connectPort = port, proxyPort = 0;
        if (!secure && m_exchange.network &&
            m_exchange.network->getProxy(bare, false, proxyHost, proxyPort)) {
            connectHost = withoutBrackets(proxyHost);
            connectPort = proxyPort;
            requestTarget = url;
        }
        std::string request = "POST " + requestTarget + " HTTP/1.1\r\nHost: " + authority + "\r\n";
        if (contentType) request += "Content-Type: " + *contentType + "\r\n";
        request += "Content-Length: " + std::to_string(count) + "\r\nConnection: close\r\n\r\n";
        request.append(reinterpret_cast<const char*>(body), count);
        sent = m_wire->connect(connectHost, connectPort, false, m_exchange.connectLimitMs) &&
               (!secure || m_wire->startTls(bare, m_exchange.connectLimitMs) == WireStream::kTlsOk) &&
               m_wire->send(reinterpret_cast<const uint8_t*>(request.data()), request.size()) >= 0;
        if (sent) {
            m_exchangeOpen = true;
            m_responsePending = true;
        }
    }
    if (!sent && !m_closing) abort();
    return sent;
}

// Waits in steps for the answer's first bytes, then gives what is there. The time-out
// counts from the call, on the owner's clock.
int32_t PlatformHttpClient::readResponse(uint8_t* buffer, size_t size) {
    std::lock_guard guard(m_exchangeLock);
    m_responsePending = false;
    const uint32_t start = m_exchange.clock();
    for (;;) {
        if (!m_exchangeOpen || m_closing) return -1;
        if (m_headDone || readResponseHead()) {
            const int32_t got = m_chunked ? readChunkedBody(buffer, size) : readPlainBody(buffer, size);
            if (got > 0) return got;
            if (got < 0) dropExchange();
        }
        if (!m_exchangeOpen) return -1;
        if (m_exchange.clock() - start > kResponseSilenceLimitMs) {
            failAnswer();
            dropExchange();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kReadPauseMs));
    }
}

int32_t PlatformHttpClient::receiveNow(uint8_t* buffer, size_t size) {
    return m_wire->receive(buffer, size, 0);
}

int32_t PlatformHttpClient::receiveBodyBytes(uint8_t* buffer, size_t size) {
    if (m_early.empty()) return receiveNow(buffer, size);
    const size_t count = std::min(size, m_early.size());
    std::memcpy(buffer, m_early.data(), count);
    m_early.erase(0, count);
    return int32_t(count);
}

void PlatformHttpClient::failAnswer() {
    m_answerFailed = true;
}

// A body of an announced length ends there; one that the stream ends first was cut.
// Without a length the stream's end is the body's.
int32_t PlatformHttpClient::readPlainBody(uint8_t* buffer, size_t size) {
    if (m_bodyLength) {
        size = size_t(std::min<uint64_t>(size, *m_bodyLength - m_bodyRead));
        if (size == 0) return -1;
    }
    const int32_t got = receiveBodyBytes(buffer, size);
    if (got > 0) m_bodyRead += uint64_t(got);
    if (got < 0 && m_bodyLength) failAnswer();
    return got;
}

// Decoded data is handed out before more is read; the raw bytes are taken no faster than
// the reader takes the data, so what waits decoded stays within one read's size.
int32_t PlatformHttpClient::readChunkedBody(uint8_t* buffer, size_t size) {
    for (;;) {
        if (!m_decoded.empty()) {
            const size_t count = std::min(size, m_decoded.size());
            std::memcpy(buffer, m_decoded.data(), count);
            m_decoded.erase(0, count);
            return int32_t(count);
        }
        if (m_chunks.finished()) return -1;
        if (m_chunks.failed()) {
            failAnswer();
            return -1;
        }
        uint8_t block[1024];
        const int32_t got = receiveBodyBytes(block, std::min(size, sizeof block));
        if (got == 0) return 0;
        if (got < 0) {
            failAnswer();
            return -1;
        }
        // Bytes past the body's end are left unread: the connection closes after it.
        m_chunks.decode(std::string_view(reinterpret_cast<const char*>(block), size_t(got)), m_decoded);
    }
}

// Reads what has come of the head; an unusable one (too long, no status line, a status
// outside 2xx, the stream ended) drops the exchange.
bool PlatformHttpClient::readResponseHead() {
    uint8_t block[1024];
    for (;;) {
        const int32_t got = receiveNow(block, sizeof block);
        if (got == 0) return false;
        if (got < 0) {
            dropExchange();
            return false;
        }
        m_head.append(reinterpret_cast<const char*>(block), size_t(got));
        const size_t end = m_head.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (m_head.size() > kResponseHeadLimit) dropExchange();
            if (!m_exchangeOpen) return false;
            continue;
        }
        if (end > kResponseHeadLimit || m_head.compare(0, 5, "HTTP/") != 0 || end < 12) {
            dropExchange();
            return false;
        }
        m_early = m_head.substr(end + 4);
        const size_t statusLineEnd = m_head.find("\r\n");
        m_status = std::atoi(m_head.c_str() + 9);
        m_responseHeaders = m_head.substr(statusLineEnd + 2, end + 2 - (statusLineEnd + 2));
        m_head.clear();
        m_headDone = true;
        if (m_status < 200 || m_status > 299) {
            dropExchange();
            return false;
        }
        const HttpHeaders headers(m_responseHeaders, HttpHeaders::kTakeText);
        if (headers.hasHeader("Transfer-Encoding")) {
            if (!isChunkedOnly(headers.getHeader("Transfer-Encoding"))) {
                failAnswer();
                dropExchange();
                return false;
            }
            m_chunked = true;
        } else if (headers.hasHeader("Content-Length")) {
            // A length that cannot be read leaves the body's end unknown.
            m_bodyLength = parseContentLength(headers.getHeader("Content-Length"));
            if (!m_bodyLength) {
                failAnswer();
                dropExchange();
                return false;
            }
        }
        return true;
    }
}

void PlatformHttpClient::dropExchange() {
    if (m_exchangeOpen) m_wire->close();
    m_exchangeOpen = false;
    m_responsePending = false;
    m_head.clear();
    m_headDone = false;
    m_early.clear();
    m_bodyLength.reset();
    m_bodyRead = 0;
    m_chunked = false;
    m_chunks = ChunkedBodyDecoder();
    m_decoded.clear();
}

void PlatformHttpClient::connection_didReceiveResponse(host::NSURLConnection&,
                                                       const host::NSHTTPURLResponse& response) {
    m_pendingStatus = response.statusCode();
    m_responseUrl = response.URL();
    m_responseHeaders.clear();
    for (const auto& [name, value] : response.allHeaderFields())
        m_responseHeaders += name + ": " + value + "\r\n";
    m_responseData.clear();
}

void PlatformHttpClient::connection_didReceiveData(host::NSURLConnection&, const std::string& block) {
    m_responseData += block;
}

void PlatformHttpClient::connection_didSendBodyData(host::NSURLConnection&, int64_t, int64_t totalWritten,
                                                    int64_t) {
    m_bytesWritten = totalWritten;
}

// The status is made known once the body is in, so a poll that sees it finds the whole
// response.
void PlatformHttpClient::connectionDidFinishLoading(host::NSURLConnection&) {
    m_status = m_pendingStatus != 0 ? m_pendingStatus : kTransferFailed;
}

void PlatformHttpClient::connection_didFailWithError(host::NSURLConnection&, const host::NSError&) {
    m_status = kTransferFailed;
}

}  // namespace net
