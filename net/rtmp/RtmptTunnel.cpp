#include "net/rtmp/RtmptTunnel.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <strings.h>

#include "net/fileref/PlatformHttpClient.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/url/HttpHeaders.h"
#include "net/url/IPAddress.h"

namespace net {

namespace {

void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(RtmptTunnel::kStepMs));
}

bool parseAddress(const std::string& text, IPAddress& address) {
    return address.parse(text, IPAddress::Brackets::NotAllowed) ||
           address.parse(text, IPAddress::Brackets::Required);
}

// Loopback (all of 127/8), private, link-local or unspecified, also in the IPv4-mapped
// IPv6 form: an address that reaches this device or its own network.
bool isInternal(const IPAddress& address) {
    const auto& bytes = address.bytes();
    if (address.family() == IPAddress::IPv6) {
        static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::equal(bytes.begin(), bytes.begin() + 12, kMapped)) {
            IPAddress inner;
            const std::string text = std::to_string(bytes[12]) + "." + std::to_string(bytes[13]) + "." +
                                     std::to_string(bytes[14]) + "." + std::to_string(bytes[15]);
            return parseAddress(text, inner) && isInternal(inner);
        }
    }
    if (address.family() == IPAddress::IPv4 && bytes[0] == 127) return true;
    return address.isLoopback() || address.isPrivate() || address.isLinkLocal() || address.isUnspecified();
}

}  // namespace

RtmptTunnel::RtmptTunnel(NetConnectionIO& transport) : m_transport(transport) {}

RtmptTunnel::~RtmptTunnel() = default;

void RtmptTunnel::setContentType(const std::string& contentType) {
    std::lock_guard guard(m_lock);
    m_contentType = contentType;
    m_hasContentType = true;
}

bool RtmptTunnel::stopRequested() const {
    return cancelled || !m_transport.alive();
}

size_t RtmptTunnel::responseCount() const {
    std::lock_guard guard(m_responsesLock);
    return m_responses.size();
}

bool RtmptTunnel::hasSession() const {
    std::lock_guard guard(m_lock);
    return !m_sessionId.empty();
}

std::string RtmptTunnel::host() const {
    std::lock_guard guard(m_lock);
    return m_host;
}

std::unique_ptr<PlatformHttpClient> RtmptTunnel::makeClient() const {
    const NetConnectionEnvironment& environment = m_transport.environment();
    return std::make_unique<PlatformHttpClient>(HttpExchangeSettings{
        environment.clock, environment.socketFactory, environment.network, environment.connectLimitMs});
}

std::unique_ptr<PlatformHttpClient> RtmptTunnel::post(const std::string& host, bool secure,
                                                      const std::string& path, const uint8_t* body,
                                                      size_t count) {
    std::unique_ptr<PlatformHttpClient> request = makeClient();
    std::string contentType;
    bool hasContentType;
    {
        std::lock_guard guard(m_lock);
        contentType = m_contentType;
        hasContentType = m_hasContentType;
    }
    {
        std::lock_guard guard(m_clientLock);
        m_openingClient = request.get();
    }
    const bool started =
        request->post(host, path, m_port, body, count, secure, hasContentType ? &contentType : nullptr);
    std::lock_guard guard(m_clientLock);
    m_openingClient = nullptr;
    if (!started) return nullptr;
    return request;
}

bool RtmptTunnel::readLine(PlatformHttpClient& request, size_t limit, std::string& line, bool& ended) {
    ended = false;
    while (line.size() < limit) {
        uint8_t byte;
        const int32_t got = request.readResponse(&byte, 1);
        if (got < 0) {
            ended = true;
            return false;
        }
        if (got == 0) {
            if (stopRequested()) return false;
            pause();
            continue;
        }
        if (byte == '\n') return true;
        if (byte != '\r') line.push_back(char(byte));
    }
    return false;
}

bool RtmptTunnel::identUsable(const std::string& host, const std::string& ident) const {
    IPAddress identAddress;
    if (!parseAddress(ident, identAddress)) return false;
    IPAddress hostAddress;
    const bool hostInternal = strcasecmp(host.c_str(), "localhost") == 0 ||
                              (parseAddress(host, hostAddress) && isInternal(hostAddress));
    if (!hostInternal && isInternal(identAddress)) return false;
    const auto& check = m_transport.environment().connectCheck;
    return !check || check(ident, m_port);
}

bool RtmptTunnel::openSession(const std::string& host, bool secure, std::string& sessionId) {
    static const uint8_t kZero = 0;
    sessionId.clear();
    std::unique_ptr<PlatformHttpClient> opening = post(host, secure, "/open/1", &kZero, 1);
    if (!opening) return false;
    {
        std::lock_guard guard(m_clientLock);
        m_openingClient = opening.get();
    }
    std::string line;
    bool ended = false;
    const bool complete = readLine(*opening, kSessionIdLimit, line, ended);
    if (complete && !line.empty() && !stopRequested()) {
        sessionId = line;
        const HttpHeaders headers(opening->responseHeaders(), HttpHeaders::kTakeText);
        const int32_t value = std::atoi(headers.getHeader("X-RTMPT-Max-Pipelined-Requests").c_str());
        if (value > 0) m_maxPipelined = value;
    }
    std::lock_guard guard(m_clientLock);
    m_openingClient = nullptr;
    return !sessionId.empty();
}

