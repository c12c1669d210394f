#pragma once
// One HTTP POST of the tunnel and its answer, on a connection of its own. `start` sends
// the request; `read` then gives the answer's body as it arrives without waiting. An
// answer other than 2xx, a connection that ends early, or 10 seconds without a byte end
// the body.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "net/rtmp/WireStream.h"

namespace net {

class TunnelRequest {
public:
    static constexpr uint32_t kSilenceLimitMs = 10000;

    explicit TunnelRequest(WireStream::SocketFactory factory) : m_wire(std::move(factory)) {}

    bool start(const std::string& host, int32_t port, bool secure, const std::string& path,
               const uint8_t* body, size_t count, const std::string* contentType, uint32_t connectLimitMs);
    // Body bytes: the count, 0 when none are there yet, -1 at the end.
    int32_t read(uint8_t* buffer, size_t count);
    // A response header, found without regard to case; only once the head is in.
    std::optional<std::string> header(const std::string& name) const;
    void cancel();

private:
    bool readHead();

    WireStream m_wire;
    std::string m_head;
    std::string m_early;  // body bytes that came with the head
    bool m_headDone = false;
    bool m_failed = false;
    int m_status = 0;
    std::optional<uint64_t> m_length;
    uint64_t m_bodyRead = 0;
    std::chrono::steady_clock::time_point m_lastData;
};

}  // namespace net
