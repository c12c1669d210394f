#pragma once
// What the sound natives ask of the player: the player of a core, the security context
// the running code acts for, and whether code of one context may reach what another
// made: a missing context on either side, the same context or the same security domain.

namespace coreplayer {
class CorePlayer;
struct SecurityContext;
}  // namespace coreplayer

namespace Quenvar {

class AvmCore;

// Null for a core that is no player's.
coreplayer::CorePlayer* soundPlayerOf(AvmCore* core);
// The running code's context, else the player's root context (engine code calling in).
const coreplayer::SecurityContext* soundCallerContext(AvmCore* core);
// The signature of SoundMix's access predicates; the pointers are SecurityContexts.
bool soundContextMayAccess(const void* caller, const void* other);

}  // namespace Quenvar
