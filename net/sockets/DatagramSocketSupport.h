#pragma once
// The engine half of a script datagram socket: its state (bound, connected, closed) and
// its checks, over one platform datagram socket operation that it creates at the first
// bind and that carries the receive thread. Addresses are numeric only: a host name, like
// an address that does not parse, is refused (2004) and never looked up.
//
// Received datagrams and late "too long" send errors reach the listener on the main
// thread as messages of the operation; once the support has cancelled its operation no
// message resolves any more, so a message that runs finds its support alive. When the
// operation ends without the support closing it (the player's shutdown cancels every
// operation), the support notices at its next use: it reports "close" when one is due
// and becomes closed.
//
// Failures come back as the script error they stand for; nothing throws.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zunder {
class ASyncManager;
class NetworkASyncPlayer;
}  // namespace Zunder

namespace net {

class DatagramSocketImpl;

class DatagramSocketSupport {
public:
    struct Failure {
        enum Kind : uint32_t { None = 0, IOError, RangeError, ArgumentError, IllegalOperationError };
        Kind kind = None;
        int32_t id = 0;
        explicit operator bool() const { return kind != None; }
        bool operator==(const Failure&) const = default;
    };
    static constexpr Failure kInvalidSocket{Failure::IOError, 2002};
    static constexpr Failure kBadPort{Failure::RangeError, 2003};
    static constexpr Failure kBadParameter{Failure::ArgumentError, 2004};
    static constexpr Failure kOutOfBounds{Failure::RangeError, 2006};
    static constexpr Failure kSocketError{Failure::IOError, 2031};
    static constexpr Failure kSendWhileConnected{Failure::IllegalOperationError, 3225};
    static constexpr int32_t kMessageTooLong = 3224;

    struct Datagram {
        std::string sourceAddress;
        uint32_t sourcePort = 0;
        std::string localAddress;
        uint32_t localPort = 0;
        std::vector<uint8_t> bytes;
    };
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onData(const Datagram& datagram) = 0;
        virtual void onIOError(int32_t errorId) = 0;
        virtual void onClose() = 0;
    };

    static constexpr uint32_t kReceiveBytes = 65536;
    static constexpr uint32_t kReceiveWaitMs = 100;
    static constexpr uint32_t kStopWaitMs = 2000;

    // `listener` may be null (the class's own copy, which only answers `isSupported`).
    DatagramSocketSupport(Zunder::ASyncManager& registry, Zunder::NetworkASyncPlayer* player,
                          Listener* listener, int32_t rootSwfVersion);
    // Shuts down without a "close" report.
    ~DatagramSocketSupport();
    DatagramSocketSupport(const DatagramSocketSupport&) = delete;
    DatagramSocketSupport& operator=(const DatagramSocketSupport&) = delete;

    bool isSupported() const { return m_rootSwfVersion > 30; }
    // A null or empty address is "0.0.0.0".
    Failure bind(int32_t port, const std::string* address);
    Failure connect(const std::string* address, int32_t port);
    Failure receive();
    Failure close();
    // The bytes are the whole of a script byte array; `offset` and `length` pick the part
    // sent (a length of 0: the rest from the offset).
    Failure send(const std::vector<uint8_t>& bytes, uint32_t offset, uint32_t length,
                 const std::string* address, int32_t port);

    bool connected();
    bool bound();
    bool closed() const { return m_closed; }
    std::optional<std::string> localAddress();
    std::optional<std::string> remoteAddress();
    uint32_t localPort();
    uint32_t remotePort();

    // Main thread, from the operation's messages.
    void deliverData(const Datagram& datagram);
    void deliverError();

private:
    // The operation while it lives; one that ended by itself is let go first.
    DatagramSocketImpl* liveOperation();
    void shutdown();
    void ended();
    Failure bindTo(int32_t port, const std::string& address);
    static void runReceiveThread(void* operation);

    Zunder::ASyncManager& m_registry;
    Zunder::NetworkASyncPlayer* const m_player;
    Listener* const m_listener;
    const int32_t m_rootSwfVersion;
    DatagramSocketImpl* m_operation = nullptr;
    int64_t m_operationId = 0;
    bool m_connected = false;
    bool m_bound = false;
    bool m_closed = false;
    bool m_closeEvent = true;
};

}  // namespace net
