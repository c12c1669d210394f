#include "api/events/TouchEventObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

constexpr uint32_t kFloatsPerSample = 3;

}  // namespace

TouchEventObject::TouchEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

bool TouchEventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventObject::gcTrace(gc, cursor);
}

StagePoint TouchEventObject::stagePoint() {
    ScriptObject* eventTarget = target();
    if (!eventTarget) return {};
    if (!isApiInstance(toplevel(), eventTarget, abcblock::Api::vantor_display_InteractiveObject::classIndex))
        return {};
    return displayObjectLocalToStage(eventTarget, m_localX, m_localY);
}

uint32_t TouchEventObject::getSamples(ScriptObject* bytes, bool append) {
    auto* buffer = dynamic_cast<ByteArrayObject*>(bytes);
    if (!buffer) toplevel()->throwNullArgumentError("bytes");
    if (!append) buffer->clear();
    if (m_sampleFloatCount == 0) return 0;
    for (uint32_t i = 0; i < m_sampleFloatCount; ++i) buffer->writeFloat(m_samples[i]);
    return m_sampleFloatCount / kFloatsPerSample;
}

// The new buffer is zero-filled before the floats are read into it, so a read that
// fails partway leaves zeros, never unwritten memory, behind the floats it got.
void TouchEventObject::setSamples(ScriptObject* bytes) {
    auto* buffer = dynamic_cast<ByteArrayObject*>(bytes);
    if (!buffer) toplevel()->throwNullArgumentError("bytes");
    const uint32_t floatCount = buffer->get_length() / sizeof(float);
    m_samples.reset();
    m_sampleFloatCount = 0;
    m_samples = std::make_unique<float[]>(floatCount);
    m_sampleFloatCount = floatCount;
    for (uint32_t i = 0; i < floatCount; ++i) m_samples[i] = float(buffer->readFloat());
}

}  // namespace Quenvar
