// The compiled bodies of Socket and XMLSocket. A Socket's connect starts its time-out
// timer before the native connect; when the timer fires first, application content of
// the current API generation hears "ioError", and other content the security error
// prepared at connect unless the socket came up with no failure recorded. An XMLSocket
// works through a Socket of its own: it sends each message followed by a zero byte,
// and splits what arrives at the zero bytes into "data" events, keeping an unfinished
// message for the next block. A ServerSocket's members forward to its natives; its
// constructor lets only application content make one. A SecureSocket is made only where
// TLS is offered, connects as a Socket does and gives the status of its server's
// certificate from the result code of its last connect. A DatagramSocket's constructor
// makes its native half's support and lets only application content make one; a
// DatagramSocketDataEvent stores what its constructor is given through its own setters.

#include "ApiCallsPackage.vantor.events.h"
#include "ApiCallsPackage.vantor.net.h"
#include "ApiCallsPackage.vantor.utils.h"
#include "ApiScripts.h"
#include "api/ApiClassLookup.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/net/sockets/DatagramSocketObject.h"
#include "api/net/sockets/SecureSocketClass.h"
#include "api/net/sockets/SecureSocketObject.h"
#include "api/net/sockets/ServerSocketObject.h"
#include "api/net/sockets/SocketObject.h"
#include "api/utils/TimerObject.h"
#include "net/sockets/SecureSocketConnection.h"
#include "scriptlib/api/events/EventBodySupport.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/Atom.h"
#include "vm/core/AvmCore.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/methods/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Api::code {

using namespace ::Quenvar;

namespace Socket = vantor_net_Socket;
namespace XMLSocket = vantor_net_XMLSocket;
namespace Timer = vantor_utils_Timer;
namespace ServerSocketConnectEvent = vantor_events_ServerSocketConnectEvent;
namespace EventDispatcher = vantor_events_EventDispatcher;
namespace DatagramSocketDataEvent = vantor_events_DatagramSocketDataEvent;

namespace {

constexpr uint32_t kDefaultTimeout = 20000;
constexpr uint32_t kMinTimeout = 250;

TimerObject* timerOf(SocketObject* self) {
    return static_cast<TimerObject*>(Socket::instance::get_private_timeoutTimer_(self));
}

SocketObject* internalSocketOf(ScriptObject* self) {
    return static_cast<SocketObject*>(XMLSocket::instance::get_private_internalSocket_(self));
}

}  // namespace

// ----- Socket

Atom vantor_net_Socket_iinit(SocketObject* self, ::Quenvar::String* p_host, int32_t p_port, MethodEnv* env) {
    Socket::instance::storeSlotDefaults(self, env);
    Socket::constructBase(self, nullptr, env);
    Socket::instance::call_private_init_(self);
    if (p_host) Socket::instance::call_connect(self, p_host, p_port);
    return kUndefinedAtom;
}

// Runs once: a later call keeps the time-out a script set.
Atom vantor_net_Socket_instance_private_init_(SocketObject* self, MethodEnv* env) {
    if (timerOf(self)) return kUndefinedAtom;
    Socket::instance::set_private_timeout_(self, kDefaultTimeout);
    auto* timer = static_cast<TimerObject*>(constructBlockClass(env->toplevel(), ClassBlock::Api,
                                                                vantor_utils_Timer::classIndex,
                                                                {uintToAtom(kDefaultTimeout), intToAtom(0)}));
    Socket::instance::set_private_timeoutTimer_(self, timer);
    const Atom onTimeout =
        eventBodies::getProperty(env, self->toAtom(), multinames::private_vantor_net_Socket_onTimeout);
    timer->addListener(bodies::poolString(env, strings::timer), atomObject(onTimeout), false, 0, false);
    return kUndefinedAtom;
}

Atom vantor_net_Socket_instance_connect(SocketObject* self, ::Quenvar::String* p_host, int32_t p_port,
                                        MethodEnv* env) {
    Socket::instance::call_private_init_(self);
    ::Quenvar::String* message = self->internalGetSecurityErrorMessage(p_host, p_port);
    ScriptObject* event =
        constructBlockClass(env->toplevel(), ClassBlock::Api, vantor_events_SecurityErrorEvent::classIndex,
                            {stringToAtom(bodies::poolString(env, strings::securityError)), kFalseAtom,
                             kFalseAtom, stringToAtom(message), intToAtom(0)});
    Socket::instance::set_private_timeoutEvent_(self, event);
    TimerObject* timer = timerOf(self);
    Timer::instance::call_reset(timer);
    Timer::instance::call_set_delay(timer, double(Socket::instance::get_private_timeout_(self)));
    Timer::instance::call_start(timer);
    self->internalConnect(p_host, p_port);
    return kUndefinedAtom;
}

