#pragma once
// A media server for tests, written apart from the engine's chunk stream: it listens on
// a loopback address and an ephemeral port, runs the server side of the handshake,
// reads the client's chunks (following its Set Chunk Size) and writes messages in chunks
// of its own chunk size. It can answer an HTTP CONNECT first, as a proxy in front of
// itself, and speak TLS with a test certificate. Every read ends by a deadline.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackHttpServer.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

// ----- AMF0 values as bytes
inline void appendAmfString(Bytes& out, const std::string& text) {
    out.push_back(0x02);
    out.push_back(uint8_t(text.size() >> 8));
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
// A member of an AMF0 object whose value is a string: its name, then the value.
inline std::string amfNamedString(const std::string& name, const std::string& value) {
    Bytes bytes{uint8_t(name.size() >> 8), uint8_t(name.size())};
    bytes.insert(bytes.end(), name.begin(), name.end());
    appendAmfString(bytes, value);
    return std::string(bytes.begin(), bytes.end());
}
inline void appendAmfNumber(Bytes& out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    out.push_back(0x00);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(uint8_t(bits >> shift));
}
inline void appendAmfNull(Bytes& out) {
    out.push_back(0x05);
}
// An object of string members.
inline void appendAmfObject(Bytes& out, const std::vector<std::pair<std::string, std::string>>& members) {
    out.push_back(0x03);
    for (const auto& [name, value] : members) {
        out.push_back(uint8_t(name.size() >> 8));
        out.push_back(uint8_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        appendAmfString(out, value);
    }
    out.insert(out.end(), {0x00, 0x00, 0x09});
}
inline Bytes amfCommand(const std::string& name, double transaction) {
    Bytes out;
    appendAmfString(out, name);
    appendAmfNumber(out, transaction);
    return out;
}
// The command name and transaction id at the start of a command payload; false when the
// payload does not start that way.
inline bool readAmfCommand(const Bytes& payload, std::string& name, double& transaction) {
    if (payload.size() < 3 || payload[0] != 0x02) return false;
    const size_t length = size_t(payload[1]) << 8 | payload[2];
    if (payload.size() < 3 + length + 9 || payload[3 + length] != 0x00) return false;
    name.assign(payload.begin() + 3, payload.begin() + 3 + long(length));
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits = bits << 8 | payload[4 + length + i];
    std::memcpy(&transaction, &bits, 8);
    return true;
}

inline Bytes word(uint32_t value) {
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

struct PeerMessage {
    uint8_t type = 0;
    uint32_t streamId = 0;
    uint32_t timestamp = 0;
    uint32_t chunkStream = 0;
    Bytes payload;
};

// One accepted client.
class RtmpPeer {
public:
    RtmpPeer(int fd, SSL_CTX* tls) : m_fd(fd) {
        timeval timeout{static_cast<time_t>(testsupport::kDeadline), 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (tls) {
            m_session = SSL_new(tls);
            SSL_set_fd(m_session, fd);
            m_tlsOk = SSL_accept(m_session) == 1;
        }
    }
    ~RtmpPeer() {
        if (m_session) {
            SSL_shutdown(m_session);
            SSL_free(m_session);
        }
        ::close(m_fd);
    }
    RtmpPeer(const RtmpPeer&) = delete;
    RtmpPeer& operator=(const RtmpPeer&) = delete;

    bool tlsOk() const { return m_tlsOk; }

    bool readExact(uint8_t* buffer, size_t count) {
        for (size_t done = 0; done < count;) {
            const ssize_t got = m_session ? SSL_read(m_session, buffer + done, int(count - done))
                                          : recv(m_fd, buffer + done, count - done, 0);
            if (got <= 0) return false;
            done += size_t(got);
        }
        m_bytesRead += count;
        return true;
    }
    bool write(const uint8_t* bytes, size_t count) {
        if (m_session) return SSL_write(m_session, bytes, int(count)) == int(count);
        for (size_t sent = 0; sent < count;) {
            const ssize_t put = ::send(m_fd, bytes + sent, count - sent, MSG_NOSIGNAL);
            if (put <= 0) return false;
            sent += size_t(put);
        }
        return true;
    }
    bool write(const Bytes& bytes) { return write(bytes.data(), bytes.size()); }
    bool write(const std::string& text) {
        return write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    // The request of an HTTP CONNECT, up to its blank line.
    std::string readHttpHead() {
        std::string text;
        uint8_t byte;
        while (text.find("\r\n\r\n") == std::string::npos && readExact(&byte, 1)) text.push_back(char(byte));
        return text;
    }

    // The server side of the handshake; false when the client's bytes are not as they
    // should be (version 3, C2 echoing S1).
    bool handshake() {
        uint8_t c0c1[1 + 1536];
        if (!readExact(c0c1, sizeof c0c1) || c0c1[0] != 3) return false;
        Bytes s(1 + 1536 + 1536);
        s[0] = 3;
        for (size_t i = 9; i < 1 + 1536; ++i) s[i] = uint8_t(i * 7 + 1);
        std::memcpy(s.data() + 1 + 1536, c0c1 + 1, 1536);
        if (!write(s)) return false;
        uint8_t c2[1536];
        if (!readExact(c2, sizeof c2)) return false;
        return std::memcmp(c2 + 8, s.data() + 1 + 8, 1536 - 8) == 0;
    }

    // The next message of the client (control messages too); Set Chunk Size is followed.
    bool readMessage(PeerMessage& out) {
        for (;;) {
            uint8_t basic;
            if (!readExact(&basic, 1)) return false;
            const uint8_t format = basic >> 6;
            uint32_t id = basic & 0x3F;
            if (id == 0 || id == 1) {
                uint8_t extra[2] = {};
                if (!readExact(extra, id == 0 ? 1 : 2)) return false;
                id = id == 0 ? 64u + extra[0] : 64u + extra[0] + 256u * extra[1];
            }
            Inbound& stream = m_inbound[id];
            static constexpr size_t kHeader[4] = {11, 7, 3, 0};
            uint8_t header[11];
            if (!readExact(header, kHeader[format])) return false;
            const bool starting = !stream.inProgress;
            if (format < 3) {
                const uint32_t value = uint32_t(header[0]) << 16 | uint32_t(header[1]) << 8 | header[2];
                stream.extended = value == 0xFFFFFF;
                stream.timestampField = value;
            }
            if (format < 2) {
                stream.length = uint32_t(header[3]) << 16 | uint32_t(header[4]) << 8 | header[5];
                stream.type = header[6];
            }
            if (format == 0) std::memcpy(&stream.streamId, header + 7, 4);
            uint32_t timestamp = stream.timestampField;
            if (stream.extended) {
                uint8_t extended[4];
                if (!readExact(extended, 4)) return false;
                timestamp = uint32_t(extended[0]) << 24 | uint32_t(extended[1]) << 16 |
                            uint32_t(extended[2]) << 8 | extended[3];
            }
            if (starting) {
                // A new message under a format 3 header repeats the previous header's
                // timestamp field as its delta.
                stream.timestamp = format == 0 ? timestamp : stream.timestamp + timestamp;
                stream.payload.clear();
                stream.inProgress = true;
            }
            const size_t take = std::min<size_t>(m_chunkSizeIn, stream.length - stream.payload.size());
            const size_t at = stream.payload.size();
            stream.payload.resize(at + take);
            if (take && !readExact(stream.payload.data() + at, take)) return false;
            if (stream.payload.size() < stream.length) continue;
            out.type = stream.type;
            out.streamId = stream.streamId;
            out.timestamp = stream.timestamp;
            out.chunkStream = id;
            out.payload = stream.payload;
            stream.payload.clear();
            stream.inProgress = false;
            if (out.type == 1 && out.payload.size() >= 4)
                m_chunkSizeIn = uint32_t(out.payload[0]) << 24 | uint32_t(out.payload[1]) << 16 |
                                uint32_t(out.payload[2]) << 8 | out.payload[3];
            return true;
        }
    }
    // The next message of `type`, skipping others; false at the deadline or the end.
    bool readMessageOfType(uint8_t type, PeerMessage& out) {
        while (readMessage(out))
            if (out.type == type) return true;
        return false;
    }
    // The next command of the client, skipping everything else.
    bool readCommand(std::string& name, double& transaction, PeerMessage& out) {
        while (readMessageOfType(20, out))
            if (readAmfCommand(out.payload, name, transaction)) return true;
        return false;
    }

    // Writes one message in chunks of the peer's chunk size, with a full header first.
    bool sendMessage(uint32_t chunkStream, uint8_t type, uint32_t streamId, uint32_t timestamp,
                     const Bytes& payload) {
        Bytes out;
        const auto basic = [&](uint8_t format) {
            if (chunkStream < 64) {
                out.push_back(uint8_t(format << 6 | chunkStream));
            } else if (chunkStream < 320) {
                out.push_back(uint8_t(format << 6));
                out.push_back(uint8_t(chunkStream - 64));
            } else {
                out.push_back(uint8_t(format << 6 | 1));
                out.push_back(uint8_t((chunkStream - 64) & 0xFF));
                out.push_back(uint8_t((chunkStream - 64) >> 8));
            }
        };
        const bool extended = timestamp >= 0xFFFFFF;
        basic(0);
        const uint32_t field = extended ? 0xFFFFFF : timestamp;
        out.insert(out.end(),
                   {uint8_t(field >> 16), uint8_t(field >> 8), uint8_t(field), uint8_t(payload.size() >> 16),
                    uint8_t(payload.size() >> 8), uint8_t(payload.size()), type, uint8_t(streamId),
                    uint8_t(streamId >> 8), uint8_t(streamId >> 16), uint8_t(streamId >> 24)});
        if (extended) {
            const Bytes stamp = word(timestamp);
            out.insert(out.end(), stamp.begin(), stamp.end());
        }
        for (size_t at = 0;;) {
            const size_t take = std::min<size_t>(m_chunkSizeOut, payload.size() - at);
            out.insert(out.end(), payload.begin() + long(at), payload.begin() + long(at + take));
            at += take;
            if (at >= payload.size()) break;
            basic(3);
            if (extended) {
                const Bytes stamp = word(timestamp);
                out.insert(out.end(), stamp.begin(), stamp.end());
            }
        }
        return write(out);
    }
    bool sendControl(uint8_t type, const Bytes& payload) { return sendMessage(2, type, 0, 0, payload); }
    bool setChunkSize(uint32_t size) {
        const bool sent = sendControl(1, word(size));
        m_chunkSizeOut = size;
        return sent;
    }
    bool sendCommand(const Bytes& payload, uint32_t streamId = 0) {
        return sendMessage(3, 20, streamId, 0, payload);
    }

    uint64_t bytesRead() const { return m_bytesRead; }

private:
    struct Inbound {
        uint32_t timestampField = 0;
        bool extended = false;
        uint32_t timestamp = 0;
        uint32_t length = 0;
        uint8_t type = 0;
        uint32_t streamId = 0;
        bool inProgress = false;
        Bytes payload;
    };

    int m_fd;
    SSL* m_session = nullptr;
    bool m_tlsOk = false;
    uint32_t m_chunkSizeIn = 128;
    uint32_t m_chunkSizeOut = 128;
    uint64_t m_bytesRead = 0;
    std::map<uint32_t, Inbound> m_inbound;
};

// A listening loopback socket that hands out accepted clients.
class RtmpTestServer {
public:
    // TLS with the authority's server certificate (or `leaf`) when one is given.
    explicit RtmpTestServer(bool ipv6 = false,
                            const testsupport::TestCertificateAuthority* authority = nullptr,
                            const testsupport::TestCertificateAuthority::Leaf* leaf = nullptr) {
        signal(SIGPIPE, SIG_IGN);
        if (authority) {
            m_tls = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(m_tls, leaf ? leaf->certificate : authority->serverCertificate());
            SSL_CTX_use_PrivateKey(m_tls, leaf ? leaf->key : authority->serverKey());
        }
        m_fd = testsupport::listenOnLoopback(ipv6, m_port);
    }
    // Plain, on the given IPv4 address of this machine.
    explicit RtmpTestServer(const std::string& ipv4Address) {
        signal(SIGPIPE, SIG_IGN);
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, ipv4Address.c_str(), &address.sin_addr);
        socklen_t length = sizeof address;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_fd, 8) != 0)
            return;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~RtmpTestServer() {
        if (m_fd >= 0) ::close(m_fd);
        if (m_tls) SSL_CTX_free(m_tls);
    }
    RtmpTestServer(const RtmpTestServer&) = delete;
    RtmpTestServer& operator=(const RtmpTestServer&) = delete;

    int port() const { return m_port; }

    // The next client, within the deadline; null when none came.
    std::unique_ptr<RtmpPeer> accept(bool tls = true) {
        pollfd waiting{m_fd, POLLIN, 0};
        if (poll(&waiting, 1, int(testsupport::kDeadline * 1000)) <= 0) return nullptr;
        const int client = ::accept(m_fd, nullptr, nullptr);
        if (client < 0) return nullptr;
        return std::make_unique<RtmpPeer>(client, tls ? m_tls : nullptr);
    }
    // The next client, past its handshake, and its first command; null when any step failed.
    std::unique_ptr<RtmpPeer> acceptFirstCommand(std::string& name, double& id, PeerMessage& message) {
        std::unique_ptr<RtmpPeer> peer = accept();
        if (!peer || !peer->handshake() || !peer->readCommand(name, id, message)) return nullptr;
        return peer;
    }
    // Whether a client is waiting to be accepted within `ms`.
    bool pending(int ms) {
        pollfd waiting{m_fd, POLLIN, 0};
        return poll(&waiting, 1, ms) > 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
    SSL_CTX* m_tls = nullptr;
};

// Runs `frame` every 5 ms, as the player's frames would, until `done` or the deadline;
// false at the deadline.
template <typename Frame, typename Done>
bool framesUntil(Frame frame, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kDeadline);
    while (std::chrono::steady_clock::now() < end) {
        frame();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A port that nothing listens on: bound, then released.
inline int closedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace nettest
