/*
 * Opens, deletes and measures stored objects for the script VM by going through the legacy
 * SharedObject class. getLocal and getRemote turn their arguments into legacy values, refuse when
 * networking is off, and meet in openThroughLegacyClass, which finds a live object or opens a new
 * one. deleteAll and getDiskUsage call the legacy class's methods by name on the player's script
 * stack. The backup setting goes to the player's shared objects instead, with m_preventBackup as
 * its last set value. The code after a throwError counts on it not returning.
 */
#include "api/net/SharedObjectClass.h"

#include <algorithm>
#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetConnectionClass.h"
#include "api/net/SharedObjectObject.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/SharedObjectData.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/ActionScriptStack.h"
#include "player/core/CorePlayer.h"
#include "player/globals/PlayerSharedObjects.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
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
coreplayer::SecurityContext* requestingContext(AvmCore* core, coreplayer::CorePlayer* player,
                                               std::string& movieUrl) {
    // Movie and context fall back separately: code without a movie takes the root movie, yet keeps
    // its own context if it has one. movieUrl is the movie's URL, else the context's, else empty;
    // the returned context can be null.
    auto* code = dynamic_cast<coreplayer::PlayerCodeContext*>(core->codeContext());
    coreplayer::ScriptPlayer* movie = code && code->movie() ? code->movie() : player->rootMovie;
    coreplayer::SecurityContext* context =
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

// The legacy class's ids of the script VM's creation natives.
constexpr uint32_t kFindLocal = 202;
constexpr uint32_t kFindRemote = 203;
constexpr uint32_t kOpenLocal = 302;
constexpr uint32_t kOpenRemote = 303;
// getRemote's name, path, persistence and secure flag.
constexpr uint32_t kMostCreationValues = 4;

avm1::ScriptAtom legacyUndefined() {
    return avm1::ScriptAtom::undefined();
}

avm1::ScriptAtom legacyTrue() {
    avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
    value.setBoolean(1);
    return value;
}

avm1::ScriptAtom legacyText(coreplayer::CorePlayer* player, String* text) {
    // `text` and `player` are used unchecked, so callers test both first.
    avm1::ScriptAtom value = avm1::ScriptAtom::undefined();
    value.setCString(player->strings(), utf8Copy(text).c_str(), player->getEffectiveSwfVersion());
    return value;
}

// One call of the legacy SharedObject class's native handler (2106) without a receiver.
avm1::ScriptAtom callLegacyNative(coreplayer::CorePlayer* player, uint32_t method, avm1::ScriptAtom* values,
                                  uint32_t count) {
    avm1::NativeCallInfo call{};
    call.player = player;
    call.argc = count;
    call.args = values;
    call.result = avm1::ScriptAtom::undefined();
    call.thisValue = avm1::ScriptAtom::undefined();
    // The handler picks its function by this id, for example 202 to find a local object. As
    // thisValue carries no receiver, the opening ids get the bridge face as their first argument.
    call.nativeData = method;
    avm1::sharedObjectNativeHandler(call);
    return call.result;
}

// The script object whose bridge face `answer` is, or null.
SharedObjectObject* scriptOwnerOf(avm1::ScriptAtom answer) {
    // An answer that is no object, a face with no stored object behind it, or one whose stored
    // object belongs to no SharedObjectObject all give null, which openThroughLegacyClass takes as
    // not found.
    avm1::ScriptObject* face = avm1::objectOf(answer);
    if (!face) return nullptr;
    if (storage::SharedObject* local = avm1::sharedObjectOfFace(face))
        return dynamic_cast<SharedObjectObject*>(local->face());
    if (storage::RemoteSharedObject* remote = avm1::remoteSharedObjectOfFace(face))
        return dynamic_cast<SharedObjectObject*>(remote->face());
    return nullptr;
}

// With networking "none" no shared object is opened: SecurityError 2146 naming the
// caller's URL, the method and the mode.
void refuseWithoutNetworking(Toplevel* toplevel, coreplayer::CorePlayer* player,
                             const coreplayer::SecurityContext* context, const char* method) {
    // Returns quietly without a player; getLocal and getRemote test for that right after this call
    // and raise 2134 themselves.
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

// The road of both creation natives: under the caller's content, the legacy class's
// finding id (202 or 203) with `values`; the script object of the face it answers, else a
// new script object whose new bridge face the opening id (302 or 303) gets in front of
// the same values. Error 2134 when that answers false.
SharedObjectObject* SharedObjectClass::openThroughLegacyClass(
    uint32_t findId, uint32_t openId, const avm1::ScriptAtom* values, uint32_t count,
    const coreplayer::SharedObjectRequester& requester) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!player) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    coreplayer::PlayerSharedObjects& objects = playerCore->sharedObjects();
    // The store (and the registry) made now keep their data in this toplevel.
    if (openId == kOpenRemote)
        objects.remoteObjects(toplevel());
    else
        objects.store(toplevel());
    // Holds for the finding and the opening call below, so both run for the same requester.
    coreplayer::PlayerSharedObjects::RequesterScope scope(objects, requester);

    // On the stack, where the collector sees the values the legacy runtime counts nothing of.
    avm1::ScriptAtom arguments[kMostCreationValues + 1];
    // Slot 0 stays free for the bridge face, so one array serves both calls. getLocal's three
    // values fill slots 1 to 3: finding gets arguments + 1 with count 3, opening gets arguments
    // with count 4. getRemote's four values reach slot 4, the last of the five, so `count` must
    // not exceed kMostCreationValues.
    std::copy(values, values + count, arguments + 1);
    if (SharedObjectObject* live = scriptOwnerOf(callLegacyNative(player, findId, arguments + 1, count)))
        return live;
    SharedObjectObject* face = newFace(toplevel());
    avm1::ScriptObject* bridge = player->createObject(0);
    // Both directions are linked before the opening call, which is given only the bridge and not
    // the script object.
    bridge->setVmObject(face);
    face->setPeer(bridge);
    arguments[0] = bridge->atom();
    if (!player->atomToBoolean(callLegacyNative(player, openId, arguments, count + 1)))
        toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    return face;
}

