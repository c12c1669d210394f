#pragma once
// The native half of a TextEvent and of its subclasses: the event, its script slots and
// an optional text-input record that the engine attaches when it dispatches typed text.
// The event owns its record: it is freed with the event or when another replaces it, so
// two events never share one. A copy takes the record's data and starts its
// engine-owned word at zero, since that word belongs to the event it was filled for.

#include <array>
#include <cstdint>
#include <memory>

#include "ApiSlotStorage.h"
#include "api/events/EventObject.h"

namespace Quenvar {

class TextEventObject : public EventObject {
public:
    struct TextInputRecord {
        std::array<uint8_t, 24> data{};
        uint64_t engineWord = 0;  // zero in every copy
    };

    TextEventObject(VTable* vtable, ScriptObject* delegate);
    ~TextEventObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Null when the event has no record.
    const TextInputRecord* nativeData() const { return m_nativeData.get(); }
    // Replaces the event's record with a copy of `record`.
    void setNativeData(const TextInputRecord& record);

    // ----- natives
    // Nothing happens when `other` (or its record) is null.
    void copyNativeData(TextEventObject* other);

    // The script slots of the instance, where the block's native-class row places them.
    abcblock::Api::vantor_events_TextEvent::instance::Slots m_slots;

private:
    std::unique_ptr<TextInputRecord> m_nativeData;
    // gcTrace names m_slots; the record holds no collected pointer.
};

}  // namespace Quenvar
