// The native handler of the legacy SharedObject class (2106), by method index: the
// instance methods flush (2), close (3), getSize (4) and clear (6) on a face; creating
// a local object on a fresh face (204); and the class's deleteAll (206) and
// getDiskUsage (207). Remote objects and the script VM's find and bridge faces (0, 1, 5,
// 202, 203, 205, 302, 303) are not served here.

#include <algorithm>
#include <string>

#include "avm1/core/LegacyAmf0.h"
#include "avm1/core/ScriptObject.h"
#include "avm1/core/ScriptRuntime.h"
#include "avm1/core/SharedObjectData.h"
#include "avm1/natives/LegacySharedObject.h"
#include "avm1/natives/NativeCallInfo.h"
#include "avm1/natives/NativeDispatchTable.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerSharedObjects.h"
#include "storage/sharedobject/SharedObject.h"

namespace avm1 {

namespace {

enum SharedObjectMethod : uint32_t {
    kFlush = 2,
    kClose = 3,
    kGetSize = 4,
    kClear = 6,
    kCreateLocal = 204,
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

// 204: false unless the fresh face became a local shared object.
void createLocal(NativeCallInfo& call, coreplayer::CorePlayer* player) {
    call.result.setBoolean(0);
    ScriptObject* face = objectOf(call.arg(0));
    if (!face || face->kind != kPlainObjectKind || face->nativeData() || face->isFunction()) {
        LegacySharedObject::reportCreationFailed(call.player);
        return;
    }
    if (call.argc < 3) return;
    if (objectOf(call.args[1])) call.player->convertObjectToStringRep(call.args[1]);
    storage::SharedObjectRequest request;
    request.name = textOfAtom(call.player, call.args[1]);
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
    if (!legacy || legacy->legacyFace() != face) {
        LegacySharedObject::reportCreationFailed(call.player);
        return;
    }
    call.result.setBoolean(1);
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

}  // namespace

void sharedObjectNativeHandler(NativeCallInfo& call) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(call.player);
    if (!player) return;
    const uint64_t method = call.nativeData;
    if (method == kCreateLocal) return createLocal(call, player);
    if (method == kDeleteAll || method == kGetDiskUsage) return diskUsage(call, player, method == kDeleteAll);

    ScriptObject* face = objectOf(call.thisValue);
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
