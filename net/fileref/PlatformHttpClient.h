#pragma once
// The HTTP client an upload hands its finished request to: the whole body is assembled
// first, then streamed from where it was assembled (no copy) on the run loop of the thread
// that sends it, in pieces as the connection takes them. `bytesWritten` counts the body
// bytes written so far. The upload only reads the client's status, byte count and
// response when it polls.
//
// `status` is 0 until a response is known, the response's status then, and -1 when the
// transfer failed without one (refused, unreachable, broken off): a poll that waits for a
// status hears of every end.

#include <cstdint>
#include <memory>
#include <string>

#include "host/foundation/NSURLConnection.h"
#include "net/url/URLStreamLoader.h"

namespace net {

class PlatformHttpClient final : private host::NSURLConnectionDelegate {
public:
    // The engine's one user agent, as its URL loads send it.
    static constexpr const char* kUserAgent = URLStreamLoader::kUserAgent;
    static constexpr int kTransferFailed = -1;

    enum SendResult : int { kSent = 0, kFailedToStart = 1, kStartAgain = 2 };

    PlatformHttpClient() = default;
    ~PlatformHttpClient() override;
    PlatformHttpClient(const PlatformHttpClient&) = delete;
    PlatformHttpClient& operator=(const PlatformHttpClient&) = delete;

    // No system cookie store stands behind this client: with or without cookie handling
    // the request carries no cookies.
    void setManageCookies(bool manage) { m_manageCookies = manage; }
    bool connect(const std::string& host, uint32_t port, bool secure);
    void setUserAgent(std::string userAgent) { m_userAgent = std::move(userAgent); }
    // The first line of `headerText` is the content type (none when empty), each further
    // line one header field.
    bool beginRequest(const std::string& path, const std::string& headerText, uint64_t contentLength,
                      const std::string& method);
    bool write(const void* bytes, size_t count);
    int send();
    void abort();

    int status() const { return m_status; }
    int64_t bytesWritten() const { return m_bytesWritten; }
    const std::string& responseData() const { return m_responseData; }
    const std::string& responseUrl() const { return m_responseUrl; }
    const std::string& responseHeaders() const { return m_responseHeaders; }

private:
    void connection_didReceiveResponse(host::NSURLConnection&,
                                       const host::NSHTTPURLResponse& response) override;
    void connection_didReceiveData(host::NSURLConnection&, const std::string& block) override;
    void connection_didSendBodyData(host::NSURLConnection&, int64_t written, int64_t totalWritten,
                                    int64_t totalExpected) override;
    void connectionDidFinishLoading(host::NSURLConnection&) override;
    void connection_didFailWithError(host::NSURLConnection&, const host::NSError&) override;

    std::string m_origin;
    std::string m_userAgent = kUserAgent;
    bool m_manageCookies = true;
    std::unique_ptr<host::NSMutableURLRequest> m_request;
    std::shared_ptr<std::string> m_body;
    uint64_t m_contentLength = 0;
    std::shared_ptr<host::NSURLConnection> m_connection;
    int m_pendingStatus = 0;
    int m_status = 0;
    int64_t m_bytesWritten = 0;
    std::string m_responseData, m_responseUrl, m_responseHeaders;
};

}  // namespace net
