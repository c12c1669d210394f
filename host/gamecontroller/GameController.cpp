/*
 * Implements simulated game controllers and the service that tracks which are connected. Moving an
 * element or pressing pause runs the installed handler directly on the calling thread, while
 * connecting and disconnecting go through the notification centre. The process-wide service keeps
 * the connected list and the call record under one lock, and it lets go of that lock before it
 * posts, so observers may call back into it.
 */
#include "host/gamecontroller/GameController.h"

#include <algorithm>

#include "host/foundation/NSNotificationCenter.h"

namespace host {

// A plain function, so that the element template can record a call in the header, ahead of the
// service's definition.
void recordGameControllerCall(std::string call) {
    GCControllerService::shared().record(std::move(call));
}

// Each part is named after the pad, so the up button of "dpad" is "dpad.up" in the call record.
GCControllerDirectionPad::GCControllerDirectionPad(const std::string& name)
    : m_xAxis(name + ".xAxis"),
      m_yAxis(name + ".yAxis"),
      m_up(name + ".up"),
      m_down(name + ".down"),
      m_left(name + ".left"),
      m_right(name + ".right") {}

// Moves all six parts in turn, and each calls its handler even if its value stays the same. For
// (-0.5, 0.25) the axes take those values, up gets 0.25, left 0.5, and down and right 0. A handler
// on the x axis runs before the y axis has moved.
void GCControllerDirectionPad::setValue(float x, float y) {
    m_xAxis.setValue(x);
    m_yAxis.setValue(y);
    m_up.setValue(std::max(y, 0.0f));
    m_down.setValue(std::max(-y, 0.0f));
    m_left.setValue(std::max(-x, 0.0f));
    m_right.setValue(std::max(x, 0.0f));
}

GCGamepad::GCGamepad()
    : m_dpad("dpad"),
      m_buttonA("buttonA"),
      m_buttonB("buttonB"),
      m_buttonX("buttonX"),
      m_buttonY("buttonY"),
      m_leftShoulder("leftShoulder"),
      m_rightShoulder("rightShoulder") {}

GCControllerButtonInput* GCGamepad::buttonNamed(const std::string& name) {
    for (GCControllerButtonInput* button :
         {&m_buttonA, &m_buttonB, &m_buttonX, &m_buttonY, &m_leftShoulder, &m_rightShoulder})
        if (button->name() == name) return button;
    return nullptr;
}

GCExtendedGamepad::GCExtendedGamepad()
    : m_leftThumbstick("leftThumbstick"),
      m_rightThumbstick("rightThumbstick"),
      m_leftTrigger("leftTrigger"),
      m_rightTrigger("rightTrigger") {}

// Tries the triggers first and leaves other names to the standard profile.
GCControllerButtonInput* GCExtendedGamepad::buttonNamed(const std::string& name) {
    if (name == m_leftTrigger.name()) return &m_leftTrigger;
    if (name == m_rightTrigger.name()) return &m_rightTrigger;
    return GCGamepad::buttonNamed(name);
}

GCControllerDirectionPad* GCExtendedGamepad::thumbstickNamed(const std::string& name) {
    if (name == "leftThumbstick") return &m_leftThumbstick;
    if (name == "rightThumbstick") return &m_rightThumbstick;
    return nullptr;
}

GCController::GCController(Profile profile, std::optional<std::u16string> vendorName)
    : m_vendorName(std::move(vendorName)) {
    if (profile == Profile::Extended) {
        auto extended = std::make_unique<GCExtendedGamepad>();
        // The raw pointer is taken before ownership moves to `m_gamepad`. Both then refer to the
        // same object, which lives as long as the controller.
        m_extended = extended.get();
        m_gamepad = std::move(extended);
    } else if (profile == Profile::Gamepad) {
        m_gamepad = std::make_unique<GCGamepad>();
    }
}

std::shared_ptr<GCController> GCController::make(Profile profile, std::optional<std::u16string> vendorName) {
    // The constructor is private, so `std::make_shared` could not reach it.
    return std::shared_ptr<GCController>(new GCController(profile, std::move(vendorName)));
}

void GCController::setControllerPausedHandler(PausedHandler handler) {
    // The handler is tested before the move below empties it.
    recordGameControllerCall(handler ? "setControllerPausedHandler" : "setControllerPausedHandler removed");
    m_pausedHandler = std::move(handler);
}

void GCController::pressPause() {
    // Calls a copy, so the handler may replace or remove itself while it runs.
    if (PausedHandler handler = m_pausedHandler) handler(this);
}

std::vector<std::shared_ptr<GCController>> GCController::controllers() {
    return GCControllerService::shared().connected();
}

GCControllerService& GCControllerService::shared() {
    static GCControllerService service;
    return service;
}

// The lock covers the duplicate check, the insertion and the record, so two threads connecting the
// same controller post one notice.
void GCControllerService::connect(const std::shared_ptr<GCController>& controller) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (std::find(m_connected.begin(), m_connected.end(), controller) != m_connected.end()) return;
        m_connected.push_back(controller);
        // Appends directly, because `record` would take the lock already held here.
        m_calls.push_back("post: " + GCControllerDidConnectNotification);
    }
    NSNotificationCenter::defaultCenter().postNotificationName_object(GCControllerDidConnectNotification,
                                                                      controller.get());
}

void GCControllerService::disconnect(const std::shared_ptr<GCController>& controller) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto found = std::find(m_connected.begin(), m_connected.end(), controller);
        if (found == m_connected.end()) return;
        m_connected.erase(found);
        m_calls.push_back("post: " + GCControllerDidDisconnectNotification);
    }
    NSNotificationCenter::defaultCenter().postNotificationName_object(GCControllerDidDisconnectNotification,
                                                                      controller.get());
}

// Answers a copy, so the caller can walk it while controllers come and go.
std::vector<std::shared_ptr<GCController>> GCControllerService::connected() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_connected;
}

void GCControllerService::record(std::string call) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(std::move(call));
}

std::vector<std::string> GCControllerService::calls() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
}

void GCControllerService::reset() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_connected.clear();
    m_calls.clear();
}

}  // namespace host
