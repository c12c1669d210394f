// The native handler of the legacy SharedObject class (2106), by method index: the
// instance methods connect (0), send (1), flush (2), close (3), getSize (4), setFps (5)
// and clear (6) on a face; creating a local object (204) or a remote one (205) on a
// fresh face; and the class's deleteAll (206) and getDiskUsage (207).
//
// The script VM's ids: finding a live local (202) or remote (203) object, which answers
// its face (for an object of the script VM, a face of kind kScriptVmFaceKind carrying
// its SharedObject), and opening one (302 local, 303 remote) for the SharedObject that a
// face of that kind in argument 0 carries. The link is released and the SharedObject
// becomes the object's face in the store: the legacy face stays a plain object. Any other
// argument 0 raises the player's resource-limit signal and does nothing else.
//
// Networking "none" and local storage the player does not allow refuse creation with
// "SharedObject.Failed" and finding with undefined (mayHaveLocalSharedObjects).

#include <algorithm>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetConnectionClass.h"
#include "api/net/SharedObjectObject.h"
#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "avm1/natives/LegacyRemoteSharedObject.h"
#include "avm1/natives/LegacySharedObject.h"
#include "avm1/natives/NativeArguments.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "player/core/CorePlayer.h"
#include "player/globals/PlayerSharedObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"