uint32_t vantor_net_Socket_instance_get_timeout(SocketObject* self, MethodEnv* /*env*/) {
    return Socket::instance::get_private_timeout_(self);
}

Atom vantor_net_Socket_instance_set_timeout(SocketObject* self, uint32_t p_value, MethodEnv* /*env*/) {
    Socket::instance::set_private_timeout_(self, p_value < kMinTimeout ? kMinTimeout : p_value);
    return kUndefinedAtom;
}

Atom vantor_net_Socket_instance_private_onTimeout(SocketObject* self, ScriptObject* /*p_event*/,
                                                  MethodEnv* env) {
    Timer::instance::call_stop(timerOf(self));
    if (self->wasCalledByAppContent(bodies::poolString(env, strings::appContentApi))) {
        self->internalOnError();
        return kUndefinedAtom;
    }
    if (!self->didFailureOccur() && self->get_connected()) return kUndefinedAtom;
    EventDispatcher::instance::call_dispatchEvent(
        self, static_cast<EventObject*>(Socket::instance::get_private_timeoutEvent_(self)));
    return kUndefinedAtom;
}

Atom vantor_net_Socket_instance_close(SocketObject* self, MethodEnv* /*env*/) {
    Socket::instance::call_private_init_(self);
    TimerObject* timer = timerOf(self);
    Timer::instance::call_stop(timer);
    Timer::instance::call_reset(timer);
    self->internalClose();
    return kUndefinedAtom;
}

// ----- SecureSocket

Atom vantor_net_SecureSocket_iinit(SecureSocketObject* self, MethodEnv* env) {
    static_cast<SecureSocketClass*>(
        blockClass(env->toplevel(), ClassBlock::Api, vantor_net_SecureSocket::classIndex))
        ->requireSupported();
    vantor_net_SecureSocket::constructBase(self, nullptr, 0, env);
    return kUndefinedAtom;
}

Atom vantor_net_SecureSocket_instance_connect(SecureSocketObject* self, ::Quenvar::String* p_host,
                                              int32_t p_port, MethodEnv* env) {
    return vantor_net_Socket_instance_connect(self, p_host, p_port, env);
}

::Quenvar::String* vantor_net_SecureSocket_instance_get_serverCertificateStatus(SecureSocketObject* self,
                                                                                MethodEnv* env) {
    if (!self->getConnectionResultSet())
        return env->core()->internStringLatin1(net::serverCertificateStatus(false, 0));
    return vantor_net_SecureSocket::instance::call_private_connectionResultToCertStatus(
        self, self->getConnectionResult());
}

::Quenvar::String* vantor_net_SecureSocket_instance_private_connectionResultToCertStatus(
    SecureSocketObject* /*self*/, uint32_t p_result, MethodEnv* env) {
    return env->core()->internStringLatin1(net::serverCertificateStatus(true, p_result));
}

// ----- XMLSocket

Atom vantor_net_XMLSocket_iinit(EventDispatcherObject* self, ::Quenvar::String* p_host, int32_t p_port,
                                MethodEnv* env) {
    XMLSocket::instance::storeSlotDefaults(self, env);
    XMLSocket::constructBase(self, nullptr, env);
    Toplevel* toplevel = env->toplevel();
    XMLSocket::instance::set_private_rcvBuffer_(self, ByteArrayObject::create(toplevel));
    XMLSocket::instance::set_private_bytesInPacket_(self, 0);
    auto* socket = static_cast<SocketObject*>(
        constructBlockClass(toplevel, ClassBlock::Api, Socket::classIndex,
                            {p_host ? stringToAtom(p_host) : kNullObjectAtom, intToAtom(p_port)}));
    XMLSocket::instance::set_private_internalSocket_(self, socket);
    ScriptObject* reflect = atomObject(
        eventBodies::getProperty(env, self->toAtom(), multinames::private_vantor_net_XMLSocket_reflectEvent));
    ScriptObject* scan = atomObject(eventBodies::getProperty(
        env, self->toAtom(), multinames::private_vantor_net_XMLSocket_scanAndSendEvent));
    for (uint32_t type : {strings::close, strings::connect, strings::ioError, strings::securityError})
        socket->addListener(bodies::poolString(env, type), reflect, false, 0, false);
    socket->addListener(bodies::poolString(env, strings::socketData), scan, false, 0, false);
    return kUndefinedAtom;
}

