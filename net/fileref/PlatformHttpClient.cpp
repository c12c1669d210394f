#include "net/fileref/PlatformHttpClient.h"

namespace net {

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

void PlatformHttpClient::abort() {
    if (m_connection) m_connection->cancel();
    m_connection.reset();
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
