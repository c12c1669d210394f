#include "api/net/SharedObjectClass.h"

#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetConnectionClass.h"
#include "api/net/SharedObjectObject.h"
#include "avm1/core/ScriptObject.h"
#include "player/ActionScriptStack.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerCodeContext.h"
#include "player/PlayerErrorId.h"
#include "player/PlayerSharedObjects.h"
#include "player/PlayerToplevel.h"
#include "player/ScriptPlayer.h"
#include "storage/sharedobject/RemoteSharedObject.h"
#include "storage/sharedobject/SharedObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The movie whose objects the caller asks for: the running code's, else the root
// movie's (engine code calling in).
const coreplayer::SecurityContext* requestingContext(AvmCore* core, coreplayer::CorePlayer* player,
                                                     std::string& movieUrl) {
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core->codeContext());
    coreplayer::ScriptPlayer* movie = code && code->movie() ? code->movie() : player->rootMovie;
    const coreplayer::SecurityContext* context =
        code && code->securityContext() ? code->securityContext() : player->getRootSecurityContext();
    movieUrl = movie && !movie->url.empty() ? movie->url : context ? context->url : std::string();
    return context;
}

// A new script object for a stored object, Error 2134 when none can be made.
SharedObjectObject* newFace(Toplevel* toplevel) {
    ScriptObject* made = constructBlockClass(toplevel, ClassBlock::Api,
                                             abcblock::Api::vantor_net_SharedObject::classIndex, {});
    auto* face = dynamic_cast<SharedObjectObject*>(made);
    if (!face) toplevel->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    return face;
}

// With networking "none" no shared object is opened: SecurityError 2146 naming the
// caller's URL, the method and the mode.
void refuseWithoutNetworking(Toplevel* toplevel, coreplayer::CorePlayer* player,
                             const coreplayer::SecurityContext* context, const char* method) {
    if (!player || player->getNetworkingMode() != coreplayer::CorePlayer::kNetworkingNone) return;
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel);
    if (!playerToplevel) toplevel->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    AvmCore* core = toplevel->core();
    playerToplevel->throwSecurityError(
        coreplayer::PlayerErrorId::NetworkingNotAllowed,
        core->newStringUTF8FromCString(context ? context->url.c_str() : ""), core->newStringLatin1(method),
        core->newStringLatin1(coreplayer::CorePlayer::networkingModeName(player->getNetworkingMode())));
}

}  // namespace

SharedObjectClass::SharedObjectClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SharedObjectObject>) {
    createVanillaPrototype();
}

SharedObjectObject* SharedObjectClass::getLocal(String* name, String* localPath, bool secure) {
    if (!name)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter, core()->newStringLatin1("name"));
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    storage::SharedObjectRequest request;
    const coreplayer::SecurityContext* context =
        player ? requestingContext(core(), player, request.movieUrl) : nullptr;
    refuseWithoutNetworking(toplevel(), player, context, "SharedObject.getLocal");
    storage::SharedObjectStore* store = player ? playerCore->sharedObjects().store(toplevel()) : nullptr;
    if (!store || !coreplayer::mayHaveLocalSharedObjects(player))
        toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);

    request.applicationContent =
        !context || context->sandboxType == coreplayer::SecurityContext::kApplication;
    request.localWithNetwork =
        context && context->sandboxType == coreplayer::SecurityContext::kLocalWithNetwork;
    request.name = utf8Copy(name);
    if (localPath) {
        request.hasLocalPath = true;
        request.localPath = utf8Copy(localPath);
    }
    request.secure = secure;
    if (secure && !coreplayer::rootIsSecure(player))
        toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    storage::SharedObject* object = store->getLocal(request);
    if (!object) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    if (auto* face = dynamic_cast<SharedObjectObject*>(object->face())) return face;

    SharedObjectObject* face = newFace(toplevel());
    face->bind(object);
    return face;
}

