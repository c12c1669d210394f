/*
 * Gives scripts a face over a stored object, local or remote, that the player's store or registry
 * owns. The face keeps a plain pointer and asks the owner whether it still lists that object
 * before using it, so an object dropped by its owner leads to an error and not to a stale read.
 * Data and property writes go to the object directly, while flush, clear, close, size and fps are
 * run by the legacy handler on the peer, which has to be set beforehand. Status, sync and server
 * calls come back from the object through the face bound to it.
 */
#include "api/net/SharedObjectObject.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/ScriptNetConnection.h"
#include "api/net/SharedObjectClass.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "player/core/CorePlayer.h"
#include "player/globals/PlayerSharedObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/ObjectClass.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The legacy SharedObject class's instance methods that the script VM's reach, by their
// ids of the class's native handler (2106).
enum PeerMethod : uint32_t {
    kPeerFlush = 2,
    kPeerClose = 3,
    kPeerGetSize = 4,
    kPeerSetFps = 5,
    kPeerClear = 6,
};

}  // namespace

// Traces the three collected members; m_object and m_remote are plain pointers that the store and
// the registry answer for, so they are left out. A new collected member has to be added here, or
// the collector will not see it through this face.
bool SharedObjectObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_client);
    gc->traceObjectPointer(m_connection);
    gc->traceObjectPointer(m_peer);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void SharedObjectObject::setPeer(avm1::ScriptObject* face) {
    m_peer = face;
}

void SharedObjectObject::bind(storage::SharedObject* object) {
    m_object = object;
    object->setFace(this);
}

// The listeners reach the face through the object, so a collected face hears nothing.
void SharedObjectObject::bindRemote(storage::RemoteSharedObject* object, std::string movieUrl) {
    // m_remote decides the road for the rest of the face's life: once it is set, the data and
    // property methods take the remote branch, even after the registry has dropped the object.
    m_remote = object;
    m_movieUrl = std::move(movieUrl);
    object->setFace(this);
    // The lambdas capture the object and not this face, and look the face up on each call. With no
    // face the cast gives null, so status and sync are dropped and a server call answers false.
    const auto faceOf = [object] { return dynamic_cast<SharedObjectObject*>(object->face()); };
    object->setStatusListener([faceOf](const std::string& code, const std::string& level) {
        if (SharedObjectObject* face = faceOf()) face->dispatchStatus({code, level, {}, {}});
    });
    object->setSyncListener([faceOf](ArrayObject* changes) {
        if (SharedObjectObject* face = faceOf()) face->dispatchRemoteSync(changes);
    });
    object->setCallListener([faceOf](String* handler, ArrayObject* arguments) {
        SharedObjectObject* face = faceOf();
        return face && face->callClient(handler, arguments);
    });
}

// Null for a local face, for a core that is not the player's, without a registry, or once the
// registry no longer lists the object. The pointer is only handed to `holds` here; callers may
// dereference it only after this answer.
storage::RemoteSharedObject* SharedObjectObject::remoteObject() const {
    if (!m_remote) return nullptr;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    storage::RemoteSharedObjectRegistry* registry =
        playerCore ? playerCore->sharedObjects().remoteObjects(nullptr) : nullptr;
    return registry && registry->holds(m_remote) ? m_remote : nullptr;
}

storage::RemoteSharedObject& SharedObjectObject::validRemoteObject() {
    storage::RemoteSharedObject* object = remoteObject();
    // throwError leaves by an exception, which the dereference below depends on.
    if (!object) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectInvalid);
    return *object;
}

// The local counterpart of remoteObject, with the same rule: the store must still list m_object
// before anyone dereferences it.
storage::SharedObject* SharedObjectObject::liveObject() const {
    if (!m_object) return nullptr;
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    storage::SharedObjectStore* store = playerCore ? playerCore->sharedObjects().store(nullptr) : nullptr;
    return store && store->holds(m_object) ? m_object : nullptr;
}

storage::SharedObject& SharedObjectObject::validObject() {
    storage::SharedObject* object = liveObject();
    if (!object) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectInvalid);
    return *object;
}

Atom SharedObjectObject::get_data() {
    if (m_remote) return validRemoteObject().data()->toAtom();
    return validObject().data()->toAtom();
}