Atom vantor_net_XMLSocket_instance_connect(EventDispatcherObject* self, ::Quenvar::String* p_host,
                                           int32_t p_port, MethodEnv* /*env*/) {
    Socket::instance::call_connect(internalSocketOf(self), p_host, p_port);
    return kUndefinedAtom;
}

Atom vantor_net_XMLSocket_instance_send(EventDispatcherObject* self, Atom p_object, MethodEnv* env) {
    const bool isXml = isObjectAtom(p_object) && p_object != kNullObjectAtom &&
                       dynamic_cast<XMLObject*>(atomObject(p_object)) != nullptr;
    ::Quenvar::String* text;
    if (isXml) {
        text = env->core()->toXMLString(p_object);
    } else {
        Atom receiver = p_object;
        const Atom method = eventBodies::getProperty(env, p_object, multinames::toString);
        text = env->core()->coerceToString(callAtom(env->toplevel(), method, 0, &receiver));
    }
    SocketObject* socket = internalSocketOf(self);
    Socket::instance::call_writeUTFBytes(socket, text);
    Socket::instance::call_writeByte(socket, 0);
    Socket::instance::call_flush(socket);
    return kUndefinedAtom;
}

int32_t vantor_net_XMLSocket_instance_get_timeout(EventDispatcherObject* self, MethodEnv* /*env*/) {
    return int32_t(Socket::instance::call_get_timeout(internalSocketOf(self)));
}

Atom vantor_net_XMLSocket_instance_set_timeout(EventDispatcherObject* self, int32_t p_value,
                                               MethodEnv* /*env*/) {
    Socket::instance::call_set_timeout(internalSocketOf(self), uint32_t(p_value));
    return kUndefinedAtom;
}

Atom vantor_net_XMLSocket_instance_close(EventDispatcherObject* self, MethodEnv* /*env*/) {
    Socket::instance::call_close(internalSocketOf(self));
    return kUndefinedAtom;
}

bool vantor_net_XMLSocket_instance_get_connected(EventDispatcherObject* self, MethodEnv* /*env*/) {
    return Socket::instance::call_get_connected(internalSocketOf(self));
}

Atom vantor_net_XMLSocket_instance_private_reflectEvent(EventDispatcherObject* self, ScriptObject* p_event,
                                                        MethodEnv* /*env*/) {
    EventDispatcher::instance::call_dispatchEvent(self, static_cast<EventObject*>(p_event));
    return kUndefinedAtom;
}

// The new bytes go after the unfinished message, which starts the buffer; each zero byte
// ends a message, whose text (the zero byte counted) is read from its start.
Atom vantor_net_XMLSocket_instance_private_scanAndSendEvent(EventDispatcherObject* self,
                                                            ScriptObject* /*p_event*/, MethodEnv* env) {
    auto* buffer = static_cast<ByteArrayObject*>(XMLSocket::instance::get_private_rcvBuffer_(self));
    SocketObject* socket = internalSocketOf(self);
    const uint32_t remembered = buffer->get_position();
    if (Socket::instance::call_get_bytesAvailable(socket) != 0)
        Socket::instance::call_readBytes(socket, buffer, remembered, 0);
    buffer->set_position(remembered);
    uint32_t inPacket = XMLSocket::instance::get_private_bytesInPacket_(self);
    const uint32_t count = buffer->get_bytesAvailable();
    uint32_t start = 0;
    for (uint32_t i = inPacket, end = inPacket + count; i < end; ++i) {
        ++inPacket;
        if (buffer->byteArray().readableArray()[i] != 0) continue;
        buffer->set_position(start);
        ::Quenvar::String* text = buffer->readUTFBytes(inPacket);
        auto* event = static_cast<EventObject*>(
            constructBlockClass(env->toplevel(), ClassBlock::Api, vantor_events_DataEvent::classIndex,
                                {stringToAtom(bodies::poolString(env, strings::data)), kFalseAtom, kFalseAtom,
                                 stringToAtom(text)}));
        EventDispatcher::instance::call_dispatchEvent(self, event);
        start += inPacket;
        inPacket = 0;
    }
    if (inPacket == 0) {
        buffer->set_length(0);
        buffer->set_position(0);
    } else {
        uint8_t* bytes = buffer->byteArray().writableArray();
        for (uint32_t i = 0; i < inPacket; ++i) bytes[i] = bytes[start + i];
        buffer->set_length(inPacket);
        buffer->set_position(inPacket);
    }
    XMLSocket::instance::set_private_bytesInPacket_(self, inPacket);
    return kUndefinedAtom;
}

