#include "api/net/SharedObjectClass.h"

#include <string>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/SharedObjectObject.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerCodeContext.h"
#include "player/PlayerErrorId.h"
#include "player/PlayerSharedObjects.h"
#include "player/ScriptPlayer.h"
#include "storage/sharedobject/SharedObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

std::string utf8Of(String* text) {
    const Utf8StringHolder holder(text);
    return std::string(holder.data, size_t(holder.length));
}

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

// A secure object needs root content loaded over "https:" (white space before it and
// the scheme's case aside).
bool rootIsSecure(coreplayer::CorePlayer* player) {
    const coreplayer::SecurityContext* root = player->getRootSecurityContext();
    std::string url = player->rootMovie && !player->rootMovie->url.empty() ? player->rootMovie->url
                      : root                                               ? root->url
                                                                           : std::string();
    const size_t start = url.find_first_not_of(" \t\r\n");
    return start != std::string::npos && storage::equalsIgnoringAsciiCase(url.substr(start, 6), "https:");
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
    storage::SharedObjectStore* store = player ? playerCore->sharedObjects().store(toplevel()) : nullptr;
    if (!store) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);

    storage::SharedObjectRequest request;
    const coreplayer::SecurityContext* context = requestingContext(core(), player, request.movieUrl);
    request.applicationContent =
        !context || context->sandboxType == coreplayer::SecurityContext::kApplication;
    request.localWithNetwork =
        context && context->sandboxType == coreplayer::SecurityContext::kLocalWithNetwork;
    request.name = utf8Of(name);
    if (localPath) {
        request.hasLocalPath = true;
        request.localPath = utf8Of(localPath);
    }
    request.secure = secure;
    if (secure && !rootIsSecure(player))
        toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    storage::SharedObject* object = store->getLocal(request);
    if (!object) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    if (auto* face = dynamic_cast<SharedObjectObject*>(object->face())) return face;

    ScriptObject* made = constructBlockClass(toplevel(), ClassBlock::Api,
                                             abcblock::Api::vantor_net_SharedObject::classIndex, {});
    auto* face = dynamic_cast<SharedObjectObject*>(made);
    if (!face) toplevel()->throwError(coreplayer::PlayerErrorId::SharedObjectCreateFailed);
    face->bind(object);
    return face;
}

}  // namespace Quenvar