// Called before invokeOnPeer, which checks only the player and the peer and answers undefined
// without them; the liveness error has to be raised here.
void SharedObjectObject::requireLiveObject() {
    if (m_remote)
        validRemoteObject();
    else
        validObject();
}

// One instance method of the legacy class's native handler on the peer, the face that
// carries the object, with a number argument when `argument` is given.
avm1::ScriptAtom SharedObjectObject::invokeOnPeer(uint32_t method, const double* argument) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player || !m_peer) return avm1::ScriptAtom::undefined();
    avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
    // The handler reads its argument through a pointer to this local, so `value` has to outlive
    // the call. Without an argument argc is 0 and the undefined value is not counted.
    if (argument) value.setNumber(player->collector(), *argument);
    avm1::NativeCallInfo call{};
    call.player = player;
    call.argc = argument ? 1 : 0;
    call.args = &value;
    call.result = avm1::ScriptAtom::undefined();
    call.thisValue = m_peer->atom();
    // The handler picks the method by this id, so the enum above has to keep the handler's
    // numbering.
    call.nativeData = method;
    avm1::sharedObjectNativeHandler(call);
    return call.result;
}

// A flush that made a folder leaves it as the backup setting wants it.
String* SharedObjectObject::flush(int32_t minDiskSpace) {
    requireLiveObject();
    auto* objects = static_cast<SharedObjectClass*>(
        apiClass(toplevel(), abcblock::Api::vantor_net_SharedObject::classIndex));
    // Read before the flush, because the getter answers from the folders once they exist. Example:
    // the setting is true with no folder yet; the flush makes one that is not excluded, the getter
    // then answers false, and the difference makes the code below set true again.
    const bool preventBackup = objects->get_preventBackupImpl();
    const double minimum = minDiskSpace;
    if (!invokeOnPeer(kPeerFlush, &minimum).booleanValue())
        toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectFlushFailed);
    if (objects->get_preventBackupImpl() != preventBackup) objects->set_preventBackupImpl(preventBackup);
    return core()->internStringLatin1("flushed");
}

void SharedObjectObject::clear() {
    requireLiveObject();
    invokeOnPeer(kPeerClear);
}

void SharedObjectObject::close() {
    requireLiveObject();
    invokeOnPeer(kPeerClose);
}

// Anything but a number is 0.
uint32_t SharedObjectObject::get_size() {
    requireLiveObject();
    const avm1::ScriptAtom size = invokeOnPeer(kPeerGetSize).unboxed();
    const int kind = size.kind();
    // The peer may answer an integer or a double, possibly boxed, hence the unboxing above and the
    // two conversions.
    if (kind == avm1::kIntegerKind) return uint32_t(size.intValue());
    return kind == avm1::kNumberKind ? uint32_t(AvmCore::doubleToInt32(size.numberValue())) : 0;
}

// The name must not be null on either road, but only a remote object uses it: a local one is
// marked dirty as a whole.
void SharedObjectObject::setDirty(String* propertyName) {
    if (!propertyName)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("propertyName"));
    if (m_remote) return validRemoteObject().setDirty(core()->internString(propertyName));
    validObject().markDirty();
}

// Abstract equality decides: a property holding "1" set to 1 stays as it is, and so
// does an absent one set to null.
void SharedObjectObject::setProperty(String* propertyName, Atom value) {
    if (!propertyName)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter,
                                   core()->newStringLatin1("propertyName"));
    // A remote object gets the value without the equality check below; that check belongs to local
    // objects alone.
    if (m_remote) return validRemoteObject().setProperty(core()->internString(propertyName), value);
    storage::SharedObject& object = validObject();
    ScriptObject* data = object.data();
    const Atom name = core()->internString(propertyName)->toAtom();
    // Returning here keeps an unchanged object clean, so an equal value causes no later write to
    // the file.
    if (core()->equals(data->getAtomProperty(name), value) == kTrueAtom) return;
    data->setAtomProperty(name, value);
    object.markDirty();
}

void SharedObjectObject::dispatchStatus(const storage::SharedObjectStatus& status) {
    ScriptObject* info = static_cast<ObjectClass*>(toplevel()->objectClass())->construct();
    const auto member = [&](const char* name, const std::string& text) {
        info->setAtomProperty(
            core()->internStringLatin1(name)->toAtom(),
            core()
                ->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))
                ->toAtom());
    };
    member("code", status.code);
    member("level", status.level);
    // An empty text leaves the member off the info object, so a script finds no "description" at
    // all instead of an empty one.
    if (!status.description.empty()) member("description", status.description);
    if (!status.details.empty()) member("details", status.details);
    dispatchNetStatusEvent(core()->internStringLatin1("netStatus"), false, false, info);
}

