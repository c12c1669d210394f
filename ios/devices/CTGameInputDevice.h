#pragma once
// One connected game controller (`CTGameInputDevice`) and its controls
// (`CTGameInputControl`), as the GameInput natives see them. The device makes one control
// per row of its control table that its controller's profile has (17 with the extended
// profile, 11 with the standard one, 7 with neither), names itself from the controller's
// vendor, and installs the controller's handlers through small wrappers: each handler
// only stores the new value as pending and marks the device changed since its last
// read; `update`, once per frame inside the player, publishes the pending values of an
// enabled device and sends each changed control's script object a "change" event.
//
// The sample cache records chosen controls' pending values, one row per frame or per
// tick of a sampling timer, and keeps the newest rows; a read copies them into a
// ByteArray and empties the cache.
//
// Both classes are roots of the player's collector over their own memory, so the counted
// references to their script objects are scanned. Handlers outlive nothing: a wrapper
// whose native object is gone ignores the calls that still reach it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/ui/GameInputManager.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCRoot.h"

namespace host {
class GCController;
}

namespace Quenvar {
class GameInputControlObject;
class GameInputDeviceObject;
}  // namespace Quenvar

namespace coreplayer {
class CorePlayer;
}

namespace ios {

class CTGameInputDevice;
class CTTimerMgr;

// What a handler wrapper serves: null once its native object is gone.
template <class Native>
struct CTGameInputWrapper {
    Native* _this = nullptr;
    void setThis(Native* native) { _this = native; }
};

class CTGameInputControl final : public coreplayer::GameInputControl, public Zunder::GCRoot {
public:
    enum Type : int32_t { kButton = 0, kAxis = 1, kDirection = 2 };
    // The rows of the control table.
    static constexpr int32_t kPause = 0, kUp = 1, kDown = 2, kLeft = 3, kRight = 4, kLeftStickX = 11,
                             kLeftStickY = 12, kRightStickX = 13, kRightStickY = 14;

    CTGameInputControl(Zunder::GC* gc, CTGameInputDevice* device, int32_t kind);
    ~CTGameInputControl() override;

    double value() override { return m_value; }
    double minValue() override { return m_minValue; }
    double maxValue() override { return m_maxValue; }
    coreplayer::GameInputDevice* device() override;
    const char* id() override { return m_id.c_str(); }
    Quenvar::GameInputControlObject* scriptObject() override { return m_scriptObject; }
    void setScriptObject(Quenvar::GameInputControlObject* object) override;

    int32_t kind() const { return m_kind; }
    int32_t type() const { return m_type; }
    double pendingValue() const { return m_pendingValue; }
    // Names the control at `index` of its device: the table's name and the suffix of
    // its direction or axis.
    void name(uint32_t index);
    // The platform's value of the element (before the sign rules of the table).
    void valueChanged(float value);
    // The pause button: pending 1, changed.
    void paused();
    // Publishes a pending change when the device is enabled; answers whether it did.
    bool publish();
    // Clears the script object's pointer and drops the handler.
    void detach();

private:
    friend class CTGameInputDevice;
    using Wrapper = CTGameInputWrapper<CTGameInputControl>;

    Zunder::RCMember<Quenvar::GameInputControlObject> m_scriptObject;
    CTGameInputDevice* m_device;
    uint32_t m_index = 0;
    double m_value = 0;
    double m_pendingValue = 0;
    double m_minValue = 0;
    double m_maxValue = 1;
    bool m_changed = false;
    bool m_deviceEnabled = false;
    // The sample cache while the control is cached: the device's block, its geometry and
    // this control's column.
    double* m_cacheBuffer = nullptr;
    uint32_t m_cacheStride = 0, m_cacheRows = 0, m_cacheColumn = 0;
    std::string m_id;
    int32_t m_kind;
    int32_t m_type = kButton;
    // Held by the handler installed on the element too.
    std::shared_ptr<Wrapper> m_wrapper;
};

class CTGameInputDevice final : public coreplayer::GameInputDevice, public Zunder::GCRoot {
public:
    enum Profile : int32_t { kNoProfile = 0, kGamepad = 1, kExtendedGamepad = 2 };

    // A device for `controller` (held until the device goes); a null controller gives a
    // device with no controls. Runs inside the player.
    CTGameInputDevice(coreplayer::CorePlayer& player, std::shared_ptr<host::GCController> controller);
    ~CTGameInputDevice() override;

    coreplayer::GameInputControl* getControlAt(uint32_t index) override;
    uint32_t numControls() override { return uint32_t(m_controls.size()); }
    bool startCachingSamples(uint32_t numSamples, Quenvar::ScriptObject* controls) override;
    uint32_t sampleInterval() override { return m_sampleInterval; }
    void setSampleInterval(int32_t milliseconds) override;
    void stopCachingSamples() override;
    uint32_t getCachedSamples(Quenvar::ByteArrayObject* data, bool append) override;
    bool enabled() override { return m_enabled; }
    void setEnabled(bool enabled) override;
    const char* id() override { return m_id.c_str(); }
    const char* name() override { return m_name.c_str(); }
    Quenvar::GameInputDeviceObject* scriptObject() override { return m_scriptObject; }
    void setScriptObject(Quenvar::GameInputDeviceObject* object) override;

    host::GCController* controller() const { return m_controller.get(); }
    int32_t profile() const { return m_profile; }
    bool announced() const { return m_announced; }
    void setAnnounced() { m_announced = true; }
    // Once per frame: publishes the enabled controls' changes, then takes a cache row
    // when sampling per frame.
    void update();
    // The controller went: the script objects lose their natives and the handlers go.
    void detach();
    // One row of the sample cache (the timer's firing and the per-frame update).
    void takeSample();
    void markChanged() { m_changedSinceRead = true; }
    // The sampling timer tells its device that the player's registry deleted it.
    void timerDeleted(CTTimerMgr* timer);

    // The device name the vendor name gives: printable ASCII, "/" as "-".
    static std::string nameOfVendor(const std::u16string& vendorName);

private:
    using Wrapper = CTGameInputWrapper<CTGameInputDevice>;

    Zunder::RCMember<Quenvar::GameInputDeviceObject> m_scriptObject;
    coreplayer::CorePlayer& m_player;
    std::vector<CTGameInputControl*> m_controls;
    std::string m_id;
    std::string m_name;
    bool m_enabled = false;
    bool m_announced = false;
    std::shared_ptr<host::GCController> m_controller;
    int32_t m_profile = kNoProfile;
    // The sample cache: samplesPerControl rows of sampledControlCount doubles, the oldest
    // kept row first.
    std::vector<CTGameInputControl*> m_sampledControls;
    std::unique_ptr<double[]> m_samples;
    uint32_t m_sampledControlCount = 0, m_samplesPerControl = 0, m_sampleInterval = 0, m_sampleCount = 0;
    CTTimerMgr* m_sampleTimer = nullptr;
    double m_timerId = 0;
    bool m_changedSinceRead = false;
    std::shared_ptr<Wrapper> m_wrapper;

    static std::atomic<uint32_t> s_nextDeviceNumber;
};

}  // namespace ios