// ----- ServerSocket

Atom vantor_net_ServerSocket_iinit(ServerSocketObject* self, MethodEnv* env) {
    vantor_net_ServerSocket::constructBase(self, nullptr, env);
    self->requireApplicationCaller();
    return kUndefinedAtom;
}

Atom vantor_net_ServerSocket_instance_bind(ServerSocketObject* self, int32_t p_localPort,
                                           ::Quenvar::String* p_localAddress, MethodEnv* /*env*/) {
    self->internalBind(p_localPort, p_localAddress);
    return kUndefinedAtom;
}

Atom vantor_net_ServerSocket_instance_close(ServerSocketObject* self, MethodEnv* /*env*/) {
    self->internalClose();
    return kUndefinedAtom;
}

Atom vantor_net_ServerSocket_instance_listen(ServerSocketObject* self, int32_t p_backlog,
                                             MethodEnv* /*env*/) {
    self->internalListen(p_backlog);
    return kUndefinedAtom;
}

bool vantor_net_ServerSocket_instance_get_listening(ServerSocketObject* self, MethodEnv* /*env*/) {
    return self->internalListening();
}

bool vantor_net_ServerSocket_instance_get_bound(ServerSocketObject* self, MethodEnv* /*env*/) {
    return self->internalBound();
}

// ----- ServerSocketConnectEvent

Atom vantor_events_ServerSocketConnectEvent_iinit(EventObject* self, ::Quenvar::String* p_type,
                                                  bool p_bubbles, bool p_cancelable, SocketObject* p_socket,
                                                  MethodEnv* env) {
    ServerSocketConnectEvent::instance::storeSlotDefaults(self, env);
    ServerSocketConnectEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    ServerSocketConnectEvent::instance::call_set_socket(self, p_socket);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_ServerSocketConnectEvent_instance_clone(EventObject* self, MethodEnv* env) {
    return eventBodies::cloneEvent(
        env, ServerSocketConnectEvent::classIndex, self,
        {eventBodies::objectAtom(ServerSocketConnectEvent::instance::call_get_socket(self))});
}

::Quenvar::String* vantor_events_ServerSocketConnectEvent_instance_toString(EventObject* self,
                                                                            MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::ServerSocketConnectEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::socket});
}

SocketObject* vantor_events_ServerSocketConnectEvent_instance_get_socket(EventObject* self,
                                                                         MethodEnv* /*env*/) {
    return static_cast<SocketObject*>(ServerSocketConnectEvent::instance::get_private_m_socket(self));
}

Atom vantor_events_ServerSocketConnectEvent_instance_set_socket(EventObject* self, SocketObject* p_value,
                                                                MethodEnv* /*env*/) {
    ServerSocketConnectEvent::instance::set_private_m_socket(self, p_value);
    return kUndefinedAtom;
}

// ----- DatagramSocket

Atom vantor_net_DatagramSocket_iinit(DatagramSocketObject* self, MethodEnv* env) {
    vantor_net_DatagramSocket::constructBase(self, nullptr, env);
    self->construct();
    return kUndefinedAtom;
}

// ----- DatagramSocketDataEvent

