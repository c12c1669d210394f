#pragma once
// What the GameInput natives ask of the platform's game controllers: a player's manager
// of the connected controllers, one device per controller and one control per button or
// axis. The platform makes them (the shell installs its manager on the player, which
// updates it once per advanced frame and deletes it at close); the natives hold raw
// pointers to devices and controls, which the platform clears in their script objects
// before a device goes.
//
// Every operation runs on the player's thread inside the player.

#include <cstdint>

namespace Quenvar {
class ByteArrayObject;
class ClassClosure;
class GameInputControlObject;
class GameInputDeviceObject;
class GameInputObject;
class ScriptObject;
}  // namespace Quenvar

namespace coreplayer {

class GameInputDevice;

class GameInputControl {
public:
    virtual ~GameInputControl() = default;

    // The published value, its bounds, the owning device and the id text (UTF-8, NUL
    // ended).
    virtual double value() = 0;
    virtual double minValue() = 0;
    virtual double maxValue() = 0;
    virtual GameInputDevice* device() = 0;
    virtual const char* id() = 0;

    // The control's script object, null until the first `getControlAt` asks for it; the
    // control holds a counted reference on it.
    virtual Quenvar::GameInputControlObject* scriptObject() = 0;
    virtual void setScriptObject(Quenvar::GameInputControlObject* object) = 0;
};

class GameInputDevice {
public:
    virtual ~GameInputDevice() = default;

    // Null when `index` is not below `numControls`.
    virtual GameInputControl* getControlAt(uint32_t index) = 0;
    virtual uint32_t numControls() = 0;
    // Starts recording the controls named by the script Vector of String `controls`
    // (ids, in that order), `numSamples` rows kept; false for a disabled device or a name
    // of no control. The caller has checked the sizes.
    virtual bool startCachingSamples(uint32_t numSamples, Quenvar::ScriptObject* controls) = 0;
    virtual uint32_t sampleInterval() = 0;
    virtual void setSampleInterval(int32_t milliseconds) = 0;
    virtual void stopCachingSamples() = 0;
    // Writes the recorded rows into `data` (appended when `append`); answers the rows
    // written.
    virtual uint32_t getCachedSamples(Quenvar::ByteArrayObject* data, bool append) = 0;
    virtual bool enabled() = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual const char* id() = 0;
    virtual const char* name() = 0;

    // The device's script object, set by each "deviceAdded"; a counted reference.
    virtual Quenvar::GameInputDeviceObject* scriptObject() = 0;
    virtual void setScriptObject(Quenvar::GameInputDeviceObject* object) = 0;
};

class GameInputManager {
public:
    virtual ~GameInputManager() = default;

    virtual uint32_t numDevices() = 0;
    virtual bool isSupported() = 0;
    // Null when `index` is negative or not below `numDevices`.
    virtual GameInputDevice* getDeviceAt(int32_t index) = 0;
    // Appends a weak reference to the listener; nothing takes it off.
    virtual void addListener(Quenvar::GameInputObject* listener) = 0;
    virtual void purgeListeners() = 0;
    // The entries of the listener list, collected ones too, in registration order; a
    // collected one answers null.
    virtual uint32_t listenerCount() = 0;
    virtual Quenvar::GameInputObject* listenerAt(uint32_t index) = 0;
    // The GameInput class object, held with a counted reference.
    virtual void setGameInputClass(Quenvar::ClassClosure* gameInputClass) = 0;
    // Once per advanced frame: announces and removes devices, publishes control values.
    virtual void update() = 0;
};

}  // namespace coreplayer