bool RtmptTunnel::open(const std::string& host, int32_t port, bool secure) {
    static const uint8_t kZero = 0;
    close();
    cancelled = false;
    m_port = port;
    std::string target = host;
    bool usedIdent = false;
    if (!secure) {
        if (std::unique_ptr<PlatformHttpClient> ident = post(host, false, "/ztq/ident2", &kZero, 1)) {
            {
                std::lock_guard guard(m_clientLock);
                m_openingClient = ident.get();
            }
            std::string line;
            bool ended = false;
            const bool complete = readLine(*ident, kIdentLineLimit - 1, line, ended);
            if ((complete || ended) && identUsable(host, line)) {
                target = line;
                usedIdent = true;
            }
            std::lock_guard guard(m_clientLock);
            m_openingClient = nullptr;
        }
    }
    std::string sessionId;
    bool opened = !cancelled && openSession(target, secure, sessionId);
    if (!opened && usedIdent && !cancelled) {
        target = host;
        opened = openSession(target, secure, sessionId);
    }
    std::lock_guard guard(m_lock);
    if (!opened) {
        m_sessionId.clear();
        return false;
    }
    m_host = target;
    m_secure = secure;
    m_sequence = 0;
    m_sessionId = sessionId;
    return true;
}

int32_t RtmptTunnel::request(const char* command, const uint8_t* body, size_t count) {
    while (responseCount() > size_t(m_maxPipelined.load())) {
        if (stopRequested()) return -1;
        pause();
    }
    for (;;) {
        {
            std::lock_guard guard(m_lock);
            if (!m_requestInProgress) {
                m_requestInProgress = true;
                break;
            }
        }
        if (cancelled) return -1;
        pause();
    }
    int32_t result = -1;
    std::string path, host;
    bool secure;
    {
        std::lock_guard guard(m_lock);
        if (!m_sessionId.empty())
            path = std::string(command) + "/" + m_sessionId + "/" + std::to_string(m_sequence++);
        host = m_host;
        secure = m_secure;
    }
    if (!path.empty()) {
        std::unique_ptr<PlatformHttpClient> made = makeClient();
        {
            std::lock_guard guard(m_clientLock);
            m_requestClient = made.get();
        }
        std::string contentType;
        bool hasContentType;
        {
            std::lock_guard guard(m_lock);
            contentType = m_contentType;
            hasContentType = m_hasContentType;
        }
        const bool started =
            made->post(host, path, m_port, body, count, secure, hasContentType ? &contentType : nullptr);
        {
            std::lock_guard guard(m_clientLock);
            m_requestClient = nullptr;
        }
        if (started) {
            std::lock_guard guard(m_responsesLock);
            m_responses.push_back(Response{std::move(made), true});
            result = int32_t(count);
        }
    }
    std::lock_guard guard(m_lock);
    if (std::string(command) == "/close") m_sessionId.clear();
    m_requestInProgress = false;
    return result;
}

int32_t RtmptTunnel::idle() {
    static const uint8_t kZero = 0;
    if (responseCount() > 0) return 0;
    return request("/idle", &kZero, 1);
}

int32_t RtmptTunnel::receive(uint8_t* buffer, size_t count) {
    if (!hasSession()) return 0;
    const auto& clock = m_transport.environment().clock;
    for (;;) {
        if (cancelled.exchange(false)) return -1;
        if (!m_current) {
            std::lock_guard guard(m_responsesLock);
            if (!m_responses.empty()) {
                m_current = std::make_unique<Response>(std::move(m_responses.front()));
                m_responses.pop_front();
                std::lock_guard clients(m_clientLock);
                m_readingClient = m_current->request.get();
            }
        }
        if (!m_current) {
            if (clock() - m_lastPoll >= m_pollInterval) m_transport.setIdleNeeded();
            pause();
            if (!hasSession()) return 0;
            continue;
        }
        // A cancel that came before the client could be aborted is seen here.
        if (cancelled) continue;
        if (m_current->firstBytePending) {
            uint8_t first;
            const int32_t got = m_current->request->readResponse(&first, 1);
            if (got <= 0 || (first & 1) == 0) {
                cancelled = false;
                return -1;
            }
            m_current->firstBytePending = false;
            m_pollInterval = uint32_t(first >> 1) * 32;
            m_lastPoll = clock();
            continue;
        }
        const int32_t got = m_current->request->readResponse(buffer, count);
        if (got > 0) {
            std::this_thread::yield();
            return got;
        }
        // An answer that broke off lost bytes of the stream: the stream cannot go on.
        const bool broken = m_current->request->answerFailed();
        dropCurrent();
        if (broken) return -1;
        pause();
    }
}

void RtmptTunnel::dropCurrent() {
    {
        std::lock_guard guard(m_clientLock);
        m_readingClient = nullptr;
    }
    m_current.reset();
}

void RtmptTunnel::cancel() {
    cancelled = true;
    std::lock_guard guard(m_clientLock);
    if (m_readingClient) m_readingClient->abort();
}

void RtmptTunnel::close() {
    static const uint8_t kZero = 0;
    if (hasSession()) {
        {
            std::lock_guard guard(m_clientLock);
            if (m_requestClient) m_requestClient->abort();
            if (m_readingClient) m_readingClient->abort();
        }
        {
            std::lock_guard guard(m_responsesLock);
            m_responses.clear();
        }
        m_transport.wake();
        // The goodbye's answer is not awaited.
        const bool wasCancelled = cancelled.exchange(false);
        request("/close", &kZero, 1);
        cancelled = wasCancelled;
    } else {
        std::lock_guard guard(m_clientLock);
        if (m_openingClient) m_openingClient->abort();
    }
    std::lock_guard guard(m_lock);
    m_host.clear();
    m_port = 0;
    m_secure = false;
    m_sequence = 0;
    {
        std::lock_guard responses(m_responsesLock);
        m_responses.clear();
    }
    dropCurrent();
    m_maxPipelined = 1;
    m_sessionId.clear();
}

}  // namespace net
