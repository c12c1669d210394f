#pragma once
// The native half of a Socket: a TCP connection of the player's, reached after the
// socket-policy check, with the bytes received kept until the script reads them in the
// socket's byte order and object encoding, and the bytes written kept until `flush`.
//
// Every `connect` makes a new connection and lets the previous one go without events. A
// connection keeps its Socket alive while it is attached; it detaches on `close`, on the
// peer's close, on a failure and on a refusal, and the registry of asynchronous
// operations deletes it once cancelled, so a dead connection never reaches the script.
//
// The events: "connect", "socketData" (the count of new bytes), "outputProgress" (from
// content version 13), "close" when the peer closes, "ioError" 2031 for a refused or
// broken connection, "securityError" 2048 when the player's settings forbid the host. A
// refusal of the policy check dispatches nothing: the script half's time-out reports it,
// through `didFailureOccur`.
//
// The received bytes are bounded: above `kReceiveBound` unread bytes the connection stops
// reading, and the system's window holds the sender until the script has read some, so
// memory stays bounded and nothing is dropped.

#include <cstdint>
#include <string>

#include "ApiSlotStorage.h"
#include "api/events/EventDispatcherObject.h"
#include "net/sockets/SocketAddress.h"
#include "vm/core/Atom.h"

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class ScriptSocketConnection;

class SocketObject : public EventDispatcherObject {
public:
    static constexpr uint32_t kReceiveBound = 4u << 20;

    SocketObject(VTable* vtable, ScriptObject* delegate);
    ~SocketObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // ----- natives
    String* internalGetSecurityErrorMessage(String* host, int32_t port);
    void internalConnect(String* host, int32_t port);
    bool didFailureOccur();
    void internalClose();
    void internalOnError();
    bool wasCalledByAppContent(String* apiVersion);
    void readBytes(ScriptObject* bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    Atom readObject();
    uint32_t get_bytesAvailable();
    uint32_t get_objectEncoding() { return m_objectEncoding; }
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);
    void writeBytes(ScriptObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom value);
    bool get_connected();
    void flush();
    uint32_t get_bytesPending();
    String* get_localAddress();
    int32_t get_localPort();
    String* get_remoteAddress();
    int32_t get_remotePort();

    // ----- the engine's side
    // SecurityError 3205 unless the caller of the running native is application or
    // runtime content (a Socket's addresses, a ServerSocket).
    static void requireApplicationCaller(Toplevel* toplevel);
    // A new connection to `host` and `port` behind the access check; `retry` (after a
    // connect to the host's known address `tried` failed) takes no known address for it
    // and never `tried` again.
    void connectTo(const std::string& host, int32_t port, bool retry,
                   const net::SocketAddress& tried = net::SocketAddress());
    // Takes a descriptor a server socket accepted: connected at once, no connect started.
    void attachAccepted(int fd);

    // A SecureSocket's connections run TLS, after a policy check of its own.
    virtual bool isSecure() const { return false; }
    // A script's connect begins (before its checks).
    virtual void connectStarting() {}
    // The connection's connect ended, with its TLS result code.
    virtual void connectEnded(uint32_t /*result*/) {}

    // ----- what the connection tells
    void connectionConnected();
    void connectionData(const uint8_t* data, uint32_t length);
    void connectionClosed();
    void connectionSendProgress(uint32_t pending, uint32_t sent);
    // Stops the time-out, dispatches "ioError" 2031 and lets the connection go.
    void connectionFailed();
    // The connection is going: it no longer reaches this socket.
    void connectionGone(ScriptSocketConnection* connection, bool securityFailure);

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_net_Socket::instance::Slots m_slots{};

private:
    class Reader;
    class Writer;

    coreplayer::CorePlayer* player() const;
    // IOError 2002 without a connection.
    ScriptSocketConnection& requireConnection();
    // Detaches and closes the current connection, without events.
    void closeConnection();
    void stopTimeoutTimer();

    ScriptSocketConnection* m_connection = nullptr;
    uint32_t m_amfDepth = 0;
    bool m_failureFlag = false;
    std::string m_host;
    coreplayer::SecurityContext* m_securityContext = nullptr;
    uint32_t m_endian = 0;
    uint32_t m_objectEncoding = 3;
};

}  // namespace Quenvar
