#include "ios/run/TouchScript.h"

#include <sstream>

#include "base/text/TextEncoding.h"
#include "host/coremotion/CoreMotion.h"
#include "host/gamecontroller/GameController.h"
#include "host/uikit/UIApplication.h"
#include "host/uikit/UIWindow.h"

namespace ios {

namespace {

// Leaves `phase` untouched when the name is unknown. The accelerometer and controller words are
// not in the table, because their lines have other fields and the parser handles them apart.
bool phaseNamed(const std::string& name, TouchScriptEvent::Phase& phase) {
    using Phase = TouchScriptEvent::Phase;
    static const std::pair<const char*, Phase> kPhases[] = {
        {"began", Phase::Began},           {"moved", Phase::Moved},   {"ended", Phase::Ended},
        {"cancelled", Phase::Cancelled},   {"resign", Phase::Resign}, {"background", Phase::Background},
        {"foreground", Phase::Foreground}, {"active", Phase::Active}, {"terminate", Phase::Terminate}};
    for (const auto& [text, value] : kPhases)
        if (name == text) {
            phase = value;
            return true;
        }
    return false;
}

// The extended gamepad's buttons and triggers a "controller press" line may move.
constexpr const char* kPressableButtons[] = {"buttonA",      "buttonB",       "buttonX",     "buttonY",
                                             "leftShoulder", "rightShoulder", "leftTrigger", "rightTrigger"};

bool isPressableButton(const std::string& name) {
    for (const char* button : kPressableButtons)
        if (name == button) return true;
    return false;
}

std::string pressableButtons() {
    std::string listed;
    for (const char* button : kPressableButtons) listed += std::string(listed.empty() ? "" : ", ") + button;
    return listed;
}

std::u16string utf16Of(const std::string& text) {
    const int32_t count = int32_t(text.size());
    // The first conversion, with no buffer, gives the length to reserve. The second fills the
    // buffer, and the last resize trims it to the units really written.
    std::u16string units(size_t(Zunder::utf8ToUtf16(text.data(), count, nullptr, 0)) + 1, u'\0');
    units.resize(size_t(Zunder::utf8ToUtf16(text.data(), count, units.data(), int32_t(units.size()))));
    return units;
}

// The rest of the line after what `fields` has read, without its surrounding blanks.
std::string restOfLine(std::istringstream& fields) {
    std::string rest;
    std::getline(fields, rest);
    const size_t first = rest.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    // '\r' counts as a blank, so a script with Windows line endings does not get one at the end of
    // a controller's name.
    return rest.substr(first, rest.find_last_not_of(" \t\r") - first + 1);
}

// Reads a word to find out, so it uses up input and has to be the last question asked of a line.
bool nothingMore(std::istringstream& fields) {
    std::string rest;
    return !(fields >> rest);
}

// The fields after "TIME controller"; throws with what is wrong beyond the shape.
bool parseControllerStep(std::istringstream& fields, TouchScriptEvent& event, const std::string& where) {
    using Phase = TouchScriptEvent::Phase;
    std::string verb;
    if (!(fields >> verb)) return false;
    // The name is the whole rest of the line, so it may hold spaces: "2 controller connect My Pad"
    // gives "My Pad". An empty name returns false and gets the caller's "expected" message.
    if (verb == "connect") {
        event.phase = Phase::ControllerConnect;
        event.name = restOfLine(fields);
        if (!event.name.empty() && utf16Of(event.name).empty())
            throw std::runtime_error(where + ": a controller's name is UTF-8 text");
        return !event.name.empty();
    }
    if (verb == "disconnect") {
        event.phase = Phase::ControllerDisconnect;
        return nothingMore(fields);
    }
    if (verb != "press") return false;
    event.phase = Phase::ControllerPress;
    // Wrong shape returns false, and the caller reports the expected form. A well-shaped line with
    // an unknown button or a value such as 1.5 throws here with a more exact reason.
    if (!(fields >> event.name >> event.value) || !nothingMore(fields)) return false;
    if (!isPressableButton(event.name))
        throw std::runtime_error(where + ": no button " + event.name + " to press (" + pressableButtons() +
                                 ")");
    // Written as a negated range so that a NaN, which fails every comparison, is refused too.
    if (!(event.value >= 0 && event.value <= 1))
        throw std::runtime_error(where + ": a button's values are 0 to 1");
    return true;
}

}  // namespace

std::vector<TouchScriptEvent> parseTouchScript(const std::string& text) {
    using Phase = TouchScriptEvent::Phase;
    std::vector<TouchScriptEvent> events;
    std::istringstream lines(text);
    std::string line;
    // The number goes up for skipped lines as well, so messages match the line an editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string where = "touch script line " + std::to_string(number);
        std::istringstream fields(line);
        TouchScriptEvent event;
        std::string phase;
        // A negative time makes the line untimed, so no branch below takes it and it ends in the
        // general error. Times are not compared between lines; events keep the script's order.
        const bool timed = bool(fields >> event.time >> phase) && event.time >= 0;
        bool complete = false;
        const char* expected = "TIME PHASE ID X Y or TIME STEP";
        if (timed && phase == "accelerometer") {
            event.phase = Phase::Accelerometer;
            complete = (fields >> event.x >> event.y >> event.z) && nothingMore(fields);
            expected = "TIME accelerometer X Y Z";
        } else if (timed && phase == "controller") {
            complete = parseControllerStep(fields, event, where);
            expected =
                "TIME controller connect NAME, TIME controller press BUTTON VALUE or TIME controller "
                "disconnect";
        } else if (timed && phaseNamed(phase, event.phase)) {
            // phaseNamed has just set the phase, which tells how many fields must follow: "3
            // resign" ends there, while "0.5 began 1 100 200" needs its touch number and point.
            // Any extra word makes the line malformed.
            complete = (event.isLifecycleStep() || (fields >> event.id >> event.x >> event.y)) &&
                       nothingMore(fields);
        }
        if (!complete)
            throw std::runtime_error(where + ": expected " + expected + ", found \"" + line + "\"");
        events.push_back(event);
    }
    return events;
}

