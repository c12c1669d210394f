#pragma once
// A touch script: the touches the main command hands the content window, one per line
// as "TIME PHASE ID X Y" — seconds since the launch, one of began, moved, ended or
// cancelled, a touch number, and the point in window coordinates. Blank lines and lines
// starting with '#' are skipped. A touch number names one touch from its "began" to its
// "ended" or "cancelled"; a phase for a number not begun is dropped when played.
//
// A line "TIME STEP" moves the application through its life cycle as the system would:
// resign, background, foreground, active or terminate (UIApplication's moves).
//
// The device lines drive the sensor and controller stand-ins as the hardware would:
// "TIME accelerometer X Y Z" hands the motion service a sample (in units of gravity, as
// the device reports it, timed at TIME); "TIME controller connect NAME" connects an
// extended gamepad whose vendor is NAME (the rest of the line), "TIME controller press
// BUTTON VALUE" moves one of its buttons or triggers (buttonA, buttonB, buttonX, buttonY,
// leftShoulder, rightShoulder, leftTrigger, rightTrigger) to VALUE, 0 to 1, and "TIME
// controller disconnect" disconnects it. The script has one controller at a time: a
// connect while one is connected, or a press or disconnect while none is, is dropped
// when played.

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/uikit/UITouch.h"

namespace host {
class GCController;
class UIWindow;
}  // namespace host

namespace ios {

struct TouchScriptEvent {
    enum class Phase {
        Began,
        Moved,
        Ended,
        Cancelled,
        Resign,
        Background,
        Foreground,
        Active,
        Terminate,
        Accelerometer,
        ControllerConnect,
        ControllerPress,
        ControllerDisconnect
    };
    bool isTouch() const { return phase <= Phase::Cancelled; }
    bool isLifecycleStep() const { return phase >= Phase::Resign && phase <= Phase::Terminate; }
    bool isDeviceStep() const { return phase >= Phase::Accelerometer; }
    double time = 0;
    Phase phase = Phase::Began;
    int64_t id = 0;
    // A touch's point, or the accelerometer's x, y and z.
    double x = 0;
    double y = 0;
    double z = 0;
    // The controller's vendor (connect) or the button pressed (press), and its value.
    std::string name = {};
    double value = 0;
    bool operator==(const TouchScriptEvent&) const = default;
};

// Throws std::runtime_error naming the line of the first malformed entry.
std::vector<TouchScriptEvent> parseTouchScript(const std::string& text);

// Hands the touches of a script to a window's touch injection in their order, its
// life-cycle steps to the shared application and its device lines to the motion and
// controller services. The controller still connected when the player goes is
// disconnected.
class TouchScriptPlayer {
public:
    explicit TouchScriptPlayer(std::shared_ptr<host::UIWindow> window) : m_window(std::move(window)) {}
    ~TouchScriptPlayer();
    TouchScriptPlayer(const TouchScriptPlayer&) = delete;
    TouchScriptPlayer& operator=(const TouchScriptPlayer&) = delete;
    void play(const TouchScriptEvent& event);

private:
    void playLifecycleStep(TouchScriptEvent::Phase step);
    void playDeviceStep(const TouchScriptEvent& event);
    std::shared_ptr<host::UIWindow> m_window;
    std::map<int64_t, std::shared_ptr<host::UITouch>> m_touches;
    std::shared_ptr<host::GCController> m_controller;
};

}  // namespace ios
