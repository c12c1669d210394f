/*
 * Runs a script's UDP socket as a small state machine over one operation listed in the registry.
 * Binding creates the operation; connecting, sending and receiving first bind to a system-chosen
 * port when nothing is bound yet. The public calls reach the operation through `liveOperation`,
 * because it can end without them. The receive thread turns datagrams into messages that come back
 * through `deliverData`, so it does not call the listener itself. Closing is final: a closed
 * support refuses to bind again.
 */
#include "net/sockets/DatagramSocketSupport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/net/NetworkASyncPlayer.h"
#include "base/text/VantorString.h"
#include "net/sockets/PlatformDatagramSocket.h"
#include "net/sockets/SocketResolve.h"

namespace net {

namespace {

std::string textOf(const Zunder::VantorString& string) {
    return string.buffer() ? std::string(string.buffer()) : std::string();
}

// Numeric addresses only; null when the text is no address.
const addrinfo* resolveNumeric(AddrInfoList& list, const std::string& address, int32_t port) {
    return list.resolve(address.c_str(), std::to_string(port).c_str(), AI_NUMERICHOST, AF_UNSPEC, SOCK_DGRAM,
                        IPPROTO_UDP);
}

// "0.0.0.0", "::", "0" and the like: nothing but zeros, dots and colons.
bool isUnspecifiedText(const std::string& address) {
    return std::all_of(address.begin(), address.end(),
                       [](char c) { return c == '0' || c == '.' || c == ':'; });
}

// Takes one datagram from the receive thread to the main thread. It owns its bytes, so the thread
// can reuse its buffer at once.
class DatagramDataMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    DatagramDataMessage(DatagramSocketSupport* support, DatagramSocketSupport::Datagram datagram)
        : m_support(support), m_datagram(std::move(datagram)) {}
    void handle(Zunder::NetworkASync*) override { m_support->deliverData(m_datagram); }

private:
    DatagramSocketSupport* m_support;
    DatagramSocketSupport::Datagram m_datagram;
};

class DatagramErrorMessage final : public Zunder::NetworkASyncMessageImpl {
public:
    explicit DatagramErrorMessage(DatagramSocketSupport* support) : m_support(support) {}
    void handle(Zunder::NetworkASync*) override { m_support->deliverError(); }

private:
    DatagramSocketSupport* m_support;
};

struct ReceiveThreadArguments {
    DatagramSocketImpl* operation;
    DatagramSocketSupport* support;
};

}  // namespace

DatagramSocketSupport::DatagramSocketSupport(Zunder::ASyncManager& registry,
                                             Zunder::NetworkASyncPlayer* player, Listener* listener,
                                             int32_t rootSwfVersion)
    : m_registry(registry), m_player(player), m_listener(listener), m_rootSwfVersion(rootSwfVersion) {}

DatagramSocketSupport::~DatagramSocketSupport() {
    // Cleared first, because `shutdown` may find the operation gone and would then report the
    // close through `ended`.
    m_closeEvent = false;
    shutdown();
}

DatagramSocketImpl* DatagramSocketSupport::liveOperation() {
    // Looked up by id, since the pointer may dangle once the registry has deleted the operation.
    if (m_operation && !m_registry.findById(m_operationId)) ended();
    return m_operation;
}

void DatagramSocketSupport::ended() {
    m_operation = nullptr;
    m_connected = m_bound = false;
    m_closed = true;
    // The state is already closed and the flag cleared before the call, so a listener that calls
    // back into the support causes no second report.
    if (m_closeEvent) {
        m_closeEvent = false;
        if (m_listener) m_listener->onClose();
    }
}

void DatagramSocketSupport::shutdown() {
    bool announce = false;
    if (DatagramSocketImpl* operation = liveOperation()) {
        // The order matters: cancelling ends the thread's loop, the wait lets its current receive
        // return, and only then is the socket closed. Receives wait 100 ms at most, so an idle
        // thread normally leaves well within the 2000 ms.
        operation->cancel();
        if (!operation->receiveThread().waitForExit(kStopWaitMs)) operation->receiveThread().cancel();
        operation->close();
        announce = m_closeEvent && !(m_player && m_player->isClosing());
        m_closeEvent = false;
    }
    // The registry deletes the operation once it is idle; nothing here touches it again.
    m_operation = nullptr;
    m_connected = m_bound = false;
    m_closed = true;
    if (announce && m_listener) m_listener->onClose();
}