SharedObjectObject* SharedObjectClass::getRemote(String* name, String* remotePath, Atom persistence,
                                                 bool secure) {
    if (!name)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter, core()->newStringLatin1("name"));
    if (!isBooleanAtom(persistence) && !(isStringAtom(persistence) && atomString(persistence)))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidParameterType,
                                       core()->newStringLatin1("2"),
                                       core()->newStringLatin1("String or Boolean"));
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    storage::RemoteSharedObjectRequest request;
    const coreplayer::SecurityContext* context =
        player ? requestingContext(core(), player, request.movieUrl) : nullptr;
    refuseWithoutNetworking(toplevel(), player, context, "SharedObject.getRemote");
    storage::RemoteSharedObjectRegistry* registry =
        player ? playerCore->sharedObjects().remoteObjects(toplevel()) : nullptr;
    if (!registry || !coreplayer::mayHaveRemoteSharedObjects(player, isStringAtom(persistence)))
        toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);

    request.applicationContent =
        !context || context->sandboxType == coreplayer::SecurityContext::kApplication;
    request.name = utf8Copy(name);
    if (remotePath) request.uri = utf8Copy(remotePath);
    request.serverPersistent = isStringAtom(persistence) || persistence == kTrueAtom;
    if (isStringAtom(persistence)) {
        request.hasLocalPath = true;
        request.localPath = utf8Copy(atomString(persistence));
    }
    request.secure = secure;
    request.rootIsSecure = coreplayer::rootIsSecure(player);
    auto* connections = static_cast<NetConnectionClass*>(
        apiClass(toplevel(), abcblock::Api::vantor_net_NetConnection::classIndex));
    storage::RemoteSharedObject* object =
        registry->getRemote(request, connections ? connections->get_defaultObjectEncoding() : 3);
    if (!object) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    if (auto* face = dynamic_cast<SharedObjectObject*>(object->face())) return face;

    SharedObjectObject* face = newFace(toplevel());
    face->bindRemote(object, request.movieUrl);
    return face;
}

int32_t SharedObjectClass::deleteAll(String* url) {
    return callLegacyClass("deleteAll", url);
}

int32_t SharedObjectClass::getDiskUsage(String* url) {
    return callLegacyClass("getDiskUsage", url);
}

int32_t SharedObjectClass::callLegacyClass(const char* method, String* url) {
    if (!url)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter, core()->newStringLatin1("url"));
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    avm1::ScriptObject* global = player ? player->getGlobalObject() : nullptr;
    avm1::ScriptMember* member = global ? global->findOwnMemberByName("SharedObject") : nullptr;
    avm1::ScriptObject* legacyClass = member ? avm1::objectOf(member->value.get()) : nullptr;
    avm1::ScriptAtom result = avm1::ScriptAtom::undefined();
    if (legacyClass) {
        const std::string text = utf8Copy(url);
        avm1::ScriptAtom argument = avm1::ScriptAtom::undefined();
        argument.setCString(player->strings(), text.c_str(), player->getEffectiveSwfVersion());
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        stack.push(argument);
        if (player->callMethodByName(legacyClass->atom(), nullptr, method, 1, nullptr)) player->doActions(0);
        result = stack.pop();
    }
    const int kind = result.unboxed().kind();
    if (kind != avm1::kIntegerKind && kind != avm1::kNumberKind)
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::FeatureNotAvailableNow);
    return player->atomToInt(result);
}

namespace {

// The player's shared objects when its application version lets the setting reach them.
coreplayer::PlayerSharedObjects* backupSharedObjects(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player || player->swfVersionLevel < SharedObjectClass::kFirstBackupVersion) return nullptr;
    return &playerCore->sharedObjects();
}

}  // namespace

bool SharedObjectClass::get_preventBackupImpl() {
    coreplayer::PlayerSharedObjects* objects = backupSharedObjects(core());
    return objects && objects->foldersExcludedFromBackup(toplevel(), m_preventBackup);
}

void SharedObjectClass::set_preventBackupImpl(bool value) {
    m_preventBackup = value;
    if (coreplayer::PlayerSharedObjects* objects = backupSharedObjects(core()))
        objects->setFoldersExcludedFromBackup(toplevel(), value);
}

}  // namespace Quenvar
