#include "api/net/sockets/SocketObject.h"

#include <unistd.h>

#include "ApiCallsPackage.vantor.net.h"
#include "ApiCallsPackage.vantor.utils.h"
#include "api/net/sockets/ScriptSocketConnection.h"
#include "api/utils/TimerObject.h"
#include "avm1/actions/ActionList.h"
#include "net/sockets/SocketPolicyConnect.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/net/PlayerSocketAccess.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/bytes/DataInput.h"
#include "vm/builtins/bytes/DataOutput.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace PlayerErrorId = coreplayer::PlayerErrorId;
using coreplayer::SecurityContext;

// The unread bytes of the connection as a data input.
class SocketObject::Reader final : public DataInput {
public:
    Reader(SocketObject& owner, ScriptSocketConnection& connection)
        : m_owner(owner), m_connection(connection) {
        endian = owner.m_endian;
        objectEncoding = owner.m_objectEncoding;
    }
    Toplevel* toplevel() const override { return m_owner.toplevel(); }
    uint32_t available() override { return m_connection.receiveBuffer.available(); }
    void read(void* buffer, uint32_t count) override {
        checkEOF(count);
        if (count != 0) m_connection.receiveBuffer.read(buffer, count, false);
    }

private:
    SocketObject& m_owner;
    ScriptSocketConnection& m_connection;
};

// The connection's send buffer as a data output.
class SocketObject::Writer final : public DataOutput {
public:
    Writer(SocketObject& owner, ScriptSocketConnection& connection)
        : m_owner(owner), m_connection(connection) {
        endian = owner.m_endian;
        objectEncoding = owner.m_objectEncoding;
    }
    Toplevel* toplevel() const override { return m_owner.toplevel(); }
    void write(const void* buffer, uint32_t count) override { m_connection.sendBytes(buffer, count); }

private:
    SocketObject& m_owner;
    ScriptSocketConnection& m_connection;
};

namespace {

// Raises the count of object reads and writes in progress while it lives.
struct AmfCall {
    explicit AmfCall(uint32_t& depth) : depth(depth) { ++depth; }
    ~AmfCall() { --depth; }
    uint32_t& depth;
};

String* newSocketText(AvmCore* core, const std::string& text) {
    return core->newStringUTF8FromCString(text.c_str());
}

}  // namespace

SocketObject::SocketObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

SocketObject::~SocketObject() {
    if (ScriptSocketConnection* connection = m_connection) {
        m_connection = nullptr;
        connection->detach();
    }
}

bool SocketObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

coreplayer::CorePlayer* SocketObject::player() const {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    return playerCore ? playerCore->player() : nullptr;
}

ScriptSocketConnection& SocketObject::requireConnection() {
    if (!m_connection) toplevel()->throwIOError(PlayerErrorId::InvalidSocket);
    return *m_connection;
}

void SocketObject::requireApplicationCaller(Toplevel* toplevel) {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
    SecurityContext* caller = playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    if (!caller || (caller->sandboxType != SecurityContext::kApplication &&
                    caller->sandboxType != SecurityContext::kRuntime))
        playerToplevel->throwSecurityError(PlayerErrorId::ApplicationFeatureOnly);
}

void SocketObject::closeConnection() {
    if (ScriptSocketConnection* connection = m_connection) connection->detach();
}

void SocketObject::connectionGone(ScriptSocketConnection* connection, bool securityFailure) {
    if (m_connection != connection) return;
    m_failureFlag = securityFailure;
    m_connection = nullptr;
}

void SocketObject::stopTimeoutTimer() {
    ScriptObject* timer = abcblock::Api::vantor_net_Socket::instance::get_private_timeoutTimer_(this);
    if (timer) abcblock::Api::vantor_utils_Timer::instance::call_stop(static_cast<TimerObject*>(timer));
}

// ----- connecting