DatagramSocketSupport::Failure DatagramSocketSupport::bind(int32_t port, const std::string* address) {
    return bindTo(port, address && !address->empty() ? *address : std::string("0.0.0.0"));
}

DatagramSocketSupport::Failure DatagramSocketSupport::bindTo(int32_t port, const std::string& address) {
    // A failed platform bind leaves `m_operation` set, so a later bind is refused here too. A bad
    // port or address creates nothing and may be followed by another try.
    if (bound() || m_closed || m_operation) return kInvalidSocket;
    // The cast catches negative ports as well: -1 becomes 4294967295. Port 0 passes and lets the
    // system choose.
    if (uint32_t(port) >= 65536) return kBadPort;
    AddrInfoList list;
    const addrinfo* entries = resolveNumeric(list, address, port);
    if (!entries) return kBadParameter;
    m_operation = PlatformDatagramSocket::create(m_registry, m_player);
    m_operationId = m_operation->id();
    m_closeEvent = true;
    if (!m_operation->bind(entries)) return kInvalidSocket;
    m_bound = true;
    return {};
}

DatagramSocketSupport::Failure DatagramSocketSupport::connect(const std::string* address, int32_t port) {
    // Dropped before the checks, so after a refused connect `send` treats the socket as
    // unconnected and asks for a destination.
    m_connected = false;
    if (port < 1 || port > 65535) return kBadPort;
    if (!address || address->empty() || isUnspecifiedText(*address)) return kBadParameter;
    AddrInfoList list;
    const addrinfo* entries = resolveNumeric(list, *address, port);
    if (!entries) return kBadParameter;
    if (!bound()) {
        // The wildcard follows the target's family, as an IPv4 socket cannot connect to an IPv6
        // address: a target of "::1" binds "::".
        if (Failure failed = bindTo(0, entries->ai_family == AF_INET ? "0.0.0.0" : "::")) return failed;
    } else {
        Zunder::VantorString local;
        uint32_t family = 0;
        if (!m_operation->getLocalAddress(&local, &family) || int(family) != entries->ai_family)
            return kInvalidSocket;
    }
    if (!m_operation->connect(entries)) return kInvalidSocket;
    m_connected = true;
    return {};
}

DatagramSocketSupport::Failure DatagramSocketSupport::receive() {
    // The result can be ignored: a failed bind leaves `m_bound` false, which the test below turns
    // into 2002.
    if (!bound()) bindTo(0, "0.0.0.0");
    DatagramSocketImpl* operation = liveOperation();
    if (!operation || !m_bound) return kInvalidSocket;
    if (!operation->receiveThread().isRunning()) {
        // Marked busy before the start, so the operation does not count as idle while its thread
        // is coming up; the mark is taken back if no thread runs.
        operation->setReceiving(true);
        operation->receiveThread().start(&DatagramSocketSupport::runReceiveThread,
                                         new ReceiveThreadArguments{operation, this},
                                         Zunder::TSafeThread::kSchedulingNormal, "DatagramSocket", nullptr);
        if (!operation->receiveThread().isRunning()) operation->setReceiving(false);
    }
    return {};
}

void DatagramSocketSupport::runReceiveThread(void* argument) {
    std::unique_ptr<ReceiveThreadArguments> arguments(static_cast<ReceiveThreadArguments*>(argument));
    DatagramSocketImpl* operation = arguments->operation;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReceiveBytes]);
    while (!operation->cancelled()) {
        int32_t length = int32_t(kReceiveBytes);
        Zunder::VantorString source, local;
        Datagram datagram;
        // Without data this returns after about 100 ms, and `continue` tests for cancellation
        // again. Failed reads and empty datagrams are dropped silently.
        if (!operation->receive(buffer.get(), &length, &source, &datagram.sourcePort, &local,
                                &datagram.localPort, kReceiveWaitMs) ||
            length < 1)
            continue;
        datagram.sourceAddress = textOf(source);
        datagram.localAddress = textOf(local);
        datagram.bytes.assign(buffer.get(), buffer.get() + length);
        operation->postMessage(new DatagramDataMessage(arguments->support, std::move(datagram)));
    }
    buffer.reset();
    // Must stay the last use of the operation: once it is idle, the registry may delete it.
    operation->setReceiving(false);
}

