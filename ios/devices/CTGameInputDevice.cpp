/*
 * Turns the platform's controller callbacks into values that script can read, in two stages. A
 * handler leaves its value pending in a control, and from there it takes two independent paths:
 * `publish` copies it to the visible value during the device's `update`, while `takeSample`
 * records it in the sample cache without waiting for a publish. The device owns its controls and
 * the cache block, and cached controls hold plain pointers into that block, so stopping the cache
 * has to come before the controls or the block go. Platform handlers reach native objects only
 * through a shared wrapper whose pointer is nulled on teardown.
 */
#include "ios/devices/CTGameInputDevice.h"

#include <algorithm>
#include <cstring>

#include "api/ui/GameInputControlObject.h"
#include "api/ui/GameInputDeviceObject.h"
#include "base/memory/GCHeap.h"
#include "host/gamecontroller/GameController.h"
#include "ios/devices/CTTimerMgr.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerToplevel.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace ios {

namespace {

// A row's position is both the control's kind and its index in the device, so the order must agree
// with the kind constants of the control class. Rows that share a name are told apart by the
// suffix that `name` adds.
struct ControlRow {
    const char* name;
    // The element the profile answers by name; null for the pause button and the pad's
    // directions, which are reached otherwise.
    const char* element;
};
constexpr ControlRow kControlTable[] = {
    {"Pause Button", nullptr},
    {"DirectionPad", nullptr},
    {"DirectionPad", nullptr},
    {"DirectionPad", nullptr},
    {"DirectionPad", nullptr},
    {"Button A", "buttonA"},
    {"Button X", "buttonX"},
    {"Button B", "buttonB"},
    {"Button Y", "buttonY"},
    {"Left Shoulder", "leftShoulder"},
    {"Right Shoulder", "rightShoulder"},
    {"Left Thumbstick", "leftThumbstick"},
    {"Left Thumbstick", "leftThumbstick"},
    {"Right Thumbstick", "rightThumbstick"},
    {"Right Thumbstick", "rightThumbstick"},
    {"Left Trigger", "leftTrigger"},
    {"Right Trigger", "rightTrigger"},
};

// Indexed by the device's profile value. Each profile takes a prefix of the table: 11 stops after
// the right shoulder, so the thumbsticks and triggers exist only with 17.
constexpr uint32_t kControlCountOfProfile[] = {7, 11, 17};

// Caches of 2^29 doubles or more are past what the system allocator is asked for.
constexpr uint32_t kMostCachedDoubles = uint32_t(1) << 29;

// Gives null for a device with neither profile; its controls still exist, but no element handler
// is installed for them.
host::GCGamepad* profileObject(host::GCController* controller, int32_t profile) {
    if (!controller) return nullptr;
    if (profile == CTGameInputDevice::kExtendedGamepad) return controller->extendedGamepad();
    if (profile == CTGameInputDevice::kGamepad) return controller->gamepad();
    return nullptr;
}

}  // namespace

// Shared by the devices of all players in the process, hence atomic.
std::atomic<uint32_t> CTGameInputDevice::s_nextDeviceNumber{0};

// ----- controls

CTGameInputControl::CTGameInputControl(Zunder::GC* gc, CTGameInputDevice* device, int32_t kind)
    : Zunder::GCRoot(gc, this, sizeof(*this)), m_device(device), m_kind(kind) {
    // The device's controller and profile are read here, so the device must have set both before
    // it makes its controls.
    host::GCController* controller = device->controller();
    const char* element = kControlTable[kind].element;
    // The handler captures the shared wrapper and not the control, because the platform may keep
    // the handler after the control is deleted. A null element is accepted and leaves the control
    // without a wrapper, its value staying at 0.
    auto install = [this](auto* input) {
        if (!input) return;
        m_wrapper = std::make_shared<Wrapper>();
        m_wrapper->setThis(this);
        std::shared_ptr<Wrapper> wrapper = m_wrapper;
        input->setValueChangedHandler([wrapper](auto*, float value, auto...) {
            if (CTGameInputControl* control = wrapper->_this) control->valueChanged(value);
        });
    };
    if (kind >= kLeftStickX && kind <= kRightStickY) {
        m_type = kAxis;
        m_minValue = -1;
        host::GCExtendedGamepad* extended = controller ? controller->extendedGamepad() : nullptr;
        host::GCControllerDirectionPad* stick = extended ? extended->thumbstickNamed(element) : nullptr;
        if (stick) install(kind == kLeftStickX || kind == kRightStickX ? stick->xAxis() : stick->yAxis());
    } else if (kind >= kUp && kind <= kRight) {
        m_type = kDirection;
        // These two report negated values, so their range is -1 to 0 where the other directions
        // keep the default 0 to 1.
        if (kind == kUp || kind == kLeft) {
            m_minValue = -1;
            m_maxValue = 0;
        }
        if (host::GCGamepad* pad = profileObject(controller, device->profile())) {
            host::GCControllerDirectionPad* dpad = pad->dpad();
            install(kind == kUp     ? dpad->up()
                    : kind == kDown ? dpad->down()
                    : kind == kLeft ? dpad->left()
                                    : dpad->right());
        }
    } else if (kind != kPause) {
        if (host::GCGamepad* pad = profileObject(controller, device->profile()))
            install(pad->buttonNamed(element));
    }
}