Atom vantor_events_DatagramSocketDataEvent_iinit(EventObject* self, ::Quenvar::String* p_type, bool p_bubbles,
                                                 bool p_cancelable, ::Quenvar::String* p_srcAddress,
                                                 int32_t p_srcPort, ::Quenvar::String* p_dstAddress,
                                                 int32_t p_dstPort, ScriptObject* p_data, MethodEnv* env) {
    DatagramSocketDataEvent::instance::storeSlotDefaults(self, env);
    DatagramSocketDataEvent::constructBase(self, p_type, p_bubbles, p_cancelable, env);
    DatagramSocketDataEvent::instance::call_set_srcAddress(self, p_srcAddress);
    DatagramSocketDataEvent::instance::call_set_srcPort(self, p_srcPort);
    DatagramSocketDataEvent::instance::call_set_dstAddress(self, p_dstAddress);
    DatagramSocketDataEvent::instance::call_set_dstPort(self, p_dstPort);
    DatagramSocketDataEvent::instance::call_set_data(self, p_data);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_DatagramSocketDataEvent_instance_clone(EventObject* self, MethodEnv* env) {
    namespace Event = DatagramSocketDataEvent::instance;
    return eventBodies::cloneEvent(
        env, DatagramSocketDataEvent::classIndex, self,
        {stringToAtom(Event::call_get_srcAddress(self)), intToAtom(Event::call_get_srcPort(self)),
         stringToAtom(Event::call_get_dstAddress(self)), intToAtom(Event::call_get_dstPort(self)),
         eventBodies::objectAtom(Event::call_get_data(self))});
}

::Quenvar::String* vantor_events_DatagramSocketDataEvent_instance_toString(EventObject* self,
                                                                           MethodEnv* env) {
    return eventBodies::describeEvent(
        env, self, strings::DatagramSocketDataEvent,
        {strings::type, strings::bubbles, strings::cancelable, strings::srcAddress, strings::srcPort,
         strings::dstAddress, strings::dstPort, strings::data});
}

::Quenvar::String* vantor_events_DatagramSocketDataEvent_instance_get_srcAddress(EventObject* self,
                                                                                 MethodEnv* /*env*/) {
    return DatagramSocketDataEvent::instance::get_private_srcAddress_(self);
}

Atom vantor_events_DatagramSocketDataEvent_instance_set_srcAddress(EventObject* self,
                                                                   ::Quenvar::String* p_value,
                                                                   MethodEnv* /*env*/) {
    DatagramSocketDataEvent::instance::set_private_srcAddress_(self, p_value);
    return kUndefinedAtom;
}

int32_t vantor_events_DatagramSocketDataEvent_instance_get_srcPort(EventObject* self, MethodEnv* /*env*/) {
    return DatagramSocketDataEvent::instance::get_private_srcPort_(self);
}

Atom vantor_events_DatagramSocketDataEvent_instance_set_srcPort(EventObject* self, int32_t p_value,
                                                                MethodEnv* /*env*/) {
    DatagramSocketDataEvent::instance::set_private_srcPort_(self, p_value);
    return kUndefinedAtom;
}

::Quenvar::String* vantor_events_DatagramSocketDataEvent_instance_get_dstAddress(EventObject* self,
                                                                                 MethodEnv* /*env*/) {
    return DatagramSocketDataEvent::instance::get_private_dstAddress_(self);
}

Atom vantor_events_DatagramSocketDataEvent_instance_set_dstAddress(EventObject* self,
                                                                   ::Quenvar::String* p_value,
                                                                   MethodEnv* /*env*/) {
    DatagramSocketDataEvent::instance::set_private_dstAddress_(self, p_value);
    return kUndefinedAtom;
}

int32_t vantor_events_DatagramSocketDataEvent_instance_get_dstPort(EventObject* self, MethodEnv* /*env*/) {
    return DatagramSocketDataEvent::instance::get_private_dstPort_(self);
}

Atom vantor_events_DatagramSocketDataEvent_instance_set_dstPort(EventObject* self, int32_t p_value,
                                                                MethodEnv* /*env*/) {
    DatagramSocketDataEvent::instance::set_private_dstPort_(self, p_value);
    return kUndefinedAtom;
}

ScriptObject* vantor_events_DatagramSocketDataEvent_instance_get_data(EventObject* self, MethodEnv* /*env*/) {
    return DatagramSocketDataEvent::instance::get_private_data_(self);
}

Atom vantor_events_DatagramSocketDataEvent_instance_set_data(EventObject* self, ScriptObject* p_value,
                                                             MethodEnv* /*env*/) {
    DatagramSocketDataEvent::instance::set_private_data_(self, p_value);
    return kUndefinedAtom;
}

}  // namespace abcblock::Api::code
