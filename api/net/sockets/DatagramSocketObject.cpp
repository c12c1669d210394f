/*
 * Turns the script's datagram calls into calls on m_support, and the support's reports into
 * events. An operation first passes requireSupport, then hands the Failure it gets back to raise,
 * so a failure reaches the script as a thrown error and a success returns quietly. The state
 * getters throw nothing for a missing support and fall back to false, null or 0. In the other
 * direction the support calls onData, onIOError and onClose on this object, which it was given as
 * its listener in construct; these build and dispatch their events inside reportingErrors.
 */
#include "api/net/sockets/DatagramSocketObject.h"

#include <optional>
#include <string>

#include "ApiCallsPackage.vantor.events.h"
#include "api/ApiClassLookup.h"
#include "api/net/sockets/SocketObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace PlayerErrorId = coreplayer::PlayerErrorId;
using Support = net::DatagramSocketSupport;

namespace {

// The script's text as the support takes it: null stays absent.
std::optional<std::string> textOf(String* text) {
    // Absent and empty stay distinct: a null String gives nullopt, which the callers pass on as a
    // null pointer, while "" gives a pointer to an empty string.
    if (!text) return std::nullopt;
    return utf8Copy(text);
}

String* newText(AvmCore* core, const std::string& text) {
    return core->newStringUTF8FromCString(text.c_str());
}

}  // namespace

DatagramSocketObject::DatagramSocketObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

DatagramSocketObject::~DatagramSocketObject() = default;

void DatagramSocketObject::construct() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    // The support is made before the caller is checked, so a refused caller leaves by the throw
    // with m_support already filled.
    if (player) m_support.reset(player->componentFactory()->createDatagramSocketSupport(this));
    SocketObject::requireApplicationCaller(toplevel());
}

// Each kind except None leaves by a throw, so the cases need no break. A call that returns from
// here has succeeded: a failure of kind RangeError with id n, for example, becomes a RangeError n,
// while None just returns.
void DatagramSocketObject::raise(Toplevel* toplevel, Support::Failure failure) {
    switch (failure.kind) {
        case Support::Failure::None:
            return;
        case Support::Failure::IOError:
            toplevel->throwIOError(failure.id);
        case Support::Failure::RangeError:
            toplevel->throwRangeError(failure.id);
        case Support::Failure::ArgumentError:
            toplevel->throwArgumentError(failure.id);
        case Support::Failure::IllegalOperationError:
            toplevel->throwIllegalOperationError(failure.id);
    }
}

Support& DatagramSocketObject::requireSupport() {
    // With no support, raise throws and the dereference below is not reached. Operations therefore
    // call this before they touch the support.
    if (!m_support) raise(toplevel(), Support::kInvalidSocket);
    return *m_support;
}

// ----- natives

void DatagramSocketObject::bind(int32_t localPort, String* localAddress) {
    // The support receives a pointer into this local, which has to outlive the call; a temporary
    // made inside the conditional would not do.
    const std::optional<std::string> address = textOf(localAddress);
    raise(toplevel(), requireSupport().bind(localPort, address ? &*address : nullptr));
}

void DatagramSocketObject::connect(String* remoteAddress, int32_t remotePort) {
    const std::optional<std::string> address = textOf(remoteAddress);
    raise(toplevel(), requireSupport().connect(address ? &*address : nullptr, remotePort));
}

void DatagramSocketObject::receive() {
    raise(toplevel(), requireSupport().receive());
}

void DatagramSocketObject::close() {
    raise(toplevel(), requireSupport().close());
}

void DatagramSocketObject::send(ScriptObject* bytes, uint32_t offset, uint32_t length, String* address,
                                int32_t port) {
    // This check precedes requireSupport, so null bytes give the null argument error even on a
    // socket without a support.
    if (!bytes) toplevel()->throwNullArgumentError("bytes");
    Support& support = requireSupport();
    const ByteArray& array = static_cast<ByteArrayObject*>(bytes)->byteArray();
    // The whole array is copied from its first byte, whatever its position, and offset and length
    // go to the support unapplied. For a 10-byte array with offset 4 and length 3, the support
    // gets all 10 bytes together with 4 and 3, and any range failure is its to return.
    const std::vector<uint8_t> content(array.readableArray(), array.readableArray() + array.length());
    const std::optional<std::string> destination = textOf(address);
    raise(toplevel(), support.send(content, offset, length, destination ? &*destination : nullptr, port));
}

bool DatagramSocketObject::get_connected() {
    return m_support && m_support->connected();
}

bool DatagramSocketObject::get_bound() {
    return m_support && m_support->bound();
}

String* DatagramSocketObject::get_localAddress() {
    // A missing support and a support without an address both end as nullopt, which the script
    // sees as null.
    const std::optional<std::string> address = m_support ? m_support->localAddress() : std::nullopt;
    return address ? newText(core(), *address) : nullptr;
}

int32_t DatagramSocketObject::get_localPort() {
    return m_support ? int32_t(m_support->localPort()) : 0;
}

String* DatagramSocketObject::get_remoteAddress() {
    const std::optional<std::string> address = m_support ? m_support->remoteAddress() : std::nullopt;
    return address ? newText(core(), *address) : nullptr;
}

int32_t DatagramSocketObject::get_remotePort() {
    return m_support ? int32_t(m_support->remotePort()) : 0;
}

// ----- what the support reports

void DatagramSocketObject::onData(const Support::Datagram& datagram) {
    AvmCore* vm = core();
    String* type = vm->internStringLatin1("data");
    // Without a listener the datagram is dropped here, before a ByteArray or an event is allocated
    // for it.
    if (!hasListenersFor(type, false)) return;
    reportingErrors([&] {
        ByteArrayObject* bytes = ByteArrayObject::create(toplevel());
        // An empty datagram skips the write but is still dispatched, with an empty ByteArray.
        if (!datagram.bytes.empty())
            bytes->byteArray().write(datagram.bytes.data(), uint32_t(datagram.bytes.size()));
        // Writing moves the position past the data: after a 5-byte datagram it stands at 5. Going
        // back to 0 lets the listener read from the first byte.
        bytes->byteArray().setPosition(0);
        ScriptObject* event = constructBlockClass(
            toplevel(), ClassBlock::Api, abcblock::Api::vantor_events_DatagramSocketDataEvent::classIndex,
            {stringToAtom(type), kFalseAtom, kFalseAtom, stringToAtom(newText(vm, datagram.sourceAddress)),
             intToAtom(int32_t(datagram.sourcePort)), stringToAtom(newText(vm, datagram.localAddress)),
             intToAtom(int32_t(datagram.localPort)), bytes->toAtom()});
        abcblock::Api::vantor_events_EventDispatcher::instance::call_dispatchEvent(
            this, static_cast<EventObject*>(event));
    });
}

void DatagramSocketObject::onIOError(int32_t errorId) {
    reportingErrors(
        [&] { dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, errorId, nullptr); });
}

void DatagramSocketObject::onClose() {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    // While the player is closing, no "close" event is dispatched.
    if (player && player->closing.load()) return;
    reportingErrors([&] { dispatchPlainEvent(core()->internStringLatin1("close")); });
}

}  // namespace Quenvar
