#pragma once
// The platform's game controllers as far as the engine uses them: the controllers that
// are connected, the notices posted when one connects or disconnects, the elements of
// the two gamepad profiles (buttons, direction pads, thumbsticks, triggers) with their
// value-changed handlers, and the controller's pause handler.
//
// No hardware is behind it. A test (or the headless run) makes the controllers, connects
// and disconnects them (`GCControllerService::connect`, `disconnect`) and moves their
// elements (`setValue` on an element, `pressPause` on a controller); each change calls
// the handler the engine installed, on the calling thread, as the platform calls its
// handlers where it delivers them. Every call the engine makes that changes what the
// service holds (a handler installed or removed, a notice posted) is kept in
// `GCControllerService::shared().calls()`, in order.
//
// Connect and disconnect notices go through the process's notification centre with the
// controller as the object, named `GCControllerDidConnectNotification` and
// `GCControllerDidDisconnectNotification`.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

inline const std::string GCControllerDidConnectNotification = "GCControllerDidConnectNotification";
inline const std::string GCControllerDidDisconnectNotification = "GCControllerDidDisconnectNotification";

class GCController;

// Keeps a call of the engine in the service's record.
void recordGameControllerCall(std::string call);

// What every element has: a name, a value and the handler told of each change.
template <class Handler>
class GCControllerElement {
public:
    using ValueChangedHandler = Handler;

    explicit GCControllerElement(std::string name) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }
    float value() const { return m_value; }
    // A null handler removes the one installed.
    void setValueChangedHandler(ValueChangedHandler handler) {
        recordGameControllerCall(
            std::string(handler ? "setValueChangedHandler: " : "setValueChangedHandler removed: ") + m_name);
        m_handler = std::move(handler);
    }

protected:
    // The element moved to `value`: answers the handler to tell (a copy, as the handler
    // may replace itself).
    ValueChangedHandler moveTo(float value) {
        m_value = value;
        return m_handler;
    }

private:
    std::string m_name;
    float m_value = 0;
    ValueChangedHandler m_handler;
};

class GCControllerButtonInput;
class GCControllerAxisInput;

// A pressable element: a button, a trigger or one direction of a pad. Its value runs
// from 0 to 1.
class GCControllerButtonInput final
    : public GCControllerElement<
          std::function<void(GCControllerButtonInput* button, float value, bool pressed)>> {
public:
    using GCControllerElement::GCControllerElement;

    bool isPressed() const { return value() > 0; }
    // The test's side: the element moves to `value` and its handler hears of it.
    void setValue(float value) {
        if (ValueChangedHandler handler = moveTo(value)) handler(this, value, value > 0);
    }
};

// One axis of a pad or thumbstick, from -1 to 1 (up and right positive).
class GCControllerAxisInput final
    : public GCControllerElement<std::function<void(GCControllerAxisInput* axis, float value)>> {
public:
    using GCControllerElement::GCControllerElement;

    void setValue(float value) {
        if (ValueChangedHandler handler = moveTo(value)) handler(this, value);
    }
};

// A direction pad or a thumbstick: two axes and the four directions as buttons.
class GCControllerDirectionPad {
public:
    explicit GCControllerDirectionPad(const std::string& name);

    GCControllerAxisInput* xAxis() { return &m_xAxis; }
    GCControllerAxisInput* yAxis() { return &m_yAxis; }
    GCControllerButtonInput* up() { return &m_up; }
    GCControllerButtonInput* down() { return &m_down; }
    GCControllerButtonInput* left() { return &m_left; }
    GCControllerButtonInput* right() { return &m_right; }

    // The test's side: the pad moves to (x, y); the axes take the values and each
    // direction the part of them that points its way (up from y > 0, left from x < 0).
    void setValue(float x, float y);

private:
    GCControllerAxisInput m_xAxis, m_yAxis;
    GCControllerButtonInput m_up, m_down, m_left, m_right;
};

// The standard profile: a pad, four face buttons and two shoulders.
class GCGamepad {
public:
    GCGamepad();
    virtual ~GCGamepad() = default;

    GCControllerDirectionPad* dpad() { return &m_dpad; }
    // The button the element name selects ("buttonA", "leftShoulder", ...), as the
    // platform answers a selector performed by name; null for a name it has no button of.
    virtual GCControllerButtonInput* buttonNamed(const std::string& name);

private:
    GCControllerDirectionPad m_dpad;
    GCControllerButtonInput m_buttonA, m_buttonB, m_buttonX, m_buttonY, m_leftShoulder, m_rightShoulder;
};

// The extended profile adds two thumbsticks and two triggers.
class GCExtendedGamepad final : public GCGamepad {
public:
    GCExtendedGamepad();

    GCControllerButtonInput* buttonNamed(const std::string& name) override;
    // "leftThumbstick" or "rightThumbstick"; null for any other name.
    GCControllerDirectionPad* thumbstickNamed(const std::string& name);

private:
    GCControllerDirectionPad m_leftThumbstick, m_rightThumbstick;
    GCControllerButtonInput m_leftTrigger, m_rightTrigger;
};

class GCController {
public:
    enum class Profile { None, Gamepad, Extended };
    using PausedHandler = std::function<void(GCController* controller)>;

    // A controller of that profile; a vendor name of nullopt is none at all.
    static std::shared_ptr<GCController> make(Profile profile, std::optional<std::u16string> vendorName);

    const std::optional<std::u16string>& vendorName() const { return m_vendorName; }
    // The standard profile's elements: null when the controller has neither profile. An
    // extended controller answers its extended profile here too, as the platform does.
    GCGamepad* gamepad() { return m_gamepad.get(); }
    // Null unless the controller has the extended profile.
    GCExtendedGamepad* extendedGamepad() { return m_extended; }
    void setControllerPausedHandler(PausedHandler handler);

    // The test's side: the pause button is pressed.
    void pressPause();

    // The connected controllers, in connection order.
    static std::vector<std::shared_ptr<GCController>> controllers();

private:
    GCController(Profile profile, std::optional<std::u16string> vendorName);

    std::optional<std::u16string> m_vendorName;
    std::unique_ptr<GCGamepad> m_gamepad;
    GCExtendedGamepad* m_extended = nullptr;
    PausedHandler m_pausedHandler;
};

// What the test sets and reads: the connected controllers and the calls.
class GCControllerService {
public:
    static GCControllerService& shared();

    // Adds the controller to the connected ones and posts the connect notice; a
    // controller already connected is left alone.
    void connect(const std::shared_ptr<GCController>& controller);
    // Takes it off and posts the disconnect notice; one not connected is left alone.
    void disconnect(const std::shared_ptr<GCController>& controller);
    std::vector<std::shared_ptr<GCController>> connected();

    void record(std::string call);
    std::vector<std::string> calls();
    // Disconnects nothing: forgets the controllers and the calls, for the next test.
    void reset();

private:
    std::mutex m_lock;
    std::vector<std::shared_ptr<GCController>> m_connected;
    std::vector<std::string> m_calls;
};

}  // namespace host
