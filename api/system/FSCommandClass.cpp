#include "api/system/FSCommandClass.h"

#include <cstring>
#include <string>

#include "avm1/actions/ActionList.h"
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

// Without a host page, only the content's sandbox gives the right to script the host.
bool mayScriptHost(const coreplayer::SecurityContext* caller) {
    return caller && (caller->sandboxType == coreplayer::SecurityContext::kApplication ||
                      caller->sandboxType == coreplayer::SecurityContext::kLocalTrusted);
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
    if (!passesUnchecked(text) && !mayScriptHost(caller))
        top->throwSecurityError(coreplayer::PlayerErrorId::FSCommandAccessDenied,
                                core()->newStringUTF8FromCString(caller ? caller->url.c_str() : ""),
                                core()->newStringUTF8FromCString("<unknown>"),
                                core()->newStringUTF8FromCString(""));
    player->queueFSCommand(text, args ? utf8Copy(args) : std::string(), caller);
}

}  // namespace Quenvar