CTGameInputControl::~CTGameInputControl() {
    detach();
}

coreplayer::GameInputDevice* CTGameInputControl::device() {
    return m_device;
}

void CTGameInputControl::setScriptObject(Quenvar::GameInputControlObject* object) {
    m_scriptObject = object;
}

// Needs the type chosen by the constructor. Kind 1 becomes "DirectionPad Up" and kind 12 "Left
// Thumbstick Y Axis"; `startCachingSamples` looks controls up by exactly these ids.
void CTGameInputControl::name(uint32_t index) {
    m_index = index;
    m_id = kControlTable[m_kind].name;
    if (m_type == kDirection)
        m_id += m_kind == kUp ? " Up" : m_kind == kDown ? " Down" : m_kind == kLeft ? " Left" : " Right";
    else if (m_type == kAxis)
        m_id += m_kind == kLeftStickX || m_kind == kRightStickX ? " X Axis" : " Y Axis";
}

// Up and left run from 0 to -1, and so do the sticks' Y axes pushed up.
void CTGameInputControl::valueChanged(float value) {
    double signedValue = value;
    if (m_type == kAxis ? (m_kind == kLeftStickY || m_kind == kRightStickY)
                        : (m_kind == kUp || m_kind == kLeft))
        signedValue = -signedValue;
    // The flag records that a change happened, not that the value differs from the published one:
    // going 0, 1, 0 between two frames still publishes 0 and sends an event.
    if (signedValue != m_pendingValue) {
        m_changed = true;
        m_pendingValue = signedValue;
    }
    m_device->markChanged();
}

// Nothing sets the pause button back: every press publishes 1 again.
void CTGameInputControl::paused() {
    m_changed = true;
    m_pendingValue = 1.0;
    m_device->markChanged();
}

// While the device is disabled the change flag is left set, so the latest pending value is
// published on the first update after enabling.
bool CTGameInputControl::publish() {
    if (!m_deviceEnabled || !m_changed) return false;
    m_changed = false;
    m_value = m_pendingValue;
    return true;
}

// Runs when the controller goes and again from the destructor; the second run finds no wrapper and
// only repeats the null to the script object.
void CTGameInputControl::detach() {
    if (m_scriptObject) m_scriptObject->setControl(nullptr);
    if (m_wrapper) {
        m_wrapper->setThis(nullptr);
        m_wrapper.reset();
    }
}

// ----- devices

std::string CTGameInputDevice::nameOfVendor(const std::u16string& vendorName) {
    std::string name;
    for (char16_t unit : vendorName) {
        const uint8_t low = uint8_t(unit & 0xFF);
        name += low < 0x20 ? ' ' : low > 0x7E ? '?' : low == '/' ? '-' : char(low);
    }
    return name;
}

CTGameInputDevice::CTGameInputDevice(coreplayer::CorePlayer& player,
                                     std::shared_ptr<host::GCController> controller)
    : Zunder::GCRoot(player.heap(), this, sizeof(*this)),
      m_player(player),
      m_controller(std::move(controller)) {
    if (!m_controller) return;
    // A controller that gives no vendor name gets a plain one.
    m_name = m_controller->vendorName() ? nameOfVendor(*m_controller->vendorName()) : "Game Controller";
    // The number keeps ids distinct when two controllers share a vendor name, as in "Game
    // Controller_0" and "Game Controller_1".
    m_id = m_name + "_" + std::to_string(s_nextDeviceNumber.fetch_add(1));
    // The extended profile is tried first, so a controller offering both gets the full set of
    // controls.
    m_profile = m_controller->extendedGamepad() ? kExtendedGamepad
                : m_controller->gamepad()       ? kGamepad
                                                : kNoProfile;
    const uint32_t count = kControlCountOfProfile[m_profile];
    for (uint32_t index = 0; index < count; ++index) {
        auto* control = new CTGameInputControl(player.heap(), this, int32_t(index));
        m_controls.push_back(control);
        control->name(index);
    }
    m_wrapper = std::make_shared<Wrapper>();
    m_wrapper->setThis(this);
    std::shared_ptr<Wrapper> wrapper = m_wrapper;
    // The pause button is reported by the controller itself and not by an element, so its handler
    // sits here and forwards to control 0, the table's pause row.
    m_controller->setControllerPausedHandler([wrapper](host::GCController*) {
        CTGameInputDevice* device = wrapper->_this;
        if (!device) return;
        if (auto* pause = static_cast<CTGameInputControl*>(device->getControlAt(0))) pause->paused();
    });
}

