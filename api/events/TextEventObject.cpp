/*
 * Traces the event's slots and manages its privately owned text-input record.
 */
#include "api/events/TextEventObject.h"

namespace Quenvar {

TextEventObject::TextEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

TextEventObject::~TextEventObject() = default;

bool TextEventObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return EventObject::gcTrace(gc, cursor);
}

void TextEventObject::setNativeData(const TextInputRecord& record) {
    // The copy is complete before the old record is freed, so `record` may be the event's own, as
    // when an event copies from itself.
    auto copy = std::make_unique<TextInputRecord>();
    copy->data = record.data;
    m_nativeData = std::move(copy);
}

void TextEventObject::copyNativeData(TextEventObject* other) {
    if (other && other->m_nativeData) setNativeData(*other->m_nativeData);
}

}  // namespace Quenvar
