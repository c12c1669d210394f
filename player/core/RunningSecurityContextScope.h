#pragma once
// Code run on behalf of content inside the scope runs as that content: the player's
// running security context is the given one until the scope ends, then the one before.

namespace coreplayer {

class CorePlayer;
struct SecurityContext;

class RunningSecurityContextScope {
public:
    RunningSecurityContextScope(CorePlayer* player, SecurityContext* context);
    ~RunningSecurityContextScope();
    RunningSecurityContextScope(const RunningSecurityContextScope&) = delete;
    RunningSecurityContextScope& operator=(const RunningSecurityContextScope&) = delete;

private:
    CorePlayer* const m_player;
    SecurityContext* const m_saved;
};

}  // namespace coreplayer
