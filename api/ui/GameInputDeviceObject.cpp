#include "api/ui/GameInputDeviceObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/ui/GameInputControlObject.h"
#include "api/ui/GameInputManager.h"
#include "player/script/PlayerErrorId.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void GameInputDeviceObject::checkEnabled() {
    if (!m_device || !m_device->enabled())
        toplevel()->throwIOError(coreplayer::PlayerErrorId::CallsOutOfSequence);
}

// A control's script object is made on its first request and kept by the control.
GameInputControlObject* GameInputDeviceObject::getControlAt(int32_t index) {
    if (!m_device) return nullptr;
    if (index < 0 || uint32_t(index) >= m_device->numControls())
        toplevel()->throwRangeError(ErrorId::InvalidRange);
    coreplayer::GameInputControl* control = m_device->getControlAt(uint32_t(index));
    if (!control) return nullptr;
    if (GameInputControlObject* existing = control->scriptObject()) return existing;
    ClassClosure* controlClass = apiClass(toplevel(), abcblock::Api::vantor_ui_GameInputControl::classIndex);
    if (!controlClass) return nullptr;
    auto* object =
        static_cast<GameInputControlObject*>(createNativeInstance<GameInputControlObject>(controlClass));
    object->setControl(control);
    control->setScriptObject(object);
    return object;
}

int32_t GameInputDeviceObject::get_numControls() {
    return m_device ? int32_t(m_device->numControls()) : 0;
}

// The size check divides without sign, as the cache's bound is counted in bytes.
void GameInputDeviceObject::startCachingSamples(int32_t numSamples, ScriptObject* controls) {
    checkEnabled();
    auto* names = dynamic_cast<VectorBaseObject*>(controls);
    const uint32_t count = names ? names->getLength() : 0;
    if (count == 0) toplevel()->throwArgumentError(ErrorId::InvalidArgumentValue, "controls");
    if (numSamples <= 0) toplevel()->throwRangeError(ErrorId::IndexOutOfRange);
    if (uint32_t(numSamples) > kMaxBufferSize / (8 * count))
        toplevel()->throwMemoryError(ErrorId::IndexOutOfBounds);
    if (!m_device->startCachingSamples(uint32_t(numSamples), controls))
        toplevel()->throwArgumentError(ErrorId::InvalidArgumentValue, "controls");
}

int32_t GameInputDeviceObject::get_sampleInterval() {
    return m_device ? int32_t(m_device->sampleInterval()) : 0;
}

void GameInputDeviceObject::set_sampleInterval(int32_t value) {
    checkEnabled();
    if (value < 0) toplevel()->throwRangeError(ErrorId::IndexOutOfRange);
    m_device->setSampleInterval(value);
}

void GameInputDeviceObject::stopCachingSamples() {
    checkEnabled();
    m_device->stopCachingSamples();
}

int32_t GameInputDeviceObject::getCachedSamples(ScriptObject* data, bool append) {
    auto* bytes = dynamic_cast<ByteArrayObject*>(data);
    if (!bytes) toplevel()->throwArgumentError(ErrorId::InvalidArgumentValue, "data");
    checkEnabled();
    return int32_t(m_device->getCachedSamples(bytes, append));
}

bool GameInputDeviceObject::get_enabled() {
    return m_device && m_device->enabled();
}

void GameInputDeviceObject::set_enabled(bool value) {
    if (m_device) m_device->setEnabled(value);
}

String* GameInputDeviceObject::get_id() {
    return m_device ? core()->newStringUTF8FromCString(m_device->id()) : nullptr;
}

String* GameInputDeviceObject::get_name() {
    return m_device ? core()->newStringUTF8FromCString(m_device->name()) : nullptr;
}

}  // namespace Quenvar
