/*
 * Sends one POST over a WireStream and takes the answer apart without waiting for it: the caller
 * polls `read`, which first collects the head and then hands out body bytes. Bytes that arrived
 * behind the head are kept in `m_early` and go out before anything newer from the wire. `start`
 * has to come first, since it connects the stream and starts the silence clock that `read`
 * measures against. A wire error or a bad head is remembered in `m_failed`, so later reads return
 * -1 at once.
 */
#include "net/rtmp/TunnelRequest.h"

#include <algorithm>
#include <cstring>

#include <strings.h>

namespace net {

bool TunnelRequest::start(const std::string& host, int32_t port, bool secure, const std::string& path,
                          const uint8_t* body, size_t count, const std::string* contentType,
                          uint32_t connectLimitMs) {
    std::string bare = host;
    // An IPv6 literal loses its brackets for the connect and the TLS peer name and gets them back
    // in the Host header: "[::1]" connects to "::1" and, on port 80, sends "Host: [::1]:80".
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    if (!m_wire.connect(bare, port, false, connectLimitMs)) return false;
    if (secure && m_wire.startTls(bare, connectLimitMs) != WireStream::kTlsOk) return false;
    const bool ipv6 = bare.find(':') != std::string::npos;
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: " + (ipv6 ? "[" + bare + "]" : bare) + ":" +
                       std::to_string(port) + "\r\n";
    if (contentType) head += "Content-Type: " + *contentType + "\r\n";
    // Asking the server to close lets an answer without a Content-Length end with the connection.
    head += "Content-Length: " + std::to_string(count) + "\r\nConnection: close\r\n\r\n";
    std::string request = head;
    request.append(reinterpret_cast<const char*>(body), count);
    m_lastData = std::chrono::steady_clock::now();
    return m_wire.send(reinterpret_cast<const uint8_t*>(request.data()), request.size()) >= 0;
}

// False with `m_failed` unset means the head is still incomplete; the next call goes on from the
// bytes already in `m_head`.
bool TunnelRequest::readHead() {
    uint8_t buffer[1024];
    for (;;) {
        const int32_t got = m_wire.receive(buffer, sizeof buffer, 0);
        if (got < 0) {
            m_failed = true;
            return false;
        }
        if (got == 0) return false;
        m_lastData = std::chrono::steady_clock::now();
        m_head.append(reinterpret_cast<const char*>(buffer), size_t(got));
        const size_t end = m_head.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (m_head.size() > 65536) m_failed = true;
            if (m_failed) return false;
            continue;
        }
        m_early = m_head.substr(end + 4);
        // Keeping the last header's own line break lets `header` find an end for each line, and
        // its loop stops when nothing follows that break.
        m_head.resize(end + 2);
        m_headDone = true;
        // Twelve characters are the least that holds a status: in "HTTP/1.1 200" the code begins
        // at offset 9.
        if (m_head.size() < 12 || m_head.compare(0, 5, "HTTP/") != 0) {
            m_failed = true;
            return false;
        }
        m_status = std::atoi(m_head.c_str() + 9);
        if (m_status < 200 || m_status > 299) m_failed = true;
        if (const auto length = header("Content-Length"))
            m_length = std::strtoull(length->c_str(), nullptr, 10);
        return !m_failed;
    }
}

int32_t TunnelRequest::read(uint8_t* buffer, size_t count) {
    if (m_failed) return -1;
    if (!m_headDone && !readHead()) {
        if (m_failed) return -1;
        if (std::chrono::steady_clock::now() - m_lastData > std::chrono::milliseconds(kSilenceLimitMs))
            return -1;
        return 0;
    }
    // The cap keeps reads inside the declared length: with 100 declared and 90 read, a request for
    // 50 is cut to 10, and the one after it is cut to 0 and reports the end.
    if (m_length) count = size_t(std::min<uint64_t>(count, *m_length - m_bodyRead));
    if (m_length && count == 0) return -1;
    if (!m_early.empty()) {
        const size_t n = std::min(count, m_early.size());
        std::memcpy(buffer, m_early.data(), n);
        m_early.erase(0, n);
        m_bodyRead += n;
        return int32_t(n);
    }
    const int32_t got = m_wire.receive(buffer, count, 0);
    if (got < 0) {
        m_failed = true;
        return -1;
    }
    if (got == 0) {
        if (std::chrono::steady_clock::now() - m_lastData > std::chrono::milliseconds(kSilenceLimitMs))
            return -1;
        return 0;
    }
    m_lastData = std::chrono::steady_clock::now();
    m_bodyRead += uint64_t(got);
    return got;
}

std::optional<std::string> TunnelRequest::header(const std::string& name) const {
    for (size_t at = m_head.find("\r\n"); at != std::string::npos && at + 2 < m_head.size();) {
        const size_t lineStart = at + 2;
        const size_t lineEnd = m_head.find("\r\n", lineStart);
        const std::string line = m_head.substr(lineStart, lineEnd - lineStart);
        const size_t colon = line.find(':');
        if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
            size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            return line.substr(value);
        }
        at = lineEnd;
    }
    return std::nullopt;
}

void TunnelRequest::cancel() {
    // `abort` outlasts the close and is tested by WireStream::connect, so a cancel that comes
    // before `start` still makes that `start` fail.
    m_wire.abort = true;
    m_wire.close();
}

}  // namespace net