void SharedObjectObject::dispatchRemoteSync(ScriptObject* changes) {
    dispatchSyncEvent(core()->internStringLatin1("sync"), false, false, changes);
}

// The client's function of that name runs: a server's send, or the "close" a clear calls.
// A name the client has no property for is no handler, whatever the client: the object
// itself is sealed, and reading a name it lacks would raise a ReferenceError.
bool SharedObjectObject::callClient(String* handler, ScriptObject* arguments) {
    // m_client is null when the face is its own client, as set_client stores it.
    ScriptObject* client = m_client ? m_client.get() : this;
    const Atom receiver = client->toAtom();
    const Multiname name(core()->publicNamespace, core()->internString(handler));
    // The answer tells the caller whether a function ran, not what it returned; the function's
    // result is discarded and an exception from it is not caught here.
    if (!toplevel()->hasproperty(receiver, &name, client->vtable())) return false;
    const Atom function = toplevel()->getproperty(receiver, &name, client->vtable());
    if (!isObjectAtom(function) || !isFunctionObject(atomObject(function))) return false;
    auto* list = static_cast<ArrayObject*>(arguments);
    const uint32_t count = list ? list->getLength() : 0;
    // Slot 0 holds the receiver and is not part of the count passed to the call: two arguments
    // make an argv of three and a call with 2. A null list calls with 0.
    std::vector<Atom> argv(count + 1);
    argv[0] = receiver;
    for (uint32_t i = 0; i < count; ++i) argv[i + 1] = list->getUintProperty(i);
    atomObject(function)->call(int(count), argv.data());
    return true;
}

void SharedObjectObject::connect(ScriptObject* connectionObject, String* params) {
    auto* connection = dynamic_cast<NetConnectionObject*>(connectionObject);
    // Uses remoteObject and not validRemoteObject, so a local or dropped object ends in the
    // connect error below, like a null or unusable connection.
    storage::RemoteSharedObject* object = remoteObject();
    bool connected = false;
    if (object && connection && connection->hasConnectionCore()) {
        // The object receives a null pointer for null params, which keeps them distinct from an
        // empty string.
        const std::string parameters = params ? utf8Copy(params) : std::string();
        connected =
            object->connect(*connection->connectionCore(), m_movieUrl, params ? &parameters : nullptr);
        // While bound, the object keeps this face alive, and the face its connection.
        if (connected) m_connection = connection;
    }
    if (!connected) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectConnectFailed);
}

void SharedObjectObject::send(const Atom* arguments, uint32_t count) {
    storage::RemoteSharedObject& object = validRemoteObject();
    // The liveness check comes first, so an empty send on a dropped object still raises. Otherwise
    // send("move", 3, 4) passes "move" as the handler and the remaining 2 values.
    if (count == 0) return;
    object.send(core()->internString(core()->convertToString(arguments[0])), arguments + 1, count - 1);
}

void SharedObjectObject::set_fps(double updatesPerSecond) {
    // Called for its error alone: a local face raises here and never reaches the peer.
    validRemoteObject();
    invokeOnPeer(kPeerSetFps, &updatesPerSecond);
}

Atom SharedObjectObject::get_client() {
    return m_client ? m_client->toAtom() : toAtom();
}

void SharedObjectObject::set_client(Atom object) {
    if (!isObjectAtom(object)) toplevel()->throwTypeError(ErrorId::InvalidParam);
    ScriptObject* client = atomObject(object);
    // The face itself is stored as null, so it holds no reference to itself; get_client turns null
    // back into the face.
    m_client = client == this ? nullptr : client;
}

// Raises nothing for a dropped or unbound object, unlike the other getters. A remote object's
// current connection takes precedence over its own encoding, and 3 is the answer when no live
// object is found.
uint32_t SharedObjectObject::get_objectEncoding() {
    if (storage::RemoteSharedObject* remote = remoteObject()) {
        net::SharedObjectConnection* connection = remote->connection();
        return connection ? connection->objectEncoding() : remote->encoding();
    }
    storage::SharedObject* object = liveObject();
    return object ? object->encoding() : 3;
}

}  // namespace Quenvar
