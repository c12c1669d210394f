/*
 * Lets script watch and list the streams of its player. A monitor enters itself in the player's
 * stream registry as it is constructed; announce turns one stream into an event on this monitor,
 * while listStreams walks the same registry into a typed vector. Both pass over streams that
 * net::canAccess refuses, but announce asks with the monitor's own security context and
 * listStreams with that of the calling script.
 */
#include "api/net/NetMonitorObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/net/NetStreamObject.h"
#include "api/net/NetStreamRegistry.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Null when the core is not a PlayerAvmCore: the constructor then registers nowhere and
// listStreams answers an empty vector.
coreplayer::CorePlayer* monitoredPlayer(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

}  // namespace

NetMonitorObject::NetMonitorObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
    if (coreplayer::CorePlayer* player = monitoredPlayer(core())) player->netStreams().addMonitor(this);
}

void NetMonitorObject::announce(NetStreamObject* stream) {
    if (!net::canAccess(securityContext(), stream->securityContext())) return;
    dispatchNetMonitorEvent(core()->internStringLatin1("netStreamCreate"), false, false, stream);
}

ScriptObject* NetMonitorObject::listStreams() {
    auto* top = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SecurityContext* caller = top ? top->getCallerSecurityContext() : nullptr;
    if (!caller) toplevel()->throwError(coreplayer::PlayerErrorId::NoActiveSecurityContext);
    ClassClosure* streamClass = apiClass(toplevel(), abcblock::Api::vantor_net_NetStream::classIndex);
    auto* vectors =
        static_cast<ObjectVectorClass*>(VectorClass::of(toplevel())->getTypedVectorClass(streamClass));
    ObjectVectorObject* list = vectors->newVector();
    coreplayer::CorePlayer* player = monitoredPlayer(core());
    if (!player) return list;
    for (NetStreamObject* stream : player->netStreams().streams()) {
        if (!net::canAccess(caller, stream->securityContext())) continue;
        // Writing at the current length appends, so a refused stream leaves no gap: of A, B and C
        // with B refused, A lands at 0 and C at 1.
        list->setUintProperty(list->getLength(), stream->toAtom());
    }
    return list;
}

}  // namespace Quenvar
