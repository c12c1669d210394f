#pragma once
// A pair of socket streams to a host and port, read and written without blocking, plain
// or over TLS. A secure pair negotiates TLS as it is used: until the handshake is done a
// read answers 0 (after a short pause) and a write takes nothing; a failed handshake, like
// a closed or failed socket, answers -1. The peer's certificate is checked against the
// trust store for the host given (host/security/SecureTransport.h).
//
// Reads, writes and close are serialised by one lock, so the transport's threads may share
// a pair.

#include <cstdint>
#include <mutex>
#include <string>

#include "host/security/SecureTransport.h"

namespace host {

class CocoaSocketStreams {
public:
    // What `connectSecure` answers once the negotiation has started.
    static constexpr int32_t kSecureNegotiationStarted = 10;
    static constexpr int kPauseMs = 20;

    CocoaSocketStreams() = default;
    virtual ~CocoaSocketStreams();
    CocoaSocketStreams(const CocoaSocketStreams&) = delete;
    CocoaSocketStreams& operator=(const CocoaSocketStreams&) = delete;

    // Connects to the first address of `host` that takes the connection.
    bool connect(const std::string& host, int32_t port);
    // 0 when the connection failed, else `kSecureNegotiationStarted`.
    int32_t connectSecure(const std::string& host, int32_t port, bool secure);
    // Turning a connected plain pair into TLS is not offered: 0.
    int32_t startSecure(const std::string& /*host*/) { return 0; }
    // The bytes read; 0 when none are there yet; -1 when closed or failed.
    int32_t read(void* buffer, int32_t size);
    // The bytes taken; 0 when none can be taken now; -1 when failed.
    int32_t write(const void* bytes, int32_t count);
    bool close();

private:
    static OSStatus readFromSocket(SSLConnectionRef connection, void* data, size_t* length);
    static OSStatus writeToSocket(SSLConnectionRef connection, const void* data, size_t* length);
    // Moves the handshake on: 1 done, 0 not yet, -1 failed.
    int advanceHandshake();

    std::mutex m_lock;
    int m_fd = -1;
    SSLContextRef m_session = nullptr;
    bool m_handshakeDone = false;
    bool m_failed = false;
};

}  // namespace host