void SocketObject::internalConnect(String* host, int32_t port) {
    connectStarting();
    auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel());
    SecurityContext* caller = playerToplevel->getCallerSecurityContext();
    m_securityContext = caller;
    closeConnection();
    coreplayer::CorePlayer* owner = player();
    AvmCore* vm = core();
    if (owner && owner->getNetworkingMode() == coreplayer::CorePlayer::kNetworkingNone)
        playerToplevel->throwSecurityError(
            PlayerErrorId::NetworkingNotAllowed, newSocketText(vm, caller->url),
            vm->newConstantStringLatin1("vantor.net::Socket/connect()"), vm->newConstantStringLatin1("none"));
    if (port < 0 || port > 65535) playerToplevel->throwSecurityError(PlayerErrorId::InvalidSocketPort);
    if (host && host->length() != 0)
        m_host = utf8Copy(host);
    else
        m_host = net::UrlResolution(caller->url).getHost();
    if (caller->sandboxType == SecurityContext::kLocalWithFile)
        playerToplevel->throwSecurityError(PlayerErrorId::LocalFileSocketRefused);
    connectTo(m_host, port, false);
}

void SocketObject::connectTo(const std::string& host, int32_t port, bool retry,
                             const net::SocketAddress& tried) {
    closeConnection();
    m_failureFlag = false;
    coreplayer::CorePlayer* owner = player();
    coreplayer::CoreGlobals* process = owner ? owner->globals() : nullptr;
    if (!process || !process->asyncManager) {
        connectionFailed();
        return;
    }
    const bool secure = isSecure();
    auto* connection =
        secure ? new ScriptSocketConnection(*process->asyncManager, &owner->asyncMessageOwner,
                                            owner->getEffectiveSwfVersion(), owner->swfVersionLevel, *this)
               : new ScriptSocketConnection(*process->asyncManager, &owner->asyncMessageOwner,
                                            owner->getEffectiveSwfVersion(), *this);
    m_connection = connection;

    const net::SocketPolicyTarget target = net::socketPolicyTarget(host, port, secure);
    if (!coreplayer::socketsReach(*process, host)) {
        AvmCore* vm = core();
        reportingErrors([&] {
            dispatchSecurityErrorEvent(PlayerErrorId::CannotLoadData,
                                       newSocketText(vm, m_securityContext ? m_securityContext->url : ""),
                                       newSocketText(vm, target.targetText));
        });
        if (m_connection == connection) connection->securityFailure = false;
        if (m_connection == connection) connection->detach();
        return;
    }
    net::SocketConnectRequest request;
    request.requesterUrl = m_securityContext ? m_securityContext->url : std::string();
    request.requesterSandbox = m_securityContext ? m_securityContext->sandboxType : SecurityContext::kRemote;
    request.host = host;
    request.port = port;
    request.secure = secure;
    request.retry = retry;
    request.triedAddress = tried;
    Zunder::ASyncManager& registry = *process->asyncManager;
    const int64_t id = connection->id();
    auto live = [&registry, id]() -> ScriptSocketConnection* {
        return dynamic_cast<ScriptSocketConnection*>(registry.findById(id));
    };
    net::connectAfterPolicyCheck(
        *connection, registry, request, owner->socketCheckDecider(),
        [live] {
            if (ScriptSocketConnection* refused = live()) refused->securityFailure = true;
        },
        [live] {
            if (ScriptSocketConnection* failed = live())
                if (SocketObject* socket = failed->socket()) socket->connectionFailed();
        });
}

void SocketObject::attachAccepted(int fd) {
    closeConnection();
    m_failureFlag = false;
    coreplayer::CorePlayer* owner = player();
    coreplayer::CoreGlobals* process = owner ? owner->globals() : nullptr;
    if (!process || !process->asyncManager) {
        ::close(fd);
        return;
    }
    m_connection = new ScriptSocketConnection(*process->asyncManager, &owner->asyncMessageOwner,
                                              owner->getEffectiveSwfVersion(), *this, fd);
}

String* SocketObject::internalGetSecurityErrorMessage(String* host, int32_t port) {
    auto* playerToplevel = static_cast<coreplayer::PlayerToplevel*>(toplevel());
    SecurityContext* caller = playerToplevel->getCallerSecurityContext();
    AvmCore* vm = core();
    std::string target = host ? utf8Copy(host) : std::string();
    target += ":" + std::to_string(port);
    return vm->formatErrorMessageV(PlayerErrorId::CannotLoadData,
                                   newSocketText(vm, caller ? caller->url : ""), newSocketText(vm, target));
}

bool SocketObject::didFailureOccur() {
    if (!m_connection) return m_failureFlag;
    m_connection->failureQueried = true;
    return m_connection->securityFailure;
}

