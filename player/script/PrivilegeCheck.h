#pragma once
// The privilege check of the running code: the application runtime host decides
// whether the sandbox of the calling content holds a privilege, and a refusal is a
// SecurityError whose message is the privilege's name. Code that runs without a
// security context of its own (the engine's, or the API library's own entries) counts
// as application content; without a host the standard sandbox table decides.

namespace Quenvar {
class Toplevel;
}

namespace coreplayer {

// Any toplevel the natives run in (a player's or a worker's) will do: the check reads
// only its core and the builtin SecurityError class. A refusal does not return.
void requirePrivilege(Quenvar::Toplevel* toplevel, const char* privilege);
// Whether the running code is application content (by the rule above).
bool callerIsApplicationContent(Quenvar::Toplevel* toplevel);

}  // namespace coreplayer
