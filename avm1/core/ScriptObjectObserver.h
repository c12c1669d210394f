#pragma once
// What hears of the legacy runtime's objects: each object the runtime makes, and the end
// of each object. The debugger of a player is one; it attaches while it lives and
// detaches before it goes.
//
// An object may end after its runtime is gone (a collector that outlives the player
// reaps it later). The end therefore reaches an observer only through the process's
// table of observed runtimes, which a runtime leaves when it detaches its observer or is
// destroyed; the object's runtime pointer is never followed unless that runtime is in
// the table.

#include <cstdint>

namespace avm1 {

class ScriptObject;

class ScriptObjectObserver {
public:
    virtual void objectCreated(ScriptObject* object) = 0;
    // The object with that id ended; `displayObject` when it stood for a display object
    // (whose removal the display list reports).
    virtual void objectEnded(uint64_t id, bool displayObject) = 0;

protected:
    ~ScriptObjectObserver() = default;
};

}  // namespace avm1