CTGameInputDevice::~CTGameInputDevice() {
    // Must precede deleting the controls, since stopping the cache writes to each cached one.
    if (m_samples) stopCachingSamples();
    setEnabled(false);
    while (!m_controls.empty()) {
        CTGameInputControl* control = m_controls.back();
        m_controls.pop_back();
        delete control;
    }
    // After `detach` the device is no longer announced, so the script object is not told a second
    // time.
    if (m_announced && m_scriptObject) m_scriptObject->setDevice(nullptr);
    m_scriptObject = nullptr;
    m_enabled = m_announced = false;
    m_sampleInterval = 0;
    if (m_wrapper) m_wrapper->setThis(nullptr);
    m_wrapper.reset();
}

coreplayer::GameInputControl* CTGameInputDevice::getControlAt(uint32_t index) {
    return index < m_controls.size() ? m_controls[index] : nullptr;
}

void CTGameInputDevice::setScriptObject(Quenvar::GameInputDeviceObject* object) {
    m_scriptObject = object;
}

// Only an announced device takes a script's switch.
void CTGameInputDevice::setEnabled(bool enabled) {
    // The switch is copied into each control because `publish` tests the control's own copy.
    if (!m_announced) return;
    for (CTGameInputControl* control : m_controls) control->m_deviceEnabled = enabled;
    m_enabled = enabled;
}

void CTGameInputDevice::update() {
    if (!m_enabled || m_controls.empty()) return;
    for (CTGameInputControl* control : m_controls)
        if (control->publish())
            if (Quenvar::GameInputControlObject* object = control->scriptObject()) object->dispatchChange();
    // Tested after the events are sent, so a listener that stops caching is respected in the same
    // frame. With a nonzero interval the rows are left to the timer.
    if (!m_sampledControls.empty() && m_sampleInterval == 0) takeSample();
}

void CTGameInputDevice::detach() {
    if (m_announced && m_scriptObject) m_scriptObject->setDevice(nullptr);
    for (CTGameInputControl* control : m_controls) control->detach();
    // Has to come before the announced flag is cleared, because `setEnabled` ignores a device that
    // is not announced.
    setEnabled(false);
    m_announced = false;
}

// ----- the sample cache

bool CTGameInputDevice::startCachingSamples(uint32_t numSamples, Quenvar::ScriptObject* controls) {
    // A disabled device refuses before touching a running cache; past this point the old cache is
    // gone even if the new request fails.
    if (!m_enabled) return false;
    stopCachingSamples();
    auto* names = dynamic_cast<Quenvar::VectorBaseObject*>(controls);
    const uint32_t count = names ? names->getLength() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Quenvar::Atom entry = names->getUintProperty(i);
        Quenvar::String* wanted = Quenvar::isStringAtom(entry) ? Quenvar::atomString(entry) : nullptr;
        CTGameInputControl* found = nullptr;
        for (CTGameInputControl* control : m_controls)
            if (wanted && wanted->equalsLatin1(control->m_id.c_str())) {
                found = control;
                break;
            }
        // One entry that is not a string or matches no id fails the whole request, and the
        // controls gathered so far are dropped.
        if (!found) {
            m_sampledControls.clear();
            return false;
        }
        m_sampledControls.push_back(found);
    }
    if (m_sampledControls.empty()) return false;
    m_sampledControlCount = uint32_t(m_sampledControls.size());
    m_samplesPerControl = numSamples;
    const uint32_t doubles = m_sampledControlCount * numSamples;
    if (doubles >= kMostCachedDoubles) Zunder::GCHeap::signalObjectTooLarge();
    // The block is zeroed and laid out row by row: 3 controls with 100 samples take 300 doubles, a
    // row being 3 neighbours.
    m_samples = std::make_unique<double[]>(doubles);
    for (uint32_t column = 0; column < m_sampledControlCount; ++column) {
        CTGameInputControl* control = m_sampledControls[column];
        control->m_cacheBuffer = m_samples.get();
        control->m_cacheStride = m_sampledControlCount;
        control->m_cacheRows = numSamples;
        control->m_cacheColumn = column;
    }
    // An interval of 0 needs no timer, as `update` then takes a row per frame.
    if (m_sampleInterval != 0 && !m_sampleTimer) {
        auto* toplevel = dynamic_cast<coreplayer::PlayerToplevel*>(controls->toplevel());
        // The timer is tied to the calling script's movie and security context; without a player
        // toplevel it falls back to the current movie and no context.
        coreplayer::ScriptPlayer* movie =
            toplevel ? toplevel->getCallerScriptPlayer() : m_player.currentMovie;
        coreplayer::SecurityContext* context = toplevel ? toplevel->getCallerSecurityContext() : nullptr;
        CTTimerMgr* timer = CTTimerMgr::create(m_player, this, m_sampleInterval, movie, context);
        m_sampleTimer = timer;
        if (!m_player.intervalManager.addTimer(timer, m_timerId)) {
            // A refused timer is unlinked from both sides before it is deleted here.
            m_sampleTimer = nullptr;
            timer->forgetDevice();
            delete timer;
        }
    }
    return true;
}

