#pragma once
// The class object of Screen. It holds the platform's screen service, made by the player
// when the class is, and answers the statics from it; each answer is new Screen objects,
// snapshots that never change. Every static first asks the host for the "screen"
// privilege. Script cannot construct a Screen (ArgumentError 2012). A core that is no
// player's core has a service without screens.

#include <memory>

#include "player/view/ScreenService.h"
#include "vm/runtime/ClassClosure.h"

namespace Quenvar {

class ScreenObject;

class ScreenClass : public ClassClosure {
public:
    static constexpr const char* kScreenPrivilege = "screen";

    explicit ScreenClass(VTable* classVTable);

    // ----- natives
    // Without a main screen the Screen is left empty: null bounds, depth 0.
    ScreenObject* get_mainScreen();
    // Null when the platform gives no list.
    ScriptObject* get_screens();
    // Each value of the rectangle is rounded to the nearest integer on its own (halves to
    // even), so xmax is round(x) + round(width); a NaN value counts as 0. A null
    // rectangle is TypeError 2007. Null when the platform gives no list.
    ScriptObject* getScreensForRectangle(ScriptObject* rect);

private:
    ScreenObject* newScreen(const coreplayer::ScreenRecord* record);
    ScriptObject* screenArray(const std::optional<std::vector<coreplayer::ScreenRecord>>& records);

    std::unique_ptr<coreplayer::ScreenService> m_service;
};

}  // namespace Quenvar