SharedObjectObject* SharedObjectClass::getLocal(String* name, String* localPath, bool secure) {
    if (!name)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter, core()->newStringLatin1("name"));
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    coreplayer::SharedObjectRequester requester;
    requester.context = player ? requestingContext(core(), player, requester.movieUrl) : nullptr;
    refuseWithoutNetworking(toplevel(), player, requester.context, "SharedObject.getLocal");
    if (!player) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    // A missing path and a false `secure` are both passed as undefined, so the legacy call gets no
    // explicit false here.
    const avm1::ScriptAtom values[] = {legacyText(player, name),
                                       localPath ? legacyText(player, localPath) : legacyUndefined(),
                                       secure ? legacyTrue() : legacyUndefined()};
    return openThroughLegacyClass(kFindLocal, kOpenLocal, values, 3, requester);
}

SharedObjectObject* SharedObjectClass::getRemote(String* name, String* remotePath, Atom persistence,
                                                 bool secure) {
    if (!name)
        toplevel()->throwTypeError(coreplayer::PlayerErrorId::NullParameter, core()->newStringLatin1("name"));
    // Accepts a Boolean or a non-null String; null, undefined, numbers and a null String are
    // refused. The "2" fits the parameter's index counted from zero: name 0, remotePath 1,
    // persistence 2.
    if (!isBooleanAtom(persistence) && !(isStringAtom(persistence) && atomString(persistence)))
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidParameterType,
                                       core()->newStringLatin1("2"),
                                       core()->newStringLatin1("String or Boolean"));
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    coreplayer::SharedObjectRequester requester;
    requester.context = player ? requestingContext(core(), player, requester.movieUrl) : nullptr;
    refuseWithoutNetworking(toplevel(), player, requester.context, "SharedObject.getRemote");
    if (!player) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    // Unlike `secure`, a false persistence goes over as a Boolean false, distinct from undefined.
    // A String stays text: "false" is not turned into a Boolean.
    avm1::ScriptAtom persistenceValue = legacyUndefined();
    if (isStringAtom(persistence))
        persistenceValue = legacyText(player, atomString(persistence));
    else
        persistenceValue.setBoolean(persistence == kTrueAtom);
    const avm1::ScriptAtom values[] = {legacyText(player, name),
                                       remotePath ? legacyText(player, remotePath) : legacyUndefined(),
                                       persistenceValue, secure ? legacyTrue() : legacyUndefined()};
    return openThroughLegacyClass(kFindRemote, kOpenRemote, values, 4, requester);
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
    // The class is looked up among the global object's own members on each call, so whatever
    // object has that name at the time is used. Any missing link, from the player to the member's
    // object, leaves legacyClass null and the result undefined.
    avm1::ScriptObject* global = player ? player->getGlobalObject() : nullptr;
    avm1::ScriptMember* member = global ? global->findOwnMemberByName("SharedObject") : nullptr;
    avm1::ScriptObject* legacyClass = member ? avm1::objectOf(member->value.get()) : nullptr;
    avm1::ScriptAtom result = avm1::ScriptAtom::undefined();
    if (legacyClass) {
        const std::string text = utf8Copy(url);
        avm1::ScriptAtom argument = avm1::ScriptAtom::undefined();
        argument.setCString(player->strings(), text.c_str(), player->getEffectiveSwfVersion());
        coreplayer::ActionScriptStack& stack = player->scriptStack();
        // The argument is pushed before the call, which is told to expect one, and the result is
        // popped from the same stack. When callMethodByName returns true, doActions runs first, so
        // the pop must stay after it.
        stack.push(argument);
        if (player->callMethodByName(legacyClass->atom(), nullptr, method, 1, nullptr)) player->doActions(0);
        result = stack.pop();
    }
    // A result that is no number, including the undefined left when no legacy class was found,
    // raises the error. This also guards the line below: without a player there is no class and so
    // no number, and atomToInt is not reached through a null pointer.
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
    // kFirstBackupVersion itself passes; lower versions get null, which both callers take as
    // nothing to reach.
    if (!player || player->swfVersionLevel < SharedObjectClass::kFirstBackupVersion) return nullptr;
    return &playerCore->sharedObjects();
}

}  // namespace

bool SharedObjectClass::get_preventBackupImpl() {
    coreplayer::PlayerSharedObjects* objects = backupSharedObjects(core());
    // Without reachable shared objects the answer is false, even if the setter stored true.
    return objects && objects->foldersExcludedFromBackup(toplevel(), m_preventBackup);
}

void SharedObjectClass::set_preventBackupImpl(bool value) {
    // Stored before the version test, so the value is kept even when it cannot be passed on.
    m_preventBackup = value;
    if (coreplayer::PlayerSharedObjects* objects = backupSharedObjects(core()))
        objects->setFoldersExcludedFromBackup(toplevel(), value);
}

}  // namespace Quenvar
