#pragma once
// Code run on behalf of content inside the scope runs as that content: the player's
// running security context is the given one until the scope ends, then the one before.
// A null context runs the code as the player's own, which belongs to no content.

namespace avm1 {
class ScriptRuntime;
}

namespace coreplayer {

struct SecurityContext;

class RunningSecurityContextScope {
public:
    RunningSecurityContextScope(avm1::ScriptRuntime* player, SecurityContext* context);
    ~RunningSecurityContextScope();
    RunningSecurityContextScope(const RunningSecurityContextScope&) = delete;
    RunningSecurityContextScope& operator=(const RunningSecurityContextScope&) = delete;

private:
    avm1::ScriptRuntime* const m_player;
    SecurityContext* const m_saved;
};

}  // namespace coreplayer
