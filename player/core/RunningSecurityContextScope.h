#pragma once
// Code run on behalf of content inside the scope runs as that content: the player's
// running security context is the given one until the scope ends, then the one before.
// A null context changes nothing: code of unknown content keeps the rights of the code
// that runs it. Only a scope that asks for it (`kAsPlayer`) runs its code as the
// player's own, which belongs to no content and may touch every object. Media
// (a context that needs a policy check) never replaces a running context: code run on
// its behalf keeps the rights of the content it runs in. Nor does a clone of content
// of the running content's own domain, while the running content is of version 7 or
// later and the player does not ask to keep clones (`keepCloneContext`): the code keeps
// running as the content it runs in.

namespace avm1 {
class ScriptRuntime;
}

namespace coreplayer {

struct SecurityContext;

class RunningSecurityContextScope {
public:
    // What a null context does: nothing, or run the scope as the player's own code.
    enum NullContext { kKeepsRunning, kAsPlayer };

    RunningSecurityContextScope(avm1::ScriptRuntime* player, SecurityContext* context,
                                NullContext whenNull = kKeepsRunning);
    ~RunningSecurityContextScope();
    RunningSecurityContextScope(const RunningSecurityContextScope&) = delete;
    RunningSecurityContextScope& operator=(const RunningSecurityContextScope&) = delete;

private:
    avm1::ScriptRuntime* const m_player;
    SecurityContext* const m_saved;
};

}  // namespace coreplayer