void SocketObject::internalClose() {
    ScriptSocketConnection& connection = requireConnection();
    if (m_amfDepth > 0) toplevel()->throwIOError(PlayerErrorId::InvalidSocket);
    connection.detach();
}

void SocketObject::internalOnError() {
    connectionFailed();
}

bool SocketObject::wasCalledByAppContent(String* apiVersion) {
    if (!m_securityContext || m_securityContext->sandboxType != SecurityContext::kApplication) return false;
    if (!apiVersion || apiVersion->length() == 0) return true;
    if (!apiVersion->equalsLatin1("hesk2.0")) return false;
    coreplayer::CorePlayer* owner = player();
    return owner && owner->swfVersionLevel > 7;
}

// ----- what the connection tells

void SocketObject::connectionConnected() {
    if (m_connection && m_connection->failureQueried) {
        m_connection->securityFailure = true;
        closeConnection();
        return;
    }
    reportingErrors([&] {
        stopTimeoutTimer();
        dispatchPlainEvent(core()->internStringLatin1("connect"));
    });
}

void SocketObject::connectionData(const uint8_t* data, uint32_t length) {
    if (!m_connection) return;
    m_connection->receiveBuffer.append(data, length);
    reportingErrors(
        [&] { dispatchProgressEvent(core()->internStringLatin1("socketData"), false, false, length, 0); });
}

void SocketObject::connectionClosed() {
    reportingErrors([&] { dispatchPlainEvent(core()->internStringLatin1("close")); });
    closeConnection();
}

void SocketObject::connectionSendProgress(uint32_t pending, uint32_t sent) {
    coreplayer::CorePlayer* owner = player();
    const int32_t version = m_securityContext ? m_securityContext->swfVersion
                            : owner           ? owner->getEffectiveSwfVersion()
                                              : 0;
    if (version < 13) return;
    reportingErrors([&] {
        dispatchProgressEvent(core()->internStringLatin1("outputProgress"), false, false, pending, sent);
    });
}

void SocketObject::connectionFailed() {
    reportingErrors([&] {
        stopTimeoutTimer();
        dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, PlayerErrorId::SocketError,
                             newSocketText(core(), m_host));
    });
    closeConnection();
}

// ----- reads

void SocketObject::readBytes(ScriptObject* bytes, uint32_t offset, uint32_t length) {
    ScriptSocketConnection& connection = requireConnection();
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    Reader(*this, connection).readBytes(static_cast<ByteArrayObject*>(bytes)->byteArray(), offset, length);
}

bool SocketObject::readBoolean() {
    return Reader(*this, requireConnection()).readBoolean();
}

int32_t SocketObject::readByte() {
    return int8_t(Reader(*this, requireConnection()).readU8());
}

uint32_t SocketObject::readUnsignedByte() {
    return Reader(*this, requireConnection()).readU8();
}

int32_t SocketObject::readShort() {
    return int16_t(Reader(*this, requireConnection()).readU16());
}

uint32_t SocketObject::readUnsignedShort() {
    return Reader(*this, requireConnection()).readU16();
}

int32_t SocketObject::readInt() {
    return int32_t(Reader(*this, requireConnection()).readU32());
}

uint32_t SocketObject::readUnsignedInt() {
    return Reader(*this, requireConnection()).readU32();
}

double SocketObject::readFloat() {
    return Reader(*this, requireConnection()).readFloat();
}

double SocketObject::readDouble() {
    return Reader(*this, requireConnection()).readDouble();
}

String* SocketObject::readMultiByte(uint32_t length, String* charSet) {
    ScriptSocketConnection& connection = requireConnection();
    if (!charSet) toplevel()->throwNullArgumentError("charSet");
    return Reader(*this, connection).readMultiByte(length, charSet);
}

String* SocketObject::readUTF() {
    return Reader(*this, requireConnection()).readUTF();
}

String* SocketObject::readUTFBytes(uint32_t length) {
    return Reader(*this, requireConnection()).readUTFBytes(length);
}

Atom SocketObject::readObject() {
    ScriptSocketConnection& connection = requireConnection();
    AmfCall call(m_amfDepth);
    return Reader(*this, connection).readObject();
}

uint32_t SocketObject::get_bytesAvailable() {
    return requireConnection().receiveBuffer.available();
}

