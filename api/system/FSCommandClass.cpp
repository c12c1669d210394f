#include "api/system/FSCommandClass.h"

#include <string>

#include "avm1/actions/ActionList.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

bool passesUnchecked(const std::string& command) {
    for (const char* free : {"allowscale", "exec", "quit", "fullscreen", "trapAllKeys"})
        if (command == free) return true;
    return false;
}

}  // namespace

FSCommandClass::FSCommandClass(VTable* classVTable)
    : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

void FSCommandClass::_fscommand(String* command, String* args) {
    if (!command) toplevel()->throwNullArgumentError("command");
    auto* top = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    coreplayer::CorePlayer* player = playerCore ? playerCore->player() : nullptr;
    if (!top || !player) return;
    coreplayer::SecurityContext* caller = top->getCallerSecurityContext();
    const std::string text = utf8Copy(command);
    if (!passesUnchecked(text) && !net::isTrustedContent(caller))
        top->throwSecurityError(coreplayer::PlayerErrorId::FSCommandAccessDenied,
                                core()->newStringUTF8FromCString(caller ? caller->url.c_str() : ""),
                                core()->newStringUTF8FromCString("<unknown>"),
                                core()->newStringUTF8FromCString(""));
    player->queueFSCommand(text, args ? utf8Copy(args) : std::string(), caller);
}

}  // namespace Quenvar
