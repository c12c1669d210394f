#pragma once
// The HTTP tunnel under a media-server connection: the chunk stream's bytes travel in
// POST requests ("/open/1", "/send", "/idle", "/close") and come back in the answers,
// each of which starts with one odd byte that sets the interval of the next poll.
//
// Every request goes through the platform HTTP client, one client per request. The
// transport's send thread issues the requests (one at a time, at most `maxPipelined`
// answers outstanding), its receive thread reads the answers, and its `cancel` and close
// end both: a cancel also aborts the client being read, whose read then returns at its
// next 20 ms step. Every other wait is a sleep of 20 ms that also ends on a stop or cancel.
//
// An open over plain HTTP first asks "/ztq/ident2" for the address to use. That answer
// never moves the session from a public host to a loopback, private, link-local or
// unspecified address, and the address must pass the transport's connect check before
// it is used.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace net {

class NetConnectionIO;
class PlatformHttpClient;

class RtmptTunnel {
public:
    static constexpr uint32_t kStepMs = 20;
    static constexpr size_t kIdentLineLimit = 40;
    static constexpr size_t kSessionIdLimit = 32;

    explicit RtmptTunnel(NetConnectionIO& transport);
    ~RtmptTunnel();
    RtmptTunnel(const RtmptTunnel&) = delete;
    RtmptTunnel& operator=(const RtmptTunnel&) = delete;

    void setContentType(const std::string& contentType);
    // True when a session exists.
    bool open(const std::string& host, int32_t port, bool secure);
    // Posts `command` + "/" + session id + "/" + sequence with the body; the count, or -1.
    int32_t request(const char* command, const uint8_t* body, size_t count);
    int32_t send(const uint8_t* bytes, size_t count) { return request("/send", bytes, count); }
    // 0 without sending when an answer waits, else the "/idle" request's result.
    int32_t idle();
    // Bytes of the answers: the count, 0 when the session ended, -1 when cancelled, when
    // an answer's first byte is even or missing, or when an answer broke off.
    int32_t receive(uint8_t* buffer, size_t count);
    void close();
    // Sets `cancelled` and ends the read of the answer being read.
    void cancel();

    bool hasSession() const;
    std::string host() const;
    uint32_t pollInterval() const { return m_pollInterval; }
    int32_t maxPipelined() const { return m_maxPipelined; }

    std::atomic<bool> cancelled{false};

private:
    struct Response {
        std::unique_ptr<PlatformHttpClient> request;
        bool firstBytePending = true;
    };

    std::unique_ptr<PlatformHttpClient> makeClient() const;
    std::unique_ptr<PlatformHttpClient> post(const std::string& host, bool secure, const std::string& path,
                                             const uint8_t* body, size_t count);
    // Reads the answer's first line (at most `limit` bytes); false when it ended first.
    bool readLine(PlatformHttpClient& request, size_t limit, std::string& line, bool& ended);
    // The current response is done with: forgotten by `cancel`, then destroyed.
    void dropCurrent();
    bool openSession(const std::string& host, bool secure, std::string& sessionId);
    // Whether the ident answer may replace `host`.
    bool identUsable(const std::string& host, const std::string& ident) const;
    bool stopRequested() const;
    size_t responseCount() const;

    NetConnectionIO& m_transport;
    mutable std::recursive_mutex m_lock;
    bool m_requestInProgress = false;
    std::string m_host;
    // Written by an open and a close, which may meet.
    std::atomic<int32_t> m_port{0};
    bool m_secure = false;
    uint32_t m_sequence = 0;
    mutable std::mutex m_responsesLock;
    std::deque<Response> m_responses;
    std::unique_ptr<Response> m_current;
    std::string m_sessionId;
    std::atomic<uint32_t> m_pollInterval{0};
    uint32_t m_lastPoll = 0;
    std::mutex m_clientLock;
    PlatformHttpClient* m_openingClient = nullptr;
    PlatformHttpClient* m_requestClient = nullptr;
    PlatformHttpClient* m_readingClient = nullptr;
    std::string m_contentType;
    bool m_hasContentType = false;
    std::atomic<int32_t> m_maxPipelined{1};
};

}  // namespace net
