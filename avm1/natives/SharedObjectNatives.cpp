// The native handler of the legacy SharedObject class (2106), by method index: the
// instance methods connect (0), send (1), flush (2), close (3), getSize (4), setFps (5)
// and clear (6) on a face; creating a local object (204) or a remote one (205) on a
// fresh face; and the class's deleteAll (206) and getDiskUsage (207). The script VM's
// find and bridge faces (202, 203, 302, 303) are not served here.

#include <algorithm>
#include <string>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptMemberFlags.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "avm1/natives/LegacyNetConnection.h"
#include "avm1/natives/LegacyRemoteSharedObject.h"
#include "avm1/natives/LegacySharedObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerSharedObjects.h"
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
    kCreateLocal = 204,
    kCreateRemote = 205,
    kDeleteAll = 206,
    kGetDiskUsage = 207,
};

storage::SharedObjectStore* storeOf(coreplayer::CorePlayer* player) {
    coreplayer::PlayerAvmCore* core = player ? player->avmCore() : nullptr;
    return core ? core->sharedObjects().storeForLegacyContent() : nullptr;
}

bool isStringValue(ScriptAtom value) {
    const int kind = value.unboxed().kind();
    return kind == kStringKind || kind == kNameKind;
}

void setNumber(NativeCallInfo& call, double number) {
    call.result.setNumber(call.player->collector(), number);
}

// A fresh face for 204 and 205: a plain object that is no function and carries nothing.
bool isFreshFace(const ScriptObject* face) {
    return face && face->kind == kPlainObjectKind && !face->nativeData() && !face->isFunction();
}

// The first steps of 204 and 205: the result false, the face (argument 0) fresh or the
// creation reported failed, and with 3 arguments at least the name (argument 1) as text.
// False when the creation stops here.
bool beginCreation(NativeCallInfo& call, ScriptObject*& face, std::string& name) {
    call.result.setBoolean(0);
    face = objectOf(call.arg(0));
    if (!isFreshFace(face)) {
        LegacySharedObject::reportCreationFailed(call.player);
        return false;
    }
    if (call.argc < 3) return false;
    if (objectOf(call.args[1])) call.player->convertObjectToStringRep(call.args[1]);
    name = textOfAtom(call.player, call.args[1]);
    return true;
}

// 204: false unless the fresh face became a local shared object. With `liveFace`, an
// object of that key another face holds live gives that face there instead of a refusal.
void createLocal(NativeCallInfo& call, coreplayer::CorePlayer* player, ScriptObject** liveFace = nullptr) {
    ScriptObject* face = nullptr;
    storage::SharedObjectRequest request;
    if (!beginCreation(call, face, request.name)) return;
    if (isStringValue(call.args[2])) {
        request.hasLocalPath = true;
        request.localPath = textOfAtom(call.player, call.args[2]);
    }
    request.secure = call.arg(3).unboxed().word == kTrueWord;
    request.movieUrl = coreplayer::rootContentUrl(player);
    request.applicationContent = coreplayer::rootIsApplicationContent(player);
    const coreplayer::SecurityContext* root = player->getRootSecurityContext();
    request.localWithNetwork = root && root->sandboxType == coreplayer::SecurityContext::kLocalWithNetwork;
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
    auto* legacy = dynamic_cast<LegacySharedObject*>(made);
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

// 205 (face, name, URI, persistence, secure): false unless the fresh face became a remote
// shared object. A string persistence is a local path (and the server keeps the object),
// true only the server.
void createRemote(NativeCallInfo& call, coreplayer::CorePlayer* player, ScriptObject** liveFace = nullptr) {
    ScriptObject* face = nullptr;
    storage::RemoteSharedObjectRequest request;
    if (!beginCreation(call, face, request.name)) return;
    const bool hasUri = isStringValue(call.args[2]);
    if (hasUri) request.uri = textOfAtom(call.player, call.args[2]);
    const ScriptAtom persistence = call.arg(3).unboxed();
    if (isStringValue(persistence)) {
        request.serverPersistent = request.hasLocalPath = true;
        request.localPath = textOfAtom(call.player, persistence);
    } else {
        request.serverPersistent = persistence.word == kTrueWord;
    }
    request.secure = call.arg(4).unboxed().word == kTrueWord;
    request.rootIsSecure = coreplayer::rootIsSecure(player);
    request.movieUrl = coreplayer::rootContentUrl(player);
    request.applicationContent = coreplayer::rootIsApplicationContent(player);
    coreplayer::PlayerAvmCore* core = player->avmCore();
    storage::RemoteSharedObjectRegistry* registry =
        core ? core->sharedObjects().remoteObjectsForLegacyContent() : nullptr;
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
    auto* legacy = dynamic_cast<LegacyRemoteSharedObject*>(made);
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
            setNumber(call, object.size());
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
    setNumber(call, store->diskUsage(url, root));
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
            if (object->flags() & storage::kKeptInLocalFile) object->flush();
            return;
        case kGetSize:
            setNumber(call, object->size());
            return;
        case kClear:
            object->clear();
            return;
        default:
            return;
    }
}

}  // namespace avm1
