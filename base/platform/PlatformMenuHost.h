#pragma once
// What the platform menu objects need of the player object that makes them and hands
// them the platform's menu events. The player implements it.

namespace Zunder {

class GC;

class PlatformMenuHost {
public:
    virtual ~PlatformMenuHost() = default;

    // The collector the host's menu objects are allocated in.
    virtual GC* gc() const = 0;
    // The busy byte, set while a menu choice is being dispatched.
    virtual void setBusy(bool busy) = 0;
    // Whether the host holds its target, without which no menu choice reaches a script.
    virtual bool holdsTarget() const = 0;
};

}  // namespace Zunder
