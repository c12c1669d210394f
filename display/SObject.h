#pragma once
// A display object as far as the timeline needs one before the display list is built:
// the character placed at a depth, its placement fields and its children by depth.
// The full node (bounds, dirty marking, caches, script objects) replaces this one.

#include <cstdint>
#include <map>
#include <memory>

#include "display/PlaceInfo.h"

namespace coreplayer {

class ScriptThread;

struct SObject : Placement {
    SCharacter* character = nullptr;
    int32_t depth = 0;
    uint16_t tabIndex = 0;
    ScriptThread* timeline = nullptr;
    // Set while a rebuild pass runs for the parent: the object was placed again.
    bool placedInRebuild = false;
    std::map<int32_t, std::unique_ptr<SObject>> children;

    SObject* childAtDepth(int32_t atDepth) {
        auto found = children.find(atDepth);
        return found == children.end() ? nullptr : found->second.get();
    }
    void setTimeline(ScriptThread* thread) { timeline = thread; }
    void setTabIndex(uint16_t index) { tabIndex = index; }
};

}  // namespace coreplayer