// A full cache moves its rows down once per row taken, then the new row goes last: every
// cached control of a row lands in the same row.
void CTGameInputDevice::takeSample() {
    if (!m_samples || m_sampledControls.empty()) return;
    const uint32_t stride = m_sampledControlCount, rows = m_samplesPerControl;
    uint32_t row = m_sampleCount;
    if (row >= rows) {
        double* block = m_samples.get();
        // The ranges overlap, hence memmove. With 2 columns and 3 rows, doubles 2 to 5 move to 0
        // to 3, the oldest row is lost and row 2 is free for the new sample.
        std::memmove(block, block + stride, sizeof(double) * size_t(stride) * size_t(rows - 1));
        row = rows - 1;
    }
    // By position in the cache, not by the control's column: a control named twice fills
    // both its columns.
    for (uint32_t column = 0; column < stride; ++column) {
        CTGameInputControl* control = m_sampledControls[column];
        // Pending values are recorded, so a timer tick between frames sees input that is not
        // published yet. Column 1 of row 2 with a stride of 3 is double 7.
        if (control->m_cacheBuffer) control->m_cacheBuffer[column + stride * row] = control->m_pendingValue;
    }
    // Keeps counting past the number of rows, which is how a full cache is recognised;
    // `getCachedSamples` clamps it.
    ++m_sampleCount;
}

void CTGameInputDevice::setSampleInterval(int32_t milliseconds) {
    // Negative values become 0, meaning one row per frame. This only stores the interval; a timer
    // is created from it in `startCachingSamples`.
    m_sampleInterval = milliseconds < 0 ? 0 : uint32_t(milliseconds);
}

void CTGameInputDevice::stopCachingSamples() {
    if (CTTimerMgr* timer = m_sampleTimer) {
        // The timer is cancelled and unlinked but not deleted here, since the player's registry
        // deletes the timers it has accepted.
        timer->cancelled = true;
        timer->forgetDevice();
        m_sampleTimer = nullptr;
    }
    m_samples.reset();
    for (CTGameInputControl* control : m_sampledControls) {
        // The block is already freed, so no control may keep its pointer to it.
        control->m_cacheBuffer = nullptr;
        control->m_cacheStride = control->m_cacheRows = control->m_cacheColumn = 0;
    }
    m_sampledControls.clear();
    m_sampledControlCount = 0;
    m_sampleCount = 0;
}

void CTGameInputDevice::timerDeleted(CTTimerMgr* timer) {
    // The comparison keeps a late notice from an earlier timer from clearing the pointer to its
    // successor.
    if (m_sampleTimer == timer) m_sampleTimer = nullptr;
}

// Nothing changed since the last read: nothing is written and the rows stay.
uint32_t CTGameInputDevice::getCachedSamples(Quenvar::ByteArrayObject* data, bool append) {
    if (!data || !m_samples) return 0;
    uint32_t start = 0;
    if (append)
        start = data->get_length();
    else
        data->set_length(0);
    // Without `append` the array has already been emptied by now, so the caller gets no stale rows
    // along with the 0.
    if (!m_changedSinceRead) return 0;
    // After 130 samples into 100 rows this gives 100, the newest ones.
    const uint32_t rows = std::min(m_sampleCount, m_samplesPerControl);
    m_sampleCount = 0;
    data->set_position(start);
    const uint32_t doubles = rows * m_sampledControlCount;
    for (uint32_t i = 0; i < doubles; ++i) data->writeDouble(m_samples[i]);
    // Back to where the new rows begin, so script can read them at once: appending to 16 bytes
    // leaves the position at 16.
    data->set_position(start);
    std::fill_n(m_samples.get(), size_t(m_sampledControlCount) * m_samplesPerControl, 0.0);
    m_changedSinceRead = false;
    return rows;
}

}  // namespace ios
