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
//
// The media tunnel uses the other half: `post` sends one POST and returns once it is out,
// and `readResponse` then reads the answer back on the calling thread, waiting in 20 ms
// steps for each block. The answer's head is bounded (kResponseHeadLimit); an answer
// other than 2xx has no body for the tunnel. A body sent with "Transfer-Encoding:
// chunked" is decoded (net/url/ChunkedBodyDecoder.h), whatever length the head also
// announces; any other transfer coding is refused. A body that breaks off before its
// announced length or its last chunk, a malformed chunk, or a Content-Length that is not
// one decimal number of at most 64 bits, ends the answer as a failure (`answerFailed`),
// never as its end. A read that waits more than kResponseSilenceLimitMs of the owner's
// clock without a byte answers -1 and drops the answer as a failure too, so every later
// read answers -1 at once: what the server would have sent later is lost. One exchange runs at a time (the
// exchange lock); `abort` first makes the operation inside return, then waits for it, so
// another thread may abort a client that a reader or a poster is still using.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/foundation/NSURLConnection.h"
#include "net/url/ChunkedBodyDecoder.h"
#include "net/url/URLStreamLoader.h"

namespace host::systemconfiguration {
class NetworkState;
}

namespace net {

class TcpSocket;
class WireStream;

// What the tunnel's exchanges go through: the owner's clock for the read time-out, the
// sockets (tests record them), the system proxy and the time limit of each connect.
struct HttpExchangeSettings {
    // The owner's time in milliseconds.
    std::function<uint32_t()> clock;
    std::function<std::unique_ptr<TcpSocket>()> socketFactory;
    std::shared_ptr<host::systemconfiguration::NetworkState> network;
    uint32_t connectLimitMs = 15000;
};

class PlatformHttpClient final : private host::NSURLConnectionDelegate {
public:
    // The engine's one user agent, as its URL loads send it.
    static constexpr const char* kUserAgent = URLStreamLoader::kUserAgent;
    static constexpr int kTransferFailed = -1;
    static constexpr uint32_t kResponseSilenceLimitMs = 10000;
    static constexpr uint32_t kReadPauseMs = 20;
    static constexpr size_t kResponseHeadLimit = 65536;

    enum SendResult : int { kSent = 0, kFailedToStart = 1, kStartAgain = 2 };

    PlatformHttpClient();
    // A client for the tunnel's exchanges.
    explicit PlatformHttpClient(HttpExchangeSettings settings);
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
    // Ends the upload, or the exchange after any operation inside it returned. Also from
    // another thread than the exchange's.
    void abort();

    // Sends a POST to scheme://host:port + path with the body (and a "Content-Type" when
    // one is given) and returns once it is out; false when the client is being aborted or
    // the request could not be sent (the exchange is then closed).
    bool post(const std::string& host, const std::string& path, int32_t port, const uint8_t* body,
              size_t count, bool secure, const std::string* contentType);
    // Bytes of the posted request's answer, at most `size`: the count, or -1 at its end,
    // on failure, while aborting, or after the silence limit.
    int32_t readResponse(uint8_t* buffer, size_t size);

    int status() const { return m_status; }
    // Whether the posted request's answer ended in a fault: its body cut short, a
    // malformed chunk or length, a transfer coding this client cannot decode, or the
    // silence limit passed before the answer's end.
    bool answerFailed() const { return m_answerFailed; }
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

    // The answer's head, once; false while it is not all there or when it is unusable.
    bool readResponseHead();
    // What the socket gives now: the count, 0 for nothing yet, -1 at the end.
    int32_t receiveNow(uint8_t* buffer, size_t size);
    // The bytes after the head: those that came with it first, then the socket's.
    int32_t receiveBodyBytes(uint8_t* buffer, size_t size);
    // Body bytes for the reader: the count, 0 for nothing yet, -1 at the body's end or
    // on its failure.
    int32_t readPlainBody(uint8_t* buffer, size_t size);
    int32_t readChunkedBody(uint8_t* buffer, size_t size);
    void failAnswer();
    void dropExchange();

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

    HttpExchangeSettings m_exchange;
    std::unique_ptr<WireStream> m_wire;
    std::mutex m_exchangeLock;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_responsePending{false};
    bool m_exchangeOpen = false;
    std::string m_head;
    bool m_headDone = false;
    // Body bytes that came with the head, and the ones the answer announced.
    std::string m_early;
    std::optional<uint64_t> m_bodyLength;
    uint64_t m_bodyRead = 0;
    // A chunked body: its decoder and the data decoded but not yet read.
    bool m_chunked = false;
    ChunkedBodyDecoder m_chunks;
    std::string m_decoded;
    std::atomic<bool> m_answerFailed{false};
};

}  // namespace net
