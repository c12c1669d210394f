#pragma once
// A touch script: the touches the main command hands the content window, one per line
// as "TIME PHASE ID X Y" — seconds since the launch, one of began, moved, ended or
// cancelled, a touch number, and the point in window coordinates. Blank lines and lines
// starting with '#' are skipped. A touch number names one touch from its "began" to its
// "ended" or "cancelled"; a phase for a number not begun is dropped when played.
//
// A line "TIME STEP" moves the application through its life cycle as the system would:
// resign, background, foreground, active or terminate (UIApplication's moves).

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/uikit/UITouch.h"

namespace host {
class UIWindow;
}

namespace ios {

struct TouchScriptEvent {
    enum class Phase { Began, Moved, Ended, Cancelled, Resign, Background, Foreground, Active, Terminate };
    bool isLifecycleStep() const { return phase >= Phase::Resign; }
    double time = 0;
    Phase phase = Phase::Began;
    int64_t id = 0;
    double x = 0;
    double y = 0;
    bool operator==(const TouchScriptEvent&) const = default;
};

// Throws std::runtime_error naming the line of the first malformed entry.
std::vector<TouchScriptEvent> parseTouchScript(const std::string& text);

// Hands the touches of a script to a window's touch injection in their order, and its
// life-cycle steps to the shared application.
class TouchScriptPlayer {
public:
    explicit TouchScriptPlayer(std::shared_ptr<host::UIWindow> window) : m_window(std::move(window)) {}
    void play(const TouchScriptEvent& event);

private:
    void playLifecycleStep(TouchScriptEvent::Phase step);
    std::shared_ptr<host::UIWindow> m_window;
    std::map<int64_t, std::shared_ptr<host::UITouch>> m_touches;
};

}  // namespace ios
