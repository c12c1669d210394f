#pragma once
// What the engine asks of the application runtime host: the identity of the running
// application (its id, its publisher, its descriptor and where it is installed), the
// runtime's version, the time since the user's last input, leaving the application, and
// which privileges the content of a sandbox holds. The host outlives every player that
// names it; a player reaches it through `CorePlayer::applicationRuntime` (null where no
// host runs, for instance a player made for a test or a tool).

#include <cstdint>
#include <string>

namespace coreplayer {

class ApplicationRuntime {
public:
    // The time since the last user input cannot be told.
    static constexpr int32_t kUserInputTimeUnknown = -1;

    virtual ~ApplicationRuntime() = default;

    virtual std::string applicationID() = 0;
    virtual std::string publisherID() = 0;
    // The application descriptor's XML text; empty when the application has none.
    virtual std::string applicationDescriptor() = 0;
    virtual std::string runtimeVersion() = 0;
    virtual uint32_t runtimePatchLevel() = 0;
    // The path of the running application as the platform reports it.
    virtual std::string applicationPath() = 0;
    // Whole seconds since the user last touched or typed, or `kUserInputTimeUnknown`.
    virtual int32_t timeSinceLastUserInput() { return kUserInputTimeUnknown; }
    // Ends the application with `exitCode`; called only where the platform hands exits
    // on (`CorePlayer::exitHandsOnRequest`).
    virtual void exit(int32_t exitCode) = 0;
    // Whether content of `sandboxType` (a `SecurityContext::SandboxType`) holds the
    // privilege `name` (a SecurityPrivilege value).
    virtual bool holdsPrivilege(const std::string& name, int32_t sandboxType) {
        return sandboxHoldsPrivilege(name, sandboxType);
    }

    // The runtime sandbox holds every privilege; the application sandbox those of files,
    // the network, HTML, windows and screens; any other sandbox none.
    static bool sandboxHoldsPrivilege(const std::string& name, int32_t sandboxType);
};

}  // namespace coreplayer
