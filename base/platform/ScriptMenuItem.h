#pragma once
// The script-side menu item as the platform's dispatcher sees it: its select operation
// dispatches a "select" event to the script item. The script item class implements it
// next to its reference-counted base, which stays its first base.

#include <cstdint>

namespace Zunder {

class ScriptMenuItem {
public:
    virtual ~ScriptMenuItem() = default;

    virtual int32_t select(bool flag) = 0;
};

}  // namespace Zunder
