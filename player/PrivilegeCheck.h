#pragma once
// The privilege check of the running code: the application runtime host decides
// whether the sandbox of the calling content holds a privilege, and a refusal is a
// SecurityError whose message is the privilege's name. Code that runs without a
// security context of its own (the engine's, or the API library's own entries) counts
// as application content; without a host the standard sandbox table decides.

namespace coreplayer {

class PlayerToplevel;

// The SecurityError of a refusal does not return.
void requirePrivilege(PlayerToplevel* toplevel, const char* privilege);
// Whether the running code is application content (by the rule above).
bool callerIsApplicationContent(PlayerToplevel* toplevel);

}  // namespace coreplayer
