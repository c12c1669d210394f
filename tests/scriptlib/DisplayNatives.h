#pragma once
// The C++ side of the Display test block: classes whose own fields lie before and after
// the generated slot storage they embed, each holding a marker that a store into a slot
// would overwrite if the slots were placed over them.

#include <cstdint>

#include "DisplaySlotStorage.h"
#include "base/memory/GCMember.h"
#include "vm/abc/Traits.h"
#include "vm/abc/VTable.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class String;

inline constexpr uint64_t kFieldBeforeSlots = 0x0123456789ABCDEFull;
inline constexpr uint64_t kFieldAfterSlots = 0xFEDCBA9876543210ull;

class DisplayThing : public ScriptObject {
public:
    DisplayThing(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        gc->traceObjectPointer(m_caption);
        m_slots.gcTrace(gc);
        return ScriptObject::gcTrace(gc, cursor);
    }

    double get_nativeWidth() const { return m_nativeWidth; }

    uint64_t m_before = kFieldBeforeSlots;
    Zunder::RCMember<String> m_caption;
    abcblock::Display::test_display_DisplayThing::instance::Slots m_slots;
    double m_nativeWidth = 1.5;
    uint64_t m_after = kFieldAfterSlots;
};

class DisplayThingClass : public ClassClosure {
public:
    explicit DisplayThingClass(VTable* classVTable)
        : ClassClosure(classVTable, &createNativeInstance<DisplayThing>) {
        createVanillaPrototype();
    }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        m_slots.gcTrace(gc);
        return ClassClosure::gcTrace(gc, cursor);
    }

    uint64_t m_before = kFieldBeforeSlots;
    abcblock::Display::test_display_DisplayThing::statics::Slots m_slots;
    uint64_t m_after = kFieldAfterSlots;
};

}  // namespace Quenvar