// ----- settings

void SocketObject::set_objectEncoding(uint32_t version) {
    if (version != DataIOBase::kAmf0 && version != DataIOBase::kAmf3)
        toplevel()->throwArgumentError(PlayerErrorId::InvalidEnumeration,
                                       core()->newConstantStringLatin1("objectEncoding"));
    m_objectEncoding = version;
}

String* SocketObject::get_endian() {
    return core()->internStringLatin1(m_endian == DataIOBase::kLittleEndian ? "littleEndian" : "bigEndian");
}

void SocketObject::set_endian(String* type) {
    if (!type) toplevel()->throwNullArgumentError("endian");
    if (type->equalsLatin1("bigEndian"))
        m_endian = DataIOBase::kBigEndian;
    else if (type->equalsLatin1("littleEndian"))
        m_endian = DataIOBase::kLittleEndian;
    else
        toplevel()->throwArgumentError(PlayerErrorId::InvalidEnumeration,
                                       core()->newConstantStringLatin1("type"));
}

// ----- writes

void SocketObject::writeBytes(ScriptObject* bytes, uint32_t offset, uint32_t length) {
    ScriptSocketConnection& connection = requireConnection();
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    Writer(*this, connection).writeBytes(static_cast<ByteArrayObject*>(bytes)->byteArray(), offset, length);
}

void SocketObject::writeBoolean(bool value) {
    Writer(*this, requireConnection()).writeBoolean(value);
}

void SocketObject::writeByte(int32_t value) {
    Writer(*this, requireConnection()).writeU8(uint8_t(value));
}

void SocketObject::writeShort(int32_t value) {
    Writer(*this, requireConnection()).writeU16(uint16_t(value));
}

void SocketObject::writeInt(int32_t value) {
    Writer(*this, requireConnection()).writeU32(uint32_t(value));
}

void SocketObject::writeUnsignedInt(uint32_t value) {
    Writer(*this, requireConnection()).writeU32(value);
}

void SocketObject::writeFloat(double value) {
    Writer(*this, requireConnection()).writeFloat(value);
}

void SocketObject::writeDouble(double value) {
    Writer(*this, requireConnection()).writeDouble(value);
}

void SocketObject::writeMultiByte(String* value, String* charSet) {
    ScriptSocketConnection& connection = requireConnection();
    if (!value) toplevel()->throwNullArgumentError("value");
    if (!charSet) toplevel()->throwNullArgumentError("charSet");
    Writer(*this, connection).writeMultiByte(value, charSet);
}

void SocketObject::writeUTF(String* value) {
    ScriptSocketConnection& connection = requireConnection();
    if (!value) toplevel()->throwNullArgumentError("value");
    Writer(*this, connection).writeUTF(value);
}

void SocketObject::writeUTFBytes(String* value) {
    ScriptSocketConnection& connection = requireConnection();
    if (!value) toplevel()->throwNullArgumentError("value");
    Writer(*this, connection).writeUTFBytes(value);
}

void SocketObject::writeObject(Atom value) {
    ScriptSocketConnection& connection = requireConnection();
    AmfCall call(m_amfDepth);
    Writer(*this, connection).writeObject(value);
}

// ----- state

bool SocketObject::get_connected() {
    return m_connection && m_connection->state() == net::SocketConnection::Connected;
}

void SocketObject::flush() {
    requireConnection().flush();
}

uint32_t SocketObject::get_bytesPending() {
    ScriptSocketConnection& connection = requireConnection();
    return connection.cancelled() ? 0 : connection.sendBuffer().available();
}

String* SocketObject::get_localAddress() {
    requireApplicationCaller(toplevel());
    if (!m_connection) return nullptr;
    return newSocketText(core(), m_connection->localAddressString());
}

int32_t SocketObject::get_localPort() {
    requireApplicationCaller(toplevel());
    return m_connection ? m_connection->localPort() : 0;
}

String* SocketObject::get_remoteAddress() {
    requireApplicationCaller(toplevel());
    if (!m_connection) return nullptr;
    return newSocketText(core(), m_connection->peerAddressString());
}

int32_t SocketObject::get_remotePort() {
    requireApplicationCaller(toplevel());
    return m_connection ? m_connection->peerPort() : 0;
}

}  // namespace Quenvar
