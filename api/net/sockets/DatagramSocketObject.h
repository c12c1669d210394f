#pragma once
// The native half of a DatagramSocket: the engine's datagram socket support, made by the
// player's component factory, whose failures become the script errors they stand for and
// whose reports become "data" (a DatagramSocketDataEvent, made only for a listener),
// "ioError" 3224 for a datagram too long to send, and "close" when the socket ends without
// the script closing it. Only application and runtime content makes one (3205).
//
// Without a support (a player with no registry of network operations) every operation
// fails as on an invalid socket and the state reads as never bound.

#include <cstdint>
#include <memory>

#include "api/events/EventDispatcherObject.h"
#include "net/sockets/DatagramSocketSupport.h"

namespace Quenvar {

class DatagramSocketObject : public EventDispatcherObject, public net::DatagramSocketSupport::Listener {
public:
    DatagramSocketObject(VTable* vtable, ScriptObject* delegate);
    ~DatagramSocketObject() override;

    // The constructor's work: the support from the factory, then the caller's check.
    void construct();

    // ----- natives
    void bind(int32_t localPort, String* localAddress);
    void connect(String* remoteAddress, int32_t remotePort);
    void receive();
    void close();
    void send(ScriptObject* bytes, uint32_t offset, uint32_t length, String* address, int32_t port);
    bool get_connected();
    bool get_bound();
    String* get_localAddress();
    int32_t get_localPort();
    String* get_remoteAddress();
    int32_t get_remotePort();

    // ----- what the support reports
    void onData(const net::DatagramSocketSupport::Datagram& datagram) override;
    void onIOError(int32_t errorId) override;
    void onClose() override;

    // Throws the script error `failure` stands for, if any.
    static void raise(Toplevel* toplevel, net::DatagramSocketSupport::Failure failure);

private:
    net::DatagramSocketSupport& requireSupport();

    std::unique_ptr<net::DatagramSocketSupport> m_support;
};

}  // namespace Quenvar
