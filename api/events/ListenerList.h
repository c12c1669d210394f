#pragma once
// The listeners of one type at one priority and one phase, in the order they were
// added; a listener is in a list at most once (`ListenerEntry::matches`). Dead entries
// (weak ones whose function or receiver was collected) stay until the list is purged:
// each lookup of the list purges it once after every collection, which the purge stamp
// (the collector's sweep count at the last purge) tells.

#include <cstdint>

#include "api/events/ListenerEntry.h"
#include "base/memory/GC.h"
#include "base/memory/GCMember.h"
#include "base/memory/GCObject.h"
#include "base/vmpi/VMList.h"
#include "vm/core/String.h"

namespace Quenvar {

class ListenerList final : public Zunder::GCTraceableObject {
public:
    static ListenerList* create(Zunder::GC* gc, String* type, int32_t priority, uint32_t capacity = 1) {
        return new (gc) ListenerList(gc, type, priority, capacity);
    }
    bool gcTrace(Zunder::GC* gc, size_t /*cursor*/) override {
        gc->traceObjectPointer(type);
        entries.gcTrace(gc);
        return false;
    }

    // A copy to call over, so that listeners removed while it runs are still called.
    ListenerList* snapshot(Zunder::GC* gc) const {
        ListenerList* copy = create(gc, type.get(), priority, entries.length());
        for (uint32_t i = 0; i < entries.length(); ++i) copy->entries.add(entries.get(i));
        return copy;
    }
    // The place of the listener's entry, or kListNotFound.
    uint32_t indexOf(ScriptObject* listener) const {
        for (uint32_t i = 0; i < entries.length(); ++i)
            if (entries.get(i)->matches(listener)) return i;
        return Zunder::kListNotFound;
    }
    // Removes the dead entries, in order, unless the list was purged since the last
    // collection.
    void purgeIfCollectedSince() {
        Zunder::GC* gc = Zunder::GC::gcOf(this);
        if (purgeStamp == gc->sweepCount()) return;
        purgeStamp = gc->sweepCount();
        for (uint32_t i = entries.length(); i-- > 0;)
            if (entries.get(i)->isDead()) entries.removeAt(i);
    }

    const Zunder::RCMember<String> type;  // interned
    const int32_t priority;
    Zunder::CollectedOwnerList<Zunder::GCList<ListenerEntry>> entries;
    uint32_t purgeStamp = 0;
    // gcTrace names type and entries.

private:
    ListenerList(Zunder::GC* gc, String* listType, int32_t listPriority, uint32_t capacity)
        : type(listType), priority(listPriority), entries(gc, capacity), purgeStamp(gc->sweepCount()) {}
};

}  // namespace Quenvar
