#pragma once
// The player's side of the access decisions its transfers wait on, and the loads of its
// HTTP policy files.
//
// `PlayerUrlStreamAccess` decides a redirect's web target by the player's URL check for
// the requester (a target the check refuses does not replace the URL) and sends a
// redirect that would carry custom headers to another origin than the requester's to
// the header check, so that the policy files decide whether those headers may go there. A
// policy check becomes a `UrlPolicyCheck` of the requester's context, decided by
// `VantorSecurity::checkRequest` at once or later by the player's policy file manager;
// its verdict comes on the player's thread.
//
// `PlayerPolicyFetcher` loads each policy file over the platform's stream, on the
// player's thread, and answers the manager with the final URL, the response's header
// block and the data; it stops reading a response once it passes the manager's size
// limit. Once the player closes nothing more reaches the manager.

#include <cstdint>
#include <string>

#include "net/security/PolicyFileManager.h"
#include "net/security/VantorSecurity.h"
#include "net/url/UrlStreamAccess.h"

namespace coreplayer {

class CorePlayer;

class PlayerUrlStreamAccess final : public net::UrlStreamAccess {
public:
    explicit PlayerUrlStreamAccess(CorePlayer& player) : m_player(player) {}
    RedirectAnswer mayRedirect(const net::URLStream& stream, const std::string& target) override;
    void startPolicyCheck(const net::StreamPolicyRequest& request, Verdict verdict) override;

private:
    CorePlayer& m_player;
};

class PlayerPolicyFetcher final : public net::HttpPolicyFetcher {
public:
    explicit PlayerPolicyFetcher(CorePlayer& player) : m_player(player) {}
    void fetch(const std::string& url) override;

private:
    class Transfer;
    CorePlayer& m_player;
};

// The player's state a URL check reads: its networking mode and whether the running
// action counts as the user's.
net::UrlAccessEnvironment urlAccessEnvironmentOf(const CorePlayer& player);

}  // namespace coreplayer