namespace avm1 {

namespace {

enum SharedObjectMethod : uint32_t {
    kConnect = 0,
    kSend = 1,
    kFlush = 2,
    kClose = 3,
    kGetSize = 4,
    kSetFps = 5,
    kClear = 6,
    kFindLocal = 202,
    kFindRemote = 203,
    kCreateLocal = 204,
    kCreateRemote = 205,
    kDeleteAll = 206,
    kGetDiskUsage = 207,
    kOpenLocal = 302,
    kOpenRemote = 303,
};

storage::SharedObjectStore* storeOf(coreplayer::CorePlayer* player) {
    coreplayer::PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    return core ? core->sharedObjects().storeForLegacyContent() : nullptr;
}

storage::RemoteSharedObjectRegistry* remoteRegistryOf(coreplayer::CorePlayer* player) {
    coreplayer::PlayerAvmCore* core = player->avmCore();
    return core ? core->sharedObjects().remoteObjectsForLegacyContent() : nullptr;
}

bool isStringValue(ScriptAtom value) {
    const int kind = value.unboxed().kind();
    return kind == kStringKind || kind == kNameKind;
}

// A fresh face for 204 and 205: a plain object that is no function and carries nothing.
bool isFreshFace(const ScriptObject* face) {
    return face && face->kind == kPlainObjectKind && !face->nativeData() && !face->isFunction();
}

// The text of argument `index`, an object first replaced by its string representation.
std::string textArgument(NativeCallInfo& call, uint32_t index) {
    if (index >= call.argc) return textOfAtom(call.player, ScriptAtom::undefined());
    if (objectOf(call.args[index])) call.player->convertObjectToStringRep(call.args[index]);
    return textOfAtom(call.player, call.args[index]);
}

bool isTrue(ScriptAtom value) {
    return value.unboxed().word == kTrueWord;
}

// The first steps of 204 and 205: the result false, the face (argument 0) fresh, the
// player's refusals (`allowed`) reported as a failed creation, and with 3 arguments at
// least the name (argument 1) as text. False when the creation stops here.
bool beginCreation(NativeCallInfo& call, ScriptObject*& face, std::string& name, bool allowed) {
    call.result.setBoolean(0);
    face = objectOf(call.arg(0));
    if (!isFreshFace(face) || !allowed) {
        LegacySharedObject::reportCreationFailed(call.player);
        return false;
    }
    if (call.argc < 3) return false;
    name = textArgument(call, 1);
    return true;
}

// A local object's request of the requester (the root content unless the script VM names
// its caller): the name, a local path when `localPath`
// is a string, and the secure flag.
storage::SharedObjectRequest localRequest(NativeCallInfo& call, coreplayer::CorePlayer* player,
                                          std::string name, uint32_t localPathAt, bool secure) {
    storage::SharedObjectRequest request;
    request.name = std::move(name);
    if (isStringValue(call.arg(localPathAt))) {
        request.hasLocalPath = true;
        request.localPath = textOfAtom(call.player, call.args[localPathAt]);
    }
    request.secure = secure;
    const coreplayer::SharedObjectRequester requester = coreplayer::sharedObjectRequester(player);
    request.movieUrl = requester.movieUrl;
    request.applicationContent = requester.isApplicationContent();
    request.localWithNetwork = requester.isLocalWithNetwork();
    request.storageDomain = requester.storageDomain();
    return request;
}

// A remote object's request of the requester, from the URI, persistence and secure
// arguments at `at`, `at + 1` and `at + 2`. A string persistence is a local path (and the
// server keeps the object), true only the server.
storage::RemoteSharedObjectRequest remoteRequest(NativeCallInfo& call, coreplayer::CorePlayer* player,
                                                 std::string name, uint32_t at) {
    storage::RemoteSharedObjectRequest request;
    request.name = std::move(name);
    if (isStringValue(call.arg(at))) request.uri = textOfAtom(call.player, call.args[at]);
    const ScriptAtom persistence = call.arg(at + 1).unboxed();
    if (isStringValue(persistence)) {
        request.serverPersistent = request.hasLocalPath = true;
        request.localPath = textOfAtom(call.player, persistence);
    } else {
        request.serverPersistent = persistence.word == kTrueWord;
    }
    request.secure = isTrue(call.arg(at + 2));
    request.rootIsSecure = coreplayer::rootIsSecure(player);
    const coreplayer::SharedObjectRequester requester = coreplayer::sharedObjectRequester(player);
    request.movieUrl = requester.movieUrl;
    request.applicationContent = requester.isApplicationContent();
    request.storageDomain = requester.storageDomain();
    return request;
}

// The end of 204 and 205: true when `legacy`, the object made or found for the key, took
// the fresh face; with `liveFace`, another face holding it live is given there; otherwise
// the creation is refused.
template <class Legacy>
void answerCreation(NativeCallInfo& call, Legacy* legacy, ScriptObject* face, ScriptObject** liveFace) {
    if (legacy && liveFace && legacy->legacyFace() && legacy->legacyFace() != face) {
        *liveFace = legacy->legacyFace();
        return;
    }
    if (!legacy || legacy->legacyFace() != face) {
        LegacySharedObject::reportCreationFailed(call.player);
        return;
    }
    call.result.setBoolean(1);
}

// 204: false unless the fresh face became a local shared object. With `liveFace`, an
// object of that key another face holds live gives that face there instead of a refusal.
void createLocal(NativeCallInfo& call, coreplayer::CorePlayer* player, ScriptObject** liveFace = nullptr) {
    ScriptObject* face = nullptr;
    std::string name;
    if (!beginCreation(call, face, name, coreplayer::mayHaveLocalSharedObjects(player))) return;
    const storage::SharedObjectRequest request =
        localRequest(call, player, std::move(name), 2, isTrue(call.arg(3)));
    storage::SharedObjectStore* store = storeOf(player);
    storage::SharedObject* made = nullptr;
    if (store && !request.name.empty() && (!request.secure || coreplayer::rootIsSecure(player))) {
        made =
            store->getLocal(request, storage::SharedObjectRuntime::Legacy,
                            [&](std::string name, storage::SharedObjectPaths paths, uint16_t flags) {
                                return new LegacySharedObject(call.player, store->toplevel(), store->files(),
                                                              std::move(name), std::move(paths), flags, face);
                            });
    }
    // A key another face holds live is refused too: one object per file.
    answerCreation(call, dynamic_cast<LegacySharedObject*>(made), face, liveFace);
}

// 205 (face, name, URI, persistence, secure): false unless the fresh face became a remote
// shared object. A string persistence is a local path (and the server keeps the object),
// true only the server.
void createRemote(NativeCallInfo& call, coreplayer::CorePlayer* player, ScriptObject** liveFace = nullptr) {
    ScriptObject* face = nullptr;
    std::string name;
    const bool localCopy = call.argc >= 4 && isStringValue(call.args[3]);
    if (!beginCreation(call, face, name, coreplayer::mayHaveRemoteSharedObjects(player, localCopy))) return;
    const bool hasUri = isStringValue(call.args[2]);
    const storage::RemoteSharedObjectRequest request = remoteRequest(call, player, std::move(name), 2);
    storage::RemoteSharedObjectRegistry* registry = remoteRegistryOf(player);
    storage::RemoteSharedObject* made = nullptr;
    if (registry && hasUri && !request.name.empty()) {
        made = registry->getRemote(
            request, [&](std::string name, std::string remoteUrl, std::string key, uint16_t flags) {
                return std::make_unique<LegacyRemoteSharedObject>(
                    call.player, registry->toplevel(), std::move(name), std::move(remoteUrl), std::move(key),
                    flags, registry->defaultSyncInterval(), face);
            });
    }
    // A key another face holds live is refused too: one face per object.
    answerCreation(call, dynamic_cast<LegacyRemoteSharedObject*>(made), face, liveFace);
}

// What 202 and 203 answer for a live object: a legacy object's own face, or the bridge
// face of a script VM object; undefined for an object without one.
ScriptAtom answerFace(ScriptObject* legacyFace, const storage::SharedObjectHandle& object) {
    if (legacyFace) return legacyFace->atom();
    ScriptObject* bridge = object.bridgeFace();
    return bridge ? bridge->atom() : ScriptAtom::undefined();
}

// A found object's last reference may just have gone: the zero-count table is reaped
// (what the stack holds stays), and an object whose face that freed is released by the
// reap itself (PlayerGCCallback.h), so it is not answered. Not found twice: a remote
// object asked for with the other persistence tells so once.
template <class Find, class List>
auto findAfterReap(coreplayer::CorePlayer* player, const Find& find, const List& list) {
    auto* found = find();
    if (!found) return found;
    player->collector()->zct().reap(true);
    return list.holds(found) ? found : nullptr;
}

// 202 (name, local path, secure): the face of the live local object, else undefined.
void findLocal(NativeCallInfo& call, coreplayer::CorePlayer* player) {
    call.result = ScriptAtom::undefined();
    if (!coreplayer::mayHaveLocalSharedObjects(player)) return;
    const bool secure = isTrue(call.arg(2));
    if (secure && !coreplayer::rootIsSecure(player)) return;
    const storage::SharedObjectRequest request = localRequest(call, player, textArgument(call, 0), 1, secure);
    storage::SharedObjectStore* store = storeOf(player);
    storage::SharedObject* object = store ? findAfterReap(
                                                player, [&] { return store->findLive(request); }, *store)
                                          : nullptr;
    if (!object) return;
    auto* legacy = dynamic_cast<LegacySharedObject*>(object);
    call.result = answerFace(legacy ? legacy->legacyFace() : nullptr, *object);
}

// 203 (name, URI, persistence, secure): the face of the live remote object, else
// undefined. The secure flag counts only with a local copy (a string persistence).
void findRemote(NativeCallInfo& call, coreplayer::CorePlayer* player) {
    call.result = ScriptAtom::undefined();
    const bool localCopy = isStringValue(call.arg(2));
    if (!coreplayer::mayHaveRemoteSharedObjects(player, localCopy)) return;
    storage::RemoteSharedObjectRequest request = remoteRequest(call, player, textArgument(call, 0), 1);
    if (!localCopy) request.secure = false;
    storage::RemoteSharedObjectRegistry* registry = remoteRegistryOf(player);
    storage::RemoteSharedObject* object =
        registry ? findAfterReap(
                       player, [&] { return registry->find(request); }, *registry)
                 : nullptr;
    if (!object) return;
    auto* legacy = dynamic_cast<LegacyRemoteSharedObject*>(object);
    call.result = answerFace(legacy ? legacy->legacyFace() : nullptr, *object);
}

// The SharedObject a face of the script VM in argument 0 carries, or null.
Quenvar::SharedObjectObject* bridgedOwner(NativeCallInfo& call) {
    ScriptObject* face = objectOf(call.arg(0));
    return face ? dynamic_cast<Quenvar::SharedObjectObject*>(face->vmObject()) : nullptr;
}

// 302 for its owner: null (and "SharedObject.Failed") unless the owner now shows a new
// or free local object of the script VM.
storage::SharedObjectHandle* openLocalFor(NativeCallInfo& call, coreplayer::CorePlayer* player,
                                          Quenvar::SharedObjectObject& owner) {
    if (!coreplayer::mayHaveLocalSharedObjects(player)) {
        LegacySharedObject::reportCreationFailed(call.player);
        return nullptr;
    }
    if (call.argc < 3) return nullptr;
    const bool secure = isTrue(call.arg(3));
    const storage::SharedObjectRequest request = localRequest(call, player, textArgument(call, 1), 2, secure);
    storage::SharedObjectStore* store = storeOf(player);
    storage::SharedObject* object = nullptr;
    if (store && !request.name.empty() && (!secure || coreplayer::rootIsSecure(player)) && !owner.isBound())
        object = store->getLocal(request);
    // One face per object.
    if (!object || (object->face() && object->face() != &owner)) {
        LegacySharedObject::reportCreationFailed(call.player);
        return nullptr;
    }
    owner.bind(object);
    return object;
}

// 303 for its owner, as 302 for a remote object of the script VM.
storage::SharedObjectHandle* openRemoteFor(NativeCallInfo& call, coreplayer::CorePlayer* player,
                                           Quenvar::SharedObjectObject& owner) {
    const bool localCopy = call.argc >= 4 && isStringValue(call.args[3]);
    if (!coreplayer::mayHaveRemoteSharedObjects(player, localCopy)) {
        LegacySharedObject::reportCreationFailed(call.player);
        return nullptr;
    }
    if (call.argc < 3) return nullptr;
    const bool hasUri = isStringValue(call.args[2]);
    const storage::RemoteSharedObjectRequest request = remoteRequest(call, player, textArgument(call, 1), 2);
    storage::RemoteSharedObjectRegistry* registry = remoteRegistryOf(player);
    storage::RemoteSharedObject* object = nullptr;
    if (registry && hasUri && !request.name.empty() && !owner.isBound()) {
        auto* connections = static_cast<Quenvar::NetConnectionClass*>(
            Quenvar::apiClass(registry->toplevel(), abcblock::Api::vantor_net_NetConnection::classIndex));
        object = registry->getRemote(request, connections ? connections->get_defaultObjectEncoding() : 3);
    }
    if (!object || dynamic_cast<LegacyRemoteSharedObject*>(object) ||
        (object->face() && object->face() != &owner)) {
        LegacySharedObject::reportCreationFailed(call.player);
        return nullptr;
    }
    owner.bindRemote(object, request.movieUrl);
    return object;
}

// 302 and 303: the face in argument 0 must carry a SharedObject, else the player's
// resource-limit signal is raised and nothing else happens. The face keeps the owner
// until the object is open; then the link is released, and the face of an opened object
// becomes its face of kind 19 (its bridge face), which the owner holds.
void openForScriptVm(NativeCallInfo& call, coreplayer::CorePlayer* player, bool remote) {
    Quenvar::SharedObjectObject* owner = bridgedOwner(call);
    if (!owner) return player->signalResourceLimitHit();
    call.result.setBoolean(0);
    storage::SharedObjectHandle* opened =
        remote ? openRemoteFor(call, player, *owner) : openLocalFor(call, player, *owner);
    ScriptObject* face = objectOf(call.args[0]);
    face->setVmObject(nullptr);
    if (!opened) return;
    if (!opened->bridgeFace()) opened->takeBridgeFace(face);
    owner->setPeer(opened->bridgeFace());
    call.result.setBoolean(1);
}

// 0 (connection, parameters): false unless the object is bound to the connection's core.
// The object is closed first, whatever the arguments.
void connectRemote(NativeCallInfo& call, coreplayer::CorePlayer* player,
                   storage::RemoteSharedObject& object) {
    call.result.setBoolean(0);
    object.closeNow();
    LegacyNetConnection* connection = LegacyNetConnection::ofFace(objectOf(call.arg(0)));
    if (!connection || !connection->hasConnectionCore()) return;
    const ScriptAtom parameters = call.arg(1).unboxed();
    std::string text;
    const bool hasParameters = !parameters.isUndefined() && !parameters.isNull();
    if (hasParameters) {
        if (objectOf(call.args[1])) call.player->convertObjectToStringRep(call.args[1]);
        text = textOfAtom(call.player, call.args[1]);
    }
    call.result.setBoolean(
        object.connect(*connection, coreplayer::rootContentUrl(player), hasParameters ? &text : nullptr));
}

// The instance methods of a remote object's face.
void remoteMethod(NativeCallInfo& call, coreplayer::CorePlayer* player, storage::RemoteSharedObject& object) {
    switch (call.nativeData) {
        case kConnect:
            return connectRemote(call, player, object);
        case kSend:
            if (auto* legacy = dynamic_cast<LegacyRemoteSharedObject*>(&object); legacy && call.argc > 0)
                legacy->sendLegacy(call.args, call.argc);
            return;
        case kFlush:
            call.result.setBoolean(object.flush() == storage::FlushResult::Flushed);
            return;
        case kClose:
            object.close();
            return;
        case kGetSize:
            setNumberResult(call, object.size());
            return;
        case kSetFps: {
            if (objectOf(call.arg(0)))
                call.args[0].setNumber(call.player->collector(), call.player->atomToNumber(call.args[0], 0));
            object.setFps(call.player->atomToNumber(call.arg(0), 0));
            return;
        }
        case kClear:
            object.clear();
            return;
        default:
            return;
    }
}

// 206 and 207: application root content only, with a URL text.
void diskUsage(NativeCallInfo& call, coreplayer::CorePlayer* player, bool deleting) {
    if (!coreplayer::rootIsApplicationContent(player) || !isStringValue(call.arg(0))) return;
    storage::SharedObjectStore* store = storeOf(player);
    if (!store) return;
    const std::string url = textOfAtom(call.player, call.args[0]);
    const std::string root = coreplayer::rootContentUrl(player);
    if (deleting) store->deleteAll(url, root);
    setNumberResult(call, store->diskUsage(url, root));
}

// The class's prototype, for a new face; null when "SharedObject" is gone.
ScriptObject* sharedObjectPrototype(ScriptRuntime* runtime) {
    ScriptObject* global = runtime->getGlobalObject();
    ScriptMember* klass = global ? global->findOwnMemberByName("SharedObject") : nullptr;
    ScriptObject* constructor = klass ? objectOf(klass->value.get()) : nullptr;
    ScriptMember* prototype = constructor ? constructor->findOwnMemberByName("prototype") : nullptr;
    return prototype ? objectOf(prototype->value.get()) : nullptr;
}

}  // namespace

// getLocal (name, local path, secure) and getRemote (name, URI, persistence, secure):
// the face is a new object of the class, passed to 204 or 205 before the arguments. The
// answer is the face, the face that already holds that object, or null.
void sharedObjectClassMethod(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    call.result = ScriptAtom::null();
    if (!player) return;
    const bool remote = call.nativeData == 1;
    ScriptObject* face = player->createObject(0);
    if (ScriptObject* prototype = sharedObjectPrototype(player))
        face->setMember(player->nameOf("__proto__"), prototype->atom(), kMemberDontEnum | kMemberDontDelete);
    constexpr uint32_t kMaxArguments = 5;
    ScriptAtom arguments[kMaxArguments];
    arguments[0] = face->atom();
    const uint32_t count = remote ? 5 : 4;
    for (uint32_t i = 1; i < count; ++i) arguments[i] = call.arg(i - 1);
    NativeCallInfo creation = call;
    creation.argc = count;
    creation.args = arguments;
    creation.thisValue = ScriptAtom::undefined();
    creation.nativeData = remote ? kCreateRemote : kCreateLocal;
    creation.result = ScriptAtom::undefined();
    ScriptObject* liveFace = nullptr;
    if (remote)
        createRemote(creation, player, &liveFace);
    else
        createLocal(creation, player, &liveFace);
    if (liveFace)
        call.result = liveFace->atom();
    else if (creation.result.unboxed().word == kTrueWord)
        call.result = face->atom();
}

void sharedObjectNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    const uint64_t method = call.nativeData;
    if (method == kFindLocal) return findLocal(call, player);
    if (method == kFindRemote) return findRemote(call, player);
    if (method == kOpenLocal || method == kOpenRemote)
        return openForScriptVm(call, player, method == kOpenRemote);
    if (method == kCreateLocal) return createLocal(call, player);
    if (method == kCreateRemote) return createRemote(call, player);
    if (method == kDeleteAll || method == kGetDiskUsage) return diskUsage(call, player, method == kDeleteAll);

    ScriptObject* face = objectOf(call.thisValue);
    if (storage::RemoteSharedObject* remote = face ? remoteSharedObjectOfFace(face) : nullptr)
        return remoteMethod(call, player, *remote);
    storage::SharedObject* object = face ? sharedObjectOfFace(face) : nullptr;
    storage::SharedObjectStore* store = storeOf(player);
    if (!object || !store || !store->holds(object)) return;
    switch (method) {
        case kFlush: {
            if (!(object->flags() & storage::kKeptInLocalFile)) return;
            const ScriptAtom minimum = call.arg(0).unboxed();
            const int kind = minimum.kind();
            const double wanted =
                kind == kIntegerKind || kind == kNumberKind ? call.player->atomToNumber(minimum, 0) : 0;
            // Negative and NaN minimums are 0.
            const auto floor = wanted > 0 ? int32_t(std::min(wanted, double(INT32_MAX))) : 0;
            call.result.setBoolean(object->flush(false, floor) == storage::FlushResult::Flushed);
            return;
        }
        case kClose:
            object->close();
            return;
        case kGetSize:
            setNumberResult(call, object->size());
            return;
        case kClear:
            object->clear();
            return;
        default:
            return;
    }
}

}  // namespace avm1