// Without a live operation, so before the first bind or after a close, the answer is 2002. A
// requested close reports no event, hence the cleared flag.
DatagramSocketSupport::Failure DatagramSocketSupport::close() {
    if (!liveOperation()) return kInvalidSocket;
    m_closeEvent = false;
    shutdown();
    return {};
}

DatagramSocketSupport::Failure DatagramSocketSupport::send(const std::vector<uint8_t>& bytes, uint32_t offset,
                                                           uint32_t length, const std::string* address,
                                                           int32_t port) {
    // With 10 bytes, offset 4 and length 0 send the last 6, while offset 4 and length 7 are out of
    // bounds. Offset 12 is clamped to 10, so length 0 then succeeds without sending or binding.
    // Comparing with `available` avoids an `offset + length` that could overflow.
    const uint32_t size = uint32_t(bytes.size());
    const uint32_t start = std::min(offset, size);
    const uint32_t available = size - start;
    const uint32_t count = length == 0 ? available : length;
    if (count > available) return kOutOfBounds;
    if (count == 0) return {};
    const uint8_t* data = bytes.data() + start;
    if (connected()) {
        if (address || port != 0) return kSendWhileConnected;
        // A datagram too long for the transport still returns success; error 3224 follows through
        // the posted message. Other failures give 2031 here but 2002 on the unconnected path
        // below.
        const uint32_t result = m_operation->send(data, count, nullptr);
        if (result == DatagramSocketImpl::kTooLongForTransport)
            m_operation->postMessage(new DatagramErrorMessage(this));
        if (result == DatagramSocketImpl::kSendFailed) return kSocketError;
        return {};
    }
    if (!address || address->empty()) return kBadParameter;
    if (port < 1 || port > 65535) return kBadPort;
    AddrInfoList list;
    const addrinfo* entries = resolveNumeric(list, *address, port);
    if (!entries) return kBadParameter;
    if (!bound()) {
        if (Failure failed = bindTo(0, entries->ai_family == AF_INET ? "0.0.0.0" : "::")) return failed;
    }
    const uint32_t result = m_operation->send(data, count, entries);
    if (result == DatagramSocketImpl::kTooLongForTransport)
        m_operation->postMessage(new DatagramErrorMessage(this));
    if (result == DatagramSocketImpl::kSendFailed) return kInvalidSocket;
    return {};
}

bool DatagramSocketSupport::connected() {
    // Called for its side effect: it resets the flags when the operation has ended by itself.
    liveOperation();
    return m_connected;
}

bool DatagramSocketSupport::bound() {
    liveOperation();
    return m_bound;
}

std::optional<std::string> DatagramSocketSupport::localAddress() {
    DatagramSocketImpl* operation = liveOperation();
    Zunder::VantorString text;
    // Having no operation and failing to read the address look the same to the caller.
    if (!operation || !operation->getLocalAddress(&text, nullptr)) return std::nullopt;
    return textOf(text);
}

std::optional<std::string> DatagramSocketSupport::remoteAddress() {
    DatagramSocketImpl* operation = liveOperation();
    Zunder::VantorString text;
    if (!operation || !operation->getRemoteAddress(&text, nullptr)) return std::nullopt;
    return textOf(text);
}

uint32_t DatagramSocketSupport::localPort() {
    DatagramSocketImpl* operation = liveOperation();
    return operation ? operation->getLocalPort() : 0;
}

uint32_t DatagramSocketSupport::remotePort() {
    DatagramSocketImpl* operation = liveOperation();
    return operation ? operation->getRemotePort() : 0;
}

void DatagramSocketSupport::deliverData(const Datagram& datagram) {
    if (m_listener) m_listener->onData(datagram);
}

void DatagramSocketSupport::deliverError() {
    if (m_listener) m_listener->onIOError(kMessageTooLong);
}

}  // namespace net
