#pragma once
// The HTTP tunnel under a media-server connection: the chunk stream's bytes travel in
// POST requests ("/open", "/send", "/idle", "/close") and come back in their answers.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

class NetConnectionIO;

class RtmptTunnel {
public:
    explicit RtmptTunnel(NetConnectionIO& transport) : m_transport(transport) {}

    void setContentType(const std::string& contentType) { m_contentType = contentType; }
    bool open(const std::string& host, int32_t port, bool secure);
    int32_t send(const uint8_t* bytes, size_t count);
    int32_t receive(uint8_t* buffer, size_t count);
    int32_t idle();
    void close();

    std::atomic<bool> cancelled{false};

private:
    NetConnectionIO& m_transport;
    std::string m_contentType;
};

}  // namespace net
