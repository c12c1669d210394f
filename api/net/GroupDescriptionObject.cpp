/*
 * Traces a GroupSpecifier's script slots for the collector and answers the calling content's SWF
 * version.
 */
#include "api/net/GroupDescriptionObject.h"

#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"

namespace Quenvar {

bool GroupDescriptionObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    // The slots live in this native part, so they are traced here before the base traces its own.
    m_slots.gcTrace(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

int32_t GroupDescriptionObject::get_swfVersion() {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    if (!playerToplevel) toplevel()->throwError(coreplayer::PlayerErrorId::NoActiveSecurityContext);
    const coreplayer::SecurityContext* caller = playerToplevel->getCallerSecurityContext();
    // Must throw, since the context is dereferenced next.
    if (!caller) playerToplevel->throwSecurityError(coreplayer::PlayerErrorId::NoActiveSecurityContext);
    return caller->swfVersion;
}

}  // namespace Quenvar