TouchScriptPlayer::~TouchScriptPlayer() {
    // Without this the shared service, which outlives the player, would keep a controller nobody
    // can disconnect through the script.
    if (m_controller) host::GCControllerService::shared().disconnect(m_controller);
}

void TouchScriptPlayer::play(const TouchScriptEvent& event) {
    using Phase = TouchScriptEvent::Phase;
    // Life-cycle and device steps leave first, so only the four touch phases reach the code below.
    if (event.isLifecycleStep()) return playLifecycleStep(event.phase);
    if (event.isDeviceStep()) return playDeviceStep(event);
    host::UITouchInjection& injection = m_window->touchInjection();
    const host::CGPoint point{event.x, event.y};
    if (event.phase == Phase::Began) {
        const host::UITouchSet began = injection.begin({point});
        // If the injection returns no touch, the number is not stored, and its later moves and end
        // are dropped like those of a number never begun.
        if (!began.empty()) m_touches[event.id] = began.front();
        return;
    }
    const auto found = m_touches.find(event.id);
    if (found == m_touches.end()) return;
    // A copy of the pointer, so the touch stays alive during the injection call independently of
    // its map entry.
    const std::shared_ptr<host::UITouch> touch = found->second;
    switch (event.phase) {
        case Phase::Moved:
            injection.move({{touch, point}});
            break;
        case Phase::Ended:
            injection.end({{touch, point}});
            // Forgetting the number lets a later "began" use it for a new touch.
            m_touches.erase(found);
            break;
        case Phase::Cancelled:
            injection.cancel({touch});
            m_touches.erase(found);
            break;
        default:
            break;
    }
}

void TouchScriptPlayer::playLifecycleStep(TouchScriptEvent::Phase step) {
    using Phase = TouchScriptEvent::Phase;
    host::UIApplication& application = host::UIApplication::sharedApplication();
    switch (step) {
        case Phase::Resign:
            return application.resignActive();
        case Phase::Background:
            return application.enterBackground();
        case Phase::Foreground:
            return application.enterForeground();
        case Phase::Active:
            return application.becomeActive();
        case Phase::Terminate:
            return application.terminate();
        default:
            return;
    }
}

void TouchScriptPlayer::playDeviceStep(const TouchScriptEvent& event) {
    using Phase = TouchScriptEvent::Phase;
    switch (event.phase) {
        case Phase::Accelerometer: {
            host::CMAccelerometerData sample;
            // The sample carries the script's own time, not the moment it is played.
            sample.timestamp = event.time;
            sample.acceleration = {event.x, event.y, event.z};
            return host::CMMotionService::shared().deliverAccelerometer(sample);
        }
        case Phase::ControllerConnect:
            // The held pointer is the mark of being connected: a second connect is ignored here,
            // and a press or disconnect without one is ignored below.
            if (m_controller) return;
            m_controller =
                host::GCController::make(host::GCController::Profile::Extended, utf16Of(event.name));
            return host::GCControllerService::shared().connect(m_controller);
        case Phase::ControllerPress:
            if (!m_controller) return;
            // extendedGamepad() is used without a check because the controller was made with the
            // Extended profile. A name the gamepad does not know gives null and moves nothing.
            if (host::GCControllerButtonInput* button =
                    m_controller->extendedGamepad()->buttonNamed(event.name))
                button->setValue(float(event.value));
            return;
        case Phase::ControllerDisconnect:
            if (!m_controller) return;
            host::GCControllerService::shared().disconnect(m_controller);
            // Letting go of the controller allows a later connect, and keeps the destructor from
            // disconnecting it again.
            m_controller.reset();
            return;
        default:
            return;
    }
}

}  // namespace ios
